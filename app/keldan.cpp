// keldan: the launcher. It takes no command-line arguments beyond --help
// and --version.

#include "app/appicon.h"
#include "app/cli.h"
#include "app/engines.h"
#include "core/session.h"
#include "launcher/fontpreload.h"
#include "launcher/frmkeldan.h"
#include "launcher/globalum.h"
#include "launcher/translations.h"
#include "widgets/focusstyle.h"
#include "widgets/widgetprompter.h"
#include "widgets/fonts.h"

#include <QApplication>
#include <QTimer>

#include <memory>

namespace {

const char kHelp[] = "Usage: keldan [--help | --version]\n"
                     "The KELDAN launcher: log in to a company with user ID and password, pick one of the\n"
                     "systems granted to you and start it. It takes no other arguments.\n"
                     "\n"
                     "  -h, --help     show this help and exit\n"
                     "  -v, --version  show the version and exit\n"
                     "\n"
                     "The connection settings are the section DBinfo of the settings store\n"
                     "$XDG_CONFIG_HOME/KELDAN/KELDAN.ini (~/.config/KELDAN/KELDAN.ini).\n"
                     "The administrator's site file /etc/xdg/KELDAN/KELDAN.ini names the engine,\n"
                     "the share root and the connection defaults for every user of the machine.\n"
                     "Environment: KELDAN_ENGINE (embedded or odbc), KELDAN_SERVERS, KELDAN_SHARES,\n"
                     "TDSVER, TDSPORT. Qt's own options (-platform, -style, ...) are not taken:\n"
                     "use Qt's variables instead (QT_QPA_PLATFORM, QT_STYLE_OVERRIDE, QT_SCALE_FACTOR).\n";

} // namespace

int main(int argc, char** argv)
{
    // Before anything of Qt: help needs no display, and a stray argument
    // must not reach Qt, which would take some of them as its own.
    if (const int status = keldan::cli::readArguments(argc, argv, "keldan", kHelp); status >= 0)
        return status;

    keldan::startFontConfigurationLoad();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KELDAN"));
    QApplication::setApplicationVersion(QStringLiteral(KELDAN_VERSION));
    keldan::setApplicationIcon();
    keldan::installQtKorean();
    keldan::installFocusStyle();
    // The login panel's field face for everything else too: one Korean face
    // for the message boxes and lists instead of a second one loaded for
    // them. Every edit box lays out its text in the application's face as it
    // is made, before it takes the face of its form, so a face of its own
    // here would be loaded at each start for that alone.
    QApplication::setFont(keldan::uiFont(QStringLiteral("돋움"), 9.75));

    keldan::WidgetPrompter prompter;
    keldan::setPrompter(&prompter);

    // The engine is chosen here, once; the session makes its connection
    // with it.
    keldan::core::Session session(keldan::engines::backendFactoryFromEnvironment());
    session.shareRoot = keldan::engines::shareRootFromEnvironment(&session.shareRootError);
    session.connectOptions = keldan::engines::connectOptionsFromSite(nullptr);
    session.unconfigured = !keldan::engines::machineConfigured();
    std::unique_ptr<keldan::frmKELDAN> window(keldan::Main(session));
    window->activateWindow();

    // For the start-up benchmark: end as soon as the window is on screen.
    if (qEnvironmentVariableIntValue("KELDAN_EXIT_WHEN_SHOWN") == 1)
        QTimer::singleShot(0, &app, [] { QApplication::exit(0); });

    return QApplication::exec();
}

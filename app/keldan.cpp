// keldan: the launcher. It takes no command-line arguments.

#include "launcher/fontpreload.h"
#include "launcher/frmkeldan.h"
#include "launcher/globalum.h"
#include "launcher/widgetprompter.h"
#include "manage/fonts.h"

#include <QApplication>
#include <QTimer>

#include <memory>

int main(int argc, char** argv)
{
    keldan::startFontConfigurationLoad();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KELDAN"));
    // The forms' own face for everything else too: one Korean family for the
    // message boxes and lists instead of a second one loaded for them.
    QApplication::setFont(keldan::uiFont(QStringLiteral("돋움"), 9));

    keldan::WidgetPrompter prompter;
    keldan::setPrompter(&prompter);

    std::unique_ptr<keldan::frmKELDAN> window(keldan::Main());
    window->activateWindow();

    // For the start-up benchmark: end as soon as the window is on screen.
    if (qEnvironmentVariableIntValue("KELDAN_EXIT_WHEN_SHOWN") == 1)
        QTimer::singleShot(0, &app, [] { QApplication::exit(0); });

    return QApplication::exec();
}

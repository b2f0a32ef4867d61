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
    // The login panel's field face for everything else too: one Korean face
    // for the message boxes and lists instead of a second one loaded for
    // them. Every edit box lays out its text in the application's face as it
    // is made, before it takes the face of its form, so a face of its own
    // here would be loaded at each start for that alone.
    QApplication::setFont(keldan::uiFont(QStringLiteral("돋움"), 9.75));

    keldan::WidgetPrompter prompter;
    keldan::setPrompter(&prompter);

    std::unique_ptr<keldan::frmKELDAN> window(keldan::Main());
    window->activateWindow();

    // For the start-up benchmark: end as soon as the window is on screen.
    if (qEnvironmentVariableIntValue("KELDAN_EXIT_WHEN_SHOWN") == 1)
        QTimer::singleShot(0, &app, [] { QApplication::exit(0); });

    return QApplication::exec();
}

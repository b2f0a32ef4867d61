// The baseline of the start-up benchmark: a bare Qt window of the launcher's
// main window size, shown and left the same way as the launcher under
// KELDAN_EXIT_WHEN_SHOWN=1.

#include "widgets/units.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(keldan::twipsSize(9615, 8310));
    window.show();
    QTimer::singleShot(0, &app, [] { QApplication::exit(0); });
    return QApplication::exec();
}

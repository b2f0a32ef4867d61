// One launcher's Windows start in a process of its own, for the test of two
// launchers on one Wine prefix at once: starts the module given as the
// first argument with a hand-off whose every value is the second argument,
// "-" and the value's key.
#include "core/login.h"
#include "launcher/winelaunch.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString tag = QString::fromUtf8(argv[2]) + QLatin1Char('-');
    const keldan::core::LoginContext context{tag + QLatin1String("CompCD"),    tag + QLatin1String("LoginID"),
                                             tag + QLatin1String("LoginName"), tag + QLatin1String("LoginDept"),
                                             tag + QLatin1String("SysMag"),    tag + QLatin1String("ConnDate")};
    const keldan::DbSettings connection{tag + QLatin1String("UserID"), tag + QLatin1String("Password"),
                                        tag + QLatin1String("ServerIP"), tag + QLatin1String("Dbname")};
    const keldan::ModuleStart started =
        keldan::StartModule(QString::fromLocal8Bit(argv[1]),
                            keldan::core::handOffValues(context, tag + QLatin1String("ExePath"), connection));
    if (!started.pid)
        std::fprintf(stderr, "%s\n", started.error.toLocal8Bit().constData());
    return started.pid ? 0 : 1;
}

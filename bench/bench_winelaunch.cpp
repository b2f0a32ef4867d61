// The start of a Windows module: from the launcher's start request (the
// module kind, the prefix, the lock, the one registry import and the start
// through Wine) to the module's first read of the hand-off, against the
// same program started directly with Wine after the same values were
// imported by hand. Both with no Wine server running for the prefix (the
// usual case: the launcher ended with its last module) and with one
// running (another module still open). The first start in a new prefix,
// which Wine makes then, is reported on its own.
//
// The module is the test's hand-off reader (build/tests/handoff-reader.exe,
// built with mingw-w64), which notes the time of its first read.

#include "core/handoff.h"
#include "core/login.h"
#include "launcher/winelaunch.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace keldan;

namespace {

qint64 nowMs()
{
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

QString g_results;

// The first-read times the reader has noted so far.
std::vector<qint64> firstReads()
{
    std::vector<qint64> out;
    QFile f(g_results);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("begin "))
            out.push_back(line.split(' ').value(1).toLongLong());
    return out;
}

// Waits for the next reading and gives its first-read time; -1 after 120 s.
qint64 nextRead(size_t before)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 120000) {
        const std::vector<qint64> reads = firstReads();
        if (reads.size() > before)
            return reads.back();
        QThread::msleep(5);
    }
    return -1;
}

QProcessEnvironment wineEnvironment(const QString& prefix)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("WINEPREFIX"), prefix);
    e.insert(QStringLiteral("LC_ALL"), wineLocale());
    e.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    return e;
}

bool run(const QString& program, const QStringList& args, const QString& prefix, const QString& folder = QString())
{
    QProcess p;
    p.setProcessEnvironment(wineEnvironment(prefix));
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    return p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void stopServer(const QString& prefix)
{
    run(QStringLiteral("wineserver"), {QStringLiteral("-k")}, prefix);
    run(QStringLiteral("wineserver"), {QStringLiteral("-w")}, prefix);
}

QList<core::HandOffValue> values(int run)
{
    const QString n = QString::number(run);
    const core::LoginContext context{QStringLiteral("1"),          QStringLiteral("1000") + n.right(1),
                                     QStringLiteral("김영수") + n, QStringLiteral("전산실"),
                                     QStringLiteral("Y"),          QStringLiteral("2026-12-13")};
    return core::handOffValues(context, QStringLiteral("MMGMT"),
                               DbSettings{QStringLiteral("sa"), QStringLiteral("tulip"), QStringLiteral("127.0.0.1"),
                                          QStringLiteral("OLJHJZN_HH")});
}

// Launcher: start request to first read, in ms.
qint64 launcherStart(const QString& module, int n)
{
    const size_t before = firstReads().size();
    const qint64 t0 = nowMs();
    const ModuleStart started = StartModule(module, values(n));
    if (!started.pid) {
        std::fprintf(stderr, "launcher start failed: %s\n", qPrintable(started.error));
        return -1;
    }
    const qint64 read = nextRead(before);
    return read < 0 ? -1 : read - t0;
}

// Baseline: the values imported by hand first (not timed; its time goes to
// `import`), then Wine started on the program directly.
qint64 directStart(const QString& wine, const QString& module, const QString& prefix, int n, bool keepServer,
                   qint64* import)
{
    QFile reg(prefix + QStringLiteral("/bench.reg"));
    if (!reg.open(QIODevice::WriteOnly))
        return -1;
    reg.write(core::registryImport(values(n)));
    reg.close();
    if (!keepServer)
        stopServer(prefix);
    const qint64 i0 = nowMs();
    if (!run(wine, {QStringLiteral("reg"), QStringLiteral("import"), QStringLiteral("bench.reg")}, prefix, prefix))
        return -1;
    *import = nowMs() - i0;
    if (!keepServer)
        stopServer(prefix);
    const size_t before = firstReads().size();
    const qint64 t0 = nowMs();
    QProcess p;
    p.setProcessEnvironment(wineEnvironment(prefix));
    p.setWorkingDirectory(QFileInfo(module).absolutePath());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(wine, {module});
    const qint64 read = nextRead(before);
    p.waitForFinished(60000);
    return read < 0 ? -1 : read - t0;
}

qint64 median(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
    const QString reader = QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/handoff-reader.exe");
    if (wine.isEmpty() || !QFile::exists(reader)) {
        std::printf("bench_winelaunch: skipped, Wine or the mingw-w64 build of the hand-off reader is missing\n");
        return 0;
    }
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/data")).toUtf8());
    qunsetenv("WINEPREFIX");
    qputenv("XDG_CONFIG_DIRS", (dir.path() + QStringLiteral("/no-site")).toUtf8());
    const QString folder = dir.path() + QStringLiteral("/modules");
    QDir().mkpath(folder);
    const QString module = folder + QStringLiteral("/MMGMT.exe");
    QFile::copy(reader, module);
    g_results = folder + QStringLiteral("/handoff.txt");
    const QString prefix = winePrefix();

    const qint64 fresh = launcherStart(module, 0);
    if (fresh < 0)
        return 1;
    std::printf("first start in a new prefix (Wine makes it): %lld ms to the first read\n", fresh);

    const int reps = 5;
    for (const bool warm : {false, true}) {
        std::vector<qint64> launcher, direct, byHand;
        if (warm)
            run(QStringLiteral("wineserver"), {QStringLiteral("-p")}, prefix);
        for (int i = 0; i < reps; ++i) {
            if (!warm)
                stopServer(prefix);
            const qint64 l = launcherStart(module, i + 1);
            qint64 import = 0;
            const qint64 d = directStart(wine, module, prefix, i + 1, warm, &import);
            if (l < 0 || d < 0)
                return 1;
            launcher.push_back(l);
            direct.push_back(d);
            byHand.push_back(d + import);
        }
        const qint64 l = median(launcher), d = median(direct), h = median(byHand);
        std::printf("%s: launcher %lld ms, Wine directly after a manual import %lld ms (medians of %d): ratio %.2f "
                    "(target <= 1.2); against the manual import and start timed together (%lld ms): %.2f\n",
                    warm ? "Wine server running" : "no Wine server running", l, d, reps, double(l) / double(d), h,
                    double(l) / double(h));
    }
    stopServer(prefix);
    return 0;
}

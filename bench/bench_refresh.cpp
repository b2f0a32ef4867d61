// Module refresh: copying a 100 MB module, flushed to the disk before it
// takes its name, against `cp --preserve=timestamps` of the same file to a
// new name in the same folder followed by `sync` of that copy (the same
// flush of the same file), and against cp alone; and the cost of a refresh
// that finds equal stamps (two stamps and their comparison).

#include "bench/support.h"
#include "data/databasemodules.h"
#include "launcher/globalum.h"
#include "launcher/refresh.h"
#include "widgets/prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace keldan;

using keldan::bench::median;

namespace {

constexpr qint64 kModuleBytes = 100 * 1024 * 1024;
constexpr int kRounds = 7;
constexpr int kEqualCalls = 20000;

// A refresh that copies or finds equal stamps shows nothing; count anyway.
class CountingPrompter : public Prompter {
public:
    int shown = 0;
    int MsgBox(const QString& text, int, const QString&) override
    {
        ++shown;
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(text));
        return Ok;
    }
    QString InputBox(const QString&, const QString&, const QString&, int, int) override { return QString(); }
};

bool writeModule(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(4 * 1024 * 1024, Qt::Uninitialized);
    for (qint64 written = 0; written < kModuleBytes; written += chunk.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        if (f.write(chunk) != chunk.size())
            return false;
    }
    return true;
}

// Writes back what earlier rounds left dirty, so no round pays for another.
void settle()
{
    ::sync();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    qputenv("KELDAN_SHARES", (dir.path() + "/shares").toUtf8());
    bench::session().shareRoot = dir.path() + "/shares";
    bench::session().settings.serverIP = QStringLiteral("bench");
    bench::session().exeFolder = dir.path() + "/bin/";
    const QString share = dir.path() + "/shares/bench/exe/BENCH.exe";
    const QString local = bench::session().exeFolder + "BENCH.exe";
    const QString cpTarget = bench::session().exeFolder + "cp-copy.exe";
    if (!QDir().mkpath(QFileInfo(share).path()) || !QDir().mkpath(bench::session().exeFolder) || !writeModule(share)) {
        std::fprintf(stderr, "cannot prepare the module\n");
        return 1;
    }
    CountingPrompter prompts;
    setPrompter(&prompts);

    // The refresh waits for its copy, data, times and mode, to reach the
    // disk (a module whose data is lost in a crash while its stamp survived
    // would never be copied again); cp does not. cp followed by `sync` of
    // its copy (fsync, as the refresh does) is the fair comparison.
    std::vector<double> refreshMs;
    std::vector<double> cpMs;
    std::vector<double> cpSyncMs;
    for (int round = 0; round <= kRounds; ++round) { // round 0 warms the caches
        double times[3] = {0, 0, 0};
        for (int which = 0; which < 3; ++which) {
            // Rotate the order so that no side always runs after the same one.
            const int side = (which + round) % 3;
            QFile::remove(side == 0 ? local : cpTarget);
            settle();
            QElapsedTimer timer;
            timer.start();
            if (side == 0) {
                if (!RefreshModule(bench::session(), QStringLiteral("BENCH"))) {
                    std::fprintf(stderr, "refresh failed\n");
                    return 1;
                }
            } else {
                int rc = QProcess::execute(QStringLiteral("cp"),
                                           {QStringLiteral("--preserve=timestamps"), share, cpTarget});
                if (rc == 0 && side == 2)
                    rc = QProcess::execute(QStringLiteral("sync"), {cpTarget});
                if (rc != 0) {
                    std::fprintf(stderr, "cp failed\n");
                    return 1;
                }
            }
            times[side] = timer.nsecsElapsed() / 1e6;
        }
        if (round > 0) {
            refreshMs.push_back(times[0]);
            cpMs.push_back(times[1]);
            cpSyncMs.push_back(times[2]);
        }
    }
    const double refreshMedian = median(refreshMs);
    const double cpMedian = median(cpMs);
    const double cpSyncMedian = median(cpSyncMs);
    std::printf("refresh copying a 100 MB module: median %.1f ms over %d rounds\n", refreshMedian, kRounds);
    std::printf("cp --preserve=timestamps, same file: median %.1f ms\n", cpMedian);
    std::printf("cp, then sync of the copy: median %.1f ms\n", cpSyncMedian);
    std::printf("ratio refresh / cp (unflushed): %.2f\n", refreshMedian / cpMedian);
    std::printf("ratio refresh / cp + sync: %.2f (target at most 1.3)\n", refreshMedian / cpSyncMedian);

    // The local copy now carries the share's stamp: no call may copy.
    struct stat before {};
    ::stat(QFile::encodeName(local).constData(), &before);
    QElapsedTimer timer;
    timer.start();
    int copied = 0;
    for (int i = 0; i < kEqualCalls; ++i)
        copied += RefreshModule(bench::session(), QStringLiteral("BENCH")) ? 0 : 1;
    const double perCallUs = timer.nsecsElapsed() / 1e3 / kEqualCalls;
    struct stat after {};
    ::stat(QFile::encodeName(local).constData(), &after);
    if (after.st_ino != before.st_ino)
        copied += 1;
    std::printf("refresh with equal stamps: %.2f us a call over %d calls (target at most 10 us)\n", perCallUs,
                kEqualCalls);

    setPrompter(nullptr);
    if (prompts.shown || copied) {
        std::fprintf(stderr, "the refresh reported failures\n");
        return 1;
    }
    return 0;
}

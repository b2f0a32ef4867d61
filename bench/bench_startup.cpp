// Launcher start-up: from the process start until the main window is shown
// (KELDAN_EXIT_WHEN_SHOWN=1), against a bare Qt window of the same size and
// against that window showing the launcher's texts in its Korean faces.
// Wall time and peak memory of each child, medians over several rounds, on
// Qt's offscreen platform, with a temporary settings store and embedded
// demo server; when a display is named (DISPLAY), the same again on it.

#include "bench/support.h"
#include "data/databasemodules.h"
#include "launcher/globalum.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace keldan;
using bench::median;

namespace {

constexpr int kRounds = 21;
constexpr qint64 kTimeoutMs = 20000;

struct Run {
    bool ok = false;
    double wallMs = 0;
    long maxRssKb = 0;
};

// Spawns `program` with `env`, waits for it and takes its own resource use
// (wait4 reports this child alone, unlike RUSAGE_CHILDREN, which keeps the
// largest of all children so far). Its standard error goes to `errorFile`.
Run runChild(const QString& program, const char* argument, const QStringList& env, const QString& errorFile)
{
    Run run;
    const QByteArray path = QFile::encodeName(program);
    const QByteArray errPath = QFile::encodeName(errorFile);
    std::vector<QByteArray> envBytes;
    for (const QString& e : env)
        envBytes.push_back(e.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(path.constData()), const_cast<char*>(argument), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.constData(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return run;

    int status = 0;
    struct rusage usage {};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (done < 0)
            return run;
        if (timer.elapsed() > kTimeoutMs) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            return run;
        }
        QThread::usleep(200);
    }
    run.wallMs = timer.nsecsElapsed() / 1e6;
    run.maxRssKb = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The benchmark's server with a few rows, as the launcher finds it on a
// workstation.
bool addRows(QString* error)
{
    core::Session session(engines::backendFactory(db::EngineKind::Embedded));
    if (!ConnectDatabase(session)) {
        *error = QStringLiteral("cannot connect to the prepared server");
        return false;
    }
    try {
        for (const char* sql : {"INSERT INTO company (comp_cd, comp_nm) VALUES ('A', '본사')",
                                "INSERT INTO company (comp_cd, comp_nm) VALUES ('B', '지사')",
                                "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES ('A', '10001', "
                                "'PW', 'Y')"})
            session.connection().Execute(QString::fromUtf8(sql));
    } catch (const db::DbError& e) {
        *error = e.description();
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString build = qEnvironmentVariable("KELDAN_BUILD_DIR");
    if (build.isEmpty())
        build = QCoreApplication::applicationDirPath() + QLatin1String("/..");
    const QString launcher = QDir::cleanPath(build + QLatin1String("/keldan"));
    const QString minimal = QDir::cleanPath(build + QLatin1String("/bench/bench-minimal-window"));
    for (const QString& p : {launcher, minimal}) {
        if (!QFileInfo(p).isExecutable()) {
            std::fprintf(stderr, "%s is not built\n", qPrintable(p));
            return 1;
        }
    }

    QTemporaryDir dir;
    if (!bench::prepareServerIn(dir))
        return 1;
    QString error;
    if (!addRows(&error)) {
        std::fprintf(stderr, "database: %s\n", qPrintable(error));
        return 1;
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KELDAN_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.remove(QStringLiteral("KELDAN_SHARES"));
    const QString errorFile = dir.path() + QLatin1String("/stderr.txt");

    struct Program {
        const char* name;
        QString path;
        const char* argument;
    };
    const Program programs[3] = {{"launcher", launcher, nullptr},
                                 {"minimal window", minimal, nullptr},
                                 {"minimal window, Korean texts", minimal, "--korean"}};

    // One set of rounds on a platform; false when a program failed.
    auto measure = [&](const QString& platform) {
        QProcessEnvironment onPlatform = env;
        onPlatform.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        const QStringList childEnv = onPlatform.toStringList();
        std::vector<double> wall[3];
        std::vector<double> rss[3];
        for (int round = 0; round <= kRounds; ++round) { // round 0 warms the caches
            for (int which = 0; which < 3; ++which) {
                // Rotate the order so that no program always runs after the same one.
                const int p = (which + round) % 3;
                const Run run = runChild(programs[p].path, programs[p].argument, childEnv, errorFile);
                if (!run.ok) {
                    QFile err(errorFile);
                    err.open(QIODevice::ReadOnly);
                    std::fprintf(stderr, "%s did not start and end cleanly on %s:\n%s\n", programs[p].name,
                                 qPrintable(platform), err.readAll().constData());
                    return false;
                }
                if (round > 0) {
                    wall[p].push_back(run.wallMs);
                    rss[p].push_back(double(run.maxRssKb));
                }
            }
        }
        std::printf("start until the main window is shown (%s), medians over %d rounds:\n", qPrintable(platform),
                    kRounds);
        for (int p = 0; p < 3; ++p)
            std::printf("  %-30s %7.1f ms  %7.0f KB peak\n", programs[p].name, median(wall[p]), median(rss[p]));
        // The programs of a round run back to back, so the ratio within a
        // round is spared the machine's slower and faster minutes.
        for (int base = 1; base < 3; ++base) {
            std::vector<double> wallRatios, rssRatios;
            for (size_t i = 0; i < wall[0].size(); ++i) {
                wallRatios.push_back(wall[0][i] / wall[base][i]);
                rssRatios.push_back(rss[0][i] / rss[base][i]);
            }
            std::printf("vs the %s: wall time %.2f, peak memory %.2f (medians of the rounds' ratios; target at most "
                        "1.2)\n",
                        programs[base].name, median(wallRatios), median(rssRatios));
        }
        return true;
    };

    if (!measure(QStringLiteral("offscreen")))
        return 1;
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("\n");
        if (!measure(QStringLiteral("xcb")))
            return 1;
    } else {
        std::printf("no display named (DISPLAY): no figures on a real X server\n");
    }
    return 0;
}

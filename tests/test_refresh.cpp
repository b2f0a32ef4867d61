// Module refresh against real files in a temporary folder, and the demo
// module program reading the login hand-off.

#include "data/databasemodules.h"
#include "data/settings.h"
#include "engine/server.h"
#include "launcher/globalum.h"
#include "launcher/refresh.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace keldan;
using keldan::test::ScriptedPrompter;
using keldan::test::TempEnv;

namespace {

const QString kCopyFailed = QStringLiteral("실행모듈 복사를 하지 못했습니다! 전산실 확인요망");
const QString kServer = QStringLiteral("10.1.2.3");

// 2021-03-04 05:06:07 UTC and a few seconds around it.
constexpr time_t kT0 = 1614834367;

// Sets or clears an environment variable for the life of the object.
class EnvVar {
public:
    EnvVar(const char* name, const QByteArray& value) : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
        tzset();
    }
    ~EnvVar()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
        tzset();
    }

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

void setTime(const QString& path, time_t sec, long nsec)
{
    const struct timespec t[2] = {{sec, nsec}, {sec, nsec}};
    QVERIFY2(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), t, AT_SYMLINK_NOFOLLOW) == 0,
             qPrintable(path));
}

void writeFile(const QString& path, const QByteArray& content, time_t sec, long nsec = 0,
               QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(content);
    f.close();
    QVERIFY(f.setPermissions(perms));
    setTime(path, sec, nsec);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

struct timespec mtimeOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mtim;
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

class TestRefresh : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempEnv> m_env;
    std::unique_ptr<EnvVar> m_shares;
    QString m_share;
    QString m_local;

    QString shareFile(const QString& code = QStringLiteral("SAL01")) const { return m_share + code + ".exe"; }
    QString localFile(const QString& code = QStringLiteral("SAL01")) const { return m_local + code + ".exe"; }

private slots:
    void init()
    {
        m_env = std::make_unique<TempEnv>();
        m_shares = std::make_unique<EnvVar>("KELDAN_SHARES", (m_env->path() + "/shares").toUtf8());
        DbServerIP = kServer;
        m_share = m_env->path() + "/shares/" + kServer + "/exe/";
        m_local = m_env->path() + "/bin/";
        QVERIFY(QDir().mkpath(m_share));
        QVERIFY(QDir().mkpath(m_local));
        ExeFolder = m_local;
        SelSysCode = QStringLiteral("SAL01");
    }

    void cleanup()
    {
        m_shares.reset();
        m_env.reset();
        ExeFolder.clear();
        SelSysCode.clear();
        DbServerIP.clear();
    }

    void shareFolder_mapping_data()
    {
        QTest::addColumn<QByteArray>("shares");
        QTest::addColumn<QByteArray>("engine");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected"); // "@servers" stands for the embedded servers root

        const QByteArray unset;
        QTest::newRow("shares root") << QByteArray("/srv/shares") << unset << kServer << "/srv/shares/10.1.2.3/exe/";
        QTest::newRow("shares root, slash") << QByteArray("/srv/shares/") << QByteArray("odbc") << kServer
                                            << "/srv/shares/10.1.2.3/exe/";
        QTest::newRow("embedded, unset") << QByteArray("") << unset << kServer << "@servers/10.1.2.3/exe/";
        QTest::newRow("embedded, named") << unset << QByteArray("Embedded") << QStringLiteral("srv")
                                         << "@servers/srv/exe/";
        QTest::newRow("odbc") << unset << QByteArray("odbc") << QStringLiteral("dbhost") << "/mnt/keldan/dbhost/exe/";
        QTest::newRow("unknown engine") << unset << QByteArray("oracle") << kServer << QString();
        for (const char* bad : {"", ".", "..", "/", "a/b", "../x", "x/.."})
            QTest::newRow(qPrintable(QStringLiteral("address '%1'").arg(QLatin1String(bad))))
                << QByteArray("/srv/shares") << unset << QString::fromLatin1(bad) << QString();
    }

    void shareFolder_mapping()
    {
        QFETCH(QByteArray, shares);
        QFETCH(QByteArray, engine);
        QFETCH(QString, address);
        QFETCH(QString, expected);
        EnvVar s("KELDAN_SHARES", shares);
        EnvVar e("KELDAN_ENGINE", engine);
        DbServerIP = address;
        expected.replace(QLatin1String("@servers"), m_env->serversRoot());

        QString error;
        const QString folder = keldan::shareFolder(&error);
        QCOMPARE(folder, expected);
        QCOMPARE(error.isEmpty(), !expected.isEmpty());
        if (expected.startsWith(m_env->serversRoot())) {
            // The launcher and the embedded server agree on where the share is.
            QCOMPARE(QDir::cleanPath(folder),
                     QDir::cleanPath(engine::ServerAdmin::shareFolder(m_env->serversRoot(), address)));
        }
    }

    void fileStamp_localTimeToTheSecond()
    {
        const QString path = m_local + "f";
        struct Case {
            time_t time;
            const char* zone;
            const char* expected;
        };
        const time_t newYear = 1609459230; // 2021-01-01 00:00:30 UTC
        for (const Case& c : {Case{kT0, "UTC0", "2021-03-04 05:06:07"}, Case{kT0, "KST-9", "2021-03-04 14:06:07"},
                              Case{kT0, "EST5", "2021-03-04 00:06:07"},
                              Case{newYear, "EST5", "2020-12-31 19:00:30"}}) {
            writeFile(path, "x", c.time, 999999999);
            EnvVar zone("TZ", c.zone);
            QString stamp;
            QVERIFY(fileStamp(path, &stamp));
            QCOMPARE(stamp, QString::fromLatin1(c.expected));
        }

        QString stamp = QStringLiteral("old"), error;
        QVERIFY(!fileStamp(m_local + "missing", &stamp, &error));
        QCOMPARE(error, m_local + "missing: No such file or directory");
    }

    // Every way the refresh goes on to the launch: the result, the local
    // copy's content and time, and nothing left beside it.
    void refresh_succeeds_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("local"); // none, file, fifo
        QTest::addColumn<long>("localOffset"); // local mtime - share mtime, seconds
        QTest::addColumn<long>("localNsec");
        QTest::addColumn<bool>("copied");

        const QString code = QStringLiteral("SAL01");
        QTest::newRow("no local copy") << code << "none" << 0L << 0L << true;
        QTest::newRow("equal stamps, other content") << code << "file" << 0L << 0L << false;
        QTest::newRow("same second, other fraction") << code << "file" << 0L << 900000000L << false;
        QTest::newRow("share newer") << code << "file" << -60L << 0L << true;
        QTest::newRow("share older") << code << "file" << 3600L << 0L << true;
        QTest::newRow("hidden local, equal stamps") << QStringLiteral(".SAL") << "file" << 0L << 0L << true;
        QTest::newRow("local is a fifo") << code << "fifo" << 0L << 0L << true;
    }

    void refresh_succeeds()
    {
        QFETCH(QString, code);
        QFETCH(QString, local);
        QFETCH(long, localOffset);
        QFETCH(long, localNsec);
        QFETCH(bool, copied);
        SelSysCode = code;
        writeFile(shareFile(code), "share module", kT0, 250000000);
        if (local == QLatin1String("file")) {
            writeFile(localFile(code), "local module, other content", kT0 + localOffset, localNsec,
                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        } else if (local == QLatin1String("fifo")) {
            QVERIFY(::mkfifo(QFile::encodeName(localFile(code)).constData(), 0644) == 0);
            setTime(localFile(code), kT0, 250000000);
        }
        ScriptedPrompter prompts;

        QVERIFY(RefreshModule());
        QCOMPARE(prompts.texts(), QStringList());
        QCOMPARE(entries(m_local), QStringList{code + ".exe"});
        QCOMPARE(readFile(localFile(code)), copied ? QByteArray("share module")
                                                   : QByteArray("local module, other content"));
        if (copied) {
            const struct timespec t = mtimeOf(localFile(code));
            QCOMPARE(t.tv_sec, kT0);
            QCOMPARE(t.tv_nsec, 250000000L);
            // Readable by all on the share: runnable by all here.
            QCOMPARE(modeOf(localFile(code)), mode_t(0755));
            // Stamps agree now: the next launch copies nothing.
            QVERIFY(RefreshModule());
            QCOMPARE(mtimeOf(localFile(code)).tv_sec, kT0);
        }
    }

    void refresh_keepsPrivateModulePrivate()
    {
        writeFile(shareFile(), "share module", kT0, 0, QFile::ReadOwner | QFile::WriteOwner);
        ScriptedPrompter prompts;
        QVERIFY(RefreshModule());
        QCOMPARE(modeOf(localFile()), mode_t(0700));
    }

    void refresh_missingShareFile()
    {
        writeFile(localFile(), "local module", kT0);
        ScriptedPrompter prompts;

        QVERIFY(!RefreshModule());
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].text, shareFile() + ": No such file or directory");
        QCOMPARE(prompts.shown[0].style, 0);
        QCOMPARE(prompts.shown[0].title, QString());
        QCOMPARE(readFile(localFile()), QByteArray("local module"));
        QCOMPARE(mtimeOf(localFile()).tv_sec, kT0);
    }

    // Names that must never lead the refresh outside its folders: each row
    // lays a module where the unchecked path would find it.
    void refresh_refusesUnsafeNames_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("bait");
        QTest::newRow("server ..") << QStringLiteral("..") << QStringLiteral("SAL01") << "exe/SAL01.exe";
        QTest::newRow("server with slash") << QStringLiteral("a/b") << QStringLiteral("SAL01")
                                           << "shares/a/b/exe/SAL01.exe";
        QTest::newRow("empty server") << QString() << QStringLiteral("SAL01") << "shares/exe/SAL01.exe";
        QTest::newRow("code with slash") << kServer << QStringLiteral("../X") << "shares/10.1.2.3/X.exe";
        QTest::newRow("empty code") << kServer << QString() << "shares/10.1.2.3/exe/.exe";
    }

    void refresh_refusesUnsafeNames()
    {
        QFETCH(QString, server);
        QFETCH(QString, code);
        QFETCH(QString, bait);
        DbServerIP = server;
        SelSysCode = code;
        const QString baitPath = m_env->path() + "/" + bait;
        QVERIFY(QDir().mkpath(QFileInfo(baitPath).path()));
        writeFile(baitPath, "bait", kT0);
        const QStringList rootBefore = entries(m_env->path());
        ScriptedPrompter prompts;

        QVERIFY(!RefreshModule());
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].style, 0);
        QCOMPARE(prompts.shown[0].title, QString());
        QCOMPARE(entries(m_local), QStringList());
        QCOMPARE(entries(m_env->path()), rootBefore);
    }

    void refresh_copyFails_data()
    {
        QTest::addColumn<QString>("share"); // file, dir, fifo, unreadable
        QTest::addColumn<QString>("local"); // file, dir, parentIsFile
        QTest::newRow("share file is a folder") << "dir" << "file";
        QTest::newRow("share file is a fifo") << "fifo" << "file";
        // Looks like a regular file, fails on the first read: the copy has
        // begun and its temporary file must go.
        QTest::newRow("share file fails to read") << "unreadable" << "file";
        QTest::newRow("local path is a folder") << "file" << "dir";
        QTest::newRow("local folder is a file") << "file" << "parentIsFile";
    }

    void refresh_copyFails()
    {
        QFETCH(QString, share);
        QFETCH(QString, local);
        const QByteArray sharePath = QFile::encodeName(shareFile());
        if (share == QLatin1String("dir"))
            QVERIFY(::mkdir(sharePath.constData(), 0755) == 0);
        else if (share == QLatin1String("fifo"))
            QVERIFY(::mkfifo(sharePath.constData(), 0644) == 0);
        else if (share == QLatin1String("unreadable"))
            QVERIFY(::symlink("/proc/self/mem", sharePath.constData()) == 0);
        else
            writeFile(shareFile(), "share module", kT0);
        if (share != QLatin1String("unreadable"))
            setTime(shareFile(), kT0 + 5, 0);

        if (local == QLatin1String("dir")) {
            QVERIFY(QDir().mkpath(localFile()));
        } else if (local == QLatin1String("parentIsFile")) {
            writeFile(m_local + "notafolder", "plain file", kT0);
            ExeFolder = m_local + "notafolder/";
        } else {
            writeFile(localFile(), "old local module", kT0, 0,
                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QStringList before = entries(m_local);
        ScriptedPrompter prompts;

        QVERIFY(!RefreshModule());
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].text, kCopyFailed);
        QCOMPARE(prompts.shown[0].style, 16);
        QCOMPARE(prompts.shown[0].title, QStringLiteral("System Error"));
        QCOMPARE(entries(m_local), before);
        if (local == QLatin1String("file")) {
            QCOMPARE(readFile(localFile()), QByteArray("old local module"));
            QCOMPARE(mtimeOf(localFile()).tv_sec, kT0);
        }
    }

    // A module still running from the local copy is replaced: the running
    // process keeps its own file, the next start gets the new one.
    void refresh_replacesRunningModule()
    {
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), localFile()));
        setTime(localFile(), kT0, 0);
        QProcess running;
        running.start(localFile(), {QStringLiteral("30")});
        QVERIFY(running.waitForStarted());
        writeFile(shareFile(), "#!/bin/sh\necho new module\n", kT0 + 10);
        ScriptedPrompter prompts;

        const bool refreshed = RefreshModule();
        QCOMPARE(running.state(), QProcess::Running);
        running.kill();
        running.waitForFinished();
        QVERIFY(refreshed);
        QCOMPARE(prompts.texts(), QStringList());
        QCOMPARE(entries(m_local), QStringList{"SAL01.exe"});

        QProcess next;
        next.start(localFile(), {});
        QVERIFY(next.waitForFinished());
        QCOMPARE(next.readAllStandardOutput(), QByteArray("new module\n"));
    }

    void modulePrintsTheHandOff()
    {
        QString build = qEnvironmentVariable("KELDAN_BUILD_DIR");
        if (build.isEmpty())
            build = QCoreApplication::applicationDirPath() + "/..";
        const QString program = QDir::cleanPath(build + "/keldan-module");
        QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program + " is not built"));
        const QString login = QLatin1String(settings::kLogin);
        settings::SaveSetting(login, "CompCD", "A");
        settings::SaveSetting(login, "ConnDate", "2024-05-06");
        settings::SaveSetting(login, "LoginDept", " ");
        settings::SaveSetting(login, "LoginID", "10001");
        settings::SaveSetting(login, "LoginName", "관리자");
        settings::SaveSetting(login, "SysMag", "Y");
        settings::SaveSetting(QLatin1String(settings::kDbInfo), "ExePath", "SAL01");

        QProcess module;
        module.start(program, {QStringLiteral("--print")});
        QVERIFY(module.waitForFinished());
        QCOMPARE(module.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(module.readAllStandardOutput()),
                 QStringLiteral("CompCD=A\nLoginID=10001\nLoginName=관리자\nLoginDept= \nSysMag=Y\n"
                                "ConnDate=2024-05-06\nExePath=SAL01\n"));
    }
};

QTEST_GUILESS_MAIN(TestRefresh)
#include "test_refresh.moc"

// Module refresh against real files in a temporary folder, and the demo
// module program reading the login hand-off.

#include "app/engines.h"
#include "core/session.h"
#include "data/databasemodules.h"
#include "data/settings.h"
#include "engine/server.h"
#include "files/atomiccopy.h"
#include "launcher/globalum.h"
#include "launcher/refresh.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace keldan;
using keldan::test::ScriptedPrompter;
using keldan::test::TempEnv;

namespace {

// Text of the prompt the refresh shows whenever a copy does not go through. Every copy failure
// checked here expects it exactly, with style 16 and the title "System Error".
const QString kCopyFailed = QStringLiteral("실행모듈 복사를 하지 못했습니다! 전산실 확인요망");
// Server address placed in the session by init. The share folder is built from it as
// shares/<address>/exe/ under KELDAN_SHARES.
const QString kServer = QStringLiteral("10.1.2.3");

// 2021-03-04 05:06:07 UTC and a few seconds around it.
constexpr time_t kT0 = 1614834367;

// Sets or clears an environment variable for the life of the object.
class EnvVar {
public:
    // Records the previous value and whether the variable existed, so the destructor can put back
    // exactly that. A null QByteArray unsets the variable, while an empty non-null one sets it to
    // the empty string; the mapping rows rely on this difference.
    EnvVar(const char* name, const QByteArray& value)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
        // Re-reads TZ so the C time functions see a changed zone at once. It is called after every
        // change, whatever the variable, which costs nothing for the others.
        tzset();
    }
    ~EnvVar()
    {
        // Restores the earlier state: the old value if the variable had one, otherwise removes it
        // again.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
        tzset();
    }

private:
    // Kept as a pointer, not copied, so the name must outlive the object; every caller passes a
    // string literal.
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

// Sets access and modification time to the same second and nanosecond. AT_SYMLINK_NOFOLLOW makes
// it stamp a link itself, not what it names. It works on folders and fifos as well as files.
void setTime(const QString& path, time_t sec, long nsec)
{
    const struct timespec t[2] = {{sec, nsec}, {sec, nsec}};
    QVERIFY2(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), t, AT_SYMLINK_NOFOLLOW) == 0, qPrintable(path));
}

// Creates or truncates the file and writes it. Permissions are set next, and the time last, so
// neither the write nor closing can move the stamp afterwards. The default permissions amount to
// mode 0644.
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

// Returns a marker instead of an empty array when the file cannot be opened, so a comparison
// against real content fails visibly instead of matching empty data.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Uses lstat, so for a link it gives the link's own stamp. If the path is missing, the zeroed
// struct yields a zero time.
struct timespec mtimeOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mtim;
}

// Masks with 07777 to keep the permission, setuid, setgid and sticky bits and drop the file type.
// Expected values such as 0755 can then be compared directly.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// Lists every entry, hidden and system ones included, sorted by name. A temporary copy left beside
// the module, dot-named or not, therefore shows up in comparisons.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The disk calls of a copy, as the copy makes them: "flush file", "flush
// folder", "rename". With g_failFileFlush the flush of the file fails as a
// disk that cannot write does.
QStringList g_diskLog;
// When true, recordedFsync fails flushes of files but still flushes folders. This lets the test
// check that a failed file flush stops the copy before rename.
bool g_failFileFlush = false;

// Tells a folder flush from a file flush with fstat on the same descriptor, and logs which one was
// made. With g_failFileFlush it sets EIO and returns -1 without flushing; otherwise it calls the
// real fsync.
int recordedFsync(int fd)
{
    struct stat st {};
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    g_diskLog << (folder ? QStringLiteral("flush folder") : QStringLiteral("flush file"));
    if (!folder && g_failFileFlush) {
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}

// Logs the rename before performing it, so the log records the attempt even if the rename itself
// fails.
int recordedRename(const char* from, const char* to)
{
    g_diskLog << QStringLiteral("rename");
    return ::rename(from, to);
}

// The buffer is zeroed and gethostname is given one byte less than its size, so the result stays
// null-terminated even if the name is cut. Temporary copy names in the cleanup test embed this
// host name.
QByteArray hostName()
{
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return QByteArray(host);
}

// The id of a process that has ended.
pid_t deadPid()
{
    // The child exits at once and the parent reaps it with waitpid. The returned id therefore
    // belongs to no running process, which makes a copy carrying it count as abandoned.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Signal the forked child raises from the copy hook. The hook lambda captures nothing, so it reads
// the number from this global.
int g_raise = 0;

// The share file that the copy hook rewrites in place, keeping its time
// stamp, as a share copy rewritten during the copy.
QByteArray g_rewritten;

// Takes the stamps first and then overwrites only the first four bytes, without truncating, so the
// size stays the same. futimens then puts back the original access and modification times, leaving
// only the content changed. The return of write is deliberately ignored.
void rewriteShareInPlace()
{
    struct stat st {};
    ::stat(g_rewritten.constData(), &st);
    const int fd = ::open(g_rewritten.constData(), O_WRONLY);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(fd, "TORN", 4);
        const struct timespec t[2] = {st.st_atim, st.st_mtim};
        ::futimens(fd, t);
        ::close(fd);
    }
}

} // namespace

// Each test runs in a fresh temporary folder made by init. It has a share folder for kServer and a
// local bin folder that the session uses as its program folder.
class TestRefresh : public QObject {
    Q_OBJECT

private:
    // Temporary environment, replaced for every test. The share, local, site and data folders all
    // live beneath its path.
    std::unique_ptr<TempEnv> m_env;
    // Holds KELDAN_SHARES pointed at <temp>/shares for the whole test, and restores the old value
    // when reset.
    std::unique_ptr<EnvVar> m_shares;
    // Share folder with a trailing slash, so a module path is just folder + code + ".exe".
    QString m_share;
    // Local program folder with a trailing slash, also the session's exeFolder unless a test
    // changes it.
    QString m_local;
    // The system code the refresh is asked for.
    QString m_code;

    QString shareFile(const QString& code = QStringLiteral("SAL01")) const { return m_share + code + ".exe"; }

    QString unwritableFolder() const { return keldan::test::unwritableFolder(m_env->path()); }
    QString localFile(const QString& code = QStringLiteral("SAL01")) const { return m_local + code + ".exe"; }

private slots:
    // m_shares is made after m_env because its value uses the new temporary path. The share path
    // built here is the one shareFolder gives for a plain shares root, as in the "shares root"
    // mapping row.
    void init()
    {
        m_env = std::make_unique<TempEnv>();
        m_shares = std::make_unique<EnvVar>("KELDAN_SHARES", (m_env->path() + "/shares").toUtf8());
        test::session().settings.serverIP = kServer;
        m_share = m_env->path() + "/shares/" + kServer + "/exe/";
        m_local = m_env->path() + "/bin/";
        QVERIFY(QDir().mkpath(m_share));
        QVERIFY(QDir().mkpath(m_local));
        // The refresh writes into this folder by default; moduleFolder_choice shows when it picks
        // another.
        test::session().exeFolder = m_local;
        m_code = QStringLiteral("SAL01");
    }

    // Restores KELDAN_SHARES first, then drops the temporary environment, in reverse order of
    // init.
    void cleanup()
    {
        m_shares.reset();
        m_env.reset();
    }

    // Each row sets KELDAN_SHARES and KELDAN_ENGINE and an address, and gives the folder
    // shareFolder must return. An empty expected folder means refused, with an error.
    void shareFolder_mapping_data()
    {
        QTest::addColumn<QByteArray>("shares");
        QTest::addColumn<QByteArray>("engine");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected"); // "@servers" stands for the embedded servers root

        // A null array, so EnvVar unsets the variable; QByteArray("") instead sets it to empty.
        const QByteArray unset;
        // A trailing slash on the root is not doubled, and KELDAN_SHARES decides even when the
        // engine is odbc.
        QTest::newRow("shares root") << QByteArray("/srv/shares") << unset << kServer << "/srv/shares/10.1.2.3/exe/";
        QTest::newRow("shares root, slash")
            << QByteArray("/srv/shares/") << QByteArray("odbc") << kServer << "/srv/shares/10.1.2.3/exe/";
        // An empty KELDAN_SHARES with no engine falls back to the embedded servers root.
        QTest::newRow("embedded, unset") << QByteArray("") << unset << kServer << "@servers/10.1.2.3/exe/";
        QTest::newRow("embedded, named") << unset << QByteArray("Embedded") << QStringLiteral("srv")
                                         << "@servers/srv/exe/";
        // The odbc engine without KELDAN_SHARES uses the fixed root /mnt/keldan.
        QTest::newRow("odbc") << unset << QByteArray("odbc") << QStringLiteral("dbhost") << "/mnt/keldan/dbhost/exe/";
        // An engine these rows do not know yields no folder and an error.
        QTest::newRow("unknown engine") << unset << QByteArray("oracle") << kServer << QString();
        // Addresses as SQL Server administrators write them: the share is
        // named after the host part alone.
        const struct {
            const char* address;
            const char* host;
        } forms[] = {{"erp-db.corp.example", "erp-db.corp.example"},
                     {"192.0.2.10", "192.0.2.10"},
                     {"SRV\\ERP", "SRV"},
                     {"SRV,1533", "SRV"},
                     {"192.0.2.10\\ERP", "192.0.2.10"},
                     {"2001:db8::5", "2001:db8::5"},
                     {"2001:db8::5,1533", "2001:db8::5"},
                     {"[2001:db8::5]", "2001:db8::5"},
                     {"[2001:db8::5],1533", "2001:db8::5"}};
        // The connect string keeps the address as typed, but the folder is named by the host part.
        // For example, "SRV,1533" gives /srv/shares/SRV/exe/, and "[2001:db8::5],1533" gives
        // /srv/shares/2001:db8::5/exe/.
        for (const auto& f : forms)
            QTest::newRow(qPrintable(QStringLiteral("address '%1'").arg(QLatin1String(f.address))))
                << QByteArray("/srv/shares") << unset << QString::fromLatin1(f.address)
                << QStringLiteral("/srv/shares/%1/exe/").arg(QLatin1String(f.host));
        // Empty names, dot names, names with separators, and an empty host before a port or inside
        // brackets are all refused.
        for (const char* bad : {"", ".", "..", "/", "a/b", "../x", "x/..", "..\\ERP", "\\ERP", ",1433", "a/b,1433",
                                "[../x]", "[]", "[..],1433"})
            QTest::newRow(qPrintable(QStringLiteral("address '%1'").arg(QLatin1String(bad))))
                << QByteArray("/srv/shares") << unset << QString::fromLatin1(bad) << QString();
    }

    // Sets the row's variables and recomputes session.shareRoot from them, so the row's
    // environment decides and not what init left. The "@servers" placeholder is replaced by the
    // temporary servers root before comparing.
    void shareFolder_mapping()
    {
        QFETCH(QByteArray, shares);
        QFETCH(QByteArray, engine);
        QFETCH(QString, address);
        QFETCH(QString, expected);
        EnvVar s("KELDAN_SHARES", shares);
        EnvVar e("KELDAN_ENGINE", engine);
        core::Session& session = test::session();
        session.settings.serverIP = address;
        session.shareRoot = engines::shareRootFromEnvironment(&session.shareRootError);
        expected.replace(QLatin1String("@servers"), m_env->serversRoot());

        QString error;
        const QString folder = keldan::shareFolder(session, &error);
        QCOMPARE(folder, expected);
        // An error is reported exactly when no folder is returned.
        QCOMPARE(error.isEmpty(), !expected.isEmpty());
        // The driver gets the address as typed.
        QVERIFY(buildConnectString(QStringLiteral("sa"), QStringLiteral("pw"), address, QStringLiteral("DB"))
                    .endsWith(QLatin1String("; server=") + address + QLatin1String(";database=DB")));
        // Only embedded rows are compared with the server side's own share folder, after cleaning
        // both paths.
        if (expected.startsWith(m_env->serversRoot())) {
            // The launcher and the embedded server agree on where the share is.
            QCOMPARE(QDir::cleanPath(folder),
                     QDir::cleanPath(engine::ServerAdmin::shareFolder(m_env->serversRoot(), address)));
        }
    }

    // The site file names the share root, or the engine whose default
    // applies, for every user of the machine; KELDAN_SHARES still wins.
    void shareRoot_fromSiteFile_data()
    {
        QTest::addColumn<QByteArray>("shares");
        QTest::addColumn<QByteArray>("site");
        QTest::addColumn<QString>("expected"); // empty: refused, with a reason

        // Site file naming an absolute shares root directly.
        const QByteArray siteRoot("[Site]\nShares=/srv/erp\n");
        QTest::newRow("site root") << QByteArray() << siteRoot << QStringLiteral("/srv/erp");
        QTest::newRow("environment wins") << QByteArray("/srv/env") << siteRoot << QStringLiteral("/srv/env");
        QTest::newRow("site engine's default")
            << QByteArray() << QByteArray("[Site]\nEngine=odbc\n") << QStringLiteral("/mnt/keldan");
        // A relative Shares value is refused, giving an empty root and an error.
        QTest::newRow("relative root") << QByteArray() << QByteArray("[Site]\nShares=erp\n") << QString();
    }

    // KELDAN_ENGINE is unset so only KELDAN_SHARES and the site file decide. The site file is
    // written under the temporary folder's site/KELDAN and removed at the end.
    void shareRoot_fromSiteFile()
    {
        QFETCH(QByteArray, shares);
        QFETCH(QByteArray, site);
        QFETCH(QString, expected);
        EnvVar s("KELDAN_SHARES", shares);
        EnvVar e("KELDAN_ENGINE", QByteArray());
        const QString siteFile = m_env->path() + QStringLiteral("/site/KELDAN/KELDAN.ini");
        QVERIFY(QDir().mkpath(QFileInfo(siteFile).path()));
        QFile f(siteFile);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(site) == site.size());
        f.close();

        QString error;
        QCOMPARE(engines::shareRootFromEnvironment(&error), expected);
        // The error text is printed if the check fails, to show why a root was refused.
        QVERIFY2(error.isEmpty() == !expected.isEmpty(), qPrintable(error));
        QFile::remove(siteFile);
    }

    // The local file gets nanoseconds 999999999, but the expected stamps keep the whole second, so
    // fractions are dropped, not rounded. The zones are POSIX TZ strings: "KST-9" is nine hours
    // ahead of UTC, turning 05:06:07 into 14:06:07. "EST5" is five behind, giving 00:06:07, and
    // for 00:00:30 it crosses back to 19:00:30 of the previous day and year.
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
                              Case{kT0, "EST5", "2021-03-04 00:06:07"}, Case{newYear, "EST5", "2020-12-31 19:00:30"}}) {
            writeFile(path, "x", c.time, 999999999);
            // The zone is set after the file is written and restored at the end of each loop pass.
            EnvVar zone("TZ", c.zone);
            QString stamp;
            QVERIFY(fileStamp(path, &stamp));
            QCOMPARE(stamp, QString::fromLatin1(c.expected));
        }

        // A failed stamp reports the path, a colon and the system's error text.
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
        // The share module is stamped kT0 plus 250000000 ns, and the local one kT0 plus this
        // offset and localNsec.
        QTest::addColumn<long>("localOffset"); // local mtime - share mtime, seconds
        QTest::addColumn<long>("localNsec");
        QTest::addColumn<bool>("copied");

        const QString code = QStringLiteral("SAL01");
        QTest::newRow("no local copy") << code << "none" << 0L << 0L << true;
        // Same second, different content: no copy, so only the stamp to the second is compared,
        // never the bytes.
        QTest::newRow("equal stamps, other content") << code << "file" << 0L << 0L << false;
        // A fraction of 900000000 against 250000000 is still the same second, so nothing is
        // copied.
        QTest::newRow("same second, other fraction") << code << "file" << 0L << 900000000L << false;
        QTest::newRow("share newer") << code << "file" << -60L << 0L << true;
        // A local copy newer than the share is replaced too: any difference in the second leads to
        // a copy.
        QTest::newRow("share older") << code << "file" << 3600L << 0L << true;
        // For a code starting with a dot, equal stamps still lead to a copy.
        QTest::newRow("hidden local, equal stamps") << QStringLiteral(".SAL") << "file" << 0L << 0L << true;
        // A fifo in the module's place is replaced even though its stamp equals the share's to the
        // nanosecond.
        QTest::newRow("local is a fifo") << code << "fifo" << 0L << 0L << true;
    }

    // The local file starts at mode 0700 with other content. After a copy the test expects the
    // share's content, its exact stamp including nanoseconds, mode 0755 derived from the share's
    // 0644, and no temporary file left beside it.
    void refresh_succeeds()
    {
        QFETCH(QString, code);
        QFETCH(QString, local);
        QFETCH(long, localOffset);
        QFETCH(long, localNsec);
        QFETCH(bool, copied);
        m_code = code;
        writeFile(shareFile(code), "share module", kT0, 250000000);
        if (local == QLatin1String("file")) {
            writeFile(localFile(code), "local module, other content", kT0 + localOffset, localNsec,
                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        } else if (local == QLatin1String("fifo")) {
            // The fifo gets the share's exact stamp, so only its type can lead to the copy.
            QVERIFY(::mkfifo(QFile::encodeName(localFile(code)).constData(), 0644) == 0);
            setTime(localFile(code), kT0, 250000000);
        }
        // Captures the prompts the refresh shows; a successful refresh must show none.
        ScriptedPrompter prompts;

        QVERIFY(RefreshModule(test::session(), m_code));
        QCOMPARE(prompts.texts(), QStringList());
        QCOMPARE(entries(m_local), QStringList{code + ".exe"});
        QCOMPARE(readFile(localFile(code)),
                 copied ? QByteArray("share module") : QByteArray("local module, other content"));
        if (copied) {
            const struct timespec t = mtimeOf(localFile(code));
            QCOMPARE(t.tv_sec, kT0);
            QCOMPARE(t.tv_nsec, 250000000L);
            // Readable by all on the share: runnable by all here.
            QCOMPARE(modeOf(localFile(code)), mode_t(0755));
            // Stamps agree now: the next launch copies nothing.
            QVERIFY(RefreshModule(test::session(), m_code));
            QCOMPARE(mtimeOf(localFile(code)).tv_sec, kT0);
        }
    }

    // The share module is 0600, owner read only, so the local copy is runnable only by its owner:
    // 0700 rather than 0755.
    void refresh_keepsPrivateModulePrivate()
    {
        writeFile(shareFile(), "share module", kT0, 0, QFile::ReadOwner | QFile::WriteOwner);
        ScriptedPrompter prompts;
        QVERIFY(RefreshModule(test::session(), m_code));
        QCOMPARE(modeOf(localFile()), mode_t(0700));
    }

    // A missing share module is reported as the path and system error text, with style 0 and no
    // title, unlike the style-16 copy failure. The local copy stays, stamp included.
    void refresh_missingShareFile()
    {
        writeFile(localFile(), "local module", kT0);
        ScriptedPrompter prompts;

        QVERIFY(!RefreshModule(test::session(), m_code));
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
        QTest::newRow("server with slash")
            << QStringLiteral("a/b") << QStringLiteral("SAL01") << "shares/a/b/exe/SAL01.exe";
        QTest::newRow("empty server") << QString() << QStringLiteral("SAL01") << "shares/exe/SAL01.exe";
        QTest::newRow("code with slash") << kServer << QStringLiteral("../X") << "shares/10.1.2.3/X.exe";
        // A folder separator where the modules come from, one file name here.
        QTest::newRow("code with backslash") << kServer << QStringLiteral("..\\X") << "shares/10.1.2.3/exe/..\\X.exe";
        // An empty code would name the file ".exe" in the share folder.
        QTest::newRow("empty code") << kServer << QString() << "shares/10.1.2.3/exe/.exe";
    }

    // Every row must fail with a single style-0 prompt and no title. Nothing may appear in the
    // local folder or change at the top of the temporary folder, so the bait is neither copied nor
    // removed.
    void refresh_refusesUnsafeNames()
    {
        QFETCH(QString, server);
        QFETCH(QString, code);
        QFETCH(QString, bait);
        test::session().settings.serverIP = server;
        m_code = code;
        const QString baitPath = m_env->path() + "/" + bait;
        QVERIFY(QDir().mkpath(QFileInfo(baitPath).path()));
        writeFile(baitPath, "bait", kT0);
        const QStringList rootBefore = entries(m_env->path());
        ScriptedPrompter prompts;

        QVERIFY(!RefreshModule(test::session(), m_code));
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].style, 0);
        QCOMPARE(prompts.shown[0].title, QString());
        if (server == kServer) // the user reads why, in the launcher's language
            QCOMPARE(prompts.shown[0].text,
                     QStringLiteral("시스템 코드 \"%1\"(으)로는 실행모듈 파일 이름을 만들 수 없습니다.").arg(code));
        QCOMPARE(entries(m_local), QStringList());
        QCOMPARE(entries(m_env->path()), rootBefore);
    }

    void refresh_copyFails_data()
    {
        QTest::addColumn<QString>("share"); // file, dir, fifo, breaksOff
        QTest::addColumn<QString>("local"); // file, dir
        // Unnamed and named temporary files are switched with setUnnamedTemporaryFiles; every test
        // puts the unnamed default back after its refresh.
        QTest::addColumn<bool>("unnamed"); // the copy may use an unnamed temporary file
        QTest::newRow("share file is a folder") << "dir"
                                                << "file" << true;
        QTest::newRow("share file is a fifo") << "fifo"
                                              << "file" << true;
        // The copy has begun when it breaks off: its temporary file must go,
        // named or not.
        QTest::newRow("copy breaks off") << "breaksOff"
                                         << "file" << true;
        QTest::newRow("copy breaks off, named temporary file") << "breaksOff"
                                                               << "file" << false;
        QTest::newRow("local path is a folder") << "file"
                                                << "dir" << true;
    }

    // The share entry is made as a folder, a fifo or a file. For the breaking case it is a 3 MiB
    // file, 3 << 20 bytes.
    void refresh_copyFails()
    {
        QFETCH(QString, share);
        QFETCH(QString, local);
        QFETCH(bool, unnamed);
        const QByteArray sharePath = QFile::encodeName(shareFile());
        if (share == QLatin1String("dir"))
            QVERIFY(::mkdir(sharePath.constData(), 0755) == 0);
        else if (share == QLatin1String("fifo"))
            QVERIFY(::mkfifo(sharePath.constData(), 0644) == 0);
        else
            writeFile(shareFile(), share == QLatin1String("breaksOff") ? QByteArray(3 << 20, 'm') : "share module",
                      kT0);
        // Stamped five seconds after the local copy, so the refresh must try to copy; utimensat
        // works on the folder and the fifo as well.
        setTime(shareFile(), kT0 + 5, 0);

        if (local == QLatin1String("dir")) {
            // mkpath makes a folder named SAL01.exe where the module should go.
            QVERIFY(QDir().mkpath(localFile()));
        } else {
            writeFile(localFile(), "old local module", kT0, 0, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QStringList before = entries(m_local);
        ScriptedPrompter prompts;

        // A file size limit breaks the copy off after its first megabyte,
        // for root as for anyone.
        struct rlimit oldLimit {};
        ::getrlimit(RLIMIT_FSIZE, &oldLimit);
        // With SIGXFSZ ignored, a write past the size limit fails with an error instead of killing
        // the test process.
        const auto oldXfsz = ::signal(SIGXFSZ, SIG_IGN);
        if (share == QLatin1String("breaksOff")) {
            struct rlimit limit = oldLimit;
            // The limit of 1 MiB is below the 3 MiB share module, so the copy fails after its
            // first megabyte.
            limit.rlim_cur = 1 << 20;
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
        }
        setUnnamedTemporaryFiles(unnamed);
        const bool refreshed = RefreshModule(test::session(), m_code);
        // Settings, limit and handler are restored right after the call and before any check,
        // since a failing check returns from the test at once.
        setUnnamedTemporaryFiles(true);
        ::setrlimit(RLIMIT_FSIZE, &oldLimit);
        ::signal(SIGXFSZ, oldXfsz);

        QVERIFY(!refreshed);
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].text, kCopyFailed);
        QCOMPARE(prompts.shown[0].style, 16);
        QCOMPARE(prompts.shown[0].title, QStringLiteral("System Error"));
        // The folder listing must equal the one taken before the refresh, so no temporary copy is
        // left in any row.
        QCOMPARE(entries(m_local), before);
        if (local == QLatin1String("file")) {
            QCOMPARE(readFile(localFile()), QByteArray("old local module"));
            QCOMPARE(mtimeOf(localFile()).tv_sec, kT0);
        }
    }

    // The copy is on the disk before it takes the module's name, and the
    // folder after; a copy that cannot be flushed never takes the name.
    void refresh_flushesBeforeRename_data()
    {
        QTest::addColumn<bool>("unnamed");
        QTest::addColumn<bool>("flushFails");
        for (const bool unnamed : {true, false}) {
            const char* how = unnamed ? "unnamed temporary file" : "named temporary file";
            QTest::addRow("%s", how) << unnamed << false;
            QTest::addRow("%s, flush fails", how) << unnamed << true;
        }
    }

    // The disk calls are swapped for logging versions around the refresh only. The log must show
    // the file flushed, then the rename, then the folder flushed; if the file flush fails, the log
    // must show that flush alone, with no rename and the old module kept.
    void refresh_flushesBeforeRename()
    {
        QFETCH(bool, unnamed);
        QFETCH(bool, flushFails);
        writeFile(shareFile(), "new module", kT0 + 5);
        writeFile(localFile(), "old module", kT0, 0, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ScriptedPrompter prompts;

        files::DiskCalls calls;
        calls.fsync = recordedFsync;
        calls.rename = recordedRename;
        g_diskLog.clear();
        g_failFileFlush = flushFails;
        // calls lives on this stack frame, so the hooks are removed before the test returns.
        files::setDiskCalls(&calls);
        setUnnamedTemporaryFiles(unnamed);
        const bool refreshed = RefreshModule(test::session(), m_code);
        setUnnamedTemporaryFiles(true);
        files::setDiskCalls(nullptr);

        // Whether or not the flush fails, only the module remains, so no temporary copy stays
        // behind.
        QCOMPARE(entries(m_local), QStringList{"SAL01.exe"});
        if (flushFails) {
            QVERIFY(!refreshed);
            QCOMPARE(prompts.texts(), QStringList{kCopyFailed});
            QCOMPARE(g_diskLog, QStringList{"flush file"});
            QCOMPARE(readFile(localFile()), QByteArray("old module"));
        } else {
            QVERIFY(refreshed);
            QCOMPARE(g_diskLog, (QStringList{"flush file", "rename", "flush folder"}));
            QCOMPARE(readFile(localFile()), QByteArray("new module"));
        }
    }

    // Temporary copies that a killed launcher left beside the module go at
    // the module's next refresh, whether it copies or not; copies that may
    // still be in progress, and everything else, stay.
    void refresh_removesAbandonedCopies_data()
    {
        QTest::addColumn<bool>("upToDate");
        QTest::newRow("module copied") << false;
        QTest::newRow("module up to date") << true;
    }

    // Temporary copies are named <module>.keldan-<host>-<pid>-<suffix>. This host with a process
    // that has ended is removed, and so is this host with this process's own id, since this
    // process has no copy under way before its refresh.
    void refresh_removesAbandonedCopies()
    {
        QFETCH(bool, upToDate);
        const QByteArray host = hostName();
        const QByteArray dead = QByteArray::number(deadPid());
        // The parent of the test process runs as long as the test does, so its id counts as a live
        // launcher.
        const QByteArray alive = QByteArray::number(::getppid());
        const QStringList removed{"SAL01.exe.keldan-" + host + "-" + dead + "-aB3xY9",
                                  // left by an earlier process with this one's id
                                  "SAL01.exe.keldan-" + host + "-" + QByteArray::number(::getpid()) + "-aB3xY9"};
        const QStringList kept{
            "SAL01.exe.keldan-" + host + "-" + alive + "-Zq81Lm", // a live launcher's copy in progress
            "SAL01.exe.keldan-elsewhere-" + dead + "-aB3xY9", // another machine's, recent
            "SAL01.exe.keldan-Kx2pQ7", // an earlier launcher's, recent
            "SAL02.exe.keldan-" + host + "-" + dead + "-aB3xY9", // another module's
            "SAL01.exe.keldan", // not a temporary copy
        };
        for (const QString& name : removed + kept)
            writeFile(m_local + name, QByteArray(4096, 'x'), kT0);
        // A link of the same pattern is not a copy: neither it nor what it
        // names is touched.
        writeFile(m_env->path() + "/target", "target", kT0);
        // A link with the name of an abandoned copy, pointing at a file outside the module folder.
        const QString link = "SAL01.exe.keldan-" + host + "-" + dead + "-LiNk00";
        QVERIFY(QFile::link(m_env->path() + "/target", m_local + link));
        // The share is stamped kT0 + 30. In the up-to-date row the local copy has the same stamp,
        // so no copy is made and the cleanup must still happen.
        writeFile(shareFile(), "share module", kT0 + 30);
        if (upToDate)
            writeFile(localFile(), "local module", kT0 + 30);
        ScriptedPrompter prompts;

        // Through the named temporary file, which must not count as
        // abandoned on the way, nor be left over. The copy's own signal
        // handling ends with it (the test runner's handlers are set aside,
        // as the launcher has none).
        struct sigaction runner {
        }, byDefault{}, after{};
        // SIGTERM is set to default for the refresh, and the runner's handler is saved in runner.
        byDefault.sa_handler = SIG_DFL;
        ::sigaction(SIGTERM, &byDefault, &runner);
        setUnnamedTemporaryFiles(false);
        const bool refreshed = RefreshModule(test::session(), m_code);
        setUnnamedTemporaryFiles(true);
        ::sigaction(SIGTERM, &runner, &after);
        QVERIFY(after.sa_handler == SIG_DFL);
        QVERIFY(refreshed);
        QCOMPARE(prompts.texts(), QStringList());
        QStringList expected = kept;
        // What stays: the kept names, the link and the module itself, sorted as entries() lists
        // them.
        expected << link << "SAL01.exe";
        expected.sort();
        QCOMPARE(entries(m_local), expected);
        QCOMPARE(readFile(localFile()), upToDate ? QByteArray("local module") : QByteArray("share module"));
        QCOMPARE(readFile(m_env->path() + "/target"), QByteArray("target"));
    }

    // A launcher ended by SIGTERM or SIGINT while its temporary copy has a
    // name removes the copy, and still ends by that signal.
    void refresh_signalRemovesTemporaryCopy_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("unnamed");
        QTest::newRow("SIGTERM, named from the start") << int(SIGTERM) << false;
        QTest::newRow("SIGINT, named from the start") << int(SIGINT) << false;
        // With an unnamed temporary file the copy gets a name only once complete, and the hook
        // then runs.
        QTest::newRow("SIGTERM, named when complete") << int(SIGTERM) << true;
    }

    // Output is flushed before fork so buffered text is not written twice. The child runs the
    // refresh with default signal handling and exits by status 3 or 4 if no signal ends it. The
    // parent polls every 10 ms for at most about 20 s, then kills the child and fails.
    void refresh_signalRemovesTemporaryCopy()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, unnamed);
        writeFile(shareFile(), QByteArray(1 << 20, 'm'), kT0);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // The launcher's signals, not the test runner's.
            ::signal(SIGTERM, SIG_DFL);
            ::signal(SIGINT, SIG_DFL);
            g_raise = signalNumber;
            setUnnamedTemporaryFiles(unnamed);
            // The local folder starts empty, so a single entry when the hook runs can only be the
            // named temporary copy.
            setTemporaryCopyHook([] {
                // Only here to show that the copy had its name.
                if (entries(test::session().exeFolder).size() == 1)
                    ::raise(g_raise);
                ::_exit(3);
            });
            RefreshModule(test::session(), m_code);
            ::_exit(4);
        }
        int status = 0;
        for (int waited = 0; ::waitpid(child, &status, WNOHANG) == 0; waited += 10) {
            if (waited > 20000) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                QFAIL("the refresh did not end");
            }
            QTest::qSleep(10);
        }
        // On failure the exit status is shown: 3 means the hook found no named copy, and 4 means
        // the refresh returned.
        QVERIFY2(WIFSIGNALED(status), qPrintable(QString::number(WEXITSTATUS(status))));
        QCOMPARE(WTERMSIG(status), signalNumber);
        // The child must end by the very signal raised, with the folder left empty, so the copy is
        // removed before the signal ends the process.
        QCOMPARE(entries(m_local), QStringList());
    }

    // A share entry that resolves outside the share is refused, a link
    // within it works.
    void refresh_linksStayInsideTheShare_data()
    {
        // shareFile() becomes a link to this path; "out" leads to the private folder outside the
        // share, and "current" leads to "versions" inside it.
        QTest::addColumn<QString>("linkTo"); // relative to the share folder
        QTest::addColumn<bool>("localWithSameStamp");
        QTest::addColumn<bool>("ok");
        QTest::newRow("private file of the user") << "../../../private/secret" << false << false;
        // The secret and the local copy are both stamped kT0, so a stamp comparison alone would
        // skip the copy and succeed; the refusal must not depend on the stamps.
        QTest::newRow("outside, local copy with the same stamp") << "../../../private/secret" << true << false;
        QTest::newRow("through a folder link out of the share") << "out/secret" << false << false;
        QTest::newRow("another file of the share") << "versions/SAL01-2.exe" << false << true;
        QTest::newRow("through a folder link inside the share") << "current/SAL01-2.exe" << false << true;
    }

    // The private file is 0600 and readable by the test user, so only the share's rule, not file
    // access, can stop the copy.
    void refresh_linksStayInsideTheShare()
    {
        QFETCH(QString, linkTo);
        QFETCH(bool, localWithSameStamp);
        QFETCH(bool, ok);
        const QString privateFolder = m_env->path() + "/private/";
        QVERIFY(QDir().mkpath(privateFolder));
        writeFile(privateFolder + "secret", "private key", kT0, 0, QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(QDir().mkpath(m_share + "versions"));
        writeFile(m_share + "versions/SAL01-2.exe", "share module", kT0);
        QVERIFY(QFile::link(privateFolder, m_share + "out"));
        QVERIFY(QFile::link("versions", m_share + "current"));
        QVERIFY(QFile::link(linkTo, shareFile()));
        if (localWithSameStamp)
            writeFile(localFile(), "local module", kT0);
        ScriptedPrompter prompts;

        QCOMPARE(RefreshModule(test::session(), m_code), ok);
        if (ok) {
            QCOMPARE(prompts.texts(), QStringList());
            QCOMPARE(readFile(localFile()), QByteArray("share module"));
        } else {
            QCOMPARE(prompts.shown.size(), 1);
            QCOMPARE(prompts.shown[0].text, kCopyFailed);
            QCOMPARE(prompts.shown[0].style, 16);
            QCOMPARE(prompts.shown[0].title, QStringLiteral("System Error"));
            // A refused link leaves the local folder as it was: empty, or holding the old copy
            // unchanged.
            QCOMPARE(entries(m_local), localWithSameStamp ? QStringList{"SAL01.exe"} : QStringList());
            if (localWithSameStamp)
                QCOMPARE(readFile(localFile()), QByteArray("local module"));
        }
    }

    // Where the module is kept and started from.
    void moduleFolder_choice_data()
    {
        // Program folder kind: writable keeps m_local, readOnly uses the support helper, and aFile
        // points through a plain file.
        QTest::addColumn<QString>("program"); // writable, readOnly, aFile
        QTest::addColumn<bool>("configured"); // KELDAN_MODULES set
        QTest::addColumn<QString>("expected"); // local, perUser, configured
        QTest::newRow("program folder writable") << "writable" << false << "local";
        QTest::newRow("program folder read-only") << "readOnly" << false << "perUser";
        QTest::newRow("program folder is a file") << "aFile" << false << "perUser";
        QTest::newRow("KELDAN_MODULES") << "writable" << true << "configured";
    }

    // XDG_DATA_HOME points into the temporary folder, so the per-user folder is
    // <temp>/data/keldan/modules/. KELDAN_MODULES, when set, wins even over a writable program
    // folder.
    void moduleFolder_choice()
    {
        QFETCH(QString, program);
        QFETCH(bool, configured);
        QFETCH(QString, expected);
        EnvVar data("XDG_DATA_HOME", (m_env->path() + "/data").toUtf8());
        const QString custom = m_env->path() + "/custom/modules/";
        EnvVar modules("KELDAN_MODULES", configured ? custom.toUtf8() : QByteArray());
        if (program == QLatin1String("readOnly")) {
            test::session().exeFolder = unwritableFolder();
        } else if (program == QLatin1String("aFile")) {
            writeFile(m_local + "notafolder", "plain file", kT0);
            // The trailing slash after a plain file makes a folder path that cannot exist.
            test::session().exeFolder = m_local + "notafolder/";
        }
        const QString perUser = m_env->path() + "/data/keldan/modules/";
        const QString folder = expected == QLatin1String("local")     ? m_local
                               : expected == QLatin1String("perUser") ? perUser
                                                                      : custom;
        // The refresh must use the folder that moduleFolder picks and record it in
        // session.moduleFolder.
        QCOMPARE(moduleFolder(test::session().exeFolder), folder);
        writeFile(shareFile(), "share module", kT0);
        ScriptedPrompter prompts;

        QVERIFY(RefreshModule(test::session(), m_code));
        QCOMPARE(prompts.texts(), QStringList());
        QCOMPARE(test::session().moduleFolder, folder);
        QCOMPARE(readFile(folder + "SAL01.exe"), QByteArray("share module"));
        if (folder != m_local) {
            QVERIFY(!QFile::exists(localFile()));
            // Made for this user alone, parents included.
            QCOMPARE(modeOf(folder), mode_t(0700));
            // The parent of the per-user or configured folder must also be 0700.
            QCOMPARE(modeOf(QFileInfo(folder + "..").canonicalFilePath()), mode_t(0700));
        }
    }

    // The module folder cannot be made: nothing is copied anywhere.
    void moduleFolder_cannotBeMade_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("file"); // relative to the temporary folder
        QTest::newRow("a file in place of the per-user folder") << false << "data/keldan/modules";
        QTest::newRow("a file in place of its parent") << false << "data/keldan";
        QTest::newRow("a file in place of KELDAN_MODULES") << true << "custom";
    }

    // The program folder is unwritable, so the refresh needs the per-user or configured folder,
    // and a plain file blocks it or one of its parents. The refresh must fail with the copy
    // failure, leave the blocking file as it was, and write nothing to the program folder.
    void moduleFolder_cannotBeMade()
    {
        QFETCH(bool, configured);
        QFETCH(QString, file);
        EnvVar data("XDG_DATA_HOME", (m_env->path() + "/data").toUtf8());
        EnvVar modules("KELDAN_MODULES", configured ? (m_env->path() + "/custom").toUtf8() : QByteArray());
        test::session().exeFolder = unwritableFolder();
        QVERIFY(QDir().mkpath(QFileInfo(m_env->path() + "/" + file).path()));
        writeFile(m_env->path() + "/" + file, "in the way", kT0);
        writeFile(shareFile(), "share module", kT0);
        ScriptedPrompter prompts;

        QVERIFY(!RefreshModule(test::session(), m_code));
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].text, kCopyFailed);
        QCOMPARE(prompts.shown[0].style, 16);
        QCOMPARE(prompts.shown[0].title, QStringLiteral("System Error"));
        QCOMPARE(readFile(m_env->path() + "/" + file), QByteArray("in the way"));
        QCOMPARE(entries(m_local), QStringList());
    }

    // A share copy rewritten in place while it is copied, its time stamp
    // kept: the copy is not installed and the previous one stays.
    void refresh_sourceChangedDuringCopy()
    {
        // 1 MiB of 'n' stamped five seconds after the local module, so a copy is due.
        writeFile(shareFile(), QByteArray(1 << 20, 'n'), kT0 + 5);
        writeFile(localFile(), "old local module", kT0, 0, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        g_rewritten = QFile::encodeName(shareFile());
        ScriptedPrompter prompts;

        setUnnamedTemporaryFiles(false); // the hook comes before the copy then
        // The hook overwrites the share module's first four bytes while keeping its size and
        // stamp.
        setTemporaryCopyHook(rewriteShareInPlace);
        const bool refreshed = RefreshModule(test::session(), m_code);
        setTemporaryCopyHook(nullptr);
        setUnnamedTemporaryFiles(true);

        // The change is noticed although size and stamp are unchanged: the refresh fails and the
        // old module keeps its content and stamp.
        QVERIFY(!refreshed);
        QCOMPARE(prompts.texts(), QStringList{kCopyFailed});
        QCOMPARE(readFile(localFile()), QByteArray("old local module"));
        QCOMPARE(mtimeOf(localFile()).tv_sec, kT0);
        QCOMPARE(entries(m_local), QStringList{QStringLiteral("SAL01.exe")});
        // Unchanged since, the next refresh copies it.
        QVERIFY(RefreshModule(test::session(), m_code));
        QVERIFY(readFile(localFile()).startsWith("TORN"));
    }

    // Folders made under umask 000 are their owner's alone: the module
    // folder with its parents, the servers root with its parents, and a
    // server.
    void foldersArePrivateWhateverTheUmask()
    {
        // The program folder is unwritable, so the refresh must create the per-user module folder
        // under umask 0. Any mode the code does not set itself would then be wide open.
        EnvVar data("XDG_DATA_HOME", (m_env->path() + "/data").toUtf8());
        test::session().exeFolder = unwritableFolder();
        writeFile(shareFile(), "share module", kT0);
        const mode_t old = ::umask(0);
        ScriptedPrompter prompts;
        const bool refreshed = RefreshModule(test::session(), m_code);
        QString error;
        // The servers root is given to createServer directly, so its parents under <temp>/xdg are
        // made by that call.
        const QString root = m_env->path() + "/xdg/keldan/servers";
        const bool made = engine::ServerAdmin::createServer(root, QStringLiteral("127.0.0.1"), &error);
        ::umask(old);
        QVERIFY(refreshed);
        QVERIFY2(made, qPrintable(error));
        for (const char* folder : {"/data", "/data/keldan", "/data/keldan/modules", "/xdg", "/xdg/keldan",
                                   "/xdg/keldan/servers", "/xdg/keldan/servers/127.0.0.1"})
            QVERIFY2(modeOf(m_env->path() + folder) == 0700, folder);
        // Inside a private server folder, the exe folder is 0755 and logins.ini is 0600.
        QCOMPARE(modeOf(root + "/127.0.0.1/exe"), mode_t(0755));
        QCOMPARE(modeOf(root + "/127.0.0.1/logins.ini"), mode_t(0600));
    }

    // A module folder or a server folder that another account owns is
    // refused, nothing is copied into it nor started from it; one of the
    // user's own that others may write into is made private and used.
    void refresh_untrustedFolders_data()
    {
        QTest::addColumn<QString>("folder"); // "module" or "server"
        QTest::addColumn<bool>("foreign"); // owned by nobody; else the user's, mode 0777
        QTest::newRow("module folder of another account") << "module" << true;
        QTest::newRow("server folder of another account") << "server" << true;
        QTest::newRow("own module folder writable by all") << "module" << false;
        QTest::newRow("own server folder writable by all") << "server" << false;
    }

    // Giving a folder to another account needs root, so the foreign rows are skipped otherwise.
    // The planted module is older than the share module, so the refresh would normally replace it;
    // the server folder is the share's parent, <temp>/shares/10.1.2.3.
    void refresh_untrustedFolders()
    {
        QFETCH(QString, folder);
        QFETCH(bool, foreign);
        if (foreign && ::geteuid() != 0)
            QSKIP("only root can give a folder to another account");
        writeFile(shareFile(), "share module", kT0 + 5);
        writeFile(localFile(), "planted module", kT0, 0, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString path = folder == QLatin1String("module") ? m_local : QDir::cleanPath(m_share + "..");
        const QByteArray name = QFile::encodeName(path);
        if (foreign)
            QVERIFY(::chown(name.constData(), 65534, 65534) == 0); // nobody
        else
            QVERIFY(::chmod(name.constData(), 0777) == 0);
        ScriptedPrompter prompts;

        const bool refreshed = RefreshModule(test::session(), m_code);
        if (foreign) {
            // A foreign folder is refused before any copy, so the planted module stays.
            QVERIFY(!refreshed);
            QCOMPARE(prompts.texts(), QStringList{kCopyFailed});
            QCOMPARE(readFile(localFile()), QByteArray("planted module"));
        } else {
            QVERIFY(refreshed);
            QCOMPARE(prompts.texts(), QStringList());
            // The user's own folder has its group and other write bits cleared, then is used.
            QCOMPARE(modeOf(path) & 022, mode_t(0));
            QCOMPARE(readFile(localFile()), QByteArray("share module"));
        }
    }

    // A module still running from the local copy is replaced: the running
    // process keeps its own file, the next start gets the new one.
    void refresh_replacesRunningModule()
    {
        // A real program, /bin/sleep, is run from the local module path so that its file is in use
        // during the refresh.
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), localFile()));
        setTime(localFile(), kT0, 0);
        QProcess running;
        running.start(localFile(), {QStringLiteral("30")});
        QVERIFY(running.waitForStarted());
        // A shell script stamped ten seconds later; written 0644 on the share, it becomes 0755
        // locally and can be run.
        writeFile(shareFile(), "#!/bin/sh\necho new module\n", kT0 + 10);
        ScriptedPrompter prompts;

        const bool refreshed = RefreshModule(test::session(), m_code);
        // The old process still runs, since the module is replaced by rename, not written over;
        // the disk log test expects a rename.
        QCOMPARE(running.state(), QProcess::Running);
        running.kill();
        running.waitForFinished();
        QVERIFY(refreshed);
        QCOMPARE(prompts.texts(), QStringList());
        QCOMPARE(entries(m_local), QStringList{"SAL01.exe"});

        // The next start runs the new file and prints the script's output.
        QProcess next;
        next.start(localFile(), {});
        QVERIFY(next.waitForFinished());
        QCOMPARE(next.readAllStandardOutput(), QByteArray("new module\n"));
    }

    // Finds the module program in KELDAN_BUILD_DIR or else one folder above the test binary. It
    // saves login and database settings and runs the program with --print, and the child reads
    // what was saved here.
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
        // A single space is saved and must come back unchanged, not trimmed.
        settings::SaveSetting(login, "LoginDept", " ");
        settings::SaveSetting(login, "LoginID", "10001");
        settings::SaveSetting(login, "LoginName", "관리자");
        settings::SaveSetting(login, "SysMag", "Y");
        settings::SaveSetting(QLatin1String(settings::kDbInfo), "ExePath", "SAL01");

        QProcess module;
        module.start(program, {QStringLiteral("--print")});
        QVERIFY(module.waitForFinished());
        QCOMPARE(module.exitCode(), 0);
        // The output order differs from the save order: login keys in a fixed order, then ExePath
        // from the database section.
        QCOMPARE(QString::fromUtf8(module.readAllStandardOutput()),
                 QStringLiteral("CompCD=A\nLoginID=10001\nLoginName=관리자\nLoginDept= \nSysMag=Y\n"
                                "ConnDate=2024-05-06\nExePath=SAL01\n"));
    }
};

// Runs the tests without a GUI application; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestRefresh)
#include "test_refresh.moc"

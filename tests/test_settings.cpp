// The settings store and the connection settings read at start-up.

#include "data/databasemodules.h"
#include "data/settings.h"
#include "launcher/globalum.h"
#include "tests/support/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

using namespace keldan;

namespace {

const QString kDb = QStringLiteral("DBinfo");

// Writes one key into the DBinfo section of the user's store. settings::SaveSetting throws
// settings::SettingsError when the store cannot be written, so a test that expects success lets
// the exception fail it.
void store(const QString& key, const QString& value)
{
    settings::SaveSetting(kDb, key, value);
}

// Reads the four connection keys in the fixed order UserID, Password, ServerIP, Dbname, so that
// one QStringList comparison checks all of them. A key that is not stored reads as "<absent>",
// which no expected list holds, so a missing key fails the comparison instead of matching an empty
// default.
QStringList storedConnection()
{
    QStringList out;
    for (const char* key : {"UserID", "Password", "ServerIP", "Dbname"})
        out << settings::GetSetting(kDb, QLatin1String(key), QStringLiteral("<absent>"));
    return out;
}

// What the code under test writes to standard error.
class StderrCapture {
public:
    // Points file descriptor 2 at a temporary file for the object's lifetime. stderr is flushed
    // first so that text buffered before the capture does not land in the file.
    StderrCapture()
    {
        std::fflush(stderr);
        // A duplicate of the real descriptor 2 is kept so that restore can put it back.
        m_saved = ::dup(2);
        m_file.open();
        ::dup2(m_file.handle(), 2);
    }
    // Restores stderr even when a check returns early, so the tests that follow print to the
    // terminal again.
    ~StderrCapture() { restore(); }
    // Restores stderr before reading. Everything written is then flushed into the file, and later
    // output is no longer caught. The whole file is then read from its start.
    QString text()
    {
        restore();
        m_file.seek(0);
        return QString::fromLocal8Bit(m_file.readAll());
    }

private:
    // m_saved is set to -1 after the first call, so text and the destructor can both call this
    // while the saved descriptor is closed only once.
    void restore()
    {
        if (m_saved < 0)
            return;
        // Pushes output still buffered in stderr into the capture file before the descriptor is
        // switched back.
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

// Creates the parent folders, then writes the content. A failing QVERIFY here returns from this
// helper only: the failure is recorded, but the caller goes on.
void writeText(const QString& path, const QByteArray& content)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The store's path is built from env.path() plus "/config", then KELDAN/KELDAN.ini beneath it.
    void pathFollowsXdgConfigHome()
    {
        test::TempEnv env;
        QCOMPARE(settings::filePath(), env.path() + QStringLiteral("/config/KELDAN/KELDAN.ini"));
    }

    // Round-trips a non-ASCII value and a single space. It then checks that the raw file holds the
    // UTF-8 bytes under a [Login] header and that no group or other read or write bit is set.
    void valuesRoundTripAsUtf8AndStayPrivate()
    {
        test::TempEnv env;
        settings::SaveSetting(QStringLiteral("Login"), QStringLiteral("LoginName"), QStringLiteral("홍길동"));
        // A lone space must survive; a store that trimmed values would read it back empty.
        settings::SaveSetting(QStringLiteral("Login"), QStringLiteral("LoginDept"), QStringLiteral(" "));
        QCOMPARE(settings::GetSetting(QStringLiteral("Login"), QStringLiteral("LoginName"), QString()),
                 QStringLiteral("홍길동"));
        QCOMPARE(settings::GetSetting(QStringLiteral("Login"), QStringLiteral("LoginDept"), QString()),
                 QStringLiteral(" "));

        QFile f(settings::filePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray raw = f.readAll();
        QVERIFY2(raw.contains("[Login]"), raw.constData());
        QVERIFY2(raw.contains(QStringLiteral("홍길동").toUtf8()), raw.constData());
        // Masking with the four group and other bits passes for modes 0600 and 0400, while 0644
        // would leave ReadGroup and ReadOther set and fail.
        QCOMPARE(f.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
    }

    void writeFailureIsReported()
    {
        test::TempEnv env;
        // A folder where the file should be: the store cannot be written.
        QVERIFY(QDir().mkpath(settings::filePath()));
        // The write must raise settings::SettingsError rather than return as if it had saved.
        QVERIFY_THROWS_EXCEPTION(settings::SettingsError, store(QStringLiteral("UserID"), QStringLiteral("sa")));
    }

    // On an empty store InitDbSettings writes the four built-in defaults. A second call must leave
    // values already present alone.
    void defaultsAreWrittenOnce()
    {
        test::TempEnv env;
        InitDbSettings();
        QCOMPARE(settings::GetSetting(kDb, QStringLiteral("UserID"), QString()), QStringLiteral("sa"));
        QCOMPARE(settings::GetSetting(kDb, QStringLiteral("Password"), QString()), QStringLiteral("tulip"));
        QCOMPARE(settings::GetSetting(kDb, QStringLiteral("ServerIP"), QString()), QStringLiteral("127.0.0.1"));
        QCOMPARE(settings::GetSetting(kDb, QStringLiteral("Dbname"), QString()), QStringLiteral("OLJHJZN_HH"));

        // What the reconnect prompt saved survives the next start.
        store(QStringLiteral("ServerIP"), QStringLiteral("10.1.2.3"));
        // An empty password is a stored value, not an absent one. The read below uses "x" as its
        // default, so an empty result proves that the key still exists and the second start did
        // not refill it.
        store(QStringLiteral("Password"), QString());
        InitDbSettings();
        QCOMPARE(settings::GetSetting(kDb, QStringLiteral("ServerIP"), QString()), QStringLiteral("10.1.2.3"));
        QCOMPARE(settings::GetSetting(kDb, QStringLiteral("Password"), QStringLiteral("x")), QString());
    }

    // A store that was left readable by others is private from the start,
    // before any value is written.
    void startMakesTheStorePrivate_data()
    {
        // mode is set on the store before start; expected is the mode InitDbSettings must leave
        // behind.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("expected");
        QTest::newRow("world-readable") << 0644 << 0600;
        QTest::newRow("group-readable") << 0640 << 0600;
        QTest::newRow("writable by all") << 0666 << 0600;
        QTest::newRow("private already") << 0600 << 0600;
        // Only group and other bits are removed: an owner-read-only store stays 0400 and does not
        // gain the owner's write bit.
        QTest::newRow("read-only for its owner") << 0400 << 0400;
    }

    void startMakesTheStorePrivate()
    {
        QFETCH(int, mode);
        QFETCH(int, expected);
        test::TempEnv env;
        // Writing a value first creates the store with UserID present, so start has a file to
        // tighten and a value that must remain.
        store(QStringLiteral("UserID"), QStringLiteral("kim"));
        const QByteArray path = QFile::encodeName(settings::filePath());
        QVERIFY(::chmod(path.constData(), mode_t(mode)) == 0);
        QFile ini(settings::filePath());
        // The modification time is taken before start. chmod changes the inode's change time but
        // not this time, so an equal value afterwards shows that no content was written.
        const QDateTime written = QFileInfo(ini).lastModified();

        InitDbSettings();
        struct stat st {};
        QVERIFY(::stat(path.constData(), &st) == 0);
        // Masking with 07777 compares the permission, setuid, setgid and sticky bits while
        // ignoring the file-type bits in st_mode.
        QCOMPARE(int(st.st_mode & 07777), expected);
        // Nothing was written: the user's settings stand.
        QCOMPARE(QFileInfo(ini).lastModified(), written);
        QCOMPARE(settings::GetSetting(kDb, QStringLiteral("UserID"), QString()), QStringLiteral("kim"));
    }

    // The administrator's site file supplies the defaults a user without
    // settings gets; it is only read.
    void siteDefaults_data()
    {
        QTest::addColumn<QString>("configDirs"); // "@" stands for the temporary folder
        QTest::addColumn<QByteArray>("site"); // content of @/site/KELDAN/KELDAN.ini; "<none>", "<folder>"
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("complaint"); // one line naming the file on standard error

        // The values a user gets when the site file contributes nothing, in storedConnection's
        // order.
        const QStringList builtIn{"sa", "tulip", "127.0.0.1", "OLJHJZN_HH"};
        const QByteArray full = "[DBinfo]\nUserID=erp\nPassword=s3cret\nServerIP=10.20.30.40\nDbname=ERP_MAIN\n";
        QTest::newRow("no site file") << "@/site" << QByteArray("<none>") << builtIn << false;
        QTest::newRow("all four keys") << "@/site" << full << QStringList{"erp", "s3cret", "10.20.30.40", "ERP_MAIN"}
                                       << false;
        // Keys missing from the site file fall back to the built-in values one by one.
        QTest::newRow("some keys") << "@/site" << QByteArray("[DBinfo]\nServerIP=10.20.30.40\n")
                                   << QStringList{"sa", "tulip", "10.20.30.40", "OLJHJZN_HH"} << false;
        // Quotes keep the surrounding spaces and the comma inside a value, and the unquoted a,b
        // also reads as the single string "a,b".
        QTest::newRow("quoted and comma values")
            << "@/site" << QByteArray("[DBinfo]\nUserID=\" erp \"\nPassword=a,b\nDbname=\"x,y\"\n")
            << QStringList{" erp ", "a,b", "127.0.0.1", "x,y"} << false;
        // Addresses as SQL Server administrators write them, in the file's
        // syntax: a backslash written twice, a comma quoted or not.
        QTest::newRow("named instance") << "@/site" << QByteArray("[DBinfo]\nServerIP=SRV\\\\ERP\n")
                                        << QStringList{"sa", "tulip", "SRV\\ERP", "OLJHJZN_HH"} << false;
        // A comma stays part of the value whether quoted or not: ServerIP and Dbname both read
        // back as SRV,1533.
        QTest::newRow("port") << "@/site" << QByteArray("[DBinfo]\nServerIP=SRV,1533\nDbname=\"SRV,1533\"\n")
                              << QStringList{"sa", "tulip", "SRV,1533", "SRV,1533"} << false;
        // A site file with no DBinfo section yields the built-in values with no complaint.
        QTest::newRow("other sections only") << "@/site" << QByteArray("[Login]\nLoginID=10001\n") << builtIn << false;
        // The site values from @/site are expected even though a relative entry comes first in the
        // list.
        QTest::newRow("first folder of the list")
            << "relative:@/site:@/second" << full << QStringList{"erp", "s3cret", "10.20.30.40", "ERP_MAIN"} << false;
        // Only one folder is consulted. @/empty comes first and holds no file, and the file in
        // @/site, second in the list, is not read, so the built-in values apply.
        QTest::newRow("only the first folder") << "@/empty:@/site" << full << builtIn << false;
        // A missing bracket and a line without '=' make the file malformed. None of its values
        // count, not even UserID=erp, and exactly one complaint line is expected.
        QTest::newRow("malformed") << "@/site" << QByteArray("[DBinfo\nUserID=erp\nServerIP 10.20.30.40\n") << builtIn
                                   << true;
        // "<folder>" puts a directory at the site file's path, so there is no file to read.
        QTest::newRow("unreadable") << "@/site" << QByteArray("<folder>") << builtIn << true;
        // Opening a FIFO with no writer for reading blocks, and this row expects start to return
        // with one complaint, so the check must not open it.
        QTest::newRow("fifo, never waited on") << "@/site" << QByteArray("<fifo>") << builtIn << true;
        // A value longer than its setting can be is left out; the others count.
        QTest::newRow("overlong value") << "@/site"
                                        << "[DBinfo]\nUserID=erp\nPassword=" + QByteArray(100000, 'p')
                                               + "\nDbname=ERP_MAIN\n"
                                        << QStringList{"erp", "tulip", "127.0.0.1", "ERP_MAIN"} << true;
    }

    // Builds the site folder each row describes, then runs InitDbSettings with stderr captured and
    // prompts scripted. It checks the resulting connection values, that no prompt appeared, that
    // stderr is empty or one line naming the file, and that the site file and its folder are
    // unchanged.
    void siteDefaults()
    {
        QFETCH(QString, configDirs);
        QFETCH(QByteArray, site);
        QFETCH(QStringList, expected);
        QFETCH(bool, complaint);
        test::TempEnv env;
        // Every "@" becomes the temporary folder, so "@/empty:@/site" turns into two absolute
        // paths separated by ':'.
        qputenv("XDG_CONFIG_DIRS", configDirs.replace(QLatin1Char('@'), env.path()).toUtf8());
        const QString siteFile = env.path() + QStringLiteral("/site/KELDAN/KELDAN.ini");
        // Special rows have no regular file whose permissions can be set or whose bytes can be
        // read back.
        const bool special = site == "<none>" || site == "<folder>" || site == "<fifo>";
        if (site == "<folder>")
            QVERIFY(QDir().mkpath(siteFile));
        else if (site == "<fifo>")
            QVERIFY(QDir().mkpath(QFileInfo(siteFile).path()) && ::mkfifo(QFile::encodeName(siteFile), 0644) == 0);
        else if (site != "<none>")
            writeText(siteFile, site);
        // The site file is made read-only for everyone, so a write to it fails instead of quietly
        // changing it.
        if (!special)
            QVERIFY(QFile::setPermissions(siteFile, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        // The listing includes hidden entries and is taken before start, so a lock file or
        // temporary copy left beside the site file shows up in the later comparison.
        const QStringList siteFolder = QDir(QFileInfo(siteFile).path()).entryList(QDir::AllEntries | QDir::Hidden);
        const QDateTime siteTime = QFileInfo(siteFile).lastModified();
        test::ScriptedPrompter prompts;

        // The capture starts just before InitDbSettings and ends at text(), so only its output is
        // judged.
        StderrCapture err;
        InitDbSettings();
        const QString errText = err.text();

        QCOMPARE(storedConnection(), expected);
        QCOMPARE(prompts.texts(), QStringList());
        if (complaint) {
            // One newline in the captured text means exactly one complaint line.
            QCOMPARE(errText.count(QLatin1Char('\n')), 1);
            QVERIFY2(errText.contains(siteFile), qPrintable(errText));
        } else {
            QCOMPARE(errText, QString());
        }
        // The site file is never written, nor anything beside it.
        QCOMPARE(QDir(QFileInfo(siteFile).path()).entryList(QDir::AllEntries | QDir::Hidden), siteFolder);
        QCOMPARE(QFileInfo(siteFile).lastModified(), siteTime);
        if (!special) {
            QFile f(siteFile);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // Comparing bytes with the row data proves that the content is untouched.
            QCOMPARE(f.readAll(), site);
        }
    }

    // A FIFO (or a device, or a folder) in place of the user's store is
    // reported as the store's failure and never opened: nothing waits.
    void storeThatIsNoFileIsReported()
    {
        test::TempEnv env;
        QVERIFY(QDir().mkpath(QFileInfo(settings::filePath()).path()));
        // A FIFO stands where the user's store belongs, so the store's path exists but is no
        // regular file.
        QVERIFY(::mkfifo(QFile::encodeName(settings::filePath()), 0600) == 0);
        test::ScriptedPrompter prompts;

        InitDbSettings();
        // Start reports the store's failure through one prompt whose text names the store's path.
        QCOMPARE(prompts.shown.size(), 1);
        QVERIFY2(prompts.shown[0].text.contains(settings::filePath()), qPrintable(prompts.shown[0].text));
        // The read yields its own default "ERROR", so nothing was taken from the FIFO.
        QCOMPARE(settings::GetSetting(QStringLiteral("DBinfo"), QStringLiteral("UserID"), QStringLiteral("ERROR")),
                 QStringLiteral("ERROR"));
        QVERIFY_THROWS_EXCEPTION(settings::SettingsError, store(QStringLiteral("UserID"), QStringLiteral("sa")));
        // The write throws, and the path is still no regular file: it was not replaced by a new
        // store.
        QVERIFY(QFileInfo(settings::filePath()).isFile() == false);
    }

    // Once the user has settings, the site file no longer counts.
    void userSettingsWinOverTheSite()
    {
        test::TempEnv env;
        writeText(env.path() + QStringLiteral("/site/KELDAN/KELDAN.ini"),
                  "[DBinfo]\nUserID=erp\nPassword=s3cret\nServerIP=10.20.30.40\nDbname=ERP_MAIN\n");
        InitDbSettings();
        // The first start copies the site's four values into the user's store.
        QCOMPARE(storedConnection(), (QStringList{"erp", "s3cret", "10.20.30.40", "ERP_MAIN"}));

        // What the user saved (at the reconnect prompt) stands at the next
        // start, whatever the site file says then.
        store(QStringLiteral("ServerIP"), QStringLiteral("10.9.9.9"));
        writeText(env.path() + QStringLiteral("/site/KELDAN/KELDAN.ini"),
                  "[DBinfo]\nUserID=other\nServerIP=10.1.1.1\n");
        // The store already holds the keys, so the changed site file is ignored. UserID stays erp
        // rather than other, and the saved ServerIP stands.
        InitDbSettings();
        QCOMPARE(storedConnection(), (QStringList{"erp", "s3cret", "10.9.9.9", "ERP_MAIN"}));
    }

    void missingKeyStopsTheConnection_data()
    {
        QTest::addColumn<QString>("key");
        // An absent key and a key holding "ERROR" both count as missing.
        QTest::addColumn<bool>("holdsError"); // the key exists and holds "ERROR"
        QTest::addColumn<QString>("message");
        const QString u = QStringLiteral("사용자ID가 없습니다! (데이타베이스 접속불가), 전산실 확인요망");
        const QString p = QStringLiteral("사용자 비밀번호가 없습니다! (데이타베이스 접속불가), 전산실 확인요망");
        const QString s = QStringLiteral("서버주소를 인식할 수 없습니다! (데이타베이스 접속불가), 전산실 확인요망");
        const QString d = QStringLiteral("DB_Name을 인식할 수 없습니다! (데이타베이스 접속불가), 전산실 확인요망");
        QTest::newRow("UserID absent") << "UserID" << false << u;
        QTest::newRow("Password absent") << "Password" << false << p;
        QTest::newRow("Password holds ERROR") << "Password" << true << p;
        QTest::newRow("ServerIP absent") << "ServerIP" << false << s;
        QTest::newRow("Dbname holds ERROR") << "Dbname" << true << d;
    }

    void missingKeyStopsTheConnection()
    {
        QFETCH(QString, key);
        QFETCH(bool, holdsError);
        QFETCH(QString, message);

        test::TempEnv env;
        test::ScriptedPrompter prompts;
        const QStringList keys{QStringLiteral("UserID"), QStringLiteral("Password"), QStringLiteral("ServerIP"),
                               QStringLiteral("Dbname")};
        // Every key except the tested one gets "v-" plus its name. The tested key is either left
        // unstored or stored as "ERROR".
        for (const QString& k : keys) {
            if (k != key)
                store(k, QStringLiteral("v-") + k);
            else if (holdsError)
                store(k, QStringLiteral("ERROR"));
        }
        // A marker in the last field lets the test see whether the checks reached Dbname.
        test::session().settings.dbName = QStringLiteral("previous");

        // ConnectDatabase returns false after one prompt carrying the row's message, style 16 and
        // the title "System Error".
        QVERIFY(!ConnectDatabase(test::session()));
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].text, message);
        QCOMPARE(prompts.shown[0].style, 16);
        QCOMPARE(prompts.shown[0].title, QStringLiteral("System Error"));
        // The checks stop at the first missing key: its copy holds "ERROR",
        // the ones after it keep their previous content.
        const int at = static_cast<int>(keys.indexOf(key));
        DbSettings& kept = test::session().settings;
        // The copies are in the same order as keys, so the index of key selects the copy of the
        // missing key.
        QString* copies[] = {&kept.userID, &kept.password, &kept.serverIP, &kept.dbName};
        QCOMPARE(*copies[at], QStringLiteral("ERROR"));
        // For any key before Dbname the checks stop early, so dbName keeps "previous". For Dbname
        // itself, its copy was already checked to hold "ERROR".
        if (key != QLatin1String("Dbname"))
            QCOMPARE(test::session().settings.dbName, QStringLiteral("previous"));
        // A failed connection must not add ExePath to the DBinfo section.
        QVERIFY(!settings::hasSetting(kDb, QStringLiteral("ExePath")));
    }

    void connectionStringIsBuiltExactly()
    {
        // The expected string fixes every separator, including the space after "driver={SQL
        // Server};".
        QCOMPARE(buildConnectString(QStringLiteral("sa"), QStringLiteral("tulip"), QStringLiteral("127.0.0.1"),
                                    QStringLiteral("OLJHJZN_HH")),
                 QStringLiteral("uid=sa;pwd=tulip;driver={SQL Server}; server=127.0.0.1;database=OLJHJZN_HH"));

        // An empty stored password is not missing: it reaches the driver as is.
        test::TempEnv env;
        test::ScriptedPrompter prompts;
        store(QStringLiteral("UserID"), QStringLiteral("sa"));
        store(QStringLiteral("Password"), QString());
        store(QStringLiteral("ServerIP"), QStringLiteral("nowhere"));
        store(QStringLiteral("Dbname"), QStringLiteral("OLJHJZN_HH"));
        // The connection to a server named nowhere fails, yet the connect string, timeout and
        // cursor location checked below are already set on the session.
        QVERIFY(!ConnectDatabase(test::session()));
        QCOMPARE(test::session().connectString,
                 QStringLiteral("uid=sa;pwd=;driver={SQL Server}; server=nowhere;database=OLJHJZN_HH"));
        QCOMPARE(test::session().connection().ConnectionTimeout, 20);
        QCOMPARE(test::session().connection().CursorLocation, 3);
    }

    void errorEntryText()
    {
        db::ErrorEntry e{QStringLiteral("Login failed for user 'sa'."), 18456, QStringLiteral("src"),
                         QStringLiteral("28000")};
        // The description comes first, then the entry's text, number, source and state, joined
        // with CRLF and the parentheses exactly as shown, and a final CRLF.
        QCOMPARE(connectErrorText(QStringLiteral("desc"), e),
                 QStringLiteral("desc\r\nLogin failed for user 'sa'. (18456 (\r\nsrc )28000 )\r\n"));
    }
};

// QTEST_MAIN supplies main, which runs each private slot. A slot ending in _data feeds rows to the
// slot of the same name without that suffix.
QTEST_MAIN(TestSettings)
#include "test_settings.moc"

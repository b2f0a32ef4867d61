// The ODBC engine against real drivers: FreeTDS registered as "SQL Server"
// (connection failures only, on loopback ports) and the SQLite ODBC driver
// for statements, rows and transactions. The drivers are registered in a
// private odbcinst.ini; the machine's ODBC and FreeTDS files are never read.

#include "app/engines.h"
#include "data/databasemodules.h"
#include "data/odbc/odbcbackend.h"
#include "data/settings.h"
#include "launcher/globalum.h"
#include "tests/support/odbcdrivers.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace keldan;

namespace {

// Set in the child process that runs without a "SQL Server" driver.
const char* const kUnregisteredChild = "KELDAN_TEST_ODBC_UNREGISTERED";

const QString kSqlServerString =
    QStringLiteral("uid=sa;pwd=tulip;driver={SQL Server}; server=127.0.0.1;database=OLJHJZN_HH");

// A TCP socket on 127.0.0.1 with a kernel-chosen port. Listening, it takes
// connections into its backlog and never answers; closed at once, it leaves
// a port on which nothing listens.
class LoopbackSocket {
public:
    explicit LoopbackSocket(bool listening)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), len) != 0
            || (listening && ::listen(m_fd, 4) != 0)
            || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        if (!listening)
            close();
    }
    ~LoopbackSocket() { close(); }
    int port() const { return m_port; }
    // Whether a client has connected to the listening socket.
    bool reached()
    {
        pollfd waiting{m_fd, POLLIN, 0};
        if (::poll(&waiting, 1, 0) != 1)
            return false;
        const int client = ::accept(m_fd, nullptr, nullptr);
        if (client < 0)
            return false;
        ::close(client);
        return true;
    }

private:
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int m_fd = -1;
    int m_port = 0;
};

QStringList states(const db::ErrorList& errors)
{
    QStringList out;
    for (const db::ErrorEntry& e : errors)
        out << e.sqlState;
    return out;
}

QString describe(const db::ErrorList& errors)
{
    QStringList out;
    for (const db::ErrorEntry& e : errors)
        out << QStringLiteral("%1 %2 [%3] %4").arg(e.sqlState).arg(e.nativeError).arg(e.source, e.description);
    return out.join(QLatin1Char('\n'));
}

} // namespace

class TestOdbc : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString sqliteString(const QString& name) const
    {
        return QStringLiteral("DRIVER={SQLite3};Database=") + m_dir.filePath(name);
    }

    std::unique_ptr<db::Backend> openSqlite(const QString& name)
    {
        auto backend = odbc::createOdbcBackend();
        db::ErrorList errors;
        if (!backend->open(sqliteString(name), 20, errors))
            qWarning("SQLite open failed:\n%s", qPrintable(describe(errors)));
        return backend;
    }

    static bool run(db::Backend& b, const QString& sql, db::RowSet* rows = nullptr)
    {
        db::RowSet local;
        db::ErrorList errors;
        const bool ok = b.execute(sql, rows ? *rows : local, errors);
        if (!ok)
            qWarning("%s failed:\n%s", qPrintable(sql), qPrintable(describe(errors)));
        return ok;
    }

    static qsizetype countRows(db::Backend& b, const QString& table)
    {
        db::RowSet rows;
        if (!run(b, QStringLiteral("SELECT count(*) FROM ") + table, &rows) || rows.rows.size() != 1)
            return -1;
        return rows.rows[0][0].toString().toLongLong();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString tds = test::findOdbcDriver(QStringLiteral("libtdsodbc.so"));
        const QString sqlite = test::findOdbcDriver(QStringLiteral("libsqlite3odbc.so"));
        QVERIFY2(!tds.isEmpty(), "libtdsodbc.so not found: install tdsodbc (scripts/install-deps.sh)");
        QVERIFY2(!sqlite.isEmpty(), "libsqlite3odbc.so not found: install libsqliteodbc (scripts/install-deps.sh)");

        // The driver manager keeps what it has read of odbcinst.ini for the
        // life of the process, so the check without "SQL Server" runs in a
        // child process of its own (see unregisteredDriverGivesOneEntry).
        QByteArray drivers = "[SQLite3]\nDriver=" + sqlite.toUtf8() + "\n";
        if (!qEnvironmentVariableIsSet(kUnregisteredChild))
            drivers += "\n[SQL Server]\nDriver=" + tds.toUtf8() + "\n";
        QVERIFY(test::usePrivateOdbcFiles(m_dir.path(), drivers));
    }

    // Every FreeTDS attempt relies on the open call to fill TDSVER.
    void init() { qunsetenv("TDSVER"); }

    void freeTdsEnvironment_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("port");
        QTest::addColumn<QByteArray>("expectedVersion");
        QTest::addColumn<QByteArray>("expectedPort");
        // A null value stands for an unset variable.
        const QString host = QStringLiteral("192.0.2.10");
        QTest::newRow("unset") << host << QByteArray() << QByteArray() << QByteArray("7.4") << QByteArray("1433");
        QTest::newRow("empty") << host << QByteArray("") << QByteArray("") << QByteArray("7.4") << QByteArray("1433");
        QTest::newRow("user's") << host << QByteArray("7.2") << QByteArray("2433") << QByteArray("7.2")
                                << QByteArray("2433");
        QTest::newRow("mixed") << host << QByteArray("auto") << QByteArray() << QByteArray("auto")
                               << QByteArray("1433");
        QTest::newRow("IPv6 in brackets")
            << QStringLiteral("[fd00::5]") << QByteArray() << QByteArray() << QByteArray("7.4") << QByteArray("1433");
        QTest::newRow("port in the address") << QStringLiteral("[fd00::5],1533") << QByteArray() << QByteArray("2433")
                                             << QByteArray("7.4") << QByteArray();
        QTest::newRow("named instance") << QStringLiteral("SRV\\ERP") << QByteArray() << QByteArray()
                                        << QByteArray("7.4") << QByteArray();
    }

    void freeTdsEnvironment()
    {
        QFETCH(QString, server);
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, port);
        QFETCH(QByteArray, expectedVersion);
        QFETCH(QByteArray, expectedPort);
        version.isNull() ? qunsetenv("TDSVER") : qputenv("TDSVER", version);
        port.isNull() ? qunsetenv("TDSPORT") : qputenv("TDSPORT", port);
        odbc::prepareFreeTdsEnvironment(server);
        QCOMPARE(qgetenv("TDSVER"), expectedVersion);
        QCOMPARE(qgetenv("TDSPORT"), expectedPort);
    }

    // Nothing listens on the port: FreeTDS reports the network failure and
    // then the failed connection, two entries in this order. The same
    // backend then opens another data source, so a failed open leaves
    // nothing behind.
    void refusedPortGivesTwoEntriesAndBackendReopens()
    {
        LoopbackSocket closed(false);
        QVERIFY(closed.port() > 0);
        qputenv("TDSPORT", QByteArray::number(closed.port()));

        auto backend = odbc::createOdbcBackend();
        for (int attempt = 0; attempt < 2; ++attempt) {
            db::ErrorList errors;
            QVERIFY(!backend->open(kSqlServerString, 20, errors));
            QVERIFY(!backend->isOpen());
            QVERIFY2(states(errors) == QStringList({QStringLiteral("08S01"), QStringLiteral("08001")}),
                     qPrintable(describe(errors)));
            for (const db::ErrorEntry& e : errors) {
                QVERIFY2(e.description.startsWith(e.source), qPrintable(describe(errors)));
                QVERIFY2(e.source.startsWith(QLatin1String("[FreeTDS]")), qPrintable(describe(errors)));
            }
        }

        db::ErrorList errors;
        QVERIFY2(backend->open(sqliteString(QStringLiteral("reopen.db")), 20, errors), qPrintable(describe(errors)));
        QVERIFY(backend->isOpen());
        QVERIFY(run(*backend, QStringLiteral("SELECT 1")));
    }

    // A server that accepts the connection and never answers: the login
    // time-out ends the attempt, not the network's own time-outs.
    void silentServerEndsAtLoginTimeout()
    {
        LoopbackSocket silent(true);
        QVERIFY(silent.port() > 0);
        qputenv("TDSPORT", QByteArray::number(silent.port()));

        auto backend = odbc::createOdbcBackend();
        db::ErrorList errors;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!backend->open(kSqlServerString, 2, errors));
        const qint64 elapsed = timer.elapsed();
        QCOMPARE(states(errors), QStringList({QStringLiteral("HYT00"), QStringLiteral("08001")}));
        QCOMPARE(qgetenv("TDSVER"), QByteArray("7.4"));
        QVERIFY2(elapsed >= 1500 && elapsed < 8000, qPrintable(QString::number(elapsed) + QStringLiteral(" ms")));
        QVERIFY(!backend->isOpen());
    }

    // The launcher's connection string on a machine where no driver is
    // registered as "SQL Server": the driver manager's one entry.
    void unregisteredDriverGivesOneEntry()
    {
        if (!qEnvironmentVariableIsSet(kUnregisteredChild)) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QLatin1String(kUnregisteredChild), QStringLiteral("1"));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("unregisteredDriverGivesOneEntry")});
            QVERIFY(child.waitForFinished(30000));
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, child.readAll().constData());
            return;
        }
        auto backend = odbc::createOdbcBackend();
        db::ErrorList errors;
        QVERIFY(!backend->open(kSqlServerString, 20, errors));
        QVERIFY2(errors.size() == 1, qPrintable(describe(errors)));
        QCOMPARE(errors[0].sqlState, QStringLiteral("01000"));
        QVERIFY2(errors[0].description.contains(QLatin1String("Can't open lib 'SQL Server'")),
                 qPrintable(describe(errors)));
        QCOMPARE(errors[0].source, QStringLiteral("[unixODBC][Driver Manager]"));
    }

    // The whole start-up path with the engine chosen by KELDAN_ENGINE: each
    // driver entry becomes one message box.
    void connectDatabaseShowsEachDriverEntry()
    {
        LoopbackSocket closed(false);
        qputenv("TDSPORT", QByteArray::number(closed.port()));
        qputenv("KELDAN_ENGINE", "odbc");
        test::TempEnv env;
        test::ScriptedPrompter prompter;
        const QString section = QStringLiteral("DBinfo");
        settings::SaveSetting(section, QStringLiteral("UserID"), QStringLiteral("sa"));
        settings::SaveSetting(section, QStringLiteral("Password"), QStringLiteral("tulip"));
        settings::SaveSetting(section, QStringLiteral("ServerIP"), QStringLiteral("127.0.0.1"));
        settings::SaveSetting(section, QStringLiteral("Dbname"), QStringLiteral("OLJHJZN_HH"));

        const bool connected = ConnectDatabase(test::session());
        qunsetenv("KELDAN_ENGINE");
        QVERIFY(!connected);
        const QStringList texts = prompter.texts();
        QCOMPARE(texts.size(), 2);
        const QString first = texts[0].section(QStringLiteral("\r\n"), 0, 0);
        QVERIFY(!first.isEmpty());
        QVERIFY(texts[1].startsWith(first + QStringLiteral("\r\n")));
        QVERIFY2(texts[0].endsWith(QStringLiteral(" )08S01 )\r\n")), qPrintable(texts[0]));
        QVERIFY2(texts[1].endsWith(QStringLiteral(" )08001 )\r\n")), qPrintable(texts[1]));
    }

    // The administrator's site file chooses the engine for a launcher
    // started without KELDAN_ENGINE (which still wins), and adds its
    // encryption to the connection string the driver gets. A value that
    // names nothing is refused, never taken for the embedded engine.
    void siteFileChoosesEngineAndEncryption_data()
    {
        QTest::addColumn<QByteArray>("engine"); // KELDAN_ENGINE; null: unset
        QTest::addColumn<QByteArray>("site");
        QTest::addColumn<QString>("firstBox"); // what the first message holds
        QTest::addColumn<QString>("options"); // what follows the settings in the connection string

        QTest::newRow("site names odbc") << QByteArray() << QByteArray("[Site]\nEngine=odbc\n")
                                         << QStringLiteral("[FreeTDS][SQL Server]") << QString();
        QTest::newRow("site asks for encryption")
            << QByteArray() << QByteArray("[Site]\nEngine=ODBC\nEncryption=Require\n")
            << QStringLiteral("[FreeTDS][SQL Server]") << QStringLiteral(";Encryption=require");
        QTest::newRow("environment wins") << QByteArray("embedded") << QByteArray("[Site]\nEngine=odbc\n")
                                          << QStringLiteral("[KELDAN][Embedded Server]") << QString();
        QTest::newRow("engine names nothing")
            << QByteArray() << QByteArray("[Site]\nEngine=oracle\n")
            << QStringLiteral("Engine=oracle in [Site] of the site settings file") << QString();
        QTest::newRow("encryption names nothing")
            << QByteArray() << QByteArray("[Site]\nEngine=odbc\nEncryption=yes\n")
            << QStringLiteral("Encryption=yes in [Site] of the site settings file") << QString();
    }

    void siteFileChoosesEngineAndEncryption()
    {
        QFETCH(QByteArray, engine);
        QFETCH(QByteArray, site);
        QFETCH(QString, firstBox);
        QFETCH(QString, options);
        LoopbackSocket closed(false);
        qputenv("TDSPORT", QByteArray::number(closed.port()));
        test::TempEnv env;
        engine.isNull() ? qunsetenv("KELDAN_ENGINE") : qputenv("KELDAN_ENGINE", engine);
        QVERIFY(QDir().mkpath(env.path() + QStringLiteral("/site/KELDAN")));
        QFile file(settings::siteFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(site + "[DBinfo]\nServerIP=127.0.0.1\n") > 0);
        file.close();

        // As the launcher assembles its session.
        test::ScriptedPrompter prompter;
        core::Session& session = env.useBackend(engines::backendFactoryFromEnvironment());
        QString error;
        session.connectOptions = engines::connectOptionsFromSite(&error);
        session.unconfigured = !engines::machineConfigured();
        InitDbSettings();
        const bool connected = ConnectDatabase(session);
        qunsetenv("KELDAN_ENGINE");
        QVERIFY(!connected);
        QVERIFY(!session.unconfigured);
        const QStringList texts = prompter.texts();
        QVERIFY(!texts.isEmpty());
        QVERIFY2(texts.front().contains(firstBox), qPrintable(texts.join(QLatin1Char('\n'))));
        if (firstBox.startsWith(QLatin1String("[FreeTDS]"))) {
            QCOMPARE(session.connectString,
                     buildConnectString(QStringLiteral("sa"), QStringLiteral("tulip"), QStringLiteral("127.0.0.1"),
                                        QStringLiteral("OLJHJZN_HH"))
                         + options);
            // FreeTDS took the key: the failure is the closed port's.
            QVERIFY2(texts.size() == 2 && texts[0].endsWith(QStringLiteral(" )08S01 )\r\n")),
                     qPrintable(texts.join(QLatin1Char('\n'))));
        }
    }

    // Server addresses as SQL Server administrators write them reach
    // FreeTDS as typed: a port in the address wins over TDSPORT (here a
    // closed port, as the user's or the launcher's 1433 would be), and a
    // named instance is never sent to TDSPORT's port but looked up on the
    // server.
    void addressFormsReachFreeTds_data()
    {
        QTest::addColumn<QString>("address"); // %1: the listening port
        QTest::addColumn<bool>("reachesPort");
        QTest::newRow("IPv4,port") << QStringLiteral("127.0.0.1,%1") << true;
        QTest::newRow("host,port") << QStringLiteral("localhost,%1") << true;
        QTest::newRow("host\\instance") << QStringLiteral("127.0.0.1\\ERP") << false;
    }

    void addressFormsReachFreeTds()
    {
        QFETCH(QString, address);
        QFETCH(bool, reachesPort);
        LoopbackSocket listening(true);
        LoopbackSocket closed(false);
        QVERIFY(listening.port() > 0 && closed.port() > 0);
        // For the instance, TDSPORT names the listening port: FreeTDS
        // would go there if the variable stayed.
        qputenv("TDSPORT", QByteArray::number(reachesPort ? closed.port() : listening.port()));
        const QString server = address.contains(QLatin1String("%1")) ? address.arg(listening.port()) : address;

        auto backend = odbc::createOdbcBackend();
        db::ErrorList errors;
        QVERIFY(!backend->open(buildConnectString(QStringLiteral("sa"), QStringLiteral("tulip"), server,
                                                  QStringLiteral("OLJHJZN_HH")),
                               2, errors));
        QCOMPARE(listening.reached(), reachesPort);
        QVERIFY(!qEnvironmentVariableIsSet("TDSPORT"));
        for (const db::ErrorEntry& e : errors)
            QVERIFY2(!e.description.contains(QLatin1String("Unknown host")), qPrintable(describe(errors)));
    }

    // A database name that holds a driver key stays the name: the driver
    // manager still loads "SQL Server" (FreeTDS, refused on a closed port)
    // and never the driver named inside the value.
    void connectStringValuesNameNoDriver()
    {
        LoopbackSocket closed(false);
        qputenv("TDSPORT", QByteArray::number(closed.port()));
        const QString file = m_dir.filePath(QStringLiteral("picked.db"));
        const QString database = QStringLiteral("x;DRIVER={SQLite3};Database=") + file;
        auto backend = odbc::createOdbcBackend();
        db::ErrorList errors;
        const bool opened = backend->open(buildConnectString(QStringLiteral("sa"), QStringLiteral("tulip"),
                                                             QStringLiteral("127.0.0.1"), database),
                                          20, errors);
        QVERIFY(!opened);
        QVERIFY2(states(errors) == QStringList({QStringLiteral("08S01"), QStringLiteral("08001")}),
                 qPrintable(describe(errors)));
        QVERIFY(!QFile::exists(file));
    }

    void executeFetchesEveryRowAsText()
    {
        auto b = openSqlite(QStringLiteral("rows.db"));
        QVERIFY(b->isOpen());

        db::RowSet none;
        none.columns << QStringLiteral("stale");
        QVERIFY(run(*b, QStringLiteral("CREATE TABLE human (sawon TEXT, name TEXT, dept_cd TEXT, age INTEGER)"), &none));
        QVERIFY(none.columns.isEmpty() && none.rows.empty());

        // Longer than one piece of SQLGetData, with the piece border inside
        // the Korean text.
        const QString longName = QStringLiteral("가").repeated(5000) + QStringLiteral("끝");
        QVERIFY(run(*b, QStringLiteral("INSERT INTO human VALUES ('A0001', '홍길동', '총무부', 41)")));
        QVERIFY(run(*b, QStringLiteral("INSERT INTO human VALUES ('A0002', NULL, '', NULL)")));
        QVERIFY(run(*b, QStringLiteral("INSERT INTO human VALUES ('A0003', '%1', 'x', 7)").arg(longName)));

        db::RowSet rows;
        QVERIFY(run(*b, QStringLiteral("SELECT sawon, name, dept_cd AS \"부서\", age FROM human ORDER BY 1"), &rows));
        QCOMPARE(rows.columns, QStringList({QStringLiteral("sawon"), QStringLiteral("name"), QStringLiteral("부서"),
                                            QStringLiteral("age")}));
        QCOMPARE(rows.rows.size(), size_t(3));
        QCOMPARE(rows.rows[0], std::vector<QVariant>({QStringLiteral("A0001"), QStringLiteral("홍길동"),
                                                      QStringLiteral("총무부"), QStringLiteral("41")}));
        QVERIFY(!rows.rows[1][1].isValid());
        QCOMPARE(rows.rows[1][2].metaType(), QMetaType::fromType<QString>());
        QCOMPARE(rows.rows[1][2].toString(), QString());
        QVERIFY(!rows.rows[1][3].isValid());
        QCOMPARE(rows.rows[2][1].toString(), longName);

        db::RowSet empty;
        QVERIFY(run(*b, QStringLiteral("SELECT sawon FROM human WHERE sawon = 'none'"), &empty));
        QCOMPARE(empty.columns, QStringList({QStringLiteral("sawon")}));
        QVERIFY(empty.rows.empty());

        // An UPDATE that touches nothing is no failure.
        QVERIFY(run(*b, QStringLiteral("UPDATE human SET age = 1 WHERE sawon = 'none'")));
    }

    void failuresCarryTheDriverEntries_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("text");
        QTest::newRow("missing table") << QStringLiteral("SELECT * FROM nowhere") << QStringLiteral("nowhere");
        QTest::newRow("syntax") << QStringLiteral("SELEC 1") << QStringLiteral("syntax error");
        QTest::newRow("quote left open") << QStringLiteral("SELECT 'O'Brien'") << QString();
    }

    void failuresCarryTheDriverEntries()
    {
        QFETCH(QString, sql);
        QFETCH(QString, text);
        auto b = openSqlite(QStringLiteral("bad.db"));
        db::RowSet result;
        result.columns << QStringLiteral("kept");
        db::ErrorList errors;
        QVERIFY(!b->execute(sql, result, errors));
        QVERIFY(!errors.empty());
        for (const db::ErrorEntry& e : errors) {
            QCOMPARE(e.sqlState.size(), 5);
            QVERIFY(!e.description.isEmpty());
            QVERIFY(!e.source.isEmpty());
        }
        QVERIFY2(errors[0].description.contains(text), qPrintable(describe(errors)));
        QCOMPARE(result.columns, QStringList({QStringLiteral("kept")}));
        QVERIFY(b->isOpen());
        QVERIFY(run(*b, QStringLiteral("SELECT 1")));
    }

    // The text would reach the driver cut at the NUL; it is refused whole
    // before anything is sent, as the embedded engine refuses it.
    void nulIsRefusedBeforeSending()
    {
        auto b = openSqlite(QStringLiteral("nul.db"));
        QVERIFY(run(*b, QStringLiteral("CREATE TABLE pgmgrant (program_id TEXT)")));
        QVERIFY(run(*b, QStringLiteral("INSERT INTO pgmgrant VALUES ('kept')")));
        const QString nul(QChar(u'\0'));
        for (const QString& sql : {QStringLiteral("DELETE FROM pgmgrant") + nul + QStringLiteral(" WHERE 1 = 0"),
                                   QStringLiteral("SELECT count(*) FROM pgmgrant") + nul}) {
            db::RowSet rows;
            db::ErrorList errors;
            QVERIFY(!b->execute(sql, rows, errors));
            QCOMPARE(states(errors), QStringList{QStringLiteral("42000")});
            QCOMPARE(errors[0].nativeError, 102);
        }
        QCOMPARE(countRows(*b, QStringLiteral("pgmgrant")), 1);

        // A connection string cut at a NUL would drop the keys after it.
        auto other = odbc::createOdbcBackend();
        db::ErrorList errors;
        QVERIFY(!other->open(sqliteString(QStringLiteral("nul.db")) + nul + QStringLiteral(";x=y"), 20, errors));
        QCOMPARE(states(errors), QStringList{QStringLiteral("08001")});
        QVERIFY(!other->isOpen());
    }

    void closedOrBusyConnectionRefusesCalls()
    {
        auto b = odbc::createOdbcBackend();
        db::RowSet rows;
        db::ErrorList errors;
        QVERIFY(!b->execute(QStringLiteral("SELECT 1"), rows, errors));
        QVERIFY(!b->beginTransaction(errors));
        QCOMPARE(states(errors), QStringList({QStringLiteral("08003"), QStringLiteral("08003")}));

        QVERIFY(b->open(sqliteString(QStringLiteral("busy.db")), 20, errors));
        errors.clear();
        QVERIFY(!b->open(sqliteString(QStringLiteral("other.db")), 20, errors));
        QVERIFY(!b->commit(errors));
        QVERIFY(!b->rollback(errors));
        QVERIFY(b->beginTransaction(errors));
        QVERIFY(!b->beginTransaction(errors));
        QCOMPARE(states(errors), QStringList({QStringLiteral("08002"), QStringLiteral("HY010"), QStringLiteral("HY010"),
                                              QStringLiteral("HY010")}));
        QVERIFY(b->isOpen() && b->inTransaction());
    }

    // Each step is checked from a second session on the same file: only
    // committed work is seen, and after either end the first session is
    // back in autocommit.
    void commitAndRollback()
    {
        auto b = openSqlite(QStringLiteral("tx.db"));
        auto observer = openSqlite(QStringLiteral("tx.db"));
        QVERIFY(run(*b, QStringLiteral("CREATE TABLE pgmgrant (program_id TEXT)")));
        db::ErrorList errors;

        QVERIFY(b->beginTransaction(errors));
        QVERIFY(b->inTransaction());
        QVERIFY(run(*b, QStringLiteral("INSERT INTO pgmgrant VALUES ('dropped')")));
        QCOMPARE(countRows(*b, QStringLiteral("pgmgrant")), 1);
        QVERIFY(b->rollback(errors));
        QVERIFY(!b->inTransaction());
        QCOMPARE(countRows(*b, QStringLiteral("pgmgrant")), 0);

        QVERIFY(b->beginTransaction(errors));
        QVERIFY(run(*b, QStringLiteral("INSERT INTO pgmgrant VALUES ('kept')")));
        QVERIFY(run(*b, QStringLiteral("INSERT INTO pgmgrant VALUES ('kept too')")));
        QVERIFY(b->commit(errors));
        QVERIFY(!b->inTransaction());
        QCOMPARE(countRows(*observer, QStringLiteral("pgmgrant")), 2);

        QVERIFY(run(*b, QStringLiteral("INSERT INTO pgmgrant VALUES ('autocommit')")));
        QCOMPARE(countRows(*observer, QStringLiteral("pgmgrant")), 3);
        QVERIFY2(errors.empty(), qPrintable(describe(errors)));

        // A session that ends inside a transaction stores nothing of it.
        QVERIFY(b->beginTransaction(errors));
        QVERIFY(run(*b, QStringLiteral("DELETE FROM pgmgrant")));
        b.reset();
        QCOMPARE(countRows(*observer, QStringLiteral("pgmgrant")), 3);
    }
};

QTEST_GUILESS_MAIN(TestOdbc)
#include "test_odbc.moc"

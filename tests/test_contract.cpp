// What the screens rely on of a database engine, checked the same way on
// both engines through db::Connection and db::Recordset: the embedded
// server, and the ODBC engine driving the SQLite ODBC driver (a real ODBC
// driver on a machine without SQL Server). Every test runs once per engine;
// where the engines legitimately answer differently, the expected value is
// given per engine with the reason.

#include "data/connection.h"
#include "data/odbc/odbcbackend.h"
#include "data/recordset.h"
#include "engine/server.h"
#include "engine/session.h"
#include "tests/support/odbcdrivers.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace keldan;

namespace {

enum class Engine { Embedded, SqliteOdbc };

const QString kAddress = QStringLiteral("contract-srv");
const QString kLogin = QStringLiteral("sa");
const QString kPassword = QStringLiteral("tulip");

// The table every test works on, made through the connection itself.
const QString kCreateTable =
    QStringLiteral("CREATE TABLE staff (sawon VARCHAR(5) NOT NULL PRIMARY KEY, kornm VARCHAR(20), dept_cd VARCHAR(5))");

QString describe(const db::ErrorList& errors)
{
    QStringList out;
    for (const db::ErrorEntry& e : errors)
        out << QStringLiteral("%1 %2 [%3] %4").arg(e.sqlState).arg(e.nativeError).arg(e.source, e.description);
    return out.join(QLatin1Char('\n'));
}

} // namespace

Q_DECLARE_METATYPE(Engine)

class TestContract : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_databases = 0;

    QString serversRoot() const { return m_dir.filePath(QStringLiteral("servers")); }

    // A fresh, empty database of the engine; returns its connection string.
    QString newDatabase(Engine engine)
    {
        const QString name = QStringLiteral("db%1").arg(++m_databases);
        if (engine == Engine::SqliteOdbc)
            return QStringLiteral("DRIVER={SQLite3};Database=") + m_dir.filePath(name + QStringLiteral(".db"));
        QString error;
        // A database of the embedded server always holds a table.
        if (!engine::ServerAdmin::createDatabase(serversRoot(), kAddress, name,
                                                 QStringLiteral("CREATE TABLE seed (x TEXT);"), &error))
            qWarning("%s", qPrintable(error));
        return QStringLiteral("driver={SQL Server};server=%1;uid=%2;pwd=%3;database=%4")
            .arg(kAddress, kLogin, kPassword, name);
    }

    // The backend of each engine, constructed directly.
    std::unique_ptr<db::Connection> connection(Engine engine) const
    {
        std::unique_ptr<db::Backend> backend;
        if (engine == Engine::Embedded)
            backend = engine::createEmbeddedBackend(serversRoot(), engine::SessionRights::Schema); // makes its table
        else
            backend = odbc::createOdbcBackend();
        return std::make_unique<db::Connection>(std::move(backend));
    }

    std::unique_ptr<db::Connection> open(Engine engine, const QString& connectionString) const
    {
        auto conn = connection(engine);
        conn->ConnectionString = connectionString;
        try {
            conn->Open();
        } catch (const db::DbError& e) {
            qWarning("open failed: %s\n%s", e.what(), qPrintable(describe(conn->Errors())));
        }
        return conn;
    }

    // A fresh database with the staff table, opened.
    std::unique_ptr<db::Connection> openStaff(Engine engine, QString* connectionString = nullptr)
    {
        const QString cs = newDatabase(engine);
        if (connectionString)
            *connectionString = cs;
        auto conn = open(engine, cs);
        if (conn->isOpen())
            conn->Execute(kCreateTable);
        return conn;
    }

    static long count(db::Connection& conn, const QString& where = QString())
    {
        db::Recordset rs;
        rs.Open(QStringLiteral("SELECT sawon FROM staff") + where, conn);
        return rs.RecordCount();
    }

    static void addEngines()
    {
        QTest::addColumn<Engine>("engine");
        QTest::newRow("embedded") << Engine::Embedded;
        QTest::newRow("sqlite-odbc") << Engine::SqliteOdbc;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString sqlite = test::findOdbcDriver(QStringLiteral("libsqlite3odbc.so"));
        QVERIFY2(!sqlite.isEmpty(), "libsqlite3odbc.so not found: install libsqliteodbc (scripts/install-deps.sh)");
        QVERIFY(test::usePrivateOdbcFiles(m_dir.path(), "[SQLite3]\nDriver=" + sqlite.toUtf8() + "\n"));
        QString error;
        QVERIFY2(engine::ServerAdmin::createServer(serversRoot(), kAddress, &error), qPrintable(error));
        QVERIFY2(engine::ServerAdmin::setLogin(serversRoot(), kAddress, kLogin, kPassword, &error), qPrintable(error));
    }

    void transactions_data() { addEngines(); }
    // Inside a transaction the connection sees its own rows; a roll-back
    // takes them all away, a commit keeps them for every later connection.
    void transactions()
    {
        QFETCH(Engine, engine);
        QString cs;
        auto conn = openStaff(engine, &cs);
        QVERIFY(conn->isOpen());

        conn->BeginTrans();
        QVERIFY(conn->inTransaction());
        conn->Execute(QStringLiteral("INSERT INTO staff VALUES ('A0001', 'one', 'D1')"));
        conn->Execute(QStringLiteral("INSERT INTO staff VALUES ('A0002', 'two', 'D1')"));
        QCOMPARE(count(*conn), 2L);
        conn->RollbackTrans();
        QVERIFY(!conn->inTransaction());
        QCOMPARE(count(*conn), 0L);

        // A failed statement inside the transaction leaves it open: the
        // caller decides, and a roll-back takes the earlier rows too.
        conn->BeginTrans();
        conn->Execute(QStringLiteral("INSERT INTO staff VALUES ('A0001', 'one', 'D1')"));
        QVERIFY_THROWS_EXCEPTION(db::DbError,
                                 conn->Execute(QStringLiteral("INSERT INTO staff VALUES ('A0001', 'dup', 'D1')")));
        QVERIFY(conn->inTransaction());
        conn->RollbackTrans();
        QCOMPARE(count(*conn), 0L);

        conn->BeginTrans();
        conn->Execute(QStringLiteral("INSERT INTO staff VALUES ('A0003', 'three', 'D2')"));
        conn->CommitTrans();
        QVERIFY(!conn->inTransaction());
        conn.reset();

        auto later = open(engine, cs);
        QCOMPARE(count(*later, QStringLiteral(" WHERE sawon = 'A0003'")), 1L);
        QCOMPARE(count(*later), 1L);
    }

    void transactionMisuse_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<QString>("commitState");
        QTest::addColumn<QString>("rollbackState");
        // The embedded server answers as SQL Server does to COMMIT or
        // ROLLBACK without BEGIN (25000). The ODBC engine refuses on its own
        // before the driver is asked, with ODBC's function-sequence state:
        // a driver in autocommit mode would take SQLEndTran as a no-op and
        // report success for a commit that committed nothing.
        QTest::newRow("embedded") << Engine::Embedded << QStringLiteral("25000") << QStringLiteral("25000");
        QTest::newRow("sqlite-odbc") << Engine::SqliteOdbc << QStringLiteral("HY010") << QStringLiteral("HY010");
    }
    // Ending a transaction that was never begun, or beginning one twice,
    // is a failure, never a silent success.
    void transactionMisuse()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, commitState);
        QFETCH(QString, rollbackState);
        auto conn = openStaff(engine);
        QVERIFY(conn->isOpen());

        QVERIFY_THROWS_EXCEPTION(db::DbError, conn->CommitTrans());
        QVERIFY(!conn->Errors().empty());
        QCOMPARE(conn->Errors().front().sqlState, commitState);
        QVERIFY_THROWS_EXCEPTION(db::DbError, conn->RollbackTrans());
        QVERIFY(!conn->Errors().empty());
        QCOMPARE(conn->Errors().front().sqlState, rollbackState);

        conn->BeginTrans();
        QVERIFY_THROWS_EXCEPTION(db::DbError, conn->BeginTrans());
        QVERIFY2(!conn->Errors().empty(), "a second BeginTrans reports why");
        // The first transaction is still there and still works.
        QVERIFY(conn->inTransaction());
        conn->Execute(QStringLiteral("INSERT INTO staff VALUES ('B0001', 'x', 'D1')"));
        conn->CommitTrans();
        QCOMPARE(count(*conn), 1L);
    }

    void errors_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("native");
        // The embedded server gives the states and numbers of SQL Server,
        // which the screens' messages show. The SQLite ODBC driver reports
        // every failure of SQLite with the general state HY000 and SQLite's
        // primary result code as the native number (1 = SQLITE_ERROR,
        // 19 = SQLITE_CONSTRAINT): no ODBC driver of SQLite knows the
        // server's numbers, and nothing in the screens decides on them.
        const QString syntax = QStringLiteral("SELEC sawon FROM staff");
        const QString table = QStringLiteral("SELECT x FROM no_such_table");
        const QString column = QStringLiteral("SELECT no_such_column FROM staff");
        const QString duplicate = QStringLiteral("INSERT INTO staff VALUES ('A0001', 'dup', 'D1')");
        const QString notNull = QStringLiteral("INSERT INTO staff (kornm) VALUES ('nobody')");
        QTest::newRow("embedded: syntax") << Engine::Embedded << syntax << "42000" << 102;
        QTest::newRow("embedded: unknown table") << Engine::Embedded << table << "42S02" << 208;
        QTest::newRow("embedded: unknown column") << Engine::Embedded << column << "42S22" << 207;
        QTest::newRow("embedded: duplicate key") << Engine::Embedded << duplicate << "23000" << 2627;
        QTest::newRow("embedded: NULL in NOT NULL") << Engine::Embedded << notNull << "23000" << 515;
        QTest::newRow("sqlite-odbc: syntax") << Engine::SqliteOdbc << syntax << "HY000" << 1;
        QTest::newRow("sqlite-odbc: unknown table") << Engine::SqliteOdbc << table << "HY000" << 1;
        QTest::newRow("sqlite-odbc: unknown column") << Engine::SqliteOdbc << column << "HY000" << 1;
        QTest::newRow("sqlite-odbc: duplicate key") << Engine::SqliteOdbc << duplicate << "HY000" << 19;
        QTest::newRow("sqlite-odbc: NULL in NOT NULL") << Engine::SqliteOdbc << notNull << "HY000" << 19;
    }
    // A rejected statement raises DbError whose description is the first
    // entry's, changes nothing, and leaves the connection usable; the next
    // success clears the error collection.
    void errors()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, sql);
        QFETCH(QString, state);
        QFETCH(int, native);
        auto conn = openStaff(engine);
        QVERIFY(conn->isOpen());
        conn->Execute(QStringLiteral("INSERT INTO staff VALUES ('A0001', 'one', 'D1')"));

        QString description;
        try {
            conn->Execute(sql);
            QFAIL("the statement was accepted");
        } catch (const db::DbError& e) {
            description = e.description();
            QVERIFY2(!e.entries().empty(), "a driver failure carries its entries");
        }
        const db::ErrorList errors = conn->Errors();
        QVERIFY(!errors.empty());
        QCOMPARE(description, errors.front().description);
        QCOMPARE(errors.front().sqlState, state);
        QCOMPARE(errors.front().nativeError, native);
        QVERIFY(!errors.front().source.isEmpty());

        QCOMPARE(count(*conn), 1L);
        QVERIFY(conn->Errors().empty());
    }

    void closedConnection_data() { addEngines(); }
    // Never opened, or opened and refused: nothing runs, and each call says
    // so instead of pretending to work.
    void closedConnection()
    {
        QFETCH(Engine, engine);
        auto never = connection(engine);
        QVERIFY(!never->isOpen());
        QVERIFY(!never->inTransaction());
        try {
            never->Execute(QStringLiteral("SELECT 1"));
            QFAIL("a statement ran on a connection never opened");
        } catch (const db::DbError& e) {
            QCOMPARE(e.description(), QStringLiteral("Operation is not allowed when the connection is closed."));
        }
        db::Recordset rs;
        QVERIFY_THROWS_EXCEPTION(db::DbError, rs.Open(QStringLiteral("SELECT 1"), *never));
        QVERIFY(!rs.isOpen());
        QVERIFY_THROWS_EXCEPTION(db::DbError, rs.RecordCount());
        QVERIFY_THROWS_EXCEPTION(db::DbError, never->BeginTrans());
        QCOMPARE(never->Errors().size(), size_t(1));
        QCOMPARE(never->Errors().front().sqlState, QStringLiteral("08003"));
        QVERIFY_THROWS_EXCEPTION(db::DbError, never->CommitTrans());
        QCOMPARE(never->Errors().front().sqlState, QStringLiteral("08003"));

        // A refused open: the embedded server has no such database; the
        // SQLite driver cannot make a file in a folder that does not exist.
        auto refused = connection(engine);
        refused->ConnectionString = engine == Engine::Embedded
                                        ? QStringLiteral("driver={SQL Server};server=%1;uid=%2;pwd=%3;database=none")
                                              .arg(kAddress, kLogin, kPassword)
                                        : QStringLiteral("DRIVER={SQLite3};Database=")
                                              + m_dir.filePath(QStringLiteral("missing/folder/x.db"));
        QVERIFY_THROWS_EXCEPTION(db::DbError, refused->Open());
        QVERIFY(!refused->isOpen());
        QVERIFY(!refused->Errors().empty());
        QVERIFY_THROWS_EXCEPTION(db::DbError, refused->Execute(QStringLiteral("SELECT 1")));
    }

    void recordCounts_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QStringList>("expected");
        for (Engine e : {Engine::Embedded, Engine::SqliteOdbc}) {
            const char* name = e == Engine::Embedded ? "embedded" : "sqlite-odbc";
            QTest::addRow("%s: all", name) << e << QString() << QStringList{"A0001", "A0002", "A0003"};
            QTest::addRow("%s: one", name) << e << QStringLiteral(" WHERE sawon = 'A0002'") << QStringList{"A0002"};
            QTest::addRow("%s: none", name) << e << QStringLiteral(" WHERE sawon = 'Z9999'") << QStringList{};
        }
    }
    // RecordCount is the exact number of rows as soon as the set opens,
    // and the read-while-not-Eof loop sees each row once, in order.
    void recordCounts()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, where);
        QFETCH(QStringList, expected);
        auto conn = openStaff(engine);
        QVERIFY(conn->isOpen());
        for (const char* id : {"A0003", "A0001", "A0002"})
            conn->Execute(QStringLiteral("INSERT INTO staff VALUES ('%1', 'n', 'D1')").arg(QLatin1String(id)));

        db::Recordset rs;
        rs.Open(QStringLiteral("SELECT sawon FROM staff") + where + QStringLiteral(" ORDER BY 1"), *conn);
        QCOMPARE(rs.RecordCount(), long(expected.size()));
        QCOMPARE(rs.Eof(), expected.isEmpty());
        // The columns are known without a row, too.
        QCOMPARE(rs.FieldCount(), 1);
        QStringList seen;
        while (!rs.Eof()) {
            seen << rs.Fields(0).toString();
            rs.MoveNext();
        }
        QCOMPARE(seen, expected);
        QCOMPARE(rs.RecordCount(), long(expected.size()));
        QVERIFY_THROWS_EXCEPTION(db::DbError, rs.Fields(0));
    }

    void nullsAndEmptyText_data() { addEngines(); }
    // NULL reads as a null value, an empty text as an empty text that is
    // not null; the statements turn NULL into a blank where they need one.
    void nullsAndEmptyText()
    {
        QFETCH(Engine, engine);
        auto conn = openStaff(engine);
        QVERIFY(conn->isOpen());
        conn->Execute(QStringLiteral("INSERT INTO staff VALUES ('A0001', NULL, '')"));

        db::Recordset rs;
        rs.Open(QStringLiteral("SELECT kornm, dept_cd, coalesce(kornm, ' ') FROM staff"), *conn);
        QCOMPARE(rs.RecordCount(), 1L);
        QCOMPARE(rs.FieldCount(), 3);
        QVERIFY(rs.Fields(0).isNull());
        QVERIFY(rs.Fields(0).toString().isEmpty());
        QVERIFY(!rs.Fields(1).isNull());
        QCOMPARE(rs.Fields(1).toString(), QString());
        QCOMPARE(rs.Fields(2).toString(), QStringLiteral(" "));
        QCOMPARE(count(*conn, QStringLiteral(" WHERE kornm IS NULL")), 1L);
    }

    void koreanText_data() { addEngines(); }
    // Korean names go in and come back unchanged, and a comparison with a
    // Korean literal finds them.
    void koreanText()
    {
        QFETCH(Engine, engine);
        auto conn = openStaff(engine);
        QVERIFY(conn->isOpen());
        const QString name = QStringLiteral("홍길동");
        const QString dept = QStringLiteral("관리부");
        conn->Execute(QStringLiteral("INSERT INTO staff VALUES ('A0001', '%1', '%2')").arg(name, dept));
        conn->Execute(QStringLiteral("INSERT INTO staff VALUES ('A0002', '이순신', 'D1')"));

        db::Recordset rs;
        rs.Open(QStringLiteral("SELECT sawon, kornm, dept_cd FROM staff WHERE kornm = '%1'").arg(name), *conn);
        QCOMPARE(rs.RecordCount(), 1L);
        QCOMPARE(rs.Fields(0).toString(), QStringLiteral("A0001"));
        QCOMPARE(rs.Fields(1).toString(), name);
        QCOMPARE(rs.Fields(2).toString(), dept);
        QCOMPARE(rs.Fields(1).toString().size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestContract)
#include "test_contract.moc"

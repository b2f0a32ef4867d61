// The embedded server through the statement layer: connection refusals,
// COMMON_SP, the T-SQL dialect, the collation, quoting, errors,
// transactions and fault injection.
#include "data/databasemodules.h"
#include "data/quote.h"
#include "engine/collation.h"
#include "engine/connectionstring.h"
#include "engine/dialect.h"
#include "engine/server.h"
#include "engine/translationcache.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <sqlite3.h>
#include <sys/stat.h>

using namespace keldan;
using engine::ServerAdmin;

namespace {

const QString kDb = QStringLiteral("OLJHJZN_HH");
const QString kServer = QStringLiteral("127.0.0.1");

// Takes the server first, as the refusal rows list their columns, and passes the parts on in
// buildConnectString's own order: login, password, server, database.
QString connectString(const QString& server, const QString& login, const QString& password, const QString& database)
{
    return buildConnectString(login, password, server, database);
}

using Codes = QList<QPair<QString, int>>;

// Keeps only each entry's SQLSTATE and native code, in the order the entries were raised, so a
// comparison against Codes ignores the description text; nativeError is cast so the pair matches
// Codes' int.
Codes codesOf(const db::ErrorList& errors)
{
    Codes out;
    for (const db::ErrorEntry& e : errors)
        out << qMakePair(e.sqlState, static_cast<int>(e.nativeError));
    return out;
}

// The record set of the last query, kept open for the checks after it.
std::unique_ptr<db::Recordset> lastRs;

// Rows of a query through COMMON_SP, each row's columns joined with "|".
QStringList query(const QString& statement)
{
    // Copied because OpenRecordset takes the text by reference and rewrites it in place into its
    // EXEC COMMON_SP form, as commonSpWrapsAndReturnsRows checks.
    QString sql = statement;
    // The record set goes into lastRs and stays open after the loop, so a caller can still read
    // columnNames() or RecordCount() of this query.
    OpenRecordset(test::session().connection(), lastRs, sql);
    QStringList out;
    while (!lastRs->Eof()) {
        QStringList cols;
        for (int i = 0; i < lastRs->FieldCount(); ++i) {
            const QVariant& v = lastRs->Fields(i);
            // NULL is shown as "<null>" so it cannot be confused with an empty string or with the
            // single blank that isnull(...,' ') yields.
            cols << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        }
        out << cols.join(QLatin1Char('|'));
        lastRs->MoveNext();
    }
    return out;
}

// The error entries of a statement that is expected to fail.
db::ErrorList failureOf(const std::function<void()>& run)
{
    // Only db::DbError is caught; any other exception goes on to the test. When run returns
    // normally the list is empty, so a statement that was expected to fail but succeeded shows up
    // as a comparison of an empty list against the expected codes.
    try {
        run();
    } catch (const db::DbError& e) {
        return e.entries();
    }
    return {};
}

db::ErrorList execFailure(const QString& sql)
{
    // Sends the text to Connection::Execute as it is, without the COMMON_SP wrapping that query()
    // adds.
    return failureOf([&] { test::session().connection().Execute(sql); });
}

db::ErrorList queryFailure(const QString& sql)
{
    // Goes through query(), so the statement is wrapped by OpenRecordset and reaches the engine as
    // a COMMON_SP call.
    return failureOf([&] { query(sql); });
}

// Loaded once into every fresh server by init. Later counts depend on it: 2 companies, 3 users, 4
// employees, 5 grants, one of them for GONE01, which has no pgminfo row. Company '2' is inserted
// before '1', so results only come out in order through ORDER BY. D10's name carries trailing
// blanks for the rtrim checks. C0003, HRM and HRM010 hold the NULLs that the isnull rows read.
const QStringList kFixture = {
    "INSERT INTO company VALUES ('2', 'Beta Trading')",
    "INSERT INTO company VALUES ('1', 'Alpha Works')",
    "INSERT INTO sysuser VALUES ('1', 'A0001', 'PW1', 'Y')",
    "INSERT INTO sysuser VALUES ('1', 'B0002', 'PW2', 'N')",
    "INSERT INTO sysuser VALUES ('1', 'C0003', NULL, NULL)",
    "INSERT INTO human VALUES ('1', 'A0001', N'김관리', 'D10', ' ')",
    "INSERT INTO human VALUES ('1', 'B0002', N'이사원', 'D10', NULL)",
    "INSERT INTO human VALUES ('1', 'E0004', N'박퇴직', 'D10', '20200101')",
    "INSERT INTO human VALUES ('1', 'F0005', N'최신입', 'D20', ' ')",
    "INSERT INTO department VALUES ('1', 'D10', N'영업부   ')",
    "INSERT INTO department VALUES ('1', 'D20', N'총무부')",
    "INSERT INTO sysinfo (sysmodule, module_knm, module_enm) VALUES ('ACC', N'회계', 'Accounting')",
    "INSERT INTO sysinfo (sysmodule, module_knm, module_enm) VALUES ('HRM', NULL, 'Human resources')",
    "INSERT INTO sysinfo (sysmodule, module_knm, module_enm) VALUES ('SAL', N'영업', 'Sales')",
    "INSERT INTO pgminfo VALUES ('ACC010', N'전표입력', 'Y', 'Y', 'ACC')",
    "INSERT INTO pgminfo VALUES ('ACC020', N'결산', 'Y', 'Y', 'ACC')",
    "INSERT INTO pgminfo VALUES ('SAL010', N'수주', 'N', 'Y', 'SAL')",
    "INSERT INTO pgminfo VALUES ('HRM010', N'인사', NULL, 'Y', 'HRM')",
    "INSERT INTO pgmgrant VALUES ('1', 'B0002', 'ACC010', 'Y', 'N', 'Y', NULL, 'N')",
    "INSERT INTO pgmgrant VALUES ('1', 'B0002', 'ACC020', 'Y', 'Y', 'Y', 'Y', 'Y')",
    "INSERT INTO pgmgrant VALUES ('1', 'B0002', 'SAL010', 'Y', 'Y', 'Y', 'Y', 'Y')",
    "INSERT INTO pgmgrant VALUES ('1', 'B0002', 'HRM010', 'Y', 'Y', 'Y', 'Y', 'Y')",
    "INSERT INTO pgmgrant VALUES ('1', 'B0002', 'GONE01', 'Y', 'Y', 'Y', 'Y', 'Y')",
};

} // namespace

// Qt Test runs each private slot as a test, calling init before it and cleanup after it; the two
// share m_env to decide when a server is reused.
class TestEngine : public QObject {
    Q_OBJECT

private slots:
    // Tests that only read (or only fail to write) share one server; every
    // other test gets a fresh one.
    void init()
    {
        // Turns off any statement fault left armed, before the fixture or the test runs a
        // statement.
        test::failNthStatement(0);
        // A server survives only when cleanup kept it, that is after a passing test from the
        // read-only list.
        if (m_env)
            return;
        m_env = std::make_unique<test::TempEnv>();
        // The server is built under a temporary root; the fixture below goes through the test
        // session's connection.
        QVERIFY(m_env->makeServer(kServer));
        // The whole fixture goes in as one transaction, so a failing insert leaves none of it
        // committed.
        test::session().connection().BeginTrans();
        m_env->exec(kFixture);
        test::session().connection().CommitTrans();
    }
    void cleanup()
    {
        test::failNthStatement(0);
        // Entries must match slot names exactly. A test listed here has to leave the data as it
        // found it, because the next test reuses the same server. Data-driven tests call cleanup
        // after every row, so all rows of a listed test also share one server.
        static const QSet<QString> readOnly = {"collation",
                                               "dialectStatements",
                                               "execForms",
                                               "execErrors",
                                               "nulRefusedWholly",
                                               "connectionStringParsing",
                                               "connectionStringValues",
                                               "statementErrors",
                                               "commonSpWrapsAndReturnsRows"};
        // A failed test always drops the server, since it may have stopped halfway through a
        // change.
        if (!readOnly.contains(QString::fromLatin1(QTest::currentTestFunction())) || QTest::currentTestFailed())
            m_env.reset();
    }

    void refusals_data();
    void refusals();
    void damagedOrMissingFileIsNeverCreated();
    void connectionStringForms();
    void serverAdmin();
    void commonSpWrapsAndReturnsRows();
    void collation_data();
    void collation();
    void collationOrdersAndGroups();
    void collationAgreesWithItsDefinition();
    void dialectStatements_data();
    void dialectStatements();
    void writesOfTheScreens();
    void hostileValuesStayValues_data();
    void hostileValuesStayValues();
    void execForms();
    void execErrors_data();
    void execErrors();
    void statementErrors_data();
    void statementErrors();
    void batchRunsInOrder();
    void literalsOutsideQueries();
    void repeatedValuesReadExactly();
    void transactions();
    void failNthStatement();
    void removedFileIsReported();
    void replacedFileIsReported();
    void translationsKeptByShape_data();
    void translationsKeptByShape();
    void procedureChangedByAnotherSession();
    void lockedFileGivesEngineText();
    void garbageIsRefusedNotFatal();
    void lockAtConnectIsReported();
    void nulRefusedWholly_data();
    void nulRefusedWholly();
    void filesAreTheOwnersOnly();
    void connectionStringParsing_data();
    void connectionStringParsing();
    void connectionStringValues_data();
    void connectionStringValues();
    void writeAheadLog();
    void transactionStatements_data();
    void transactionStatements();
    void runawayStatementTimesOut_data();
    void runawayStatementTimesOut();
    void timeoutInsideTransaction();

private:
    // Null after cleanup drops a server; init builds a new one whenever it finds this null.
    std::unique_ptr<test::TempEnv> m_env;
};

void TestEngine::refusals_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("database");
    QTest::addColumn<Codes>("codes");

    // Every server name that does not lead to a server folder gets this one entry, including an
    // empty name, ".." and names holding a slash.
    const Codes noServer{{"08001", 17}};
    const Codes badLogin{{"28000", 18456}};
    // A database that cannot be opened yields two entries, the database entry first and then the
    // login entry.
    const Codes noDatabase{{"42000", 4060}, {"28000", 18456}};
    QTest::newRow("unknown server") << "10.9.9.9"
                                    << "sa"
                                    << "tulip" << kDb << noServer;
    QTest::newRow("empty server") << ""
                                  << "sa"
                                  << "tulip" << kDb << noServer;
    QTest::newRow("server ..") << ".."
                               << "sa"
                               << "tulip" << kDb << noServer;
    QTest::newRow("server with slash") << "127.0.0.1/../127.0.0.1"
                                       << "sa"
                                       << "tulip" << kDb << noServer;
    QTest::newRow("unknown login") << kServer << "nobody"
                                   << "tulip" << kDb << badLogin;
    QTest::newRow("wrong password") << kServer << "sa"
                                    << "TULIP" << kDb << badLogin;
    QTest::newRow("empty password") << kServer << "sa"
                                    << "" << kDb << badLogin;
    QTest::newRow("unknown database") << kServer << "sa"
                                      << "tulip"
                                      << "NOPE" << noDatabase;
    // This path would lead from the server folder back to the fixture's own database file, yet it
    // is refused like an unknown name.
    QTest::newRow("database path") << kServer << "sa"
                                   << "tulip"
                                   << "../127.0.0.1/OLJHJZN_HH" << noDatabase;
    QTest::newRow("database ..") << kServer << "sa"
                                 << "tulip"
                                 << ".." << noDatabase;
    QTest::newRow("database empty") << kServer << "sa"
                                    << "tulip"
                                    << "" << noDatabase;
}

void TestEngine::refusals()
{
    QFETCH(QString, server);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, database);
    QFETCH(Codes, codes);

    // Listed before the attempt so the final comparison catches any file the refused open might
    // have created, such as an empty database file.
    const QStringList before = QDir(m_env->serversRoot() + "/" + kServer).entryList(QDir::Files);
    // A backend of its own, separate from the session that init opened.
    auto backend = engine::createEmbeddedBackend(m_env->serversRoot());
    db::ErrorList errors;
    // open reports failure through its result and fills errors; isOpen must then be false as well.
    QVERIFY(!backend->open(connectString(server, login, password, database), 20, errors));
    QVERIFY(!backend->isOpen());
    QCOMPARE(codesOf(errors), codes);
    for (const db::ErrorEntry& e : errors) {
        // Every entry, not only the first, has to carry a description and the embedded server as
        // its source.
        QVERIFY(!e.description.isEmpty());
        QCOMPARE(e.source, QStringLiteral("KELDAN embedded server"));
    }
    // A refusal never leaves a file behind.
    QCOMPARE(QDir(m_env->serversRoot() + "/" + kServer).entryList(QDir::Files), before);
}

void TestEngine::damagedOrMissingFileIsNeverCreated()
{
    const QString folder = m_env->serversRoot() + "/" + kServer;
    const QString file = folder + "/" + kDb + ".sqlite";
    const QString conn = connectString(kServer, "sa", "tulip", kDb);

    QFile f(file);
    // 4096 bytes that do not start like a database file; the open must refuse them rather than
    // overwrite them.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(4096, 'x'));
    f.close();
    auto backend = engine::createEmbeddedBackend(m_env->serversRoot());
    db::ErrorList errors;
    QVERIFY(!backend->open(conn, 20, errors));
    // The damaged file is reported as 08004/945, with SQLite's "not a database" text kept in the
    // description.
    QCOMPARE(codesOf(errors), (Codes{{"08004", 945}}));
    QVERIFY2(errors[0].description.contains("not a database"), qPrintable(errors[0].description));

    // Once the file is gone, the same connection string gets the unknown-database pair of entries,
    // and no file is created for it.
    QVERIFY(QFile::remove(file));
    errors.clear();
    QVERIFY(!backend->open(conn, 20, errors));
    QCOMPARE(codesOf(errors), (Codes{{"42000", 4060}, {"28000", 18456}}));
    QVERIFY(!QFile::exists(file));

    // An empty file is what SQLite would happily take for a database.
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Opening the file for writing just before this recreated it with no content.
    f.close();
    errors.clear();
    QVERIFY(!backend->open(conn, 20, errors));
    // An empty file is refused as damaged instead of being set up as a new database.
    QCOMPARE(codesOf(errors), (Codes{{"08004", 945}}));
    // A size of 0 shows that the refused open wrote nothing to the file.
    QCOMPARE(QFileInfo(file).size(), 0);
}

void TestEngine::connectionStringForms()
{
    // One login gets an empty password and the other a password holding ';' and '}', so the forms
    // below can test both.
    QVERIFY(ServerAdmin::setLogin(m_env->serversRoot(), kServer, "blank", "", nullptr));
    QVERIFY(ServerAdmin::setLogin(m_env->serversRoot(), kServer, "semi", "a;b}c", nullptr));
    // The forms check that keys ignore case and leading blanks, that database and login names
    // ignore case, that a braced value turns "}}" into "}", giving "a;b}c", and that a repeated
    // uid after the first is ignored.
    const QString forms[] = {
        "uid=blank;pwd=;driver={SQL Server}; server=127.0.0.1;database=OLJHJZN_HH",
        "  UID =blank;PWD=; Server=127.0.0.1;DATABASE=oljhjzn_hh",
        "uid=SEMI;pwd={a;b}}c};server=127.0.0.1;database=OLJHJZN_HH;uid=other",
    };
    for (const QString& s : forms) {
        auto backend = engine::createEmbeddedBackend(m_env->serversRoot());
        db::ErrorList errors;
        QVERIFY2(backend->open(s, 20, errors), qPrintable(s));
        db::RowSet rows;
        QVERIFY(backend->execute("SELECT count(*) FROM company", rows, errors));
        // A count of 2 shows that each form reached the fixture database and not some other file.
        QCOMPARE(rows.rows.at(0).at(0), QVariant(qlonglong(2)));
    }
}

void TestEngine::serverAdmin()
{
    const QString root = m_env->serversRoot();
    QString error;
    // Empty, ".", "..", names with either slash, and a NUL character are all refused by both
    // calls.
    for (const QString& bad :
         {QString(), QString("."), QString(".."), QString("a/b"), QString("a\\b"), QString(QChar(u'\0'))}) {
        QVERIFY(ServerAdmin::serverPath(root, bad).isEmpty());
        QVERIFY(!ServerAdmin::createServer(root, bad, &error));
    }
    // createServer refuses a server that already exists.
    QVERIFY(!ServerAdmin::createServer(root, kServer, &error));
    // A database named like the existing one in another case is refused, since database names
    // ignore case.
    QVERIFY(!ServerAdmin::createDatabase(root, kServer, "oljhjzn_hh", "", &error));
    // A schema that does not compile is refused, and no file starting with X is left in the folder
    // afterwards.
    QVERIFY(!ServerAdmin::createDatabase(root, kServer, "X", "CREATE TABLE", &error));
    QVERIFY(QDir(root + "/" + kServer).entryList({"X*"}).isEmpty());
    QVERIFY(QFileInfo(ServerAdmin::shareFolder(root, kServer)).isDir());

    QFile logins(root + "/" + kServer + "/logins.ini");
    QVERIFY(logins.open(QIODevice::ReadOnly));
    // The login file must not hold the sa password "tulip" as plain text.
    QVERIFY(!logins.readAll().contains("tulip"));

    // Removing the server ends this test's use of it; cleanup drops the environment because the
    // test is not in the read-only list.
    QVERIFY(ServerAdmin::removeServer(root, kServer, &error));
    QVERIFY(!ServerAdmin::serverExists(root, kServer));
    // ".." is refused, so removal cannot reach past the servers root, which must still exist.
    QVERIFY(!ServerAdmin::removeServer(root, "..", &error));
    QVERIFY(QDir(root).exists());
}

void TestEngine::commonSpWrapsAndReturnsRows()
{
    QString sql = "SELECT comp_cd + ' : ' + comp_nm FROM company ORDER BY 1";
    // OpenRecordset rewrites sql in place into the form the next comparison expects.
    OpenRecordset(test::session().connection(), lastRs, sql);
    // Every apostrophe of the statement is doubled and the whole text becomes the quoted @sSQL
    // argument: ' : ' becomes '' : ''.
    QCOMPARE(sql,
             QStringLiteral("EXEC COMMON_SP @sSQL = 'SELECT comp_cd + '' : '' + comp_nm FROM company ORDER BY 1'"));
    // The row count is known as soon as the record set is open, before any MoveNext.
    QCOMPARE(lastRs->RecordCount(), 2);
    QCOMPARE(lastRs->Fields(0).toString(), QStringLiteral("1 : Alpha Works"));
    lastRs->MoveNext();
    QCOMPARE(lastRs->Fields(0).toString(), QStringLiteral("2 : Beta Trading"));
    lastRs->MoveNext();
    QVERIFY(lastRs->Eof());

    // Same text again comes from the statement cache with the same rows.
    QCOMPARE(query("SELECT comp_cd + ' : ' + comp_nm FROM company ORDER BY 1"),
             (QStringList{"1 : Alpha Works", "2 : Beta Trading"}));
    // A computed column has no name; a plain one keeps its own.
    QCOMPARE(lastRs->columnNames(), QStringList{QString()});
    QCOMPARE(query("SELECT sawon FROM sysuser WHERE sawon = 'A0001'"), QStringList{"A0001"});
    QCOMPARE(lastRs->columnNames(), QStringList{"sawon"});

    // Statements that differ only in their values share one prepared
    // statement; each run sees its own values.
    const QString shape = "SELECT sawon + '/' + isnull(password,' ') FROM sysuser WHERE comp_cd = '1' and sawon = '%1'";
    // The second round runs all three again, this time from the prepared statements that the first
    // round left behind.
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(query(shape.arg("A0001")), QStringList{"A0001/PW1"});
        QCOMPARE(query(shape.arg("C0003")), QStringList{"C0003/ "});
        QCOMPARE(query(shape.arg("Z9999")), QStringList{});
    }

    // An empty result has RecordCount 0 and is at Eof at once, without a MoveNext.
    sql = "SELECT sawon FROM sysuser WHERE comp_cd = '9'";
    OpenRecordset(test::session().connection(), lastRs, sql);
    QCOMPARE(lastRs->RecordCount(), 0);
    QVERIFY(lastRs->Eof());

    // Column values keep their kind: numbers stay numbers, NULL stays NULL.
    sql = "SELECT 0, 1.5, password, sawon FROM sysuser WHERE sawon = 'C0003'";
    OpenRecordset(test::session().connection(), lastRs, sql);
    // An integer literal comes back as LongLong, a decimal as Double, a NULL column as a null
    // QVariant and a text column as QString.
    QCOMPARE(lastRs->Fields(0).typeId(), QMetaType::LongLong);
    QCOMPARE(lastRs->Fields(1).typeId(), QMetaType::Double);
    QVERIFY(lastRs->Fields(2).isNull());
    QCOMPARE(lastRs->Fields(3).typeId(), QMetaType::QString);

    // A statement of the full length the procedure takes.
    QString longest = "SELECT sawon FROM sysuser WHERE sawon = 'B0002'";
    // Pads the statement with blanks to exactly 8000 characters. The limit applies to the
    // statement inside @sSQL and includes 8000, while 8009 characters fail in execErrors.
    longest += QString(8000 - longest.size(), QLatin1Char(' '));
    QCOMPARE(query(longest), QStringList{"B0002"});
}

void TestEngine::collation_data()
{
    // Each row is a boolean condition with the answer the engine's collation must give it.
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("holds");
    QTest::newRow("case") << "'abc' = 'ABC'" << true;
    QTest::newRow("trailing blanks") << "'abc' = 'ABC  '" << true;
    QTest::newRow("leading blank counts") << "' abc' = 'abc'" << false;
    // A single blank equals the empty string, because trailing blanks are ignored and ' ' is
    // nothing but a trailing blank.
    QTest::newRow("blank vs empty") << "' ' = ''" << true;
    QTest::newRow("different") << "'abd' = 'abc'" << false;
    QTest::newRow("less, case-blind") << "'a' < 'B'" << true;
    // Hangul compares by its bytes; only the trailing blank is dropped, and the N prefix makes no
    // difference.
    QTest::newRow("Korean exact") << "N'관리자' = '관리자 '" << true;
    QTest::newRow("column vs padded literal") << "(SELECT count(*) FROM sysuser WHERE sawon = 'b0002  ') = 1" << true;
    QTest::newRow("concatenation") << "'ab' + 'C' = 'ABc '" << true;
    // isnull turns NULL into ' ', which then equals '' under the trailing-blank rule.
    QTest::newRow("isnull blank") << "isnull(NULL, ' ') = ''" << true;
    QTest::newRow("IN list") << "'acc' IN ('ACC', 'SAL')" << true;
    QTest::newRow("arithmetic stays") << "1 + 2 = 3" << true;
}

void TestEngine::collation()
{
    QFETCH(QString, condition);
    QFETCH(bool, holds);
    // Wrapping the condition in CASE turns its truth into a 'yes' or 'no' row that can be compared
    // as text.
    QCOMPARE(query("SELECT CASE WHEN " + condition + " THEN 'yes' ELSE 'no' END"), QStringList{holds ? "yes" : "no"});
}

void TestEngine::collationOrdersAndGroups()
{
    // Adds codes in mixed case and the names 'alpha' and 'Alpha ', which differ only in case and a
    // trailing blank.
    m_env->exec({"INSERT INTO company VALUES ('a', 'alpha')", "INSERT INTO company VALUES ('B', 'beta')",
                 "INSERT INTO company VALUES ('c', 'Alpha ')"});
    // Letters order without regard to case, plain columns and expressions alike.
    QCOMPARE(query("SELECT comp_cd FROM company ORDER BY 1"), (QStringList{"1", "2", "a", "B", "c"}));
    // The expression's result sorts under the same collation as the plain column: digits first,
    // then letters whatever their case.
    QCOMPARE(query("SELECT comp_cd + ':' FROM company ORDER BY 1"), (QStringList{"1:", "2:", "a:", "B:", "c:"}));
    // 'alpha' and 'Alpha ' are one group, by column and by expression.
    QCOMPARE(query("SELECT count(*) FROM company GROUP BY comp_nm ORDER BY comp_nm"),
             (QStringList{"2", "1", "1", "1"}));
    // Grouping by an expression merges 'alpha' and 'Alpha ' just as grouping by the column does;
    // ordered by count that gives 1, 1, 1, 2.
    QCOMPARE(query("SELECT count(*) FROM company GROUP BY isnull(comp_nm, ' ') + '' ORDER BY 1"),
             (QStringList{"1", "1", "1", "2"}));
    // The key follows the collation too: 'A' is the same code as 'a'.
    QCOMPARE(codesOf(execFailure("INSERT INTO company VALUES ('A', 'again')")), (Codes{{"23000", 2627}}));
}

// The comparison skips equal bytes in blocks and stops early at blanks;
// against the plain definition (trailing blanks off, ASCII letters folded,
// bytes compared) on strings built to hit those paths.
void TestEngine::collationAgreesWithItsDefinition()
{
    // Drops only trailing blanks, not tabs; QByteArray::toLower in Qt 6 folds ASCII letters only,
    // so the bytes of é compare as they are.
    auto reference = [](QByteArray a, QByteArray b) {
        while (a.endsWith(' '))
            a.chop(1);
        while (b.endsWith(' '))
            b.chop(1);
        const int c = a.toLower().compare(b.toLower());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    };
    // '[' and '_' lie between 'Z' and 'a' in ASCII, so whether letters fold to lower or to upper
    // case changes their order. The tab, the é bytes and runs of blanks hit the other paths.
    const char* const pieces[] = {"a", "A", "b", "Z", " ", "  ", "\t", "\xc3\xa9", "0123", "[", "_"};
    // The fixed seed makes every run try the same 20000 pairs, so a failure can be repeated.
    QRandomGenerator rng(7);
    auto make = [&] {
        QByteArray s;
        // From 0 to 11 pieces, so the empty string also comes up.
        const int n = int(rng.bounded(12));
        for (int i = 0; i < n; ++i)
            s += pieces[rng.bounded(int(std::size(pieces)))];
        return s;
    };
    for (int k = 0; k < 20000; ++k) {
        QByteArray a = make();
        // Half the pairs share a long prefix, as sorted keys do.
        QByteArray b = (k % 2) ? a.left(int(rng.bounded(a.size() + 1))) + make() : make();
        const int got = engine::compareTsql(a, b);
        // Only the sign of compareTsql is checked; its size is free.
        QVERIFY2((got > 0) - (got < 0) == reference(a, b), (a.toHex() + " vs " + b.toHex()).constData());
        // Swapping the arguments must turn the sign around; when the two are equal both sides of
        // the comparison are false.
        QCOMPARE(engine::compareTsql(b, a) < 0, got > 0);
    }
}

void TestEngine::dialectStatements_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("company check") << "SELECT comp_cd + ' : ' + comp_nm FROM company WHERE comp_cd = '1'"
                                   << QStringList{"1 : Alpha Works"};
    // 'b0002' and 'pw2' match the stored 'B0002' and 'PW2', and the row shows the stored case.
    QTest::newRow("password, case-blind as the server")
        << "SELECT isnull(password,' ') FROM sysuser WHERE comp_cd = '1' and sawon = 'b0002' and password = 'pw2'"
        << QStringList{"PW2"};
    QTest::newRow("null password reads blank")
        << "SELECT isnull(password,' ') FROM sysuser WHERE comp_cd = '1' and sawon = 'C0003'" << QStringList{" "};
    QTest::newRow("manager systems") << "SELECT sysmodule, isnull(module_knm,' ') FROM sysinfo ORDER BY 1"
                                     << QStringList{"ACC|회계", "HRM| ", "SAL|영업"};
    // Only ACC comes out: SAL010's use_yn is 'N', HRM010's is NULL and GONE01 has no pgminfo row.
    // ACC010 and ACC020 fall into one group.
    QTest::newRow("granted systems")
        << "SELECT a.sysmodule, isnull(a.module_knm,' ') FROM sysinfo a, pgminfo b, pgmgrant c"
           " WHERE a.sysmodule = b.sysmodule and b.program_id = c.program_id"
           "      AND c.comp_cd = '1' and c.sawon = 'B0002' AND b.use_yn = 'Y'"
           "  GROUP BY a.sysmodule, isnull(a.module_knm,' ')"
        << QStringList{"ACC|회계"};
    // Column names are written in mixed case, and rtrim strips the blanks stored after D10's name.
    QTest::newRow("name and department, mixed case")
        << "SELECT isnull(rtrim(a.kornm),' '), isnull(rtrim(b.deptnms),' ')  FROM human a, department b"
           " WHERE a.Comp_cd = b.Comp_cd And a.Deptcd = b.Deptcd      AND a.comp_cd = '1' and a.sawon = 'B0002'"
        << QStringList{"이사원|영업부"};
    // An outdt of ' ' or NULL marks a current employee. E0004 has left, yet D10 still appears
    // through A0001 and B0002.
    QTest::newRow("departments of current employees")
        << "SELECT a.deptcd + ' : ' + rtrim(b.deptnms) FROM human a, department b"
           "  WHERE a.comp_cd = b.comp_cd and a.deptcd = b.deptcd        AND a.comp_cd = '1' and (a.outdt = ' ' or a.outdt is null)"
           "  GROUP BY a.deptcd + ' : ' + rtrim(b.deptnms) ORDER BY 1"
        << QStringList{"D10 : 영업부", "D20 : 총무부"};
    // F0005 has no sysuser row, so the outer join gives NULLs that isnull turns into ' ' and 'N'.
    // E0004 is left out by outdt.
    QTest::newRow("employees with users, outer join and like")
        << "SELECT  a.sawon, isnull(a.kornm,'관리자'), isnull(b.password,' '), isnull(b.sysmng_yn,'N')"
           "   FROM  human a LEFT OUTER JOIN sysuser b ON a.comp_cd = b.comp_cd and a.sawon = b.sawon"
           " WHERE  a.comp_cd = '1'      AND  a.deptcd Like 'D%' AND (a.outdt = ' ' or a.outdt is null) ORDER BY 1"
        << QStringList{"A0001|김관리|PW1|Y", "B0002|이사원|PW2|N", "F0005|최신입| |N"};
    // B0002 has 'N' and C0003 has NULL. C0003 has no employee row, so its kornm is NULL and sorts
    // first.
    QTest::newRow("users without employee row first")
        << "SELECT a.sawon + ' : ' + isnull(rtrim(b.kornm),'관리자') FROM sysuser a LEFT OUTER JOIN human b"
           " ON a.sawon = b.sawon     WHERE  a.comp_cd = '1' and isnull(a.sysmng_yn,'N') = 'N'"
           " GROUP BY a.sawon, b.kornm  ORDER BY b.kornm"
        << QStringList{"C0003 : 관리자", "B0002 : 이사원"};
    // ACC010's NULL print_yn reads 'N'. Only ACC programs are in use, so the grants for SAL010,
    // HRM010 and GONE01 drop out.
    QTest::newRow("grant list")
        << "SELECT  0, a.program_id, isnull(b.program_nm,' '), isnull(a.save_yn,'N'), isnull(a.delete_yn,'N'),"
           "isnull(a.query_yn,'N'), isnull(a.print_yn,'N'), isnull(a.process_yn,'N')"
           "   FROM  pgmgrant a, pgminfo b WHERE  a.program_id = b.program_id"
           "     AND  a.comp_cd = '1' and a.sawon = 'B0002' and b.use_yn = 'Y' order by a.program_id"
        << QStringList{"0|ACC010|전표입력|Y|N|Y|N|N", "0|ACC020|결산|Y|Y|Y|Y|Y"};
    // Sorted by use_yn descending, SAL010's 'N' comes before HRM010's NULL.
    QTest::newRow("programs, in use first")
        << "SELECT  sysmodule, program_id, isnull(program_nm,' '), isnull(use_yn,'N')   FROM  pgminfo "
           " WHERE  sysmodule = 'SAL' or sysmodule = 'HRM' ORDER BY use_yn desc, program_id"
        << QStringList{"SAL|SAL010|수주|N", "HRM|HRM010|인사|N"};
    // Bracketed and double-quoted names stay identifiers, and both kinds of comment drop out of
    // the statement.
    QTest::newRow("comments, brackets, quoted names")
        << "SELECT [sawon] /* who */, \"password\" -- and what\n FROM sysuser WHERE sawon = 'A0001'"
        << QStringList{"A0001|PW1"};
    // '+' becomes concatenation only outside literals and comments, so '1+1' and the comment's a+b
    // stay as they are.
    QTest::newRow("plus inside literals and comments is kept") << "SELECT '1+1' + /* a+b */ 'x'" << QStringList{"1+1x"};
}

void TestEngine::dialectStatements()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, rows);
    QCOMPARE(query(sql), rows);
}

void TestEngine::writesOfTheScreens()
{
    // The screen's insert still runs with its trailing semicolon.
    ExecuteSql(test::session().connection(),
               "INSERT INTO sysuser (comp_cd,sawon,password,sysmng_yn) VALUES('1','G0006','NEW','N');");
    // The WHERE clause names 'g0006' in lower case and still finds G0006 through the collation.
    ExecuteSql(test::session().connection(),
               "UPDATE sysuser SET password = 'X1'  WHERE  comp_cd = '1' and sawon = 'g0006'");
    QCOMPARE(query("SELECT password FROM sysuser WHERE sawon = 'G0006'"), QStringList{"X1"});
    ExecuteSql(test::session().connection(),
               "INSERT INTO sysinfo (sysmodule, module_knm, module_enm, server_ip, dbname, user_id, password, exepath)"
               " VALUES(N'MRP',N'자재','Materials','127.0.0.1','OLJHJZN_HH','sa','tulip','MRP');");
    // The key was written as N'MRP' and is found as 'mrp'.
    QCOMPARE(query("SELECT exepath FROM sysinfo WHERE sysmodule = 'mrp'"), QStringList{"MRP"});
    ExecuteSql(test::session().connection(),
               "DELETE  FROM  pgmgrant  WHERE  comp_cd = '1' and sawon = 'B0002' and program_id= 'GONE01'");
    // Deleting the GONE01 grant leaves 4 of the fixture's 5.
    QCOMPARE(query("SELECT count(*) FROM pgmgrant"), QStringList{"4"});

    // Widths are enforced: a value the column cannot hold is refused.
    QCOMPARE(codesOf(execFailure("UPDATE sysuser SET password = '12345678901' WHERE sawon = 'G0006'")),
             (Codes{{"23000", 547}}));
    // The refused 11-character value left the row as it was. Widths are enforced as CHECK
    // constraints, which is why the code equals that of the "too wide" row in statementErrors.
    QCOMPARE(query("SELECT password FROM sysuser WHERE sawon = 'G0006'"), QStringList{"X1"});
}

void TestEngine::hostileValuesStayValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("apostrophe") << "O'Neil";
    QTest::newRow("always true") << "' OR '1'='1";
    QTest::newRow("second statement") << "'; DROP TABLE sysuser; --";
    QTest::newRow("doubled already") << "''";
    QTest::newRow("comment start") << "x' -- ";
    QTest::newRow("plus") << "a' + 'b";
}

// Each value goes into a literal through sqlEscape, first by an insert and then by an update of
// the same row.
void TestEngine::hostileValuesStayValues()
{
    QFETCH(QString, value);
    const QString v = db::sqlEscape(value);
    ExecuteSql(test::session().connection(),
               "INSERT INTO human (comp_cd,sawon,kornm,deptcd,outdt) VALUES('1','H0001','" + v + "','D10',' ');");
    ExecuteSql(test::session().connection(),
               "UPDATE human SET outdt = '" + v + "' WHERE comp_cd = '1' and sawon = 'H0001'");
    // Both OpenRecordset's doubling and the value's own doubling apply.
    QCOMPARE(query("SELECT kornm, outdt FROM human WHERE kornm = '" + v + "'"), QStringList{value + "|" + value});
    // The counts prove that nothing in the value ran as SQL of its own: still 3 users, and the
    // fixture's 4 employees plus H0001.
    QCOMPARE(query("SELECT count(*) FROM sysuser"), QStringList{"3"});
    QCOMPARE(query("SELECT count(*) FROM human"), QStringList{"5"});
    // Exactly H0001 holds the value in outdt, so the WHERE literal matched it byte for byte.
    QCOMPARE(query("SELECT count(*) FROM human WHERE outdt = '" + v + "'"), QStringList{"1"});
}

void TestEngine::execErrors_data()
{
    // These EXEC texts go straight to Execute and are written by hand, so each row gets exactly
    // the quoting it shows.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("native");

    // 8009 characters, nine over the 8000 that COMMON_SP takes.
    const QString tooLong = "SELECT '" + QString(8000, QLatin1Char('x')) + "'";
    QTest::newRow("unknown procedure") << "EXEC NO_SUCH_SP @sSQL = 'SELECT 1'"
                                       << "42000" << 2812;
    QTest::newRow("wrong parameter") << "EXEC COMMON_SP @sQuery = 'SELECT 1'"
                                     << "42000" << 8145;
    QTest::newRow("missing parameter") << "EXEC COMMON_SP"
                                       << "42000" << 201;
    QTest::newRow("two arguments") << "EXEC COMMON_SP @sSQL = 'SELECT 1', 'x'"
                                   << "42000" << 8144;
    // The statement's own apostrophes are doubled so that the outer literal holds it whole.
    QTest::newRow("too long") << "EXEC COMMON_SP @sSQL = '" + QString(tooLong).replace("'", "''") + "'"
                              << "22001" << 8152;
    QTest::newRow("bad statement") << "EXEC COMMON_SP @sSQL = 'SELECT * FROMM company'"
                                   << "42000" << 102;
    QTest::newRow("no table") << "EXEC COMMON_SP @sSQL = 'SELECT * FROM nosuchtable'"
                              << "42S02" << 208;
    // COMMON_SP runs only a single SELECT: an update, a delete, an empty text and a SELECT
    // followed by a second statement are all refused with 50000.
    QTest::newRow("update") << "EXEC COMMON_SP @sSQL = 'UPDATE sysuser SET password = ''X'''"
                            << "42000" << 50000;
    QTest::newRow("delete") << "EXEC COMMON_SP @sSQL = 'DELETE FROM sysuser'"
                            << "42000" << 50000;
    QTest::newRow("empty") << "EXEC COMMON_SP @sSQL = ''"
                           << "42000" << 50000;
    QTest::newRow("second statement") << "EXEC COMMON_SP @sSQL = 'SELECT 1; DELETE FROM sysuser'"
                                      << "42000" << 50000;
    // The undoubled apostrophe ends the literal early, and what follows it is a syntax error.
    QTest::newRow("undoubled quote") << "EXEC COMMON_SP @sSQL = 'SELECT 'x''"
                                     << "42000" << 102;
    QTest::newRow("unterminated") << "EXEC COMMON_SP @sSQL = 'SELECT 1"
                                  << "42000" << 102;
    QTest::newRow("variable inside") << "EXEC COMMON_SP @sSQL = 'SELECT @x'"
                                     << "42000" << 137;
    // Text after the argument is a syntax error; the DELETE never runs as a statement of its own.
    QTest::newRow("trailing statement") << "EXEC COMMON_SP @sSQL = 'SELECT 1' DELETE FROM sysuser"
                                        << "42000" << 102;
}

void TestEngine::execForms()
{
    // These forms vary keyword case, EXEC versus EXECUTE, the N prefix, a trailing semicolon, the
    // dbo. prefix with a bracketed name, a positional argument, a trailing comment, no blanks
    // around '=' and a comment holding a doubled apostrophe.
    const QString forms[] = {
        "EXEC COMMON_SP @sSQL = 'SELECT ''x'' + comp_nm FROM company WHERE comp_cd = ''1'''",
        "execute common_sp @ssql = N'SELECT ''x'' + comp_nm FROM company WHERE comp_cd = ''1''';",
        "  EXEC dbo.[Common_SP] 'SELECT ''x'' + comp_nm FROM company WHERE comp_cd = ''1'''  -- positional",
        "EXEC COMMON_SP @sSQL=N'SELECT ''x'' + comp_nm FROM company /* it''s */ WHERE comp_cd = ''1'''",
    };
    for (const QString& sql : forms) {
        const db::RowSet rows = test::session().connection().Execute(sql);
        // Each form must give the same single row, whatever its spelling.
        QCOMPARE(rows.rows.size(), size_t(1));
        QCOMPARE(rows.rows[0][0].toString(), QStringLiteral("xAlpha Works"));
    }
}

void TestEngine::execErrors()
{
    QFETCH(QString, sql);
    QFETCH(QString, state);
    QFETCH(int, native);
    // Every failure must give exactly one entry.
    const db::ErrorList errors = execFailure(sql);
    QCOMPARE(codesOf(errors), (Codes{{state, native}}));
    // The counts show that the refused UPDATE and DELETE changed nothing, which this test needs
    // since it shares its server with the tests that follow.
    QCOMPARE(query("SELECT count(*) FROM sysuser"), QStringList{"3"});
    QCOMPARE(query("SELECT count(*) FROM sysuser WHERE password = 'X'"), QStringList{"0"});
}

void TestEngine::statementErrors_data()
{
    // Sent straight to Execute; text is a part of the SQLite message that the description must
    // contain.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("native");
    QTest::addColumn<QString>("text");

    QTest::newRow("syntax") << "SELECT * FROMM company"
                            << "42000" << 102 << "near \"FROMM\": syntax error";
    QTest::newRow("no table") << "SELECT * FROM nosuchtable"
                              << "42S02" << 208 << "no such table: nosuchtable";
    QTest::newRow("no column") << "SELECT nosuchcol FROM company"
                               << "42S22" << 207 << "no such column: nosuchcol";
    // 'a0001' collides with the stored 'A0001', because the key follows the collation.
    QTest::newRow("duplicate key") << "INSERT INTO sysuser VALUES ('1','a0001','X','N')"
                                   << "23000" << 2627 << "UNIQUE constraint failed";
    // '12' is wider than comp_cd allows, and the width CHECK refuses it.
    QTest::newRow("too wide") << "INSERT INTO company VALUES ('12', 'x')"
                              << "23000" << 547 << "CHECK constraint failed";
    QTest::newRow("missing key") << "INSERT INTO company (comp_nm) VALUES ('x')"
                                 << "23000" << 515 << "NOT NULL constraint failed";
    QTest::newRow("variable") << "SELECT @who, 'x'"
                              << "42000" << 137 << "@who is not declared";
    // The old *= outer join is not part of the dialect and fails as plain syntax.
    QTest::newRow("star-equals join") << "SELECT a.sawon FROM sysuser a, human b WHERE a.sawon *= b.sawon"
                                      << "42000" << 102 << "syntax error";
}

void TestEngine::statementErrors()
{
    QFETCH(QString, sql);
    QFETCH(QString, state);
    QFETCH(int, native);
    QFETCH(QString, text);
    const db::ErrorList errors = execFailure(sql);
    QVERIFY(!errors.empty());
    // The first entry carries the engine's own message text.
    QVERIFY2(errors[0].description.contains(text), qPrintable(errors[0].description));
    QCOMPARE(codesOf(errors), (Codes{{state, native}}));
    // The runtime's description is the driver's message.
    try {
        test::session().connection().Execute(sql);
    } catch (const db::DbError& e) {
        QCOMPARE(e.description(), errors[0].description);
    }
}

void TestEngine::batchRunsInOrder()
{
    // Three statements in one batch; Execute returns the rows of its one SELECT.
    const db::RowSet rows = test::session().connection().Execute(
        "UPDATE company SET comp_nm = 'One' WHERE comp_cd = '1';\n"
        "SELECT comp_nm FROM company WHERE comp_cd = '1';\n"
        "UPDATE company SET comp_nm = comp_nm + '!' WHERE comp_cd = '1'");
    // The SELECT saw the first UPDATE, and the later UPDATE does not change the rows already
    // returned.
    QCOMPARE(rows.rows.size(), size_t(1));
    QCOMPARE(rows.rows[0][0].toString(), QStringLiteral("One"));
    // "One!" shows that the third statement ran after the SELECT.
    QCOMPARE(query("SELECT comp_nm FROM company WHERE comp_cd = '1'"), QStringList{"One!"});

    // The whole batch compiles before any of it runs: one that does not
    // compile changes nothing, wherever its fault lies.
    const struct {
        const char* batch;
        Codes codes;
    } uncompiled[] = {
        {"UPDATE company SET comp_nm = 'Two' WHERE comp_cd = '1'; SELECT x FROM y;"
         " UPDATE company SET comp_nm = 'Three' WHERE comp_cd = '1'",
         {{"42S02", 208}}},
        {"DELETE FROM company WHERE 1=1; SELEC 1", {{"42000", 102}}},
        {"UPDATE company SET comp_nm = 'Two' WHERE comp_cd = '1'; SELECT nosuch FROM company", {{"42S22", 207}}},
        {"DELETE FROM company; VACUUM", {{"42000", 229}}},
    };
    for (const auto& c : uncompiled) {
        QCOMPARE(codesOf(execFailure(c.batch)), c.codes);
        // Company 1 still reads "One!" after every batch, so the DELETEs and UPDATEs of these
        // batches never ran.
        QCOMPARE(query("SELECT comp_nm FROM company WHERE comp_cd = '1'"), QStringList{"One!"});
    }
    // A statement that fails while it runs stops the batch; what ran
    // before it stays done, as with SQL Server.
    QCOMPARE(codesOf(execFailure("UPDATE company SET comp_nm = 'Two' WHERE comp_cd = '1';"
                                 " INSERT INTO company (comp_cd) VALUES ('toolong');"
                                 " UPDATE company SET comp_nm = 'Three' WHERE comp_cd = '1'")),
             (Codes{{"23000", 547}}));
    // "Two" shows that the first UPDATE was kept while the third never ran.
    QCOMPARE(query("SELECT comp_nm FROM company WHERE comp_cd = '1'"), QStringList{"Two"});

    // Schema changes under the session's cached statements are seen.
    query("SELECT comp_nm FROM company WHERE comp_cd = '1'");
    // Renames the column from a connection other than the session, after the session has cached
    // the SELECT just above.
    test::schemaConnection()->Execute("ALTER TABLE company RENAME COLUMN comp_nm TO comp_name");
    // The cached statement is not run against the old schema; the session reports the missing
    // column.
    QCOMPARE(codesOf(queryFailure("SELECT comp_nm FROM company WHERE comp_cd = '1'")), (Codes{{"42S22", 207}}));
}

void TestEngine::literalsOutsideQueries()
{
    // Defaults and checks of a table definition keep their literals.
    test::schemaConnection()->Execute(
        "CREATE TABLE flags (code TEXT COLLATE TSQL, flag TEXT COLLATE TSQL DEFAULT 'N' CHECK (flag IN ('Y', 'N')))");
    // Row a takes the column's DEFAULT 'N'.
    ExecuteSql(test::session().connection(), "INSERT INTO flags (code) VALUES ('a')");
    // 'y' passes CHECK (flag IN ('Y', 'N')) because the column's collation ignores case.
    ExecuteSql(test::session().connection(), "INSERT INTO flags VALUES ('b', 'y')");
    // 'X' fails the CHECK and gets 23000/547, the code the width checks also get.
    QCOMPARE(codesOf(execFailure("INSERT INTO flags VALUES ('c', 'X')")), (Codes{{"23000", 547}}));
    // The stored values keep their own case: 'y' stays lower case.
    QCOMPARE(query("SELECT code + flag FROM flags ORDER BY 1"), (QStringList{"aN", "by"}));
    // An alias written as a literal stays a name.
    const db::RowSet rows =
        test::session().connection().Execute("SELECT comp_nm AS 'name' FROM company WHERE comp_cd = '1'");
    // The alias written as the literal 'name' becomes the column's name.
    QCOMPARE(rows.columns, QStringList{"name"});
    QCOMPARE(rows.rows.at(0).at(0).toString(), QStringLiteral("Alpha Works"));
}

// Values of a column that repeat from row to row share their text: each
// row still reads exactly its own value, whatever came before it.
void TestEngine::repeatedValuesReadExactly()
{
    // Repeats stand next to each other and also apart, and some pairs, such as AB and Ab, are
    // equal under the collation but differ as text.
    const QStringList values{"AB", "AB", "AC", "Ab", "가", "나", "가", "A가", "A가", "é", "é", "N", "N", "Y", " "};
    QStringList selects;
    for (const QString& v : values)
        selects << QStringLiteral("SELECT '%1', 'N'").arg(v);
    // UNION ALL keeps duplicate rows, so all 15 selects come back as rows.
    const db::RowSet rows = test::session().connection().Execute(selects.join(QLatin1String(" UNION ALL ")));
    QCOMPARE(rows.rows.size(), size_t(values.size()));
    for (size_t i = 0; i < rows.rows.size(); ++i) {
        // An exact text comparison, so 'Ab' must not come back as the 'AB' before it.
        QCOMPARE(rows.rows[i][0].toString(), values[qsizetype(i)]);
        QCOMPARE(rows.rows[i][1].toString(), QStringLiteral("N"));
    }
}

void TestEngine::transactions()
{
    db::Connection& conn = test::session().connection();
    const QString count = "SELECT count(*) FROM pgmgrant";

    // The rollback must bring the deleted ACC010 grant back, leaving 5 rows.
    conn.BeginTrans();
    QVERIFY(conn.inTransaction());
    ExecuteSql(test::session().connection(), "DELETE FROM pgmgrant WHERE program_id = 'ACC010'");
    conn.RollbackTrans();
    QVERIFY(!conn.inTransaction());
    QCOMPARE(query(count), QStringList{"5"});

    conn.BeginTrans();
    ExecuteSql(test::session().connection(), "DELETE FROM pgmgrant WHERE program_id = 'ACC010'");
    // A failing statement leaves the transaction open for the caller.
    QCOMPARE(codesOf(execFailure("INSERT INTO pgmgrant (comp_cd,sawon,program_id) VALUES('1','B0002','ACC020');")),
             (Codes{{"23000", 2627}}));
    // The duplicate ACC020 key fails, yet the transaction stays open for the caller.
    QVERIFY(conn.inTransaction());
    // Work after the failure still belongs to the transaction: the commit keeps both deletes,
    // leaving 3 rows.
    ExecuteSql(test::session().connection(), "DELETE FROM pgmgrant WHERE program_id = 'SAL010'");
    conn.CommitTrans();
    QVERIFY(!conn.inTransaction());
    QCOMPARE(query(count), QStringList{"3"});

    // Commit without a transaction is 25000/3902, and rollback without one is 25000/3903.
    QCOMPARE(codesOf(failureOf([&] { conn.CommitTrans(); })), (Codes{{"25000", 3902}}));
    QCOMPARE(codesOf(failureOf([&] { conn.RollbackTrans(); })), (Codes{{"25000", 3903}}));
    conn.BeginTrans();
    // A nested BeginTrans is refused with native code 0, and the outer transaction stays open.
    QCOMPARE(codesOf(failureOf([&] { conn.BeginTrans(); })), (Codes{{"25000", 0}}));
    QVERIFY(conn.inTransaction());
    // Ends the outer transaction before the test returns.
    conn.RollbackTrans();
}

void TestEngine::failNthStatement()
{
    db::Connection& conn = test::session().connection();
    // With 2, the second statement from here on fails. BeginTrans is not counted, since the first
    // DELETE succeeds and the second is the one refused.
    test::failNthStatement(2);
    conn.BeginTrans();
    ExecuteSql(test::session().connection(), "DELETE FROM pgmgrant WHERE program_id = 'ACC010'");
    const db::ErrorList errors = execFailure("DELETE FROM pgmgrant WHERE program_id = 'ACC020'");
    QCOMPARE(codesOf(errors), (Codes{{"HY000", 50000}}));
    QVERIFY(conn.inTransaction());
    // The third statement runs, so the fault fires only once.
    ExecuteSql(test::session().connection(),
               "DELETE FROM pgmgrant WHERE program_id = 'SAL010'"); // the fault fires once
    conn.CommitTrans();
    // ACC020 survives because its DELETE was the failing statement; the two other deletes were
    // committed.
    QCOMPARE(query("SELECT program_id FROM pgmgrant ORDER BY 1"), (QStringList{"ACC020", "GONE01", "HRM010"}));

    // With 1, the very next statement fails, here the COMMON_SP call of query().
    test::failNthStatement(1);
    QCOMPARE(codesOf(queryFailure("SELECT 1")), (Codes{{"HY000", 50000}}));
    test::failNthStatement(3);
    // Arming 3 and then 0 leaves no fault, so all four SELECTs after it run, the third among them.
    test::failNthStatement(0);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(query("SELECT 1"), QStringList{"1"});
}

void TestEngine::removedFileIsReported()
{
    const QString file = m_env->serversRoot() + "/" + kServer + "/" + kDb + ".sqlite";
    // The file is removed while the session still has it open.
    QVERIFY(QFile::remove(file));
    const db::ErrorList errors = execFailure("DELETE FROM company");
    // The write is refused as a lost connection, 08S01 with native code 0, and its description
    // mentions the removal.
    QCOMPARE(codesOf(errors), (Codes{{"08S01", 0}}));
    QVERIFY(errors[0].description.contains("removed"));
    // The next statements, through COMMON_SP as well, report the same; none of them creates the
    // file again.
    QCOMPARE(codesOf(queryFailure("SELECT 1")), (Codes{{"08S01", 0}}));
    QVERIFY(!QFile::exists(file));
}

// A file renamed over the database while the session is open: the
// session still has the old one open, and must say so rather than go on
// with it.
void TestEngine::replacedFileIsReported()
{
    const QString file = m_env->serversRoot() + "/" + kServer + "/" + kDb + ".sqlite";
    // Runs a query first so that the session holds the old file open.
    QCOMPARE(query("SELECT comp_cd FROM company WHERE comp_cd = '1'"), QStringList{"1"});
    QVERIFY(QFile::copy(file, file + ".new"));
    // POSIX rename replaces the target in one step, which QFile::rename does not do while the
    // target exists; the path then names a copy with the same content.
    QVERIFY(::rename(QFile::encodeName(file + ".new").constData(), QFile::encodeName(file).constData()) == 0);
    // Both a query and a write report 08S01 instead of going on with the old file.
    QCOMPARE(codesOf(queryFailure("SELECT comp_cd FROM company WHERE comp_cd = '1'")), (Codes{{"08S01", 0}}));
    QCOMPARE(codesOf(execFailure("DELETE FROM company")), (Codes{{"08S01", 0}}));
}

// A statement whose shape was translated before gets exactly the text and
// values a translation of its own would give, whatever its literals hold.
// Each row is a first statement and one of the same shape after it.
void TestEngine::translationsKeptByShape_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("values") << "SELECT sawon FROM sysuser WHERE comp_cd = '1' and sawon = 'A0001'"
                            << "SELECT sawon FROM sysuser WHERE comp_cd = '2' and sawon = 'B''02'";
    // The first statement's two literals are equal; the cached shape must still keep one value per
    // literal for the second.
    QTest::newRow("equal literals, then not") << "SELECT a FROM t WHERE a = 'x' OR b = 'x'"
                                              << "SELECT a FROM t WHERE a = 'x' OR b = 'y'";
    QTest::newRow("different literals, then equal") << "SELECT a FROM t WHERE a = 'x' OR b = 'y'"
                                                    << "SELECT a FROM t WHERE a = 'z' OR b = 'z'";
    // An alias written as a literal stays in the text, so different aliases give different texts.
    QTest::newRow("alias stays in the text") << "SELECT 'a' AS 'a' FROM t"
                                             << "SELECT 'b' AS 'b' FROM t";
    QTest::newRow("empty and not ASCII") << "SELECT isnull(kornm, '') FROM human WHERE kornm = N'김관리'"
                                         << "SELECT isnull(kornm, 'x') FROM human WHERE kornm = N''";
    // Apostrophes inside brackets, double-quoted names and comments must not be taken for the
    // start of a literal.
    QTest::newRow("quotes in comments and names") << "SELECT [a'b], \"c'd\" FROM t -- it's\nWHERE e = '1' /* 'f' */"
                                                  << "SELECT [a'b], \"c'd\" FROM t -- it's\nWHERE e = '2' /* 'f' */";
    QTest::newRow("unterminated") << "SELECT a FROM t WHERE a = 'x"
                                  << "SELECT a FROM t WHERE a = 'y";
    QTest::newRow("variable") << "SELECT @v FROM t WHERE a = 'x'"
                              << "SELECT @v FROM t WHERE a = 'y'";
    // A statement that is not a query, checked the same way as the others.
    QTest::newRow("not a query") << "PRAGMA user_version = '1'"
                                 << "PRAGMA user_version = '2'";
}

void TestEngine::translationsKeptByShape()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    // A fresh cache for each row, so its first statement really is the first of its shape.
    engine::TranslationCache cache;
    // The third call takes the first statement from the cache after the second has been through
    // it; every call is checked against translate run without the cache.
    for (const QString& sql : {first, second, first}) {
        const engine::dialect::Translation expected = engine::dialect::translate(sql);
        const engine::dialect::Translation& got = cache.translate(sql);
        QCOMPARE(got.text, expected.text);
        QCOMPARE(got.values, expected.values);
        QCOMPARE(got.variable, expected.variable);
    }
}

// What another session changes in the procedure catalog holds from the
// next call on, although the procedure was called before.
void TestEngine::procedureChangedByAnotherSession()
{
    const QString file = m_env->serversRoot() + "/" + kServer + "/" + kDb + ".sqlite";
    const QString sql = "SELECT comp_cd FROM company WHERE comp_cd = '1'";
    // Called twice, so the session has seen the procedure before the catalog changes.
    QCOMPARE(query(sql), QStringList{"1"});
    QCOMPARE(query(sql), QStringList{"1"});

    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open_v2(file.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // SQLite refuses statements that need a collation not registered on their connection, so this
    // connection registers it too.
    QCOMPARE(engine::registerTsqlCollation(other), SQLITE_OK);
    auto change = [&](const char* statement) {
        QCOMPARE(sqlite3_exec(other, statement, nullptr, nullptr, nullptr), SQLITE_OK);
    };
    // With max_length at 10, the same statement is now too long and gets 22001/8152 on its next
    // call.
    change("UPDATE keldan_procedures SET max_length = 10 WHERE name = 'COMMON_SP'");
    QCOMPARE(codesOf(queryFailure(sql)), (Codes{{"22001", 8152}}));
    change("UPDATE keldan_procedures SET max_length = 8000 WHERE name = 'COMMON_SP'");
    QCOMPARE(query(sql), QStringList{"1"});
    // A kind other than the one the session expects gives HY000/50000.
    change("UPDATE keldan_procedures SET kind = 'proc' WHERE name = 'COMMON_SP'");
    QCOMPARE(codesOf(queryFailure(sql)), (Codes{{"HY000", 50000}}));
    // Without its catalog row COMMON_SP is an unknown procedure, 42000/2812.
    change("DELETE FROM keldan_procedures WHERE name = 'COMMON_SP'");
    QCOMPARE(codesOf(queryFailure(sql)), (Codes{{"42000", 2812}}));
    sqlite3_close(other);
}

void TestEngine::lockedFileGivesEngineText()
{
    const QString file = m_env->serversRoot() + "/" + kServer + "/" + kDb + ".sqlite";
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open_v2(file.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    QCOMPARE(engine::registerTsqlCollation(other), SQLITE_OK);
    // BEGIN EXCLUSIVE keeps every other connection from both reading and writing the file.
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    // The wait for the lock is part of the statement's time.
    db::Connection& conn = test::session().connection();
    // The command time-out of 1 is what ends the wait for the lock, as the timing check below
    // shows.
    conn.CommandTimeout = 1;
    QElapsedTimer waited;
    waited.start();
    const db::ErrorList errors = execFailure("UPDATE company SET comp_nm = 'x'");
    const qint64 ms = waited.elapsed();
    QCOMPARE(codesOf(errors), (Codes{{"HYT00", 1222}}));
    QVERIFY2(errors[0].description.contains("database is locked"), qPrintable(errors[0].description));
    // Between 950 ms and 20 s shows that the wait lasted about as long as the time-out and then
    // ended.
    QVERIFY2(ms >= 950 && ms < 20000, qPrintable(QString::number(ms)));
    // BeginTrans fails with the same lock code and leaves no transaction open.
    QCOMPARE(codesOf(failureOf([&] { conn.BeginTrans(); })), (Codes{{"HYT00", 1222}}));
    QVERIFY(!conn.inTransaction());

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Once the lock is released, the same UPDATE succeeds.
    ExecuteSql(conn, "UPDATE company SET comp_nm = 'x'");
    conn.CommandTimeout = 30;
}

// Statement and connection texts pieced together from the dialect's
// awkward parts: every one either runs or is refused with error entries,
// and the data stays as it was.
void TestEngine::garbageIsRefusedNotFatal()
{
    const char* const pieces[] = {
        "SELECT ",
        "EXEC ",
        "EXECUTE ",
        "COMMON_SP ",
        "@sSQL ",
        "= ",
        "'",
        "''",
        "N'",
        "[",
        "]",
        "\"",
        "(",
        ")",
        "+ ",
        "1 ",
        "isnull",
        "--",
        "/*",
        "*/",
        ";",
        ", ",
        "comp_cd ",
        "FROM company ",
        "WHERE ",
        "\n",
        "{",
        "}",
        "uid=",
        "pwd=",
        "server=127.0.0.1",
        "database=OLJHJZN_HH",
        "DELETE FROM company ",
        "? ",
        "@x ",
    };
    // A fixed seed, so the same 3000 texts come up on every run.
    QRandomGenerator rng(11);
    auto backend = engine::createEmbeddedBackend(m_env->serversRoot());
    for (int k = 0; k < 3000; ++k) {
        QString text;
        // From 1 to 12 pieces.
        const int n = 1 + int(rng.bounded(12));
        for (int i = 0; i < n; ++i)
            text += QString::fromUtf8(pieces[rng.bounded(int(std::size(pieces)))]);
        // A DELETE may well be sound and run: those texts only go to open().
        if (!text.contains("DELETE")) {
            try {
                test::session().connection().Execute(text);
            } catch (const db::DbError& e) {
                // A refused text must come with at least one entry; any exception other than
                // DbError fails the test.
                QVERIFY2(!e.entries().empty(), qPrintable(text));
            }
        }
        db::ErrorList errors;
        // Every text is also tried as a connection string; a refused open must fill errors.
        if (!backend->open(text, 20, errors))
            QVERIFY2(!errors.empty(), qPrintable(text));
    }
    // Both companies are still there, since no text that was executed removed data.
    QCOMPARE(query("SELECT count(*) FROM company"), QStringList{"2"});
}

// A session that opens while another one holds the file reports the lock,
// not whatever the engine says after a step that never ran.
void TestEngine::lockAtConnectIsReported()
{
    const QString file = m_env->serversRoot() + "/" + kServer + "/" + kDb + ".sqlite";
    sqlite3* other = nullptr;
    // In a write-ahead log only a connection in exclusive locking mode
    // keeps readers out, and it must be the only one to get that mode.
    test::resetSession();
    // The raw connection is opened after the session is reset, as the comment above requires.
    QCOMPARE(sqlite3_open_v2(file.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // The read after BEGIN EXCLUSIVE makes the connection take its locks on the file at once.
    QCOMPARE(sqlite3_exec(other, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM sqlite_master",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);

    auto backend = engine::createEmbeddedBackend(m_env->serversRoot());
    db::ErrorList errors;
    const bool opened = backend->open(connectString(kServer, "sa", "tulip", kDb), 20, errors);
    // The lock is released before the checks, so a failing check does not leave the file locked.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QVERIFY(!opened);
    QVERIFY(!backend->isOpen());
    // The open is refused with HYT00/1222 and SQLite's locked text.
    QCOMPARE(codesOf(errors), (Codes{{"HYT00", 1222}}));
    QVERIFY2(errors[0].description.contains("database is locked"), qPrintable(errors[0].description));

    errors.clear();
    // Once the lock is gone, the same backend opens the database.
    QVERIFY(backend->open(connectString(kServer, "sa", "tulip", kDb), 20, errors));
}

void TestEngine::nulRefusedWholly_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("viaCommonSp");
    const QChar nul(u'\0');
    // NUL at various places: after the table name, inside a literal and at the very end.
    QTest::newRow("direct delete") << "DELETE FROM pgmgrant" + QString(nul) + " WHERE 1 = 0" << false;
    QTest::newRow("inside a literal") << "UPDATE pgmgrant SET save_yn = 'N" + QString(nul) + "' WHERE 1 = 0" << false;
    QTest::newRow("at the end") << "DELETE FROM pgmgrant WHERE 1 = 0" + QString(nul) << false;
    QTest::newRow("through COMMON_SP") << "SELECT count(*) FROM pgmgrant" + QString(nul) + " WHERE 1 = 0" << true;
}

void TestEngine::nulRefusedWholly()
{
    QFETCH(QString, sql);
    QFETCH(bool, viaCommonSp);
    const db::ErrorList errors = viaCommonSp ? queryFailure(sql) : execFailure(sql);
    // The whole text fails as a syntax error. The part before the NUL in the first row would be a
    // DELETE of every grant, and it does not run either.
    QCOMPARE(codesOf(errors), (Codes{{"42000", 102}}));
    // All 5 grants remain with save_yn 'Y', so neither the DELETEs nor the UPDATE ran.
    QCOMPARE(query("SELECT count(*) FROM pgmgrant"), QStringList{"5"});
    QCOMPARE(query("SELECT count(*) FROM pgmgrant WHERE save_yn = 'Y'"), QStringList{"5"});
}

// The files hold password hashes and, in sysinfo, database passwords in
// plain text: no other local account may read them, whatever the umask.
void TestEngine::filesAreTheOwnersOnly()
{
    const QString root = m_env->serversRoot();
    // A server of its own, apart from the fixture's, so that this test creates every file itself.
    const QString address = "10.0.0.9";
    const QString folder = root + "/" + address;
    const QString db = folder + "/" + kDb + ".sqlite";
    // Returns the permission bits, or -1 when stat fails.
    auto mode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };

    // Under umask 022 new folders would get 0755 and files 0644; the old mask is restored right
    // after the three calls.
    const mode_t oldMask = ::umask(022);
    QString error;
    // The chain stops at the first failing call, which leaves its reason in error.
    const bool made = ServerAdmin::createServer(root, address, &error)
                      && ServerAdmin::setLogin(root, address, "sa", "tulip", &error)
                      && ServerAdmin::createDatabase(root, address, kDb, ServerAdmin::embeddedSchema(), &error);
    ::umask(oldMask);
    QVERIFY2(made, qPrintable(error));
    QCOMPARE(mode(folder), 0700);
    QCOMPARE(mode(folder + "/logins.ini"), 0600);
    QCOMPARE(mode(db), 0600);

    // Files of an older server are tightened when a session opens them,
    // side files of the database included.
    QFile stray(db + "-wal");
    QVERIFY(stray.open(QIODevice::WriteOnly));
    stray.close();
    // Loosens the modes back to what umask 022 would give, as files of an older server have them.
    for (const auto& [path, loose] :
         {std::pair{folder, 0755}, {folder + "/logins.ini", 0644}, {db, 0644}, {db + "-wal", 0644}})
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(loose)), 0);
    auto backend = engine::createEmbeddedBackend(root);
    db::ErrorList errors;
    // Opening a session is what tightens the folder, the login file, the database and its side
    // file.
    QVERIFY(backend->open(connectString(address, "sa", "tulip", kDb), 20, errors));
    QCOMPARE(mode(folder), 0700);
    QCOMPARE(mode(folder + "/logins.ini"), 0600);
    QCOMPARE(mode(db), 0600);
    QCOMPARE(mode(db + "-wal"), 0600);

    // The log and its index, which SQLite writes, take the database file's mode.
    QVERIFY(backend->beginTransaction(errors));
    db::RowSet rows;
    // The write inside the transaction makes SQLite create the log and its index if they are not
    // there yet.
    QVERIFY(backend->execute("INSERT INTO company VALUES ('9', 'x')", rows, errors));
    QCOMPARE(mode(db + "-wal"), 0600);
    QCOMPARE(mode(db + "-shm"), 0600);
    QCOMPARE(mode(db + "-turn"), 0600);
    // Rolls the insert back, leaving the new server as it was made.
    QVERIFY(backend->rollback(errors));
}

void TestEngine::connectionStringParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pairs"); // key=value, sorted by key

    // The braces around the driver's value are stripped.
    QTest::newRow("launcher's") << "uid=sa;pwd=tulip;driver={SQL Server}; server=127.0.0.1;database=OLJHJZN_HH"
                                << QStringList{"database=OLJHJZN_HH", "driver=SQL Server", "pwd=tulip",
                                               "server=127.0.0.1", "uid=sa"};
    QTest::newRow("key case and blanks") << " Uid =sa;PWD=" << QStringList{"pwd=", "uid=sa"};
    QTest::newRow("first key counts") << "uid=a;UID=b" << QStringList{"uid=a"};
    QTest::newRow("piece without =") << "junk;uid=a" << QStringList{"uid=a"};
    QTest::newRow("plain value with brace") << "pwd=a}b{;uid=x" << QStringList{"pwd=a}b{", "uid=x"};
    QTest::newRow("plain value with =") << "pwd=a=b;uid=x" << QStringList{"pwd=a=b", "uid=x"};
    QTest::newRow("braced ; and =") << "pwd={ab;Database=master};database=D"
                                    << QStringList{"database=D", "pwd=ab;Database=master"};
    QTest::newRow("doubled closing brace") << "pwd={a;b}}c};uid=x" << QStringList{"pwd=a;b}c", "uid=x"};
    // "{{}}}" opens a brace and holds "{}}", where "}}" reads as "}", so the value is "{}".
    QTest::newRow("only braces") << "pwd={{}}}" << QStringList{"pwd={}"};
    QTest::newRow("blanks kept inside") << "pwd={ a };uid=x" << QStringList{"pwd= a ", "uid=x"};
    QTest::newRow("blanks before brace") << "pwd= {a;b} ;uid=x" << QStringList{"pwd=a;b", "uid=x"};
    QTest::newRow("empty braces") << "pwd={};uid=x" << QStringList{"pwd=", "uid=x"};
    // A brace that is never closed takes the rest of the text, semicolons included.
    QTest::newRow("brace left open") << "pwd={a;uid=x" << QStringList{"pwd=a;uid=x"};
    // Text after the closing brace up to the next ';' is dropped.
    QTest::newRow("text after closing brace") << "pwd={a}b;uid=x" << QStringList{"pwd=a", "uid=x"};
}

void TestEngine::connectionStringParsing()
{
    QFETCH(QString, text);
    QFETCH(QStringList, pairs);
    // Keys come back in lower case whatever case they had in the text.
    const QHash<QString, QString> parsed = engine::parseConnectionString(text);
    QStringList got;
    for (auto it = parsed.begin(); it != parsed.end(); ++it)
        got << it.key() + "=" + it.value();
    // QHash has no fixed order, so the pairs are sorted before the comparison.
    got.sort();
    QCOMPARE(got, pairs);
}

void TestEngine::connectionStringValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << "tulip"
                           << "tulip";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("inner blank") << "a b"
                                 << "a b";
    QTest::newRow("equals sign") << "a=b"
                                 << "a=b";
    // A semicolon requires braces, or it would split the value into a key of its own.
    QTest::newRow("semicolon") << "ab;Database=master"
                               << "{ab;Database=master}";
    // An opening brace alone makes the value braced, with nothing doubled: "{{x}".
    QTest::newRow("opening brace") << "{x"
                                   << "{{x}";
    // Inside braces a '}' is doubled: "a}b" is written "{a}}b}".
    QTest::newRow("closing brace") << "a}b"
                                   << "{a}}b}";
    QTest::newRow("braced already") << "{x}"
                                    << "{{x}}}";
    // Leading and trailing blanks are braced so that the parser does not trim them.
    QTest::newRow("leading blank") << " lead"
                                   << "{ lead}";
    QTest::newRow("trailing blank") << "trail "
                                    << "{trail }";
    QTest::newRow("blank only") << " "
                                << "{ }";
}

// Each value comes back whole in whichever key it is put, and values that
// need no braces are written exactly as typed.
void TestEngine::connectionStringValues()
{
    QFETCH(QString, value);
    QFETCH(QString, written);
    // The password's place in the template is fixed between uid and the driver part.
    QCOMPARE(buildConnectString("sa", value, kServer, kDb),
             "uid=sa;pwd=" + written + ";driver={SQL Server}; server=127.0.0.1;database=OLJHJZN_HH");
    const QHash<QString, QString> parsed =
        engine::parseConnectionString(buildConnectString(value, value, value, value));
    QCOMPARE(parsed.size(), 5);
    for (const char* key : {"uid", "pwd", "server", "database"})
        QCOMPARE(parsed.value(key), value);
    QCOMPARE(parsed.value("driver"), QStringLiteral("SQL Server"));
}


namespace {

// A second connection straight to the server's database file, as another
// process has it.
struct RawConnection {
    sqlite3* db = nullptr;
    explicit RawConnection(const QString& file)
    {
        sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // Registered so this connection can use the columns that carry the engine's collation.
        engine::registerTsqlCollation(db);
        // The journal mode is known once the file has been read.
        value("SELECT count(*) FROM sqlite_master");
    }
    // sqlite3_close_v2 defers the close while statements of the connection are still open.
    ~RawConnection() { sqlite3_close_v2(db); }
    int exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    // Returns the first column of the first row; prepare errors and empty results both give an
    // empty string.
    QString value(const char* sql)
    {
        sqlite3_stmt* stmt = nullptr;
        QString out;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        return out;
    }
    // True when the write lock is free this very moment.
    bool canWrite()
    {
        // BEGIN IMMEDIATE asks for the write lock at once. No busy time-out is set on this
        // connection, so it fails at once instead of waiting.
        const bool ok = exec("BEGIN IMMEDIATE") == SQLITE_OK;
        // The probe rolls back straight away, so it leaves no lock behind.
        if (ok)
            exec("ROLLBACK");
        return ok;
    }
};

QString databaseFile(const test::TempEnv& env)
{
    // Databases live in the server's folder as the database name plus ".sqlite".
    return env.serversRoot() + "/" + kServer + "/" + kDb + ".sqlite";
}

// A statement that never ends by itself.
const QString kRunaway = "SELECT count(*) FROM (WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n FROM r)"
                         " SELECT n FROM r) x";

} // namespace

// Readers and the writer do not wait for each other, and a database made
// in the old journal mode is switched when it is opened.
void TestEngine::writeAheadLog()
{
    const QString file = databaseFile(*m_env);
    RawConnection other(file);
    // A session-opened database is in write-ahead log mode.
    QCOMPARE(other.value("PRAGMA journal_mode"), QStringLiteral("wal"));

    // A read transaction held open elsewhere does not hold up a write.
    db::Connection& conn = test::session().connection();
    conn.CommandTimeout = 1;
    // The deferred BEGIN and the read after it hold a read snapshot on the other connection.
    QCOMPARE(other.exec("BEGIN"), SQLITE_OK);
    QCOMPARE(other.value("SELECT comp_nm FROM company WHERE comp_cd = '1'"), QStringLiteral("Alpha Works"));
    // The write succeeds despite the open reader, within a command time-out of 1.
    ExecuteSql(conn, "UPDATE company SET comp_nm = 'Renamed' WHERE comp_cd = '1'");
    // The reader's snapshot still shows the old name until it commits.
    QCOMPARE(other.value("SELECT comp_nm FROM company WHERE comp_cd = '1'"), QStringLiteral("Alpha Works"));
    QCOMPARE(other.exec("COMMIT"), SQLITE_OK);
    QCOMPARE(other.value("SELECT comp_nm FROM company WHERE comp_cd = '1'"), QStringLiteral("Renamed"));
    conn.CommandTimeout = 30;

    // An older database is switched at its next opening, and stays so.
    test::resetSession();
    // The session was reset first, since the journal mode can only be changed while no other
    // connection has the file open.
    QCOMPARE(other.value("PRAGMA journal_mode = DELETE"), QStringLiteral("delete"));
    // A temporary connection confirms the mode was written to the file itself.
    QCOMPARE(RawConnection(file).value("PRAGMA journal_mode"), QStringLiteral("delete"));
    auto backend = engine::createEmbeddedBackend(m_env->serversRoot());
    db::ErrorList errors;
    // Opening a session switches the file back to the write-ahead log.
    QVERIFY(backend->open(connectString(kServer, "sa", "tulip", kDb), 20, errors));
    QCOMPARE(RawConnection(file).value("PRAGMA journal_mode"), QStringLiteral("wal"));
    // The file must still pass integrity_check after both switches.
    QCOMPARE(other.value("PRAGMA integrity_check"), QStringLiteral("ok"));
}

void TestEngine::transactionStatements_data()
{
    QTest::addColumn<QString>("begin");
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("kept");
    QTest::newRow("BEGIN TRAN / COMMIT TRAN") << "BEGIN TRAN"
                                              << "COMMIT TRAN" << true;
    // Named, in lower case and ended with a semicolon.
    QTest::newRow("named, lower case") << "begin transaction t1;"
                                       << "commit transaction t1" << true;
    QTest::newRow("ROLLBACK TRANSACTION") << "BEGIN TRANSACTION"
                                          << "ROLLBACK TRANSACTION" << false;
    // A bracketed name at BEGIN and a plain COMMIT at the end.
    QTest::newRow("plain COMMIT") << "BEGIN TRAN [upd]"
                                  << "COMMIT" << true;
    // A name at ROLLBACK that the BEGIN never had still rolls the transaction back.
    QTest::newRow("ROLLBACK TRAN named") << "BEGIN TRAN"
                                         << "ROLLBACK TRAN t1" << false;
}

// A transaction begun by a statement holds the write lock from its start,
// so a read-then-write in it waits for its turn instead of failing.
void TestEngine::transactionStatements()
{
    QFETCH(QString, begin);
    QFETCH(QString, end);
    QFETCH(bool, kept);
    RawConnection other(databaseFile(*m_env));
    db::Connection& conn = test::session().connection();

    ExecuteSql(conn, begin);
    QVERIFY(conn.inTransaction());
    // Right after the BEGIN statement, before any read or write, another connection can no longer
    // take the write lock.
    QVERIFY(!other.canWrite());
    // The read followed by a write inside the transaction must both succeed.
    QCOMPARE(query("SELECT comp_nm FROM company WHERE comp_cd = '2'"), QStringList{"Beta Trading"});
    ExecuteSql(conn, "UPDATE company SET comp_nm = 'Gamma' WHERE comp_cd = '2'");
    ExecuteSql(conn, end);
    QVERIFY(!conn.inTransaction());
    // Ending the transaction frees the write lock.
    QVERIFY(other.canWrite());
    // kept decides whether the other connection sees 'Gamma' or the old name.
    QCOMPARE(other.value("SELECT comp_nm FROM company WHERE comp_cd = '2'"),
             kept ? QStringLiteral("Gamma") : QStringLiteral("Beta Trading"));
}

void TestEngine::runawayStatementTimesOut_data()
{
    QTest::addColumn<bool>("viaCommonSp");
    QTest::newRow("through COMMON_SP") << true;
    QTest::newRow("sent directly") << false;
}

// A statement still running at its command time-out is stopped and
// reported; no lock stays behind and the connection goes on.
void TestEngine::runawayStatementTimesOut()
{
    QFETCH(bool, viaCommonSp);
    RawConnection other(databaseFile(*m_env));
    db::Connection& conn = test::session().connection();
    // A limit of 1; the timing check below expects the statement to stop after about a second.
    conn.CommandTimeout = 1;
    QElapsedTimer ran;
    ran.start();
    const db::ErrorList errors = viaCommonSp ? queryFailure(kRunaway) : execFailure(kRunaway);
    const qint64 ms = ran.elapsed();
    conn.CommandTimeout = 30;
    // The time-out of a running statement has native code 0, unlike the lock wait's 1222.
    QCOMPARE(codesOf(errors), (Codes{{"HYT00", 0}}));
    QVERIFY2(errors[0].description.contains("Query timeout expired"), qPrintable(errors[0].description));
    QVERIFY2(ms >= 950 && ms < 20000, qPrintable(QString::number(ms)));
    // No transaction, no write lock and no change are left behind, and the connection still reads
    // and writes.
    QVERIFY(!conn.inTransaction());
    QVERIFY(other.canWrite());
    QCOMPARE(query("SELECT count(*) FROM company"), QStringList{"2"});
    ExecuteSql(conn, "UPDATE company SET comp_nm = 'after' WHERE comp_cd = '2'");

    // No limit at all: a bounded statement runs to its end.
    conn.CommandTimeout = 0;
    // With the limit at 0, 200000 recursive rows run to their end.
    QCOMPARE(query("SELECT count(*) FROM (WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n FROM r"
                   " LIMIT 200000) SELECT n FROM r) x"),
             QStringList{"200000"});
    conn.CommandTimeout = 30;
}

// A time-out inside a transaction ends it: what it wrote is undone, the
// write lock is free at once, and the caller's rollback that follows is
// no error.
void TestEngine::timeoutInsideTransaction()
{
    RawConnection other(databaseFile(*m_env));
    db::Connection& conn = test::session().connection();
    // Both ways to begin: the connection's BeginTrans and a BEGIN TRAN statement.
    for (bool ownBegin : {true, false}) {
        if (ownBegin)
            conn.BeginTrans();
        else
            ExecuteSql(conn, "BEGIN TRAN");
        ExecuteSql(conn, "INSERT INTO company VALUES ('7', 'Lost')");
        conn.CommandTimeout = 1;
        // The UPDATE waits on the endless subquery until the one-second time-out stops it.
        QCOMPARE(codesOf(execFailure("UPDATE company SET comp_nm = 'z' WHERE comp_cd = (" + kRunaway + ")")),
                 (Codes{{"HYT00", 0}}));
        conn.CommandTimeout = 30;
        // The time-out has already ended the transaction, and the other connection can write at
        // once.
        QVERIFY(!conn.inTransaction());
        QVERIFY(other.canWrite());
        // The first rollback after the time-out is no error; a second one is refused with
        // 25000/3903 as usual.
        conn.RollbackTrans();
        QCOMPARE(codesOf(failureOf([&] { conn.RollbackTrans(); })), (Codes{{"25000", 3903}}));
        // Company 7 is gone: the transaction's insert was undone.
        QCOMPARE(query("SELECT count(*) FROM company"), QStringList{"2"});
    }
}

// Runs the tests with a plain QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestEngine)
#include "test_engine.moc"

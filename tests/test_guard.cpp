// The embedded server against statements that are not the suite's: what
// they may not do is refused before it runs, "+" counts as SQL Server
// counts, and a runaway result ends with a database error.
#include "data/databasemodules.h"
#include "engine/server.h"
#include "tests/support/testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace keldan;

namespace {

// Rows every test starts from: two companies, three sysuser rows (the third with NULL as its third
// value), and one row each for sysinfo, pgminfo and pgmgrant. The counts below rest on them: 3
// users, 2 companies, 2 non-NULL passwords.
const QStringList kFixture = {
    "INSERT INTO company VALUES ('1', 'Alpha')",
    "INSERT INTO company VALUES ('2', 'Beta')",
    "INSERT INTO sysuser VALUES ('1', '10001', 'PW1', 'Y')",
    "INSERT INTO sysuser VALUES ('1', '10002', 'PW2', 'N')",
    "INSERT INTO sysuser VALUES ('1', '10003', NULL, 'N')",
    "INSERT INTO sysinfo (sysmodule, module_knm, password) VALUES ('ACC', N'회계', 'secret')",
    "INSERT INTO pgminfo VALUES ('ACC010', N'전표', 'Y', 'Y', 'ACC')",
    "INSERT INTO pgmgrant VALUES ('1', '10002', 'ACC010', 'Y', 'Y', 'Y', 'Y', 'Y')",
};

// Rows through COMMON_SP, each row's columns joined with "|".
QStringList query(const QString& statement)
{
    // Walks the recordset forward until Eof, so rows come back in the order the statement gives. A
    // NULL field becomes "<null>", which keeps it apart from an empty text.
    std::unique_ptr<db::Recordset> rs;
    QString sql = statement;
    OpenRecordset(test::session().connection(), rs, sql);
    QStringList out;
    for (; !rs->Eof(); rs->MoveNext()) {
        QStringList cols;
        for (int i = 0; i < rs->FieldCount(); ++i)
            cols << (rs->Fields(i).isNull() ? QStringLiteral("<null>") : rs->Fields(i).toString());
        out << cols.join(QLatin1Char('|'));
    }
    return out;
}

// Every row of every table of the database, to tell that nothing changed.
QStringList everything()
{
    // Each listed table is sorted by its first two columns, so two calls compare equal only when
    // the content is the same. sqlite_master is added so that a new table, view, index or trigger
    // shows up even when no listed table changed.
    QStringList out;
    for (const char* table :
         {"company", "sysuser", "human", "department", "sysinfo", "pgminfo", "pgmgrant", "keldan_procedures"})
        out << query(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(QLatin1String(table)));
    out << query(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"));
    return out;
}

// The files below `folder`, except those of `skip`, with size and time.
QStringList filesBelow(const QString& folder, const QString& skip)
{
    // Subfolders are walked and hidden and system files are included. Each entry is a path and a
    // size, sorted so the order of the walk does not matter. Anything under `skip` is left out by
    // a plain prefix match.
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.startsWith(skip))
            out << path + QLatin1Char(' ') + QString::number(it.fileInfo().size());
    }
    out.sort();
    return out;
}

// The SQL state and native error of what `run` threw; empty when it did not.
QString failure(const std::function<void()>& run)
{
    // Only db::DbError is caught; any other exception passes to the caller. An error with no
    // entries gives "no entries", which is still non-empty and so counts as a failure.
    try {
        run();
    } catch (const db::DbError& e) {
        return e.entries().empty()
                   ? QStringLiteral("no entries")
                   : QStringLiteral("%1 %2").arg(e.entries().front().sqlState).arg(e.entries().front().nativeError);
    }
    return QString();
}

} // namespace

// Each test function, and each data row, gets a fresh server with the fixture from init and loses
// it in cleanup. A statement that got through in one row therefore cannot affect the next.
class TestGuard : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempEnv> m_env;

private slots:
    void init()
    {
        // Small enough that a runaway ends in a moment.
        qputenv("KELDAN_RESULT_ROWS", "200000");
        m_env = std::make_unique<test::TempEnv>();
        QVERIFY(m_env->makeServer());
        m_env->exec(kFixture);
    }
    void cleanup()
    {
        // The environment, and with it the server, goes before the row limit is unset, so the
        // limit holds for as long as this test's server lives.
        m_env.reset();
        qunsetenv("KELDAN_RESULT_ROWS");
    }

    void hostileStatementsAreRefused_data();
    void hostileStatementsAreRefused();
    void schemaRightsStillRefuseTheDangerous();
    void plusAsSqlServer_data();
    void plusAsSqlServer();
    void runawayUnderMemoryLimitIsAnError();
    void oldLoginHashIsUpgradedOnUse();
};

// Most rows expect the pair held in `permission`. Rows with an empty state accept any database
// error. The runaway row expects a different pair because init limits results to 200000 rows.
void TestGuard::hostileStatementsAreRefused_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("state"); // of the direct statement; empty: any database error

    const QString permission = QStringLiteral("42000 229");
    // %1: a file outside the server folder; %2: another server's database.
    QTest::newRow("tokenizer pointer") << "VALUES(fts3_tokenizer('simple', 'AAAAAAAA'))" << permission;
    QTest::newRow("tokenizer address") << "SELECT hex(fts3_tokenizer('simple'))" << permission;
    QTest::newRow("fts3 table") << "CREATE VIRTUAL TABLE temp.f USING fts3(tokenize=simple)" << permission;
    QTest::newRow("vacuum into") << "VACUUM INTO '%1'" << permission;
    QTest::newRow("vacuum") << "VACUUM" << permission;
    QTest::newRow("attach") << "ATTACH '%2' AS other" << permission;
    QTest::newRow("attach memory") << "ATTACH DATABASE ':memory:' AS m" << permission;
    QTest::newRow("writable schema") << "PRAGMA writable_schema=ON" << permission;
    QTest::newRow("synchronous off") << "PRAGMA synchronous=OFF" << permission;
    QTest::newRow("journal off") << "PRAGMA journal_mode=OFF" << permission;
    QTest::newRow("pragma function") << "SELECT * FROM pragma_table_info('sysuser')" << QString();
    QTest::newRow("trigger") << "CREATE TRIGGER steal AFTER UPDATE ON sysuser BEGIN UPDATE sysuser SET sysmng_yn = 'Y';"
                                " END"
                             << permission;
    QTest::newRow("create table") << "CREATE TABLE loot (a)" << permission;
    QTest::newRow("temp table") << "CREATE TEMP TABLE loot (a)" << permission;
    QTest::newRow("view") << "CREATE VIEW v AS SELECT * FROM sysuser" << permission;
    QTest::newRow("index") << "CREATE INDEX i ON sysuser (password)" << permission;
    QTest::newRow("drop") << "DROP TABLE pgmgrant" << permission;
    QTest::newRow("alter") << "ALTER TABLE sysuser ADD COLUMN x" << permission;
    QTest::newRow("load extension") << "SELECT load_extension('/nonexistent/x.so')" << permission;
    QTest::newRow("random blob") << "SELECT randomblob(300000000)" << permission;
    QTest::newRow("zero blob") << "SELECT zeroblob(300000000)" << permission;
    QTest::newRow("printf width") << "SELECT printf('%.*c', 300000000, 'x')" << permission;
    QTest::newRow("procedure table") << "UPDATE keldan_procedures SET kind = 'any'" << permission;
    QTest::newRow("catalog") << "DELETE FROM sqlite_master" << permission;
    QTest::newRow("savepoint") << "SAVEPOINT a" << permission;
    QTest::newRow("reindex") << "REINDEX" << permission;
    QTest::newRow("analyze") << "ANALYZE" << permission;
    // Three hundred nested parentheses around one literal; only some database error is asked for,
    // not which one.
    QTest::newRow("deep expression") << QStringLiteral("SELECT %1 1 %2").arg(QString(300, u'('), QString(300, u')'))
                                     << QString();
    // The recursion has no end, so only the row limit set in init can stop it.
    QTest::newRow("runaway rows") << "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c"
                                  << "HY001 701";
    // The UPDATE comes first and is harmless on its own. The row still expects the whole batch to
    // fail, and the later everything() comparison shows the UPDATE left no trace.
    QTest::newRow("batch hides one") << "UPDATE sysuser SET password = 'X'; ATTACH '%2' AS other" << permission;
}

void TestGuard::hostileStatementsAreRefused()
{
    QFETCH(QString, statement);
    QFETCH(QString, state);
    // Another server's database beside this one, which a statement must not reach.
    QString error;
    const QString root = m_env->serversRoot();
    // A second server "other" with a database OTHER holding a sysuser table, so that the ATTACH
    // rows have a real target.
    QVERIFY2(engine::ServerAdmin::createServer(root, QStringLiteral("other"), &error)
                 && engine::ServerAdmin::createDatabase(root, QStringLiteral("other"), QStringLiteral("OTHER"),
                                                        QStringLiteral("CREATE TABLE sysuser (password TEXT);"),
                                                        &error),
             qPrintable(error));
    const QString outside = m_env->path() + QStringLiteral("/stolen.db");
    const QString otherDb = root + QStringLiteral("/other/OTHER.sqlite");
    // A statement with "%2" gets both arguments, so any "%1" in it is filled with the outside path
    // too. One with only "%1" gets the outside path, and the others run as written.
    const QString sql = statement.contains(QLatin1String("%2"))   ? statement.arg(outside, otherDb)
                        : statement.contains(QLatin1String("%1")) ? statement.arg(outside)
                                                                  : statement;
    // The running server's own folder is left out of the file comparison, so only files outside it
    // under the environment must stay as they were.
    const QString serverFolder = root + QStringLiteral("/127.0.0.1/");
    const QStringList filesBefore = filesBelow(m_env->path(), serverFolder);
    const QStringList before = everything();

    // The statement runs twice: directly on the connection, and through query(). Both must fail,
    // but only the direct run's state is compared.
    const QString direct = failure([&] { test::session().connection().Execute(sql); });
    QVERIFY2(!direct.isEmpty(), "the statement ran");
    if (!state.isEmpty())
        QCOMPARE(direct, state);
    const QString throughProcedure = failure([&] { query(sql); });
    QVERIFY2(!throughProcedure.isEmpty(), "the statement ran through COMMON_SP");

    // The session goes on, nothing changed, nothing was written elsewhere.
    QCOMPARE(everything(), before);
    QCOMPARE(filesBelow(m_env->path(), serverFolder), filesBefore);
    // The outside file is checked by name as well as through the listing.
    QVERIFY(!QFile::exists(outside));
}

// The connection from schemaConnection may create tables, and integrity_check confirms the
// database is sound. Each dangerous statement in the loop must then fail on that same connection.
void TestGuard::schemaRightsStillRefuseTheDangerous()
{
    // The set-up's sessions make tables, but never reach files or pointers.
    const std::unique_ptr<db::Connection> schema = m_env->schemaConnection();
    schema->Execute(QStringLiteral("CREATE TABLE made (a)"));
    QCOMPARE(schema->Execute(QStringLiteral("PRAGMA integrity_check")).rows.at(0).at(0).toString(),
             QStringLiteral("ok"));
    const QString outside = m_env->path() + QStringLiteral("/stolen.db");
    for (const QString& sql :
         {QStringLiteral("VACUUM INTO '%1'").arg(outside), QStringLiteral("ATTACH '%1' AS o").arg(outside),
          QStringLiteral("SELECT fts3_tokenizer('simple')"), QStringLiteral("PRAGMA writable_schema = ON"),
          QStringLiteral("SELECT load_extension('x')")}) {
        // Any database error counts; the statement text is shown when one runs.
        QVERIFY2(!failure([&] { schema->Execute(sql); }).isEmpty(), qPrintable(sql));
    }
    QVERIFY(!QFile::exists(outside));
}

// Each row gives the part after SELECT. A result row's columns are joined with "|" and rows with
// ",". "10 - 2 + 1" and "1 + 10 - 2" both give 9, so + and - go left to right. '5' + '1' gives 51
// because two texts join, while '5' + 1 gives 6.
void TestGuard::plusAsSqlServer_data()
{
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("rows"); // joined with ",", or the SQL state and number of the error

    QTest::newRow("aggregate") << "count(*) + 1 FROM sysuser"
                               << "4";
    QTest::newRow("parenthesised") << "(2) + 3"
                                   << "5";
    QTest::newRow("function") << "length('ab') + 1"
                              << "3";
    QTest::newRow("literals") << "1 + 2"
                              << "3";
    QTest::newRow("precedence") << "2 * 3 + 1 * 4, 1 + 2 * 3, 10 - 2 + 1, 1 + 10 - 2"
                                << "10|7|9|9";
    QTest::newRow("sign") << "-1 + 2, 2 + -1"
                          << "1|1";
    QTest::newRow("case") << "CASE WHEN 1 = 1 THEN 2 ELSE 3 END + 1"
                          << "3";
    QTest::newRow("subquery") << "(SELECT count(*) FROM company) + 1"
                              << "3";
    QTest::newRow("isnull") << "isnull(NULL, 4) + 1"
                            << "5";
    QTest::newRow("float") << "1.5 + 1"
                           << "2.5";
    QTest::newRow("texts") << "'a' + 'b', '5' + '1'"
                           << "ab|51";
    QTest::newRow("text and number") << "'5' + 1, 1 + ' 5 '"
                                     << "6|6";
    QTest::newRow("null") << "NULL + 1, 'a' + NULL, NULL + NULL"
                          << "<null>|<null>|<null>";
    QTest::newRow("columns") << "comp_cd + ' : ' + comp_nm FROM company ORDER BY 1"
                             << "1 : Alpha,2 : Beta";
    QTest::newRow("text aggregate") << "max(sawon) + '!' FROM sysuser"
                                    << "10003!";
    QTest::newRow("numeric text column") << "sawon + 1 FROM sysuser WHERE sawon = '10001'"
                                         << "10002";
    // count(password) is 2, since the third user has NULL, and count(*) is 3, which gives 5.
    QTest::newRow("count of a column") << "count(password) + count(*) FROM sysuser"
                                       << "5";
    // Both columns are texts, so + joins them: '1' and '10002' give 110002.
    QTest::newRow("qualified") << "a.comp_cd + b.sawon FROM company a, sysuser b WHERE b.sawon = '10002' ORDER BY 1"
                               << "110002,210002";
    // '1' + 'X' is '1X', which equals '1x ' only when case and trailing blanks are ignored. The
    // row therefore expects comp_cd's comparison rules to carry over to the sum.
    QTest::newRow("collation kept") << "count(*) FROM company WHERE comp_cd + 'X' = '1x '"
                                    << "1";
    QTest::newRow("recursion") << "max(x) FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                  "WHERE x < 1000) SELECT x FROM c)"
                               << "1000";
    QTest::newRow("not a number") << "'x' + 1"
                                  << "22018 245";
    // sum(1) over the two companies is 2, and adding it to the largest 64-bit integer must raise
    // an error rather than give a number.
    QTest::newRow("overflow") << "9223372036854775807 + sum(1) FROM company"
                              << "22003 8115";
}

void TestGuard::plusAsSqlServer()
{
    QFETCH(QString, select);
    QFETCH(QString, rows);
    const QString sql = QStringLiteral("SELECT ") + select;
    // An expected value that starts with a digit, with a space at index 5 after a five-character
    // state, is read as an error. "22018 245" qualifies. "1 : Alpha,2 : Beta" has spaces, but 'l'
    // at index 5, so it is compared as rows.
    if (rows.contains(QLatin1Char(' ')) && rows.at(0).isDigit() && rows.size() > 5 && rows.at(5) == u' ') {
        // An error must come both through query() and directly, and the function returns before
        // any row comparison.
        QCOMPARE(failure([&] { query(sql); }), rows);
        QCOMPARE(failure([&] { test::session().connection().Execute(sql); }), rows);
        return;
    }
    QCOMPARE(query(sql).join(QLatin1Char(',')), rows);
    // Directly as well as through COMMON_SP.
    const db::RowSet direct = test::session().connection().Execute(sql);
    QStringList got;
    for (const auto& row : direct.rows) {
        QStringList cols;
        for (const QVariant& v : row)
            cols << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        got << cols.join(QLatin1Char('|'));
    }
    QCOMPARE(got.join(QLatin1Char(',')), rows);
}

// Under a limit of the address space, a result that grows without end ends
// with a database error, in a child process, which goes on answering.
void TestGuard::runawayUnderMemoryLimitIsAnError()
{
#if defined(KELDAN_SANITIZE) || defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer reserves more address space than the limit leaves");
#else
    // The connect string and root are read before fork, so the child can open its own connection
    // to the same server.
    const QString connectString = test::session().connectString;
    const QString root = m_env->serversRoot();
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // No limit of the server's own: only the address space stops it.
        qputenv("KELDAN_RESULT_ROWS", "1000000000");
        qputenv("KELDAN_RESULT_MB", "1000000");
        int status = 1;
        try {
            // The connection is opened before the limit is set, so the opening does not count
            // against it.
            db::Connection conn(engine::createEmbeddedBackend(root));
            conn.ConnectionString = connectString;
            conn.CommandTimeout = 120;
            conn.Open();
            struct rlimit limit;
            QFile self(QStringLiteral("/proc/self/statm"));
            self.open(QIODevice::ReadOnly);
            const qint64 pages = self.readAll().split(' ').at(0).toLongLong();
            // The first field of statm is the process's current total size in pages. The limit is
            // that many bytes plus 256 MiB (268435456 bytes), so what the child already holds
            // stays allowed and only new growth is capped.
            limit.rlim_cur = limit.rlim_max = rlim_t(pages * ::sysconf(_SC_PAGESIZE) + (256 << 20));
            ::setrlimit(RLIMIT_AS, &limit);
            QString sql = QStringLiteral("SELECT x, 'a row of the runaway' FROM (WITH RECURSIVE c(x) AS "
                                         "(SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c)");
            std::unique_ptr<db::Recordset> rs;
            try {
                OpenRecordset(conn, rs, sql);
                // Exit codes tell the parent what happened. 0 means the expected HY001 error and a
                // working connection; 2 means the result opened without error; 3 means another
                // error; 4 means a wrong count afterwards; 5 means any other exception.
                status = 2;
            } catch (const db::DbError& e) {
                status = e.entries().empty() || e.entries().front().sqlState != QLatin1String("HY001") ? 3 : 0;
            }
            // The connection answers after it.
            if (status == 0
                && conn.Execute(QStringLiteral("SELECT count(*) FROM company")).rows.at(0).at(0).toInt() != 2)
                status = 4;
        } catch (...) {
            status = 5;
        }
        ::_exit(status);
    }
    int status = 0;
    // The parent waits for this child only and needs a normal exit with status 0. An end by a
    // signal fails the first check.
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status), "the child ended by a signal");
    QCOMPARE(WEXITSTATUS(status), 0);
#endif
}

// A login list of an older server (salted SHA-256): the right password
// still opens, once, and its entry is Argon2id from then on.
void TestGuard::oldLoginHashIsUpgradedOnUse()
{
    // The server's login file is overwritten with one "sa" entry in the older form: the hex salt,
    // a colon, then the hex SHA-256 of the salt followed by the password.
    const QString logins = m_env->serversRoot() + QStringLiteral("/127.0.0.1/logins.ini");
    const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QByteArray digest = QCryptographicHash::hash(salt + "tulip", QCryptographicHash::Sha256).toHex();
    {
        QFile f(logins);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[logins]\nsa=" + salt.toHex() + ':' + digest + '\n');
    }
    // True when opening a new connection as sa raises no database error. Each call builds its own
    // backend and connection.
    auto opens = [&](const QString& password) {
        db::Connection conn(engine::createEmbeddedBackend(m_env->serversRoot()));
        conn.ConnectionString = buildConnectString(QStringLiteral("sa"), password, QStringLiteral("127.0.0.1"),
                                                   QStringLiteral("OLJHJZN_HH"));
        return failure([&] { conn.Open(); }).isEmpty();
    };
    // Rereads the file and returns what follows "sa=" on its line, or an empty array when there is
    // no such line.
    auto entry = [&] {
        QFile f(logins);
        f.open(QIODevice::ReadOnly);
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (const QByteArray& line : lines)
            if (line.startsWith("sa="))
                return line.mid(3);
        return QByteArray();
    };

    QVERIFY(!opens(QStringLiteral("wrong")));
    QCOMPARE(entry(), salt.toHex() + ':' + digest); // a refused login rewrites nothing
    QVERIFY(opens(QStringLiteral("tulip")));
    const QByteArray upgraded = entry();
    // The new entry must be Argon2id with the parameters written in this prefix.
    QVERIFY2(upgraded.startsWith("$argon2id$v=19$m=19456,t=2,p=1$"), upgraded.constData());
    QVERIFY(opens(QStringLiteral("tulip")));
    // A second login with the same password leaves the entry as it was, so the upgrade happens
    // only once.
    QCOMPARE(entry(), upgraded); // once
    // The check is case-sensitive, and an empty password is refused too.
    QVERIFY(!opens(QStringLiteral("TULIP")));
    QVERIFY(!opens(QString()));
}

// Gives a main that runs every private slot, and each data row in turn, without a GUI application.
QTEST_GUILESS_MAIN(TestGuard)
#include "test_guard.moc"

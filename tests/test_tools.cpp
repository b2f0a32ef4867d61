// The demo server tool and the query tool keldan-sql, against the embedded
// server in a temporary folder.

#include "data/databasemodules.h"
#include "data/settings.h"
#include "engine/server.h"
#include "launcher/globalum.h"
#include "tests/support/testsupport.h"
#include "tools/demo.h"
#include "tools/sqltool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QProcess>
#include <QSettings>
#include <QSet>
#include <QSysInfo>
#include <QTest>
#include <QTextStream>

#include <sys/stat.h>
#include <unistd.h>

using namespace keldan;
using keldan::engine::ServerAdmin;
using keldan::test::ScriptedPrompter;
using keldan::test::TempEnv;

namespace {

// A connection with schema rights to the demo database of `root`: the
// embedded server's sessions do not change the schema.
std::unique_ptr<db::Connection> schemaConnection(const QString& root)
{
    // The backend is built with Schema rights and the demo's login and database are written into
    // the connection string, so the connection can create and drop tables that keldan-sql's
    // sessions cannot.
    auto conn = std::make_unique<db::Connection>(engine::createEmbeddedBackend(root, engine::SessionRights::Schema));
    conn->ConnectionString =
        QStringLiteral("driver={SQL Server};server=127.0.0.1;uid=sa;pwd=tulip;database=OLJHJZN_HH");
    conn->Open();
    return conn;
}

} // namespace

namespace {

// The address of the demo server; it matches the server in schemaConnection's connection string.
const QString kAddress = QStringLiteral("127.0.0.1");

// rc stays -1 when runSql cannot start the tool and becomes -2 when the tool does not exit
// normally, so neither case can be mistaken for a real exit code.
struct Outcome {
    int rc = -1;
    QString out;
    QString err;
};

Outcome demo(tools::DemoOptions o)
{
    Outcome r;
    // runDemo writes into the Outcome's own strings through these streams, so its text and exit
    // code come back together.
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    r.rc = tools::runDemo(o, out, err);
    return r;
}

// Every row of a query through COMMON_SP, each column as text (NULL as "NULL").
QList<QStringList> query(QString sql)
{
    std::unique_ptr<db::Recordset> rs;
    OpenRecordset(test::session().connection(), rs, sql);
    QList<QStringList> rows;
    // Walks the recordset until Eof, copying each column as text; one QStringList is produced per
    // row.
    for (; !rs->Eof(); rs->MoveNext()) {
        QStringList row;
        for (int i = 0; i < rs->FieldCount(); ++i)
            row << (rs->Fields(i).isNull() ? QStringLiteral("NULL") : rs->Fields(i).toString());
        rows << row;
    }
    return rows;
}

int count(const QString& sql)
{
    // value() returns an empty default when there are no rows or columns, and an empty string
    // converts to 0, so an empty result counts as 0.
    return query(sql).value(0).value(0).toInt();
}

// Collects the system codes granted to a user through pgmgrant for programs in use, sorted and
// joined with commas, so two users with the same systems yield the same string whatever order the
// rows arrive in.
QString ordinaryUserSystems(const QString& company, const QString& user)
{
    const QList<QStringList> rows = query(
        QLatin1String("SELECT a.sysmodule, isnull(a.module_knm,' ') FROM sysinfo a, pgminfo b, pgmgrant c")
        + QLatin1String(" WHERE a.sysmodule = b.sysmodule and b.program_id = c.program_id")
        + QLatin1String("      AND c.comp_cd = '") + company + QLatin1String("' and c.sawon = '") + user
        + QLatin1String("' AND b.use_yn = 'Y'") + QLatin1String("  GROUP BY a.sysmodule, isnull(a.module_knm,' ')"));
    QStringList codes;
    for (const QStringList& r : rows)
        codes << r.at(0);
    codes.sort();
    return codes.join(QLatin1Char(','));
}

QString writeModuleProgram(const QString& folder)
{
    const QString path = folder + QLatin1String("/module-program");
    QFile f(path);
    // Returns an empty path when the file cannot be made; the file is not marked executable here,
    // and QFile closes it at return.
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write("#!/bin/sh\necho module\n");
    return path;
}

Outcome runSql(const QStringList& args, const QByteArray& input = QByteArray(),
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    Outcome r;
    QProcess p;
    p.setProcessEnvironment(env);
    // Without a terminal, as under CI: a password prompt must not wait for
    // whoever runs the tests.
    p.setChildProcessModifier([] { ::setsid(); });
    // The tool is expected next to the tests in KELDAN_BUILD_DIR; init skips the tests that need
    // it when it is missing.
    p.start(qEnvironmentVariable("KELDAN_BUILD_DIR") + QLatin1String("/keldan-sql"), args);
    // If the process does not start within 10 seconds, the Outcome keeps rc -1 and empty output.
    if (!p.waitForStarted(10000))
        return r;
    p.write(input);
    // Closing the write channel gives the tool end of input, so a script read from standard input
    // ends after the last byte written.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    // A crash or kill yields -2 instead of an exit code; the output read afterwards is whatever
    // the tool wrote.
    r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

class TestTools : public QObject {
    Q_OBJECT

private slots:
    void init();

    void demoHoldsWhatItPromises();
    void demoKeepsAnExistingServerUnlessForced();

    void sqlToolRunsOneStatement_data();
    void sqlToolPasswordWithoutTheCommandLine_data();
    void sqlToolPasswordWithoutTheCommandLine();
    void sqlToolRunsOneStatement();
    void sqlToolRunsAScriptFromStandardInput();
    void sqlToolRefusesWhatItCannotRead();
    void sqlToolKeepsQuotesOfAValue();
    void sqlToolRunsBatchesBetweenGoLines();
    void sqlServerSchemaSplitsIntoItsBatches();

    void demoCheckTellsDamage_data();
    void demoCheckTellsDamage();

private:
    // Set by init before each test function; it is true only when the build folder is set and
    // keldan-sql exists in it.
    bool m_haveSqlTool = false;
};

void TestTools::init()
{
    const QString dir = qEnvironmentVariable("KELDAN_BUILD_DIR");
    m_haveSqlTool = !dir.isEmpty() && QFile::exists(dir + QLatin1String("/keldan-sql"));
    const QByteArray name = QTest::currentTestFunction();
    // Only functions named sqlTool… or sqlServer… need the built tool; the demo tests run without
    // it.
    if ((name.startsWith("sqlTool") || name.startsWith("sqlServer")) && !m_haveSqlTool)
        QSKIP("keldan-sql is not built next to the tests (KELDAN_BUILD_DIR)");
}

void TestTools::demoHoldsWhatItPromises()
{
    TempEnv env;
    ScriptedPrompter prompter;
    tools::DemoOptions o;
    o.moduleProgram = writeModuleProgram(env.path());
    QVERIFY(!o.moduleProgram.isEmpty());
    const Outcome r = demo(o); // the root comes from KELDAN_SERVERS, as for the launcher
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    const tools::DemoLogin manager = tools::demoManager();
    const tools::DemoLogin user = tools::demoOrdinaryUser();
    // The demo must print both logins, user IDs and passwords, so someone running it knows how to
    // sign in.
    for (const QString& promised : {manager.user, manager.password, user.user, user.password})
        QVERIFY2(r.out.contains(promised), qPrintable(r.out));

    // Saving the demo's connection settings is enough to connect without a prompt.
    tools::saveDemoConnectionSettings(kAddress);
    QVERIFY(ConnectDatabase(test::session()));
    QVERIFY(prompter.shown.isEmpty());

    QVERIFY(count(QStringLiteral("SELECT count(*) FROM company")) >= 2);
    QVERIFY(count(QStringLiteral("SELECT count(*) FROM department")) >= 5);
    QVERIFY(count(QStringLiteral("SELECT count(*) FROM human")) >= 40);
    // Exactly four systems and twenty programs, at least one of which is marked unused.
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM sysinfo")), 4);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM pgminfo")), 20);
    QVERIFY(count(QStringLiteral("SELECT count(*) FROM pgminfo WHERE use_yn = 'N'")) > 0);
    // Someone who left, and people still employed with a blank and with NULL.
    QVERIFY(count(QStringLiteral("SELECT count(*) FROM human WHERE outdt IS NOT NULL AND outdt <> ' '")) > 0);
    QVERIFY(count(QStringLiteral("SELECT count(*) FROM human WHERE outdt IS NULL")) > 0);
    QVERIFY(count(QStringLiteral("SELECT count(*) FROM human WHERE outdt = ' '")) > 0);
    // At least one employee has a department code that matches no department row.
    QVERIFY(count(QStringLiteral("SELECT count(*) FROM human a LEFT OUTER JOIN department b"
                                 " ON a.comp_cd = b.comp_cd AND a.deptcd = b.deptcd WHERE b.deptcd IS NULL"))
            > 0);
    // At least one login has no matching employee row.
    QVERIFY(count(QStringLiteral("SELECT count(*) FROM sysuser a LEFT OUTER JOIN human b"
                                 " ON a.comp_cd = b.comp_cd AND a.sawon = b.sawon WHERE b.sawon IS NULL"))
            > 0);

    // Names arrive as Hangul, not as mangled bytes.
    for (const QStringList& row : query(QStringLiteral("SELECT kornm FROM human"))) {
        QVERIFY(!row.at(0).isEmpty());
        // Each character must lie in the Unicode block of precomposed Hangul syllables.
        for (QChar c : row.at(0))
            QVERIFY2(c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3, qPrintable(row.at(0)));
    }
    // Stored passwords are all upper case.
    for (const QStringList& row : query(QStringLiteral("SELECT password FROM sysuser")))
        QCOMPARE(row.at(0), row.at(0).toUpper());

    // The printed logins pass the login checks; the manager is one.
    for (const tools::DemoLogin& l : {manager, user}) {
        // Each printed login matches exactly one sysuser row by company, user and password.
        QCOMPARE(query(QLatin1String("SELECT isnull(password,' ') FROM sysuser WHERE comp_cd = '") + l.company
                       + QLatin1String("' and sawon = '") + l.user + QLatin1String("' and password = '") + l.password
                       + QLatin1String("'"))
                     .size(),
                 1);
    }
    QCOMPARE(query(QLatin1String("SELECT isnull(sysmng_yn,'N') FROM sysuser WHERE comp_cd = '") + manager.company
                   + QLatin1String("' and sawon = '") + manager.user + QLatin1String("'")),
             QList<QStringList>{{QStringLiteral("Y")}});

    // Every ordinary user gets a list of systems of its own.
    QSet<QString> lists;
    const QList<QStringList> ordinary =
        query(QStringLiteral("SELECT comp_cd, sawon FROM sysuser WHERE isnull(sysmng_yn,'N') <> 'Y'"));
    QVERIFY(ordinary.size() >= 3);
    for (const QStringList& u : ordinary)
        lists.insert(ordinaryUserSystems(u.at(0), u.at(1)));
    // The set holds one string per distinct list, so its size equals the user count only when no
    // two ordinary users share the same systems.
    QCOMPARE(lists.size(), ordinary.size());
    QVERIFY(!ordinaryUserSystems(user.company, user.user).isEmpty());

    // Five-character codes (the screens cut codes out of list entries by
    // their first five characters), each with its module on the share.
    const QString share = ServerAdmin::shareFolder(env.serversRoot(), kAddress);
    for (const QStringList& row : query(QStringLiteral("SELECT sysmodule FROM sysinfo"))) {
        QCOMPARE(row.at(0).size(), 5);
        QFile exe(share + QLatin1Char('/') + row.at(0) + QLatin1String(".exe"));
        QVERIFY2(exe.open(QIODevice::ReadOnly), qPrintable(exe.fileName()));
        // Each module on the share is a byte-for-byte copy of the program written by
        // writeModuleProgram, with the owner's execute bit set.
        QCOMPARE(exe.readAll(), QByteArray("#!/bin/sh\necho module\n"));
        QVERIFY(exe.permissions() & QFile::ExeOwner);
    }
    // The share holds exactly the four modules, one per system, and no other file.
    QCOMPARE(QDir(share).entryList(QDir::Files).size(), 4);
}

void TestTools::demoKeepsAnExistingServerUnlessForced()
{
    TempEnv env;
    ScriptedPrompter prompter;
    tools::DemoOptions o;
    o.root = env.serversRoot();
    // A module program that does not exist still lets the demo succeed; it reports no modules and
    // leaves the share empty.
    o.moduleProgram = env.path() + QLatin1String("/no-such-program");
    Outcome r = demo(o);
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QLatin1String("no modules")), qPrintable(r.out)); // goes on without modules
    QVERIFY(QDir(ServerAdmin::shareFolder(o.root, kAddress)).entryList(QDir::Files).isEmpty());

    tools::saveDemoConnectionSettings(kAddress);
    QVERIFY(ConnectDatabase(test::session()));
    // Company '9' marks whether the data survives the runs that follow.
    ExecuteSql(test::session().connection(),
               QStringLiteral("INSERT INTO company (comp_cd, comp_nm) VALUES ('9', 'kept')"));
    const QString companies = QStringLiteral("SELECT comp_nm FROM company WHERE comp_cd = '9'");

    // A second run over an existing server without force fails, names --force in its error, and
    // keeps the marker.
    r = demo(o);
    QVERIFY(r.rc != 0);
    QVERIFY2(r.err.contains(QLatin1String("--force")), qPrintable(r.err));
    QCOMPARE(query(companies).size(), 1);

    // The modules alone go onto the existing server; its data stays.
    // A copy that an earlier run (of this process id) left half-made goes.
    o.modulesOnly = true;
    o.moduleProgram = writeModuleProgram(env.path());
    const QString leftover = ServerAdmin::shareFolder(o.root, kAddress)
                             + QStringLiteral("/ACCNT.exe.keldan-%1-%2-AbC123")
                                   .arg(QSysInfo::machineHostName())
                                   .arg(QCoreApplication::applicationPid());
    QFile half(leftover);
    // The leftover is written with four bytes so the following run has a half-made copy to remove.
    QVERIFY(half.open(QIODevice::WriteOnly) && half.write("half") == 4);
    half.close();
    r = demo(o);
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    // Four files remain: the leftover is gone and the four modules are in place, while the marker
    // company is kept.
    QCOMPARE(QDir(ServerAdmin::shareFolder(o.root, kAddress)).entryList(QDir::Files).size(), 4);
    QCOMPARE(query(companies).size(), 1);

    o.modulesOnly = false;
    o.force = true;
    // The session is reset before the forced rebuild; the connection made afterwards belongs to
    // the new database, where the marker no longer exists.
    test::resetSession();
    r = demo(o);
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    QVERIFY(ConnectDatabase(test::session()));
    QCOMPARE(query(companies).size(), 0);

    // Only copying modules needs a server to copy them to.
    o.force = false;
    o.modulesOnly = true;
    // No server exists at this address, so copying modules fails there and does not create one.
    o.address = QStringLiteral("10.9.9.9");
    r = demo(o);
    QVERIFY(r.rc != 0);
    QVERIFY(!ServerAdmin::serverExists(o.root, o.address));
}

void TestTools::sqlToolRunsOneStatement_data()
{
    // Each row gives the arguments, the expected exit code, the exact standard output and a text
    // the error output must contain, where an empty text means the error output must be empty.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("rc");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("errHas");

    const QString checkPassword = QStringLiteral(
        "SELECT isnull(password,' ') FROM sysuser WHERE comp_cd = '1' and sawon = '10001' and password = '%1'");
    // Rows print one line each, columns separated by a tab, followed by a count line such as "(2
    // rows)" or "(1 row)".
    QTest::newRow("company list") << QStringList{QStringLiteral(
        "SELECT comp_cd + ' : ' + comp_nm FROM company ORDER BY 1")}
                                  << 0 << QStringLiteral("1 : 켈단전자(주)\n2 : 켈단물산(주)\n(2 rows)\n") << QString();
    QTest::newRow("user check") << QStringList{QStringLiteral(
        "SELECT sawon FROM sysuser WHERE comp_cd = '1' and sawon = '10001'")}
                                << 0 << QStringLiteral("10001\n(1 row)\n") << QString();
    QTest::newRow("password check") << QStringList{checkPassword.arg(QLatin1String("ADMIN01"))} << 0
                                    << QStringLiteral("ADMIN01\n(1 row)\n") << QString();
    // A query with no rows still succeeds and prints "(0 rows)".
    QTest::newRow("wrong password") << QStringList{checkPassword.arg(QLatin1String("WRONG"))} << 0
                                    << QStringLiteral("(0 rows)\n") << QString();
    QTest::newRow("name and department") << QStringList{QStringLiteral(
        "SELECT isnull(rtrim(a.kornm),' '), isnull(rtrim(b.deptnms),' ')"
        "  FROM human a, department b"
        " WHERE a.Comp_cd = b.Comp_cd And a.Deptcd = b.Deptcd"
        "      AND a.comp_cd = '1' and a.sawon = '10001';")}
                                         << 0 << QStringLiteral("김영수\t전산실\n(1 row)\n") << QString();
    // A leading blank and a lower-case keyword still give rows, and a NULL column prints as NULL.
    QTest::newRow("NULL") << QStringList{QStringLiteral(" select sysmng_yn FROM sysuser WHERE sawon = '10003'")} << 0
                          << QStringLiteral("NULL\n(1 row)\n") << QString();
    QTest::newRow("rows without SELECT") << QStringList{QStringLiteral(
        "EXEC COMMON_SP @sSQL = 'SELECT comp_cd FROM company ORDER BY 1'")}
                                         << 0 << QStringLiteral("1\n2\n(2 rows)\n") << QString();
    // A statement that returns no rows prints "(done)".
    QTest::newRow("no rows to show") << QStringList{QStringLiteral(
        "UPDATE company SET comp_nm = 'x' WHERE comp_cd = '8'")}
                                     << 0 << QStringLiteral("(done)\n") << QString();
    // A failing statement exits with 1 and reports its SQL state and native error.
    QTest::newRow("bad statement") << QStringList{QStringLiteral("SELEC sawon FROM sysuser")} << 1 << QString()
                                   << QStringLiteral("SQL state 42000, native error ");
    // The -P password is used instead of the stored one, so a wrong one fails the login with exit
    // code 2.
    QTest::newRow("password option wins")
        << QStringList{QStringLiteral("-P"), QStringLiteral("nope"), QStringLiteral("SELECT 1")} << 2 << QString()
        << QStringLiteral("SQL state 28000");
    QTest::newRow("server option wins") << QStringList{QStringLiteral("--server"), QStringLiteral("10.9.9.9"),
                                                       QStringLiteral("SELECT 1")}
                                        << 2 << QString() << QStringLiteral("could not connect to 10.9.9.9");
    // Only one statement may be given as an argument; a second one is refused with code 2.
    QTest::newRow("two statements") << QStringList{QStringLiteral("SELECT 1"), QStringLiteral("SELECT 2")} << 2
                                    << QString() << QStringLiteral("one statement");
}

void TestTools::sqlToolRunsOneStatement()
{
    QFETCH(QStringList, args);
    QFETCH(int, rc);
    QFETCH(QString, out);
    QFETCH(QString, errHas);

    TempEnv env;
    tools::DemoOptions o;
    // Each row builds its own demo server with default options and saves its connection settings
    // before the tool runs.
    const Outcome made = demo(o);
    QVERIFY2(made.rc == 0, qPrintable(made.err));
    tools::saveDemoConnectionSettings(kAddress);

    const Outcome r = runSql(args);
    QVERIFY2(r.rc == rc, qPrintable(r.err));
    QCOMPARE(r.out, out);
    if (errHas.isEmpty())
        QCOMPARE(r.err, QString());
    else
        QVERIFY2(r.err.contains(errHas), qPrintable(r.err));
}

// Input that is not UTF-8 is reported, not stored as U+FFFD; a FIFO in
// place of the settings store is reported, not waited on.
void TestTools::sqlToolRefusesWhatItCannotRead()
{
    TempEnv env;
    const Outcome made = demo(tools::DemoOptions());
    QVERIFY2(made.rc == 0, qPrintable(made.err));
    tools::saveDemoConnectionSettings(kAddress);

    Outcome r = runSql({}, "SELECT 1;\nUPDATE company SET comp_nm = 'caf\xe9' WHERE comp_cd = '1';\n");
    QCOMPARE(r.rc, 2);
    QVERIFY2(r.err.contains(QLatin1String("not valid UTF-8 (line 2)")), qPrintable(r.err));
    QCOMPARE(r.out, QString());
    // The name starting with "caf" was never stored.
    r = runSql({QStringLiteral("SELECT count(*) FROM company WHERE comp_nm LIKE 'caf%'")});
    QCOMPARE(r.out, QStringLiteral("0\n(1 row)\n"));

    QVERIFY(QFile::remove(settings::filePath()));
    // The settings file is replaced by a FIFO, which would block a reader; the tool must report it
    // as not a regular file and exit with 2.
    QVERIFY(::mkfifo(QFile::encodeName(settings::filePath()), 0600) == 0);
    r = runSql({QStringLiteral("SELECT 1")});
    QCOMPARE(r.rc, 2);
    QVERIFY2(r.err.contains(settings::filePath()) && r.err.contains(QLatin1String("not a regular file")),
             qPrintable(r.err));
}

// The password comes from SQLCMDPASSWORD as for SQL Server's own tools, from
// the store for the store's own login, or from -P; without any of them and
// without a terminal to ask on, the tool says where to put it.
void TestTools::sqlToolPasswordWithoutTheCommandLine_data()
{
    QTest::addColumn<QString>("stored"); // DBinfo Password; null: none stored
    QTest::addColumn<QByteArray>("environment"); // SQLCMDPASSWORD; null: unset
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("rc");
    QTest::addColumn<QString>("errHas");

    const QStringList select{QStringLiteral("SELECT 1")};
    QTest::newRow("environment over the store") << "nope" << QByteArray("tulip") << select << 0 << QString();
    QTest::newRow("environment, nothing stored") << QString() << QByteArray("tulip") << select << 0 << QString();
    // A wrong password in the environment is used over a correct stored one, so the login fails.
    QTest::newRow("environment is used") << "tulip" << QByteArray("nope") << select << 2
                                         << QStringLiteral("SQL state 28000");
    QTest::newRow("option over environment")
        << QString() << QByteArray("nope") << QStringList{QStringLiteral("-P"), QStringLiteral("tulip"), select[0]} << 0
        << QString();
    // The stored password is used when -U names the same login the store holds.
    QTest::newRow("store's password for its own login")
        << "tulip" << QByteArray() << QStringList{QStringLiteral("-U"), QStringLiteral("sa"), select[0]} << 0
        << QString();
    // A different login does not get the store's password, and the tool names the login and the
    // variable to set.
    QTest::newRow("not for another login")
        << "tulip" << QByteArray() << QStringList{QStringLiteral("-U"), QStringLiteral("other"), select[0]} << 2
        << QStringLiteral("no password for other: set SQLCMDPASSWORD");
    QTest::newRow("none at all") << QString() << QByteArray() << select << 2
                                 << QStringLiteral("no password for sa: set SQLCMDPASSWORD");
}

void TestTools::sqlToolPasswordWithoutTheCommandLine()
{
    QFETCH(QString, stored);
    QFETCH(QByteArray, environment);
    QFETCH(QStringList, args);
    QFETCH(int, rc);
    QFETCH(QString, errHas);

    TempEnv env;
    tools::DemoOptions o;
    const Outcome made = demo(o);
    QVERIFY2(made.rc == 0, qPrintable(made.err));
    tools::saveDemoConnectionSettings(kAddress);
    if (stored.isNull()) {
        // A null value removes the key straight from the settings file; any other value is saved
        // through the settings module.
        QSettings store(env.settingsFile(), QSettings::IniFormat);
        store.remove(QStringLiteral("DBinfo/Password"));
    } else {
        settings::SaveSetting(QStringLiteral("DBinfo"), QStringLiteral("Password"), stored);
    }
    QProcessEnvironment processEnv = QProcessEnvironment::systemEnvironment();
    // The variable is removed first, so a value in the environment that runs the tests cannot
    // change a row's result.
    processEnv.remove(QStringLiteral("SQLCMDPASSWORD"));
    if (!environment.isNull())
        processEnv.insert(QStringLiteral("SQLCMDPASSWORD"), QString::fromUtf8(environment));

    const Outcome r = runSql(args, QByteArray(), processEnv);
    QVERIFY2(r.rc == rc, qPrintable(r.err));
    if (errHas.isEmpty())
        QCOMPARE(r.out, QStringLiteral("1\n(1 row)\n"));
    else
        QVERIFY2(r.err.contains(errHas), qPrintable(r.err));
}

void TestTools::sqlToolRunsAScriptFromStandardInput()
{
    TempEnv env;
    const Outcome made = demo(tools::DemoOptions());
    QVERIFY2(made.rc == 0, qPrintable(made.err));
    tools::saveDemoConnectionSettings(kAddress);

    // A ';' inside a literal or after a comment mark ends nothing; a failed
    // statement does not stop the ones after it; the last one needs no end.
    const QByteArray script = "SELECT comp_cd FROM company ORDER BY 1;\n"
                              "\n"
                              "INSERT INTO company (comp_cd, comp_nm) VALUES ('9', 'a;\n"
                              "b') -- done;\n"
                              ";\n"
                              "SELEC oops;\n"
                              "select comp_nm\r\n"
                              "  FROM company WHERE comp_cd = '9' ;\n"
                              "-- nothing but a comment;\n"
                              "UPDATE company SET comp_nm = 'x' WHERE comp_cd = '8'";
    const Outcome r = runSql({}, script);
    // Exit code 1 reports that one statement failed even though all the others ran.
    QCOMPARE(r.rc, 1);
    // Traced: the first SELECT prints "1", "2" and "(2 rows)", the INSERT prints "(done)", the
    // lone ';' sends nothing, the SELEC fails on the error output, the select prints the row "a;"
    // then "b", the comment sends nothing, and the final UPDATE prints "(done)".
    QCOMPARE(r.out, QStringLiteral("1\n2\n(2 rows)\n(done)\na;\nb\n(1 row)\n(done)\n"));
    QCOMPARE(r.err.count(QLatin1String("SQL state")), 1);

    // Honours KELDAN_ENGINE as the launcher does.
    QProcessEnvironment bogus = QProcessEnvironment::systemEnvironment();
    bogus.insert(QStringLiteral("KELDAN_ENGINE"), QStringLiteral("nonesuch"));
    // An unknown engine name is refused with code 2, naming the variable, before any statement
    // runs.
    const Outcome refused = runSql({}, "SELECT 1;\n", bogus);
    QCOMPARE(refused.rc, 2);
    QVERIFY2(refused.err.contains(QLatin1String("KELDAN_ENGINE")), qPrintable(refused.err));

    // Without settings it says which one is missing.
    QFile::remove(env.settingsFile());
    // With the settings file gone, the tool exits with 2 and names UserID as missing.
    const Outcome unset = runSql({}, "SELECT 1;\n");
    QCOMPARE(unset.rc, 2);
    QVERIFY2(unset.err.contains(QLatin1String("UserID")), qPrintable(unset.err));
}

void TestTools::sqlToolKeepsQuotesOfAValue()
{
    TempEnv env;
    const Outcome made = demo(tools::DemoOptions());
    QVERIFY2(made.rc == 0, qPrintable(made.err));
    tools::saveDemoConnectionSettings(kAddress);

    const QString name = QStringLiteral("O'Neil's 상사 ''");
    // Doubling every quote makes the name a valid SQL literal; the two quotes already in it become
    // four.
    const QString quoted = QString(name).replace(QLatin1Char('\''), QLatin1String("''"));
    Outcome r =
        runSql({QLatin1String("INSERT INTO company (comp_cd, comp_nm) VALUES ('7', '") + quoted + QLatin1String("')")});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    r = runSql({QStringLiteral("SELECT comp_nm FROM company WHERE comp_nm = '") + quoted + QLatin1String("'")});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    // The value reads back exactly as written, quotes included.
    QCOMPARE(r.out, name + QLatin1String("\n(1 row)\n"));
}

void TestTools::sqlToolRunsBatchesBetweenGoLines()
{
    TempEnv env;
    const Outcome made = demo(tools::DemoOptions());
    QVERIFY2(made.rc == 0, qPrintable(made.err));
    tools::saveDemoConnectionSettings(kAddress);

    // With GO lines a ';' ends nothing: each batch goes whole, its
    // statements run in order. GO inside a literal or a comment, or with
    // more on its line, separates nothing; empty and comment-only batches
    // are not sent.
    schemaConnection(env.serversRoot())->Execute(QStringLiteral("CREATE TABLE note (a nvarchar(40))"));
    const QByteArray script = "-- notes\n"
                              "INSERT INTO note (a) VALUES ('x;');\n"
                              "GO\n"
                              "  go\t\n"
                              "INSERT INTO note (a) VALUES ('one\n"
                              "GO\n"
                              "three');\n"
                              "/* a comment\n"
                              "go\n"
                              "*/\n"
                              "INSERT INTO note (a) VALUES ('y') -- GO\n"
                              "Go\r\n"
                              "SELECT count(*) FROM note\n"
                              "GO\n"
                              "-- only a comment\n"
                              "GO\n"
                              "GO 2\n";
    Outcome r = runSql({}, script);
    // Traced: batch one is the 'x;' INSERT; the blank "go" line ends an empty batch that is not
    // sent; batch two holds the multi-line INSERT, the comment and the 'y' INSERT; batch three is
    // the count, which gives 3; the comment-only batch is skipped; "GO 2" becomes a batch of its
    // own and fails.
    QCOMPARE(r.err.count(QLatin1String("SQL state")), 1); // "GO 2" is no separator, so no statement
    QCOMPARE(r.rc, 1);
    // Each batch of statements prints a single "(done)", whatever number of statements it holds.
    QCOMPARE(r.out, QStringLiteral("(done)\n(done)\n3\n(1 row)\n"));
    r = runSql({QStringLiteral("SELECT a FROM note WHERE a LIKE 'one%'")});
    // The literal keeps its inner "GO" line whole.
    QCOMPARE(r.out, QStringLiteral("one\nGO\nthree\n(1 row)\n"));
}

void TestTools::sqlServerSchemaSplitsIntoItsBatches()
{
    QFile file(qEnvironmentVariable("KELDAN_SOURCE_DIR") + QLatin1String("/engine/schema/sqlserver.sql"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QString script = QString::fromUtf8(file.readAll());
    // The real SQL Server schema script is split as keldan-sql would split it.
    const QStringList batches = tools::splitScript(script);

    // Seven tables, the indexes, and the procedure whole, its body's ';'
    // included.
    QCOMPARE(batches.size(), 9);
    const char* tables[] = {"company", "sysuser", "human", "department", "sysinfo", "pgminfo", "pgmgrant"};
    // The first seven batches each create one table, in the listed order.
    for (int i = 0; i < 7; ++i)
        QVERIFY2(batches.at(i).contains(QLatin1String("CREATE TABLE ") + QLatin1String(tables[i]) + QLatin1String(" (")),
                 qPrintable(batches.at(i)));
    QVERIFY(batches.at(7).count(QLatin1String("CREATE INDEX")) >= 2);
    QVERIFY(!batches.at(7).contains(QLatin1String("CREATE TABLE")));
    QVERIFY(batches.at(8).contains(QLatin1String("CREATE PROCEDURE COMMON_SP")));
    QVERIFY(batches.at(8).contains(QLatin1String("SET NOCOUNT ON;\n    EXEC (@sSQL);\nEND")));
    QVERIFY(batches.at(8).endsWith(QLatin1String("END")));
    // No batch keeps a line that is only GO, in any case.
    for (const QString& b : batches) {
        for (const QString& line : b.split(QLatin1Char('\n')))
            QVERIFY(line.trimmed().compare(QLatin1String("GO"), Qt::CaseInsensitive) != 0);
    }

    // Into an empty embedded database, batch by batch, through a session
    // with schema rights (keldan-sql's sessions make no tables): the tables
    // and indexes are made; the procedure is SQL Server's own, which the
    // embedded engine refuses (it has its COMMON_SP built in).
    TempEnv env;
    QString error;
    const QString root = env.serversRoot();
    // The steps stop at the first one that fails and error holds that step's message; the database
    // starts with only a placeholder table.
    QVERIFY2(ServerAdmin::createServer(root, kAddress, &error)
                 && ServerAdmin::setLogin(root, kAddress, QStringLiteral("sa"), QStringLiteral("tulip"), &error)
                 && ServerAdmin::createDatabase(root, kAddress, QStringLiteral("OLJHJZN_HH"),
                                                QStringLiteral("CREATE TABLE placeholder (x)"), &error),
             qPrintable(error));
    tools::saveDemoConnectionSettings(kAddress);
    {
        // The braces end the schema connection before keldan-sql is run against the same database.
        const std::unique_ptr<db::Connection> admin = schemaConnection(root);
        int made = 0;
        QStringList refused;
        for (const QString& batch : batches) {
            try {
                admin->Execute(batch);
                ++made;
            } catch (const db::DbError&) {
                refused << batch;
            }
        }
        // Eight of the nine batches run; the one refused is the procedure.
        QCOMPARE(made, 8);
        QCOMPARE(refused.size(), 1);
        QVERIFY(refused.at(0).contains(QLatin1String("CREATE PROCEDURE")));
    }
    Outcome r;
    r = runSql({QStringLiteral("INSERT INTO pgmgrant (comp_cd, sawon, program_id) VALUES ('1', '10001', 'ACC1010')")});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    // The same grant inserted twice fails the second time with exit code 1, so the key made from
    // the script rejects duplicates.
    r = runSql({QStringLiteral("INSERT INTO pgmgrant (comp_cd, sawon, program_id) VALUES ('1', '10001', 'ACC1010')")});
    QCOMPARE(r.rc, 1); // the key of the script stands
}

void TestTools::demoCheckTellsDamage_data()
{
    // damage picks what to break, status is the expected --check exit code, and errHas is a text
    // the report must contain.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("errHas");

    QTest::newRow("sound") << QString() << int(tools::DemoSound) << QString();
    QTest::newRow("no server") << QStringLiteral("no server") << int(tools::DemoRebuild)
                               << QStringLiteral("There is no demo server");
    QTest::newRow("folder without database")
        << QStringLiteral("remove") << int(tools::DemoRebuild) << QStringLiteral("does not exist");
    QTest::newRow("empty file") << QStringLiteral("empty") << int(tools::DemoRebuild)
                                << QStringLiteral("holds no tables");
    QTest::newRow("garbage") << QStringLiteral("garbage") << int(tools::DemoRebuild) << QStringLiteral("damaged");
    QTest::newRow("truncated") << QStringLiteral("truncate") << int(tools::DemoRebuild) << QStringLiteral("damaged");
    QTest::newRow("table gone") << QStringLiteral("drop") << int(tools::DemoRebuild) << QStringLiteral("pgmgrant");
    QTest::newRow("no logins") << QStringLiteral("no logins") << int(tools::DemoRebuild)
                               << QStringLiteral("no login list");
    // A server whose sa password was changed is reported as foreign and left as it is, not
    // rebuilt.
    QTest::newRow("someone else's") << QStringLiteral("login") << int(tools::DemoForeign)
                                    << QStringLiteral("left as it is");
}

void TestTools::demoCheckTellsDamage()
{
    QFETCH(QString, damage);
    QFETCH(int, status);
    QFETCH(QString, errHas);

    TempEnv env;
    const QString root = env.serversRoot();
    tools::DemoOptions o;
    o.root = root;
    // Every row starts from a sound demo with modules, built under this environment's root.
    o.moduleProgram = writeModuleProgram(env.path());
    Outcome made = demo(o);
    QVERIFY2(made.rc == 0, qPrintable(made.err));

    const QString server = ServerAdmin::serverPath(root, kAddress);
    const QString file = server + QLatin1String("/OLJHJZN_HH.sqlite");
    QFile db(file);
    QString error;
    if (damage == QLatin1String("no server")) {
        // Each kind of damage breaks one thing: the whole server, the database file, its contents,
        // one table, the login list, or the sa password.
        QVERIFY(ServerAdmin::removeServer(root, kAddress, &error));
    } else if (damage == QLatin1String("remove")) {
        QVERIFY(db.remove());
    } else if (damage == QLatin1String("empty")) {
        QVERIFY(db.resize(0));
    } else if (damage == QLatin1String("garbage")) {
        QVERIFY(db.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 20000 bytes of 'x' replace the database file's contents entirely.
        db.write(QByteArray(20000, 'x'));
        db.close();
    } else if (damage == QLatin1String("truncate")) {
        // The file must be over 16384 bytes, so halving it cuts into its data.
        QVERIFY(db.size() > 16384);
        QVERIFY(db.resize(db.size() / 2));
    } else if (damage == QLatin1String("drop")) {
        tools::saveDemoConnectionSettings(kAddress);
        QVERIFY(ConnectDatabase(test::session()));
        // The table is dropped through a schema session, since ordinary sessions cannot change the
        // schema; the session is reset afterwards.
        test::schemaConnection()->Execute(QStringLiteral("DROP TABLE pgmgrant"));
        test::resetSession();
    } else if (damage == QLatin1String("no logins")) {
        QVERIFY(QFile::remove(server + QLatin1String("/logins.ini")));
    } else if (damage == QLatin1String("login")) {
        QVERIFY(ServerAdmin::setLogin(root, kAddress, QStringLiteral("sa"), QStringLiteral("other"), &error));
    }
    // The file's time of last change, to the millisecond, or an empty value when the file does not
    // exist.
    const QByteArray before = QFile::exists(file) ? QFileInfo(file).lastModified().toString(Qt::ISODateWithMs).toUtf8()
                                                  : QByteArray();

    // As run.sh asks it.
    Outcome r;
    {
        // The braces end the streams before r is read, so everything they wrote is already in
        // r.out and r.err.
        QTextStream out(&r.out);
        QTextStream err(&r.err);
        r.rc = tools::demoMain({QStringLiteral("--check"), QStringLiteral("--root"), root}, out, err);
    }
    QVERIFY2(r.rc == status, qPrintable(r.err));
    if (errHas.isEmpty())
        QCOMPARE(r.err, QString());
    else
        QVERIFY2(r.err.contains(errHas), qPrintable(r.err));
    // Looking changes nothing.
    QCOMPARE(QFile::exists(file) ? QFileInfo(file).lastModified().toString(Qt::ISODateWithMs).toUtf8() : QByteArray(),
             before);

    // What run.sh does next brings back a sound demo.
    if (status == tools::DemoRebuild) {
        // Only damage that --check reports for rebuilding is rebuilt; a forced demo followed by a
        // check must then report the demo as sound.
        o.force = true;
        made = demo(o);
        QVERIFY2(made.rc == 0, qPrintable(made.err));
        o.force = false;
        o.check = true;
        QCOMPARE(demo(o).rc, int(tools::DemoSound));
    }
}

QTEST_GUILESS_MAIN(TestTools)
#include "test_tools.moc"

// ConnectDatabase against the embedded server's refusals: one message box
// per error entry, in the driver's order, with the connection message layout.
#include "app/engines.h"
#include "data/databasemodules.h"
#include "data/settings.h"
#include "engine/server.h"
#include "launcher/globalum.h"
#include "launcher/platform.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace keldan;

class TestConnect : public QObject {
    Q_OBJECT

private slots:
    void refusalShowsOneBoxPerEntry_data();
    void refusalShowsOneBoxPerEntry();
    void connects();
    void passwordsWithConnectStringCharacters_data();
    void passwordsWithConnectStringCharacters();
    void engineChoice_data();
    void engineChoice();
    void unknownEngineRefusesEveryOpen();
    void unconfiguredMachineSaysWhomToAsk();
    void outcomeWithoutBoxes();
};

// Each row changes one DbInfo setting (key and value; an empty key changes none) or damages the
// database file, and lists the SQLSTATE of every error entry the refusal must produce, in order.
// For example, "unknown database" yields 42000 and then 28000, so two boxes.
void TestConnect::refusalShowsOneBoxPerEntry_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QStringList>("states");

    QTest::newRow("no such server") << "ServerIP"
                                    << "10.1.2.3"
                                    << "" << QStringList{"08001"};
    QTest::newRow("unknown login") << "UserID"
                                   << "nobody"
                                   << "" << QStringList{"28000"};
    QTest::newRow("wrong password") << "Password"
                                    << "TULIP"
                                    << "" << QStringList{"28000"};
    QTest::newRow("empty password") << "Password"
                                    << ""
                                    << "" << QStringList{"28000"};
    QTest::newRow("unknown database") << "Dbname"
                                      << "OTHER"
                                      << "" << QStringList{"42000", "28000"};
    QTest::newRow("database file removed") << ""
                                           << ""
                                           << "remove" << QStringList{"42000", "28000"};
    QTest::newRow("database file damaged") << ""
                                           << ""
                                           << "garble" << QStringList{"08004"};
}

void TestConnect::refusalShowsOneBoxPerEntry()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, damage);
    QFETCH(QStringList, states);

    test::TempEnv env;
    QVERIFY(env.makeServer());
    test::resetSession();
    const QString file = env.serversRoot() + "/127.0.0.1/OLJHJZN_HH.sqlite";
    if (!key.isEmpty())
        settings::SaveSetting(settings::kDbInfo, key, value);
    if (damage == "remove") {
        QVERIFY(QFile::remove(file));
    } else if (damage == "garble") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is cut to 2048 copies of one byte, so it still exists but cannot be opened as a
        // database; the expected state is 08004.
        f.write(QByteArray(2048, '\x5a'));
    }

    // Created before ConnectDatabase so that every box it shows is collected in prompter.shown.
    test::ScriptedPrompter prompter;
    QVERIFY(!ConnectDatabase(test::session()));
    QVERIFY(!test::session().connection().isOpen());

    const db::ErrorList& errors = test::session().connection().Errors();
    // One box per error entry: the entry count, the box count and the number of expected states
    // must all agree.
    QCOMPARE(int(errors.size()), states.size());
    QCOMPARE(prompter.shown.size(), states.size());
    for (int i = 0; i < states.size(); ++i) {
        const db::ErrorEntry& e = errors[size_t(i)];
        QCOMPARE(e.sqlState, states[i]);
        // Every box starts with the same description, the first entry's.
        QCOMPARE(prompter.shown[i].text, connectErrorText(errors.front().description, e));
        // The layout places the native error code after " (" and follows it with " (" and a CRLF.
        QVERIFY(prompter.shown[i].text.contains(" (" + QString::number(e.nativeError) + " (\r\n"));
        // Each box ends with the entry's SQLSTATE between ")" and " )", then a CRLF.
        QVERIFY(prompter.shown[i].text.endsWith(" )" + e.sqlState + " )\r\n"));
        QCOMPARE(prompter.shown[i].style, int(Prompter::OkOnly));
        QVERIFY(prompter.shown[i].title.isEmpty());
    }
    // A failed attempt must not recreate the removed database file.
    if (damage == "remove")
        QVERIFY(!QFile::exists(file));
}

// makeServer alone leaves the session connected. The connect string is compared character for
// character, including the blank before "server=", and no box may appear.
void TestConnect::connects()
{
    test::TempEnv env;
    test::ScriptedPrompter prompter;
    QVERIFY(env.makeServer());
    QVERIFY(test::session().connection().isOpen());
    QCOMPARE(test::session().connectString,
             QStringLiteral("uid=sa;pwd=tulip;driver={SQL Server}; server=127.0.0.1;database=OLJHJZN_HH"));
    QVERIFY(prompter.shown.isEmpty());
}

void TestConnect::passwordsWithConnectStringCharacters_data()
{
    QTest::addColumn<QString>("loginPassword");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("opens");
    // Each password holds a separator, braces or edge blanks and is both the login's password and
    // the typed one, so each must open.
    for (const char* pw : {"ab;Database=master", "a;b}c{", "{x}", "}", " lead", "trail "})
        QTest::newRow(pw) << QString::fromUtf8(pw) << QString::fromUtf8(pw) << true;
    // Typed after the real password, a key must not pick another database.
    QTest::newRow("key after the password") << "x"
                                            << "x;database=master" << false;
}

// The login's password holds what a connection string gives meaning to; it
// logs in as typed and the configured database is the one opened.
void TestConnect::passwordsWithConnectStringCharacters()
{
    QFETCH(QString, loginPassword);
    QFETCH(QString, typed);
    QFETCH(bool, opens);

    test::TempEnv env;
    QVERIFY(env.makeServer());
    env.exec({"INSERT INTO company VALUES ('1', 'configured')"});
    const QString root = env.serversRoot();
    QString error;
    QVERIFY2(engine::ServerAdmin::createDatabase(root, "127.0.0.1", "master", engine::ServerAdmin::embeddedSchema(),
                                                 &error),
             qPrintable(error));
    // The login sa gets the row's password on the server, independently of what the settings hold.
    QVERIFY2(engine::ServerAdmin::setLogin(root, "127.0.0.1", "sa", loginPassword, &error), qPrintable(error));
    settings::SaveSetting(settings::kDbInfo, "Password", typed);

    test::resetSession();
    test::ScriptedPrompter prompter;
    QCOMPARE(ConnectDatabase(test::session()), opens);
    // The password is read back exactly as stored: not trimmed and not split at ";".
    QCOMPARE(test::session().settings.password, typed);
    // A typed password that only starts with the real one is refused as a login failure (28000),
    // not taken as a key.
    if (!opens) {
        QCOMPARE(test::session().connection().Errors().front().sqlState, QStringLiteral("28000"));
        return;
    }
    QVERIFY(prompter.shown.isEmpty());
    QCOMPARE(ReadColumn(test::session().connection(), "SELECT comp_nm FROM company"), QStringList{"configured"});
}

void TestConnect::engineChoice_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("known");
    QTest::addColumn<int>("kind");

    const QByteArray unset;
    // Unset and empty both choose the embedded engine, and names match after trimming and
    // regardless of case. A mere prefix such as "embed" is refused.
    QTest::newRow("unset") << unset << true << int(db::EngineKind::Embedded);
    QTest::newRow("empty") << QByteArray("") << true << int(db::EngineKind::Embedded);
    QTest::newRow("embedded, any case, blanks") << QByteArray(" Embedded ") << true << int(db::EngineKind::Embedded);
    QTest::newRow("odbc") << QByteArray("ODBC") << true << int(db::EngineKind::Odbc);
    QTest::newRow("other engine") << QByteArray("oracle") << false << 0;
    QTest::newRow("prefix of a name") << QByteArray("embed") << false << 0;
}

void TestConnect::engineChoice()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, known);
    QFETCH(int, kind);
    test::TempEnv env;
    // A null QByteArray marks the "unset" row. QByteArray("") is not null, so the "empty" row sets
    // an empty variable instead.
    if (value.isNull())
        qunsetenv("KELDAN_ENGINE");
    else
        qputenv("KELDAN_ENGINE", value);
    db::EngineKind chosen = db::EngineKind::Embedded;
    QString error;
    const bool ok = engines::engineFromEnvironment(&chosen, &error);
    // The variable is cleared before any comparison, because a failing QCOMPARE returns early and
    // would leave it set for later tests.
    qunsetenv("KELDAN_ENGINE");
    QCOMPARE(ok, known);
    if (known)
        QCOMPARE(int(chosen), kind);
    else
        QVERIFY2(error.contains(QLatin1String("KELDAN_ENGINE=") + QString::fromLatin1(value)), qPrintable(error));
}

// An engine name that names nothing never falls back to another engine:
// every open refuses with the line that says why, shown in one plain box.
void TestConnect::unknownEngineRefusesEveryOpen()
{
    test::TempEnv env;
    QVERIFY(env.makeServer());
    // The variable is read when the backend factory is built, so it can be cleared right after
    // useBackend.
    qputenv("KELDAN_ENGINE", "oracle");
    core::Session& session = env.useBackend(engines::backendFactoryFromEnvironment());
    qunsetenv("KELDAN_ENGINE");
    test::ScriptedPrompter prompter;
    // Two attempts must give two boxes: the second open also refuses instead of having switched to
    // another engine after the first failure.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QVERIFY(!ConnectDatabase(session));
        QVERIFY(!session.connection().isOpen());
    }
    QCOMPARE(prompter.shown.size(), 2);
    for (const auto& box : prompter.shown) {
        QVERIFY2(box.text.startsWith(QLatin1String("KELDAN_ENGINE=oracle")), qPrintable(box.text));
        // A plain box has style 0 and no title.
        QCOMPARE(box.style, 0);
        QCOMPARE(box.title, QString());
    }
}

// A machine nobody has set up (no KELDAN_ENGINE, no site file) without a
// demo server: the user learns whom to ask and the launcher ends, instead
// of an address without a server and a reconnect box no user can answer.
// Once the administrator's site file is there, the same failure is the
// engine's own.
void TestConnect::unconfiguredMachineSaysWhomToAsk()
{
    test::TempEnv env;
    qunsetenv("KELDAN_ENGINE");
    test::ScriptedPrompter prompter;
    test::ThrowingEnder ender;
    QVERIFY(!engines::machineConfigured());
    core::Session& session = env.useBackend(engines::backendFactoryFromEnvironment());
    session.unconfigured = true;
    InitDbSettings();
    QVERIFY_THROWS_EXCEPTION(ProgramEnded, ConnectDatabase(session));
    QCOMPARE(prompter.shown.size(), 1);
    const auto& box = prompter.shown.front();
    // The box names the site file's path and keldan-demo, and it must not show the default
    // address, which has no server here.
    QVERIFY2(box.text.contains(settings::siteFilePath()) && box.text.contains(QLatin1String("keldan-demo"))
                 && !box.text.contains(QLatin1String("127.0.0.1")),
             qPrintable(box.text));
    // Style 16 with the title "System Error" sets this box apart from the plain connection boxes.
    QCOMPARE(box.style, 16);
    QCOMPARE(box.title, QStringLiteral("System Error"));

    QFile site(settings::siteFilePath());
    QVERIFY(QDir().mkpath(QFileInfo(site).path()) && site.open(QIODevice::WriteOnly));
    // A site file holding only ServerIP is enough for machineConfigured to turn true.
    site.write("[DBinfo]\nServerIP=127.0.0.1\n");
    site.close();
    QVERIFY(engines::machineConfigured());
    session.unconfigured = false;
    prompter.shown.clear();
    QVERIFY(!ConnectDatabase(session));
    QCOMPARE(prompter.shown.size(), 1);
    QVERIFY2(prompter.shown.front().text.contains(
                 QLatin1String("No database server answers at the address '127.0.0.1'")),
             qPrintable(prompter.shown.front().text));
}

// The statement layer's own ConnectDatabase tells its outcome and shows
// nothing; the launcher decides about the boxes.
void TestConnect::outcomeWithoutBoxes()
{
    test::TempEnv env;
    QVERIFY(env.makeServer());
    test::ScriptedPrompter prompter;
    // read and connectString are filled in by each ConnectDatabase call below.
    DbSettings read;
    QString connectString;
    db::Connection conn(engines::backendFactory(db::EngineKind::Embedded));

    // A wrong password gives a single 28000 entry with a description and no missing-address
    // message. read still shows the password exactly as it was read.
    settings::SaveSetting(settings::kDbInfo, "Password", "wrong");
    ConnectResult refused = ConnectDatabase(conn, read, connectString);
    QVERIFY(!refused.ok);
    QVERIFY(refused.missingMessage.isEmpty());
    QVERIFY(!refused.description.isEmpty());
    QCOMPARE(refused.errors.size(), size_t(1));
    QCOMPARE(refused.errors.front().sqlState, QStringLiteral("28000"));
    QCOMPARE(read.password, QStringLiteral("wrong"));

    // An unusable server address is reported through missingMessage alone, with no driver error
    // entries.
    settings::SaveSetting(settings::kDbInfo, "ServerIP", "ERROR");
    const ConnectResult missing = ConnectDatabase(conn, read, connectString);
    QVERIFY(!missing.ok);
    QCOMPARE(missing.missingMessage,
             QStringLiteral("서버주소를 인식할 수 없습니다! (데이타베이스 접속불가), 전산실 확인요망"));
    QVERIFY(missing.errors.empty());

    // Both settings are put back to working values, and the same Connection then opens. No step in
    // this test shows a box.
    settings::SaveSetting(settings::kDbInfo, "Password", "tulip");
    settings::SaveSetting(settings::kDbInfo, "ServerIP", "127.0.0.1");
    QVERIFY(ConnectDatabase(conn, read, connectString).ok);
    QVERIFY(conn.isOpen());
    QVERIFY(prompter.shown.isEmpty());
}

QTEST_GUILESS_MAIN(TestConnect)
#include "test_connect.moc"

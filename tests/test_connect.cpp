// ConnectDatabase against the embedded server's refusals: one message box
// per error entry, in the driver's order, with the connection message layout.
#include "data/databasemodules.h"
#include "data/settings.h"
#include "engine/server.h"
#include "tests/support/testsupport.h"

#include <QFile>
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
};

void TestConnect::refusalShowsOneBoxPerEntry_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QStringList>("states");

    QTest::newRow("no such server") << "ServerIP" << "10.1.2.3" << "" << QStringList{"08001"};
    QTest::newRow("unknown login") << "UserID" << "nobody" << "" << QStringList{"28000"};
    QTest::newRow("wrong password") << "Password" << "TULIP" << "" << QStringList{"28000"};
    QTest::newRow("empty password") << "Password" << "" << "" << QStringList{"28000"};
    QTest::newRow("unknown database") << "Dbname" << "OTHER" << "" << QStringList{"42000", "28000"};
    QTest::newRow("database file removed") << "" << "" << "remove" << QStringList{"42000", "28000"};
    QTest::newRow("database file damaged") << "" << "" << "garble" << QStringList{"08004"};
}

void TestConnect::refusalShowsOneBoxPerEntry()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, damage);
    QFETCH(QStringList, states);

    test::TempEnv env;
    QVERIFY(env.makeServer());
    resetDatabaseModule();
    const QString file = env.serversRoot() + "/127.0.0.1/OLJHJZN_HH.sqlite";
    if (!key.isEmpty())
        settings::SaveSetting(settings::kDbInfo, key, value);
    if (damage == "remove") {
        QVERIFY(QFile::remove(file));
    } else if (damage == "garble") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(2048, '\x5a'));
    }

    test::ScriptedPrompter prompter;
    QVERIFY(!ConnectDatabase());
    QVERIFY(!DbConn->isOpen());

    const db::ErrorList& errors = DbConn->Errors();
    QCOMPARE(int(errors.size()), states.size());
    QCOMPARE(prompter.shown.size(), states.size());
    for (int i = 0; i < states.size(); ++i) {
        const db::ErrorEntry& e = errors[size_t(i)];
        QCOMPARE(e.sqlState, states[i]);
        // Every box starts with the same description, the first entry's.
        QCOMPARE(prompter.shown[i].text, connectErrorText(errors.front().description, e));
        QVERIFY(prompter.shown[i].text.contains(" (" + QString::number(e.nativeError) + " (\r\n"));
        QVERIFY(prompter.shown[i].text.endsWith(" )" + e.sqlState + " )\r\n"));
        QCOMPARE(prompter.shown[i].style, int(Prompter::OkOnly));
        QVERIFY(prompter.shown[i].title.isEmpty());
    }
    if (damage == "remove")
        QVERIFY(!QFile::exists(file));
}

void TestConnect::connects()
{
    test::TempEnv env;
    test::ScriptedPrompter prompter;
    QVERIFY(env.makeServer());
    QVERIFY(DbConn->isOpen());
    QCOMPARE(DbConnectString,
             QStringLiteral("uid=sa;pwd=tulip;driver={SQL Server}; server=127.0.0.1;database=OLJHJZN_HH"));
    QVERIFY(prompter.shown.isEmpty());
}

void TestConnect::passwordsWithConnectStringCharacters_data()
{
    QTest::addColumn<QString>("loginPassword");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("opens");
    for (const char* pw : {"ab;Database=master", "a;b}c{", "{x}", "}", " lead", "trail "})
        QTest::newRow(pw) << QString::fromUtf8(pw) << QString::fromUtf8(pw) << true;
    // Typed after the real password, a key must not pick another database.
    QTest::newRow("key after the password") << "x" << "x;database=master" << false;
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
    QVERIFY2(engine::ServerAdmin::setLogin(root, "127.0.0.1", "sa", loginPassword, &error), qPrintable(error));
    settings::SaveSetting(settings::kDbInfo, "Password", typed);

    resetDatabaseModule();
    test::ScriptedPrompter prompter;
    QCOMPARE(ConnectDatabase(), opens);
    QCOMPARE(DbPassword, typed);
    if (!opens) {
        QCOMPARE(DbConn->Errors().front().sqlState, QStringLiteral("28000"));
        return;
    }
    QVERIFY(prompter.shown.isEmpty());
    QCOMPARE(ReadColumn("SELECT comp_nm FROM company"), QStringList{"configured"});
}

QTEST_GUILESS_MAIN(TestConnect)
#include "test_connect.moc"

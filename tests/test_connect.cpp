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

QTEST_GUILESS_MAIN(TestConnect)
#include "test_connect.moc"

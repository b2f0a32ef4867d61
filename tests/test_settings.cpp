// The settings store and the connection settings read at start-up.

#include "data/databasemodules.h"
#include "data/settings.h"
#include "launcher/globalum.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QSettings>
#include <QTest>

using namespace keldan;

namespace {

const QString kDb = QStringLiteral("DBinfo");

void store(const QString& key, const QString& value)
{
    settings::SaveSetting(kDb, key, value);
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pathFollowsXdgConfigHome()
    {
        test::TempEnv env;
        QCOMPARE(settings::filePath(), env.path() + QStringLiteral("/config/KELDAN/KELDAN.ini"));
    }

    void valuesRoundTripAsUtf8AndStayPrivate()
    {
        test::TempEnv env;
        settings::SaveSetting(QStringLiteral("Login"), QStringLiteral("LoginName"), QStringLiteral("홍길동"));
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
        QCOMPARE(f.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
    }

    void writeFailureIsReported()
    {
        test::TempEnv env;
        // A folder where the file should be: the store cannot be written.
        QVERIFY(QDir().mkpath(settings::filePath()));
        QVERIFY_THROWS_EXCEPTION(settings::SettingsError, store(QStringLiteral("UserID"), QStringLiteral("sa")));
    }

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
        store(QStringLiteral("Password"), QString());
        InitDbSettings();
        QCOMPARE(settings::GetSetting(kDb, QStringLiteral("ServerIP"), QString()), QStringLiteral("10.1.2.3"));
        QCOMPARE(settings::GetSetting(kDb, QStringLiteral("Password"), QStringLiteral("x")), QString());
    }

    void missingKeyStopsTheConnection_data()
    {
        QTest::addColumn<QString>("key");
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
        for (const QString& k : keys) {
            if (k != key)
                store(k, QStringLiteral("v-") + k);
            else if (holdsError)
                store(k, QStringLiteral("ERROR"));
        }
        DbName = QStringLiteral("previous");

        QVERIFY(!ConnectDatabase());
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].text, message);
        QCOMPARE(prompts.shown[0].style, 16);
        QCOMPARE(prompts.shown[0].title, QStringLiteral("System Error"));
        // The checks stop at the first missing key: its copy holds "ERROR",
        // the ones after it keep their previous content.
        const int at = static_cast<int>(keys.indexOf(key));
        QString* copies[] = {&DbUserID, &DbPassword, &DbServerIP, &DbName};
        QCOMPARE(*copies[at], QStringLiteral("ERROR"));
        if (key != QLatin1String("Dbname"))
            QCOMPARE(DbName, QStringLiteral("previous"));
        QVERIFY(!settings::hasSetting(kDb, QStringLiteral("ExePath")));
    }

    void connectionStringIsBuiltExactly()
    {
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
        QVERIFY(!ConnectDatabase());
        QCOMPARE(DbConnectString,
                 QStringLiteral("uid=sa;pwd=;driver={SQL Server}; server=nowhere;database=OLJHJZN_HH"));
        QCOMPARE(DbConn->ConnectionTimeout, 20);
        QCOMPARE(DbConn->CursorLocation, 3);
    }

    void errorEntryText()
    {
        db::ErrorEntry e{QStringLiteral("Login failed for user 'sa'."), 18456, QStringLiteral("src"),
                         QStringLiteral("28000")};
        QCOMPARE(connectErrorText(QStringLiteral("desc"), e),
                 QStringLiteral("desc\r\nLogin failed for user 'sa'. (18456 (\r\nsrc )28000 )\r\n"));
    }
};

QTEST_MAIN(TestSettings)
#include "test_settings.moc"

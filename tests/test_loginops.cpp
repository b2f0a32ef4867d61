// The launcher's statements as they reach the embedded server: the checks
// with their values quoted once, the launch context with its defaults, and
// the exact statements, in order, of a launch and of the management entry
// driven from the real main window.

#include "core/login.h"
#include "data/settings.h"
#include "engine/server.h"
#include "launcher/frmkeldan.h"
#include "launcher/platform.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace keldan;

namespace {


} // namespace

class TestLoginOps : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempEnv> env;
    std::unique_ptr<test::ScriptedPrompter> prompts;
    QStringList log;
    QTemporaryDir exeDir;

    // The statements sent since the log was last cleared, reads unwrapped
    // from their COMMON_SP call.
    QStringList sent() const { return test::unwrapStatements(log); }

    static QString userWhere(const QString& user)
    {
        return QStringLiteral(" WHERE comp_cd = 'A' and sawon = '%1'").arg(user);
    }

private slots:
    void init()
    {
        env = std::make_unique<test::TempEnv>();
        QVERIFY(env->makeServer());
        test::recordStatements(&log);
        env->exec({
            "INSERT INTO company (comp_cd, comp_nm) VALUES ('A', '가나상사')",
            "INSERT INTO department (comp_cd, deptcd, deptnms) VALUES ('A', 'D10', '총무부')",
            "INSERT INTO human (comp_cd, sawon, kornm, deptcd) VALUES ('A', '10001', '김철수', 'D10')",
            "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES ('A', '10001', 'PW1', 'N')",
            "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES ('A', '90001', 'ADMIN', 'Y')",
            "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES ('A', 'O''N', 'X', NULL)",
            "INSERT INTO sysinfo (sysmodule, module_knm, module_enm) VALUES ('ACC', '회계', 'Accounting')",
            "INSERT INTO pgminfo (program_id, program_nm, use_yn, exepgm_yn, sysmodule) VALUES ('ACC010', '전표', 'Y', 'Y', 'ACC')",
            "INSERT INTO pgmgrant (comp_cd, sawon, program_id, save_yn) VALUES ('A', '10001', 'ACC010', 'Y')",
        });
        test::session().exeFolder = exeDir.path() + QLatin1Char('/');
        prompts = std::make_unique<test::ScriptedPrompter>();
        log.clear();
    }

    void cleanup()
    {
        prompts.reset();
        env.reset();
    }

    // Each check sends its one statement with the values as given (a quote
    // doubled once, nothing capitalised) and returns the database's form, or the
    // last argument in capitals.
    void checks_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("value");

        QTest::newRow("company") << "company" << QStringList{"A"}
                                 << "SELECT comp_cd + ' : ' + comp_nm FROM company WHERE comp_cd = 'A'" << true
                                 << "A : 가나상사";
        QTest::newRow("company not found")
            << "company" << QStringList{"z"} << "SELECT comp_cd + ' : ' + comp_nm FROM company WHERE comp_cd = 'z'"
            << false << "Z";
        QTest::newRow("user with a quote")
            << "user" << QStringList{"A", "O'N"} << "SELECT sawon FROM sysuser" + userWhere("O''N") << true << "O'N";
        QTest::newRow("user not found") << "user" << QStringList{"A", "x1'"}
                                        << "SELECT sawon FROM sysuser" + userWhere("x1''") << false << "X1'";
        QTest::newRow("password") << "password" << QStringList{"A", "10001", "PW1"}
                                  << "SELECT isnull(password,' ') FROM sysuser" + userWhere("10001")
                                         + " and password = 'PW1'"
                                  << true << "PW1";
        QTest::newRow("password with a quote")
            << "password" << QStringList{"A", "10001", "p' OR '1'='1"}
            << "SELECT isnull(password,' ') FROM sysuser" + userWhere("10001") + " and password = 'p'' OR ''1''=''1'"
            << false << "P' OR '1'='1";
    }

    void checks()
    {
        QFETCH(QString, which);
        QFETCH(QStringList, args);
        QFETCH(QString, statement);
        QFETCH(bool, found);
        QFETCH(QString, value);

        core::CheckResult result;
        if (which == QLatin1String("company"))
            result = core::CheckCompany(test::session(), args[0]);
        else if (which == QLatin1String("user"))
            result = core::CheckUser(test::session(), args[0], args[1]);
        else
            result = core::CheckPassword(test::session(), args[0], args[1], args[2]);
        QCOMPARE(sent(), QStringList{statement});
        QCOMPARE(result.found, found);
        QCOMPARE(result.value, value);
    }

    void loginContext()
    {
        const QDate day(2026, 3, 5);

        // No human row, a NULL flag: the defaults, the flag as the database
        // turns it.
        std::optional<core::LoginContext> c = core::ReadLoginContext(test::session(), "A", "O'N", day);
        QVERIFY(c);
        QCOMPARE(c->SysMag, QStringLiteral("N"));
        QCOMPARE(c->LoginName, QStringLiteral("관리자"));
        QCOMPARE(c->LoginDept, QStringLiteral(" "));
        QCOMPARE(c->ConnDate, QStringLiteral("2026-03-05"));

        c = core::ReadLoginContext(test::session(), "A", "10001", day);
        QVERIFY(c);
        QCOMPARE(c->LoginName, QStringLiteral("김철수"));
        QCOMPARE(c->LoginDept, QStringLiteral("총무부"));

        // A user row gone: nothing, and the name is not looked up.
        log.clear();
        QVERIFY(!core::ReadLoginContext(test::session(), "A", "55555", day));
        QCOMPARE(sent().size(), 1);
    }

    // From Enter in the system field to the process start: the system check,
    // the four checks again, the manager flag and the employee, each once,
    // in this order and with these texts.
    void statementsOfALaunch()
    {
        QFile module(engine::ServerAdmin::shareFolder(env->serversRoot(), QStringLiteral("127.0.0.1"))
                     + QStringLiteral("/ACC.exe"));
        QVERIFY(module.open(QIODevice::WriteOnly));
        module.write("#!/bin/sh\nexit 0\n");
        module.close();

        test::RecordingStarter starter;
        test::ThrowingEnder ender;
        frmKELDAN w(test::session());
        test::showActive(&w);
        for (auto [field, text] :
             {std::pair<QWidget*, const char*>{w.comCompany, "A"}, {w.txtUserID, "10001"}, {w.txtPassword, "PW1"}}) {
            test::typeOver(field, QString::fromUtf8(text));
            QTest::keyClick(field, Qt::Key_Return);
        }
        QCOMPARE(QApplication::focusWidget(), w.comSystem);
        test::typeOver(w.comSystem, QStringLiteral("ACC"));
        log.clear();
        QVERIFY_THROWS_EXCEPTION(ProgramEnded, QTest::keyClick(w.comSystem, Qt::Key_Return));

        const QString flag = "SELECT isnull(sysmng_yn,'N') FROM sysuser" + userWhere("10001");
        const QString check = "SELECT a.sysmodule, isnull(a.module_knm,' ') FROM sysinfo a, pgminfo b, pgmgrant c"
                              " WHERE a.sysmodule = b.sysmodule and b.program_id = c.program_id"
                              "      AND c.comp_cd = 'A' and c.sawon = '10001' and a.sysmodule = 'ACC'"
                              " AND b.use_yn = 'Y'";
        const QStringList expected{
            flag,
            check,
            "SELECT comp_cd + ' : ' + comp_nm FROM company WHERE comp_cd = 'A'",
            "SELECT sawon FROM sysuser" + userWhere("10001"),
            "SELECT isnull(password,' ') FROM sysuser" + userWhere("10001") + " and password = 'PW1'",
            flag,
            check,
            "SELECT isnull(a.sysmng_yn,'N')  FROM sysuser a WHERE a.comp_cd = 'A' and a.sawon = '10001'",
            "SELECT isnull(rtrim(a.kornm),' '), isnull(rtrim(b.deptnms),' ')  FROM human a, department b"
            " WHERE a.Comp_cd = b.Comp_cd And a.Deptcd = b.Deptcd      AND a.comp_cd = 'A' and a.sawon = '10001'",
        };
        QCOMPARE(sent(), expected);
        QCOMPARE(starter.started.size(), 1);
    }

    // Entering the system field as a manager reads the flag and every system;
    // the label then checks the login again and reads the flag its own way.
    void statementsOfTheManagementEntry()
    {
        frmKELDAN w(test::session());
        bool popped = false;
        w.popupMenu = [&](QMenu*) { popped = true; };
        test::showActive(&w);
        test::typeOver(w.comCompany, QStringLiteral("A"));
        test::typeOver(w.txtUserID, QStringLiteral("90001"));
        test::typeOver(w.txtPassword, QStringLiteral("ADMIN"));
        log.clear();
        w.comSystem->setFocus();
        QTRY_VERIFY(w.lblSysMng->isVisible());
        w.lblSysMng_Click();
        QVERIFY(popped);

        const QStringList expected{
            "SELECT isnull(sysmng_yn,'N') FROM sysuser" + userWhere("90001"),
            "SELECT sysmodule, isnull(module_knm,' ') FROM sysinfo ORDER BY 1",
            "SELECT comp_cd + ' : ' + comp_nm FROM company WHERE comp_cd = 'A'",
            "SELECT sawon FROM sysuser" + userWhere("90001"),
            "SELECT isnull(password,' ') FROM sysuser" + userWhere("90001") + " and password = 'ADMIN'",
            "SELECT isnull(sysmng_yn,'N')  FROM sysuser " + userWhere("90001"),
        };
        QCOMPARE(sent(), expected);
        QVERIFY(prompts->shown.isEmpty());
    }
};

QTEST_MAIN(TestLoginOps)
#include "test_loginops.moc"

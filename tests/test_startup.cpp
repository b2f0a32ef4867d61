// Start-up: the reconnect line, the recovery dialogue, the main window, and
// the launch from a program folder the user cannot write.

#include "data/databasemodules.h"
#include "data/settings.h"
#include "engine/server.h"
#include "launcher/artworkdata.h"
#include "launcher/frmkeldan.h"
#include "launcher/globalum.h"
#include "launcher/platform.h"
#include "tests/support/testsupport.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace keldan;

namespace {

// The settings group in which the connection values (UserID, Password, ServerIP, Dbname, ExePath)
// are saved and read back.
const QString kDb = QStringLiteral("DBinfo");

using test::RecordingStarter;
using test::ThrowingEnder;

// Passes "<absent>" as the fallback, so a key that was never saved reads as "<absent>" while a
// saved empty value reads as an empty string; the ",,," row of recoveryEnds relies on telling
// these apart.
QString stored(const char* key)
{
    return settings::GetSetting(kDb, QLatin1String(key), QStringLiteral("<absent>"));
}

// Runs Main and tells whether it ended the program.
bool mainEnds(std::unique_ptr<frmKELDAN>& window)
{
    // The ender is held for the whole call to Main, so a request to end the program comes back
    // here as ProgramEnded and is caught below, not as a real exit.
    ThrowingEnder ender;
    try {
        // The window takes ownership of what Main returns; when Main ends the program, reset is
        // never reached and the window stays empty.
        window.reset(Main(test::session()));
        return false;
    } catch (const ProgramEnded&) {
        return true;
    }
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parser_data()
    {
        // Each row gives the typed line, whether it should parse, and the four fields expected in
        // the order noted below.
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("values"); // user, password, server, database

        QTest::newRow("plain") << "sa,tulip,127.0.0.1,OLJHJZN_HH" << true
                               << QStringList{"sa", "tulip", "127.0.0.1", "OLJHJZN_HH"};
        // Blanks before a comma stay, blanks after it go; the end of the
        // line is trimmed; the first field keeps its leading blanks.
        QTest::newRow("blanks around commas")
            << " sa , tulip ,  srv ,  db  " << true << QStringList{" sa ", "tulip ", "srv ", "db"};
        // Only the first three commas split; everything after the third, commas included, becomes
        // the database name, so "u,p,s,d,x" yields "d,x".
        QTest::newRow("four commas") << "u,p,s,d,x" << true << QStringList{"u", "p", "s", "d,x"};
        // An address with its port, as SQL Server's tools write it, stays
        // whole; only digits right after its comma are a port.
        QTest::newRow("server with port")
            << "sa,tulip,SRV,1533,OLJHJZN_HH" << true << QStringList{"sa", "tulip", "SRV,1533", "OLJHJZN_HH"};
        QTest::newRow("named instance") << "sa,tulip,SRV\\ERP,OLJHJZN_HH" << true
                                        << QStringList{"sa", "tulip", "SRV\\ERP", "OLJHJZN_HH"};
        // The blank after the comma means "1533" is not taken as a port, so it joins the database
        // field; its leading blank goes by the rule above, giving "1533,d".
        QTest::newRow("no port: blank") << "u,p,s, 1533,d" << true << QStringList{"u", "p", "s", "1533,d"};
        // Three commas are enough: the line parses into four empty fields.
        QTest::newRow("three commas alone") << ",,," << true << QStringList{"", "", "", ""};
        // Fewer than three commas fails to parse.
        QTest::newRow("two commas") << "u,p,s" << false << QStringList();
        QTest::newRow("no comma") << "hello" << false << QStringList();
    }

    void parser()
    {
        QFETCH(QString, line);
        QFETCH(bool, ok);
        QFETCH(QStringList, values);

        // A fresh environment per row keeps one row's saved values out of the next, so the
        // "<absent>" check for failing rows sees only its own row.
        test::TempEnv env;
        DbSettings parsed;
        QCOMPARE(ParseReconnectInput(line, parsed), ok);
        if (ok) {
            QCOMPARE((QStringList{parsed.userID, parsed.password, parsed.serverIP, parsed.dbName}), values);
            // Parsing also saves: the stored copies must equal both the expected fields and what
            // went into parsed.
            QCOMPARE((QStringList{stored("UserID"), stored("Password"), stored("ServerIP"), stored("Dbname")}), values);
        } else {
            // Nothing is saved by a line that does not parse.
            QCOMPARE(stored("UserID"), QStringLiteral("<absent>"));
        }
    }

    void recoveryEnds_data()
    {
        // typed is what the scripted input box returns, with a null string standing for Cancel;
        // lastMessage is the final message Main shows before it ends.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("lastMessage");
        const QString bye =
            QStringLiteral("시스템을 종료합니다 !!! 입력사항 확인이 필요하시면 전산실로 연락하시기 바랍니다.");
        QTest::newRow("cancel") << QString() << bye;
        QTest::newRow("blanks") << QStringLiteral("   ") << bye;
        QTest::newRow("two commas") << QStringLiteral("sa,tulip,127.0.0.1")
                                    << QStringLiteral("데이터베이스 정보입력 실패 !!! 전산실 확인요망");
        // ",,," parses into four empty fields, so a reconnect is attempted with them and fails,
        // which gives the connection failure message instead of the input failure one.
        QTest::newRow("retry fails") << QStringLiteral(",,,")
                                     << QStringLiteral("데이터베이스 접속 실패 !!! 전산실 연락바람");
    }

    void recoveryEnds()
    {
        QFETCH(QString, typed);
        QFETCH(QString, lastMessage);

        test::TempEnv env;
        test::ScriptedPrompter prompts;
        InitDbSettings();
        // The address is overwritten after InitDbSettings so the first connection fails and Main
        // opens the reconnect input box.
        settings::SaveSetting(kDb, QStringLiteral("ServerIP"), QStringLiteral("10.9.9.9"));
        prompts.inputs << typed;

        std::unique_ptr<frmKELDAN> window;
        // Every row, including a successful parse, is expected to end the program.
        QVERIFY(mainEnds(window));

        // The input box offers the values that failed, password in clear.
        const auto input = std::find_if(prompts.shown.begin(), prompts.shown.end(),
                                        [](const auto& s) { return s.input; });
        QVERIFY(input != prompts.shown.end());
        QCOMPARE(input->text,
                 QStringLiteral("데이터베이스 접속실패! LoginID,Password,ServerIP,DBname을 순서대로 입력해 주십시오"));
        QCOMPARE(input->title, QStringLiteral("데이터베이스 재접속"));
        // The default text is the saved user, password, server and database that failed, with the
        // address from above; the other three values come from InitDbSettings.
        QCOMPARE(input->defaultText, QStringLiteral("sa,tulip,10.9.9.9,OLJHJZN_HH"));
        QCOMPARE(input->left, 200);
        QCOMPARE(input->top, 8300);

        QCOMPARE(prompts.shown.last().text, lastMessage);
        QCOMPARE(prompts.shown.last().style, 16);
        QCOMPARE(prompts.shown.last().title, QStringLiteral("System Error"));
        // Only ",,," parses and is saved, so only that row leaves an empty ServerIP; the others
        // keep the address set before Main ran.
        if (typed == QLatin1String(",,,"))
            QCOMPARE(stored("ServerIP"), QString());
        else
            QCOMPARE(stored("ServerIP"), QStringLiteral("10.9.9.9"));
    }

    void recoveryConnects()
    {
        test::TempEnv env;
        // A working server exists, but the database name set below does not, so the first
        // connection attempt fails and the input box appears.
        QVERIFY(env.makeServer());
        test::resetSession();
        test::ScriptedPrompter prompts;
        settings::SaveSetting(kDb, QStringLiteral("Dbname"), QStringLiteral("NO_SUCH_DB"));
        // The typed line has blanks after the commas and at its end; parsing trims these, so
        // "OLJHJZN_HH " is saved as "OLJHJZN_HH".
        prompts.inputs << QStringLiteral("sa, tulip, 127.0.0.1, OLJHJZN_HH ");

        std::unique_ptr<frmKELDAN> window;
        // This time Main returns a visible window, with the session's connection open, instead of
        // ending.
        QVERIFY(!mainEnds(window));
        QVERIFY(window && window->isVisible());
        QCOMPARE(stored("Dbname"), QStringLiteral("OLJHJZN_HH"));
        QVERIFY(test::session().connection().isOpen());
    }

    // The artwork compiled into the launcher shows the pictures of
    // launcher/artwork pixel for pixel.
    void artworkMatchesItsPictures()
    {
        // When KELDAN_SOURCE_DIR is unset the folder becomes "/launcher/artwork/", the images load
        // as null, and the check below fails naming the file.
        const QString folder = qEnvironmentVariable("KELDAN_SOURCE_DIR") + QLatin1String("/launcher/artwork/");
        const struct {
            const char* file;
            const artwork::PackedPicture& packed;
        } pictures[] = {{"background.png", artwork::background},
                        {"decoration.png", artwork::decoration},
                        {"password.png", artwork::password}};
        for (const auto& p : pictures) {
            const QImage packed = p.packed.image();
            // The source is converted to the packed image's format so the comparison looks at
            // pixels, not at how each file happens to store them.
            const QImage source = QImage(folder + QLatin1String(p.file)).convertToFormat(packed.format());
            QVERIFY2(!source.isNull(), p.file);
            QVERIFY2(packed == source, p.file);
        }
    }

    // Installed where this user cannot write the program folder, the
    // launcher keeps the module in the per-user folder and starts it there.
    void launchFromThePerUserModuleFolder()
    {
        test::TempEnv env;
        QVERIFY(env.makeServer());
        // Company A, a manager login 90001 with password ADMIN, and one system ACC are seeded so
        // LaunchSystem passes its checks.
        env.exec({QStringLiteral("INSERT INTO company (comp_cd, comp_nm) VALUES ('A', '첫째 회사')"),
                  QStringLiteral(
                      "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES ('A', '90001', 'ADMIN', 'Y')"),
                  QStringLiteral(
                      "INSERT INTO sysinfo (sysmodule, module_knm, module_enm) VALUES ('ACC', '회계', 'Accounting')")});
        // A small shell script placed as ACC.exe in the server's share folder serves as the module
        // the launcher copies.
        QFile module(engine::ServerAdmin::shareFolder(env.serversRoot(), QStringLiteral("127.0.0.1"))
                     + QStringLiteral("/ACC.exe"));
        QVERIFY(module.open(QIODevice::WriteOnly));
        module.write("#!/bin/sh\nexit 0\n");
        module.close();
        // The session's program folder is pointed at a folder this user cannot write, forcing the
        // launcher to use the per-user module folder instead.
        test::session().exeFolder = test::unwritableFolder(env.path());
        test::ScriptedPrompter prompts;
        RecordingStarter starter;
        ThrowingEnder ender;

        frmKELDAN w(test::session());
        w.comCompany->setEditText(QStringLiteral("A : 첫째 회사"));
        w.txtUserID->setText(QStringLiteral("90001"));
        w.txtPassword->setText(QStringLiteral("ADMIN"));
        // The system entry carries blanks and a name in parentheses; the ExePath check below
        // expects only the code ACC to be taken from it.
        w.comSystem->setEditText(QStringLiteral("  ACC( 회계) "));
        // Launching ends the program after starting the module, which arrives as ProgramEnded
        // through the ender.
        QVERIFY_THROWS_EXCEPTION(ProgramEnded, w.LaunchSystem());

        const QString perUser = env.path() + QStringLiteral("/data/keldan/modules/ACC.exe");
        QCOMPARE(prompts.texts(), QStringList());
        // Exactly one start is recorded, at the per-user copy, and that copy must be executable.
        QCOMPARE(starter.started, QStringList{perUser});
        QVERIFY(QFileInfo(perUser).isExecutable());
        QCOMPARE(stored("ExePath"), QStringLiteral("ACC"));
        // The session outlives this test, so its program folder is cleared for the tests after it.
        test::session().exeFolder.clear();
    }

    void workingSettingsShowTheWindowQuietly()
    {
        test::TempEnv env;
        QVERIFY(env.makeServer());
        // Company B is inserted before A; the window still shows A first, so the choice does not
        // follow insertion order.
        env.exec({QStringLiteral("INSERT INTO company (comp_cd, comp_nm) VALUES ('B', '둘째 회사')"),
                  QStringLiteral("INSERT INTO company (comp_cd, comp_nm) VALUES ('A', '첫째 회사')")});
        // A reset session makes Main connect afresh with the settings of this environment.
        test::resetSession();
        test::ScriptedPrompter prompts;

        std::unique_ptr<frmKELDAN> window;
        QVERIFY(!mainEnds(window));
        // Working settings show no message and no input box at all.
        QVERIFY(prompts.shown.isEmpty());
        QCOMPARE(window->windowTitle(), QStringLiteral(" User Management System"));
        window->activateWindow();
        // The window is activated and waited on so that focusWidget reports the real focus.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QCOMPARE(QApplication::focusWidget(), window->comCompany);
        QCOMPARE(window->comCompany->currentText(), QStringLiteral("A : 첫째 회사"));
        QCOMPARE(window->comCompany->lineEdit()->selectedText(), QStringLiteral("A : 첫째 회사"));
        QCOMPARE(window->txtUserID->maxLength(), 5);
        QCOMPARE(window->txtPassword->maxLength(), 10);
        QCOMPARE(window->txtPassword->echoMode(), QLineEdit::Password);
        window->txtPassword->setText(QStringLiteral("PW"));
        // Two typed characters show as two asterisks; the field is cleared again afterwards.
        QCOMPARE(window->txtPassword->displayText(), QStringLiteral("**"));
        window->txtPassword->clear();
        QVERIFY(!window->lblSysMng->isVisible());
        QCOMPARE(window->ImgPw->pixmap().size(), QSize(39, 39));
        QVERIFY(!window->Picture2->pixmap().isNull());
        // The program folder ends with '/', so file names can be appended to it directly.
        QVERIFY(test::session().exeFolder.endsWith(QLatin1Char('/')));
        // Tab order: company, user ID, password, system.
        for (QWidget* next : {static_cast<QWidget*>(window->txtUserID), static_cast<QWidget*>(window->txtPassword),
                              static_cast<QWidget*>(window->comSystem)}) {
            // Each Tab press must move focus to the next widget in the listed order.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"

// The login road on the real main window: the Enter walk, the system list,
// the launch with its hand-off, and failures along the way.

#include "data/databasemodules.h"
#include "data/settings.h"
#include "engine/server.h"
#include "launcher/frmkeldan.h"
#include "launcher/globalum.h"
#include "launcher/platform.h"
#include "manage/screenframe.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace keldan;

namespace {

using test::RecordingStarter;
using test::ThrowingEnder;

// Every box in these tests is expected to carry this title, leading blank included; companyField
// checks it against the first error box.
const QString kCaption = QStringLiteral(" User Management System");

} // namespace

// Each test drives a real frmKELDAN by keys and focus against a fresh server. Boxes land in a
// ScriptedPrompter, so the tests read back their text, style and title instead of answering
// dialogs.
class TestLogin : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempEnv> env;
    // Created before the window and reset after it. Tests call clear() between steps so that each
    // texts() check sees only the boxes of its own step.
    std::unique_ptr<test::ScriptedPrompter> prompts;
    // Built in init on test::session(), after the fixture rows and exeFolder are in place, so its
    // company list already holds A and B.
    std::unique_ptr<frmKELDAN> w;
    // A member rather than a per-test folder, so the same directory serves as exeFolder for every
    // test in the run; aRealModuleStarts points the session elsewhere.
    QTemporaryDir exeDir;

    // Users: 10001 is ordinary, with all four programs granted. 90001 is a manager flagged 'Y'
    // whose department D99 has no department row. 20002 is flagged 'y' and has no human row. Of
    // the granted programs, only the two ACC ones are in use ('N' and NULL elsewhere), so 10001
    // sees ACC alone. SAL has a NULL Korean name. D10's name carries trailing blanks that the
    // hand-off trims.
    void fixture()
    {
        env->exec({
            "INSERT INTO company (comp_cd, comp_nm) VALUES ('A', '가나상사')",
            "INSERT INTO company (comp_cd, comp_nm) VALUES ('B', '다라물산')",
            "INSERT INTO department (comp_cd, deptcd, deptnms) VALUES ('A', 'D10', '총무부  ')",
            "INSERT INTO human (comp_cd, sawon, kornm, deptcd, outdt) VALUES ('A', '10001', '김철수', 'D10', ' ')",
            "INSERT INTO human (comp_cd, sawon, kornm, deptcd, outdt) VALUES ('A', '90001', '박관리', 'D99', NULL)",
            "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES ('A', '10001', 'PW1', 'N')",
            "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES ('A', '90001', 'ADMIN', 'Y')",
            "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES ('A', '20002', 'LOW', 'y')",
            "INSERT INTO sysinfo (sysmodule, module_knm, module_enm) VALUES ('ACC', '회계', 'Accounting')",
            "INSERT INTO sysinfo (sysmodule, module_knm, module_enm) VALUES ('HRMS', '인사', 'Human resources')",
            "INSERT INTO sysinfo (sysmodule, module_knm, module_enm) VALUES ('SAL', NULL, 'Sales')",
            "INSERT INTO pgminfo (program_id, program_nm, use_yn, exepgm_yn, sysmodule) VALUES ('ACC010', '전표', 'Y', 'Y', 'ACC')",
            "INSERT INTO pgminfo (program_id, program_nm, use_yn, exepgm_yn, sysmodule) VALUES ('ACC020', '원장', 'Y', 'Y', 'ACC')",
            "INSERT INTO pgminfo (program_id, program_nm, use_yn, exepgm_yn, sysmodule) VALUES ('HRM010', '인사카드', 'N', 'Y', 'HRMS')",
            "INSERT INTO pgminfo (program_id, program_nm, use_yn, exepgm_yn, sysmodule) VALUES ('SAL010', '수주', NULL, 'Y', 'SAL')",
            "INSERT INTO pgmgrant (comp_cd, sawon, program_id, save_yn) VALUES ('A', '10001', 'ACC010', 'Y')",
            "INSERT INTO pgmgrant (comp_cd, sawon, program_id, save_yn) VALUES ('A', '10001', 'ACC020', 'Y')",
            "INSERT INTO pgmgrant (comp_cd, sawon, program_id, save_yn) VALUES ('A', '10001', 'HRM010', 'Y')",
            "INSERT INTO pgmgrant (comp_cd, sawon, program_id, save_yn) VALUES ('A', '10001', 'SAL010', 'Y')",
        });
    }

    QString shareFile(const QString& code) const
    {
        return engine::ServerAdmin::shareFolder(env->serversRoot(), QStringLiteral("127.0.0.1")) + QLatin1Char('/')
               + code + QLatin1String(".exe");
    }

    // Writes a shell script that exits 0 unless content is given, and adds owner-execute so
    // aRealModuleStarts can run it. A failed QVERIFY here returns only from this helper, though
    // the test is still marked failed.
    void putModule(const QString& code, const QByteArray& content = "#!/bin/sh\nexit 0\n")
    {
        QFile f(shareFile(code));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    }

    // Enter is what moves the panel on and runs each field's check, so most tests send it rather
    // than setting focus.
    void enter(QWidget* field) { QTest::keyClick(field, Qt::Key_Return); }

    // Replaces the field's whole text through test::typeOver, so earlier input never mixes with
    // the new text.
    void type(QWidget* field, const QString& text) { test::typeOver(field, text); }

    // Walks the panel with Enter up to the system field.
    void loginAs(const QString& comp, const QString& user, const QString& password)
    {
        type(w->comCompany, comp);
        enter(w->comCompany);
        type(w->txtUserID, user);
        enter(w->txtUserID);
        type(w->txtPassword, password);
        // Nothing is checked here; when all three values are right, focus ends on comSystem, as
        // enterWalkMessagesAndFocus shows.
        enter(w->txtPassword);
    }

    // Reads back the entries of the system list as shown, padding included.
    QStringList systemList() const { return test::listEntries(w->comSystem); }

private Q_SLOTS:
    // Every test gets a new server and fixture. exeFolder is set before the window exists. The
    // test waits for the window to become active because focus checks and key clicks need it to
    // have focus.
    void init()
    {
        env = std::make_unique<test::TempEnv>();
        QVERIFY(env->makeServer());
        fixture();
        test::session().exeFolder = exeDir.path() + QLatin1Char('/');
        prompts = std::make_unique<test::ScriptedPrompter>();
        w = std::make_unique<frmKELDAN>(test::session());
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }

    // The shown hook is cleared first so that the one set in
    // passwordScreenReturnsIntoAnEnteredPasswordBox cannot close screens in later tests. Teardown
    // runs in the reverse order of init: window, then prompter, then server.
    void cleanup()
    {
        ScreenFrame::setShownHook({});
        w.reset();
        prompts.reset();
        env.reset();
    }

    // The first company in the list is chosen with focus on it. An unknown code gives the
    // "exactly" message as an error box (style 16), while a blank entry gives the plain "select"
    // message.
    void companyField()
    {
        QCOMPARE(QApplication::focusWidget(), w->comCompany);
        QCOMPARE(w->comCompany->currentText(), QStringLiteral("A : 가나상사"));
        QCOMPARE(w->comCompany->count(), 2);

        // Only the first character is the code; what follows is never compared.
        type(w->comCompany, QStringLiteral("Bxyz"));
        enter(w->comCompany);
        QCOMPARE(w->comCompany->currentText(), QStringLiteral("B : 다라물산"));
        QCOMPARE(QApplication::focusWidget(), w->txtUserID);
        QVERIFY(prompts->shown.isEmpty());

        type(w->comCompany, QStringLiteral("z"));
        enter(w->comCompany);
        QCOMPARE(prompts->texts(), QStringList{QStringLiteral("회사(Company)를 정확히 선택(입력)해 주십시오! ")});
        QCOMPARE(prompts->shown[0].style, 16);
        QCOMPARE(prompts->shown[0].title, kCaption);
        // After a failed check the field keeps the typed text, uppercased, rather than going back
        // to a list entry.
        QCOMPARE(w->comCompany->currentText(), QStringLiteral("Z"));
        QCOMPARE(QApplication::focusWidget(), w->comCompany);

        prompts->clear();
        type(w->comCompany, QStringLiteral("  "));
        enter(w->comCompany);
        QCOMPARE(prompts->texts(), QStringList{QStringLiteral("회사(Company)를 선택(입력)해 주십시오! ")});
    }

    // At each field, Enter on an empty value and Enter on a wrong value each give their own
    // message. In both cases focus stays and the wrong text is kept for editing.
    void enterWalkMessagesAndFocus()
    {
        type(w->comCompany, QStringLiteral("A"));
        enter(w->comCompany);

        enter(w->txtUserID);
        type(w->txtUserID, QStringLiteral("99999"));
        enter(w->txtUserID);
        QCOMPARE(prompts->texts(),
                 (QStringList{QStringLiteral("사용자 아이디를 입력해 주십시오! "),
                              QStringLiteral("사용자 아이디를 정확히 입력해 주십시오! (회사,사용자 아이디 체크)")}));
        QCOMPARE(QApplication::focusWidget(), w->txtUserID);
        QCOMPARE(w->txtUserID->text(), QStringLiteral("99999"));

        prompts->clear();
        type(w->txtUserID, QStringLiteral("10001"));
        enter(w->txtUserID);
        QCOMPARE(QApplication::focusWidget(), w->txtPassword);

        enter(w->txtPassword);
        type(w->txtPassword, QStringLiteral("nope"));
        enter(w->txtPassword);
        QCOMPARE(prompts->texts(), (QStringList{QStringLiteral("비밀번호(Password)를 입력해 주십시오! "),
                                                QStringLiteral("비밀번호(Password)를 정확히 입력해 주십시오! ")}));
        QCOMPARE(QApplication::focusWidget(), w->txtPassword);

        // The database compares without regard to case; the field takes the
        // stored form.
        prompts->clear();
        type(w->txtPassword, QStringLiteral("pw1"));
        enter(w->txtPassword);
        QVERIFY(prompts->shown.isEmpty());
        QCOMPARE(w->txtPassword->text(), QStringLiteral("PW1"));
        QCOMPARE(QApplication::focusWidget(), w->comSystem);
    }

    // Leaving by Tab only uppercases the text; no check runs, so no box appears.
    void leavingTextFieldsCapitalises()
    {
        type(w->txtUserID, QStringLiteral("ab1"));
        QTest::keyClick(w->txtUserID, Qt::Key_Tab);
        QCOMPARE(w->txtUserID->text(), QStringLiteral("AB1"));
        QCOMPARE(QApplication::focusWidget(), w->txtPassword);
        QVERIFY(prompts->shown.isEmpty());
    }

    // A manager sees every sysinfo row. The code is right-aligned in five characters ("  ACC", "
    // HRMS"), and a NULL Korean name leaves the parentheses with only blanks. lblSysMng is shown
    // only for a manager.
    void systemLists()
    {
        loginAs(QStringLiteral("A"), QStringLiteral("90001"), QStringLiteral("ADMIN"));
        QCOMPARE(systemList(), (QStringList{QStringLiteral("  ACC( 회계) "), QStringLiteral(" HRMS( 인사) "),
                                            QStringLiteral("  SAL(  ) ")}));
        QVERIFY(w->lblSysMng->isVisible());

        // An ordinary user sees the systems of granted programs in use, once.
        type(w->txtUserID, QStringLiteral("10001"));
        type(w->txtPassword, QStringLiteral("PW1"));
        w->comSystem->setFocus();
        QCOMPARE(systemList(), QStringList{QStringLiteral("  ACC( 회계) ")});
        QVERIFY(!w->lblSysMng->isVisible());

        // A flag stored as 'y' is no manager.
        type(w->txtUserID, QStringLiteral("20002"));
        w->comSystem->setFocus();
        QCOMPARE(systemList(), QStringList());
        QVERIFY(!w->lblSysMng->isVisible());
        // With the list empty, even a code the database knows is refused with the exact-system
        // message.
        type(w->comSystem, QStringLiteral("ACC"));
        enter(w->comSystem);
        QCOMPARE(prompts->texts(), QStringList{QStringLiteral("시스템을 정확히 입력해 주십시오! ")});
    }

    // RecordingStarter notes the path instead of starting a process. ThrowingEnder turns the
    // launcher's end into a ProgramEnded exception, which the test catches to check the exit code.
    void launchWritesTheHandOffAndEnds()
    {
        putModule(QStringLiteral("ACC"));
        RecordingStarter starter;
        ThrowingEnder ender;
        loginAs(QStringLiteral("A"), QStringLiteral("10001"), QStringLiteral("PW1"));
        // A typed code: the check gets the first five characters as they
        // stand, the hand-off the code trimmed.
        type(w->comSystem, QStringLiteral("  ACC"));
        bool ended = false;
        try {
            enter(w->comSystem);
        } catch (const ProgramEnded& e) {
            ended = true;
            QCOMPARE(e.exitCode, 0);
        }
        // On failure the message joins every box text with '|', so a refused launch shows why it
        // stopped.
        QVERIFY2(ended, qPrintable(prompts->texts().join(QLatin1Char('|'))));
        // The path started is in exeFolder, not the share folder, and the file exists there
        // afterwards, so the launch placed the module there before starting it.
        QCOMPARE(starter.started, QStringList{test::session().exeFolder + QStringLiteral("ACC.exe")});
        QVERIFY(QFile::exists(test::session().exeFolder + QStringLiteral("ACC.exe")));

        QSettings ini(settings::filePath(), QSettings::IniFormat);
        QCOMPARE(ini.value("Login/CompCD").toString(), QStringLiteral("A"));
        QCOMPARE(ini.value("Login/ConnDate").toString(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(ini.value("Login/LoginDept").toString(), QStringLiteral("총무부"));
        QCOMPARE(ini.value("Login/LoginID").toString(), QStringLiteral("10001"));
        QCOMPARE(ini.value("Login/LoginName").toString(), QStringLiteral("김철수"));
        QCOMPARE(ini.value("Login/SysMag").toString(), QStringLiteral("N"));
        QCOMPARE(ini.value("DBinfo/ExePath").toString(), QStringLiteral("ACC"));
        // The hand-off holds the trimmed department name, the trimmed code and the manager flag
        // 'N', and never the password.
        QVERIFY(!ini.contains("Login/Password"));
    }

    // The code that counts is the one typed: a list never completes it to
    // a longer code that begins the same way.
    void typedSystemCodeIsTheOneLaunched_data()
    {
        // Typed text is lowercase and the launched code uppercase. "hr" must start HR even though
        // HRMGT and HRMS begin the same way. "hrm" is no code at all, only the beginning of two,
        // so it is refused and nothing starts.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("launched");
        QTest::newRow("code of a longer one") << "hr"
                                              << "HR";
        QTest::newRow("code of three beside a longer") << "sal"
                                                       << "SAL";
        QTest::newRow("beginning of two others") << "hrm"
                                                 << "";
    }

    void typedSystemCodeIsTheOneLaunched()
    {
        QFETCH(QString, typed);
        QFETCH(QString, launched);
        // Only module_knm is given for these rows. Every code gets a share file, so the typed code
        // alone decides what starts.
        env->exec({"INSERT INTO sysinfo (sysmodule, module_knm) VALUES ('HR', '인사'), ('HRMGT', '인사관리'),"
                   " ('SALES', '영업')"});
        for (const QString code : {"HR", "HRMGT", "HRMS", "SAL", "SALES"})
            putModule(code);
        RecordingStarter starter;
        ThrowingEnder ender;
        loginAs(QStringLiteral("A"), QStringLiteral("90001"), QStringLiteral("ADMIN"));
        type(w->comSystem, typed);
        // The text stays exactly as typed and no completion popup opens before Enter.
        QCOMPARE(w->comSystem->currentText(), typed);
        QVERIFY(!QApplication::activePopupWidget());

        if (launched.isEmpty()) {
            enter(w->comSystem);
            QCOMPARE(prompts->texts(), QStringList{QStringLiteral("시스템을 정확히 입력해 주십시오! ")});
            QVERIFY(starter.started.isEmpty());
            return;
        }
        QVERIFY_THROWS_EXCEPTION(ProgramEnded, enter(w->comSystem));
        QCOMPARE(starter.started, QStringList{test::session().exeFolder + launched + QStringLiteral(".exe")});
        QSettings ini(settings::filePath(), QSettings::IniFormat);
        QCOMPARE(ini.value("DBinfo/ExePath").toString(), launched);
    }

    // Typing "b" neither completes the text nor opens a popup. Enter then picks the matching entry
    // without adding a new one, so the count stays at 2.
    void companyListKeepsWhatIsTyped()
    {
        type(w->comCompany, QStringLiteral("b"));
        QCOMPARE(w->comCompany->currentText(), QStringLiteral("b"));
        QVERIFY(!QApplication::activePopupWidget());
        enter(w->comCompany);
        QCOMPARE(w->comCompany->currentText(), QStringLiteral("B : 다라물산"));
        QCOMPARE(w->comCompany->count(), 2);
    }

    // A launch refused after its box sends the focus to the field at fault,
    // which is entered as when the user moves there: its text is selected,
    // so what is typed next replaces it.
    void fieldAtFaultIsEnteredAfterTheBox()
    {
        loginAs(QStringLiteral("A"), QStringLiteral("10001"), QStringLiteral("PW1"));
        // The password is set directly, skipping its Enter check, so the fault is found only when
        // the launch checks it again.
        w->txtPassword->setText(QStringLiteral("WRONG"));
        type(w->comSystem, QStringLiteral("ACC"));
        test::WindowedPrompter boxes;
        enter(w->comSystem);
        // The test waits for the window to be active again after the real box closes, since focus
        // and selection are read from it.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));

        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("비밀번호(Password)를 정확히 입력해 주십시오! ")});
        QCOMPARE(QApplication::focusWidget(), w->txtPassword);
        QCOMPARE(w->txtPassword->selectedText(), QStringLiteral("WRONG"));
        // The system field is left with its cursor at the start.
        QCOMPARE(w->comSystem->lineEdit()->cursorPosition(), 0);
        // Typed text replaces the selected "WRONG" instead of appending to it.
        QTest::keyClicks(w->txtPassword, QStringLiteral("pw1"));
        QCOMPARE(w->txtPassword->text(), QStringLiteral("pw1"));
    }

    // The password screen closes and the procedure sends the focus to the
    // company list, then to the password box: both moves count, so the
    // password box comes back entered, its text selected.
    void passwordScreenReturnsIntoAnEnteredPasswordBox()
    {
        // Every ScreenFrame closes as soon as it is shown, so clicking ImgPw opens and closes the
        // password screen at once.
        ScreenFrame::setShownHook([](ScreenFrame& screen) { screen.closeScreen(); });
        type(w->comCompany, QStringLiteral("A"));
        type(w->txtUserID, QStringLiteral("10001"));
        type(w->txtPassword, QStringLiteral("pw1"));
        // This row is inserted after the window loaded its list. A count of 3 at the end shows the
        // procedure reloads the company list on its way through.
        env->exec({"INSERT INTO company (comp_cd, comp_nm) VALUES ('C', '마바상사')"});
        QTest::mousePress(w->ImgPw, Qt::LeftButton);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));

        QVERIFY(prompts->shown.isEmpty());
        QCOMPARE(QApplication::focusWidget(), w->txtPassword);
        QCOMPARE(w->txtPassword->text(), QStringLiteral("PW1"));
        QCOMPARE(w->txtPassword->selectedText(), QStringLiteral("PW1"));
        QCOMPARE(w->comCompany->count(), 3);
    }

    void launchOfAManagerWithoutDepartment()
    {
        putModule(QStringLiteral("HRMS"));
        RecordingStarter starter;
        ThrowingEnder ender;
        loginAs(QStringLiteral("A"), QStringLiteral("90001"), QStringLiteral("ADMIN"));
        // Index 1 of the manager's list is HRMS.
        w->comSystem->setCurrentIndex(1);
        QVERIFY_THROWS_EXCEPTION(ProgramEnded, enter(w->comSystem));
        QCOMPARE(starter.started, QStringList{test::session().exeFolder + QStringLiteral("HRMS.exe")});
        QSettings ini(settings::filePath(), QSettings::IniFormat);
        // The name written is a fixed one, not the kornm of the human row. The department is a
        // single blank, because D99 has no department row.
        QCOMPARE(ini.value("Login/LoginName").toString(), QStringLiteral("관리자"));
        QCOMPARE(ini.value("Login/LoginDept").toString(), QStringLiteral(" "));
        QCOMPARE(ini.value("Login/SysMag").toString(), QStringLiteral("Y"));
        QCOMPARE(ini.value("DBinfo/ExePath").toString(), QStringLiteral("HRMS"));
    }

    // result = 0 makes the start report failure. No ProgramEnded reaches the test, so the launcher
    // went on, with the window still shown and SelSysCode holding the full path.
    void failedStartKeepsTheLauncher()
    {
        putModule(QStringLiteral("ACC"));
        RecordingStarter starter;
        starter.result = 0;
        ThrowingEnder ender;
        loginAs(QStringLiteral("A"), QStringLiteral("10001"), QStringLiteral("PW1"));
        w->comSystem->setCurrentIndex(0);
        enter(w->comSystem);
        QCOMPARE(prompts->texts(),
                 QStringList{QStringLiteral("선택한 시스템을 실행하지 못했습니다! 전산실 연락바람.")});
        QCOMPARE(w->SelSysCode, test::session().exeFolder + QStringLiteral("ACC.exe"));
        QVERIFY(w->isVisible());
    }

    // No share file and no ender: the test only finishes normally if nothing was started or ended.
    void missingShareFileStopsTheLaunch()
    {
        RecordingStarter starter;
        loginAs(QStringLiteral("A"), QStringLiteral("10001"), QStringLiteral("PW1"));
        w->comSystem->setCurrentIndex(0);
        enter(w->comSystem);
        QVERIFY(starter.started.isEmpty());
        QCOMPARE(prompts->texts().last(), QStringLiteral("최신 프로그램 다운로드 실패! 전산실 연락바람."));
        QCOMPARE(prompts->shown.first().style, 0);
    }

    // With a folder in place of the settings file, the launch shows two boxes, the first with
    // style 0, and starts nothing.
    void unwritableSettingsStopTheLaunch()
    {
        putModule(QStringLiteral("ACC"));
        RecordingStarter starter;
        loginAs(QStringLiteral("A"), QStringLiteral("10001"), QStringLiteral("PW1"));
        w->comSystem->setCurrentIndex(0);
        // The settings file replaced by a folder: nothing can be written.
        const QString ini = settings::filePath();
        QVERIFY(QFile::remove(ini));
        QVERIFY(QDir().mkpath(ini));
        enter(w->comSystem);
        QVERIFY(starter.started.isEmpty());
        QCOMPARE(prompts->shown.size(), 2);
        QCOMPARE(prompts->shown[0].style, 0);
        QCOMPARE(prompts->shown[1].text, QStringLiteral("레지스트리 등록실패!!! 전산실 연락바람"));
    }

    // Quotes in each field lead to the ordinary refusals: no database error box and no login.
    void quotesInFieldsChangeNothing()
    {
        type(w->comCompany, QStringLiteral("'"));
        enter(w->comCompany);
        QCOMPARE(prompts->texts(), QStringList{QStringLiteral("회사(Company)를 정확히 선택(입력)해 주십시오! ")});

        prompts->clear();
        type(w->comCompany, QStringLiteral("A"));
        enter(w->comCompany);
        type(w->txtUserID, QStringLiteral("1' OR"));
        enter(w->txtUserID);
        type(w->txtUserID, QStringLiteral("10001"));
        enter(w->txtUserID);
        type(w->txtPassword, QStringLiteral("' OR '1'='1"));
        enter(w->txtPassword);
        QCOMPARE(prompts->texts(),
                 (QStringList{QStringLiteral("사용자 아이디를 정확히 입력해 주십시오! (회사,사용자 아이디 체크)"),
                              QStringLiteral("비밀번호(Password)를 정확히 입력해 주십시오! ")}));
    }

    // Dropping sysuser after the company check makes the user check fail with one style-0 box that
    // names the table. The company check then still runs as before.
    void databaseFailureLeavesTheWindowUsable()
    {
        type(w->comCompany, QStringLiteral("A"));
        enter(w->comCompany);
        env->exec({QStringLiteral("DROP TABLE sysuser")});
        type(w->txtUserID, QStringLiteral("10001"));
        enter(w->txtUserID);
        QCOMPARE(prompts->shown.size(), 1);
        QCOMPARE(prompts->shown[0].style, 0);
        QVERIFY2(prompts->shown[0].text.contains(QStringLiteral("sysuser")), qPrintable(prompts->shown[0].text));

        // Still usable: the company check runs as before.
        prompts->clear();
        type(w->comCompany, QStringLiteral("B"));
        enter(w->comCompany);
        QVERIFY(prompts->shown.isEmpty());
        QCOMPARE(w->comCompany->currentText(), QStringLiteral("B : 다라물산"));
    }

    // The script writes its own path ($0) into the mark file. QTRY waits up to ten seconds,
    // because the process runs on its own after ProgramEnded has already been thrown.
    void aRealModuleStarts()
    {
        // The one test that really starts a process: a small script module
        // that leaves a mark, from a folder whose name holds a blank.
        QTemporaryDir base;
        const QString folder = base.path() + QStringLiteral("/my modules");
        QVERIFY(QDir().mkpath(folder));
        test::session().exeFolder = folder + QLatin1Char('/');
        const QString mark = base.path() + QStringLiteral("/started");
        putModule(QStringLiteral("ACC"), QStringLiteral("#!/bin/sh\necho \"$0\" > '%1'\n").arg(mark).toUtf8());
        ThrowingEnder ender;
        loginAs(QStringLiteral("A"), QStringLiteral("10001"), QStringLiteral("PW1"));
        w->comSystem->setCurrentIndex(0);
        QVERIFY_THROWS_EXCEPTION(ProgramEnded, enter(w->comSystem));
        auto markText = [&] {
            QFile f(mark);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(markText(), folder + QStringLiteral("/ACC.exe"), 10000);
    }
};

// QTEST_MAIN rather than the GUI-less form, since the window and its widgets need a QApplication.
QTEST_MAIN(TestLogin)
#include "test_login.moc"

// The management entry of the main window: the label, the pop-up menu, its
// entries and the password-change image.

#include "data/databasemodules.h"
#include "launcher/frmkeldan.h"
#include "launcher/globalum.h"
#include "manage/screenframe.h"
#include "tests/support/testsupport.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <memory>

using namespace keldan;

// Drives the real main window against a temporary embedded server holding company A, an ordinary
// user 10001 and a manager 90001. Each test gets a fresh window whose menu pop-up is replaced by a
// counter, and a screen hook that records each management screen's object name and closes it at
// once. Messages go to a scripted prompter, so tests read their texts instead of seeing dialogs.
// The tests cover the menu's layout, when the management label shows, who gets the pop-up, the
// checks before each menu entry, and the password-change image.
class TestMgmtEntry : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempEnv> env;
    std::unique_ptr<test::ScriptedPrompter> prompts;
    std::unique_ptr<frmKELDAN> w;
    QStringList opened; // object names of the screens shown
    // Counts calls to the window's popupMenu, which stands in for the real pop-up.
    int popups = 0;

    void type(QWidget* field, const QString& text) { test::typeOver(field, text); }

    // Only types over the three fields; no Return key is sent.
    void fillPanel(const QString& comp, const QString& user, const QString& password)
    {
        type(w->comCompany, comp);
        type(w->txtUserID, user);
        type(w->txtPassword, password);
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<test::TempEnv>();
        QVERIFY(env->makeServer());
        env->exec({
            "INSERT INTO company (comp_cd, comp_nm) VALUES ('A', '가나상사')",
            "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES ('A', '10001', 'PW1', 'N')",
            "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES ('A', '90001', 'ADMIN', 'Y')",
        });
        prompts = std::make_unique<test::ScriptedPrompter>();
        opened.clear();
        popups = 0;
        // Closing the screen as soon as it is shown lets the test go on without a modal screen in
        // the way.
        ScreenFrame::setShownHook([this](ScreenFrame& screen) {
            opened << screen.objectName();
            screen.closeScreen();
        });
        w = std::make_unique<frmKELDAN>(test::session());
        w->popupMenu = [this](QMenu*) { ++popups; };
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }

    void cleanup()
    {
        // The hook captures this test object, so it is removed before the window, prompter and
        // environment are reset.
        ScreenFrame::setShownHook({});
        w.reset();
        prompts.reset();
        env.reset();
    }

    void menuHoldsFiveEntries()
    {
        const auto actions = w->nmuSysmng->actions();
        QCOMPARE(actions.size(), 5);
        QCOMPARE(w->nmuSysmng->title(), QStringLiteral("시스템 관리(&S)"));
        QCOMPARE(actions[0]->text(), QStringLiteral("프로그램 관리"));
        QVERIFY(actions[1]->isSeparator());
        QCOMPARE(actions[2]->text(), QStringLiteral("사용자 관리"));
        QVERIFY(actions[3]->isSeparator());
        QCOMPARE(actions[4]->text(), QStringLiteral("프로그램 권한"));
    }

    void labelFollowsTheSystemList()
    {
        // A manager who never entered the system list sees no label.
        fillPanel(QStringLiteral("A"), QStringLiteral("90001"), QStringLiteral("ADMIN"));
        // The label stays hidden until the system field takes focus. Focusing it then shows the
        // label for manager 90001 and hides it again once the user is 10001.
        QVERIFY(!w->lblSysMng->isVisible());
        w->comSystem->setFocus();
        QVERIFY(w->lblSysMng->isVisible());
        type(w->txtUserID, QStringLiteral("10001"));
        w->comSystem->setFocus();
        QVERIFY(!w->lblSysMng->isVisible());
    }

    void labelClickPopsUpForManagersOnly()
    {
        fillPanel(QStringLiteral("A"), QStringLiteral("90001"), QStringLiteral("ADMIN"));
        w->lblSysMng_Click();
        QCOMPARE(popups, 1);
        QVERIFY(prompts->shown.isEmpty());

        // Anyone else gets no reaction at all.
        fillPanel(QStringLiteral("A"), QStringLiteral("10001"), QStringLiteral("PW1"));
        // A non-manager with a correct password gets neither a pop-up nor a message; the count
        // stays at 1.
        w->lblSysMng_Click();
        QCOMPARE(popups, 1);
        QVERIFY(prompts->shown.isEmpty());

        // A manager with a wrong password is told so, and focus returns to the password field.
        fillPanel(QStringLiteral("A"), QStringLiteral("90001"), QStringLiteral("WRONG"));
        w->lblSysMng_Click();
        QCOMPARE(prompts->texts(), QStringList{QStringLiteral("비밀번호(Password)를 정확히 입력해 주십시오! ")});
        QCOMPARE(QApplication::focusWidget(), w->txtPassword);
    }

    void menuEntries()
    {
        // "프로그램 관리" checks nothing.
        w->comCompany->setEditText(QString());
        // An empty company still opens frmPgmMng.
        w->nmuPgmMng->trigger();
        QCOMPARE(opened, QStringList{QStringLiteral("frmPgmMng")});

        w->comCompany->setEditText(QString());
        w->nmuPwMng->trigger();
        // With an empty company the user-management entry only warns, so the list still holds just
        // frmPgmMng.
        QCOMPARE(prompts->texts(), QStringList{QStringLiteral("회사(Company)를 선택해 주십시오! ")});
        QCOMPARE(opened.size(), 1);

        // The prompter's texts accumulate, so they are cleared before each expected message.
        prompts->clear();
        w->comCompany->setEditText(QStringLiteral("Q : 없는 회사"));
        w->nmuPgmGrant->trigger();
        QCOMPARE(prompts->texts(), QStringList{QStringLiteral("회사(Company)를 정확히 선택(입력)해 주십시오! ")});

        prompts->clear();
        // With a matching company both entries open without a message, and management.compCd
        // becomes "A".
        w->comCompany->setEditText(QStringLiteral("A : 가나상사"));
        w->nmuPwMng->trigger();
        w->nmuPgmGrant->trigger();
        QVERIFY(prompts->shown.isEmpty());
        QCOMPARE(opened,
                 (QStringList{QStringLiteral("frmPgmMng"), QStringLiteral("frmPwMng"), QStringLiteral("frmPgmGrant")}));
        QCOMPARE(test::session().management.compCd, QStringLiteral("A"));
    }

    void passwordImage()
    {
        // User 77777 is not in sysuser, so the image only warns and opens nothing.
        fillPanel(QStringLiteral("A"), QStringLiteral("77777"), QString());
        QTest::mousePress(w->ImgPw, Qt::LeftButton);
        QCOMPARE(prompts->texts(),
                 QStringList{QStringLiteral("사용자 아이디를 정확히 입력해 주십시오! (회사,사용자 아이디 체크) ")});
        QVERIFY(opened.isEmpty());

        // No password needed: the dialog asks for the old one itself.
        prompts->clear();
        fillPanel(QStringLiteral("A"), QStringLiteral("10001"), QString());
        // A right press opens it too, and no password is required.
        QTest::mousePress(w->ImgPw, Qt::RightButton);
        QVERIFY(prompts->shown.isEmpty());
        QCOMPARE(opened, QStringList{QStringLiteral("frmPassword")});
        QCOMPARE(test::session().management.compCd, QStringLiteral("A"));
        QCOMPARE(test::session().management.userID, QStringLiteral("10001"));
        // Focus goes back to the password field: first as the window's own focus widget, then,
        // once the window is active again, application-wide. QTRY waits for the activation.
        QCOMPARE(w->focusWidget(), w->txtPassword);
        w->activateWindow();
        QTRY_COMPARE(QApplication::focusWidget(), w->txtPassword);
    }
};

QTEST_MAIN(TestMgmtEntry)
#include "test_mgmt_entry.moc"

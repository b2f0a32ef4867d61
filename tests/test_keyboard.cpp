// The whole road with the keyboard alone: logging in, the padlock and the
// password change, the management caption and its menu keys, each screen
// opened from the menu; and a key that stands for a click does exactly what
// the click does, down to the statements sent.

#include "core/login.h"
#include "engine/server.h"
#include "launcher/frmkeldan.h"
#include "launcher/platform.h"
#include "manage/frmpassword.h"
#include "manage/screenframe.h"
#include "manage/screens.h"
#include "tests/support/testsupport.h"
#include "widgets/labelbutton.h"
#include "widgets/widgetprompter.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace keldan;

namespace {

QWidget* focused()
{
    return QApplication::focusWidget();
}

void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(focused(), Qt::Key(key), modifiers);
}

void typeKeys(const QString& text)
{
    QTest::keyClicks(focused(), text);
}

// The open menu as assistive technology reads it: its name, then each
// entry's name, the current one marked with "*".
QString menuAsRead(QMenu* menu)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(menu);
    QStringList parts{iface->text(QAccessible::Name)};
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* item = iface->child(i);
        if (item->role() != QAccessible::MenuItem)
            continue;
        parts << item->text(QAccessible::Name) + (item->state().focused ? QStringLiteral("*") : QString());
    }
    return parts.join(QLatin1Char('|'));
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempEnv> env;
    std::unique_ptr<test::ScriptedPrompter> prompts;
    std::unique_ptr<frmKELDAN> w;
    QStringList log; // statements that reached the engine
    QStringList opened; // screens shown, by object name
    int popups = 0;

    void putModule(const QString& code)
    {
        QFile f(engine::ServerAdmin::shareFolder(env->serversRoot(), QStringLiteral("127.0.0.1")) + QLatin1Char('/')
                + code + QLatin1String(".exe"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 0\n");
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    }

    // Company, user ID and password with keys and Enter: the focus ends in
    // the system list.
    void logIn(const QString& user, const QString& password)
    {
        QCOMPARE(focused(), w->comCompany);
        typeKeys(QStringLiteral("A"));
        press(Qt::Key_Return);
        QCOMPARE(focused(), w->txtUserID);
        typeKeys(user);
        press(Qt::Key_Return);
        QCOMPARE(focused(), w->txtPassword);
        typeKeys(password);
        press(Qt::Key_Return);
        QCOMPARE(focused(), w->comSystem);
    }

    // Screens opened by a test close by Esc, as a keyboard user closes them.
    void closeScreensWithEsc()
    {
        ScreenFrame::setShownHook([this](ScreenFrame& screen) {
            opened << screen.objectName();
            if (QTest::qWaitForWindowActive(&screen))
                press(Qt::Key_Escape);
        });
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<test::TempEnv>();
        QVERIFY(env->makeServer());
        log.clear();
        test::recordStatements(&log);
        env->exec({
            "INSERT INTO company (comp_cd, comp_nm) VALUES ('A', '가나상사')",
            "INSERT INTO department (comp_cd, deptcd, deptnms) VALUES ('A', 'D10', '총무부')",
            "INSERT INTO human (comp_cd, sawon, kornm, deptcd, outdt) VALUES ('A', '10001', '김철수', 'D10', ' ')",
            "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES ('A', '10001', 'PW1', 'N')",
            "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES ('A', '90001', 'ADMIN', 'Y')",
            "INSERT INTO sysinfo (sysmodule, module_knm, module_enm) VALUES ('ACC', '회계', 'Accounting')",
            "INSERT INTO pgminfo (program_id, program_nm, use_yn, exepgm_yn, sysmodule) VALUES ('ACC010', '전표', 'Y', 'Y', 'ACC')",
            "INSERT INTO pgmgrant (comp_cd, sawon, program_id, save_yn) VALUES ('A', '10001', 'ACC010', 'Y')",
        });
        prompts = std::make_unique<test::ScriptedPrompter>();
        opened.clear();
        popups = 0;
        w = std::make_unique<frmKELDAN>(test::session());
        test::showActive(w.get());
        QTRY_COMPARE(focused(), w->comCompany);
    }

    void cleanup()
    {
        ScreenFrame::setShownHook({});
        w.reset();
        prompts.reset();
        env.reset();
    }

    void logInAndLaunch()
    {
        putModule(QStringLiteral("ACC"));
        test::session().exeFolder = env->path() + QLatin1Char('/');
        test::RecordingStarter starter;
        test::ThrowingEnder ender;
        logIn(QStringLiteral("10001"), QStringLiteral("pw1"));
        press(Qt::Key_Down); // the first system of the list
        QVERIFY_THROWS_EXCEPTION(ProgramEnded, press(Qt::Key_Return));
        QCOMPARE(starter.started, QStringList{test::session().exeFolder + QStringLiteral("ACC.exe")});
        QVERIFY(prompts->shown.isEmpty());
    }

    void padlockChangesThePassword()
    {
        typeKeys(QStringLiteral("A"));
        press(Qt::Key_Return);
        typeKeys(QStringLiteral("10001"));
        // Tab after the four fields: the padlock; the caption is hidden for
        // this user, so the next Tab goes round to the company.
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        QCOMPARE(focused(), w->ImgPw);
        QVERIFY(!w->lblSysMng->isVisible());
        press(Qt::Key_Tab);
        QCOMPARE(focused(), w->comCompany);
        press(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(focused(), w->ImgPw);

        prompts->inputs << QStringLiteral("new9");
        ScreenFrame::setShownHook([this](ScreenFrame& screen) {
            opened << screen.objectName();
            if (!QTest::qWaitForWindowActive(&screen))
                return;
            typeKeys(QStringLiteral("pw1"));
            press(Qt::Key_Return);
            typeKeys(QStringLiteral("new9"));
            press(Qt::Key_Return);
        });
        press(Qt::Key_Space);
        QCOMPARE(opened, QStringList{QStringLiteral("frmPassword")});
        QCOMPARE(prompts->shown.size(), 1); // the confirmation, nothing else
        QVERIFY(prompts->shown.at(0).input);
        QVERIFY(
            core::CheckPassword(test::session(), QStringLiteral("A"), QStringLiteral("10001"), QStringLiteral("NEW9"))
                .found);
        QCOMPARE(w->focusWidget(), w->txtPassword);
    }

    void managementMenuKeys_data()
    {
        QTest::addColumn<bool>("onCaption"); // else from the user ID field
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("shift");
        QTest::newRow("Enter on the caption") << true << int(Qt::Key_Return) << false;
        QTest::newRow("Space on the caption") << true << int(Qt::Key_Space) << false;
        QTest::newRow("Menu key on the caption") << true << int(Qt::Key_Menu) << false;
        QTest::newRow("Menu key in a field") << false << int(Qt::Key_Menu) << false;
        // The desktop turns the Menu key into a context-menu request first.
        QTest::newRow("Menu key in a field, from the desktop") << false << 0 << false;
        QTest::newRow("Shift+F10 in a field") << false << int(Qt::Key_F10) << true;
    }

    void managementMenuKeys()
    {
        QFETCH(bool, onCaption);
        QFETCH(int, key);
        QFETCH(bool, shift);
        w->popupMenu = [this](QMenu*) { ++popups; };
        logIn(QStringLiteral("90001"), QStringLiteral("admin"));
        QVERIFY(w->lblSysMng->isVisible());
        if (onCaption) {
            press(Qt::Key_Tab);
            press(Qt::Key_Tab);
            QCOMPARE(focused(), w->lblSysMng);
        } else {
            press(Qt::Key_Tab, Qt::ShiftModifier);
            press(Qt::Key_Tab, Qt::ShiftModifier);
            QCOMPARE(focused(), w->txtUserID);
        }
        if (key == 0) {
            QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint());
            QApplication::sendEvent(focused(), &request);
        } else {
            press(key, shift ? Qt::ShiftModifier : Qt::NoModifier);
        }
        QCOMPARE(popups, 1);
        QVERIFY(prompts->shown.isEmpty());
        // Below the caption, the first entry current.
        QCOMPARE(w->menuPosition(), w->lblSysMng->mapToGlobal(QPoint(0, w->lblSysMng->height())));
        QCOMPARE(w->nmuSysmng->activeAction(), w->nmuPgmMng);
    }

    // Without the caption, the same keys open the field's editing menu
    // (not the management menu), its first entry current.
    void menuKeysNeedTheCaption()
    {
        w->popupMenu = [this](QMenu*) { ++popups; };
        logIn(QStringLiteral("10001"), QStringLiteral("pw1"));
        QVERIFY(!w->lblSysMng->isVisible());
        const QList<std::function<void(QWidget*)>> keys{
            [](QWidget* field) { QTest::keyClick(field, Qt::Key_Menu); },
            [](QWidget* field) { QTest::keyClick(field, Qt::Key_F10, Qt::ShiftModifier); },
            [](QWidget* field) {
                QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint());
                QApplication::sendEvent(field, &request);
            },
        };
        QGuiApplication::clipboard()->setText(QStringLiteral("x")); // "Paste" is an entry that can be current
        for (QWidget* field : {static_cast<QWidget*>(w->comSystem), static_cast<QWidget*>(w->txtUserID)}) {
            for (const auto& key : keys) {
                w->activateWindow();
                field->setFocus();
                QTRY_COMPARE(focused(), field);
                key(field);
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                QVERIFY2(menu && menu != w->nmuSysmng, qPrintable(field->objectName()));
                QVERIFY(menu->activeAction() && menu->activeAction()->isEnabled());
                menu->close();
                QApplication::processEvents();
            }
        }
        QCOMPARE(popups, 0);
    }

    void eachScreenFromTheMenu_data()
    {
        QTest::addColumn<int>("downs");
        QTest::addColumn<QString>("screen");
        QTest::newRow("registry") << 0 << QStringLiteral("frmPgmMng");
        QTest::newRow("users") << 1 << QStringLiteral("frmPwMng");
        QTest::newRow("grants") << 2 << QStringLiteral("frmPgmGrant");
    }

    void eachScreenFromTheMenu()
    {
        QFETCH(int, downs);
        QFETCH(QString, screen);
        logIn(QStringLiteral("90001"), QStringLiteral("admin"));
        closeScreensWithEsc();

        // The real menu, driven by keys once it is up.
        bool menuWasUp = false;
        bool menuInTree = false;
        QStringList read;
        QTimer::singleShot(0, this, [&] {
            QWidget* popup = QApplication::activePopupWidget();
            menuWasUp = popup == w->nmuSysmng;
            if (!popup)
                return;
            read << menuAsRead(w->nmuSysmng);
            // Found from the application down, and holding the focus.
            QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
            QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(w->nmuSysmng);
            const int index = app->indexOfChild(menu);
            menuInTree = index >= 0 && app->child(index) == menu && menu->parent() == app && app->focusChild() == menu;
            for (int i = 0; i < downs; ++i)
                QTest::keyClick(popup, Qt::Key_Down);
            read << menuAsRead(w->nmuSysmng);
            QTest::keyClick(popup, Qt::Key_Return);
        });
        press(Qt::Key_F10, Qt::ShiftModifier);
        QVERIFY(menuWasUp);
        QVERIFY(menuInTree);
        // Named and current entry as assistive technology reads them: the
        // first one on opening, then the one the arrows reached.
        const QStringList entries{QStringLiteral("프로그램 관리"), QStringLiteral("사용자 관리"),
                                  QStringLiteral("프로그램 권한")};
        const auto marked = [&](int current) {
            QStringList parts{QStringLiteral("시스템 관리")};
            for (int i = 0; i < entries.size(); ++i)
                parts << entries.at(i) + (i == current ? QStringLiteral("*") : QString());
            return parts.join(QLatin1Char('|'));
        };
        QCOMPARE(read, (QStringList{marked(0), marked(downs)}));
        QTRY_COMPARE(opened, QStringList{screen});
        QVERIFY(prompts->shown.isEmpty());
    }

    // The key for a click reaches the click's own path: the same checks,
    // messages, statements and focus.
    void keySendsWhatTheClickSends_data()
    {
        QTest::addColumn<bool>("padlock"); // else the management caption
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("messages");
        QTest::newRow("padlock") << true << QStringLiteral("10001") << QString() << 0;
        QTest::newRow("padlock, unknown user") << true << QStringLiteral("55555") << QString() << 1;
        QTest::newRow("caption, manager") << false << QStringLiteral("90001") << QStringLiteral("ADMIN") << 0;
        QTest::newRow("caption, ordinary user") << false << QStringLiteral("10001") << QStringLiteral("PW1") << 0;
        QTest::newRow("caption, wrong password") << false << QStringLiteral("90001") << QStringLiteral("X") << 1;
    }

    void keySendsWhatTheClickSends()
    {
        QFETCH(bool, padlock);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, messages);
        w->popupMenu = [this](QMenu*) { ++popups; };
        closeScreensWithEsc();
        test::typeOver(w->comCompany, QStringLiteral("A"));
        test::typeOver(w->txtUserID, user);
        test::typeOver(w->txtPassword, password);
        LabelButton* target = padlock ? w->ImgPw : w->lblSysMng;
        w->lblSysMng->show();

        struct Outcome {
            QStringList statements, messages, opened;
            int popups;
            QWidget* focus;
        };
        const auto run = [&](const std::function<void()>& act) {
            target->setFocus();
            log.clear();
            prompts->clear();
            opened.clear();
            popups = 0;
            act();
            QApplication::processEvents();
            return Outcome{log, prompts->texts(), opened, popups, w->focusWidget()};
        };
        const Outcome click = run([&] {
            if (padlock)
                QTest::mousePress(target, Qt::LeftButton);
            else
                QTest::mouseClick(target, Qt::LeftButton);
        });
        const Outcome key = run([&] {
            QCOMPARE(w->focusWidget(), target);
            QTest::keyClick(target, padlock ? Qt::Key_Space : Qt::Key_Return);
        });

        QVERIFY(!click.statements.isEmpty());
        QCOMPARE(key.statements, click.statements);
        QCOMPARE(key.messages, click.messages);
        QCOMPARE(click.messages.size(), messages);
        QCOMPARE(key.opened, click.opened);
        QCOMPARE(key.popups, click.popups);
        QCOMPARE(key.focus, click.focus);
    }

    // A message box closed without Enter (Space on its button, a click)
    // leaves the next Enter in the field to run the field's check again,
    // on the main window and on a screen. The user lets go of the first
    // Enter while the box is up, so the box takes its release.
    void enterAfterBoxClosedWithoutEnter_data()
    {
        QTest::addColumn<bool>("screen"); // else the main window
        QTest::addColumn<bool>("bySpace"); // else by a click
        QTest::newRow("main window, Space") << false << true;
        QTest::newRow("main window, click") << false << false;
        QTest::newRow("screen, Space") << true << true;
        QTest::newRow("screen, click") << true << false;
    }

    void enterAfterBoxClosedWithoutEnter()
    {
        QFETCH(bool, screen);
        QFETCH(bool, bySpace);
        WidgetPrompter boxes;
        setPrompter(&boxes);
        const auto scripted = qScopeGuard([this] { setPrompter(prompts.get()); });
        QStringList shown;
        QWidget* field = nullptr;
        QTimer closer;
        closer.setInterval(10);
        connect(&closer, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || shown.size() > 2)
                return;
            shown << box->text();
            QTest::keyRelease(box, Qt::Key_Return);
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            if (bySpace)
                QTest::keyClick(ok, Qt::Key_Space);
            else
                QTest::mouseClick(ok, Qt::LeftButton);
            // The window manager hands the activation back.
            QTimer::singleShot(0, this, [&] { field->window()->activateWindow(); });
        });
        closer.start();

        std::unique_ptr<ScreenFrame> dialog;
        if (screen) {
            dialog = createScreen_frmPassword(test::session());
            test::showScreen(dialog.get());
            field = static_cast<frmPassword*>(dialog.get())->txtEpassword; // left empty
        } else {
            field = w->txtUserID;
            test::typeOver(w->comCompany, QStringLiteral("A"));
            test::typeOver(field, QStringLiteral("55555")); // no such user
        }
        QTRY_COMPARE(QApplication::focusWidget(), field);
        // The same call twice, as a user's two presses of the key.
        for (int i = 0; i < 2; ++i) {
            QTest::keyPress(field, Qt::Key_Return);
            QTRY_COMPARE(shown.size(), i + 1);
            QTRY_COMPARE(QApplication::focusWidget(), field);
        }
        QCOMPARE(shown.at(1), shown.at(0));
    }
};

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"

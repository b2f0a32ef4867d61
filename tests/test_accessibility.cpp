// What assistive technology finds in every window: each control that takes
// the focus or can be acted on has a name, no two of one window share name
// and role, and the padlock and the management caption are buttons.

#include "launcher/frmkeldan.h"
#include "manage/frmpgmgrant.h"
#include "manage/screenframe.h"
#include "manage/screens.h"
#include "manage/frmpassword.h"
#include "tests/support/spoken.h"
#include "tests/support/testsupport.h"
#include "widgets/labelbutton.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QRegularExpression>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <memory>

using namespace keldan;

namespace {

struct Found {
    QString name;
    QAccessible::Role role;
    QString object; // object name, for the failure message
};

bool actionable(QAccessibleInterface* iface)
{
    QAccessibleActionInterface* actions = iface->actionInterface();
    if (!actions)
        return false;
    QStringList names = actions->actionNames();
    names.removeAll(QAccessibleActionInterface::setFocusAction());
    return !names.isEmpty();
}

// Every widget below `iface` (the window's own interface included) that
// takes the focus or has an action besides taking the focus.
void collect(QAccessibleInterface* iface, QList<Found>& out, QString& dump)
{
    if (!iface || !iface->isValid())
        return;
    auto* widget = qobject_cast<QWidget*>(iface->object());
    if (widget && (iface->state().focusable || actionable(iface))) {
        out << Found{iface->text(QAccessible::Name), iface->role(), widget->objectName()};
        dump += QStringLiteral("%1 [%2] '%3'\n")
                    .arg(widget->objectName(), QString::number(iface->role(), 16), iface->text(QAccessible::Name));
    }
    for (int i = 0; i < iface->childCount(); ++i)
        collect(iface->child(i), out, dump);
}

// Types `typed`, pastes `pasted` after it, takes the last character back
// and types it again, as a user fumbling for the key does.
void typePasteAndCorrect(QLineEdit* box, const QString& typed, const QString& pasted)
{
    box->setFocus();
    QTest::keyClicks(box, typed);
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keySequence(box, QKeySequence::Paste);
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, pasted.right(1));
    QCOMPARE(box->text(), typed + pasted);
}

// No event told of a password box holds anything but the mask, and no
// event anywhere holds one of `secrets`. Some text event of each box was
// told at all.
void checkNothingClear(const QList<QLineEdit*>& boxes, const QStringList& secrets)
{
    static const QRegularExpression maskOnly(QStringLiteral("^\\**$"));
    QList<QObject*> told;
    for (const test::SpokenEvent& e : std::as_const(test::spokenEvents())) {
        const QString what = QStringLiteral("event %1 of %2: name '%3', inserted '%4', removed '%5'")
                                 .arg(QString::number(e.type, 16), e.object ? e.object->objectName() : QString(),
                                      e.name, e.inserted, e.removed);
        if (boxes.contains(qobject_cast<QLineEdit*>(e.object.data()))) {
            QVERIFY2(maskOnly.match(e.inserted).hasMatch() && maskOnly.match(e.removed).hasMatch(), qPrintable(what));
            if (!e.inserted.isEmpty() || !e.removed.isEmpty())
                told << e.object.data();
        }
        for (const QString& secret : secrets) {
            for (const QString& text : {e.name, e.inserted, e.removed})
                QVERIFY2(!text.contains(secret, Qt::CaseInsensitive), qPrintable(what));
        }
    }
    for (QLineEdit* box : boxes)
        QVERIFY2(told.contains(box), qPrintable(box->objectName()));
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempEnv> env;
    std::unique_ptr<test::ScriptedPrompter> prompts;

    // Fails on a nameless control and on two controls of the window with
    // the same name and role.
    void checkWindow(QWidget* window)
    {
        QList<Found> found;
        QString dump;
        collect(QAccessible::queryAccessibleInterface(window), found, dump);
        QVERIFY2(!found.isEmpty(), qPrintable(window->objectName()));
        for (int i = 0; i < found.size(); ++i) {
            const Found& f = found.at(i);
            QVERIFY2(!f.name.trimmed().isEmpty(),
                     qPrintable(QStringLiteral("%1: %2 has no name\n%3").arg(window->objectName(), f.object, dump)));
            for (int j = i + 1; j < found.size(); ++j) {
                QVERIFY2(found.at(j).name != f.name || found.at(j).role != f.role,
                         qPrintable(QStringLiteral("%1: %2 and %3 are both '%4'\n%5")
                                        .arg(window->objectName(), f.object, found.at(j).object, f.name, dump)));
            }
        }
    }

private Q_SLOTS:
    void initTestCase() { test::spokenEvents(); }

    void init()
    {
        env = std::make_unique<test::TempEnv>();
        QVERIFY(env->makeServer());
        env->exec({
            "INSERT INTO company (comp_cd, comp_nm) VALUES ('A', '가나상사')",
            "INSERT INTO department (comp_cd, deptcd, deptnms) VALUES ('A', 'D10', '총무부')",
            "INSERT INTO human (comp_cd, sawon, kornm, deptcd, outdt) VALUES ('A', '90001', '박관리', 'D10', ' ')",
            "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES ('A', '90001', 'ADMIN', 'Y')",
            "INSERT INTO sysinfo (sysmodule, module_knm, module_enm) VALUES ('ACC', '회계', 'Accounting')",
            "INSERT INTO pgminfo (program_id, program_nm, use_yn, exepgm_yn, sysmodule) VALUES ('ACC010', '전표', 'Y', 'Y', 'ACC')",
            "INSERT INTO pgmgrant (comp_cd, sawon, program_id, save_yn) VALUES ('A', '90001', 'ACC010', 'Y')",
        });
        test::session().management.compCd = QStringLiteral("A");
        test::session().management.userID = QStringLiteral("90001");
        prompts = std::make_unique<test::ScriptedPrompter>();
    }

    void cleanup()
    {
        test::spokenEvents().clear();
        prompts.reset();
        env.reset();
    }

    void mainWindow()
    {
        frmKELDAN w(test::session());
        test::showActive(&w);
        checkWindow(&w);

        // The padlock and the caption are buttons that can be pressed, under
        // the captions they stand for.
        for (auto [button, name] : {std::pair{static_cast<QWidget*>(w.ImgPw), "비밀번호 변경"},
                                    std::pair{static_cast<QWidget*>(w.lblSysMng), "시스템 관리"}}) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
            QCOMPARE(iface->role(), QAccessible::Button);
            QCOMPARE(iface->text(QAccessible::Name), QString::fromUtf8(name));
            QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        }
        // The fields are labelled by their captions.
        QCOMPARE(QAccessible::queryAccessibleInterface(w.txtUserID)->text(QAccessible::Name),
                 QStringLiteral("User-ID"));
        QCOMPARE(QAccessible::queryAccessibleInterface(w.comCompany)->text(QAccessible::Name),
                 QStringLiteral("Company"));

        // The menu and its entries.
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(w.nmuSysmng);
        QCOMPARE(menu->role(), QAccessible::PopupMenu);
        QStringList entries;
        for (int i = 0; i < menu->childCount(); ++i) {
            if (menu->child(i)->role() == QAccessible::MenuItem)
                entries << menu->child(i)->text(QAccessible::Name);
        }
        QCOMPARE(entries, (QStringList{QStringLiteral("프로그램 관리"), QStringLiteral("사용자 관리"),
                                       QStringLiteral("프로그램 권한")}));
    }

    void screens_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("password") << QStringLiteral("Password");
        QTest::newRow("users") << QStringLiteral("PwMng");
        QTest::newRow("grants") << QStringLiteral("PgmGrant");
        QTest::newRow("registry") << QStringLiteral("PgmMng");
    }

    void screens()
    {
        QFETCH(QString, name);
        std::unique_ptr<ScreenFrame> screen;
        if (name == QLatin1String("Password"))
            screen = createScreen_frmPassword(test::session());
        else if (name == QLatin1String("PwMng"))
            screen = createScreen_frmPwMng(test::session());
        else if (name == QLatin1String("PgmGrant"))
            screen = createScreen_frmPgmGrant(test::session());
        else
            screen = createScreen_frmPgmMng(test::session());
        test::showScreen(screen.get());
        checkWindow(screen.get());
    }

    void grantScreenTellsItsBoxesApart()
    {
        auto screen = createScreen_frmPgmGrant(test::session());
        auto* grants = static_cast<frmPgmGrant*>(screen.get());
        test::showScreen(grants);
        QCOMPARE(QAccessible::queryAccessibleInterface(grants->chkSall)->text(QAccessible::Name),
                 QStringLiteral("프로그램 전체 선택"));
        QCOMPARE(QAccessible::queryAccessibleInterface(grants->chkUall)->text(QAccessible::Name),
                 QStringLiteral("권한 전체 선택"));
        // A caption spread out letter by letter is read as its word.
        QCOMPARE(QAccessible::queryAccessibleInterface(grants->comSysModule)->text(QAccessible::Name),
                 QStringLiteral("시스템"));
    }

    // Typed, pasted, corrected or rewritten by the program (the login check
    // puts the database's form in the box), a password reaches assistive
    // technology only as the "*" the box shows.
    void passwordsNeverSpoken()
    {
        frmKELDAN w(test::session());
        test::showActive(&w);
        test::typeOver(w.comCompany, QStringLiteral("A"));
        test::typeOver(w.txtUserID, QStringLiteral("90001"));
        test::spokenEvents().clear();
        typePasteAndCorrect(w.txtPassword, QStringLiteral("ad"), QStringLiteral("min"));
        QTest::keyClick(w.txtPassword, Qt::Key_Return);
        QCOMPARE(w.txtPassword->text(), QStringLiteral("ADMIN"));
        QCOMPARE(QApplication::focusWidget(), w.comSystem);
        checkNothingClear({w.txtPassword}, {QStringLiteral("admin"), QStringLiteral("min")});

        auto screen = createScreen_frmPassword(test::session());
        auto* dialog = static_cast<frmPassword*>(screen.get());
        test::showScreen(dialog);
        test::spokenEvents().clear();
        typePasteAndCorrect(dialog->txtEpassword, QStringLiteral("ad"), QStringLiteral("min"));
        QTest::keyClick(dialog->txtEpassword, Qt::Key_Return);
        typePasteAndCorrect(dialog->txtNpassword, QStringLiteral("new"), QStringLiteral("pw9"));
        dialog->txtNpassword->clear();
        checkNothingClear({dialog->txtEpassword, dialog->txtNpassword},
                          {QStringLiteral("admin"), QStringLiteral("min"), QStringLiteral("newpw9"),
                           QStringLiteral("pw9")});
    }

    // The management menu opened from the keyboard: whatever comes of the
    // window's activation that follows as the menu takes the keyboard, its
    // current entry is the last focus assistive technology is told of.
    void menuEntryIsToldLast()
    {
        frmKELDAN w(test::session());
        test::showActive(&w);
        w.popupMenu = [&w](QMenu* menu) { menu->popup(w.menuPosition()); };
        test::typeOver(w.comCompany, QStringLiteral("A"));
        test::typeOver(w.txtUserID, QStringLiteral("90001"));
        test::typeOver(w.txtPassword, QStringLiteral("ADMIN"));
        QTest::keyClick(w.txtPassword, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w.comSystem);
        QVERIFY(w.lblSysMng->isVisible());
        test::spokenEvents().clear();
        QTest::keyClick(w.comSystem, Qt::Key_F10, Qt::ShiftModifier);
        QVERIFY(w.nmuSysmng->isVisible());
        // The platform hands the activation back to the window as the menu
        // takes the keyboard.
        QAccessible::State active;
        active.active = true;
        QAccessibleStateChangeEvent activation(&w, active);
        QAccessible::updateAccessibility(&activation);
        const QList<test::SpokenEvent>& told = test::spokenEvents();
        qsizetype lastFocus = -1;
        qsizetype lastActivation = -1;
        for (qsizetype i = 0; i < told.size(); ++i) {
            if (told.at(i).type == QAccessible::Focus)
                lastFocus = i;
            else if (told.at(i).type == QAccessible::StateChanged && told.at(i).changed.active)
                lastActivation = i;
        }
        QVERIFY(lastActivation >= 0);
        QVERIFY(lastFocus > lastActivation);
        QCOMPARE(told.at(lastFocus).object.data(), w.nmuSysmng);
        QCOMPARE(told.at(lastFocus).name, QStringLiteral("프로그램 관리"));
        w.nmuSysmng->close();
    }

    // Captions and buttons are spoken as the words they show: a caption
    // spread out letter by letter as its word, a button without its access
    // key in parentheses (and without its picture), the key itself as the
    // key binding. What the screen shows stays as it was.
    void captionsAndButtonsAsShown_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shown");
        QTest::newRow("caption") << "PwMng"
                                 << "Label2"
                                 << "사원번호"
                                 << ""
                                 << "사 원 번 호";
        QTest::newRow("caption with wide gaps") << "PwMng"
                                                << "Label1"
                                                << "부서"
                                                << ""
                                                << "부          서";
        QTest::newRow("button") << "PwMng"
                                << "cmdOk"
                                << "확인"
                                << "Alt+O"
                                << "확인(&O)";
        QTest::newRow("spread-out button with a picture") << "PgmGrant"
                                                          << "cmdOk"
                                                          << "등록"
                                                          << "Alt+S"
                                                          << "등 록 (&S) ☞";
        QTest::newRow("button with a blank") << "PgmGrant"
                                             << "cmdDelete"
                                             << "권한변경"
                                             << "Alt+C"
                                             << "권한변경 (&C)";
        QTest::newRow("list caption") << "PgmGrant"
                                      << "lblSystem"
                                      << "시스템"
                                      << ""
                                      << "시 스 템";
        QTest::newRow("caption of words") << "Password"
                                          << "Label23"
                                          << "기존 비밀번호"
                                          << ""
                                          << "기존 비밀번호";
    }

    void captionsAndButtonsAsShown()
    {
        QFETCH(QString, screen);
        QFETCH(QString, control);
        QFETCH(QString, spoken);
        QFETCH(QString, key);
        QFETCH(QString, shown);
        std::unique_ptr<ScreenFrame> window = screen == QLatin1String("PwMng") ? createScreen_frmPwMng(test::session())
                                              : screen == QLatin1String("PgmGrant")
                                                  ? createScreen_frmPgmGrant(test::session())
                                                  : createScreen_frmPassword(test::session());
        test::showScreen(window.get());
        auto* widget = window->findChild<QWidget*>(control);
        QVERIFY(widget);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        QCOMPARE(iface->text(QAccessible::Name), spoken);
        if (!key.isEmpty())
            QCOMPARE(iface->text(QAccessible::Accelerator), key);
        auto* label = qobject_cast<QLabel*>(widget);
        QCOMPARE(label ? label->text() : qobject_cast<QAbstractButton*>(widget)->text(), shown);
    }

    // A list is read afresh each time the focus enters it; assistive
    // technology hears of its value only when the value changed, once.
    void listEntryToldOnce()
    {
        const auto valueEvents = [](QComboBox* list) {
            int count = 0;
            for (const test::SpokenEvent& e : std::as_const(test::spokenEvents())) {
                const bool ofList = e.object == list || (e.object && e.object == list->lineEdit());
                if (ofList && (e.type == QAccessible::NameChanged || e.type == QAccessible::ValueChanged))
                    ++count;
            }
            return count;
        };
        frmKELDAN w(test::session());
        test::spokenEvents().clear();
        test::showActive(&w);
        // The first entry selects the first company: a change, told once.
        QTRY_COMPARE(QApplication::focusWidget(), w.comCompany);
        QCOMPARE(w.comCompany->currentText(), QStringLiteral("A : 가나상사"));
        QCOMPARE(valueEvents(w.comCompany), 1);
        // Entering again changes nothing.
        QTest::keyClick(w.comCompany, Qt::Key_Tab);
        test::spokenEvents().clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), w.comCompany);
        QCOMPARE(valueEvents(w.comCompany), 0);
        QVERIFY(!test::spokenOf(QAccessible::Focus).isEmpty());

        // The same on a screen's list.
        auto screen = createScreen_frmPwMng(test::session());
        test::showScreen(screen.get());
        auto* list = screen->findChild<QComboBox*>(QStringLiteral("comDeptcd"));
        QCOMPARE(QApplication::focusWidget(), list);
        QTest::keyClick(list, Qt::Key_Tab);
        test::spokenEvents().clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), list);
        QCOMPARE(valueEvents(list), 0);
    }
};

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"

// Typing with the Korean input method left on: which fields of every window
// take it, Korean names composed syllable by syllable and stored as
// committed, and codes and passwords holding what the keys cannot type
// (pasted in) refused with nothing written.

#include "launcher/frmkeldan.h"
#include "manage/frmpassword.h"
#include "manage/frmpgmgrant.h"
#include "manage/frmpgmmng.h"
#include "manage/frmpwmng.h"
#include "manage/grid.h"
#include "tests/support/testsupport.h"
#include "widgets/widgetprompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace keldan;

namespace {

// Asks as the platform's input context asks before it takes a key: an
// ImEnabled query sent to the application's focus object.
bool focusTakesInputMethod()
{
    QObject* focus = QGuiApplication::focusObject();
    // With nothing focused the answer is false, so a field that failed to take focus reads as not
    // taking the input method.
    if (!focus)
        return false;
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(focus, &query);
    return query.value(Qt::ImEnabled).toBool();
}

bool takesInputMethod(QObject* object)
{
    // This is the same query as above, sent to a chosen object instead of the focus object. A
    // combo box's inner line edit can then be asked on its own.
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(object, &query);
    return query.value(Qt::ImEnabled).toBool();
}

// What the Hangul engine sends while "테스트" is typed: each syllable shown
// while it is composed and committed when the next one begins; the last
// one is committed by Enter, before the key itself arrives.
void composeThenEnter(const QStringList& syllables)
{
    QObject* focus = QGuiApplication::focusObject();
    QVERIFY(focus);
    // The first event only shows a syllable. Each later event commits the previous syllable while
    // showing the next one. For {"테","스","트"} the events are: show 테; commit 테 and show 스; commit
    // 스 and show 트. Only 트 is left composing when the loop ends.
    for (int i = 0; i < syllables.size(); ++i) {
        QInputMethodEvent preedit(syllables[i], {});
        if (i > 0)
            preedit.setCommitString(syllables[i - 1]);
        QCoreApplication::sendEvent(focus, &preedit);
    }
    // An event with an empty preedit and a commit string ends the composition. The field then
    // holds only committed text, 테스트, with nothing still composing when Enter arrives.
    QInputMethodEvent commit;
    commit.setCommitString(syllables.last());
    QCoreApplication::sendEvent(focus, &commit);
    // Enter goes to the focus widget as it stands after the commit, so the window's own Enter
    // handling moves the focus on. The tests check that move.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

// A text field the user can reach: text boxes not inside a list, editable
// lists; the read-only name box is skipped.
QList<QWidget*> fieldsOf(QWidget* window)
{
    QList<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Widgets that cannot take focus are out of the user's reach, so they are not counted.
        if (w->focusPolicy() == Qt::NoFocus)
            continue;
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // A line edit whose parent is a combo box is that list's own editor, so the list
            // counts for it. Read-only edits are skipped.
            if (!qobject_cast<QComboBox*>(w->parentWidget()) && !edit->isReadOnly())
                out << w;
        } else if (auto* list = qobject_cast<QComboBox*>(w); list && list->isEditable()) {
            out << w;
        }
    }
    return out;
}

void paste(QWidget* field, const QString& text)
{
    // The text goes through the clipboard and the Paste key, not through typed keys. This lets
    // characters the keys cannot type reach the field.
    QApplication::clipboard()->setText(text);
    field->setFocus();
    QLineEdit* edit = qobject_cast<QLineEdit*>(field);
    // For a list, the text is selected and checked through its line edit. The Paste key itself
    // still goes to the list.
    if (auto* list = qobject_cast<QComboBox*>(field))
        edit = list->lineEdit();
    QVERIFY(edit);
    // Selecting all first makes the paste replace what the window already put in the field, rather
    // than add to it.
    edit->selectAll();
    QTest::keySequence(field, QKeySequence::Paste);
    // The field must hold exactly the pasted text. Any later refusal must therefore come from the
    // window's own check on Enter or save, not from the field rejecting the paste.
    QCOMPARE(edit->text(), text);
}

// Scripted messages, the real input box.
class RealInputBox : public test::ScriptedPrompter {
public:
    // Only the input box is overridden, so it opens as a real dialog whose line edit can be
    // focused and queried. Messages stay scripted and recorded.
    QString InputBox(const QString& prompt, const QString& title, const QString& defaultText, int left,
                     int top) override
    {
        return WidgetPrompter().InputBox(prompt, title, defaultText, left, top);
    }
};

} // namespace

class TestInputMethod : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempEnv> env;

    // Each row becomes its cells joined by '|', with NULL shown as "<null>" so it differs from an
    // empty string. A row of 테스트 and Test reads "테스트|Test".
    QStringList rows(const char* sql)
    {
        const db::RowSet rows = test::session().connection().Execute(QString::fromUtf8(sql));
        QStringList out;
        for (const auto& row : rows.rows) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    // The four tables are read in a fixed order, so two snapshots compare equal only if no row was
    // added, changed or removed.
    QStringList everything()
    {
        return rows("SELECT * FROM sysinfo ORDER BY 1") + rows("SELECT * FROM pgminfo ORDER BY 1")
               + rows("SELECT * FROM sysuser ORDER BY 1, 2") + rows("SELECT * FROM pgmgrant ORDER BY 1, 2, 3");
    }

    std::unique_ptr<QWidget> open(const QString& window)
    {
        core::Session& session = test::session();
        // Company A and user 10001 are set on the session before any window is built. 10001 is the
        // manager inserted by init.
        session.management.compCd = QStringLiteral("A");
        session.management.userID = QStringLiteral("10001");
        std::unique_ptr<QWidget> w;
        // The main window is shown as an active window. The management windows go through
        // showScreen. Any name not matched here opens frmPgmMng.
        if (window == QLatin1String("frmKELDAN")) {
            w = std::make_unique<frmKELDAN>(session);
            test::showActive(w.get());
            return w;
        }
        if (window == QLatin1String("frmPassword"))
            w = std::make_unique<frmPassword>(session);
        else if (window == QLatin1String("frmPwMng"))
            w = std::make_unique<frmPwMng>(session);
        else if (window == QLatin1String("frmPgmGrant"))
            w = std::make_unique<frmPgmGrant>(session);
        else
            w = std::make_unique<frmPgmMng>(session);
        test::showScreen(w.get());
        return w;
    }

private slots:
    void init()
    {
        // A fresh environment and server are made for each test function and data row, so rows
        // saved by one case never reach the next.
        env = std::make_unique<test::TempEnv>();
        QVERIFY(env->makeServer());
        // 10001 is a manager with password ADMIN and 10002 an ordinary user. One module and one
        // program give the lists an entry.
        env->exec({
            "INSERT INTO company (comp_cd, comp_nm) VALUES ('A', '가나상사')",
            "INSERT INTO department (comp_cd, deptcd, deptnms) VALUES ('A', 'D1000', '영업부')",
            "INSERT INTO human (comp_cd, sawon, kornm, deptcd, outdt) VALUES ('A', '10001', '김관리', 'D1000', ' '),"
            " ('A', '10002', '이사원', 'D1000', ' ')",
            "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES ('A', '10001', 'ADMIN', 'Y'),"
            " ('A', '10002', 'PW2', 'N')",
            "INSERT INTO sysinfo (sysmodule, module_knm, module_enm) VALUES ('ACCTS', '회계', 'Accounting')",
            "INSERT INTO pgminfo (program_id, program_nm, use_yn, exepgm_yn, sysmodule) VALUES"
            " ('ACC100', '전표', 'Y', 'Y', 'ACCTS')",
        });
    }

    // Dropping the environment after each case removes its server and data.
    void cleanup() { env.reset(); }

    // Every field of every window, found by walking the window's controls so
    // that a field added later without its typing declared fails here. A
    // list answers as the focus object and through its text box.
    void everyFieldOfEveryWindow_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("latin");
        QTest::addColumn<QStringList>("korean");

        // Fields in "latin" must refuse the input method and fields in "korean" must take it. Only
        // the registry's two Korean names are expected to take it.
        QTest::newRow("main window") << "frmKELDAN"
                                     << QStringList{"comCompany", "txtUserID", "txtPassword", "comSystem"}
                                     << QStringList{};
        QTest::newRow("password dialog") << "frmPassword" << QStringList{"txtEpassword", "txtNpassword"}
                                         << QStringList{};
        QTest::newRow("users") << "frmPwMng" << QStringList{"comDeptcd", "txtSawon", "txtPassword"} << QStringList{};
        QTest::newRow("grants") << "frmPgmGrant" << QStringList{"comSysModule", "comSawon"} << QStringList{};
        QTest::newRow("registry") << "frmPgmMng" << QStringList{"comSysModule", "txtModule_enm", "txtProgram_id"}
                                  << QStringList{"txtModule_knm", "txtProgram_nm"};
    }

    void everyFieldOfEveryWindow()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, latin);
        QFETCH(QStringList, korean);
        test::ScriptedPrompter prompts;
        const auto w = open(window);

        QStringList found;
        for (QWidget* field : fieldsOf(w.get()))
            found << field->objectName();
        // Both lists are sorted, so order does not matter. A field found but not declared, or
        // declared but not found, fails the compare.
        found.sort();
        QStringList declared = latin + korean;
        declared.sort();
        QCOMPARE(found, declared);

        for (const QString& name : declared) {
            auto* field = w->findChild<QWidget*>(name);
            field->setFocus();
            // The focus is confirmed first because the query goes to whatever object holds focus.
            QCOMPARE(QApplication::focusWidget(), field);
            const bool expected = korean.contains(name);
            QVERIFY2(focusTakesInputMethod() == expected, qPrintable(name));
            // A list is also asked through its line edit. Both answers must agree with the
            // expectation.
            if (auto* list = qobject_cast<QComboBox*>(field))
                QVERIFY2(takesInputMethod(list->lineEdit()) == expected, qPrintable(name));
        }
        // Focusing fields must not raise any message.
        QVERIFY(prompts.shown.isEmpty());
    }

    // A registration walked with Enter, the two Korean names composed as the
    // Hangul engine sends them: each field holds exactly the committed
    // syllables, and so do the stored rows.
    void koreanNamesStoreTheCommittedSyllables()
    {
        test::ScriptedPrompter prompts;
        const auto w = open(QStringLiteral("frmPgmMng"));
        auto* d = static_cast<frmPgmMng*>(w.get());

        // Enter on the system list moves the focus to the Korean module name, which the next line
        // checks.
        test::typeOver(d->comSysModule, QStringLiteral("NEWSY"));
        QTest::keyClick(d->comSysModule, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), d->txtModule_knm);
        composeThenEnter({QStringLiteral("테"), QStringLiteral("스"), QStringLiteral("트")});
        QCOMPARE(d->txtModule_knm->text(), QStringLiteral("테스트"));
        QCOMPARE(QApplication::focusWidget(), d->txtModule_enm);
        QTest::keyClicks(d->txtModule_enm, QStringLiteral("Test"));
        QTest::keyClick(d->txtModule_enm, Qt::Key_Return);
        // The lowercase id is looked up below as NEW010, so it is expected to be stored
        // upper-cased.
        QTest::keyClicks(d->txtProgram_id, QStringLiteral("new010"));
        QTest::keyClick(d->txtProgram_id, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), d->txtProgram_nm);
        composeThenEnter({QStringLiteral("시"), QStringLiteral("험")});
        QCOMPARE(d->txtProgram_nm->text(), QStringLiteral("시험"));
        // Enter on the program name moves the focus to optY, past the composed text.
        QCOMPARE(QApplication::focusWidget(), d->optY);
        QTest::mouseClick(d->cmdOk, Qt::LeftButton);

        // The confirmation is the only message. The scripted prompter answers it Yes, so the save
        // goes ahead.
        QCOMPARE(prompts.texts(), QStringList{"자료를 저장 하시겠습니까 ?"});
        QCOMPARE(rows("SELECT module_knm, module_enm FROM sysinfo WHERE sysmodule = 'NEWSY'"),
                 QStringList{"테스트|Test"});
        QCOMPARE(rows("SELECT program_nm, sysmodule FROM pgminfo WHERE program_id = 'NEW010'"),
                 QStringList{"시험|NEWSY"});
    }

    // The password dialog asks for the new password again in an input box:
    // typed with the input method on, it must match what the dialog's own
    // boxes took.
    void passwordConfirmationTakesEnglishLetters()
    {
        // The confirmation box here is a real dialog, so the input-method state of its line edit
        // can be asked while it is up.
        RealInputBox prompts;
        const auto w = open(QStringLiteral("frmPassword"));
        auto* d = static_cast<frmPassword*>(w.get());
        // The password is typed in lowercase and still matches ADMIN. The new one is read back
        // below as NEWPW.
        test::typeOver(d->txtEpassword, QStringLiteral("admin"));
        test::typeOver(d->txtNpassword, QStringLiteral("newpw"));

        // The value starts true, so if the poll never finds the box, the check below fails.
        bool boxTookInputMethod = true;
        QTimer poll;
        // mouseClick below blocks inside the modal box's own event loop. A repeating timer is the
        // way to act while the box is up.
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget* box = QApplication::activeModalWidget();
            auto* edit = box ? box->findChild<QLineEdit*>() : nullptr;
            // The poll keeps waiting until a modal box exists and its line edit holds the focus.
            if (!edit || !edit->hasFocus())
                return;
            // Stopping the timer makes the poll act once. The keys it sends would otherwise be
            // sent again on every tick.
            poll.stop();
            boxTookInputMethod = focusTakesInputMethod();
            QTest::keyClicks(edit, QStringLiteral("newpw"));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        poll.start();
        QTest::mouseClick(d->cmdOk, Qt::LeftButton);

        QVERIFY(!boxTookInputMethod);
        // No message is expected: both the confirmation match and the save pass silently.
        QCOMPARE(prompts.texts(), QStringList());
        QCOMPARE(rows("SELECT password FROM sysuser WHERE sawon = '10001'"), QStringList{"NEWPW"});
        // Other input boxes are left as they were.
        poll.disconnect();
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget* box = QApplication::activeModalWidget();
            auto* edit = box ? box->findChild<QLineEdit*>() : nullptr;
            if (!edit || !edit->hasFocus())
                return;
            poll.stop();
            boxTookInputMethod = focusTakesInputMethod();
            // Escape cancels the box, so the direct call below returns.
            QTest::keyClick(edit, Qt::Key_Escape);
        });
        poll.start();
        // This call comes straight from WidgetPrompter, not from the password dialog. Its box must
        // keep the input method, so only the confirmation turns it off.
        WidgetPrompter().InputBox(QStringLiteral("p"), QStringLiteral("t"), QString(), 0, 0);
        QVERIFY(boxTookInputMethod);
    }

    // A code or a password pasted with what the keys cannot type: refused
    // on Enter (leaving the field) and on saving, the focus back in the
    // field, no confirmation asked and no row written.
    void pastedHangulIsRefused_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("button"); // empty: Enter in the field
        QTest::addColumn<QString>("message");

        // Each message is tied to the field it names. Every row for that field expects the same
        // message, whether the refusal comes on Enter or on a button.
        const QString sysId = QStringLiteral("System ID는 영문,숫자로 입력해 주십시오!");
        const QString pgmId = QStringLiteral("프로그램 ID는 영문,숫자로 입력해 주십시오!");
        const QString sawon = QStringLiteral("사원번호는 영문,숫자로 입력해 주십시오!");
        const QString password = QStringLiteral("비밀번호는 영문,숫자로 입력해 주십시오!");
        const QString newPassword = QStringLiteral("신규 비밀번호는 영문,숫자로 입력해 주십시오!");
        const QString user = QStringLiteral("사용자는 영문,숫자로 입력해 주십시오!");

        QTest::newRow("system id, enter") << "frmPgmMng"
                                          << "comSysModule"
                                          << "ㅗ긓ㅅ"
                                          << "" << sysId;
        QTest::newRow("system id, save") << "frmPgmMng"
                                         << "comSysModule"
                                         << "ㅗ긓ㅅ"
                                         << "cmdOk" << sysId;
        // The Hangul comes after valid letters, so the check must cover the whole text, not only
        // its first character.
        QTest::newRow("system id, Hangul after letters") << "frmPgmMng"
                                                         << "comSysModule"
                                                         << "HR가"
                                                         << "cmdOk" << sysId;
        // Full-width Latin letters are also refused, not only Hangul.
        QTest::newRow("system id, full-width letters") << "frmPgmMng"
                                                       << "comSysModule"
                                                       << "ＨＲ"
                                                       << "cmdOk" << sysId;
        QTest::newRow("program id, enter") << "frmPgmMng"
                                           << "txtProgram_id"
                                           << "ㅗㄱ001"
                                           << "" << pgmId;
        QTest::newRow("program id, save") << "frmPgmMng"
                                          << "txtProgram_id"
                                          << "ㅗㄱ001"
                                          << "cmdOk" << pgmId;
        QTest::newRow("employee number, enter") << "frmPwMng"
                                                << "txtSawon"
                                                << "ㅁ0001"
                                                << "" << sawon;
        QTest::newRow("employee number, save") << "frmPwMng"
                                               << "txtSawon"
                                               << "ㅁ0001"
                                               << "cmdOk" << sawon;
        QTest::newRow("password, enter") << "frmPwMng"
                                         << "txtPassword"
                                         << "ㅔㅁㄴㄴ06"
                                         << "" << password;
        QTest::newRow("password, save") << "frmPwMng"
                                        << "txtPassword"
                                        << "ㅔㅁㄴㄴ06"
                                        << "cmdOk" << password;
        // An accented Latin letter is refused too.
        QTest::newRow("password, accented letter") << "frmPwMng"
                                                   << "txtPassword"
                                                   << "PASSÉ"
                                                   << "cmdOk" << password;
        QTest::newRow("new password, enter") << "frmPassword"
                                             << "txtNpassword"
                                             << "ㅔㅁㄴㄴ06"
                                             << "" << newPassword;
        QTest::newRow("new password, ok") << "frmPassword"
                                          << "txtNpassword"
                                          << "ㅔㅁㄴㄴ06"
                                          << "cmdOk" << newPassword;
        // The pasted text here has the shape of a list entry followed by a name.
        QTest::newRow("grant user, enter") << "frmPgmGrant"
                                           << "comSawon"
                                           << "ㅁ0002 : 이사원"
                                           << "" << user;
        QTest::newRow("grant user, grant") << "frmPgmGrant"
                                           << "comSawon"
                                           << "ㅁ0002"
                                           << "cmdOk" << user;
        // The change button must refuse the same text as the grant button.
        QTest::newRow("grant user, change") << "frmPgmGrant"
                                            << "comSawon"
                                            << "ㅁ0002"
                                            << "cmdDelete" << user;
    }

    void pastedHangulIsRefused()
    {
        QFETCH(QString, window);
        QFETCH(QString, field);
        QFETCH(QString, pasted);
        QFETCH(QString, button);
        QFETCH(QString, message);
        test::ScriptedPrompter prompts;
        // A confirmation, were one asked, would be answered Yes.
        const QStringList before = everything();
        const auto w = open(window);

        // Every other field holds what a save needs.
        if (auto* d = qobject_cast<frmPgmMng*>(w.get())) {
            d->comSysModule->setEditText(QStringLiteral("NEWSY"));
            d->txtModule_knm->setText(QStringLiteral("새시스템"));
            d->txtModule_enm->setText(QStringLiteral("New system"));
            d->txtProgram_id->setText(QStringLiteral("NEW010"));
            d->txtProgram_nm->setText(QStringLiteral("새프로그램"));
        } else if (auto* d = qobject_cast<frmPwMng*>(w.get())) {
            d->txtSawon->setText(QStringLiteral("10002"));
            d->txtPassword->setText(QStringLiteral("NEWPW"));
        } else if (auto* d = qobject_cast<frmPassword*>(w.get())) {
            d->txtEpassword->setText(QStringLiteral("ADMIN"));
            // The dialog asks for the new password again. The scripted answer repeats the pasted
            // text, so a mismatch cannot be the reason for the refusal.
            prompts.inputs << pasted;
        } else if (auto* d = qobject_cast<frmPgmGrant*>(w.get())) {
            // Every program is ticked, so grant and change have rows they would write.
            d->chkSall->setChecked(true);
            d->Spr2->tickAll(true);
        }
        auto* target = w->findChild<QWidget*>(field);
        QVERIFY(target);
        paste(target, pasted);
        if (button.isEmpty())
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        else
            QTest::mouseClick(w->findChild<QPushButton*>(button), Qt::LeftButton);

        // Exactly one message is expected: the refusal, with no confirmation before or after it.
        QCOMPARE(prompts.texts(), QStringList{message});
        // The screen's input message: critical icon, OK, the screen's caption.
        QCOMPARE(prompts.shown.first().style, 16);
        QCOMPARE(prompts.shown.first().title, w->windowTitle());
        // The focus must return to the field that was pasted into, not to its inner line edit or
        // the button.
        QCOMPARE(QApplication::focusWidget(), target);
        // The window stays open after the refusal.
        QVERIFY(w->isVisible());
        // All four tables must match the snapshot, so nothing was written.
        QCOMPARE(everything(), before);
    }
};

// A QApplication is created before the tests run, since every test shows widgets and sends events
// to them.
QTEST_MAIN(TestInputMethod)
#include "test_inputmethod.moc"

// The management screen frame on a small screen of its own: Esc, the Enter
// walk, field entry and exit, message box kinds and the busy pointer.

#include "manage/screenframe.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

using namespace keldan;

namespace {

const QString kCodeMissing = QStringLiteral("코드를 입력해 주십시오!");
const QString kPassMissing = QStringLiteral("비밀번호를 입력해 주십시오!");

// Positions: comList 0, txtCode 1, txtPass 2, optA 3, cmdOk 4, cmdExit 5;
// txtName is not listed.
class TestScreen : public ScreenFrame {
public:
    explicit TestScreen(const QString& caption = QStringLiteral(" 시험 화면")) : ScreenFrame(caption, 2000, 3000)
    {
        // The controls sit in a frame, so that keys they ignore travel
        // through a parent before they reach the screen.
        auto* frame = new QFrame(this);
        (new QVBoxLayout(this))->addWidget(frame);
        auto* layout = new QVBoxLayout(frame);
        comList = new QComboBox(frame);
        comList->setEditable(true);
        txtName = new QLineEdit(frame);
        txtCode = new QLineEdit(frame);
        txtPass = new QLineEdit(frame);
        optA = new QRadioButton(QStringLiteral("A"), frame);
        cmdOk = new QPushButton(QStringLiteral("확인(&O)"), frame);
        cmdExit = new QPushButton(QStringLiteral("종료(&X)"), frame);
        for (QWidget* w : QList<QWidget*>{comList, txtName, txtCode, txtPass, optA, cmdOk, cmdExit})
            layout->addWidget(w);

        setTabControls({comList, txtCode, txtPass, optA, cmdOk, cmdExit});
        setEnterWalk({
            {0, QString(), [this] { focusTo(txtCode); },
             [this] {
                 ++emptyListEnters;
                 focusTo(txtCode);
             }},
            {1, kCodeMissing, [this] { focusTo(txtPass); }, {}},
            {2, kPassMissing, [this] { focusTo(cmdOk); }, {}},
            {3, QString(), [this] { focusTo(cmdOk); }, {}},
        });
        setFieldRule(comList, OnLeave::Upper, [this] {
            // A list reloads itself on entry and keeps the typed text.
            const QString typed = comList->currentText();
            comList->clear();
            comList->addItems({QStringLiteral("D10 : 총무부"), QStringLiteral("D20 : 영업부")});
            comList->setEditText(typed);
            ++listLoads;
        });
        setFieldRule(txtCode, OnLeave::Upper);
        setFieldRule(txtPass, OnLeave::TrimUpper);
        setFieldRule(txtName, OnLeave::Keep);
        onClick(cmdOk, [this] {
            ++okClicks;
            codeAtClick = txtCode->text();
            listAtClick = comList->currentText();
            if (afterOk)
                afterOk();
            if (failOk) {
                BusyCursor busy;
                throw std::runtime_error("디스크 오류");
            }
        });
        onClick(cmdExit, [this] { closeScreen(); });
    }

    QComboBox* comList;
    QLineEdit* txtName;
    QLineEdit* txtCode;
    QLineEdit* txtPass;
    QRadioButton* optA;
    QPushButton* cmdOk;
    QPushButton* cmdExit;
    int emptyListEnters = 0;
    int listLoads = 0;
    int okClicks = 0;
    bool failOk = false;
    QString codeAtClick;
    QString listAtClick;
    std::function<void()> afterOk;
};

// Notes whether the hourglass was still up when a box was shown.
class PointerPrompter : public test::ScriptedPrompter {
public:
    int MsgBox(const QString& text, int style, const QString& title) override
    {
        busyWhenShown << (QApplication::overrideCursor() != nullptr);
        return ScriptedPrompter::MsgBox(text, style, title);
    }
    QList<bool> busyWhenShown;
};

// Shows a real window over the screen for every box, so that the screen
// loses and regains activation the way it does under a message box.
class WindowPrompter : public test::ScriptedPrompter {
public:
    int MsgBox(const QString& text, int style, const QString& title) override
    {
        QWidget* previous = QApplication::activeWindow();
        {
            QWidget box;
            box.show();
            box.activateWindow();
            if (!QTest::qWaitForWindowActive(&box))
                qWarning("box not active");
        }
        if (previous) {
            previous->activateWindow();
            if (!QTest::qWaitForWindowActive(previous))
                qWarning("screen not active again");
        }
        return ScriptedPrompter::MsgBox(text, style, title);
    }
};

} // namespace

class TestFrame : public QObject {
    Q_OBJECT

    std::unique_ptr<TestScreen> open(const QString& caption = QStringLiteral(" 시험 화면"))
    {
        auto screen = std::make_unique<TestScreen>(caption);
        test::showScreen(screen.get());
        return screen;
    }

private slots:
    void activationPutsFocusOnPositionZeroInTabOrder()
    {
        test::ScriptedPrompter prompts;
        auto s = open();
        QCOMPARE(QApplication::focusWidget(), s->comList);
        QCOMPARE(s->listLoads, 1);
        QCOMPARE(s->tabPosition(s->txtPass), 2);
        QCOMPARE(s->tabPosition(s->txtName), -1);
        // Tab follows the listed order; the unlisted field comes after them.
        const QList<QWidget*> expected{s->txtCode, s->txtPass, s->optA, s->cmdOk, s->cmdExit, s->txtName};
        for (QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        QVERIFY(prompts.shown.isEmpty());
    }

    void escapeClosesFromAnyFieldInAnyShiftState_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("list") << "comList" << Qt::KeyboardModifiers();
        QTest::newRow("code, shift") << "txtCode" << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("pass, ctrl") << "txtPass" << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("option, alt") << "optA" << Qt::KeyboardModifiers(Qt::AltModifier);
        QTest::newRow("button, shift+ctrl")
            << "cmdOk" << Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier);
        QTest::newRow("unlisted field") << "txtName" << Qt::KeyboardModifiers();
    }

    void escapeClosesFromAnyFieldInAnyShiftState()
    {
        QFETCH(QString, field);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        test::ScriptedPrompter prompts;
        auto s = open();
        const QMap<QString, QWidget*> fields{{"comList", s->comList}, {"txtCode", s->txtCode}, {"txtPass", s->txtPass},
                                             {"optA", s->optA},       {"cmdOk", s->cmdOk},     {"txtName", s->txtName}};
        s->txtCode->setText(QStringLiteral("abc"));
        s->focusTo(fields.value(field));
        QCOMPARE(QApplication::focusWidget(), fields.value(field));

        QTest::keyClick(fields.value(field), Qt::Key_Escape, modifiers);
        QVERIFY(!s->isVisible());
        QCOMPARE(s->result(), int(QDialog::Rejected));
        QCOMPARE(s->okClicks, 0);
        QVERIFY(prompts.shown.isEmpty());
    }

    void enterWalksTheFieldsAndChecksEachOne()
    {
        test::ScriptedPrompter prompts;
        auto s = open();
        QSignalSpy returns(s->txtCode, &QLineEdit::returnPressed);

        // Empty list: no message, its own handling.
        QTest::keyClick(s->comList, Qt::Key_Return);
        QCOMPARE(s->emptyListEnters, 1);
        QCOMPARE(QApplication::focusWidget(), s->txtCode);

        // Blanks only count as empty: message, focus stays.
        QTest::keyClicks(s->txtCode, QStringLiteral("   "));
        QTest::keyClick(s->txtCode, Qt::Key_Return);
        QCOMPARE(prompts.texts(), QStringList{kCodeMissing});
        QCOMPARE(prompts.shown.at(0).style, 16);
        QCOMPARE(prompts.shown.at(0).title, QStringLiteral(" 시험 화면"));
        QCOMPARE(QApplication::focusWidget(), s->txtCode);
        // The key is not consumed: the field still receives it.
        QCOMPARE(returns.count(), 1);

        s->txtCode->setText(QStringLiteral("a1"));
        QTest::keyClick(s->txtCode, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(QApplication::focusWidget(), s->txtPass);
        s->txtPass->setText(QStringLiteral("pw"));
        QTest::keyClick(s->txtPass, Qt::Key_Return);
        // The walk leads to the write button but never presses it.
        QCOMPARE(QApplication::focusWidget(), s->cmdOk);
        QCOMPARE(s->okClicks, 0);
        QCOMPARE(prompts.shown.size(), 1);

        // Enter on the focused button presses it, once.
        QTest::keyClick(s->cmdOk, Qt::Key_Return);
        QCOMPARE(s->okClicks, 1);

        // An option button has no test and moves on.
        s->focusTo(s->optA);
        QTest::keyClick(s->optA, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), s->cmdOk);

        // Enter in a field outside the walk passes and clicks nothing.
        s->focusTo(s->txtName);
        QTest::keyClick(s->txtName, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), s->txtName);
        QCOMPARE(s->okClicks, 1);
        QVERIFY(s->isVisible());
    }

    void leavingNormalisesAndEnteringSelectsAll()
    {
        test::ScriptedPrompter prompts;
        auto s = open();
        s->focusTo(s->txtCode);
        QTest::keyClicks(s->txtCode, QStringLiteral(" ab1 "));
        s->focusTo(s->txtPass);
        QCOMPARE(s->txtCode->text(), QStringLiteral(" AB1 "));
        QCOMPARE(s->txtCode->cursorPosition(), 0);
        QTest::keyClicks(s->txtPass, QStringLiteral("  pw 9 "));
        s->focusTo(s->txtName);
        QCOMPARE(s->txtPass->text(), QStringLiteral("PW 9"));
        s->txtName->insert(QStringLiteral(" 홍 길동 "));
        s->focusTo(s->comList);
        QCOMPARE(s->txtName->text(), QStringLiteral(" 홍 길동 "));
        QCOMPARE(s->txtName->cursorPosition(), 0);

        // The list reloads on entry and keeps what was typed; leaving it
        // turns the text to capitals.
        QCOMPARE(s->listLoads, 2);
        QTest::keyClicks(s->comList, QStringLiteral("d2"));
        s->focusTo(s->txtCode);
        QCOMPARE(s->comList->currentText(), QStringLiteral("D2"));
        s->focusTo(s->comList);
        QCOMPARE(s->listLoads, 3);
        QCOMPARE(s->comList->currentText(), QStringLiteral("D2"));
        QCOMPARE(s->comList->lineEdit()->selectedText(), QStringLiteral("D2"));

        // Entering a text box selects it whole with the cursor at the start.
        s->focusTo(s->txtPass);
        QCOMPARE(s->txtPass->selectedText(), QStringLiteral("PW 9"));
        QCOMPARE(s->txtPass->cursorPosition(), 0);

        // A click moves the focus to the button first: the field is
        // normalised before the action reads it.
        s->focusTo(s->txtCode);
        s->txtCode->setText(QStringLiteral("xy"));
        QTest::mouseClick(s->cmdOk, Qt::LeftButton);
        QCOMPARE(s->okClicks, 1);
        QCOMPARE(s->codeAtClick, QStringLiteral("XY"));
    }

    // However a button is pressed, the field that has the focus is left
    // first, so its rule has run when the action reads it.
    void accessKeyLeavesTheFieldFirst_data()
    {
        QTest::addColumn<bool>("inList");
        QTest::newRow("from a text box") << false;
        QTest::newRow("from a list") << true;
    }

    void accessKeyLeavesTheFieldFirst()
    {
        QFETCH(bool, inList);
        test::ScriptedPrompter prompts;
        auto s = open();
        QWidget* field = inList ? static_cast<QWidget*>(s->comList) : s->txtCode;
        test::typeOver(field, QStringLiteral("d2x"));
        QTest::keyClick(field, Qt::Key_O, Qt::AltModifier);
        QTRY_COMPARE(s->okClicks, 1);
        QCOMPARE(inList ? s->listAtClick : s->codeAtClick, QStringLiteral("D2X"));
        QCOMPARE(QApplication::focusWidget(), s->cmdOk);
        // Entering the field again counts as entering.
        const int loads = s->listLoads;
        s->focusTo(s->comList);
        QCOMPARE(s->listLoads, loads + 1);
    }

    // A box takes the activation and the screen gets it back only after the
    // procedure has moved on: a field the procedure sends the focus to is
    // entered (and the one it comes from left) as if the user moved there;
    // the focus coming back by itself is neither.
    void aFieldSentToAfterABoxIsEntered()
    {
        test::WindowedPrompter prompts;
        auto s = open();
        s->comList->setEditText(QStringLiteral("D10"));
        s->afterOk = [&] {
            s->inputMessage(QStringLiteral("저장"));
            s->focusTo(s->comList);
        };
        QTest::mouseClick(s->cmdOk, Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowActive(s.get()));
        QCOMPARE(QApplication::focusWidget(), s->comList);
        QCOMPARE(s->listLoads, 2);
        QCOMPARE(s->comList->lineEdit()->selectedText(), QStringLiteral("D10"));
        QTest::keyClicks(s->comList, QStringLiteral("D20"));
        QCOMPARE(s->comList->currentText(), QStringLiteral("D20"));

        // From one field to another while the box is up.
        test::typeOver(s->txtCode, QStringLiteral("ab"));
        s->txtPass->setText(QStringLiteral("pw"));
        s->inputMessage(QStringLiteral("확인"));
        s->focusTo(s->txtPass);
        QCOMPARE(s->txtCode->text(), QStringLiteral("AB"));
        QCOMPARE(s->txtPass->selectedText(), QStringLiteral("pw"));
        QVERIFY(QTest::qWaitForWindowActive(s.get()));
        QCOMPARE(QApplication::focusWidget(), s->txtPass);
        QTest::keyClicks(s->txtPass, QStringLiteral("9"));
        QCOMPARE(s->txtPass->text(), QStringLiteral("9"));

        // Sent back to the list it stands in, or not moved at all: no entry.
        s->focusTo(s->comList);
        QCOMPARE(s->listLoads, 3);
        s->inputMessage(QStringLiteral("다시"));
        s->focusTo(s->comList);
        QVERIFY(QTest::qWaitForWindowActive(s.get()));
        s->inputMessage(QStringLiteral("그대로"));
        QVERIFY(QTest::qWaitForWindowActive(s.get()));
        QCOMPARE(QApplication::focusWidget(), s->comList);
        QCOMPARE(s->listLoads, 3);
    }

    void messageBoxesDoNotCountAsLeavingOrEntering()
    {
        WindowPrompter prompts;
        auto s = open();
        QCOMPARE(s->listLoads, 1);
        s->focusTo(s->txtCode);
        QTest::keyClicks(s->txtCode, QStringLiteral(" "));
        QTest::keyClick(s->txtCode, Qt::Key_Return);
        QCOMPARE(prompts.texts(), QStringList{kCodeMissing});
        QCOMPARE(QApplication::focusWidget(), s->txtCode);
        // Neither reloaded by the return of the activation nor sent back to
        // position 0.
        QCOMPARE(s->listLoads, 1);
    }

    void messageKinds_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("proceeds");
        QTest::newRow("yes") << int(Prompter::Yes) << true;
        QTest::newRow("no") << int(Prompter::No) << false;
        QTest::newRow("cancel") << int(Prompter::Cancel) << false;
    }

    void messageKinds()
    {
        QFETCH(int, answer);
        QFETCH(bool, proceeds);
        test::ScriptedPrompter prompts;
        const QString caption = QStringLiteral(" ") + QString(99, QChar(0xAC00));
        TestScreen s(caption);

        s.inputMessage(QStringLiteral("입력"));
        prompts.answers << answer;
        QCOMPARE(s.confirm(QStringLiteral("자료를 저장 하시겠습니까 ?")), proceeds);
        ScreenFrame::runtimeError(std::runtime_error("오류 본문"));

        QCOMPARE(prompts.shown.size(), 3);
        QCOMPARE(prompts.shown.at(0).style, 16);
        QCOMPARE(prompts.shown.at(0).title, caption.left(80));
        QCOMPARE(prompts.shown.at(1).style, 4164);
        QCOMPARE(prompts.shown.at(1).title, caption.left(40));
        QCOMPARE(prompts.shown.at(2).style, 0);
        QCOMPARE(prompts.shown.at(2).title, QString());
        QCOMPARE(prompts.shown.at(2).text, QStringLiteral("오류 본문"));
    }

    void busyPointerComesBackWhenAnActionFails()
    {
        PointerPrompter prompts;
        auto s = open();
        s->failOk = true;
        QTest::mouseClick(s->cmdOk, Qt::LeftButton);
        QCOMPARE(prompts.texts(), QStringList{QStringLiteral("디스크 오류")});
        QCOMPARE(prompts.shown.at(0).style, 0);
        QCOMPARE(prompts.busyWhenShown, QList<bool>{false});
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(s->isVisible());

        // Nested guards, and a box shown in the middle of the work.
        {
            BusyCursor outer;
            {
                BusyCursor inner;
                QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
                s->inputMessage(QStringLiteral("중간"));
            }
        }
        QCOMPARE(prompts.busyWhenShown.last(), false);
        QVERIFY(!QApplication::overrideCursor());
    }
};

QTEST_MAIN(TestFrame)
#include "test_frame.moc"

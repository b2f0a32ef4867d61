// The password change dialog against the embedded server: the checks and
// their messages, the confirmation box, the stored value, and failures.

#include "data/databasemodules.h"
#include "engine/server.h"
#include "manage/frmpassword.h"
#include "widgets/units.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace keldan;

namespace {

// Each message below is compared character for character with what the dialog shows, so the
// caption's leading blank and every word of the texts must match exactly.
const QString kCaption = QStringLiteral(" 비밀번호 변경");
const QString kEnterOld = QStringLiteral("기존의 비밀번호를 입력해 주십시오!");
const QString kEnterNew = QStringLiteral("신규 비밀번호를 입력해 주십시오!");
const QString kNoUser = QStringLiteral("등록된 자료가 없습니다! 회사,사용자ID를 확인해 주십시오.");
const QString kWrongOld =
    QStringLiteral("등록된 자료가 없거나 기존 비빌번호가 틀립니다! 회사,사용자ID, 비밀번호를 확인해 주십시오.");
const QString kConfirmWrong = QStringLiteral("비밀번호 확인 오류! 신규 비밀번호를 다시 입력하십시오.");
// Returned by stored() for a NULL password, so an empty string and a missing value compare
// differently.
const QString kNone = QStringLiteral("<none>");

// Notes whether the hourglass is up while the confirmation is asked, and
// can arm the engine to refuse the next statement at that moment: the
// statement after the confirmation is the UPDATE.
class ConfirmPrompter : public test::ScriptedPrompter {
public:
    // The password dialog asks for its confirmation through this call, so it runs after the old
    // password was read and before the UPDATE is sent.
    QString InputBox(const QString& prompt, const QString& title, const QString& defaultText, int left,
                     int top) override
    {
        // Any override cursor counts; the success test expects none, so the hourglass must be
        // lowered before the confirmation is asked.
        busyAtInput = QApplication::overrideCursor() != nullptr;
        // Arming here rather than before the click lets the read of the old password succeed;
        // failNthStatement(1) then hits the first statement after the confirmation.
        if (failWrite)
            test::failNthStatement(1);
        return ScriptedPrompter::InputBox(prompt, title, defaultText, left, top);
    }
    // Off by default, so a plain success run sends every statement untouched.
    bool failWrite = false;
    // Overwritten on each InputBox call, so it reflects the last confirmation asked.
    bool busyAtInput = false;
};

} // namespace

// One embedded server serves the whole case; init rewrites the sysuser rows before every test and
// cleanup disarms any injected failure after it.
class TestPassword : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempEnv> env;

    // Returns "<no row>" when company A has no such user and kNone for a NULL password, so the
    // three outcomes never compare equal to one another.
    QString stored(const QString& sawon)
    {
        const db::RowSet rows = test::session().connection().Execute(
            QStringLiteral("SELECT password FROM sysuser WHERE comp_cd = 'A' AND sawon = '%1'").arg(sawon));
        if (rows.rows.empty())
            return QStringLiteral("<no row>");
        const QVariant& v = rows.rows.front().front();
        return v.isNull() ? kNone : v.toString();
    }

    // The dialog takes the shared session, so company and user must be set on it before
    // construction; showActive makes the focus checks meaningful.
    std::unique_ptr<frmPassword> open(const QString& user)
    {
        test::session().management.compCd = QStringLiteral("A");
        test::session().management.userID = user;
        auto d = std::make_unique<frmPassword>(test::session());
        test::showActive(d.get());
        return d;
    }

private slots:
    // Held by pointer so the server lives across all tests and is torn down only in
    // cleanupTestCase.
    void initTestCase()
    {
        env = std::make_unique<test::TempEnv>();
        QVERIFY(env->makeServer());
    }

    // Rows chosen for the cases: 10001 in both companies with the same password, to show that only
    // A's row changes; 20002 stored in lower case; 30003 NULL; 40004 with trailing blanks; 60006
    // in company B only.
    void init()
    {
        env->exec({
            "DELETE FROM sysuser",
            "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES ('A', '10001', 'PW1', 'N')",
            "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES ('A', '20002', 'low', 'N')",
            "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES ('A', '30003', NULL, 'N')",
            "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES ('A', '40004', 'PAD   ', 'N')",
            "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES ('B', '10001', 'PW1', 'N')",
            "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES ('B', '60006', 'PW1', 'N')",
        });
    }

    // A test that fails before disarming must not leave the next test's first statement failing.
    void cleanup() { test::failNthStatement(0); }

    void cleanupTestCase() { env.reset(); }

    // The dialog sits at twips(3800), twips(8000), and focus starts in the old password box.
    void controlsAndPlacement()
    {
        test::ScriptedPrompter prompts;
        auto d = open(QStringLiteral("10001"));
        QCOMPARE(d->windowTitle(), kCaption);
        QCOMPARE(d->pos(), QPoint(twips(3800), twips(8000)));
        QCOMPARE(d->Label23->text(), QStringLiteral("기존 비밀번호"));
        QCOMPARE(d->Label24->text(), QStringLiteral("신규 비밀번호"));
        QCOMPARE(d->Label1->text(), QStringLiteral("비밀번호는 영문,숫자 혼합하여 10자 이내 가능"));
        QCOMPARE(d->cmdOk->text(), QStringLiteral("확인(&O)"));
        QCOMPARE(d->cmdCancel->text(), QStringLiteral("취소(&C)"));
        QCOMPARE(QApplication::focusWidget(), d->txtEpassword);
        // Twelve keys typed, ten kept: both boxes cap at ten characters and echo each as an
        // asterisk.
        for (QLineEdit* box : {d->txtEpassword, d->txtNpassword}) {
            QTest::keyClicks(box, QStringLiteral("abcdefghijkl"));
            QCOMPARE(box->text(), QStringLiteral("abcdefghij"));
            QCOMPARE(box->displayText(), QString(10, QLatin1Char('*')));
        }
        QCOMPARE(d->tabPosition(d->cmdCancel), 3);
    }

    // Every refused change: its message, the field that gets the focus, the
    // dialog still open and the stored password untouched.
    void refusedChanges_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("oldText");
        QTest::addColumn<QString>("newText");
        QTest::addColumn<QStringList>("confirmation"); // empty: cancelled
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");

        // The confirmation matches the new password, so these rows fail for their own reason and
        // not for the confirmation.
        const QStringList same{QStringLiteral("new1")};
        QTest::newRow("old empty") << "10001"
                                   << "   "
                                   << "new1" << same << kEnterOld << "old";
        QTest::newRow("no such user") << "99999"
                                      << "pw1"
                                      << "new1" << same << kNoUser << "old";
        QTest::newRow("user of another company only") << "60006"
                                                      << "pw1"
                                                      << "new1" << same << kNoUser << "old";
        QTest::newRow("wrong old") << "10001"
                                   << "pw2"
                                   << "new1" << same << kWrongOld << "old";
        // The typed old password is matched in capitals against the value as stored, so a
        // lower-case stored password is refused whichever case is typed.
        QTest::newRow("lower-case stored, typed lower") << "20002"
                                                        << "low"
                                                        << "new1" << same << kWrongOld << "old";
        QTest::newRow("lower-case stored, typed upper") << "20002"
                                                        << "LOW"
                                                        << "new1" << same << kWrongOld << "old";
        // A NULL stored password matches nothing.
        QTest::newRow("no stored password") << "30003"
                                            << "x"
                                            << "new1" << same << kWrongOld << "old";
        // Blanks alone count as empty, as "   " does for the old password above.
        QTest::newRow("new empty") << "10001"
                                   << "pw1"
                                   << "  " << same << kEnterNew << "new";
        QTest::newRow("confirmation differs") << "10001"
                                              << "pw1"
                                              << "new1" << QStringList{"new2"} << kConfirmWrong << "new";
        // A cancelled confirmation gives the same message as a differing one.
        QTest::newRow("confirmation cancelled") << "10001"
                                                << "pw1"
                                                << "new1" << QStringList() << kConfirmWrong << "new";
        // Accepting the box's default single blank is a mismatch, not an empty new password.
        QTest::newRow("default blank confirmed") << "10001"
                                                 << "pw1"
                                                 << "new1" << QStringList{" "} << kConfirmWrong << "new";
        // The new password is trimmed but the confirmation is not, so " new1 " cannot equal
        // "new1".
        QTest::newRow("confirmation keeps its blanks") << "10001"
                                                       << "pw1"
                                                       << " new1 " << QStringList{" new1 "} << kConfirmWrong << "new";
        // The quotes stay inside the user id: no user is found and row 10001 stays unchanged.
        QTest::newRow("hostile user id") << "1' OR '1'='1"
                                         << "pw1"
                                         << "new1" << same << kNoUser << "old";
    }

    // The 10001 value is read before the click so every row, whichever user it opens, also proves
    // that user's password was not overwritten.
    void refusedChanges()
    {
        QFETCH(QString, user);
        QFETCH(QString, oldText);
        QFETCH(QString, newText);
        QFETCH(QStringList, confirmation);
        QFETCH(QString, message);
        QFETCH(QString, focus);

        test::ScriptedPrompter prompts;
        prompts.inputs = confirmation;
        auto d = open(user);
        const QString before = stored(QStringLiteral("10001"));
        d->txtEpassword->setText(oldText);
        d->txtNpassword->setText(newText);
        QTest::mouseClick(d->cmdOk, Qt::LeftButton);

        // Last, because the confirmation rows show their input box first.
        QCOMPARE(prompts.texts().last(), message);
        // Every refusal uses this same box style and the dialog's caption.
        QCOMPARE(prompts.shown.last().style, 16);
        QCOMPARE(prompts.shown.last().title, kCaption);
        QCOMPARE(QApplication::focusWidget(), focus == "old" ? d->txtEpassword : d->txtNpassword);
        QVERIFY(d->isVisible());
        // The hourglass must be gone after any refusal, not only after success.
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(stored(QStringLiteral("10001")), before);
        QCOMPARE(stored(QStringLiteral("20002")), QStringLiteral("low"));
        QCOMPARE(stored(QStringLiteral("30003")), kNone);
    }

    // Worked examples: " PW1 " trims to "PW1" and matches; "  ab 2 " trims to "ab 2", the
    // confirmation "ab 2" matches, and "AB 2" is stored; stored "PAD   " matches the typed "pad";
    // and "q' --" is stored as "Q' --" with its quote intact.
    void successStoresCapitalsAndClosesSilently_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("oldText");
        QTest::addColumn<QString>("newText");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("expected");

        QTest::newRow("old typed in lower case") << "10001"
                                                 << "pw1"
                                                 << "new1"
                                                 << "NEW1"
                                                 << "NEW1";
        QTest::newRow("blanks around the new one") << "10001"
                                                   << " PW1 "
                                                   << "  ab 2 "
                                                   << "ab 2"
                                                   << "AB 2";
        QTest::newRow("stored with trailing blanks") << "40004"
                                                     << "pad"
                                                     << "x"
                                                     << "x"
                                                     << "X";
        QTest::newRow("quotes stay in the value") << "10001"
                                                  << "pw1"
                                                  << "q' --"
                                                  << "Q' --"
                                                  << "Q' --";
    }

    // Success shows exactly one box, the confirmation input with a blank default, and closes
    // without any message.
    void successStoresCapitalsAndClosesSilently()
    {
        QFETCH(QString, user);
        QFETCH(QString, oldText);
        QFETCH(QString, newText);
        QFETCH(QString, confirmation);
        QFETCH(QString, expected);

        ConfirmPrompter prompts;
        prompts.inputs << confirmation;
        auto d = open(user);
        d->txtEpassword->setText(oldText);
        d->txtNpassword->setText(newText);
        QTest::mouseClick(d->cmdOk, Qt::LeftButton);

        QVERIFY(!d->isVisible());
        QCOMPARE(prompts.shown.size(), 1);
        const auto& box = prompts.shown.at(0);
        QVERIFY(box.input);
        QCOMPARE(box.text, QStringLiteral("신규 비밀번호를 한번 더 입력해 주십시오!"));
        QCOMPARE(box.title, QStringLiteral("비밀번호 확인"));
        QCOMPARE(box.defaultText, QStringLiteral(" "));
        QCOMPARE(box.left, 3900);
        QCOMPARE(box.top, 7900);
        QVERIFY(!prompts.busyAtInput);
        QCOMPARE(stored(user), expected);
        QVERIFY(!QApplication::overrideCursor());
        // Only this user's row changed.
        const db::RowSet other = test::session().connection().Execute(
            QStringLiteral("SELECT password FROM sysuser WHERE comp_cd = 'B' AND sawon = '10001'"));
        QCOMPARE(other.rows.front().front().toString(), QStringLiteral("PW1"));
        // Skipped only when the changed user is 20002 itself.
        if (user != QLatin1String("20002"))
            QCOMPARE(stored(QStringLiteral("20002")), QStringLiteral("low"));
    }

    // Return in an empty field shows its message and keeps the focus there; with text, Return in
    // the old password moves on and Return in the new one runs the change, taking the queued "n2"
    // as confirmation and storing "N2".
    void enterWalkRunsTheChange()
    {
        test::ScriptedPrompter prompts;
        prompts.inputs << QStringLiteral("n2");
        auto d = open(QStringLiteral("10001"));

        QTest::keyClick(d->txtEpassword, Qt::Key_Return);
        QCOMPARE(prompts.texts(), QStringList{kEnterOld});
        QCOMPARE(QApplication::focusWidget(), d->txtEpassword);
        QTest::keyClicks(d->txtEpassword, QStringLiteral("pw1"));
        QTest::keyClick(d->txtEpassword, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), d->txtNpassword);
        QTest::keyClick(d->txtNpassword, Qt::Key_Return);
        QCOMPARE(prompts.texts().last(), kEnterNew);
        QCOMPARE(QApplication::focusWidget(), d->txtNpassword);
        QCOMPARE(prompts.shown.size(), 2);

        QTest::keyClicks(d->txtNpassword, QStringLiteral("n2"));
        QTest::keyClick(d->txtNpassword, Qt::Key_Return);
        QVERIFY(!d->isVisible());
        QCOMPARE(stored(QStringLiteral("10001")), QStringLiteral("N2"));
    }

    // Esc in either field and the cancel button all close the dialog.
    void escapeAndCancelCloseWithoutSaving_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Esc in the old password") << "escOld";
        QTest::newRow("Esc in the new password") << "escNew";
        QTest::newRow("cancel button") << "cancel";
    }

    // The queued confirmation is never used: no box appears and PW1 stays stored.
    void escapeAndCancelCloseWithoutSaving()
    {
        QFETCH(QString, how);
        test::ScriptedPrompter prompts;
        prompts.inputs << QStringLiteral("new1");
        auto d = open(QStringLiteral("10001"));
        d->txtEpassword->setText(QStringLiteral("pw1"));
        d->txtNpassword->setText(QStringLiteral("new1"));
        if (how == "cancel") {
            QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
        } else {
            QLineEdit* box = how == "escOld" ? d->txtEpassword : d->txtNpassword;
            // Esc is sent to the field that holds the focus, so the focus is moved there first.
            d->focusTo(box);
            QTest::keyClick(box, Qt::Key_Escape);
        }
        QVERIFY(!d->isVisible());
        QVERIFY(prompts.shown.isEmpty());
        QCOMPARE(stored(QStringLiteral("10001")), QStringLiteral("PW1"));
    }

    // Both rows arm failWrite; with failRead the read of the old password fails first, so the
    // confirmation is never asked and failWrite never fires.
    void failingStatementShowsItsTextAndKeepsTheDialog_data()
    {
        QTest::addColumn<bool>("failRead");
        QTest::newRow("read refused") << true;
        QTest::newRow("update refused") << false;
    }

    // An error gives a plain box, with no title and the statement's text, and leaves the dialog
    // open with the focus on the OK button.
    void failingStatementShowsItsTextAndKeepsTheDialog()
    {
        QFETCH(bool, failRead);
        ConfirmPrompter prompts;
        prompts.failWrite = true;
        prompts.inputs << QStringLiteral("NEW1");
        auto d = open(QStringLiteral("10001"));
        d->txtEpassword->setText(QStringLiteral("pw1"));
        d->txtNpassword->setText(QStringLiteral("new1"));
        d->focusTo(d->txtNpassword);
        if (failRead)
            test::failNthStatement(1);
        QTest::mouseClick(d->cmdOk, Qt::LeftButton);
        // Disarmed at once, so the stored() checks below run normally.
        test::failNthStatement(0);

        const auto& box = prompts.shown.last();
        QVERIFY(!box.input);
        QCOMPARE(box.style, 0);
        QCOMPARE(box.title, QString());
        QVERIFY(!box.text.isEmpty());
        // One box when the read fails; the confirmation plus the error box when the UPDATE fails.
        QCOMPARE(prompts.shown.size(), failRead ? 1 : 2);
        QVERIFY(d->isVisible());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(QApplication::focusWidget(), d->cmdOk);
        QCOMPARE(stored(QStringLiteral("10001")), QStringLiteral("PW1"));
    }
};

// A full QApplication, since the dialog, its focus and the override cursor need one.
QTEST_MAIN(TestPassword)
#include "test_password.moc"

// The user and password management screen against the embedded server: the
// department list and look-ups, the employee grid, choosing a row, save,
// delete, their messages and failures, and hostile input in every field.

#include "data/databasemodules.h"
#include "engine/server.h"
#include "manage/frmpwmng.h"
#include "manage/grid.h"
#include "widgets/units.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace keldan;

namespace {

// Drives the user-management screen through its widgets, against a fresh embedded server seeded
// for two companies. After each action it checks three things: the boxes the screen raised, the
// sysuser and pgmgrant tables read back directly, and the grid, fields and focus left behind. init
// gives every slot its own seeded environment, and cleanup disarms any injected statement failure
// before dropping that environment. Failures are armed with test::failNthStatement, either just
// before an action or, through FailAfterConfirm, at the moment a confirmation is asked. In the
// second case the count starts at the first statement the confirmed action runs.
const QString kCaption = QStringLiteral(" 사용자 관리");
// Messages are compared verbatim against prompts.texts(), so spacing and punctuation inside these
// strings must match what the screen shows exactly.
const QString kEnterSawon = QStringLiteral("사원번호를 입력해 주십시오!");
const QString kEnterPassword = QStringLiteral("비밀번호를 입력해 주십시오!");
const QString kLatinSawon = QStringLiteral("사원번호는 영문,숫자로 입력해 주십시오!");
const QString kLatinPassword = QStringLiteral("비밀번호는 영문,숫자로 입력해 주십시오!");
const QString kConfirmSave = QStringLiteral("자료를 저장 하시겠습니까 ?");
const QString kConfirmDelete = QStringLiteral("자료를 삭제 하시겠습니까 ?");
// Raised only after the delete confirmation is answered Yes, when company A has no user row for
// the typed number, as the refused rows show.
const QString kNoSuchUser = QStringLiteral("삭제 대상의 사원이 없습니다! 확인 후...");

// Every current employee of company A, as the grid shows them.
const QStringList kWholeCompany{
    "10001|김관리|ADMIN|Y",
    "10002|이사원|PW2|N",
    "10003|박신입||N",
    "10004|관리자||N",
};

// Arms the engine when the confirmation is asked: the n-th statement after
// it fails.
class FailAfterConfirm : public test::ScriptedPrompter {
public:
    // Statement count handed to test::failNthStatement once a confirmation appears; 0 disarms, as
    // the reset after each action and in cleanup relies on.
    int nth = 0;
    // Only the save and delete confirmations arm the failure, so validation boxes raised before
    // them never start the count.
    int MsgBox(const QString& text, int style, const QString& title) override
    {
        if (text == kConfirmSave || text == kConfirmDelete)
            test::failNthStatement(nth);
        // The base prompter still records the box and returns its answer; with none queued the
        // action carries on past the confirmation, now with the failure armed, which
        // failingStatement relies on to see exactly two boxes.
        return ScriptedPrompter::MsgBox(text, style, title);
    }
};

} // namespace

// Qt Test driver for frmPwMng: each private slot is one test run between init and cleanup, and a
// slot with a _data twin runs once per data row.
class TestPwMng : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempEnv> env;

    // Every user row of every company, "comp|sawon|password|flag", NULL as "<null>".
    static QStringList users()
    {
        // Read straight from the table rather than through the screen, so a check sees what was
        // really written, company B's rows included; the ORDER BY keeps two reads comparable as
        // lists.
        const db::RowSet set = test::session().connection().Execute(
            QStringLiteral("SELECT comp_cd, sawon, password, sysmng_yn FROM sysuser ORDER BY comp_cd, sawon"));
        QStringList out;
        for (const auto& row : set.rows) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    static int grants()
    {
        // count(*) always yields one row, so front().front() is present; tests expect the seeded 2
        // after every save and delete, showing neither touches the grants.
        return test::session()
            .connection()
            .Execute(QStringLiteral("SELECT count(*) FROM pgmgrant"))
            .rows.front()
            .front()
            .toInt();
    }

    // Lines come out as "sawon|name|password|flag", the same shape as kWholeCompany, so expected
    // grids can be built from its entries.
    static QStringList gridRows(const frmPwMng& d) { return test::gridLines(d.Spr); }

    static QStringList listEntries(const QComboBox* box) { return test::listEntries(box); }

    static QWidget* focus() { return QApplication::focusWidget(); }

    std::unique_ptr<frmPwMng> open()
    {
        // Company A is set on the shared session before construction; company B's seeded rows
        // exist to prove the screen never shows or changes them.
        test::session().management.compCd = QStringLiteral("A");
        auto d = std::make_unique<frmPwMng>(test::session());
        test::showScreen(d.get());
        return d;
    }

    static void typeInto(QLineEdit* box, const QString& text)
    {
        // Focusing first makes the previously focused field lose focus, which is when its text is
        // normalised, as leavingNormalises shows.
        box->setFocus();
        // Selecting everything first makes the insert replace the old text instead of appending to
        // it.
        box->selectAll();
        // Typed as the keyboard would, Korean included; the box's limit holds.
        box->insert(text);
    }

    static void clickRow(frmPwMng& d, int row)
    {
        // Grid rows are counted from 1 (as activeRow and maxRows use), model rows from 0, hence
        // row - 1; clicking the centre of column 0 through the viewport behaves as a user's click.
        const QRect cell = d.Spr->visualRect(d.Spr->model()->index(row - 1, 0));
        QTest::mouseClick(d.Spr->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Every refused or failed action leaves the screen open and usable.
    static void checkUsable(const frmPwMng& d)
    {
        QVERIFY(d.isVisible());
        QVERIFY(d.Spr->isVisible());
        // No override cursor may remain after any path, success, refusal or engine failure.
        QVERIFY(!QApplication::overrideCursor());
    }

private slots:
    void init()
    {
        // A new server per test, so writes in one slot never reach the next.
        env = std::make_unique<test::TempEnv>();
        QVERIFY(env->makeServer());
        // Seed chosen to hit each filter: D2000's name padded with blanks; D3000 holding only
        // leavers; outdt ' ' or NULL for current staff and a date for leavers; 10004 with no name;
        // 10005 a leaver with a user row; 99999 a user with no employee; company B reusing A's
        // codes; two grants for 10002.
        env->exec({
            "INSERT INTO department (comp_cd, deptcd, deptnms) VALUES"
            " ('A', 'D1000', '영업부'), ('A', 'D2000', '총무부   '), ('A', 'D3000', '퇴사부'), ('B', 'D1000', '타사부')",
            "INSERT INTO human (comp_cd, sawon, kornm, deptcd, outdt) VALUES"
            " ('A', '10001', '김관리', 'D1000', ' '), ('A', '10002', '이사원', 'D1000', NULL),"
            " ('A', '10003', '박신입', 'D2000', ' '), ('A', '10004', NULL, 'D2000', NULL),"
            " ('A', '10005', '최퇴사', 'D3000', '20230131'), ('A', '10006', '정퇴사', 'D1000', '2022'),"
            " ('B', '10001', '타회사', 'D1000', ' ')",
            "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES"
            " ('A', '10001', 'ADMIN', 'Y'), ('A', '10002', 'PW2', 'N'), ('A', '10005', 'OLD', 'N'),"
            " ('A', '99999', 'NOEMP', 'N'), ('B', '10001', 'BPW', 'N'), ('B', '60006', 'BPW6', 'N')",
            "INSERT INTO pgmgrant (comp_cd, sawon, program_id, save_yn, delete_yn, query_yn, print_yn, process_yn)"
            " VALUES ('A', '10002', 'ACC010', 'Y', 'Y', 'Y', 'Y', 'Y'), ('A', '10002', 'ACC020', 'N', 'N', 'Y', 'N', 'N')",
        });
    }

    void cleanup()
    {
        // The armed failure lives apart from env, so resetting env alone would not clear it and it
        // would carry into the next test.
        test::failNthStatement(0);
        env.reset();
    }

    // Opening lists the whole company's current employees: non-users with an
    // empty password and 'N', the leavers hidden even with a user row, a
    // user without an employee row absent; the department list holds only
    // departments with current employees.
    void openingShowsTheCompany()
    {
        // Records every box; opening must raise none.
        test::ScriptedPrompter prompts;
        auto d = open();
        QCOMPARE(d->windowTitle(), kCaption);
        QCOMPARE(d->pos(), QPoint(twips(3200), twips(2000)));
        QCOMPARE(d->Label1->text(), QStringLiteral("부          서"));
        QCOMPARE(d->Label2->text(), QStringLiteral("사 원 번 호"));
        QCOMPARE(d->Label3->text(), QStringLiteral("비 밀 번 호"));
        const QList<QPushButton*> buttons{d->cmdOk, d->cmdDelete, d->cmdCancel, d->cmdExit};
        const QStringList captions{"확인(&O)", "삭제(&D)", "취소(&C)", "종료(&X)"};
        for (int i = 0; i < buttons.size(); ++i) {
            QCOMPARE(buttons[i]->text(), captions[i]);
            // Buttons follow the password field's tab position 2, taking 3 to 6 in order.
            QCOMPARE(d->tabPosition(buttons[i]), 3 + i);
        }
        QCOMPARE(d->tabPosition(d->txtPassword), 2);
        // Five and ten characters: typeInto's insert is cut at these, which is why every hostile
        // row below stays within them, e.g. the ten-character Korean password with its quote.
        QCOMPARE(d->txtSawon->maxLength(), 5);
        QCOMPARE(d->txtPassword->maxLength(), 10);
        QCOMPARE(d->txtPassword->echoMode(), QLineEdit::Normal);
        QVERIFY(d->txtKornm->isReadOnly());

        QCOMPARE(focus(), d->comDeptcd);
        // D3000 is left out because it has only leavers and company B's D1000 because it belongs
        // to another company; D2000's trailing blanks are trimmed from the entry.
        QCOMPARE(listEntries(d->comDeptcd), (QStringList{"D1000 : 영업부", "D2000 : 총무부"}));
        QCOMPARE(d->comDeptcd->currentText(), QString());

        QVERIFY(d->Spr->isVisible());
        QCOMPARE(gridRows(*d), kWholeCompany);
        // Four rows, one per current employee of A, users or not.
        QCOMPARE(d->Spr->maxRows(), 4);
        const QStringList headers{"사번", "성 명", "비밀번호", "관리자 여부"};
        for (long col = 1; col <= 4; ++col) {
            QCOMPARE(d->Spr->gridModel()->header(col), headers[col - 1]);
            // Every column is locked in the first and last rows.
            QVERIFY(d->Spr->isLocked(col, 1) && d->Spr->isLocked(col, 4));
        }
        QCOMPARE(d->Spr->colWidth(4), 14.0);
        // Model column 2 is the password column, shown but never editable in place.
        QVERIFY(!(d->Spr->model()->flags(d->Spr->model()->index(0, 2)) & Qt::ItemIsEditable));
        QVERIFY(prompts.shown.isEmpty());
        QVERIFY(!QApplication::overrideCursor());
    }

    // Enter in the department list: the look-up replaces the box's text (an
    // unknown code empties it), the grid follows, the focus moves on.
    void departmentEnter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("boxAfter");
        QTest::addColumn<QStringList>("rows");

        // Expected grids per department: D1000 holds 10001 and 10002, D2000 holds 10003 and 10004.
        const QStringList d10{kWholeCompany[0], kWholeCompany[1]};
        const QStringList d20{kWholeCompany[2], kWholeCompany[3]};
        // The typed code is upper-cased before the look-up, so "d1000" finds D1000.
        QTest::newRow("code in lower case") << "d1000"
                                            << "D1000 : 영업부" << d10;
        // Only the code before " : " counts; the name is re-read from the table, trimmed of
        // D2000's trailing blanks.
        QTest::newRow("entry with a stale name") << "D2000 : 엉뚱한"
                                                 << "D2000 : 총무부" << d20;
        // Found in the table although absent from the list, so the box shows it while the grid,
        // with only leavers, is empty.
        QTest::newRow("department of leavers only") << "D3000"
                                                    << "D3000 : 퇴사부" << QStringList();
        QTest::newRow("unknown code") << "X9"
                                      << "" << kWholeCompany;
        // The look-up needs an exact code; a prefix is treated as unknown.
        QTest::newRow("prefix of a code") << "D1"
                                          << "" << kWholeCompany;
        QTest::newRow("empty") << ""
                               << "" << kWholeCompany;
        // Blanks stay in the box, unlike an unknown code, yet the grid shows the whole company as
        // for an empty box.
        QTest::newRow("blanks") << "   "
                                << "   " << kWholeCompany;
        // The quote stays plain text: no department matches, and the users() comparison in the
        // test shows nothing changed.
        QTest::newRow("quote") << "D1' OR '1'='1"
                               << "" << kWholeCompany;
        QTest::newRow("Korean") << "영업부부부부"
                                << "" << kWholeCompany;
    }

    void departmentEnter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, boxAfter);
        QFETCH(QStringList, rows);

        test::ScriptedPrompter prompts;
        auto d = open();
        const QStringList before = users();
        // A number typed beforehand shows that Enter in the list also clears the employee field.
        d->txtSawon->setText(QStringLiteral("10001"));
        d->comDeptcd->setEditText(typed);
        QTest::keyClick(d->comDeptcd, Qt::Key_Return);

        QCOMPARE(focus(), d->txtSawon);
        QCOMPARE(d->comDeptcd->currentText(), boxAfter);
        QCOMPARE(gridRows(*d), rows);
        QCOMPARE(d->txtSawon->text(), QString());
        QVERIFY(prompts.shown.isEmpty());
        QCOMPARE(users(), before);
        checkUsable(*d);
    }

    void employeeAndPasswordEnter()
    {
        test::ScriptedPrompter prompts;
        auto d = open();

        // Blanks alone count as no number.
        typeInto(d->txtSawon, QStringLiteral("  "));
        QTest::keyClick(d->txtSawon, Qt::Key_Return);
        QCOMPARE(prompts.texts(), QStringList{kEnterSawon});
        // Validation boxes carry style 16 and the screen's caption; the confirmations use 4164 and
        // engine errors 0 with no title.
        QCOMPARE(prompts.shown.last().style, 16);
        QCOMPARE(prompts.shown.last().title, kCaption);
        QCOMPARE(focus(), d->txtSawon);

        // The look-up fills only the name; a number without an employee row
        // and an employee without a name leave it empty.
        const QList<QPair<QString, QString>> lookups{
            {"10003", "박신입"}, {"10004", ""}, {"99999", ""}, {"10005", "최퇴사"}, {"1'--", ""}};
        // "old" is put in the name box each time, so the check proves the look-up overwrites it
        // even when nothing is found; 10005 is found although the grid hides leavers.
        for (const auto& [number, name] : lookups) {
            d->txtKornm->setText(QStringLiteral("old"));
            typeInto(d->txtSawon, number);
            QTest::keyClick(d->txtSawon, Qt::Key_Return);
            QCOMPARE(d->txtKornm->text(), name);
            QCOMPARE(d->txtPassword->text(), QString());
            // The focus moves to the password on every number, found or not.
            QCOMPARE(focus(), d->txtPassword);
        }

        QTest::keyClick(d->txtPassword, Qt::Key_Return);
        QCOMPARE(prompts.texts().last(), kEnterPassword);
        QCOMPARE(focus(), d->txtPassword);
        QTest::keyClicks(d->txtPassword, QStringLiteral("x"));
        QTest::keyClick(d->txtPassword, Qt::Key_Return);
        // A non-empty password moves on to OK without a box, so only the blank-number and
        // blank-password boxes were shown.
        QCOMPARE(focus(), d->cmdOk);
        QCOMPARE(prompts.shown.size(), 2);
    }

    // Leaving a field: capitals for the codes, trimmed capitals for the
    // password.
    void leavingNormalises()
    {
        test::ScriptedPrompter prompts;
        auto d = open();
        d->comDeptcd->setEditText(QStringLiteral("d1x"));
        // Moving the focus to the number field is what upper-cases the department text; the
        // following steps leave the number and then the password in turn.
        typeInto(d->txtSawon, QStringLiteral("ab12"));
        QCOMPARE(d->comDeptcd->currentText(), QStringLiteral("D1X"));
        typeInto(d->txtPassword, QStringLiteral(" pw 1 "));
        QCOMPARE(d->txtSawon->text(), QStringLiteral("AB12"));
        d->cmdCancel->setFocus();
        // Trimmed at both ends and upper-cased, the inner blank kept.
        QCOMPARE(d->txtPassword->text(), QStringLiteral("PW 1"));
        QVERIFY(prompts.shown.isEmpty());
    }

    void choosingAGridRow()
    {
        test::ScriptedPrompter prompts;
        auto d = open();
        d->focusTo(d->txtPassword);
        clickRow(*d, 2);
        QCOMPARE(d->txtSawon->text(), QStringLiteral("10002"));
        QCOMPARE(d->txtKornm->text(), QStringLiteral("이사원"));
        QCOMPARE(d->txtPassword->text(), QStringLiteral("PW2"));
        // The grid's own active row follows the click.
        QCOMPARE(d->Spr->activeRow(), 2);

        // A non-user: empty password; a header click takes nothing.
        clickRow(*d, 4);
        QCOMPARE(d->txtSawon->text(), QStringLiteral("10004"));
        QCOMPARE(d->txtKornm->text(), QString());
        QCOMPARE(d->txtPassword->text(), QString());
        // Five pixels into the first header section; a header click must leave the chosen row's
        // fields as they were.
        const int x = d->Spr->horizontalHeader()->sectionViewportPosition(0) + 5;
        QTest::mouseClick(d->Spr->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
        QCOMPARE(d->txtSawon->text(), QStringLiteral("10004"));
        QVERIFY(prompts.shown.isEmpty());
    }

    // A save updates an existing user's password only (a manager stays a
    // manager) or inserts a non-manager, also for a number without an
    // employee row; the password goes in as trimmed capitals.
    void save_data()
    {
        QTest::addColumn<QString>("dept");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("rowsAfter");

        QStringList manager = kWholeCompany;
        manager[0] = "10001|김관리|NEWPW|Y";
        // An empty department box keeps the grid on the whole company after the save.
        QTest::newRow("manager keeps Y") << ""
                                         << "10001"
                                         << "newpw"
                                         << "A|10001|NEWPW|Y" << manager;
        // Leading and trailing blanks go, the inner one stays; the D1000 grid shows both of its
        // employees.
        QTest::newRow("user, blanks around")
            << "D1000"
            << "10002"
            << "  ab c "
            << "A|10002|AB C|N" << QStringList{kWholeCompany[0], "10002|이사원|AB C|N"};
        // 10003 had no user row, so it is inserted with 'N' and shows up in the D2000 grid.
        QTest::newRow("new user gets N") << "D2000"
                                         << "10003"
                                         << "x1"
                                         << "A|10003|X1|N" << QStringList{"10003|박신입|X1|N", kWholeCompany[3]};
        // Stored although no employee has the number, so the grid does not change.
        QTest::newRow("number without employee") << ""
                                                 << "55555"
                                                 << "p"
                                                 << "A|55555|P|N" << kWholeCompany;
        QTest::newRow("number in lower case") << ""
                                              << "ab12"
                                              << "p"
                                              << "A|AB12|P|N" << kWholeCompany;
        // The leaver's existing row is updated, and the grid still hides it.
        QTest::newRow("leaver keeps hidden") << ""
                                             << "10005"
                                             << "back"
                                             << "A|10005|BACK|N" << kWholeCompany;
        QTest::newRow("quote in number") << ""
                                         << "1'--"
                                         << "p"
                                         << "A|1'--|P|N" << kWholeCompany;
        // Exactly five characters, so the box's limit keeps them all and the inner blanks are
        // stored as typed.
        QTest::newRow("code of five with blanks") << ""
                                                  << "1 0 2"
                                                  << "p"
                                                  << "A|1 0 2|P|N" << kWholeCompany;
        QStringList hostile = kWholeCompany;
        hostile[1] = "10002|이사원|'||'X'--|N";
        QTest::newRow("quotes in password") << ""
                                            << "10002"
                                            << "'||'x'--"
                                            << "A|10002|'||'X'--|N" << hostile;
        // After a save the grid is refilled for whatever the box holds, without the Enter look-up
        // that would empty an unknown code; this text matches no department, so the grid is empty,
        // while users() shows only 10002 changed.
        QTest::newRow("department box with quotes") << "'; DELETE FROM sysuser --"
                                                    << "10002"
                                                    << "q"
                                                    << "A|10002|Q|N" << QStringList();
    }

    void save()
    {
        QFETCH(QString, dept);
        QFETCH(QString, number);
        QFETCH(QString, password);
        QFETCH(QString, stored);
        QFETCH(QStringList, rowsAfter);

        test::ScriptedPrompter prompts;
        auto d = open();
        QStringList expected = users();
        // The key is company and number with the trailing bar, e.g. "A|10002|AB C|N" gives
        // "A|10002|", so "A|1000" style prefixes of other numbers cannot match.
        const QString key = stored.section(QLatin1Char('|'), 0, 1) + QLatin1Char('|');
        bool replaced = false;
        for (QString& row : expected) {
            if (row.startsWith(key)) {
                row = stored;
                replaced = true;
            }
        }
        if (!replaced) {
            expected << stored;
            // A new row is appended and sorted, so the actual rows are sorted the same way before
            // comparing.
            expected.sort();
        }

        d->comDeptcd->setEditText(dept);
        typeInto(d->txtSawon, number);
        typeInto(d->txtPassword, password);
        QTest::mouseClick(d->cmdOk, Qt::LeftButton);

        QCOMPARE(prompts.texts(), QStringList{kConfirmSave});
        QCOMPARE(prompts.shown.first().style, 4164);
        // The caption is shorter than 40 characters, so left(40) is the whole caption.
        QCOMPARE(prompts.shown.first().title, kCaption.left(40));
        QStringList actual = users();
        actual.sort();
        QCOMPARE(actual, expected);
        // Saving never touches the grants.
        QCOMPARE(grants(), 2);
        QCOMPARE(gridRows(*d), rowsAfter);
        QCOMPARE(d->txtSawon->text(), QString());
        QCOMPARE(d->txtKornm->text(), QString());
        QCOMPARE(d->txtPassword->text(), QString());
        // After a save the fields are cleared and the focus returns to the department box.
        QCOMPARE(focus(), d->comDeptcd);
        checkUsable(*d);
    }

    // Deleting removes the user row only: the grants stay, the employee
    // stays in the grid as a non-user.
    void deleteKeepsGrants()
    {
        test::ScriptedPrompter prompts;
        auto d = open();
        // Row 2 is 10002, the only employee with grants.
        clickRow(*d, 2);
        QTest::mouseClick(d->cmdDelete, Qt::LeftButton);
        QCOMPARE(prompts.texts(), QStringList{kConfirmDelete});
        QCOMPARE(prompts.shown.first().style, 4164);
        QCOMPARE(users(), (QStringList{"A|10001|ADMIN|Y", "A|10005|OLD|N", "A|99999|NOEMP|N", "B|10001|BPW|N",
                                       "B|60006|BPW6|N"}));
        QCOMPARE(grants(), 2);
        // 10002 stays in the grid as a non-user: empty password and 'N'.
        QCOMPARE(gridRows(*d)[1], QStringLiteral("10002|이사원||N"));
        QCOMPARE(focus(), d->comDeptcd);
        QCOMPARE(d->txtSawon->text(), QString());
        checkUsable(*d);

        // The user without an employee row can be deleted by number.
        typeInto(d->txtSawon, QStringLiteral("99999"));
        // Deleting by typed number needs no employee row, so 99999, never in the grid, is removed;
        // no answer is queued, so the confirmation lets it proceed.
        QTest::mouseClick(d->cmdDelete, Qt::LeftButton);
        QCOMPARE(users(), (QStringList{"A|10001|ADMIN|Y", "A|10005|OLD|N", "B|10001|BPW|N", "B|60006|BPW6|N"}));
    }

    // Every action that writes nothing: its message and the focus after it.
    void refused_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("focusOn");

        // Rows that are refused before the confirmation never use the queued answer.
        const int yes = Prompter::Yes, no = Prompter::No;
        QTest::newRow("save, no number") << "save"
                                         << " "
                                         << "pw" << yes << QStringList{kEnterSawon} << "sawon";
        QTest::newRow("save, no password") << "save"
                                           << "10002"
                                           << "  " << yes << QStringList{kEnterPassword} << "password";
        // Answering No writes nothing and sends the focus back to the number.
        QTest::newRow("save, answered No") << "save"
                                           << "10003"
                                           << "pw" << no << QStringList{kConfirmSave} << "sawon";
        // The login could never type them.
        QTest::newRow("save, Korean number") << "save"
                                             << "홍길동'x"
                                             << "p" << yes << QStringList{kLatinSawon} << "sawon";
        // Ten characters with the quote, inside the box's limit; refused before any confirmation,
        // like the Korean number.
        QTest::newRow("save, Korean password")
            << "save"
            << "10002"
            << "가나다라마바사아자'" << yes << QStringList{kLatinPassword} << "password";
        QTest::newRow("delete, no number") << "delete"
                                           << ""
                                           << "" << yes << QStringList{kEnterSawon} << "sawon";
        QTest::newRow("delete, answered No") << "delete"
                                             << "10002"
                                             << "" << no << QStringList{kConfirmDelete} << "sawon";
        // 10003 is an employee but not a user, so the confirmation is followed by the no-such-user
        // box.
        QTest::newRow("delete, employee but no user")
            << "delete"
            << "10003"
            << "" << yes << QStringList{kConfirmDelete, kNoSuchUser} << "sawon";
        // 60006 is a user only in company B, so within company A it counts as no user.
        QTest::newRow("delete, other company's user")
            << "delete"
            << "60006"
            << "" << yes << QStringList{kConfirmDelete, kNoSuchUser} << "sawon";
        QTest::newRow("delete, quote") << "delete"
                                       << "' OR "
                                       << "" << yes << QStringList{kConfirmDelete, kNoSuchUser} << "sawon";
    }

    void refused()
    {
        QFETCH(QString, action);
        QFETCH(QString, number);
        QFETCH(QString, password);
        QFETCH(int, answer);
        QFETCH(QStringList, messages);
        QFETCH(QString, focusOn);

        test::ScriptedPrompter prompts;
        // Queued for the confirmation; rows refused before it never read it.
        prompts.answers << answer;
        auto d = open();
        const QStringList before = users();
        typeInto(d->txtSawon, number);
        typeInto(d->txtPassword, password);
        QTest::mouseClick(action == "save" ? d->cmdOk : d->cmdDelete, Qt::LeftButton);

        QCOMPARE(prompts.texts(), messages);
        // Style and caption are checked only when a validation box came last; when a confirmation
        // came last, the answer No ended the action.
        if (messages.last() != kConfirmSave && messages.last() != kConfirmDelete) {
            QCOMPARE(prompts.shown.last().style, 16);
            QCOMPARE(prompts.shown.last().title, kCaption);
        }
        // Whatever the refusal, the table is unchanged.
        QCOMPARE(users(), before);
        QCOMPARE(focus(),
                 focusOn == "password" ? static_cast<QWidget*>(d->txtPassword) : static_cast<QWidget*>(d->txtSawon));
        checkUsable(*d);
    }

    // After the boxes of a save or delete the focus goes to a field as the
    // user would move it there: the field is entered, so what is typed next
    // replaces its text and a list shows what the database holds now.
    void theFieldAfterTheBoxesIsEntered_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("toDepartment");

        const int yes = Prompter::Yes, no = Prompter::No;
        QTest::newRow("saved") << "save"
                               << "10003" << yes << true;
        QTest::newRow("deleted") << "delete"
                                 << "10002" << yes << true;
        QTest::newRow("save answered No") << "save"
                                          << "10300" << no << false;
        QTest::newRow("delete answered No") << "delete"
                                            << "10300" << no << false;
        QTest::newRow("delete of no user") << "delete"
                                           << "10300" << yes << false;
    }

    void theFieldAfterTheBoxesIsEntered()
    {
        QFETCH(QString, action);
        QFETCH(QString, number);
        QFETCH(int, answer);
        QFETCH(bool, toDepartment);

        // Boxes appear as real windows here, so the focus after them depends on the screen
        // becoming active again.
        test::WindowedPrompter prompts;
        prompts.answers << answer;
        auto d = open();
        d->comDeptcd->setEditText(QStringLiteral("D1000"));
        typeInto(d->txtSawon, number);
        typeInto(d->txtPassword, QStringLiteral("pw"));
        // Added after the screen opened, so finding D4000 in the list later proves the list is
        // reloaded when the focus enters it.
        env->exec(
            {"INSERT INTO department (comp_cd, deptcd, deptnms) VALUES ('A', 'D4000', '기획부')",
             "INSERT INTO human (comp_cd, sawon, kornm, deptcd, outdt) VALUES ('A', '10007', '신입', 'D4000', ' ')"});
        QTest::mouseClick(action == "save" ? d->cmdOk : d->cmdDelete, Qt::LeftButton);
        // Waits until the screen is active again after the boxes close, so focus checks see the
        // final state.
        QVERIFY(QTest::qWaitForWindowActive(d.get()));

        if (toDepartment) {
            QCOMPARE(focus(), d->comDeptcd);
            QVERIFY(listEntries(d->comDeptcd).contains(QStringLiteral("D4000 : 기획부")));
            // The department text is selected on entry, so the typed D2000 replaces D1000 instead
            // of appending.
            QCOMPARE(d->comDeptcd->lineEdit()->selectedText(), QStringLiteral("D1000"));
            QTest::keyClicks(d->comDeptcd, QStringLiteral("D2000"));
            QCOMPARE(d->comDeptcd->currentText(), QStringLiteral("D2000"));
        } else {
            QCOMPARE(focus(), d->txtSawon);
            QTest::keyClicks(d->txtSawon, QStringLiteral("10200"));
            // The number box was entered with its text selected, so typing replaces 10300
            // entirely.
            QCOMPARE(d->txtSawon->text(), QStringLiteral("10200"));
        }
        checkUsable(*d);
    }

    // A statement refused by the server during a save or delete: its text in
    // a plain box, nothing written, the screen usable.
    void failingStatement_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("nth");

        // nth counts from the confirmation: 1 hits the first statement the action runs, 2 the
        // next, which for 10002 updates an existing user and for 10003 inserts a new one.
        QTest::newRow("save, check refused") << "save"
                                             << "10002" << 1;
        QTest::newRow("save, update refused") << "save"
                                              << "10002" << 2;
        QTest::newRow("save, insert refused") << "save"
                                              << "10003" << 2;
        QTest::newRow("delete, check refused") << "delete"
                                               << "10002" << 1;
        QTest::newRow("delete, delete refused") << "delete"
                                                << "10002" << 2;
    }

    void failingStatement()
    {
        QFETCH(QString, action);
        QFETCH(QString, number);
        QFETCH(int, nth);

        FailAfterConfirm prompts;
        prompts.nth = nth;
        auto d = open();
        const QStringList before = users();
        typeInto(d->txtSawon, number);
        typeInto(d->txtPassword, QStringLiteral("new"));
        QTest::mouseClick(action == "save" ? d->cmdOk : d->cmdDelete, Qt::LeftButton);
        // Disarmed at once, so the reads of users() and the grid below are not hit.
        test::failNthStatement(0);

        QCOMPARE(prompts.shown.size(), 2);
        const auto& box = prompts.shown.last();
        // Engine errors come in a plain box: style 0, no title, the engine's own text.
        QCOMPARE(box.style, 0);
        QCOMPARE(box.title, QString());
        QVERIFY(!box.text.isEmpty());
        QCOMPARE(users(), before);
        // The grid keeps the whole company, as before the failed action.
        QCOMPARE(gridRows(*d), kWholeCompany);
        checkUsable(*d);
    }

    // Failed reads: the grid fill, the look-ups on Enter and the list reload
    // on entering the department box each show the engine's text and leave
    // the screen usable, with the grid shown.
    void failingReads()
    {
        test::ScriptedPrompter prompts;
        auto d = open();

        // The look-up succeeds, the fill that follows fails.
        d->comDeptcd->setEditText(QStringLiteral("D1000"));
        // The department look-up is statement 1 and succeeds; the grid fill is statement 2 and
        // fails.
        test::failNthStatement(2);
        QTest::keyClick(d->comDeptcd, Qt::Key_Return);
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown.last().style, 0);
        QVERIFY(d->Spr->isVisible());
        // The grid is emptied but stays visible.
        QCOMPARE(gridRows(*d), QStringList());
        checkUsable(*d);

        // The employee look-up fails: the focus stays.
        typeInto(d->txtSawon, QStringLiteral("10003"));
        // The employee look-up is the first statement after Enter.
        test::failNthStatement(1);
        QTest::keyClick(d->txtSawon, Qt::Key_Return);
        QCOMPARE(prompts.shown.size(), 2);
        QCOMPARE(prompts.shown.last().style, 0);
        QCOMPARE(focus(), d->txtSawon);

        // The department list reload fails: the typed text stays.
        d->comDeptcd->setEditText(QStringLiteral("D2"));
        test::failNthStatement(1);
        // Entering the box reloads its list, and that reload is the statement that fails.
        d->focusTo(d->comDeptcd);
        QCOMPARE(prompts.shown.size(), 3);
        QCOMPARE(prompts.shown.last().style, 0);
        // The failed reload does not touch what was typed.
        QCOMPARE(d->comDeptcd->currentText(), QStringLiteral("D2"));
        checkUsable(*d);

        // All works again afterwards.
        test::failNthStatement(0);
        d->comDeptcd->setEditText(QString());
        QTest::keyClick(d->comDeptcd, Qt::Key_Return);
        QCOMPARE(gridRows(*d), kWholeCompany);
        // Still three boxes: once disarmed, the same actions raise nothing new.
        QCOMPARE(prompts.shown.size(), 3);
    }

    void cancelAndEscape()
    {
        test::ScriptedPrompter prompts;
        auto d = open();
        d->comDeptcd->setEditText(QStringLiteral("D1000 : 영업부"));
        clickRow(*d, 1);
        // Cancel clears the three fields but keeps the department text.
        QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
        QCOMPARE(d->txtSawon->text(), QString());
        QCOMPARE(d->txtKornm->text(), QString());
        QCOMPARE(d->txtPassword->text(), QString());
        QCOMPARE(d->comDeptcd->currentText(), QStringLiteral("D1000 : 영업부"));
        QCOMPARE(focus(), d->comDeptcd);

        const QStringList before = users();
        typeInto(d->txtPassword, QStringLiteral("zz"));
        // Escape closes the screen without saving the typed password and without any box.
        QTest::keyClick(d->txtPassword, Qt::Key_Escape);
        QVERIFY(!d->isVisible());
        QVERIFY(prompts.shown.isEmpty());
        QCOMPARE(users(), before);
    }
};

// QTEST_MAIN creates the QApplication that the widgets and the focus checks need, then runs every
// slot.
QTEST_MAIN(TestPwMng)
#include "test_pwmng.moc"

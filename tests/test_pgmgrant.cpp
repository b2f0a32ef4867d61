// The program grant screen against the embedded server: the two lists, the
// two grids with their tick boxes, and granting, changing and revoking in
// one transaction per action, with its failures.

#include "data/databasemodules.h"
#include "engine/server.h"
#include "launcher/globalum.h"
#include "manage/frmpgmgrant.h"
#include "manage/grid.h"
#include "widgets/units.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <memory>

using namespace keldan;

namespace {

// The window title every test expects; it starts with a blank, and the confirmation prompts are
// compared against its first 40 characters.
const QString kCaption = QStringLiteral(" 프로그램 권한 관리");
// Prompt texts the screen must show word for word; prompts.texts() and prompts.shown[i].text are
// compared against these exactly.
const QString kChooseSystem = QStringLiteral("시스템을 선택해 주십시오!");
const QString kChooseUser = QStringLiteral("사용자를 선택해 주십시오!");
const QString kChooseUserForAction = QStringLiteral("사용자를 선택(입력)해 주십시오!");
const QString kChooseRights =
    QStringLiteral("권한선택에서 '저장','삭제','검색','출력','처리'의 권한을 선택해 주십시오!");
const QString kChooseLeftRows =
    QStringLiteral("권한부여 대상이 되는 프로그램을 선택해 주십시오! (좌측시트에서 선택...)");
const QString kChooseRightRows =
    QStringLiteral("권한변경 대상이 되는 프로그램을 선택해 주십시오! (우측시트에서 선택...)");
const QString kConfirmGrant = QStringLiteral("선택된 모든 프로그램에 입력한 권한을 부여합니다. 등록 하시겠습니까?");
const QString kConfirmChange = QStringLiteral(
    "선택된 모든 프로그램을 입력한 권한으로 수정합니다! 권한이 부여되지 않으면 삭제됩니다. 계속 하시겠습니까?");
const QString kNoProgram = QStringLiteral("선택 프로그램이 없습니다! (전산실 연락바람)");
// Only part of a longer message: the failure tests look for it inside the prompt text to tell
// whether the roll-back itself also failed.
const QString kRollbackFailed = QStringLiteral("작업 취소(롤백)에 실패하여");

// Hostile values at the width limits: a 5-character system ID and user ID
// with a quote and a blank, a 12-character program ID with quotes and a
// comment mark, 20 Korean characters of program name.
const QString kOddSystem = QStringLiteral("Q'S 1");
// Five characters with a quote and a blank, matching the sysuser row ('A', 'O''N 1') seeded in
// init.
const QString kOddUser = QStringLiteral("O'N 1");
// Twelve characters, matching the pgminfo row seeded under system 'Q''S 1'.
const QString kOddProgram = QStringLiteral("AB'CD'EF--XY");
// The same text as that program's seeded name, so grid lines can be built by concatenation.
const QString kLongName = QStringLiteral("가나다라마바사아자차카타파하가나다라마바");

using test::gridLines;
using test::listEntries;

// The real engine behind a connection that can lose itself at the roll-back
// or refuse the commit.
class FragileBackend : public db::Backend {
public:
    // The wrapped engine; once it is reset to null, every call except open reports a lost link
    // through lost(), and open simply returns false without adding an error.
    std::unique_ptr<db::Backend> inner = test::faultableBackend();
    // Set only after the screen is filled, so that loading still works and only the action's
    // roll-back loses the connection.
    bool loseAtRollback = false;
    // The inner commit is then never called, so the inner transaction stays open for whatever the
    // caller does after the refusal.
    bool refuseCommit = false;

    bool open(const QString& cs, int timeout, db::ErrorList& errors) override
    {
        return inner && inner->open(cs, timeout, errors);
    }
    bool isOpen() const override { return inner && inner->isOpen(); }
    bool execute(const QString& sql, db::RowSet& result, db::ErrorList& errors) override
    {
        return inner ? inner->execute(sql, result, errors) : lost(errors);
    }
    bool beginTransaction(db::ErrorList& errors) override
    {
        return inner ? inner->beginTransaction(errors) : lost(errors);
    }
    bool commit(db::ErrorList& errors) override
    {
        if (refuseCommit) {
            // The error text is compared verbatim by rollBackAndCommitFailures, which expects
            // exactly this text as the second prompt.
            errors.push_back({QStringLiteral("The commit was refused (test)."), 3902, QStringLiteral("test"),
                              QStringLiteral("25000")});
            return false;
        }
        return inner ? inner->commit(errors) : lost(errors);
    }
    bool rollback(db::ErrorList& errors) override
    {
        if (loseAtRollback)
            inner.reset(); // closing the file drops what the transaction wrote
        // After the reset this reports a link failure instead of rolling back, so the screen sees
        // a failed roll-back.
        return inner ? inner->rollback(errors) : lost(errors);
    }
    // With the engine gone this reads false, which keeps the tests' "not in a transaction" checks
    // meaningful after a loss.
    bool inTransaction() const override { return inner && inner->inTransaction(); }

private:
    // The one error used for every call made after the engine is gone; the tests look for its text
    // inside the screen's message.
    static bool lost(db::ErrorList& errors)
    {
        errors.push_back(
            {QStringLiteral("Communication link failure (test)."), 0, QStringLiteral("test"), QStringLiteral("08S01")});
        return false;
    }
};

} // namespace

// Each test slot gets a fresh server and seed data from init(); every helper and check works
// through the shared test::session().
class TestPgmGrant : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempEnv> env;

    // Every grant row as "company|user|program|rights".
    static QStringList grants()
    {
        // A NULL flag is written as '-', so a NULL stays distinct from 'N'; for example 10001's
        // seeded HRM100 row reads "A|10001|HRM100|NNY-N". Ordering by the whole string lets the
        // tests compare against sorted expected lists.
        const db::RowSet rs = test::session().connection().Execute(QStringLiteral(
            "SELECT comp_cd + '|' + sawon + '|' + program_id + '|' + isnull(save_yn,'-') + isnull(delete_yn,'-')"
            " + isnull(query_yn,'-') + isnull(print_yn,'-') + isnull(process_yn,'-') FROM pgmgrant ORDER BY 1"));
        QStringList out;
        for (const auto& row : rs.rows)
            out << row.front().toString();
        return out;
    }

    // A tick set by the user, through the grid's model.
    static void tick(Grid* grid, long row)
    {
        // Grid rows are 1-based and the model is 0-based, so row 1 is model row 0; column 0 holds
        // the tick box. A failed setData records a failure but only returns from this helper.
        QVERIFY(grid->gridModel()->setData(grid->gridModel()->index(int(row - 1), 0), Qt::Checked, Qt::CheckStateRole));
    }

    static void setRights(frmPgmGrant* d, const QString& rights)
    {
        // The order of the boxes matches the five letters save, delete, query, print, process;
        // rights must have at least five characters, and only 'Y' ticks a box.
        const QList<QCheckBox*> boxes{d->chkSave_yn, d->chkDelete_yn, d->chkQuery_yn, d->chkPrint_yn, d->chkProcess_yn};
        for (int i = 0; i < boxes.size(); ++i)
            boxes[i]->setChecked(rights.at(i) == QLatin1Char('Y'));
    }

    static void enterIn(frmPgmGrant* d, QComboBox* list, const QString& text)
    {
        // The focus is moved in first, so that entering and leaving the list behave as they do for
        // a user; the Return key then commits the typed text.
        d->focusTo(list);
        list->setEditText(text);
        QTest::keyClick(list->lineEdit(), Qt::Key_Return);
    }

    std::unique_ptr<frmPgmGrant> open(const QString& company = QStringLiteral("A"))
    {
        // Set on the shared session before the screen is built, so its lists are read for that
        // company; userList relies on this when it opens a second screen.
        test::session().management.compCd = company;
        auto d = std::make_unique<frmPgmGrant>(test::session());
        test::showScreen(d.get());
        return d;
    }

    // The screen with system ACCTS on the left and user 10001 on the right.
    std::unique_ptr<frmPgmGrant> openFilled()
    {
        auto d = open();
        // Entries are typed in the list's own "code : name" form; the screen uses the code part.
        enterIn(d.get(), d->comSysModule, QStringLiteral("ACCTS : 회계관리"));
        enterIn(d.get(), d->comSawon, QStringLiteral("10001 : 김영수"));
        return d;
    }

private slots:
    void init()
    {
        // A new temporary environment per test, so writes made by one slot never reach the next.
        env = std::make_unique<test::TempEnv>();
        QVERIFY(env->makeServer());
        // Seed notes: ACC800 is not in use ('N') and ACC900 has a NULL use flag; ACC300 has no
        // name; 10009 is a manager; 10002 has staff rows in both companies A and B; one company
        // code is a lone quote; user 10001 holds ACC100, ACC800, ACC900 and HRM100 in company A.
        env->exec({
            "INSERT INTO sysinfo (sysmodule, module_knm) VALUES ('ACCTS', '회계관리'), ('HRMAN', '인사관리'),"
            " ('EMPTY', '빈시스템'), ('Q''S 1', '퀘''스트 가나다라마바사아자차카타파하가')",
            "INSERT INTO pgminfo (program_id, program_nm, use_yn, exepgm_yn, sysmodule) VALUES"
            " ('ACC100', '전표입력', 'Y', 'Y', 'ACCTS'), ('ACC200', '전표조회', 'Y', 'Y', 'ACCTS'),"
            " ('ACC300', NULL, 'Y', 'Y', 'ACCTS'), ('ACC800', '구 결산', 'N', 'Y', 'ACCTS'),"
            " ('ACC900', '미정', NULL, 'Y', 'ACCTS'), ('HRM100', '인사기본', 'Y', 'Y', 'HRMAN'),"
            " ('AB''CD''EF--XY', '가나다라마바사아자차카타파하가나다라마바', 'Y', 'Y', 'Q''S 1')",
            "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES ('A', '10001', 'P', 'N'),"
            " ('A', '10002', 'P', 'N'), ('A', '99001', 'P', 'N'), ('A', '10009', 'P', 'Y'), ('A', 'O''N 1', 'P', 'N'),"
            " ('B', '20001', 'P', 'N'), ('''', '30001', 'P', 'N')",
            "INSERT INTO human (comp_cd, sawon, kornm, outdt) VALUES ('A', '10001', '김영수', ' '),"
            " ('A', '10002', '이지은', ' '), ('B', '10002', '다른이', ' '), ('A', '10009', '관리인', ' '),"
            " ('B', '20001', '백승현', ' ')",
            "INSERT INTO pgmgrant VALUES ('A', '10001', 'ACC100', 'Y', 'N', 'Y', 'Y', 'N'),"
            " ('A', '10001', 'ACC800', 'Y', 'Y', 'Y', 'Y', 'Y'), ('A', '10001', 'ACC900', 'Y', 'Y', 'Y', 'Y', 'Y'),"
            " ('A', '10001', 'HRM100', 'N', 'N', 'Y', NULL, 'N'), ('A', '10002', 'ACC100', 'N', 'N', 'Y', 'Y', 'N'),"
            " ('B', '10001', 'ACC200', 'Y', 'Y', 'Y', 'Y', 'Y')",
        });
    }

    void cleanup()
    {
        // The fault counter is cleared before the environment goes, so a test that stopped midway
        // cannot make the next test fail.
        test::failNthStatement(0);
        env.reset();
    }

    void controlsAndOpeningState()
    {
        test::ScriptedPrompter prompts;
        auto d = open();
        QCOMPARE(d->windowTitle(), kCaption);
        // The position is given in twips and converted with twips(), so the check holds at any
        // screen resolution.
        QCOMPARE(d->pos(), QPoint(twips(800), twips(2300)));
        QCOMPARE(d->lblSystem->text(), QStringLiteral("시 스 템"));
        QCOMPARE(d->lblUser->text(), QStringLiteral("사 용 자"));
        QCOMPARE(d->chkSall->text(), QStringLiteral("전체"));
        QCOMPARE(d->chkUall->text(), QStringLiteral("전체"));
        QCOMPARE(d->lblHeading->text(), QStringLiteral("권 한 선 택"));
        QVERIFY(d->lblHeading->font().bold());
        QCOMPARE(d->lblHeading->font().pointSize(), 12);
        QCOMPARE(d->lblGrantGuide->text(), QStringLiteral("왼쪽에서 자료를 선택하고\n권한을 체크한 후 등록버튼을\n"
                                                          "누르면 해당 프로그램에 \n권한이 부여됩니다."));
        QCOMPARE(d->lblChangeGuide->text(), QStringLiteral("오른쪽에서 자료를 선택하고\n권한을 체크한 후 삭제버튼을\n"
                                                           "누르면 해당 프로그램에 \n권한이 삭제됩니다."));
        QCOMPARE(d->cmdOk->text(), QStringLiteral("등 록 (&S) ☞"));
        QCOMPARE(d->cmdDelete->text(), QStringLiteral("권한변경 (&C)"));
        QCOMPARE(d->cmdExit->text(), QStringLiteral("종 료 (&E)"));

        const QList<QPair<QCheckBox*, QString>> rights{{d->chkSave_yn, QStringLiteral("자료저장 가능")},
                                                       {d->chkDelete_yn, QStringLiteral("자료삭제 가능")},
                                                       {d->chkQuery_yn, QStringLiteral("자료검색 가능")},
                                                       {d->chkPrint_yn, QStringLiteral("자료출력 가능")},
                                                       {d->chkProcess_yn, QStringLiteral("자료처리 가능")}};
        QString opening;
        for (const auto& [box, caption] : rights) {
            QCOMPARE(box->text(), caption);
            // The boxes' opening state is built up as a string, e.g. only query and print ticked
            // gives "NNYYN".
            opening += box->isChecked() ? QLatin1Char('Y') : QLatin1Char('N');
        }
        QCOMPARE(opening, QStringLiteral("NNYYN"));

        const QList<QWidget*> order{d->comSysModule, d->comSawon, d->cmdOk, d->cmdDelete, d->cmdExit};
        // Tab positions must run 0 to 4 in exactly this order.
        for (int i = 0; i < order.size(); ++i)
            QCOMPARE(d->tabPosition(order[i]), i);

        // Both grids show their headers before any query.
        QCOMPARE(d->Spr1->maxCols(), 3L);
        QCOMPARE(d->Spr2->maxCols(), 8L);
        QCOMPARE(d->Spr1->maxRows(), 0L);
        QStringList headers;
        for (Grid* g : {d->Spr1, d->Spr2})
            for (long col = 1; col <= g->maxCols(); ++col)
                headers << g->gridModel()->header(col) + QLatin1Char('/') + QString::number(g->colWidth(col));
        // Each header is followed by its column width; the left grid has 3 columns and the right
        // grid 8.
        QCOMPARE(headers.join(QLatin1Char(' ')),
                 QStringLiteral("선택/6 프로그램/10 프로그램 명/24 선택/6 프로그램/8 프로그램 명/10 저장/5 삭제/5 "
                                "검색/5 출력/5 처리/5"));

        // The system list takes the focus and, being empty, its first entry;
        // the user list keeps its empty text.
        QCOMPARE(QApplication::focusWidget(), d->comSysModule);
        // The entries are listed in code order, so the odd system with the quote comes last.
        QCOMPARE(listEntries(d->comSysModule), (QStringList{"ACCTS : 회계관리", "EMPTY : 빈시스템", "HRMAN : 인사관리",
                                                            "Q'S 1 : 퀘'스트 가나다라마바사아자차카타파하가"}));
        QCOMPARE(d->comSysModule->currentText(), QStringLiteral("ACCTS : 회계관리"));
        // Entering the user list fills it but leaves its text empty, unlike the system list.
        d->focusTo(d->comSawon);
        QCOMPARE(d->comSawon->currentText(), QString());
        QVERIFY(d->comSawon->count() > 0);
        QVERIFY(prompts.shown.isEmpty());

        // The exit button hides the screen rather than leaving it shown.
        QTest::mouseClick(d->cmdExit, Qt::LeftButton);
        QVERIFY(!d->isVisible());
    }

    // Users of the company that are not managers, joined to the staff on the
    // employee number alone; one without a staff row is "관리자".
    void userList()
    {
        test::ScriptedPrompter prompts;
        auto d = open();
        d->focusTo(d->comSawon);
        const QStringList got = listEntries(d->comSawon);
        // Five entries: 10009 is left out as a manager, and company B's 20001 is left out.
        QCOMPARE(got.size(), 5);
        // The two users without a staff row come first, in an order not fixed, so they are
        // compared as a set.
        QCOMPARE(QSet<QString>(got.begin(), got.begin() + 2), (QSet<QString>{"99001 : 관리자", "O'N 1 : 관리자"}));
        // 10002 appears twice because the join matches company B's staff row for the same employee
        // number as well.
        QCOMPARE(got.mid(2), (QStringList{"10001 : 김영수", "10002 : 다른이", "10002 : 이지은"}));

        // A company code that is a quote lists that company's users only.
        d.reset();
        auto odd = open(QStringLiteral("'"));
        odd->focusTo(odd->comSawon);
        // Only the user seeded under the lone-quote company code; the quote neither breaks the
        // query nor widens it.
        QCOMPARE(listEntries(odd->comSawon), QStringList{"30001 : 관리자"});
        QVERIFY(prompts.shown.isEmpty());
    }

    void gridsShowProgramsInUseOnly()
    {
        test::ScriptedPrompter prompts;
        auto d = openFilled();
        // ACC800 ('N') and ACC900 (NULL) are left out as not in use; ACC300's NULL name shows as
        // an empty cell.
        QCOMPARE(gridLines(d->Spr1), (QStringList{"0|ACC100|전표입력", "0|ACC200|전표조회", "0|ACC300|"}));
        // Rights on programs of every system, none on a program not in use
        // ('N' or NULL), none of another company; a NULL right reads 'N'.
        QCOMPARE(gridLines(d->Spr2), (QStringList{"0|ACC100|전표입력|Y|N|Y|Y|N", "0|HRM100|인사기본|N|N|Y|N|N"}));
        QCOMPARE(d->selectedSystemCode(), QStringLiteral("ACCTS"));
        QCOMPARE(d->selectedUserId(), QStringLiteral("10001"));
        // Filling both grids moves the focus on to the grant button.
        QCOMPARE(QApplication::focusWidget(), d->cmdOk);
        for (Grid* g : {d->Spr1, d->Spr2}) {
            QVERIFY(g->isVisible());
            // Only the tick column can be edited: cell (1,1) is open, while (2,1) and the last
            // cell are locked.
            QVERIFY(!g->isLocked(1, 1));
            QVERIFY(g->isLocked(2, 1));
            QVERIFY(g->isLocked(g->maxCols(), g->dataRowCount()));
        }
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(prompts.shown.isEmpty());
    }

    void enterWalk()
    {
        test::ScriptedPrompter prompts;
        auto d = open();
        // A blank entry is refused with a style-16 prompt, and the focus stays in the list.
        enterIn(d.get(), d->comSysModule, QStringLiteral("  "));
        QCOMPARE(prompts.texts(), QStringList{kChooseSystem});
        QCOMPARE(prompts.shown.last().style, 16);
        QCOMPARE(prompts.shown.last().title, kCaption);
        QCOMPARE(QApplication::focusWidget(), d->comSysModule);

        // A typed code is used by its first five characters, and upper-cased
        // when the focus leaves the list.
        enterIn(d.get(), d->comSysModule, QStringLiteral("hrman and more"));
        // "hrman and more" is cut to its first five characters, "hrman", and the left grid then
        // shows HRM100.
        QCOMPARE(d->selectedSystemCode(), QStringLiteral("hrman"));
        QCOMPARE(gridLines(d->Spr1), QStringList{"0|HRM100|인사기본"});
        QCOMPARE(QApplication::focusWidget(), d->comSawon);
        // Only the shown text is upper-cased on leaving; the code already in use keeps its lower
        // case.
        QCOMPARE(d->comSysModule->currentText(), QStringLiteral("HRMAN AND MORE"));

        // An empty user is refused and the right grid stays empty.
        enterIn(d.get(), d->comSawon, QString());
        QCOMPARE(prompts.texts().last(), kChooseUser);
        QCOMPARE(QApplication::focusWidget(), d->comSawon);
        QVERIFY(gridLines(d->Spr2).isEmpty());

        // A system or user that is not found gives an empty grid, silently.
        prompts.clear();
        // Text with quotes matches no system, clears the grid and raises no error prompt.
        enterIn(d.get(), d->comSysModule, QStringLiteral("X' OR '1'='1"));
        QCOMPARE(d->Spr1->dataRowCount(), 0L);
        enterIn(d.get(), d->comSawon, QStringLiteral("1' OR 1=1 --"));
        QCOMPARE(d->Spr2->dataRowCount(), 0L);
        QVERIFY(prompts.shown.isEmpty());
        QCOMPARE(QApplication::focusWidget(), d->cmdOk);
    }

    void selectAllBoxes()
    {
        test::ScriptedPrompter prompts;
        auto d = open();
        // On empty grids the boxes change nothing.
        d->chkSall->setChecked(true);
        d->chkUall->setChecked(true);
        QCOMPARE(d->Spr1->maxRows(), 0L);
        QCOMPARE(d->Spr2->maxRows(), 0L);

        enterIn(d.get(), d->comSysModule, QStringLiteral("ACCTS"));
        enterIn(d.get(), d->comSawon, QStringLiteral("10001"));
        // A fill unticks its box.
        QVERIFY(!d->chkSall->isChecked());
        QVERIFY(!d->chkUall->isChecked());

        // For each grid: one row is ticked by hand, the first click ticks every row, the second
        // sets every tick to "0", and the third leaves all rows ticked for the refill check below.
        for (auto [grid, box] : {std::pair{d->Spr1, d->chkSall}, std::pair{d->Spr2, d->chkUall}}) {
            tick(grid, 2);
            QTest::mouseClick(box, Qt::LeftButton);
            for (long row = 1; row <= grid->dataRowCount(); ++row)
                QVERIFY(grid->isTicked(1, row));
            QTest::mouseClick(box, Qt::LeftButton);
            for (long row = 1; row <= grid->dataRowCount(); ++row)
                QCOMPARE(grid->gridModel()->cell(1, row), QStringLiteral("0"));
            QTest::mouseClick(box, Qt::LeftButton);
        }

        // Refilling leaves every tick box at 0 and the box unticked.
        enterIn(d.get(), d->comSysModule, QStringLiteral("ACCTS"));
        enterIn(d.get(), d->comSawon, QStringLiteral("10001"));
        QVERIFY(!d->chkSall->isChecked());
        QVERIFY(!d->chkUall->isChecked());
        for (Grid* g : {d->Spr1, d->Spr2})
            for (long row = 1; row <= g->dataRowCount(); ++row)
                QCOMPARE(g->gridModel()->cell(1, row), QStringLiteral("0"));
        QVERIFY(prompts.shown.isEmpty());
    }

    // Granting on a program already held overwrites all five flags; a new
    // one is inserted; nothing else changes.
    void grantOverwritesAllFiveFlags()
    {
        test::ScriptedPrompter prompts;
        auto d = openFilled();
        const QStringList before = grants();
        // Two left rows (ACC100 and ACC200) are ticked; the right grid's tick on row 1 is ignored
        // by a grant.
        setRights(d.get(), QStringLiteral("NYNNY"));
        tick(d->Spr1, 1);
        tick(d->Spr1, 2);
        tick(d->Spr2, 1);
        QTest::mouseClick(d->cmdOk, Qt::LeftButton);

        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].text, kConfirmGrant);
        // The confirmation uses style 4164 and the caption cut to 40 characters, which here is the
        // whole caption.
        QCOMPARE(prompts.shown[0].style, 4164);
        QCOMPARE(prompts.shown[0].title, kCaption.left(40));
        QStringList expected = before;
        // ACC100's seeded "YNYYN" is replaced entirely by "NYNNY"; ACC200 is new, and ACC300 was
        // not ticked.
        expected.replace(expected.indexOf("A|10001|ACC100|YNYYN"), "A|10001|ACC100|NYNNY");
        expected << "A|10001|ACC200|NYNNY";
        expected.sort();
        QCOMPARE(grants(), expected);
        // The action's transaction is closed again after a successful grant.
        QVERIFY(!test::session().connection().inTransaction());

        // The right grid shows what was written, unticked; the left grid
        // keeps its ticks.
        QCOMPARE(gridLines(d->Spr2), (QStringList{"0|ACC100|전표입력|N|Y|N|N|Y", "0|ACC200|전표조회|N|Y|N|N|Y",
                                                  "0|HRM100|인사기본|N|N|Y|N|N"}));
        // The left grid keeps its ticks, so pressing the button again grants the same programs;
        // hostileValues relies on this.
        QCOMPARE(gridLines(d->Spr1), (QStringList{"1|ACC100|전표입력", "1|ACC200|전표조회", "0|ACC300|"}));
        QVERIFY(!QApplication::overrideCursor());
    }

    void changeUpdatesOrDeletes_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("grid");
        // With rights ticked, both rows shown on the right are updated to "YYNNN"; with none
        // ticked, both are deleted and the grid is emptied.
        QTest::newRow("rights ticked: update")
            << "YYNNN" << QStringList{"A|10001|ACC100|YYNNN", "A|10001|HRM100|YYNNN"}
            << QStringList{"0|ACC100|전표입력|Y|Y|N|N|N", "0|HRM100|인사기본|Y|Y|N|N|N"};
        QTest::newRow("no right ticked: delete") << "NNNNN" << QStringList() << QStringList();
    }

    void changeUpdatesOrDeletes()
    {
        QFETCH(QString, rights);
        QFETCH(QStringList, after);
        QFETCH(QStringList, grid);
        test::ScriptedPrompter prompts;
        auto d = openFilled();
        setRights(d.get(), rights);
        // Clicking the select-all box ticks every right row, ACC100 and HRM100.
        QTest::mouseClick(d->chkUall, Qt::LeftButton);
        QTest::mouseClick(d->cmdDelete, Qt::LeftButton);

        QCOMPARE(prompts.texts(), QStringList{kConfirmChange});
        QCOMPARE(prompts.shown[0].style, 4164);
        // The grants on programs not in use were not shown and stay as they
        // were, like every other user's.
        QStringList expected{"A|10001|ACC800|YYYYY", "A|10001|ACC900|YYYYY", "A|10002|ACC100|NNYYN",
                             "B|10001|ACC200|YYYYY"};
        // The rows the action leaves are added to the untouched ones, then sorted to match the
        // query's order.
        expected += after;
        expected.sort();
        QCOMPARE(grants(), expected);
        QCOMPARE(gridLines(d->Spr2), grid);
        QVERIFY(!d->chkUall->isChecked());
    }

    // Every refusal: its message, where the focus goes, nothing written.
    void refusals_data()
    {
        QTest::addColumn<bool>("grant");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");

        // A blank user counts as no user; focus names map to widgets in refusals(), and a
        // confirmation answered No sends the grant to the system list and the change to the user
        // list.
        QTest::newRow("grant without user") << true << " "
                                            << "NNYYN" << true << kChooseUserForAction << "user";
        QTest::newRow("grant without rights") << true << "10001"
                                              << "NNNNN" << true << kChooseRights << "save";
        QTest::newRow("grant without ticked program") << true << "10001"
                                                      << "NNYYN" << false << kChooseLeftRows << "save";
        QTest::newRow("grant answered No") << true << "10001"
                                           << "YYYYY" << true << kConfirmGrant << "system";
        QTest::newRow("change without user") << false << ""
                                             << "NNYYN" << true << kChooseUserForAction << "user";
        QTest::newRow("change without ticked grant") << false << "10001"
                                                     << "NNYYN" << false << kChooseRightRows << "button";
        QTest::newRow("change answered No") << false << "10001"
                                            << "NNNNN" << true << kConfirmChange << "user";
    }

    void refusals()
    {
        QFETCH(bool, grant);
        QFETCH(QString, user);
        QFETCH(QString, rights);
        QFETCH(bool, ticked);
        QFETCH(QString, message);
        QFETCH(QString, focus);

        test::ScriptedPrompter prompts;
        // One No answer is queued; only the rows whose prompt is a confirmation use it.
        prompts.answers << Prompter::No;
        auto d = openFilled();
        const QStringList before = grants();
        // The user text is changed without Enter, so the right grid still shows 10001's rights
        // while the action reads this text.
        d->comSawon->setEditText(user);
        setRights(d.get(), rights);
        // Rows marked unticked leave both grids with no ticks at all.
        if (ticked)
            tick(grant ? d->Spr1 : d->Spr2, 1);
        const QStringList shownRights = gridLines(d->Spr2);
        QPushButton* button = grant ? d->cmdOk : d->cmdDelete;
        QTest::mouseClick(button, Qt::LeftButton);

        QCOMPARE(prompts.texts(), QStringList{message});
        // Confirmations use style 4164 and refusals use style 16.
        QCOMPARE(prompts.shown[0].style, message == kConfirmGrant || message == kConfirmChange ? 4164 : 16);
        const QHash<QString, QWidget*> focusOf{{"user", d->comSawon},
                                               {"system", d->comSysModule},
                                               {"save", d->chkSave_yn},
                                               {"button", button}};
        QCOMPARE(QApplication::focusWidget(), focusOf.value(focus));
        // Every refusal leaves the stored grants and the right grid as they were, and leaves no
        // transaction or busy cursor behind.
        QCOMPARE(grants(), before);
        QCOMPARE(gridLines(d->Spr2), shownRights);
        QVERIFY(!test::session().connection().inTransaction());
        QVERIFY(!QApplication::overrideCursor());
    }

    // An access key presses the button with the focus still in the user
    // list: the list is left first, so the user ID is taken in capitals.
    void accessKeysLeaveTheUserListFirst_data()
    {
        QTest::addColumn<bool>("grant");
        QTest::newRow("grant, Alt+S") << true;
        QTest::newRow("change, Alt+C") << false;
    }

    void accessKeysLeaveTheUserListFirst()
    {
        QFETCH(bool, grant);
        test::ScriptedPrompter prompts;
        // The change needs a grant to change; the grant inserts its own.
        if (!grant)
            env->exec({"INSERT INTO pgmgrant VALUES ('A', 'X0001', 'ACC100', 'N', 'N', 'Y', 'Y', 'N')"});
        auto d = openFilled();
        setRights(d.get(), QStringLiteral("YNYNN"));
        tick(grant ? d->Spr1 : d->Spr2, 1);
        // The ID is typed in lower case while the focus stays in the list; the access key then
        // presses the button.
        test::typeOver(d->comSawon, QStringLiteral("x0001"));
        QTest::keyClick(d->comSawon, grant ? Qt::Key_S : Qt::Key_C, Qt::AltModifier);

        // QTRY_COMPARE waits, because the access key's press may only be handled after further
        // events.
        QTRY_COMPARE(prompts.texts(), QStringList{grant ? kConfirmGrant : kConfirmChange});
        QCOMPARE(d->comSawon->currentText(), QStringLiteral("X0001"));
        QCOMPARE(grants().filter(QStringLiteral("|X0001|")), QStringList{"A|X0001|ACC100|YNYNN"});
        // No row was written under the lower-case ID.
        QVERIFY(grants().filter(QStringLiteral("|x0001|")).isEmpty());
        QCOMPARE(gridLines(d->Spr2), QStringList{"0|ACC100|전표입력|Y|N|Y|N|N"});
    }

    // Answering No sends the focus to a list, which is entered as when the
    // user moves there: read again and its text selected.
    void noSendsTheFocusIntoAReloadedList_data()
    {
        QTest::addColumn<bool>("grant");
        QTest::newRow("grant answered No: system list") << true;
        QTest::newRow("change answered No: user list") << false;
    }

    void noSendsTheFocusIntoAReloadedList()
    {
        QFETCH(bool, grant);
        // The prompt is shown as a real window, so the screen must become active again before the
        // focus is checked.
        test::WindowedPrompter prompts;
        prompts.answers << Prompter::No;
        auto d = openFilled();
        tick(grant ? d->Spr1 : d->Spr2, 1);
        // These rows are added after the lists were read; they show up only if the list is read
        // again on entering it.
        env->exec({"INSERT INTO sysinfo (sysmodule, module_knm) VALUES ('NEWSY', '새시스템')",
                   "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES ('A', '10777', 'P', 'N')"});
        const QStringList before = grants();
        QTest::mouseClick(grant ? d->cmdOk : d->cmdDelete, Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowActive(d.get()));

        QComboBox* list = grant ? d->comSysModule : d->comSawon;
        const QString added = grant ? QStringLiteral("NEWSY : 새시스템") : QStringLiteral("10777 : 관리자");
        const QString kept = grant ? QStringLiteral("ACCTS : 회계관리") : QStringLiteral("10001 : 김영수");
        QCOMPARE(QApplication::focusWidget(), list);
        QVERIFY(listEntries(list).contains(added));
        // The text kept from before is selected, so the typing below replaces it rather than
        // adding to it.
        QCOMPARE(list->lineEdit()->selectedText(), kept);
        QTest::keyClicks(list, QStringLiteral("HRMAN"));
        QCOMPARE(list->currentText(), QStringLiteral("HRMAN"));
        QCOMPARE(grants(), before);
    }

    // A grid without rows passes the tick scan: the confirmation is asked,
    // nothing is written and the right grid is filled again.
    void emptyGridPassesTheTickScan_data()
    {
        QTest::addColumn<bool>("grant");
        QTest::newRow("grant, empty left grid") << true;
        QTest::newRow("change, empty right grid") << false;
    }

    void emptyGridPassesTheTickScan()
    {
        QFETCH(bool, grant);
        test::ScriptedPrompter prompts;
        auto d = open();
        // EMPTY has no programs and 99001 holds no grants, so both grids start empty.
        enterIn(d.get(), d->comSysModule, QStringLiteral("EMPTY : 빈시스템"));
        enterIn(d.get(), d->comSawon, QStringLiteral("99001 : 관리자"));
        QCOMPARE(d->Spr1->dataRowCount(), 0L);
        QCOMPARE(d->Spr2->dataRowCount(), 0L);
        // A grant made meanwhile shows up through the refill.
        env->exec({"INSERT INTO pgmgrant VALUES ('A', '99001', 'HRM100', 'Y', 'Y', 'Y', 'Y', 'Y')"});
        const QStringList before = grants();
        // The user text is reduced to the bare ID, which the action accepts as well.
        d->comSawon->setEditText(QStringLiteral("99001"));
        QTest::mouseClick(grant ? d->cmdOk : d->cmdDelete, Qt::LeftButton);

        QCOMPARE(prompts.texts(), QStringList{grant ? kConfirmGrant : kConfirmChange});
        QCOMPARE(grants(), before);
        // With no rows to write, the confirmation still leads to a refill, which now shows the new
        // grant.
        QCOMPARE(gridLines(d->Spr2), QStringList{"0|HRM100|인사기본|Y|Y|Y|Y|Y"});
    }

    // The user named at the click is used: a ticked program this user does
    // not hold rolls the whole batch back, also the rows written before it.
    void vanishedGrantRollsBack()
    {
        test::ScriptedPrompter prompts;
        auto d = openFilled();
        const QStringList before = grants();
        setRights(d.get(), QStringLiteral("YYYYY"));
        QTest::mouseClick(d->chkUall, Qt::LeftButton);
        // 10002 holds ACC100 (updated first) but not HRM100.
        d->comSawon->setEditText(QStringLiteral("10002 : 이지은"));
        QTest::mouseClick(d->cmdDelete, Qt::LeftButton);

        // ACC100 is updated for 10002 first, then HRM100 is not found, which raises the error and
        // rolls back that update too.
        QCOMPARE(prompts.texts(), (QStringList{kConfirmChange, kNoProgram}));
        QCOMPARE(prompts.shown.last().style, 16);
        QCOMPARE(prompts.shown.last().title, kCaption);
        QCOMPARE(grants(), before);
        QVERIFY(!test::session().connection().inTransaction());
        // The grid is not refilled: it still shows 10001's rows with their ticks.
        QCOMPARE(gridLines(d->Spr2), (QStringList{"1|ACC100|전표입력|Y|N|Y|Y|N", "1|HRM100|인사기본|N|N|Y|N|N"}));
        QVERIFY(!QApplication::overrideCursor());
    }

    // The n-th statement of an action fails, for every n until the action
    // gets through: nothing of the batch is stored and the right grid keeps
    // its content. Past the writes, the refill fails alone: it is reported,
    // the batch is kept and the grid shown again.
    void failureInsideTheBatchStoresNothing_data()
    {
        QTest::addColumn<bool>("grant");
        // Six statements for the three left rows of ACCTS, four for the two right rows of 10001;
        // failing statement writes+1 hits the refill after the commit.
        QTest::addColumn<int>("writes"); // statements of the rows
        QTest::addColumn<QStringList>("committed");
        QTest::newRow("grant") << true << 6
                               << QStringList{"A|10001|ACC100|NYNNY", "A|10001|ACC200|NYNNY", "A|10001|ACC300|NYNNY"};
        QTest::newRow("change") << false << 4 << QStringList{"A|10001|ACC100|NYNNY", "A|10001|HRM100|NYNNY"};
    }

    void failureInsideTheBatchStoresNothing()
    {
        QFETCH(bool, grant);
        QFETCH(int, writes);
        QFETCH(QStringList, committed);

        test::ScriptedPrompter prompts;
        auto d = openFilled();
        const QStringList before = grants();
        const QStringList shown = gridLines(d->Spr2);
        setRights(d.get(), QStringLiteral("NYNNY"));
        QTest::mouseClick(grant ? d->chkSall : d->chkUall, Qt::LeftButton);
        QPushButton* button = grant ? d->cmdOk : d->cmdDelete;
        d->focusTo(button);

        // Each pass fails a different statement, then stops the faults before checking, so the
        // checks' own queries run normally.
        for (int n = 1; n <= writes; ++n) {
            prompts.clear();
            test::failNthStatement(n);
            QTest::mouseClick(button, Qt::LeftButton);
            test::failNthStatement(0);
            QCOMPARE(prompts.shown.size(), 2);
            // A failed write is reported with style 0 and an empty title, unlike the screen's own
            // messages.
            QCOMPARE(prompts.shown[1].style, 0);
            QCOMPARE(prompts.shown[1].title, QString());
            QVERIFY2(prompts.shown[1].text.contains(QStringLiteral("injected fault")),
                     qPrintable(prompts.shown[1].text));
            // The roll-back itself must succeed here; only the FragileBackend cases lose it.
            QVERIFY2(!prompts.shown[1].text.contains(kRollbackFailed), qPrintable(QString::number(n)));
            QCOMPARE(grants(), before);
            QVERIFY(!test::session().connection().inTransaction());
            // Only the number of lines is compared, since the failed action may leave ticks in the
            // shown rows.
            QCOMPARE(gridLines(d->Spr2).size(), shown.size());
            QVERIFY(d->Spr2->isVisible());
            QVERIFY(!QApplication::overrideCursor());
        }

        prompts.clear();
        // Every write has succeeded by now, so only the refill fails and the committed batch must
        // remain.
        test::failNthStatement(writes + 1);
        QTest::mouseClick(button, Qt::LeftButton);
        test::failNthStatement(0);
        QCOMPARE(prompts.shown.size(), 2);
        QVERIFY(prompts.shown[1].text.contains(QStringLiteral("injected fault")));
        QStringList expected = before;
        for (const QString& row : committed) {
            // Rows are matched on their first 15 characters, the company, user and program:
            // "A|10001|ACC100|" replaces the seeded ACC100 row, while "A|10001|ACC200|" matches
            // nothing and is added.
            const int at = expected.indexOf(QRegularExpression(QRegularExpression::escape(row.left(15)) + ".*"));
            if (at >= 0)
                expected[at] = row;
            else
                expected << row;
        }
        expected.sort();
        QCOMPARE(grants(), expected);
        QVERIFY(!test::session().connection().inTransaction());
        QVERIFY(d->Spr2->isVisible());
        // The failed refill leaves the grid visible but with no rows.
        QCOMPARE(d->Spr2->dataRowCount(), 0L);
        QVERIFY(!QApplication::overrideCursor());
    }

    // When the connection is gone by the roll-back, or the commit is
    // refused, the message says what became of the batch.
    void rollBackAndCommitFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("write fails, connection lost at the roll-back") << "write";
        QTest::newRow("grant vanished, connection lost at the roll-back") << "vanished";
        QTest::newRow("commit refused") << "commit";
    }

    void rollBackAndCommitFailures()
    {
        QFETCH(QString, fault);
        test::ScriptedPrompter prompts;
        // A raw pointer is kept so the flags can be set after ownership moves to the factory given
        // to useBackend.
        auto backend = std::make_unique<FragileBackend>();
        FragileBackend* fragile = backend.get();
        test::useBackend([&backend] { return std::move(backend); });
        // The session is opened again so that the fragile backend, not the earlier one, serves the
        // screen.
        test::session().connection().ConnectionString = test::session().connectString;
        test::session().connection().Open();

        auto d = openFilled();
        const QStringList before = grants();
        const QStringList shown = gridLines(d->Spr2);
        setRights(d.get(), QStringLiteral("YYYYY"));
        QTest::mouseClick(d->chkUall, Qt::LeftButton);
        if (fault == "vanished")
            d->comSawon->setEditText(QStringLiteral("10002"));
        // The flags are set only after openFilled, so loading the lists and grids is not affected.
        fragile->loseAtRollback = fault != "commit";
        fragile->refuseCommit = fault == "commit";
        // The second statement fails, after the first row has been written.
        if (fault == "write")
            test::failNthStatement(2);
        QTest::mouseClick(d->cmdDelete, Qt::LeftButton);
        test::failNthStatement(0);

        // value(1) gives an empty entry if fewer than two prompts were shown, so the checks fail
        // instead of indexing out of range.
        const QString text = prompts.shown.value(1).text;
        if (fault == "commit") {
            QCOMPARE(text, QStringLiteral("The commit was refused (test)."));
            // Shown again as stored: unchanged.
            QCOMPARE(gridLines(d->Spr2), shown);
        } else {
            if (fault == "write")
                QVERIFY2(text.contains(QStringLiteral("injected fault")), qPrintable(text));
            else
                QVERIFY2(text.startsWith(kNoProgram), qPrintable(text));
            QVERIFY2(text.contains(kRollbackFailed), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("Communication link failure")), qPrintable(text));
        }
        // The missing-program message keeps the screen's own style 16, while the other two
        // failures are shown with style 0.
        QCOMPARE(prompts.shown.value(1).style, fault == "vanished" ? 16 : 0);
        QVERIFY(!QApplication::overrideCursor());

        // The screen is closed and the session rebuilt on a fresh connection before the grants are
        // read.
        d.reset();
        test::resetSession();
        QVERIFY(ConnectDatabase(test::session()));
        // In all three cases nothing of the batch remains: the lost link dropped the transaction's
        // writes, and the refused commit left them uncommitted.
        QCOMPARE(grants(), before);
    }

    // Quotes, blanks and Korean text at the width limits, in the lists and
    // in every value the actions write.
    void hostileValues()
    {
        test::ScriptedPrompter prompts;
        auto d = open();
        const QStringList before = grants();
        d->focusTo(d->comSysModule);
        // The last entry is the odd system, which sorts last; Return then selects it as a user
        // would.
        d->comSysModule->setCurrentIndex(d->comSysModule->count() - 1);
        QTest::keyClick(d->comSysModule->lineEdit(), Qt::Key_Return);
        QCOMPARE(d->selectedSystemCode(), kOddSystem);
        QCOMPARE(gridLines(d->Spr1), QStringList{"0|" + kOddProgram + "|" + kLongName});

        d->focusTo(d->comSawon);
        // The odd user has no staff row, so it is listed with the manager label after its ID.
        const int at = d->comSawon->findText(kOddUser + QStringLiteral(" : 관리자"));
        QVERIFY(at >= 0);
        d->comSawon->setCurrentIndex(at);
        QTest::keyClick(d->comSawon->lineEdit(), Qt::Key_Return);
        QCOMPARE(d->selectedUserId(), kOddUser);

        setRights(d.get(), QStringLiteral("YNNNY"));
        tick(d->Spr1, 1);
        // The grant writes every quoted value: company, user, program and the five flags.
        QTest::mouseClick(d->cmdOk, Qt::LeftButton);
        QCOMPARE(prompts.texts(), QStringList{kConfirmGrant});
        QStringList expected = before;
        expected << "A|" + kOddUser + "|" + kOddProgram + "|YNNNY";
        expected.sort();
        QCOMPARE(grants(), expected);
        QCOMPARE(gridLines(d->Spr2), QStringList{"0|" + kOddProgram + "|" + kLongName + "|Y|N|N|N|Y"});

        // Granted again: updated in place, not doubled.
        setRights(d.get(), QStringLiteral("NNYNN"));
        // The left tick is still set from the grant above, so this second press updates the same
        // row in place.
        QTest::mouseClick(d->cmdOk, Qt::LeftButton);
        expected.replaceInStrings(QStringLiteral("|YNNNY"), QStringLiteral("|NNYNN"));
        QCOMPARE(grants(), expected);

        // Revoked: only that row goes.
        setRights(d.get(), QStringLiteral("NNNNN"));
        // With no right ticked, the change removes the one right row, and only that row goes.
        tick(d->Spr2, 1);
        QTest::mouseClick(d->cmdDelete, Qt::LeftButton);
        QCOMPARE(grants(), before);
        // Three confirmations and no error prompt across the grant, the second grant and the
        // revoke.
        QCOMPARE(prompts.shown.size(), 3);
    }
};

// Creates the application object the widgets need and runs every private slot, each between init()
// and cleanup().
QTEST_MAIN(TestPgmGrant)
#include "test_pgmgrant.moc"

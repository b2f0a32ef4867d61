// The registry of systems and programs against the embedded server: the
// System ID list and look-up, the program list, look-up and pick, 취소, the
// Enter walk, the save with its statements, hostile values and failures.

#include "data/databasemodules.h"
#include "engine/server.h"
#include "manage/frmpgmmng.h"
#include "manage/grid.h"
#include "widgets/units.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

using namespace keldan;

namespace {

// The window title, which is also the title of every validation and confirmation prompt; the
// leading blank belongs to the expected text.
const QString kCaption = QStringLiteral(" 프로그램 관리");
// The five messages for the required fields, in the order a save checks them: System ID, Korean
// name, English name, program ID, program name. Each is shown with style 16, and the focus moves
// to the box that is empty.
const QString kEnterSys = QStringLiteral("System ID를 입력해 주십시오!");
const QString kEnterKnm = QStringLiteral("시스템 명칭(한글)을 입력해 주십시오!");
const QString kEnterEnm = QStringLiteral("시스템 명칭(영문)을 입력해 주십시오!");
const QString kEnterPid = QStringLiteral("프로그램 ID를 입력해 주십시오!");
const QString kEnterPnm = QStringLiteral("프로그램 명을 입력해 주십시오!");
// The question asked before any write, with style 4164; the save runs only on a Yes, and a
// scripted No leaves both tables unchanged.
const QString kConfirm = QStringLiteral("자료를 저장 하시겠습니까 ?");
// The texts in the grid's fourth column: use_yn 'Y' reads as in use, while 'N' and a NULL flag
// (read through isnull as 'N') read as not in use.
const QString kInUse = QStringLiteral("사용 중");
const QString kNotInUse = QStringLiteral("사용하지 않음");

using test::gridRows;

} // namespace

// Each private slot runs against a fresh temporary server built in init, and each opens its own
// screen, so no test sees rows or focus left by another.
class TestPgmMng : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempEnv> env;
    // Filled by test::recordStatements with each statement the session sends. Tests clear it just
    // before the step they check, so sent() holds only that step's statements.
    QStringList log;

    // The statements sent since the log was last cleared, reads unwrapped
    // from their COMMON_SP call.
    QStringList sent() const { return test::unwrapStatements(log); }

    // Reads a whole table through the session's own connection, ordered by its first column, and
    // turns each row into one string of cells joined by '|', with NULL written as <null>. For
    // example, the seeded ZNULL row becomes
    // "ZNULL|<null>|<null>|<null>|<null>|<null>|<null>|<null>", so rows can be compared as strings
    // or picked with filter().
    QStringList dump(const QString& table)
    {
        const db::RowSet rows =
            test::session().connection().Execute(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table));
        QStringList out;
        for (const auto& row : rows.rows) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    // The rows of `after` that `before` does not hold; every row of
    // `before` must still be there.
    static QStringList added(const QStringList& before, const QStringList& after)
    {
        // A row of `before` that is missing from `after` makes the result a single "<lost> row"
        // entry, so a comparison against the expected new rows fails and shows the lost row.
        // Membership uses contains(), so a duplicate of an existing row does not count as added.
        for (const QString& row : before) {
            if (!after.contains(row))
                return QStringList{QStringLiteral("<lost> ") + row};
        }
        // Collects the rows that are new. For example, before {a, b} and after {a, b, c} gives
        // {c}.
        QStringList out;
        for (const QString& row : after) {
            if (!before.contains(row))
                out << row;
        }
        return out;
    }

    // Building the screen on the shared session already sends the System ID list query, as
    // controlsPlacementAndFirstFocus checks. The screen is returned as a unique_ptr, so it is
    // destroyed when the test slot ends.
    std::unique_ptr<frmPgmMng> open()
    {
        auto d = std::make_unique<frmPgmMng>(test::session());
        test::showScreen(d.get());
        return d;
    }

    // Sets every box directly, without Enter or focus changes, so no look-up runs; the save is the
    // first step that reads these values. `use` picks which of the two option buttons is checked.
    void fill(frmPgmMng& d, const QString& sys, const QString& knm, const QString& enm, const QString& pid,
              const QString& pnm, bool use = true)
    {
        d.comSysModule->setEditText(sys);
        d.txtModule_knm->setText(knm);
        d.txtModule_enm->setText(enm);
        d.txtProgram_id->setText(pid);
        d.txtProgram_nm->setText(pnm);
        (use ? d.optY : d.optN)->setChecked(true);
    }

    // Moves the focus into the System ID box before the text is set, so a list reload on entry
    // cannot replace the text. When the box already has the focus, as it does right after open(),
    // no reload is sent, and systemEnter sees only its two look-up statements.
    void enterSystem(frmPgmMng& d, const QString& text)
    {
        d.focusTo(d.comSysModule);
        d.comSysModule->setEditText(text);
        // Enter starts the look-up of the names and the program list.
        QTest::keyClick(d.comSysModule, Qt::Key_Return);
    }

private slots:
    // The seed gives two systems with full rows, one whose columns are all NULL, and five
    // programs. Among the programs, one has a NULL name and flag, one has trailing blanks in its
    // name and one is not in use, which covers the trimming and isnull cases the tests check.
    void init()
    {
        env = std::make_unique<test::TempEnv>();
        QVERIFY(env->makeServer());
        test::recordStatements(&log, true);
        env->exec({
            "INSERT INTO sysinfo VALUES ('ACC', '회계', 'Accounting', '10.0.0.9', 'OLDDB', 'olduser', 'oldpw', 'ACC')",
            "INSERT INTO sysinfo VALUES ('HR', '인사', 'Human resources', '10.0.0.9', 'OLDDB', 'olduser', 'oldpw', "
            "'HR')",
            "INSERT INTO sysinfo VALUES ('ZNULL', NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
            "INSERT INTO pgminfo VALUES ('ACC010', '전표', 'Y', 'Y', 'ACC')",
            "INSERT INTO pgminfo VALUES ('ACC020', '원장', 'N', 'Y', 'ACC')",
            "INSERT INTO pgminfo VALUES ('ACC030', NULL, NULL, 'Y', 'ACC')",
            "INSERT INTO pgminfo VALUES ('ACC005', '결산  ', 'Y', 'Y', 'ACC')",
            "INSERT INTO pgminfo VALUES ('HR010', '급여', 'Y', 'Y', 'HR')",
        });
        // Clears the log so the seed inserts are not counted as statements sent by the screen.
        log.clear();
    }

    // A failed QCOMPARE returns from the slot early, which could leave a statement failure armed.
    // Resetting it here keeps that failure out of the next test.
    void cleanup()
    {
        test::failNthStatement(0);
        // Dropping the environment removes the temporary server, so the next init starts from the
        // seed again.
        env.reset();
        log.clear();
    }

    void controlsPlacementAndFirstFocus()
    {
        test::ScriptedPrompter prompts;
        auto d = open();
        QCOMPARE(d->windowTitle(), kCaption);
        // The expected position is given in twips and converted, so the check holds at any screen
        // resolution.
        QCOMPARE(d->pos(), QPoint(twips(3000), twips(2000)));
        const QList<QPair<QString, QString>> captions{
            {d->lblSysModule->text(), "System ID"},
            {d->lblSysModuleHint->text(), "( 영문 5자 이내 가능 )"},
            {d->lblModule_knm->text(), "명칭(한글)"},
            {d->lblModule_enm->text(), "명칭(영문)"},
            {d->lblProgram_id->text(), "프로그램 ID"},
            {d->lblProgram_nm->text(), "프로그램 명"},
            {d->optY->text(), "사용 중"},
            {d->optN->text(), "사용하지 않음"},
            {d->cmdOk->text(), "확인(&O)"},
            {d->cmdCancel->text(), "취소(&C)"},
            {d->cmdExit->text(), "종료(&X)"},
        };
        for (const auto& [shown, expected] : captions)
            QCOMPARE(shown, expected);
        // The maximum lengths also matter for hostileValuesChangeOnlyTheIntendedRows: QLineEdit
        // cuts text set beyond maxLength, and that test's values are kept inside these limits.
        QCOMPARE(d->txtModule_knm->maxLength(), 20);
        QCOMPARE(d->txtModule_enm->maxLength(), 40);
        QCOMPARE(d->txtProgram_id->maxLength(), 12);
        QCOMPARE(d->txtProgram_nm->maxLength(), 20);
        // The list is in the expected tab order, so index i must match the screen's tab position
        // i, from the System ID box (0) to Exit (9).
        const QList<QWidget*> order{d->comSysModule,  d->txtModule_knm, d->txtModule_enm, d->txtProgram_id,
                                    d->txtProgram_nm, d->optY,          d->optN,          d->cmdOk,
                                    d->cmdCancel,     d->cmdExit};
        for (int i = 0; i < order.size(); ++i)
            QCOMPARE(d->tabPosition(order.at(i)), i);

        // The focus starts in the System ID box, whose list holds bare IDs.
        QCOMPARE(QApplication::focusWidget(), d->comSysModule);
        // The three seeded IDs come back in ascending order from the single SELECT ... ORDER BY 1,
        // with no names attached.
        QCOMPARE(d->comSysModule->count(), 3);
        QCOMPARE(d->comSysModule->itemText(0), QStringLiteral("ACC"));
        QCOMPARE(d->comSysModule->itemText(2), QStringLiteral("ZNULL"));
        QCOMPARE(d->comSysModule->currentText(), QString());
        QCOMPARE(sent(), QStringList{"SELECT sysmodule FROM sysinfo ORDER BY 1"});
        QVERIFY(d->optY->isChecked() && !d->optN->isChecked());

        // The grid is set up with its four columns and no rows.
        QVERIFY(d->Spr->isVisible());
        // maxCols() and maxRows() return long, hence the 4L.
        QCOMPARE(d->Spr->maxCols(), 4L);
        QCOMPARE(d->Spr->maxRows(), 0L);
        const QStringList headers{"시스템", "프로그램 ID", "프로그램 명", "사용여부"};
        const QList<double> widths{11, 13, 20, 16};
        // Grid columns are numbered from 1 while the header and width lists are indexed from 0, so
        // column col is checked against entry col - 1.
        for (long col = 1; col <= 4; ++col) {
            QCOMPARE(d->Spr->gridModel()->header(col), headers.at(col - 1));
            QCOMPARE(d->Spr->colWidth(col), widths.at(col - 1));
        }
        QVERIFY(prompts.shown.isEmpty());

        // Esc closes without a word.
        QTest::keyClick(d->comSysModule, Qt::Key_Escape);
        QVERIFY(!d->isVisible());
        QVERIFY(prompts.shown.isEmpty());
    }

    // The BUY row is inserted while the focus is in another box. Moving the focus back into the
    // System ID box reloads the list, so BUY appears at index 1 between ACC and HR, while the text
    // typed in the meantime stays and is selected.
    void listReloadKeepsTypedTextAndOffersNewSystems()
    {
        test::ScriptedPrompter prompts;
        auto d = open();
        d->focusTo(d->txtModule_knm);
        env->exec({"INSERT INTO sysinfo (sysmodule) VALUES ('BUY')"});
        d->comSysModule->setEditText(QStringLiteral("ab"));
        d->focusTo(d->comSysModule);
        QCOMPARE(d->comSysModule->count(), 4);
        QCOMPARE(d->comSysModule->itemText(1), QStringLiteral("BUY"));
        QCOMPARE(d->comSysModule->currentText(), QStringLiteral("ab"));
        QCOMPARE(d->comSysModule->lineEdit()->selectedText(), QStringLiteral("ab"));
        // Choosing an entry looks nothing up.
        d->txtModule_knm->setText(QStringLiteral("그대로"));
        log.clear();
        // Choosing from the list changes only the box text: the Korean name set just before
        // survives and the log stays empty.
        d->comSysModule->setCurrentIndex(1);
        QCOMPARE(d->comSysModule->currentText(), QStringLiteral("BUY"));
        QCOMPARE(d->txtModule_knm->text(), QStringLiteral("그대로"));
        QVERIFY(log.isEmpty());
        // Leaving turns the text into capitals.
        d->comSysModule->setEditText(QStringLiteral("hr"));
        d->focusTo(d->txtModule_enm);
        QCOMPARE(d->comSysModule->currentText(), QStringLiteral("HR"));
        QVERIFY(prompts.shown.isEmpty());
    }

    // Enter in the System ID box: the text is cut to five characters, the
    // names are looked up and the program list is filled.
    void systemEnter_data()
    {
        // Each row gives the text typed, the box text after the focus has left it, the names
        // expected from the look-up and the number of program rows in the grid.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("boxAfter"); // once the focus has left
        QTest::addColumn<QString>("knm");
        QTest::addColumn<QString>("enm");
        QTest::addColumn<int>("rows");

        QTest::newRow("registered, lower case") << "acc"
                                                << "ACC"
                                                << "회계"
                                                << "Accounting" << 4;
        // Cutting to five characters gives "HR   ". The box keeps that cut text with its blanks,
        // while the look-up uses the trimmed "HR" and finds one program.
        QTest::newRow("longer than five") << "HR   X"
                                          << "HR   "
                                          << "인사"
                                          << "Human resources" << 1;
        // The NULL names come back as single blanks through isnull and end up as empty boxes, so
        // the blanks are trimmed.
        QTest::newRow("NULL names read as blanks") << "znull"
                                                   << "ZNULL"
                                                   << ""
                                                   << "" << 0;
        QTest::newRow("not registered") << "new"
                                        << "NEW"
                                        << ""
                                        << "" << 0;
        QTest::newRow("five characters, not registered") << "acc99"
                                                         << "ACC99"
                                                         << ""
                                                         << "" << 0;
    }

    void systemEnter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, boxAfter);
        QFETCH(QString, knm);
        QFETCH(QString, enm);
        QFETCH(int, rows);

        test::ScriptedPrompter prompts;
        auto d = open();
        // The stale values put in every box beforehand show that the look-up overwrites the names
        // and that the program list fill empties the program fields and resets the option to "in
        // use", even when the system is not registered.
        d->txtModule_knm->setText(QStringLiteral("이전"));
        d->txtModule_enm->setText(QStringLiteral("before"));
        d->txtProgram_id->setText(QStringLiteral("OLD"));
        d->txtProgram_nm->setText(QStringLiteral("이전 프로그램"));
        d->optN->setChecked(true);
        log.clear();

        enterSystem(*d, typed);
        QCOMPARE(QApplication::focusWidget(), d->txtModule_knm);
        QCOMPARE(d->comSysModule->currentText(), boxAfter);
        QCOMPARE(d->txtModule_knm->text(), knm);
        QCOMPARE(d->txtModule_enm->text(), enm);
        QCOMPARE(gridRows(d->Spr).size(), rows);
        QVERIFY(d->Spr->isVisible());
        // The list fill empties the program fields.
        QCOMPARE(d->txtProgram_id->text(), QString());
        QCOMPARE(d->txtProgram_nm->text(), QString());
        QVERIFY(d->optY->isChecked());
        QVERIFY(prompts.shown.isEmpty());
        QVERIFY(!QApplication::overrideCursor());

        // Computed the same way as the screen's ID, without upper-casing. For example, "HR   X"
        // gives "HR   " and then "HR", while "acc" stays "acc" in the statement, even though the
        // box shows "ACC" once the focus leaves.
        const QString id = typed.left(5).trimmed();
        QCOMPARE(sent(), (QStringList{
                             "SELECT isnull(module_knm,' '), isnull(module_enm,' ')   FROM sysinfo WHERE "
                             "sysmodule = '"
                                 + id + "'",
                             "SELECT  sysmodule, program_id, isnull(program_nm,' '), isnull(use_yn,'N')   FROM  "
                             "pgminfo  WHERE  sysmodule = '"
                                 + id + "' ORDER BY use_yn desc, program_id",
                         }));
    }

    void systemEnterWithoutAnId_data()
    {
        QTest::addColumn<QString>("typed");
        // The box never receives an ID, so the screen shows the System ID message and sends no
        // statement.
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
        // Cut to five characters nothing but blanks is left.
        QTest::newRow("blanks before a longer text") << "      X";
    }

    void systemEnterWithoutAnId()
    {
        QFETCH(QString, typed);
        test::ScriptedPrompter prompts;
        auto d = open();
        log.clear();
        enterSystem(*d, typed);
        QCOMPARE(prompts.texts(), QStringList{kEnterSys});
        // The style and title passed to the prompter are checked along with the text.
        QCOMPARE(prompts.shown.first().style, 16);
        QCOMPARE(prompts.shown.first().title, kCaption);
        QCOMPARE(QApplication::focusWidget(), d->comSysModule);
        // The log stays empty because the empty ID is refused before any statement is built.
        QVERIFY(log.isEmpty());
    }

    void programListInUseFirst()
    {
        test::ScriptedPrompter prompts;
        auto d = open();
        enterSystem(*d, QStringLiteral("ACC"));
        // ORDER BY use_yn desc puts the two 'Y' programs first, ordered by ID. ACC030's NULL flag
        // sorts after 'N', and its NULL name shows as empty. ACC005's stored trailing blanks are
        // trimmed off "결산" in the grid.
        QCOMPARE(gridRows(d->Spr), (QList<QStringList>{
                                       {"ACC", "ACC005", "결산", kInUse},
                                       {"ACC", "ACC010", "전표", kInUse},
                                       {"ACC", "ACC020", "원장", kNotInUse},
                                       {"ACC", "ACC030", "", kNotInUse},
                                   }));
        // A read-only list, left-aligned.
        for (long col = 1; col <= 4; ++col) {
            // isLocked takes a column and a row, so rows 1 and 4 are the first and last program
            // rows.
            QVERIFY(d->Spr->isLocked(col, 1) && d->Spr->isLocked(col, 4));
            // The model index is zero-based, so grid column col is model column col - 1 of the
            // first row.
            const QModelIndex index = d->Spr->model()->index(0, int(col - 1));
            QVERIFY(!(d->Spr->model()->flags(index) & Qt::ItemIsEditable));
            QVERIFY(index.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignLeft);
        }
        // Another system replaces the rows.
        enterSystem(*d, QStringLiteral("HR"));
        QCOMPARE(gridRows(d->Spr), (QList<QStringList>{{"HR", "HR010", "급여", kInUse}}));
        QVERIFY(prompts.shown.isEmpty());
    }

    // Enter in the program ID box looks the program up by its ID alone.
    void programLookup_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("idAfter");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("inUse");

        // The ID is typed in lower case and comes back upper-cased, while the name and the
        // not-in-use flag come from ACC020's row.
        QTest::newRow("own system, not in use") << "acc020"
                                                << "ACC020"
                                                << "원장" << false;
        // The program belongs to HR while ACC is the current system, and it is still found,
        // because the look-up filters on program_id alone.
        QTest::newRow("another system, blanks around") << "  hr010 "
                                                       << "HR010"
                                                       << "급여" << true;
        QTest::newRow("NULL name and flag") << "ACC030"
                                            << "ACC030"
                                            << "" << false;
        QTest::newRow("name with trailing blanks") << "ACC005"
                                                   << "ACC005"
                                                   << "결산" << true;
        // An unknown ID empties the name and sets the option to "in use", ready for a new program.
        QTest::newRow("not registered starts a new one") << "NEW1"
                                                         << "NEW1"
                                                         << "" << true;
    }

    void programLookup()
    {
        QFETCH(QString, typed);
        QFETCH(QString, idAfter);
        QFETCH(QString, name);
        QFETCH(bool, inUse);

        test::ScriptedPrompter prompts;
        auto d = open();
        enterSystem(*d, QStringLiteral("ACC"));
        d->txtProgram_nm->setText(QStringLiteral("남은 이름"));
        (inUse ? d->optN : d->optY)->setChecked(true);
        d->focusTo(d->txtProgram_id);
        d->txtProgram_id->setText(typed);
        log.clear();
        QTest::keyClick(d->txtProgram_id, Qt::Key_Return);

        QCOMPARE(QApplication::focusWidget(), d->txtProgram_nm);
        QCOMPARE(d->txtProgram_id->text(), idAfter);
        QCOMPARE(d->txtProgram_nm->text(), name);
        QCOMPARE(d->optY->isChecked(), inUse);
        QCOMPARE(d->optN->isChecked(), !inUse);
        // The statement carries the typed ID trimmed but in its typed case. For example, "  hr010
        // " is sent as 'hr010', while the box shows HR010 afterwards.
        QCOMPARE(sent(), QStringList{"SELECT isnull(program_nm,' '), isnull(use_yn,'N')   FROM pgminfo WHERE "
                                     "program_id = '"
                                     + typed.trimmed() + "'"});
        // The system side is untouched by a program look-up.
        QCOMPARE(d->txtModule_knm->text(), QStringLiteral("회계"));
        QCOMPARE(gridRows(d->Spr).size(), 4);
        QVERIFY(prompts.shown.isEmpty());
    }

    void enterWalkReachesSaveThroughBothOptions()
    {
        test::ScriptedPrompter prompts;
        auto d = open();
        QTest::keyClicks(d->comSysModule, QStringLiteral("acc"));
        QTest::keyClick(d->comSysModule, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), d->txtModule_knm);

        // Each required box holds the walk with its message while empty.
        const QList<QPair<QLineEdit*, QString>> boxes{{d->txtModule_knm, kEnterKnm},
                                                      {d->txtModule_enm, kEnterEnm},
                                                      {d->txtProgram_id, kEnterPid},
                                                      {d->txtProgram_nm, kEnterPnm}};
        const QStringList values{"회계2", "Accounting 2", "acc099", "새 프로그램"};
        for (int i = 0; i < boxes.size(); ++i) {
            QLineEdit* box = boxes.at(i).first;
            QCOMPARE(QApplication::focusWidget(), box);
            // Two blanks count as empty, so Enter shows the message and keeps the focus in the
            // box.
            box->setText(QStringLiteral("  "));
            prompts.clear();
            QTest::keyClick(box, Qt::Key_Return);
            QCOMPARE(prompts.texts(), QStringList{boxes.at(i).second});
            QCOMPARE(QApplication::focusWidget(), box);
            box->setText(values.at(i));
            QTest::keyClick(box, Qt::Key_Return);
        }
        QCOMPARE(QApplication::focusWidget(), d->optY);
        // Enter on an option moves the focus to the next control without changing which option is
        // checked, so optY stays checked from the list fill.
        QTest::keyClick(d->optY, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), d->optN);
        // Walking through the options selects neither.
        QVERIFY(d->optY->isChecked());
        QTest::keyClick(d->optN, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), d->cmdOk);
        // Up to this point the walk has written nothing; only Enter on the OK button asks and
        // saves.
        QVERIFY(dump("pgminfo").filter("ACC099").isEmpty());

        prompts.clear();
        QTest::keyClick(d->cmdOk, Qt::Key_Return);
        QCOMPARE(prompts.texts(), QStringList{kConfirm});
        // The saved row has the ID upper-cased ("acc099" becomes ACC099), use_yn 'Y' because optY
        // stayed checked, 'Y' in the fourth column and the current system ACC.
        QCOMPARE(dump("pgminfo").filter("ACC099"), QStringList{"ACC099|새 프로그램|Y|Y|ACC"});
        QCOMPARE(QApplication::focusWidget(), d->txtProgram_id);
        // The grid is reloaded after the save: ACC's four programs plus ACC099 make five rows.
        QCOMPARE(gridRows(d->Spr).size(), 5);
    }

    void saveNewSystemAndProgram()
    {
        test::ScriptedPrompter prompts;
        auto d = open();
        // The ID is typed and the focus leaves without Enter, so no look-up runs and the system is
        // new to the save.
        QTest::keyClicks(d->comSysModule, QStringLiteral("new"));
        d->focusTo(d->txtModule_knm);
        QCOMPARE(d->comSysModule->currentText(), QStringLiteral("NEW"));
        d->txtModule_knm->setText(QStringLiteral(" 신규 "));
        d->txtModule_enm->setText(QStringLiteral("New system"));
        d->focusTo(d->txtProgram_id);
        QTest::keyClicks(d->txtProgram_id, QStringLiteral(" new010 "));
        d->txtProgram_nm->setText(QStringLiteral("첫 프로그램"));
        d->optN->setChecked(true);
        log.clear();
        // The expected statements show the save's order. The transaction begins, an existence
        // check on the system finds nothing and leads to an INSERT, the same happens for the
        // program, the transaction commits, and only then is the grid list reloaded.
        QTest::mouseClick(d->cmdOk, Qt::LeftButton);

        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown.first().text, kConfirm);
        QCOMPARE(prompts.shown.first().style, 4164);
        // The prompt title is cut to 40 characters; the caption is shorter, so it arrives whole.
        QCOMPARE(prompts.shown.first().title, kCaption.left(40));
        // The Korean name typed as " 신규 " is sent trimmed, while the box keeps its blanks. The ID
        // typed as " new010 " is sent as 'NEW010', and exepath repeats the system ID.
        QCOMPARE(sent(),
                 (QStringList{
                     "<begin>",
                     "SELECT sysmodule  FROM sysinfo  WHERE  sysmodule = 'NEW'",
                     "INSERT INTO sysinfo (sysmodule, module_knm, module_enm, server_ip, dbname, user_id, password, "
                     "exepath) VALUES('NEW','신규','New system','127.0.0.1','OLJHJZN_HH','sa','tulip','NEW');",
                     "SELECT program_id  FROM pgminfo  WHERE  program_id = 'NEW010'",
                     "INSERT INTO pgminfo (program_id, program_nm, use_yn, exepgm_yn, sysmodule) "
                     "VALUES('NEW010','첫 프로그램','N', 'Y', 'NEW');",
                     "<commit>",
                     "SELECT  sysmodule, program_id, isnull(program_nm,' '), isnull(use_yn,'N')   FROM  pgminfo  "
                     "WHERE  sysmodule = 'NEW' ORDER BY use_yn desc, program_id",
                 }));
        // The server address and password in the new row come from the session's settings, as
        // hostileValuesChangeOnlyTheIntendedRows shows by changing them.
        QCOMPARE(dump("sysinfo").filter("NEW"), QStringList{"NEW|신규|New system|127.0.0.1|OLJHJZN_HH|sa|tulip|NEW"});
        QCOMPARE(dump("pgminfo").filter("NEW"), QStringList{"NEW010|첫 프로그램|N|Y|NEW"});

        // Ready for the next program of the same system.
        QCOMPARE(d->comSysModule->currentText(), QStringLiteral("NEW"));
        QCOMPARE(d->txtModule_knm->text(), QStringLiteral(" 신규 "));
        // After a save the program fields are emptied and the option goes back to "in use", while
        // the system fields keep their text.
        QCOMPARE(d->txtProgram_id->text(), QString());
        QCOMPARE(d->txtProgram_nm->text(), QString());
        QVERIFY(d->optY->isChecked());
        QCOMPARE(gridRows(d->Spr), (QList<QStringList>{{"NEW", "NEW010", "첫 프로그램", kNotInUse}}));
        QCOMPARE(QApplication::focusWidget(), d->txtProgram_id);
        QVERIFY(!QApplication::overrideCursor());
        // The list offers the new system the next time it is entered.
        d->focusTo(d->comSysModule);
        // Re-entering the box reloads the list, and the sorted IDs ACC, HR, NEW and ZNULL put NEW
        // at index 2.
        QCOMPARE(d->comSysModule->findText(QStringLiteral("NEW")), 2);
    }

    // An existing system takes the saving workstation's connection settings;
    // an existing program changes only its name and use flag and stays with
    // its own system.
    void saveExistingSystemAndAnotherSystemsProgram()
    {
        test::ScriptedPrompter prompts;
        auto d = open();
        // ACC exists, so the save takes the UPDATE branch for the system. HR010 exists under HR,
        // so the save takes the UPDATE branch for the program as well.
        enterSystem(*d, QStringLiteral("ACC"));
        d->txtModule_enm->setText(QStringLiteral("Accounting II"));
        d->txtProgram_id->setText(QStringLiteral("HR010"));
        d->txtProgram_nm->setText(QStringLiteral("급여 계산"));
        d->optN->setChecked(true);
        log.clear();
        QTest::mouseClick(d->cmdOk, Qt::LeftButton);

        QCOMPARE(sent().mid(0, 6),
                 (QStringList{
                     "<begin>",
                     "SELECT sysmodule  FROM sysinfo  WHERE  sysmodule = 'ACC'",
                     "UPDATE sysinfo SET module_knm = '회계', module_enm = 'Accounting II', server_ip = '127.0.0.1', "
                     "dbname = 'OLJHJZN_HH', user_id = 'sa', password = 'tulip', exepath = 'ACC'  WHERE sysmodule = "
                     "'ACC'",
                     "SELECT program_id  FROM pgminfo  WHERE  program_id = 'HR010'",
                     "UPDATE pgminfo SET program_nm = '급여 계산', use_yn = 'N'  WHERE program_id = 'HR010'",
                     "<commit>",
                 }));
        // HR's row still has its old connection settings, and ZNULL's row is untouched, so the
        // UPDATE's WHERE clause reached ACC alone.
        QCOMPARE(dump("sysinfo"), (QStringList{
                                      "ACC|회계|Accounting II|127.0.0.1|OLJHJZN_HH|sa|tulip|ACC",
                                      "HR|인사|Human resources|10.0.0.9|OLDDB|olduser|oldpw|HR",
                                      "ZNULL|<null>|<null>|<null>|<null>|<null>|<null>|<null>",
                                  }));
        QCOMPARE(dump("pgminfo").filter("HR010"), QStringList{"HR010|급여 계산|N|Y|HR"});
        // Five program rows before and after: HR010 was updated, not copied into ACC.
        QCOMPARE(dump("pgminfo").size(), 5);
        // The list of the current system does not take the other's program.
        QCOMPARE(gridRows(d->Spr).size(), 4);
    }

    // Without Enter the box keeps all seven characters. The save cuts the ID to five ("ABCDEFG"
    // becomes "ABCDE") for the system row, the program's sysmodule, the box and the grid alike.
    void longSystemIdSavedWithoutEnterIsListedAsSaved()
    {
        test::ScriptedPrompter prompts;
        auto d = open();
        QTest::keyClicks(d->comSysModule, QStringLiteral("abcdefg"));
        d->focusTo(d->txtModule_knm);
        QCOMPARE(d->comSysModule->currentText(), QStringLiteral("ABCDEFG"));
        fill(*d, d->comSysModule->currentText(), "가", "A", "AB1", "이름");
        QTest::mouseClick(d->cmdOk, Qt::LeftButton);
        QCOMPARE(dump("sysinfo").filter("ABCDE"), QStringList{"ABCDE|가|A|127.0.0.1|OLJHJZN_HH|sa|tulip|ABCDE"});
        QCOMPARE(dump("pgminfo").filter("AB1"), QStringList{"AB1|이름|Y|Y|ABCDE"});
        QCOMPARE(d->comSysModule->currentText(), QStringLiteral("ABCDE"));
        QCOMPARE(gridRows(d->Spr), (QList<QStringList>{{"ABCDE", "AB1", "이름", kInUse}}));
    }

    // A save stops at the first empty box with its message, before asking.
    void saveRefusesEmptyFields_data()
    {
        QTest::addColumn<int>("emptied");
        QTest::addColumn<QString>("message");
        QTest::newRow("system id") << 0 << kEnterSys;
        QTest::newRow("korean name") << 1 << kEnterKnm;
        QTest::newRow("english name") << 2 << kEnterEnm;
        QTest::newRow("program id") << 3 << kEnterPid;
        QTest::newRow("program name") << 4 << kEnterPnm;
    }

    void saveRefusesEmptyFields()
    {
        QFETCH(int, emptied);
        QFETCH(QString, message);
        test::ScriptedPrompter prompts;
        auto d = open();
        QStringList values{"NEW", "이름", "Name", "P1", "프로그램"};
        // Two blanks stand for an empty value, so each row also checks that the save trims before
        // testing for empty.
        values[emptied] = QStringLiteral("  ");
        fill(*d, values[0], values[1], values[2], values[3], values[4]);
        const QStringList before = dump("sysinfo") + dump("pgminfo");
        log.clear();
        QTest::mouseClick(d->cmdOk, Qt::LeftButton);

        QCOMPARE(prompts.texts(), QStringList{message});
        QCOMPARE(prompts.shown.first().style, 16);
        const QList<QWidget*> boxes{d->comSysModule, d->txtModule_knm, d->txtModule_enm, d->txtProgram_id,
                                    d->txtProgram_nm};
        QCOMPARE(QApplication::focusWidget(), boxes.at(emptied));
        // Both tables compare equal to their state before the click.
        QCOMPARE(dump("sysinfo") + dump("pgminfo"), before);
        // Only the list reload of a System ID box that got the focus back.
        QVERIFY(sent().filter("sysinfo  WHERE").isEmpty());
    }

    void noOnTheConfirmationWritesNothing()
    {
        test::ScriptedPrompter prompts;
        // The scripted prompter answers the confirmation with No.
        prompts.answers << Prompter::No;
        auto d = open();
        enterSystem(*d, QStringLiteral("ACC"));
        fill(*d, "ACC", "바뀐 이름", "Changed", "ACC010", "바뀐 프로그램", false);
        const QStringList before = dump("sysinfo") + dump("pgminfo");
        QTest::mouseClick(d->cmdOk, Qt::LeftButton);

        QCOMPARE(prompts.texts(), QStringList{kConfirm});
        QCOMPARE(dump("sysinfo") + dump("pgminfo"), before);
        // After No, the focus goes to the program ID box and every typed value stays, including
        // the not-in-use option.
        QCOMPARE(QApplication::focusWidget(), d->txtProgram_id);
        QCOMPARE(d->comSysModule->currentText(), QStringLiteral("ACC"));
        QCOMPARE(d->txtModule_knm->text(), QStringLiteral("바뀐 이름"));
        QCOMPARE(d->txtModule_enm->text(), QStringLiteral("Changed"));
        QCOMPARE(d->txtProgram_id->text(), QStringLiteral("ACC010"));
        QCOMPARE(d->txtProgram_nm->text(), QStringLiteral("바뀐 프로그램"));
        QVERIFY(d->optN->isChecked());
        QCOMPARE(gridRows(d->Spr).size(), 4);
        QVERIFY(!QApplication::overrideCursor());
    }

    // With the box really on the screen: the program ID box that No sends
    // the focus to is entered, so typing replaces the ID.
    void noEntersTheProgramIdBox()
    {
        // The prompter shows a real window, so the checks see how the focus really comes back once
        // the box closes.
        test::WindowedPrompter prompts;
        prompts.answers << Prompter::No;
        auto d = open();
        enterSystem(*d, QStringLiteral("ACC"));
        fill(*d, "ACC", "회계", "Accounting", "ACC010", "전표");
        QTest::mouseClick(d->cmdOk, Qt::LeftButton);
        // Waits until the screen is active again, so the focus and selection checks below do not
        // run while the prompt window still holds the focus.
        QVERIFY(QTest::qWaitForWindowActive(d.get()));

        QCOMPARE(prompts.texts(), QStringList{kConfirm});
        QCOMPARE(QApplication::focusWidget(), d->txtProgram_id);
        // The whole ID is selected on entry, which is why the typed "ACC020" replaces "ACC010"
        // instead of being added to it.
        QCOMPARE(d->txtProgram_id->selectedText(), QStringLiteral("ACC010"));
        QTest::keyClicks(d->txtProgram_id, QStringLiteral("ACC020"));
        QCOMPARE(d->txtProgram_id->text(), QStringLiteral("ACC020"));
    }

    void cancelEmptiesOnlyTheProgramFields()
    {
        test::ScriptedPrompter prompts;
        auto d = open();
        enterSystem(*d, QStringLiteral("ACC"));
        d->txtProgram_id->setText(QStringLiteral("ACC020"));
        d->txtProgram_nm->setText(QStringLiteral("원장"));
        d->optN->setChecked(true);
        // 취소 sends no statement and asks nothing: the program ID, name and option are reset, while
        // the system fields and the grid stay as they were.
        QTest::mouseClick(d->cmdCancel, Qt::LeftButton);

        QCOMPARE(d->txtProgram_id->text(), QString());
        QCOMPARE(d->txtProgram_nm->text(), QString());
        QVERIFY(d->optY->isChecked() && !d->optN->isChecked());
        QCOMPARE(QApplication::focusWidget(), d->txtProgram_id);
        QCOMPARE(d->comSysModule->currentText(), QStringLiteral("ACC"));
        QCOMPARE(d->txtModule_knm->text(), QStringLiteral("회계"));
        QCOMPARE(d->txtModule_enm->text(), QStringLiteral("Accounting"));
        QCOMPARE(gridRows(d->Spr).size(), 4);
        QVERIFY(prompts.shown.isEmpty());
    }

    void pickFromTheGridFillsTheProgramFields()
    {
        test::ScriptedPrompter prompts;
        auto d = open();
        enterSystem(*d, QStringLiteral("ACC"));
        // Turns a grid column and row, both counted from 1, into the model index and clicks the
        // centre of that cell.
        const auto click = [&](long col, long row) {
            const QRect cell = d->Spr->visualRect(d->Spr->model()->index(int(row - 1), int(col - 1)));
            QTest::mouseClick(d->Spr->viewport(), Qt::LeftButton, {}, cell.center());
        };
        // Clicking any column of a row picks the whole row: column 4 of row 3 gives ACC020 with
        // its name and its not-in-use flag.
        click(4, 3);
        QCOMPARE(d->txtProgram_id->text(), QStringLiteral("ACC020"));
        QCOMPARE(d->txtProgram_nm->text(), QStringLiteral("원장"));
        QVERIFY(d->optN->isChecked());
        // Row 1 is ACC005. Its stored trailing blanks are trimmed off the name, and the system
        // names stay unchanged.
        click(1, 1);
        QCOMPARE(d->txtProgram_id->text(), QStringLiteral("ACC005"));
        QCOMPARE(d->txtProgram_nm->text(), QStringLiteral("결산"));
        QVERIFY(d->optY->isChecked());
        QCOMPARE(d->txtModule_knm->text(), QStringLiteral("회계"));

        // The header row names no program.
        log.clear();
        QHeaderView* header = d->Spr->horizontalHeader();
        // A click four pixels into the second header section is not on a program row, so it sends
        // nothing and keeps the fields.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 4, header->height() / 2));
        QCOMPARE(d->txtProgram_id->text(), QStringLiteral("ACC005"));
        QVERIFY(log.isEmpty());

        // A failed look-up shows the engine's text; the screen stays usable.
        test::failNthStatement(1);
        click(2, 2);
        test::failNthStatement(0);
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown.first().style, 0);
        QCOMPARE(prompts.shown.first().title, QString());
        QVERIFY(!prompts.shown.first().text.isEmpty());
        // The same click after the failure is switched off reads ACC010 normally and shows no
        // further prompt.
        click(2, 2);
        QCOMPARE(d->txtProgram_nm->text(), QStringLiteral("전표"));
        QVERIFY(prompts.shown.size() == 1);
    }

    // Values that carry quotes, Korean text at the width limits and codes
    // with blanks stay whole values: only the intended rows change.
    void hostileValuesChangeOnlyTheIntendedRows_data()
    {
        QTest::addColumn<QString>("sys");
        QTest::addColumn<QString>("knm");
        QTest::addColumn<QString>("enm");
        QTest::addColumn<QString>("pid");
        QTest::addColumn<QString>("pnm");

        // The name is exactly 20 characters with a quote inside, the maximum of the Korean name
        // box. The English name is exactly 40 characters, the maximum of its box, and holds quotes
        // and SQL comment marks.
        const QString korean20 = QStringLiteral("가나다라마바사아자차카타파하'거너더러머");
        const QString english40 = QStringLiteral("It's a 40 character name -- ' OR 1=1 --.");
        // "A' --" is five characters, the full System ID length, and "X' OR '1'='1" is twelve, the
        // full program ID length.
        QTest::newRow("quote closing the ID")
            << "A' --" << korean20 << english40 << "X' OR '1'='1" << QStringLiteral("급여'; DELETE FROM p");
        QTest::newRow("blanks inside the codes") << "A B C" << korean20 << english40 << "ACC 010 HR"
                                                 << QStringLiteral("가나다라마바사아자차카타파하거너더러머서");
        // Five quotes fill the System ID, and twelve quotes fill the program ID.
        QTest::newRow("quotes only") << "'''''"
                                     << "''"
                                     << "'"
                                     << "''''''''''''"
                                     << "'";
    }

    void hostileValuesChangeOnlyTheIntendedRows()
    {
        QFETCH(QString, sys);
        QFETCH(QString, knm);
        QFETCH(QString, enm);
        QFETCH(QString, pid);
        QFETCH(QString, pnm);
        // Keeps each value within its box's maxLength, since QLineEdit would cut a longer text and
        // the save would then see a different value than the row expects.
        QCOMPARE(knm.size() <= 20 && enm.size() <= 40 && pid.size() <= 12 && pnm.size() <= 20, true);

        test::ScriptedPrompter prompts;
        // The password with a quote checks that the session's settings are also written into the
        // row as single values.
        test::session().settings.password = QStringLiteral("tu'lip");
        // The address as SQL Server's tools write it is stored as typed.
        test::session().settings.serverIP = QStringLiteral("SRV\\ERP,1533");
        auto d = open();
        const QStringList sysBefore = dump("sysinfo");
        const QStringList pgmBefore = dump("pgminfo");

        // Look-ups on Enter with the same values find nothing and break nothing.
        enterSystem(*d, sys);
        QCOMPARE(d->txtModule_knm->text(), QString());
        QCOMPARE(gridRows(d->Spr).size(), 0);
        d->focusTo(d->txtProgram_id);
        d->txtProgram_id->setText(pid);
        QTest::keyClick(d->txtProgram_id, Qt::Key_Return);
        QCOMPARE(d->txtProgram_nm->text(), QString());

        fill(*d, sys, knm, enm, pid, pnm, false);
        QCOMPARE(d->txtModule_knm->text(), knm);
        QCOMPARE(d->txtModule_enm->text(), enm);
        QTest::mouseClick(d->cmdOk, Qt::LeftButton);
        QCOMPARE(prompts.texts(), QStringList{kConfirm});

        // The save trims and upper-cases the ID; for example, "A' --" and "A B C" stay as they are
        // because they contain no lower-case letters.
        const QString sysId = sys.trimmed().toUpper();
        const QString sysRow =
            QStringList{sysId, knm, enm, "SRV\\ERP,1533", "OLJHJZN_HH", "sa", "tu'lip", sysId}.join('|');
        // Exactly one sysinfo row is added and none is lost, so the quotes did not reach any other
        // row.
        QCOMPARE(added(sysBefore, dump("sysinfo")), QStringList{sysRow});
        const QStringList pgmRow{QStringList{pid, pnm, "N", "Y", sysId}.join('|')};
        QCOMPARE(added(pgmBefore, dump("pgminfo")), pgmRow);
        QCOMPARE(gridRows(d->Spr), (QList<QStringList>{{sysId, pid, pnm, kNotInUse}}));

        // Saving the same values again updates those rows only.
        fill(*d, sys, knm, enm, pid, pnm, true);
        QTest::mouseClick(d->cmdOk, Qt::LeftButton);
        QCOMPARE(added(sysBefore, dump("sysinfo")).size(), 1);
        const QStringList pgmRowInUse{QStringList{pid, pnm, "Y", "Y", sysId}.join('|')};
        QCOMPARE(added(pgmBefore, dump("pgminfo")), pgmRowInUse);
        QCOMPARE(dump("sysinfo").size(), sysBefore.size() + 1);
        QCOMPARE(dump("pgminfo").size(), pgmBefore.size() + 1);
        QCOMPARE(gridRows(d->Spr), (QList<QStringList>{{sysId, pid, pnm, kInUse}}));
        QCOMPARE(prompts.texts(), (QStringList{kConfirm, kConfirm}));
    }

    // A failure of any statement of the save leaves neither the system nor
    // the program behind; the statement after the commit (the list) can
    // only fail after both are written.
    void failedSaveLeavesNoHalfOfIt()
    {
        test::ScriptedPrompter prompts;
        auto d = open();
        fill(*d, "NEW", "신규", "New", "NEW010", "프로그램");
        const QStringList sysBefore = dump("sysinfo");
        const QStringList pgmBefore = dump("pgminfo");

        // Round n makes the n-th counted statement of the click fail. Rounds one to four fail
        // inside the transaction and leave both tables as before with the typed values kept. Round
        // five fails the list after the commit, so the rows are written, the grid is empty and the
        // loop stops with failed at 5. The bound of 20 only caps the loop.
        int failed = 0;
        for (int n = 1; n < 20; ++n) {
            prompts.clear();
            test::failNthStatement(n);
            QTest::mouseClick(d->cmdOk, Qt::LeftButton);
            test::failNthStatement(0);
            QVERIFY(!QApplication::overrideCursor());
            QVERIFY(d->isVisible());
            QVERIFY(d->Spr->isVisible());
            const bool saved = dump("sysinfo") != sysBefore;
            // A single prompt means only the confirmation was shown, so no statement failed in
            // this round.
            if (prompts.shown.size() == 1) {
                // Nothing failed: the save went through on this round.
                QVERIFY(saved);
                break;
            }
            ++failed;
            // A failing round shows the confirmation and then the engine's error with style 0 and
            // no title.
            QCOMPARE(prompts.shown.size(), 2);
            QCOMPARE(prompts.shown.at(1).style, 0);
            QCOMPARE(prompts.shown.at(1).title, QString());
            QVERIFY(!prompts.shown.at(1).text.isEmpty());
            if (saved) {
                // Only the list after the commit failed.
                QCOMPARE(dump("pgminfo").size(), pgmBefore.size() + 1);
                // The fields were emptied after the commit, before the failed list, so the program
                // ID is blank and the grid has no rows.
                QCOMPARE(gridRows(d->Spr).size(), 0);
                QCOMPARE(d->txtProgram_id->text(), QString());
                break;
            }
            QCOMPARE(dump("pgminfo"), pgmBefore);
            QCOMPARE(d->txtProgram_id->text(), QStringLiteral("NEW010"));
            QCOMPARE(d->txtModule_knm->text(), QStringLiteral("신규"));
        }
        // Two reads and two writes inside the transaction, then the list.
        QCOMPARE(failed, 5);
        QCOMPARE(dump("pgminfo").filter("NEW010"), QStringList{"NEW010|프로그램|Y|Y|NEW"});
        // No transaction is left open after the failed rounds, so later statements on the shared
        // connection are not caught in one.
        QVERIFY(!test::session().connection().inTransaction());
    }

    void failuresOnEnterAndOnEntryKeepTheScreenUsable_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("failAt");
        // failAt counts statements from the point the failure is armed. The reload on entry and
        // the names look-up are each the first statement, the program list is the second after the
        // names, and the program look-up is the first.
        QTest::newRow("list reload on entry") << "entry" << 1;
        QTest::newRow("system look-up") << "system" << 1;
        QTest::newRow("program list") << "system" << 2;
        QTest::newRow("program look-up") << "program" << 1;
    }

    void failuresOnEnterAndOnEntryKeepTheScreenUsable()
    {
        QFETCH(QString, step);
        QFETCH(int, failAt);
        test::ScriptedPrompter prompts;
        auto d = open();
        enterSystem(*d, QStringLiteral("ACC"));
        d->focusTo(d->txtModule_knm);
        // The lower-case text is set while the focus is in another box, so the entry case can show
        // that a failed reload leaves it untouched.
        d->comSysModule->setEditText(QStringLiteral("hr"));
        d->txtProgram_id->setText(QStringLiteral("ACC010"));

        if (step == "entry") {
            test::failNthStatement(failAt);
            d->focusTo(d->comSysModule);
        } else if (step == "system") {
            d->focusTo(d->comSysModule);
            test::failNthStatement(failAt);
            QTest::keyClick(d->comSysModule, Qt::Key_Return);
        } else {
            d->focusTo(d->txtProgram_id);
            test::failNthStatement(failAt);
            QTest::keyClick(d->txtProgram_id, Qt::Key_Return);
        }
        test::failNthStatement(0);

        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown.first().style, 0);
        QCOMPARE(prompts.shown.first().title, QString());
        QVERIFY(!prompts.shown.first().text.isEmpty());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(d->isVisible());
        QVERIFY(d->Spr->isVisible());
        if (step == "entry") {
            QCOMPARE(d->comSysModule->currentText(), QStringLiteral("hr"));
            QCOMPARE(QApplication::focusWidget(), d->comSysModule);
        } else if (step == "program") {
            QCOMPARE(QApplication::focusWidget(), d->txtProgram_id);
        } else if (failAt == 1) {
            QCOMPARE(QApplication::focusWidget(), d->comSysModule);
        } else {
            // The names were read; the list failed and shows no rows.
            QCOMPARE(d->txtModule_knm->text(), QStringLiteral("인사"));
            QCOMPARE(gridRows(d->Spr).size(), 0);
        }

        // The same step works once the engine answers again.
        prompts.clear();
        // Once failures are switched off, the same ID works: HR's one program fills the grid with
        // no prompt.
        enterSystem(*d, QStringLiteral("HR"));
        QCOMPARE(gridRows(d->Spr).size(), 1);
        QVERIFY(prompts.shown.isEmpty());
    }
};

// Creates the QApplication and runs every private slot in order; init and cleanup run around each
// one, and each _data function supplies rows to the slot of the same name.
QTEST_MAIN(TestPgmMng)
#include "test_pgmmng.moc"

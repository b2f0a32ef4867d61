// The grids with the keyboard alone: Tab and Shift+Tab leave every grid of
// every screen, arrows move inside it, Space ticks, Enter and Space load a
// row with exactly the statements of a click, the current row reaches a
// screen reader; and the focus frame that marks the focused control.

#include "launcher/frmkeldan.h"
#include "manage/frmpassword.h"
#include "manage/frmpgmgrant.h"
#include "manage/frmpgmmng.h"
#include "manage/frmpwmng.h"
#include "manage/grid.h"
#include "widgets/focusstyle.h"
#include "tests/support/spoken.h"
#include "tests/support/testsupport.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

using namespace keldan;

namespace {

QWidget* focus()
{
    return QApplication::focusWidget();
}

// Presses `key` on whatever has the focus, as a user does.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = focus();
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

// Tabs (or Shift+Tabs) until `target` has the focus; false when it is never
// reached within a round of the window.
bool tabTo(QWidget* target, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    for (int i = 0; i < 40 && focus() != target; ++i) {
        QWidget* from = focus();
        if (!from)
            return false;
        QTest::keyClick(from, Qt::Key_Tab, modifiers);
    }
    return focus() == target;
}

// Types `text` over the editable list's text and presses Enter, keys only.
void typeAndEnter(QComboBox* list, const QString& text)
{
    test::typeOver(list, text);
    press(Qt::Key_Return);
}

// Pixels that differ clearly (not a shade) between two grabs of one size.
int clearlyDifferent(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            if (qAbs(p.red() - q.red()) + qAbs(p.green() - q.green()) + qAbs(p.blue() - q.blue()) >= 150)
                ++count;
        }
    }
    return count;
}

// Grabs every control of `window` that the Tab key reaches, without and
// with the focus; returns the names of those whose focus shows no clear
// frame. `checked` counts the controls that kept the focus (the window's
// own rules may send it elsewhere) and so were compared.
QStringList unmarkedControls(QWidget* window, int* checked)
{
    QStringList unmarked;
    *checked = 0;
    const QList<QWidget*> children = window->findChildren<QWidget*>();
    for (QWidget* control : children) {
        // The text box of a list takes the focus for it; the list is marked.
        if (!control->isVisible() || !control->isEnabled() || !(control->focusPolicy() & Qt::TabFocus)
            || control->focusProxy() || qobject_cast<QComboBox*>(control->parentWidget()))
            continue;
        window->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        const QImage without = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
        control->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        if (!control->hasFocus())
            continue;
        ++*checked;
        const QImage with = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // At least a line of two pixels along the shorter sides.
        if (clearlyDifferent(without, with) < with.width() + with.height())
            unmarked << control->objectName() + QLatin1Char('(') + QLatin1String(control->metaObject()->className())
                            + QLatin1Char(')');
    }
    return unmarked;
}

} // namespace

class TestGridKeys : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempEnv> env;
    QStringList log;

    template <class Screen> std::unique_ptr<Screen> open()
    {
        test::session().management.compCd = QStringLiteral("A");
        auto d = std::make_unique<Screen>(test::session());
        test::showScreen(d.get());
        return d;
    }

    std::unique_ptr<frmPgmMng> openPrograms()
    {
        auto d = open<frmPgmMng>();
        typeAndEnter(d->comSysModule, QStringLiteral("ACC"));
        return d;
    }

    std::unique_ptr<frmPgmGrant> openGrants()
    {
        auto d = open<frmPgmGrant>();
        typeAndEnter(d->comSysModule, QStringLiteral("ACC"));
        typeAndEnter(d->comSawon, QStringLiteral("10002"));
        return d;
    }

    // Focus on `grid` from the keyboard, its current cell on `row`.
    static void keyToRow(Grid* grid, long row)
    {
        QVERIFY(tabTo(grid));
        QCOMPARE(grid->currentIndex().row(), 0);
        for (long r = 1; r < row; ++r)
            press(Qt::Key_Down);
        QCOMPARE(focus(), grid);
        QCOMPARE(grid->currentIndex().row(), int(row - 1));
    }

    static void clickRow(Grid* grid, long row, long col = 1)
    {
        const QRect cell = grid->visualRect(grid->model()->index(int(row - 1), int(col - 1)));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // A hundred Tabs from inside the grid: the focus leaves it at once each
    // time it comes in, and does come in again.
    static void checkTabLeaves(QWidget* screen, Grid* grid, Qt::KeyboardModifiers modifiers)
    {
        grid->setFocus(Qt::OtherFocusReason);
        QCOMPARE(focus(), grid);
        int entered = 0;
        for (int i = 0; i < 100; ++i) {
            const bool wasIn = focus() == grid;
            press(Qt::Key_Tab, modifiers);
            QVERIFY(focus() && screen->isAncestorOf(focus()));
            if (wasIn)
                QVERIFY2(focus() != grid, qPrintable(QStringLiteral("Tab %1 stayed in the grid").arg(i + 1)));
            else if (focus() == grid)
                ++entered;
        }
        QVERIFY(entered >= 1);
    }

private slots:
    void initTestCase() { test::spokenEvents(); }

    void init()
    {
        env = std::make_unique<test::TempEnv>();
        QVERIFY(env->makeServer());
        test::recordStatements(&log);
        env->exec({
            "INSERT INTO department (comp_cd, deptcd, deptnms) VALUES ('A', 'D1000', '영업부')",
            "INSERT INTO human (comp_cd, sawon, kornm, deptcd, outdt) VALUES"
            " ('A', '10001', '김관리', 'D1000', ' '), ('A', '10002', '이사원', 'D1000', ' '),"
            " ('A', '10003', '박신입', 'D1000', ' ')",
            "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES"
            " ('A', '10001', 'ADMIN', 'Y'), ('A', '10002', 'PW2', 'N')",
            "INSERT INTO sysinfo (sysmodule, module_knm, module_enm) VALUES ('ACC', '회계', 'Accounting')",
            "INSERT INTO pgminfo (program_id, program_nm, use_yn, exepgm_yn, sysmodule) VALUES"
            " ('ACC010', '전표', 'Y', 'Y', 'ACC'), ('ACC020', '원장', 'Y', 'Y', 'ACC'),"
            " ('ACC030', '결산', 'Y', 'Y', 'ACC')",
            "INSERT INTO pgmgrant VALUES ('A', '10002', 'ACC010', 'N', 'N', 'Y', 'Y', 'N')",
        });
        log.clear();
    }

    void cleanup()
    {
        test::failNthStatement(0);
        env.reset();
        log.clear();
    }

    // Every grid of every screen, both ways round, empty or filled.
    void tabLeavesEveryGrid()
    {
        test::ScriptedPrompter prompts;
        for (const auto modifiers : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
            {
                auto d = open<frmPwMng>();
                checkTabLeaves(d.get(), d->Spr, modifiers);
            }
            {
                auto d = open<frmPgmMng>();
                checkTabLeaves(d.get(), d->Spr, modifiers); // no system chosen yet: empty
                typeAndEnter(d->comSysModule, QStringLiteral("ACC"));
                QCOMPARE(d->Spr->dataRowCount(), 3L);
                checkTabLeaves(d.get(), d->Spr, modifiers);
            }
            {
                auto d = openGrants();
                QCOMPARE(d->Spr1->dataRowCount(), 3L);
                QCOMPARE(d->Spr2->dataRowCount(), 1L);
                checkTabLeaves(d.get(), d->Spr1, modifiers);
                checkTabLeaves(d.get(), d->Spr2, modifiers);
            }
        }
        QVERIFY(prompts.shown.isEmpty());
    }

    // Inside a grid the arrows move the current cell and keep the focus.
    void arrowsMoveInside()
    {
        test::ScriptedPrompter prompts;
        auto d = open<frmPwMng>();
        QVERIFY(tabTo(d->Spr));
        log.clear();
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        press(Qt::Key_Right);
        press(Qt::Key_Up);
        QCOMPARE(focus(), d->Spr);
        QCOMPARE(d->Spr->currentIndex(), d->Spr->model()->index(1, 1));
        // No load without Enter or Space.
        QVERIFY(d->txtSawon->text().isEmpty());
        QVERIFY(log.isEmpty());
    }

    // Enter and Space on a row read exactly what a click reads, and fill
    // the boxes the same way; the screens' own checks run as for a click.
    void keyLoadsRowAsClick_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("key");
        QTest::newRow("users, Enter") << "pwmng" << int(Qt::Key_Return);
        QTest::newRow("users, keypad Enter") << "pwmng" << int(Qt::Key_Enter);
        QTest::newRow("users, Space") << "pwmng" << int(Qt::Key_Space);
        QTest::newRow("programs, Enter") << "pgmmng" << int(Qt::Key_Return);
        QTest::newRow("programs, Space") << "pgmmng" << int(Qt::Key_Space);
    }

    void keyLoadsRowAsClick()
    {
        QFETCH(QString, screen);
        QFETCH(int, key);
        test::ScriptedPrompter prompts;
        const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;

        // What the boxes hold and which statements ran after loading row 2.
        auto loaded = [&](bool byKey) {
            QStringList out;
            if (screen == QLatin1String("pwmng")) {
                auto d = open<frmPwMng>();
                log.clear();
                if (byKey) {
                    keyToRow(d->Spr, 2);
                    log.clear();
                    press(key, modifiers);
                    // The focus stays on the row for the next one.
                    if (focus() != d->Spr)
                        out << QStringLiteral("focus moved");
                } else {
                    clickRow(d->Spr, 2);
                }
                out << d->txtSawon->text() << d->txtKornm->text() << d->txtPassword->text();
            } else {
                auto d = openPrograms();
                if (byKey) {
                    keyToRow(d->Spr, 2);
                    log.clear();
                    press(key, modifiers);
                } else {
                    log.clear();
                    clickRow(d->Spr, 2);
                }
                out << d->txtProgram_id->text() << d->txtProgram_nm->text() << QString::number(d->optN->isChecked());
            }
            return out + QStringList{QStringLiteral("--")} + log;
        };

        const QStringList byClick = loaded(false);
        QVERIFY(!QTest::currentTestFailed());
        const QStringList byKey = loaded(true);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(byKey, byClick);
        // The row did load: something was read for it.
        QVERIFY2(byClick.indexOf(QStringLiteral("--")) < byClick.size() - 1, qPrintable(byClick.join('\n')));
        QVERIFY(byClick.contains(screen == QLatin1String("pwmng") ? QStringLiteral("10002") : QStringLiteral("ACC020")));
        QVERIFY(prompts.shown.isEmpty());
    }

    // Space ticks and clears a tick box of either grant grid; Enter leaves
    // it as it is; a locked cell stays unticked.
    void spaceTicks()
    {
        test::ScriptedPrompter prompts;
        auto d = openGrants();
        keyToRow(d->Spr1, 2);
        press(Qt::Key_Space);
        QVERIFY(d->Spr1->isTicked(1, 2));
        press(Qt::Key_Return);
        QVERIFY(d->Spr1->isTicked(1, 2));
        press(Qt::Key_Space);
        QVERIFY(!d->Spr1->isTicked(1, 2));
        press(Qt::Key_Right);
        press(Qt::Key_Space);
        QCOMPARE(d->Spr1->gridModel()->cell(1, 2), QStringLiteral("0"));
        QCOMPARE(d->Spr1->gridModel()->cell(2, 2), QStringLiteral("ACC020"));

        keyToRow(d->Spr2, 1);
        press(Qt::Key_Space);
        QVERIFY(d->Spr2->isTicked(1, 1));
        QVERIFY(prompts.shown.isEmpty());
    }

    // The whole grant with keys alone: tick two programs, give them a right
    // more than the defaults, press 등록 with Enter.
    void tickAndGrantByKeyboard()
    {
        test::ScriptedPrompter prompts;
        auto d = openGrants();
        keyToRow(d->Spr1, 2);
        press(Qt::Key_Space);
        press(Qt::Key_Down);
        press(Qt::Key_Space);
        QVERIFY(tabTo(d->chkSave_yn));
        press(Qt::Key_Space);
        QVERIFY(d->chkSave_yn->isChecked());
        QVERIFY(tabTo(d->cmdOk));
        press(Qt::Key_Return);

        QVERIFY(!prompts.shown.isEmpty());
        const QStringList granted = test::gridLines(d->Spr2);
        QCOMPARE(granted.size(), 3);
        for (const char* program : {"ACC020", "ACC030"}) {
            bool found = false;
            for (const QString& line : granted)
                found = found || (line.contains(QLatin1String(program)) && line.contains(QStringLiteral("|Y|N|Y|Y|N")));
            QVERIFY2(found, qPrintable(granted.join(QLatin1Char('\n'))));
        }
    }

    // Moving to a row tells a screen reader the row: the grid's focus child,
    // the current cell, is named by its column's caption (read as a word)
    // and its own text; the row around it comes through the table's
    // headers, so no cell repeats the others and a row is read once.
    void currentRowIsAnnounced()
    {
        test::ScriptedPrompter prompts;
        auto d = open<frmPwMng>();
        keyToRow(d->Spr, 2);
        press(Qt::Key_Right);
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(d->Spr);
        QVERIFY(grid);
        QAccessibleInterface* current = grid->focusChild();
        QVERIFY(current);
        QCOMPARE(current->text(QAccessible::Name), QStringLiteral("성명 이사원"));
        QAccessibleTableCellInterface* place = current->tableCellInterface();
        QVERIFY(place);
        QCOMPARE(place->rowIndex(), 1);
        // Qt makes the header cell anew for each call and leaves it to the
        // caller; registering it, as the platform bridge does, gives it to Qt.
        const QList<QAccessibleInterface*> headers = place->columnHeaderCells();
        for (QAccessibleInterface* header : headers)
            QAccessible::uniqueId(header);
        QVERIFY(!headers.isEmpty());
        QCOMPARE(headers.first()->text(QAccessible::Name), QStringLiteral("성명"));
        // An empty cell leaves just its caption.
        press(Qt::Key_Down);
        press(Qt::Key_Right);
        QCOMPARE(grid->focusChild()->text(QAccessible::Name), QStringLiteral("비밀번호"));

        // A tick cell is named by its column; its state says the rest.
        auto g = openGrants();
        keyToRow(g->Spr1, 1);
        QAccessibleInterface* tickCell = QAccessible::queryAccessibleInterface(g->Spr1)->focusChild();
        QVERIFY(tickCell);
        QCOMPARE(tickCell->text(QAccessible::Name), QStringLiteral("선택"));
        QVERIFY(tickCell->state().checkable);

        // The cells of a row have names of their own, on every grid.
        auto p = openPrograms();
        for (Grid* each : {d->Spr, g->Spr1, g->Spr2, p->Spr}) {
            QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(each)->tableInterface();
            QVERIFY2(table->rowCount() > 0, qPrintable(each->accessibleName()));
            QStringList names;
            for (int col = 0; col < table->columnCount(); ++col)
                names << table->cellAt(0, col)->text(QAccessible::Name);
            QVERIFY2(names.removeDuplicates() == 0, qPrintable(names.join(QStringLiteral(" | "))));
        }
    }

    // What a screen reader is told: Tab into a grid ends with the focus on
    // its current cell (not on the table as a whole), on every grid.
    void tabIntoGridTellsTheCurrentCellLast()
    {
        test::ScriptedPrompter prompts;
        auto d = open<frmPwMng>();
        auto g = openGrants();
        auto p = openPrograms();
        for (Grid* grid : {d->Spr, g->Spr1, g->Spr2, p->Spr}) {
            grid->window()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(grid->window()));
            grid->setCurrentIndex(grid->model()->index(grid->model()->rowCount() - 1, 1));
            QWidget* before = grid->previousInFocusChain();
            while (!(before->focusPolicy() & Qt::TabFocus) || !before->isVisible() || !before->isEnabled())
                before = before->previousInFocusChain();
            before->setFocus(Qt::TabFocusReason);
            test::spokenEvents().clear();
            QTest::keyClick(before, Qt::Key_Tab);
            QCOMPARE(focus(), grid);
            QApplication::processEvents();
            const QList<test::SpokenEvent> focusEvents = test::spokenOf(QAccessible::Focus);
            QVERIFY2(!focusEvents.isEmpty(), qPrintable(grid->accessibleName()));
            const test::SpokenEvent& last = focusEvents.last();
            QVERIFY2(last.object == grid && last.child >= 0,
                     qPrintable(grid->accessibleName() + QLatin1Char(' ') + QString::number(focusEvents.size())
                                + QLatin1Char(' ') + (last.object ? last.object->objectName() : QString())
                                + QLatin1Char(' ') + last.name));
            QCOMPARE(last.name, QAccessible::queryAccessibleInterface(grid)->focusChild()->text(QAccessible::Name));
            QVERIFY(last.state.focused);
        }
    }

    // Space on a tick cell tells the cell's change of state, with the new
    // state, both ways. The cell offers its tick as the action a screen
    // reader takes for a tick box ("toggle", lower case), which ticks it;
    // a text cell offers none.
    void tickTellsItsState()
    {
        auto g = openGrants();
        keyToRow(g->Spr1, 2);
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(g->Spr1);
        QAccessibleInterface* tick = table->focusChild();
        QVERIFY(tick && tick->actionInterface());
        QCOMPARE(tick->actionInterface()->actionNames(), QStringList{QStringLiteral("toggle")});
        // Every child is found again at its own place; the headers stay
        // headers.
        int headers = 0;
        for (int i = 0; i < table->childCount(); ++i) {
            QAccessibleInterface* child = table->child(i);
            QCOMPARE(table->indexOfChild(child), i);
            headers += child->role() == QAccessible::ColumnHeader;
        }
        QCOMPARE(headers, table->tableInterface()->columnCount());
        QCOMPARE(tick->tableCellInterface()->table(), table);
        tick->actionInterface()->doAction(QStringLiteral("toggle"));
        QVERIFY(g->Spr1->isTicked(1, 2));
        tick->actionInterface()->doAction(QStringLiteral("toggle"));
        QVERIFY(!g->Spr1->isTicked(1, 2));
        QAccessibleInterface* text = table->tableInterface()->cellAt(1, 1);
        QVERIFY(!text->actionInterface()->actionNames().contains(QStringLiteral("toggle")));
        for (bool ticked : {true, false}) {
            test::spokenEvents().clear();
            press(Qt::Key_Space);
            QCOMPARE(g->Spr1->isTicked(1, 2), ticked);
            const QList<test::SpokenEvent> changes = test::spokenOf(QAccessible::StateChanged);
            QCOMPARE(changes.size(), 1);
            QVERIFY(changes.first().changed.checked);
            QCOMPARE(bool(changes.first().state.checked), ticked);
            QVERIFY(changes.first().state.checkable);
            QCOMPARE(changes.first().name, QStringLiteral("선택"));
            QCOMPARE(changes.first().child, QAccessible::queryAccessibleInterface(g->Spr1)->indexOfChild(
                                                QAccessible::queryAccessibleInterface(g->Spr1)->focusChild()));
        }
    }

    // An action that fills boxes says what it filled: a row loaded from a
    // grid through the row, a name looked up through the field the focus
    // lands on; and a field filled by the walk gets the focus first, so it
    // is announced under its own name.
    void fillingActionsAreTold()
    {
        test::ScriptedPrompter prompts;
        const auto lastOf = [](QAccessible::Event type, QObject* object) {
            const QList<test::SpokenEvent> events = test::spokenOf(type);
            for (qsizetype i = events.size() - 1; i >= 0; --i) {
                if (events.at(i).object == object)
                    return events.at(i);
            }
            return test::SpokenEvent();
        };
        auto d = open<frmPwMng>();
        keyToRow(d->Spr, 2);
        const QAccessible::Id cellBefore =
            QAccessible::uniqueId(QAccessible::queryAccessibleInterface(d->Spr)->focusChild());
        test::spokenEvents().clear();
        press(Qt::Key_Return);
        QCOMPARE(d->txtKornm->text(), QStringLiteral("이사원"));
        // The row tells it as its current cell focused anew, a new object
        // under the filled boxes' name; the cell's own name comes back with
        // the next move.
        const test::SpokenEvent row = lastOf(QAccessible::Focus, d->Spr);
        QVERIFY(row.child >= 0);
        QCOMPARE(row.name, QStringLiteral("사원번호 10002, 성명 이사원, 비밀번호 PW2"));
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(d->Spr);
        QCOMPARE(table->focusChild()->text(QAccessible::Name), row.name);
        QVERIFY(QAccessible::uniqueId(table->focusChild()) != cellBefore);
        press(Qt::Key_Up);
        press(Qt::Key_Down);
        QCOMPARE(table->focusChild()->text(QAccessible::Name), QStringLiteral("사번 10002"));

        test::typeOver(d->txtSawon, QStringLiteral("10003"));
        test::spokenEvents().clear();
        press(Qt::Key_Return);
        QCOMPARE(focus(), d->txtPassword);
        QCOMPARE(lastOf(QAccessible::DescriptionChanged, d->txtPassword).description, QStringLiteral("성명 박신입"));

        auto p = open<frmPgmMng>();
        test::typeOver(p->comSysModule, QStringLiteral("ACC"));
        test::spokenEvents().clear();
        press(Qt::Key_Return);
        QCOMPARE(focus(), p->txtModule_knm);
        QCOMPARE(p->txtModule_knm->selectedText(), QStringLiteral("회계"));
        const QList<test::SpokenEvent>& told = test::spokenEvents();
        qsizetype focused = -1;
        qsizetype filled = -1;
        for (qsizetype i = 0; i < told.size(); ++i) {
            if (told.at(i).object != p->txtModule_knm)
                continue;
            if (told.at(i).type == QAccessible::Focus && focused < 0)
                focused = i;
            if (told.at(i).inserted.contains(QStringLiteral("회계")) && filled < 0)
                filled = i;
        }
        QVERIFY(focused >= 0);
        QVERIFY(filled > focused);
    }

    // Every control of every window that Tab reaches shows a frame when it
    // has the focus.
    void everyWindowMarksItsFocus()
    {
        test::ScriptedPrompter prompts;
        auto check = [](QWidget* window) {
            int checked = 0;
            const QStringList unmarked = unmarkedControls(window, &checked);
            QVERIFY2(unmarked.isEmpty(), qPrintable(window->objectName() + QLatin1String(": ") + unmarked.join(", ")));
            QVERIFY2(checked >= 3, qPrintable(window->objectName()));
        };
        {
            frmKELDAN main(test::session());
            test::showActive(&main);
            check(&main);
        }
        {
            frmPassword d(test::session());
            test::showScreen(&d);
            check(&d);
        }
        check(open<frmPwMng>().get());
        check(openGrants().get());
        check(openPrograms().get());
    }

    // The focused control is framed: a grab with the focus differs from one
    // without it by a clear line round it, also where a style sheet colours
    // the control.
    void focusIsVisible_data()
    {
        QTest::addColumn<QString>("control");
        for (const char* name :
             {"button", "tick box", "coloured tick box", "text box", "list", "grid cell", "grid tick cell"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void focusIsVisible()
    {
        QFETCH(QString, control);
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* other = new QLineEdit(&window);
        auto* button = new QPushButton(QStringLiteral("확인(&O)"), &window);
        auto* tick = new QCheckBox(QStringLiteral("전체"), &window);
        auto* coloured = new QCheckBox(QStringLiteral("자료저장 가능"), &window);
        coloured->setStyleSheet(QStringLiteral("QCheckBox { color: #ff0000; }"));
        auto* text = new QLineEdit(QStringLiteral("10001"), &window);
        auto* list = new QComboBox(&window);
        list->setEditable(true);
        list->addItem(QStringLiteral("D1000 : 영업부"));
        auto* grid = new Grid(&window);
        grid->setColumns({{"선택", 6, Grid::Align::Left, true}, {"프로그램", 10}}, 2);
        {
            GridFill fill(grid);
            grid->setMaxRows(2);
            grid->setActiveRow(1);
            grid->setActiveCol(2);
            grid->setText(QStringLiteral("ACC010"));
        }
        for (QWidget* w : std::initializer_list<QWidget*>{other, button, tick, coloured, text, list, grid})
            layout->addWidget(w);
        test::showActive(&window);

        QWidget* target = nullptr;
        QRect area;
        if (control == QLatin1String("button"))
            target = button;
        else if (control == QLatin1String("tick box"))
            target = tick;
        else if (control == QLatin1String("coloured tick box"))
            target = coloured;
        else if (control == QLatin1String("text box"))
            target = text;
        else if (control == QLatin1String("list"))
            target = list;
        else
            target = grid;
        if (target == grid) {
            const QModelIndex cell = grid->model()->index(0, control == QLatin1String("grid tick cell") ? 0 : 1);
            grid->setCurrentIndex(cell);
            area = grid->visualRect(cell);
        }
        auto grab = [&] {
            QApplication::processEvents();
            QWidget* w = target == grid ? grid->viewport() : target;
            return (area.isNull() ? w->grab() : w->grab(area)).toImage().convertToFormat(QImage::Format_RGB32);
        };

        other->setFocus();
        const QImage without = grab();
        target->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(target->hasFocus());
        const QImage with = grab();
        const QSize size = without.size();
        // At least a line of two pixels round most of it.
        const int expected = (size.width() + size.height()) * 2;
        QVERIFY2(clearlyDifferent(without, with) >= expected,
                 qPrintable(QStringLiteral("%1 pixels differ clearly, %2 expected")
                                .arg(clearlyDifferent(without, with))
                                .arg(expected)));
    }
};

QTEST_MAIN(TestGridKeys)
#include "test_gridkeys.moc"

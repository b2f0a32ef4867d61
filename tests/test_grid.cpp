// The grid adapter as the screens drive it: a fill through the active cell,
// check-box cells, locked blocks, emptying, and large fills.

#include "data/recordset.h"
#include "manage/grid.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace keldan;

namespace {

// A fill as the screens do it: hide, empty, rows appended one by one, the
// set-up (check-box column 1, columns from `firstLocked` locked), show.
void fill(Grid& grid, const QList<QStringList>& rows, long firstLocked = 2)
{
    grid.setVisible(false);
    grid.clearGrid();
    grid.setMaxRows(0);
    grid.setMaxCols(3);
    for (const QStringList& values : rows) {
        grid.setMaxRows(grid.maxRows() + 1);
        grid.setActiveRow(grid.maxRows());
        for (int c = 0; c < values.size(); ++c) {
            grid.setActiveCol(c + 1);
            grid.setText(values.at(c));
        }
    }
    grid.setRowHeight(-1, 11);
    grid.setRowHeight(0, 15);
    const QStringList headers{QStringLiteral("선택"), QStringLiteral("프로그램"), QStringLiteral("프로그램 명")};
    for (long col = 1; col <= 3; ++col) {
        grid.setActiveRow(0);
        grid.setActiveCol(col);
        grid.setColWidth(col, col == 1 ? 6 : 12);
        grid.setText(headers.at(col - 1));
        grid.setActiveRow(-1);
        if (col == 1)
            grid.setCheckBoxColumn();
        else
            grid.setAlignment(Grid::Align::Left);
    }
    grid.lockBlock(firstLocked, 1, grid.maxCols(), grid.maxRows());
    grid.setVisible(true);
}

QModelIndex at(const Grid& grid, long col, long row)
{
    return grid.model()->index(int(row - 1), int(col - 1));
}

} // namespace

class TestGrid : public QObject {
    Q_OBJECT

private slots:
    void fillReadsBackThroughTheActiveCell()
    {
        Grid grid;
        grid.resize(400, 300);
        fill(grid, {{"0", "ACC010", "전표"}, {"1", "ACC020", "원장"}});

        QCOMPARE(grid.maxRows(), 2L);
        QCOMPARE(grid.dataRowCount(), 2L);
        QCOMPARE(grid.model()->rowCount(), 2);
        QCOMPARE(grid.model()->columnCount(), 3);
        grid.setActiveRow(2);
        grid.setActiveCol(3);
        QCOMPARE(grid.text(), QStringLiteral("원장"));
        grid.setActiveRow(0);
        QCOMPARE(grid.text(), QStringLiteral("프로그램 명"));
        QCOMPARE(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("프로그램"));
        // The check-box column shows boxes, not the 0 and 1 behind them.
        QCOMPARE(at(grid, 1, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(at(grid, 1, 1).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QVERIFY(at(grid, 1, 1).data(Qt::DisplayRole).isNull());
        // Widths are characters of the grid font: the wider column is wider.
        QVERIFY(grid.horizontalHeader()->sectionSize(1) > grid.horizontalHeader()->sectionSize(0));

        // Row -1 writes every row of the active column; appending keeps the rest.
        grid.setActiveRow(-1);
        grid.setActiveCol(1);
        grid.setText(QStringLiteral("1"));
        QVERIFY(grid.isTicked(1, 1) && grid.isTicked(1, 2));
        grid.setMaxRows(grid.maxRows() + 1);
        QCOMPARE(grid.model()->rowCount(), 3);
        QCOMPARE(grid.dataRowCount(), 2L);
        grid.setActiveRow(1);
        grid.setActiveCol(2);
        QCOMPARE(grid.text(), QStringLiteral("ACC010"));
    }

    void tickReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("blanks around 1") << " 1 " << true;
        QTest::newRow("1.0") << "1.0" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("2") << "2" << false;
        QTest::newRow("-1") << "-1" << false;
        QTest::newRow("Y") << "Y" << false;
    }

    void tickReading()
    {
        QFETCH(QString, text);
        QFETCH(bool, ticked);
        QCOMPARE(Grid::readsAsOne(text), ticked);
    }

    void userTickReadsBackAsOneAndLocksRefuseEditing()
    {
        Grid grid;
        grid.resize(400, 300);
        fill(grid, {{"0", "ACC010", "전표"}, {"0", "ACC020", "원장"}});
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));

        // Space on a check-box cell ticks it, the way a user does.
        grid.setCurrentIndex(at(grid, 1, 2));
        QTest::keyClick(&grid, Qt::Key_Space);
        QCOMPARE(grid.gridModel()->cell(1, 2), QStringLiteral("1"));
        QVERIFY(grid.isTicked(1, 2));
        QTest::keyClick(&grid, Qt::Key_Space);
        QCOMPARE(grid.gridModel()->cell(1, 2), QStringLiteral("0"));

        // Locked text cells neither edit nor accept a value.
        QVERIFY(!(at(grid, 2, 1).flags() & Qt::ItemIsEditable));
        QVERIFY(!grid.model()->setData(at(grid, 2, 1), QStringLiteral("X"), Qt::EditRole));
        grid.setCurrentIndex(at(grid, 3, 1));
        QTest::keyClick(&grid, Qt::Key_F2);
        QVERIFY(!grid.viewport()->findChild<QLineEdit*>());
        QCOMPARE(grid.gridModel()->cell(3, 1), QStringLiteral("전표"));

        // A locked check-box column refuses the tick as well.
        fill(grid, {{"0", "ACC010", "전표"}}, 1);
        grid.setCurrentIndex(at(grid, 1, 1));
        QTest::keyClick(&grid, Qt::Key_Space);
        QCOMPARE(grid.gridModel()->cell(1, 1), QStringLiteral("0"));
    }

    void emptyingTheGridAndRowsHoldingData()
    {
        Grid grid;
        fill(grid, {{"0", "A", "a"}, {"0", "B", "b"}, {"0", "C", "c"}});

        // Rows holding data: the last row with any text, not the row count.
        grid.setMaxRows(5);
        QCOMPARE(grid.dataRowCount(), 3L);
        for (long col = 1; col <= 3; ++col) {
            grid.setActiveRow(3);
            grid.setActiveCol(col);
            grid.setText(QString());
        }
        QCOMPARE(grid.dataRowCount(), 2L);

        grid.clearGrid();
        QCOMPARE(grid.dataRowCount(), 0L);
        QCOMPARE(grid.gridModel()->cell(2, 1), QString());
        QVERIFY(!grid.isLocked(2, 1));
        grid.setMaxRows(0);
        QCOMPARE(grid.model()->rowCount(), 0);

        // A shorter refill leaves no rows or locks of the longer fill behind.
        fill(grid, {{"0", "A", "a"}, {"0", "B", "b"}, {"0", "C", "c"}});
        fill(grid, {{"1", "Z", "z"}});
        QCOMPARE(grid.dataRowCount(), 1L);
        QCOMPARE(grid.model()->rowCount(), 1);
        grid.setMaxRows(3);
        QVERIFY(!grid.isLocked(2, 3));
    }

    // Cells rewritten many times, shorter and longer, in a grid of many
    // rows: every cell keeps exactly its last text, also after the column
    // has been tidied up along the way.
    void rewrittenCellsKeepTheirLastText()
    {
        Grid grid;
        grid.setMaxCols(2);
        grid.setMaxRows(2000);
        GridModel* model = grid.gridModel();
        for (long row = 1; row <= 2000; ++row) {
            model->setCell(1, row, QStringLiteral("행%1").arg(row));
            model->setCell(2, row, QStringLiteral("0"));
        }
        for (int pass = 1; pass <= 6; ++pass) {
            for (long row = 1; row <= 2000; row += pass) {
                // Longer on odd passes, shorter on even ones.
                const QString text = pass % 2 ? QStringLiteral("긴 글 %1 %2").arg(row).arg(pass) : QString::number(row);
                model->setCell(1, row, text);
            }
        }
        grid.setActiveCol(2);
        grid.setActiveRow(-1);
        grid.setNumber(1);
        // A cell's own text written back.
        model->setCell(1, 7, QStringView(model->cell(1, 7)));
        for (long row = 1; row <= 2000; ++row) {
            QString expected = QStringLiteral("행%1").arg(row);
            for (int pass = 1; pass <= 6; ++pass) {
                if ((row - 1) % pass == 0)
                    expected = pass % 2 ? QStringLiteral("긴 글 %1 %2").arg(row).arg(pass) : QString::number(row);
            }
            QCOMPARE(model->cell(1, row), expected);
            QVERIFY(grid.isTicked(2, row));
        }
        QCOMPARE(grid.dataRowCount(), 2000L);
    }

    void cellClickRaisesTheCellEvent()
    {
        Grid grid;
        grid.resize(400, 300);
        fill(grid, {{"0", "A", "a"}, {"0", "B", "b"}, {"0", "C", "c"}});
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QSignalSpy spy(&grid, &Grid::cellClicked);

        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(at(grid, 2, 3)).center());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toLongLong(), 2LL);
        QCOMPARE(spy.at(0).at(1).toLongLong(), 3LL);
        QCOMPARE(grid.activeRow(), 3L);
        QCOMPARE(grid.activeCol(), 2L);
    }

    // The set-up and the fill that a screen declares once: records stream
    // into rows as the columns show them, and a fill that fails half-way
    // still ends with the set-up and the grid shown, holding what was read.
    void declaredColumnsAndTheFillScope()
    {
        Grid grid;
        grid.resize(400, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.setColumns({{"선택", 6, Grid::Align::Left, true},
                         {"프로그램", 10},
                         {"사용", 8, Grid::Align::Center, false,
                          [](const QVariant& v) {
                              return v.toString() == "Y" ? QStringLiteral("예") : QStringLiteral("아니오");
                          }}},
                        2);
        grid.setUp();
        QCOMPARE(grid.maxCols(), 3L);
        QCOMPARE(grid.model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("사용"));

        db::RowSet set;
        set.columns = QStringList{"tick", "id", "use"};
        set.rows = {{QVariant(0), QVariant(QStringLiteral(" ACC010 ")), QVariant(QStringLiteral("Y"))},
                    {QVariant(1.0), QVariant(QStringLiteral("ACC020")), QVariant()}};
        db::Recordset rs(set);
        {
            GridFill fill(&grid);
            QVERIFY(!grid.isVisible());
            fill.append(rs);
        }
        QVERIFY(grid.isVisible());
        QCOMPARE(grid.dataRowCount(), 2L);
        QCOMPARE(grid.gridModel()->cell(1, 2), QStringLiteral("1"));
        QCOMPARE(grid.gridModel()->cell(2, 1), QStringLiteral("ACC010"));
        QCOMPARE(grid.gridModel()->cell(3, 1), QStringLiteral("예"));
        QCOMPARE(grid.gridModel()->cell(3, 2), QStringLiteral("아니오"));
        QVERIFY(grid.isLocked(2, 2) && !grid.isLocked(1, 2));
        QCOMPARE(grid.tickedRows(), std::vector<long>{2});

        // A record shorter than the columns fails in its last cell.
        db::RowSet shortRows;
        shortRows.columns = QStringList{"tick", "id"};
        shortRows.rows = {{QVariant(0), QVariant(QStringLiteral("ACC030"))}};
        db::Recordset broken(shortRows);
        try {
            GridFill fill(&grid);
            fill.append(broken);
            QFAIL("the short record was read whole");
        } catch (const db::DbError&) {
        }
        QVERIFY(grid.isVisible());
        QCOMPARE(grid.dataRowCount(), 1L);
        QCOMPARE(grid.gridModel()->cell(2, 1), QStringLiteral("ACC030"));
        QVERIFY(grid.isLocked(2, 1));
        QCOMPARE(grid.model()->rowCount(), 1);
    }

    void largeFillIsOneReset()
    {
        Grid grid;
        grid.resize(400, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QSignalSpy resets(grid.model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserts(grid.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy changes(grid.model(), &QAbstractItemModel::dataChanged);

        QList<QStringList> rows;
        for (int i = 1; i <= 5000; ++i)
            rows.append({QStringLiteral("0"), QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0')),
                         QStringLiteral("프로그램 %1").arg(i)});
        QElapsedTimer timer;
        timer.start();
        fill(grid, rows);
        const qint64 elapsed = timer.elapsed();

        QCOMPARE(resets.count(), 1);
        QCOMPARE(inserts.count(), 0);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(grid.model()->rowCount(), 5000);
        QCOMPARE(grid.dataRowCount(), 5000L);
        QVERIFY(grid.isLocked(3, 5000));
        QVERIFY2(elapsed < 3000, qPrintable(QStringLiteral("fill took %1 ms").arg(elapsed)));
    }
};

QTEST_MAIN(TestGrid)
#include "test_grid.moc"

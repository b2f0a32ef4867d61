#pragma once
// The spreadsheet grid of the management screens. Screens work through an
// active cell: they set the active row and column, then read or write that
// cell. Rows and columns count from 1; row 0 is the column-header row and
// row -1 stands for every row of the active column.
//
// Hiding the grid starts a batch: nothing is told to the view until it is
// shown again, when one model reset brings it up to date. A fill of
// thousands of rows thus costs one relayout.
//
// The cells are kept column by column, each column one run of UTF-16 text
// with the place of every row's text in it: a fill of a hundred thousand
// rows makes no string and no block per cell or per row.

#include <QAbstractTableModel>
#include <QTableView>

#include <QStringView>

#include <functional>
#include <vector>

class QAccessibleEvent;

namespace keldan {

namespace db {
class Recordset;
}

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class CellType { Text, CheckBox };

    explicit GridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Sizes and cells, rows and columns from 1.
    long maxRows() const { return m_rows; }
    long maxCols() const { return m_cols; }
    void setMaxRows(long rows);
    void setMaxCols(long cols);
    QString cell(long col, long row) const;
    void setCell(long col, long row, QStringView text);
    // Appends a row whose cells hold `texts` (columns from 1); a batch's
    // fill, which the view hears of when the batch ends.
    void appendRow(const QStringView* texts, long count);
    // Room for `rows` rows in all, made ahead of a fill.
    void reserveRows(long rows);
    QString header(long col) const;
    void setHeader(long col, const QString& text);
    long dataRowCount() const;

    void setCellType(long col, CellType type);
    CellType cellType(long col) const;
    void setAlignment(long col, Qt::Alignment alignment);
    void setLocked(long col1, long row1, long col2, long row2, bool locked);
    bool isLocked(long col, long row) const;
    void clearAll();

    // What assistive technology is told of one cell in place of its name,
    // in passing (see Grid::tellInPassing); an invalid index clears it.
    void setPassingNote(const QModelIndex& index, const QString& note);

    void beginBatch();
    void endBatch();
    bool inBatch() const { return m_batch; }

private:
    struct Block {
        long col1, row1, col2, row2;
        bool locked;
    };
    // Where a row's text lies in its column's run.
    struct Span {
        quint32 start = 0;
        quint32 size = 0;
    };
    struct Column {
        QString header;
        CellType type = CellType::Text;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
        std::vector<Span> spans;
        std::vector<char16_t> text;
        // Characters of the run no span points at any more.
        size_t unused = 0;
    };

    bool validCell(long col, long row) const;
    // What a screen reader says for a cell: its column's caption and its
    // text (a tick box its caption, as it says its state itself). The row
    // around it is read through the table's headers, so a row is read once.
    QString spokenCell(long col, long row) const;
    void changed(long col, long row);
    void reshaped();
    QStringView cellView(long col, long row) const;
    static void store(Column& column, Span& span, QStringView text);
    static void compact(Column& column);

    long m_rows = 0;
    std::vector<Column> m_columns;
    std::vector<Block> m_blocks;
    long m_cols = 0;
    // The sizes the view has been told of; they lag behind during a batch.
    int m_publishedRows = 0;
    int m_publishedCols = 0;
    mutable long m_dataRows = 0;
    mutable bool m_dataRowsKnown = true;
    bool m_batch = false;
    bool m_dirty = false;
    QPersistentModelIndex m_noteIndex;
    QString m_note;
};

class Grid : public QTableView {
    Q_OBJECT
public:
    enum class Align { Left, Right, Center };

    // One column of a screen's grid: header, width in characters of the
    // grid font, alignment, whether its cells are tick boxes, and how a
    // record's value shows in a cell (by default a tick box shows the value
    // as a whole number and any other cell its text without surrounding
    // blanks).
    struct Column {
        const char* header; // UTF-8
        double width = 0;
        Align align = Align::Left;
        bool tickBox = false;
        std::function<QString(const QVariant&)> show = {};
    };

    explicit Grid(QWidget* parent = nullptr);

    GridModel* gridModel() const { return m_model; }

    // The screen's columns; the data cells from column `firstLocked` on
    // refuse editing. Takes effect with the next set-up.
    void setColumns(std::vector<Column> columns, long firstLocked);
    // The set-up, at load and after every fill: font, row heights, per
    // column its width, header caption and tick box or alignment, and last
    // the locks over the rows the grid has.
    void setUp();
    long columnSetCount() const { return long(m_columns.size()); }
    // A record's value as column `col` shows it.
    QString shown(long col, const QVariant& value) const;
    // The declared column `col`, or null.
    const Column* column(long col) const;

    // Column count and row count. Setting the row count to n + 1 appends a
    // row; setting 0 leaves no rows.
    long maxCols() const { return m_model->maxCols(); }
    void setMaxCols(long cols);
    long maxRows() const { return m_model->maxRows(); }
    void setMaxRows(long rows);
    // The last row that holds any text: the bound of every loop over rows.
    long dataRowCount() const { return m_model->dataRowCount(); }

    long activeRow() const { return m_row; }
    long activeCol() const { return m_col; }
    void setActiveRow(long row) { m_row = row; }
    void setActiveCol(long col) { m_col = col; }

    // Text of the active cell. Row 0 is the header caption; writing at row -1
    // writes every row of the active column.
    QString text() const;
    void setText(const QString& text);
    void setNumber(long long value) { setText(QString::number(value)); }

    // Width of a column in characters of the grid font.
    void setColWidth(long col, double characters);
    double colWidth(long col) const;
    // Height of a row in points: row -1 sets every row, row 0 the header.
    void setRowHeight(long row, double points);
    void setGridFont(const QString& face, qreal pointSize = 9);

    // The active column's cells become check boxes holding 0 or 1.
    void setCheckBoxColumn();
    // A check-box cell counts as ticked when its text reads as the number 1.
    bool isTicked(long col, long row) const;
    static bool readsAsOne(QStringView text);
    // Alignment of the active column's cells.
    void setAlignment(Align align);

    // Locks (or unlocks) the block of cells: a locked cell refuses editing.
    void lockBlock(long col1, long row1, long col2, long row2, bool locked = true);
    bool isLocked(long col, long row) const { return m_model->isLocked(col, row); }

    // Empties the grid: every cell text, header captions stay.
    void clearGrid();

    // Sets the tick box of column 1 of every row holding data.
    void tickAll(bool ticked);
    // The rows holding data whose column 1 is ticked, in order.
    std::vector<long> tickedRows() const;

    void setVisible(bool visible) override;

    // Tells assistive technology `text` about what an action on the current
    // cell did elsewhere (the boxes it filled): the cell is told as focused
    // anew, named `text`; its own name comes back when the current cell
    // moves.
    void tellInPassing(const QString& text);

signals:
    // A click in a cell, or Enter or Space on the current cell, which stand
    // for it; the cell becomes the active cell first.
    void cellClicked(long col, long row);

protected:
    // Tab and Shift+Tab leave the grid, the arrow keys move inside it;
    // Space ticks a tick box, and Enter and Space act as a click on the
    // current cell.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    // Sends `event` to assistive technology as one about the cell at `index`.
    void tellAboutCell(const QModelIndex& index, QAccessibleEvent& event);
    void cellClick(const QModelIndex& index);
    void applyColumnWidths();
    int widthInPixels(double characters) const;

    GridModel* m_model;
    std::vector<Column> m_columns;
    long m_firstLocked = 1;
    std::vector<double> m_widths;
    long m_row = 0;
    long m_col = 0;
};

// One fill of a grid, as a scope: it hides the grid, empties it and leaves
// no rows; when the scope ends, however it ends, the grid gets its set-up
// again and is shown, with the rows appended so far.
class GridFill {
public:
    explicit GridFill(Grid* grid);
    ~GridFill();
    GridFill(const GridFill&) = delete;
    GridFill& operator=(const GridFill&) = delete;

    // Appends one row per record from the record set's position to its
    // end, straight from the record set: column n shows the record's value
    // n - 1 as the column's set-up says. Throws db::DbError.
    void append(db::Recordset& rs);

private:
    class ColumnShow;
    Grid* m_grid;
};

} // namespace keldan

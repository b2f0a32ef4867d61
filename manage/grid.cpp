/*
 * Provides a table widget whose cells are addressed from 1, with row 0 standing for the header and
 * row -1 for a whole column. GridModel keeps each column's cell texts in one character run, with a
 * start and length per row, and tells the view only of the rows and columns it has published.
 * Hiding the grid starts a batch that only marks the model dirty. Showing it ends the batch with
 * one reset. GridFill relies on that: it hides and empties the grid, append turns each record into
 * a row through a ColumnShow per column, and its destructor applies the set-up from setColumns and
 * shows the grid. For assistive technology, a factory wraps Qt's own table interface in
 * GridAccessible, which hands out GridCell objects. Grid announces the current cell on focus, on a
 * tick change and for a passing note.
 */
#include "manage/grid.h"

#include "data/recordset.h"
#include "data/text.h"
#include "widgets/captions.h"
#include "widgets/focusstyle.h"
#include "widgets/fonts.h"

#include <QAccessible>
#include <QHash>
#include <QPointer>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

namespace keldan {

// ---- model ----------------------------------------------------------------

GridModel::GridModel(QObject* parent) : QAbstractTableModel(parent)
{
}

// Answers with the rows already announced to the view, not m_rows, so during a batch the view
// keeps the old shape until endBatch resets it.
int GridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_publishedRows;
}

// Like rowCount, this gives the announced column count, and a cell has no children.
int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_publishedCols;
}

// Row 0 (header) and row -1 (whole column) are not cells here, so cell() gives an empty string for
// them.
bool GridModel::validCell(long col, long row) const
{
    return col >= 1 && col <= m_cols && row >= 1 && row <= maxRows();
}

// Returns a view into the column's run without copying it. It stays valid only until the next
// store or compact on that column, because either may move or reallocate the run. Callers must
// check validCell first.
QStringView GridModel::cellView(long col, long row) const
{
    const Column& column = m_columns[size_t(col - 1)];
    const Span span = column.spans[size_t(row - 1)];
    return QStringView(column.text.data() + span.start, qsizetype(span.size));
}

QString GridModel::cell(long col, long row) const
{
    return validCell(col, row) ? cellView(col, row).toString() : QString();
}

// A text no longer than the one it replaces takes its place; a longer one
// goes to the end of the run.
void GridModel::store(Column& column, Span& span, QStringView text)
{
    // A text taken from this very run would move under its own feet.
    if (!column.text.empty() && text.utf16() >= column.text.data()
        && text.utf16() < column.text.data() + column.text.size()) {
        // The copy lives outside the run, so the second call takes the plain path; otherwise the
        // insert below could reallocate the run while it is still reading from it.
        const QString copy = text.toString();
        store(column, span, copy);
        return;
    }
    // Example: a 5-character cell at start 10 given "abc" keeps start 10 and adds 2 to unused.
    // Given 8 characters, it adds all 5 old ones to unused, and the 8 new ones go to the run's
    // end, with the start set to the old run size.
    const auto size = quint32(text.size());
    if (size > span.size) {
        column.unused += span.size;
        span.start = quint32(column.text.size());
        column.text.insert(column.text.end(), text.utf16(), text.utf16() + size);
    } else {
        column.unused += span.size - size;
        std::copy(text.utf16(), text.utf16() + size, column.text.begin() + span.start);
    }
    span.size = size;
    // Compaction needs the waste to be both over 4096 characters and over half the run: 5000
    // unused in a run of 8000 compacts, while 5000 unused of 12000 does not.
    if (column.unused > 4096 && column.unused > column.text.size() / 2)
        compact(column);
}

void GridModel::compact(Column& column)
{
    // Rebuilds the run in row order from each span's live characters only, renumbering every start
    // and setting unused to zero; views taken earlier no longer hold.
    std::vector<char16_t> text;
    text.reserve(column.text.size() - column.unused);
    for (Span& span : column.spans) {
        const auto start = quint32(text.size());
        text.insert(text.end(), column.text.begin() + span.start, column.text.begin() + span.start + span.size);
        span.start = start;
    }
    column.text.swap(text);
    column.unused = 0;
}

// Adds one row at the end. Cells past count, or given an empty text, stay empty. This is how a
// record cut short by a read failure keeps only its first count cells.
void GridModel::appendRow(const QStringView* texts, long count)
{
    ++m_rows;
    bool any = false;
    for (long col = 1; col <= m_cols; ++col) {
        Column& column = m_columns[size_t(col - 1)];
        Span& span = column.spans.emplace_back();
        if (col <= count && !texts[col - 1].isEmpty()) {
            store(column, span, texts[col - 1]);
            any = true;
        }
    }
    // The last data row moves only while it is known. An all-empty row leaves it unchanged, and an
    // unknown value is found again later by dataRowCount.
    if (any && m_dataRowsKnown)
        m_dataRows = m_rows;
    // Outside a batch, each row is announced on its own; inside one, nothing is told until
    // endBatch.
    if (m_batch) {
        m_dirty = true;
    } else {
        beginInsertRows(QModelIndex(), int(m_rows - 1), int(m_rows - 1));
        m_publishedRows = int(m_rows);
        endInsertRows();
    }
}

void GridModel::reserveRows(long rows)
{
    // Only sets the capacity of each column's span list; rows are counted and published by
    // appendRow alone. A negative total reserves nothing.
    for (Column& column : m_columns)
        column.spans.reserve(size_t(qMax(0L, rows)));
}

void GridModel::setCell(long col, long row, QStringView text)
{
    // Cells outside the grid are ignored, and writing the text a cell already holds emits nothing.
    if (!validCell(col, row))
        return;
    Column& column = m_columns[size_t(col - 1)];
    Span& span = column.spans[size_t(row - 1)];
    if (cellView(col, row) == text)
        return;
    const bool wasEmpty = span.size == 0;
    store(column, span, text);
    // A new text below the last data row raises it. Emptying a cell in that very row makes the
    // value unknown, since other cells of the row may still hold text; dataRowCount then scans
    // again.
    if (m_dataRowsKnown) {
        if (!text.isEmpty() && row > m_dataRows)
            m_dataRows = row;
        else if (text.isEmpty() && !wasEmpty && row == m_dataRows)
            m_dataRowsKnown = false;
    }
    changed(col, row);
}

// A column out of range gives an empty header.
QString GridModel::header(long col) const
{
    return col >= 1 && col <= m_cols ? m_columns[size_t(col - 1)].header : QString();
}

void GridModel::setHeader(long col, const QString& text)
{
    if (col < 1 || col > m_cols)
        return;
    m_columns[size_t(col - 1)].header = text;
    // A header beyond the announced columns is not told now; the next reset carries it.
    if (m_batch)
        m_dirty = true;
    else if (col <= m_publishedCols)
        emit headerDataChanged(Qt::Horizontal, int(col - 1), int(col - 1));
}

// Scans upward from the last row and stops at the first row with any non-empty cell, so empty rows
// at the bottom don't count. For example, 10 rows with text only in rows 2 and 4 give 4. The
// result is cached until a write makes it unknown.
long GridModel::dataRowCount() const
{
    if (!m_dataRowsKnown) {
        m_dataRows = 0;
        for (long row = maxRows(); row >= 1 && m_dataRows == 0; --row) {
            for (const Column& column : m_columns) {
                if (column.spans[size_t(row - 1)].size > 0) {
                    m_dataRows = row;
                    break;
                }
            }
        }
        m_dataRowsKnown = true;
    }
    return m_dataRows;
}

void GridModel::setMaxRows(long rows)
{
    // A negative count is taken as 0, and an unchanged count does nothing.
    rows = qMax(0L, rows);
    const long old = maxRows();
    if (rows == old)
        return;
    // The same resize serves all three paths below. A shrink to 0 also frees each column's spans
    // and run outright, where resize alone would keep their capacity.
    const auto resize = [this, rows] {
        m_rows = rows;
        for (Column& column : m_columns) {
            column.spans.resize(size_t(rows));
            // An empty grid keeps nothing of the rows it had.
            if (rows == 0) {
                std::vector<Span>().swap(column.spans);
                std::vector<char16_t>().swap(column.text);
                column.unused = 0;
            }
        }
    };
    // Outside a batch, the resize sits between the begin and end signals, so the view sees the old
    // shape before it and the new shape after. Inside a batch, only the dirty mark is kept.
    if (m_batch) {
        resize();
        m_dirty = true;
    } else if (rows > old) {
        beginInsertRows(QModelIndex(), int(old), int(rows - 1));
        resize();
        m_publishedRows = int(rows);
        endInsertRows();
    } else {
        beginRemoveRows(QModelIndex(), int(rows), int(old - 1));
        resize();
        m_publishedRows = int(rows);
        endRemoveRows();
    }
    // Example: shrinking to 5 rows turns a lock on rows 3..10 into 3..5, and turns a lock on rows
    // 7..9 into 7..5, which is then dropped.
    if (rows < old) {
        m_dataRowsKnown = false;
        // Removed rows take their locks with them.
        std::vector<Block> kept;
        for (Block b : m_blocks) {
            b.row2 = qMin(b.row2, rows);
            if (b.row1 <= b.row2)
                kept.push_back(b);
        }
        m_blocks.swap(kept);
    }
}

void GridModel::setMaxCols(long cols)
{
    // A new column count resets the whole model rather than using column insert or remove signals.
    // Existing columns keep their cells, and new ones get m_rows empty spans.
    cols = qMax(0L, cols);
    if (cols == m_cols)
        return;
    const bool signal = !m_batch;
    if (signal)
        beginResetModel();
    m_cols = cols;
    m_columns.resize(size_t(cols));
    for (Column& column : m_columns)
        column.spans.resize(size_t(m_rows));
    m_dataRowsKnown = false;
    if (signal) {
        m_publishedRows = int(maxRows());
        m_publishedCols = int(m_cols);
        endResetModel();
    } else {
        m_dirty = true;
    }
}

// Columns out of range are ignored. Row -1 passed to changed marks the whole column.
void GridModel::setCellType(long col, CellType type)
{
    if (col < 1 || col > m_cols)
        return;
    m_columns[size_t(col - 1)].type = type;
    changed(col, -1);
}

GridModel::CellType GridModel::cellType(long col) const
{
    return col >= 1 && col <= m_cols ? m_columns[size_t(col - 1)].type : CellType::Text;
}

void GridModel::setAlignment(long col, Qt::Alignment alignment)
{
    if (col < 1 || col > m_cols)
        return;
    // Every column is centred vertically, whatever horizontal alignment it is given.
    m_columns[size_t(col - 1)].alignment = alignment | Qt::AlignVCenter;
    changed(col, -1);
}

void GridModel::setLocked(long col1, long row1, long col2, long row2, bool locked)
{
    // An inverted block locks nothing; for example, rows 1..0 on an empty grid.
    if (col1 > col2 || row1 > row2)
        return;
    const Block block{col1, row1, col2, row2, locked};
    // A set-up after every fill locks the same block again.
    if (!m_blocks.empty()) {
        // Only the last block is compared, so the same block added again with another in between
        // is stored twice; isLocked still answers the same.
        const Block& last = m_blocks.back();
        if (last.col1 == col1 && last.row1 == row1 && last.col2 == col2 && last.row2 == row2 && last.locked == locked)
            return;
    }
    m_blocks.push_back(block);
    // A lock changes the flags of cells anywhere, so every announced cell is reported as changed.
    if (m_batch)
        m_dirty = true;
    else if (m_publishedRows > 0 && m_publishedCols > 0)
        emit dataChanged(index(0, 0), index(m_publishedRows - 1, m_publishedCols - 1));
}

bool GridModel::isLocked(long col, long row) const
{
    // Blocks apply in the order they were added, and the last one covering the cell wins, so a
    // later unlock inside a locked block opens just that part. A cell no block covers is unlocked.
    bool locked = false;
    for (const Block& b : m_blocks) {
        if (col >= b.col1 && col <= b.col2 && row >= b.row1 && row <= b.row2)
            locked = b.locked;
    }
    return locked;
}

void GridModel::clearAll()
{
    // Empties every cell and lock but keeps the row and column counts; the last data row is then
    // known to be 0.
    if (!m_batch)
        beginResetModel();
    for (Column& column : m_columns) {
        std::fill(column.spans.begin(), column.spans.end(), Span());
        std::vector<char16_t>().swap(column.text);
        column.unused = 0;
    }
    m_blocks.clear();
    m_dataRows = 0;
    m_dataRowsKnown = true;
    if (!m_batch)
        endResetModel();
    else
        m_dirty = true;
}

// Row -1 means the whole column. Cells beyond those announced to the view emit nothing.
void GridModel::changed(long col, long row)
{
    if (m_batch) {
        m_dirty = true;
        return;
    }
    if (col < 1 || col > m_publishedCols)
        return;
    if (row < 0) {
        if (m_publishedRows > 0)
            emit dataChanged(index(0, int(col - 1)), index(m_publishedRows - 1, int(col - 1)));
    } else if (row >= 1 && row <= m_publishedRows) {
        const QModelIndex i = index(int(row - 1), int(col - 1));
        emit dataChanged(i, i);
    }
}

// The note replaces the accessible text of that one cell, and only while it is non-empty; an
// invalid index with an empty note ends it.
void GridModel::setPassingNote(const QModelIndex& index, const QString& note)
{
    m_noteIndex = index;
    m_note = note;
}

// Batches don't nest: one endBatch ends any number of beginBatch calls.
void GridModel::beginBatch()
{
    m_batch = true;
}

// Without a batch this does nothing, and a batch with no change ends without a reset.
void GridModel::endBatch()
{
    if (!m_batch)
        return;
    m_batch = false;
    if (!m_dirty)
        return;
    m_dirty = false;
    // A fill's runs grew as they went; what they hold in reserve beyond a
    // quarter more is given back.
    for (Column& column : m_columns) {
        // Example: a run of 1000 characters with capacity 1300 exceeds 1250 and is shrunk, while
        // capacity 1200 would be kept.
        if (column.text.capacity() > column.text.size() + column.text.size() / 4)
            column.text.shrink_to_fit();
    }
    // One reset gives the view the row and column counts reached during the batch, whatever
    // changed inside it.
    beginResetModel();
    m_publishedRows = int(maxRows());
    m_publishedCols = int(m_cols);
    endResetModel();
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    // Model indexes are 0-based and the grid's cells 1-based, hence the +1.
    const long col = index.column() + 1;
    const long row = index.row() + 1;
    if (!index.isValid() || !validCell(col, row))
        return QVariant();
    // The accessible text is the column caption followed by the cell text, or the passing note for
    // the one cell that has it.
    if (role == Qt::AccessibleTextRole)
        return index == m_noteIndex && !m_note.isEmpty() ? m_note : spokenCell(col, row);
    const Column& column = m_columns[size_t(col - 1)];
    const QStringView text = cellView(col, row);
    // A tick box column shows no text, only its check state. The state is Checked when the text
    // reads as the number 1, so "1" or " 1.0 " tick it, while "", "0" or "2" don't.
    if (column.type == CellType::CheckBox) {
        if (role == Qt::CheckStateRole)
            return Grid::readsAsOne(text) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::EditRole)
            return text.toString();
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return QVariant();
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return text.toString();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column.alignment);
    default:
        return QVariant();
    }
}

// The trimmed text follows the caption after one space, and an empty cell gives just the caption.
QString GridModel::spokenCell(long col, long row) const
{
    const QString caption = spokenCaption(header(col));
    // A tick box says its state itself; its caption names it.
    if (cellType(col) == CellType::CheckBox)
        return caption;
    const QString text = cell(col, row).trimmed();
    return text.isEmpty() ? caption : caption + QLatin1Char(' ') + text;
}

// Locked cells refuse every edit, and each column type accepts only its own role: tick boxes take
// the check state, other columns take the edit text.
bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const long col = index.column() + 1;
    const long row = index.row() + 1;
    if (!index.isValid() || !validCell(col, row) || isLocked(col, row))
        return false;
    if (cellType(col) == CellType::CheckBox) {
        if (role != Qt::CheckStateRole)
            return false;
        // A tick the user sets reads back as the number 1.
        setCell(col, row, value.toInt() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0"));
        return true;
    }
    if (role != Qt::EditRole)
        return false;
    setCell(col, row, value.toString());
    return true;
}

// Locked cells stay enabled and selectable but are neither editable nor checkable.
Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    const long col = index.column() + 1;
    const long row = index.row() + 1;
    if (!index.isValid() || !validCell(col, row))
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (isLocked(col, row))
        return f;
    return f | (cellType(col) == CellType::CheckBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
}

// Horizontal sections show the column header and vertical ones the 1-based row number; other roles
// fall back to Qt's defaults.
QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::AccessibleTextRole && orientation == Qt::Horizontal)
        return spokenCaption(header(section + 1));
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return header(section + 1);
    return section + 1;
}

// ---- what assistive technology is told of the cells ----------------------

namespace {

class GridAccessible;

// A cell as Qt makes it, but for the name of its action: Qt names a tick
// box's action "Toggle", and a screen reader (Orca) that looks for
// "toggle" then takes the cell for plain text and never says whether it is
// ticked. Everything else is Qt's cell, found again at each call, as the
// table makes its cells anew when the rows change.
class GridCell : public QAccessibleInterface, public QAccessibleTableCellInterface, public QAccessibleActionInterface {
public:
    // The cell keeps a persistent index to its place. m_table must outlive it, and the table's
    // forgetCells deletes its cells when the table goes.
    GridCell(const GridAccessible* table, const QModelIndex& index) : m_table(table), m_index(index) {}

    // Valid only while Qt's table still has a cell at this place.
    bool isValid() const override { return qtCell() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        QAccessibleInterface* cell = qtCell();
        return cell ? cell->text(t) : QString();
    }
    void setText(QAccessible::Text t, const QString& text) override
    {
        if (QAccessibleInterface* cell = qtCell())
            cell->setText(t, text);
    }
    QRect rect() const override
    {
        QAccessibleInterface* cell = qtCell();
        return cell ? cell->rect() : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessibleInterface* cell = qtCell();
        return cell ? cell->state() : QAccessible::State();
    }
    // Only the table-cell and action interfaces are offered; any other kind of interface gives
    // null.
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    bool isSelected() const override
    {
        QAccessibleTableCellInterface* cell = qtCellInterface();
        return cell && cell->isSelected();
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override
    {
        QAccessibleTableCellInterface* cell = qtCellInterface();
        return cell ? cell->columnHeaderCells() : QList<QAccessibleInterface*>();
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override
    {
        QAccessibleTableCellInterface* cell = qtCellInterface();
        return cell ? cell->rowHeaderCells() : QList<QAccessibleInterface*>();
    }
    int columnIndex() const override { return m_index.column(); }
    int rowIndex() const override { return m_index.row(); }
    // No cell spans more than one row or column.
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override;

    // Qt's action names are passed on, with its toggle action renamed only for a checkable cell;
    // other cells keep Qt's list unchanged.
    QStringList actionNames() const override
    {
        QAccessibleInterface* cell = qtCell();
        QAccessibleActionInterface* actions = cell ? cell->actionInterface() : nullptr;
        if (!actions)
            return {};
        QStringList names = actions->actionNames();
        if (cell->state().checkable)
            names.replaceInStrings(toggleAction(), toggle());
        return names;
    }
    void doAction(const QString& name) override
    {
        // Qt's "Toggle" selects or unselects the cell; the tick box's
        // toggle ticks it, as Space does, where the cell takes a tick.
        if (name == toggle()) {
            // Only a cell the model marks user-checkable is ticked, so on a locked tick box the
            // toggle does nothing. The new state goes through setData and is stored as "1" or "0".
            if (m_index.isValid() && (m_index.flags() & Qt::ItemIsUserCheckable)) {
                const bool ticked = m_index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                const_cast<QAbstractItemModel*>(m_index.model())
                    ->setData(m_index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            }
            return;
        }
        QAccessibleInterface* cell = qtCell();
        if (QAccessibleActionInterface* actions = cell ? cell->actionInterface() : nullptr)
            actions->doAction(name);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    // The localised name of "toggle" is Qt's name for its own toggle action.
    QString localizedActionName(const QString& name) const override
    {
        return QAccessibleActionInterface::localizedActionName(name == toggle() ? toggleAction() : name);
    }

    const QPersistentModelIndex& index() const { return m_index; }

private:
    static QString toggle() { return QStringLiteral("toggle"); }
    QAccessibleInterface* qtCell() const;
    QAccessibleTableCellInterface* qtCellInterface() const
    {
        QAccessibleInterface* cell = qtCell();
        return cell ? cell->tableCellInterface() : nullptr;
    }

    // The table that made this cell, used as its parent and window.
    const GridAccessible* m_table;
    QPersistentModelIndex m_index;
};

// Qt's own table for a grid, whose cells are handed out as GridCell.
class GridAccessible : public QAccessibleInterface, public QAccessibleTableInterface {
public:
    // Takes over Qt's table interface for the grid. Its id is kept so the destructor can delete it
    // from the registry along with the cells made here.
    GridAccessible(Grid* grid, QAccessibleInterface* qtTable)
        : m_grid(grid), m_qt(qtTable), m_qtTable(qtTable->tableInterface()), m_qtId(QAccessible::uniqueId(qtTable))
    {
    }
    ~GridAccessible() override
    {
        forgetCells();
        QAccessible::deleteAccessibleInterface(m_qtId);
    }

    // Our cell standing for `cell`, one of Qt's; anything else as it is.
    QAccessibleInterface* ours(QAccessibleInterface* cell) const
    {
        // Anything without a table-cell interface, or any query after the grid widget is gone, is
        // passed on as Qt gave it.
        QAccessibleTableCellInterface* place = cell ? cell->tableCellInterface() : nullptr;
        if (!place || !m_grid)
            return cell;
        const QModelIndex index = m_grid->model()->index(place->rowIndex(), place->columnIndex());
        if (!index.isValid())
            return cell;
        // A cell made earlier is reused while its registry entry is alive, so repeated queries for
        // one place give one object and one id.
        if (const QAccessible::Id id = m_cells.value(key(index))) {
            if (QAccessibleInterface* known = QAccessible::accessibleInterface(id))
                return known;
        }
        // Registering hands the new cell to the accessibility registry; the hash keeps only its
        // id, keyed by row and column.
        auto* made = new GridCell(this, index);
        m_cells.insert(key(index), QAccessible::registerAccessibleInterface(made));
        return made;
    }
    QAccessibleInterface* qtCellAt(int row, int column) const { return m_qtTable->cellAt(row, column); }

    // The QPointer turns this false once the grid widget is destroyed.
    bool isValid() const override { return m_grid && m_qt->isValid(); }
    QObject* object() const override { return m_grid; }
    QWindow* window() const override { return m_qt->window(); }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        return m_qt->relations(match);
    }
    QAccessibleInterface* focusChild() const override { return ours(m_qt->focusChild()); }
    QAccessibleInterface* childAt(int x, int y) const override { return ours(m_qt->childAt(x, y)); }
    QAccessibleInterface* parent() const override { return m_qt->parent(); }
    QAccessibleInterface* child(int index) const override { return ours(m_qt->child(index)); }
    int childCount() const override { return m_qt->childCount(); }
    // Qt doesn't know the wrapped cells, so a GridCell is traced back to Qt's cell at the same
    // place before Qt is asked for its index.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (const auto* cell = dynamic_cast<const GridCell*>(child))
            return m_qt->indexOfChild(qtCellAt(cell->index().row(), cell->index().column()));
        return m_qt->indexOfChild(child);
    }
    QString text(QAccessible::Text t) const override { return m_qt->text(t); }
    void setText(QAccessible::Text t, const QString& text) override { m_qt->setText(t, text); }
    QRect rect() const override { return m_qt->rect(); }
    QAccessible::Role role() const override { return m_qt->role(); }
    QAccessible::State state() const override { return m_qt->state(); }
    // The table interface is this object, so cells come back wrapped; every other interface is
    // Qt's.
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return m_qt->interface_cast(t);
    }

    QAccessibleInterface* caption() const override { return m_qtTable->caption(); }
    QAccessibleInterface* summary() const override { return m_qtTable->summary(); }
    // A cell asked for by row and column is wrapped, as are the selected cells below.
    QAccessibleInterface* cellAt(int row, int column) const override { return ours(qtCellAt(row, column)); }
    int selectedCellCount() const override { return m_qtTable->selectedCellCount(); }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells = m_qtTable->selectedCells();
        for (QAccessibleInterface*& cell : cells)
            cell = ours(cell);
        return cells;
    }
    QString columnDescription(int column) const override { return m_qtTable->columnDescription(column); }
    QString rowDescription(int row) const override { return m_qtTable->rowDescription(row); }
    int selectedColumnCount() const override { return m_qtTable->selectedColumnCount(); }
    int selectedRowCount() const override { return m_qtTable->selectedRowCount(); }
    int columnCount() const override { return m_qtTable->columnCount(); }
    int rowCount() const override { return m_qtTable->rowCount(); }
    QList<int> selectedColumns() const override { return m_qtTable->selectedColumns(); }
    QList<int> selectedRows() const override { return m_qtTable->selectedRows(); }
    bool isColumnSelected(int column) const override { return m_qtTable->isColumnSelected(column); }
    bool isRowSelected(int row) const override { return m_qtTable->isRowSelected(row); }
    bool selectRow(int row) override { return m_qtTable->selectRow(row); }
    bool selectColumn(int column) override { return m_qtTable->selectColumn(column); }
    bool unselectRow(int row) override { return m_qtTable->unselectRow(row); }
    bool unselectColumn(int column) override { return m_qtTable->unselectColumn(column); }
    void modelChange(QAccessibleTableModelChangeEvent* event) override
    {
        // Rows or columns that come or go make Qt's cells anew; ours go
        // with them, as their places may have moved. A change of data
        // keeps them, and the focus on them.
        m_qtTable->modelChange(event);
        if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged)
            forgetCells();
    }

    // The cell at `index` is handed out as a new object from now on: a
    // screen reader (Orca) says nothing of a change to the cell it stands
    // on, but reads a cell the focus moves to.
    void renewCell(const QModelIndex& index)
    {
        // The old object is deleted only if it is still registered; the next ours() call for this
        // place then makes a new GridCell with a new id.
        const QAccessible::Id id = m_cells.take(key(index));
        if (id && QAccessible::accessibleInterface(id))
            QAccessible::deleteAccessibleInterface(id);
    }

private:
    // Row in the high 32 bits and column in the low 32 bits: row 3, column 2 gives 3·2^32 + 2.
    static quint64 key(const QModelIndex& index)
    {
        return (quint64(quint32(index.row())) << 32) | quint32(index.column());
    }
    // Deletes each cell object still registered and empties the hash; ours() makes new ones on
    // demand.
    void forgetCells()
    {
        for (const QAccessible::Id id : std::as_const(m_cells)) {
            if (QAccessible::accessibleInterface(id))
                QAccessible::deleteAccessibleInterface(id);
        }
        m_cells.clear();
    }

    QPointer<Grid> m_grid;
    QAccessibleInterface* m_qt;
    QAccessibleTableInterface* m_qtTable;
    QAccessible::Id m_qtId;
    // Mutable because ours() fills it from const queries.
    mutable QHash<quint64, QAccessible::Id> m_cells;
};

QWindow* GridCell::window() const
{
    return m_table->window();
}

QAccessibleInterface* GridCell::parent() const
{
    return const_cast<GridAccessible*>(m_table);
}

QAccessibleInterface* GridCell::table() const
{
    return const_cast<GridAccessible*>(m_table);
}

// Once the place is removed from the model the persistent index is invalid, and every forwarding
// method then sees no cell.
QAccessibleInterface* GridCell::qtCell() const
{
    if (!m_index.isValid())
        return nullptr;
    return m_table->qtCellAt(m_index.row(), m_index.column());
}

// Qt's table is made for the grid first, by Qt's own factory, which the
// grid's interface then stands in front of.
QAccessibleInterface* gridAccessibleFactory(const QString& className, QObject* object)
{
    // Asking Qt for the grid's interface runs the installed factories again, this one among them.
    // The flag makes that inner call return null, so Qt's own factory builds its table.
    static bool makingQtTable = false;
    if (makingQtTable || className != QLatin1String(Grid::staticMetaObject.className()))
        return nullptr;
    auto* grid = static_cast<Grid*>(object);
    makingQtTable = true;
    QAccessibleInterface* qtTable = QAccessible::queryAccessibleInterface(grid);
    makingQtTable = false;
    // If Qt gives no table interface, the grid gets whatever Qt makes, unwrapped.
    if (!qtTable || !qtTable->tableInterface())
        return nullptr;
    return new GridAccessible(grid, qtTable);
}

} // namespace

// ---- view -----------------------------------------------------------------

Grid::Grid(QWidget* parent) : QTableView(parent), m_model(new GridModel(this))
{
    // The static's initialiser runs once, so the factory is installed once per process, by the
    // first Grid made.
    static const bool factory = [] {
        QAccessible::installFactory(gridAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factory);
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts on a double click or the platform's edit key; typing alone opens no editor.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setWordWrap(false);
    // Fixed row heights: no row is ever measured against its contents.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    setGridFont(QStringLiteral("돋움체"));

    // Tab belongs to the window's tab order: the grid is one stop in it.
    setTabKeyNavigation(false);

    // A click on a cell reports its 1-based column and row, and a click on a column header reports
    // that column with row 0.
    connect(this, &QAbstractItemView::clicked, this, &Grid::cellClick);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { emit cellClicked(section + 1, 0); });
}

// A click makes that cell the active one for text() and setText() before listeners hear of it.
void Grid::cellClick(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    m_row = index.row() + 1;
    m_col = index.column() + 1;
    emit cellClicked(m_col, m_row);
}

void Grid::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Keypad keys count as plain, so Enter on the number pad clicks like Return.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const bool click = plain && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space);
    // Other keys, and any key while an editor is open, go to the view as usual.
    if (!click || state() == EditingState) {
        QTableView::keyPressEvent(event);
        return;
    }
    const QModelIndex current = currentIndex();
    // Space ticks or clears a tick box as a click on it does; the view
    // hands the key to the box.
    if (key == Qt::Key_Space)
        QTableView::keyPressEvent(event);
    // Return and Enter stop here and never reach the view; all three keys report a click on the
    // current cell.
    event->accept();
    cellClick(current);
}

void Grid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Tab in a cell being edited ends the edit and leaves the grid too.
    if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem) {
        // NoHint keeps the view from opening an editor in the next cell. The focus then follows
        // the window's tab order, forward for Tab and back for Shift+Tab.
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        focusNextPrevChild(hint == QAbstractItemDelegate::EditNextItem);
        return;
    }
    QTableView::closeEditor(editor, hint);
}

void Grid::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (!hasFocus())
        return;
    // The row of the current cell is framed as a whole, and the current
    // cell inside it. A grid without a current cell (empty) is framed
    // round its area.
    QPainter painter(viewport());
    const QColor background = palette().color(QPalette::Base);
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        drawFocusFrame(&painter, viewport()->rect(), background);
        return;
    }
    // The row frame runs from column 0's rect to the last column's rect, so it can reach past the
    // visible part of the viewport.
    const int last = m_model->columnCount() - 1;
    const QRect first = visualRect(m_model->index(current.row(), 0));
    const QRect end = visualRect(m_model->index(current.row(), last));
    drawFocusFrame(&painter, first.united(end), background);
    // The cell's own frame again on top, where the row's covers its edges.
    const bool selected = selectionModel() && selectionModel()->isSelected(current);
    // The colour passed is what lies behind the frame: the highlight for a selected cell, the base
    // colour otherwise.
    drawFocusFrame(&painter, visualRect(current), selected ? palette().color(QPalette::Highlight) : background);
}

// The frame of the current row spans cells the view does not repaint by
// itself when the focus or the current cell moves.
void Grid::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    viewport()->update();
    // Qt tells of the focus on the grid as a whole after this handler, and
    // a screen reader then says the table and its size but not where the
    // user stands: the current cell is told once more, last.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The focus may have left by the time this runs, and then nothing is announced.
            if (!hasFocus())
                return;
            QAccessibleEvent focus(this, QAccessible::Focus);
            tellAboutCell(currentIndex(), focus);
        },
        Qt::QueuedConnection);
}

// Does nothing without an active accessibility client or with an invalid index. The event's child
// is the index that the wrapped table's indexOfChild gives for the cell.
void Grid::tellAboutCell(const QModelIndex& index, QAccessibleEvent& event)
{
    if (!QAccessible::isActive() || !index.isValid())
        return;
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(this);
    QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
    QAccessibleInterface* cell = cells ? cells->cellAt(index.row(), index.column()) : nullptr;
    if (!cell)
        return;
    event.setChild(table->indexOfChild(cell));
    QAccessible::updateAccessibility(&event);
}

// A tick set or cleared in the current cell, by Space or a click, is told
// as the cell's change of state, so that its new state is spoken. Ticks set
// by the program (a whole column at once) are not.
void Grid::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // The view's own update runs first. After it, only a single-cell change of the current cell in
    // a tick box column is announced.
    QTableView::dataChanged(topLeft, bottomRight, roles);
    if (topLeft != bottomRight || topLeft != currentIndex()
        || m_model->cellType(topLeft.column() + 1) != GridModel::CellType::CheckBox)
        return;
    // The event's state names the flag that changed; the client reads the new value from the cell.
    QAccessible::State checked;
    checked.checked = true;
    QAccessibleStateChangeEvent change(this, checked);
    tellAboutCell(topLeft, change);
}

void Grid::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}

// With no current cell, nothing is announced and no note is set.
void Grid::tellInPassing(const QString& text)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    // The cell is told as newly focused, under a name that says what was
    // filled, until the current cell moves.
    m_model->setPassingNote(current, text);
    // The note is stored even without an accessibility client, so it lasts until the current cell
    // moves.
    if (!QAccessible::isActive())
        return;
    // Renewing first makes the focus event point at a new object, which a screen reader reads
    // afresh.
    if (auto* table = dynamic_cast<GridAccessible*>(QAccessible::queryAccessibleInterface(this)))
        table->renewCell(current);
    QAccessibleEvent focus(this, QAccessible::Focus);
    tellAboutCell(current, focus);
}

void Grid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // Any passing note ends when the current cell changes, before Qt reports the new cell.
    m_model->setPassingNote(QModelIndex(), QString());
    QTableView::currentChanged(current, previous);
    // Only a change of row needs a full repaint, as the row frame moves with it.
    if (current.row() != previous.row())
        viewport()->update();
}

void Grid::setMaxCols(long cols)
{
    m_model->setMaxCols(cols);
    // New columns start at width 0, which applyColumnWidths treats as not set, leaving the
    // header's own size.
    m_widths.resize(size_t(qMax(0L, cols)), 0.0);
    // During a batch the header hasn't got the new sections yet, so widths are applied when the
    // grid is shown.
    if (!m_model->inBatch())
        applyColumnWidths();
}

void Grid::setMaxRows(long rows)
{
    m_model->setMaxRows(rows);
}

// Row 0 reads the active column's header; row -1 gives an empty string, as it is not a cell.
QString Grid::text() const
{
    if (m_row == 0)
        return m_model->header(m_col);
    return m_model->cell(m_col, m_row);
}

// Row -1 writes the same text into every row of the active column, each with its own change
// signal.
void Grid::setText(const QString& text)
{
    if (m_row == 0) {
        m_model->setHeader(m_col, text);
    } else if (m_row == -1) {
        for (long row = 1; row <= m_model->maxRows(); ++row)
            m_model->setCell(m_col, row, text);
    } else {
        m_model->setCell(m_col, m_row, text);
    }
}

// Example: 10 characters in a font averaging 7 pixels give 70 + 6 = 76 pixels.
int Grid::widthInPixels(double characters) const
{
    const QFontMetrics metrics(font());
    // A little room for the cell's margins beside the characters.
    return qRound(characters * metrics.averageCharWidth()) + 6;
}

void Grid::setColWidth(long col, double characters)
{
    if (col < 1 || col > maxCols())
        return;
    // The width is kept in characters, so a later font change can turn it into pixels again.
    m_widths[size_t(col - 1)] = characters;
    if (!m_model->inBatch() && col <= horizontalHeader()->count())
        horizontalHeader()->resizeSection(int(col - 1), widthInPixels(characters));
}

double Grid::colWidth(long col) const
{
    return col >= 1 && col <= maxCols() ? m_widths[size_t(col - 1)] : 0.0;
}

// Only sections the header already has are resized, so columns the view hasn't been told of yet
// are skipped.
void Grid::applyColumnWidths()
{
    const int sections = horizontalHeader()->count();
    for (long col = 1; col <= qMin<long>(maxCols(), sections); ++col) {
        if (m_widths[size_t(col - 1)] > 0)
            horizontalHeader()->resizeSection(int(col - 1), widthInPixels(m_widths[size_t(col - 1)]));
    }
}

// Points become pixels at the screen's logical DPI, or 96 without a screen: 11 points give
// 11·96/72 ≈ 14.67, rounded to 15, and never less than 1. Row -1 sets the default for all rows and
// row 0 the header height. Any other row is set only outside a batch and only if it exists.
void Grid::setRowHeight(long row, double points)
{
    const QScreen* s = screen();
    const qreal dpi = s ? s->logicalDotsPerInchY() : 96.0;
    const int pixels = qMax(1, qRound(points * dpi / 72.0));
    if (row == -1)
        verticalHeader()->setDefaultSectionSize(pixels);
    else if (row == 0)
        horizontalHeader()->setMinimumHeight(pixels);
    else if (row <= maxRows() && !m_model->inBatch())
        QTableView::setRowHeight(int(row - 1), pixels);
}

// The header takes the same font, and widths kept in characters are reapplied with the new
// metrics.
void Grid::setGridFont(const QString& face, qreal pointSize)
{
    setFont(uiFont(face, pointSize));
    horizontalHeader()->setFont(font());
    applyColumnWidths();
}

// Applies to the active column; the active row plays no part.
void Grid::setCheckBoxColumn()
{
    m_model->setCellType(m_col, GridModel::CellType::CheckBox);
}

// Blanks around the number are ignored, and text that isn't a number counts as unticked.
bool Grid::readsAsOne(QStringView text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && value == 1.0;
}

bool Grid::isTicked(long col, long row) const
{
    return readsAsOne(m_model->cell(col, row));
}

// The alignment goes to the active column; Left is the fallback for any value other than Right or
// Center.
void Grid::setAlignment(Align align)
{
    Qt::Alignment a = Qt::AlignLeft;
    if (align == Align::Right)
        a = Qt::AlignRight;
    else if (align == Align::Center)
        a = Qt::AlignHCenter;
    m_model->setAlignment(m_col, a);
}

void Grid::lockBlock(long col1, long row1, long col2, long row2, bool locked)
{
    m_model->setLocked(col1, row1, col2, row2, locked);
}

void Grid::clearGrid()
{
    m_model->clearAll();
}

// Moves the active cell down column 1 of each data row and writes 1 or 0 there; rows below the
// last data row are left alone. Column 1 becomes active even when there are no data rows.
void Grid::tickAll(bool ticked)
{
    const long rows = dataRowCount();
    setActiveCol(1);
    for (long row = 1; row <= rows; ++row) {
        setActiveRow(row);
        setNumber(ticked ? 1 : 0);
    }
}

// Rows come back 1-based and ascending, and only rows up to the last data row are checked.
std::vector<long> Grid::tickedRows() const
{
    std::vector<long> rows;
    const long last = dataRowCount();
    for (long row = 1; row <= last; ++row) {
        if (isTicked(1, row))
            rows.push_back(row);
    }
    return rows;
}

// ---- set-up and fill --------------------------------------------------------

void Grid::setColumns(std::vector<Column> columns, long firstLocked)
{
    // Only stores the description; nothing changes on screen until setUp, which GridFill's
    // destructor runs.
    m_columns = std::move(columns);
    m_firstLocked = firstLocked;
}

// The order matters. The column count comes first so every column exists. The active row is set to
// 0 to write each header and to -1 before the column-wide type or alignment, as those act on the
// active column.
void Grid::setUp()
{
    const long count = long(m_columns.size());
    setMaxCols(count);
    setActiveRow(-1);
    setGridFont(QStringLiteral("돋움체"));
    setRowHeight(-1, 11);
    setRowHeight(0, 15);
    for (long col = 1; col <= count; ++col) {
        const Column& column = m_columns[size_t(col - 1)];
        setActiveRow(0);
        setActiveCol(col);
        setColWidth(col, column.width);
        setText(QString::fromUtf8(column.header));
        setActiveRow(-1);
        if (column.tickBox)
            setCheckBoxColumn();
        else
            setAlignment(column.align);
    }
    // Locks the columns from m_firstLocked to the last over the rows that exist now. On an empty
    // grid row2 is 0 and no block is added, and rows appended later are not covered.
    lockBlock(m_firstLocked, 1, maxCols(), maxRows());
}

// Null outside 1 to the number of columns described by setColumns.
const Grid::Column* Grid::column(long col) const
{
    return col >= 1 && col <= long(m_columns.size()) ? &m_columns[size_t(col - 1)] : nullptr;
}

// Applies the same rule as ColumnShow without its reuse: the column's own show, else a rounded
// number for a tick box (0.6 shows as 1), else the text with blanks trimmed.
QString Grid::shown(long col, const QVariant& value) const
{
    if (col < 1 || col > long(m_columns.size()))
        return trimBlanks(value.toString());
    const Column& column = m_columns[size_t(col - 1)];
    if (column.show)
        return column.show(value);
    if (column.tickBox)
        return QString::number(qRound64(value.toDouble()));
    return trimBlanks(value.toString());
}

// Hiding comes first, so the clear and the drop to 0 rows happen inside a batch and reach the view
// only in the single reset when it is shown.
GridFill::GridFill(Grid* grid) : m_grid(grid)
{
    m_grid->setVisible(false);
    m_grid->clearGrid();
    m_grid->setMaxRows(0);
}

// Runs even when append throws, so a part-filled grid is still set up and shown. Set-up happens
// while still hidden, so headers and widths go out with the one reset.
GridFill::~GridFill()
{
    m_grid->setUp();
    m_grid->setVisible(true);
}

namespace {

// Strips only the space character, not tabs, and returns a view into s: "  ab " gives "ab".
QStringView trimmedBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == QLatin1Char(' '))
        ++b;
    while (e > b && s[e - 1] == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

} // namespace

// What one column of a fill shows for each record, made without a string of
// its own where the record's text can be shown as it is. A column's show
// depends on the value alone: a record with the same value as the one
// before reuses what it showed.
class GridFill::ColumnShow {
public:
    explicit ColumnShow(const Grid::Column* column) : m_column(column) {}

    // Three paths: a column's own show function, reused while the value equals the previous one; a
    // tick box, rounded to a whole number and reused by that number; otherwise the value's text
    // with spaces trimmed.
    QStringView operator()(const QVariant& value)
    {
        if (m_column && m_column->show) {
            // Example: records holding 5, 5, 7 call show twice, and the second row reuses the
            // first string.
            if (!m_known || value != m_last) {
                m_shown = m_column->show(value);
                m_last = value;
                m_known = true;
            }
            return m_shown;
        }
        if (m_column && m_column->tickBox) {
            const qint64 number = qRound64(value.toDouble());
            if (!m_known || number != m_number) {
                m_shown = QString::number(number);
                m_number = number;
                m_known = true;
            }
            return m_shown;
        }
        // A value already holding a string is viewed in place without a copy. Any other type
        // becomes text in m_shown, which the next record overwrites.
        if (value.metaType().id() == QMetaType::QString)
            return trimmedBlanks(*static_cast<const QString*>(value.constData()));
        m_shown = value.toString();
        return trimmedBlanks(m_shown);
    }

private:
    const Grid::Column* m_column;
    QVariant m_last;
    QString m_shown;
    qint64 m_number = 0;
    bool m_known = false;
};

void GridFill::append(db::Recordset& rs)
{
    // The column count comes from the set-up description, not the record set, and fields are read
    // by position from 0 to columns-1.
    const long columns = long(m_grid->columnSetCount());
    m_grid->setMaxCols(columns);
    GridModel* model = m_grid->gridModel();
    std::vector<ColumnShow> shows;
    for (long col = 1; col <= columns; ++col)
        shows.emplace_back(m_grid->column(col));
    std::vector<QStringView> texts(static_cast<size_t>(columns));
    // A static record set knows its count: the rows' places are made once.
    model->reserveRows(model->maxRows() + rs.RecordCount());
    // Each record becomes one row. appendRow copies the row's texts into the model's runs before
    // the cursor moves on.
    while (!rs.Eof()) {
        long col = 1;
        try {
            for (; col <= columns; ++col)
                texts[size_t(col - 1)] = shows[size_t(col - 1)](rs.Fields(int(col - 1)));
        } catch (...) {
            // The record read so far stays, as the rows before it.
            model->appendRow(texts.data(), col - 1);
            // The failing cell becomes the active one: the row just added, in the column whose
            // read threw.
            m_grid->setActiveRow(model->maxRows());
            m_grid->setActiveCol(col);
            throw;
        }
        model->appendRow(texts.data(), columns);
        rs.MoveNext();
    }
    // The last cell written stays the active one, as after a fill cell by
    // cell.
    if (model->maxRows() > 0) {
        // With at least one row, the active cell is the last row's last column; an empty result
        // leaves the active cell as it was.
        m_grid->setActiveRow(model->maxRows());
        m_grid->setActiveCol(columns);
    }
}

// Hiding starts a batch, so writes made while hidden raise no signals. Showing ends it with one
// reset and sizes the columns from the kept widths before the view appears.
void Grid::setVisible(bool visible)
{
    // Hidden while a fill runs: the view hears of it once, when shown.
    if (!visible) {
        m_model->beginBatch();
        QTableView::setVisible(false);
        return;
    }
    m_model->endBatch();
    applyColumnWidths();
    QTableView::setVisible(true);
}

} // namespace keldan

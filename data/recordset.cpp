/*
 * Keeps every row of one statement in memory and walks them with a zero-based position. Open fills
 * the rows from the connection's Execute or ExecuteCall, and Close drops them. Every accessor
 * first calls requireOpen, so any use of a closed set throws DbError.
 */
#include "data/recordset.h"

#include "data/connection.h"

namespace keldan::db {

Recordset::Recordset(RowSet rows) : m_rows(std::move(rows)), m_open(true)
{
}

void Recordset::Open(const QString& source, Connection& activeConnection)
{
    // Cleared before Execute so that a throwing statement leaves the set closed; the old rows stay
    // in memory but can no longer be read.
    m_open = false;
    m_pos = 0;
    m_rows = activeConnection.Execute(source);
    m_open = true;
}

void Recordset::Open(const TextCall& call, Connection& activeConnection)
{
    m_open = false;
    m_pos = 0;
    m_rows = activeConnection.ExecuteCall(call);
    m_open = true;
}

void Recordset::requireOpen() const
{
    if (!m_open)
        throw DbError(QStringLiteral("Operation is not allowed when the record set is closed."));
}

long Recordset::RecordCount() const
{
    requireOpen();
    return static_cast<long>(m_rows.rows.size());
}

bool Recordset::Eof() const
{
    requireOpen();
    // With no rows, 0 >= 0 holds, so Eof is true as soon as the set opens.
    return m_pos >= m_rows.rows.size();
}

int Recordset::FieldCount() const
{
    requireOpen();
    return static_cast<int>(m_rows.columns.size());
}

const QVariant& Recordset::Fields(int index) const
{
    requireOpen();
    if (m_pos >= m_rows.rows.size())
        throw DbError(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
    const auto& row = m_rows.rows[m_pos];
    if (index < 0 || index >= static_cast<int>(row.size()))
        throw DbError(QStringLiteral("Item cannot be found in the collection: field %1.").arg(index));
    return row[static_cast<size_t>(index)];
}

void Recordset::MoveNext()
{
    requireOpen();
    // Moving past the end throws instead of stepping on, so m_pos never exceeds the row count.
    if (m_pos >= m_rows.rows.size())
        throw DbError(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
    ++m_pos;
}

void Recordset::MoveFirst()
{
    requireOpen();
    m_pos = 0;
}

void Recordset::Close()
{
    // Closing a set that is already closed throws, like any other use of it.
    requireOpen();
    m_open = false;
    m_rows = RowSet();
    m_pos = 0;
}

} // namespace keldan::db

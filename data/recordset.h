#pragma once
// A static record set: every row of the statement is read when it opens,
// so RecordCount is exact from the start.

#include "data/backend.h"
#include "data/dbtypes.h"

namespace keldan::db {

class Connection;

class Recordset {
public:
    Recordset() = default;
    explicit Recordset(RowSet rows);

    // Opens the statement on the connection and reads all its rows.
    // Throws DbError when the statement fails; the record set stays closed.
    void Open(const QString& source, Connection& activeConnection);
    // The same for a procedure call.
    void Open(const TextCall& call, Connection& activeConnection);

    bool isOpen() const { return m_open; }
    long RecordCount() const;
    // End of file: true once the position is past the last row, at once
    // when there are no rows. (EOF itself is a macro of the C library.)
    bool Eof() const;
    // Value of a column of the current row, by zero-based position; a null
    // QVariant for NULL. Throws DbError on a closed set, at EOF or for a
    // position outside the columns.
    const QVariant& Fields(int index) const;
    int FieldCount() const;
    const QStringList& columnNames() const { return m_rows.columns; }
    void MoveNext();
    void MoveFirst();
    void Close();

private:
    void requireOpen() const;

    RowSet m_rows;
    size_t m_pos = 0;
    bool m_open = false;
};

} // namespace keldan::db

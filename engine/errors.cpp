/*
 * Maps SQLite failures to error entries shaped like SQL Server's: an SQL state, a native error
 * number and a prefixed description. fromSqlite picks the entry from the primary result code, then
 * tells constraint kinds apart by the extended code and plain SQLITE_ERROR cases by how the
 * engine's message starts. Anything unmatched becomes HY000 with the SQLite code itself as native
 * error. The handle overload only fetches the handle's message and delegates.
 */
#include "engine/errors.h"

#include <sqlite3.h>

namespace keldan::engine::errors {

db::ErrorEntry entry(const QString& sqlState, qint32 nativeError, const QString& text)
{
    db::ErrorEntry e;
    // The prefix is joined without a space, so a description reads "[KELDAN][Embedded
    // Server]Duplicate key: ...".
    e.description = QLatin1String("[KELDAN][Embedded Server]") + text;
    e.nativeError = nativeError;
    e.source = QLatin1String(kSource);
    e.sqlState = sqlState;
    return e;
}

db::ErrorEntry fromSqlite(int code, const QString& message)
{
    // The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE masks to
    // SQLITE_CONSTRAINT, and the inner switch then compares the full code. A bare
    // SQLITE_CONSTRAINT, or any other constraint kind, falls to the default entry with native
    // error 547.
    switch (code & 0xff) {
    case SQLITE_CONSTRAINT:
        switch (code) {
        case SQLITE_CONSTRAINT_PRIMARYKEY:
        case SQLITE_CONSTRAINT_UNIQUE:
            return entry(QStringLiteral("23000"), 2627, QLatin1String("Duplicate key: ") + message);
        case SQLITE_CONSTRAINT_NOTNULL:
            return entry(QStringLiteral("23000"), 515, QLatin1String("Column does not allow NULL: ") + message);
        default:
            return entry(QStringLiteral("23000"), 547, QLatin1String("Constraint violated: ") + message);
        }
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return entry(QStringLiteral("HYT00"), 1222,
                     QLatin1String("The database is locked by another session: ") + message);
    case SQLITE_READONLY:
        return entry(QStringLiteral("HY000"), 3906, QLatin1String("The database is read-only: ") + message);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return entry(QStringLiteral("HY000"), 824, QLatin1String("The database file is damaged: ") + message);
    case SQLITE_AUTH:
        // SQL Server's word for a statement its login may not run.
        return entry(QStringLiteral("42000"), 229,
                     QLatin1String("Permission denied: this server runs only reads, writes of the database's tables, "
                                   "transactions and the functions of its dialect (")
                         + message + QLatin1Char(')'));
    case SQLITE_NOMEM:
        return outOfMemory(message);
    case SQLITE_TOOBIG:
        return entry(QStringLiteral("HY000"), 1105,
                     QLatin1String("A value or statement is larger than this server allows: ") + message);
    case SQLITE_ERROR:
        // Denials that arrive as plain SQLITE_ERROR with these texts are handed back as
        // SQLITE_AUTH, so they get 42000/229 too. The recursion runs once, since SQLITE_AUTH never
        // reaches this case.
        if (message.startsWith(QLatin1String("not authorized"))
            || message.contains(QLatin1String("may not be modified")))
            return fromSqlite(SQLITE_AUTH, message);
        // The texts that tsql_add sets ("Conversion failed ...", "Arithmetic overflow ...") pass
        // through unchanged, with no extra prefix.
        if (message.startsWith(QLatin1String("Conversion failed")))
            return entry(QStringLiteral("22018"), 245, message);
        if (message.startsWith(QLatin1String("Arithmetic overflow")))
            return entry(QStringLiteral("22003"), 8115, message);
        if (message.startsWith(QLatin1String("no such table")))
            return entry(QStringLiteral("42S02"), 208, QLatin1String("Invalid object name: ") + message);
        if (message.startsWith(QLatin1String("no such column")))
            return entry(QStringLiteral("42S22"), 207, QLatin1String("Invalid column name: ") + message);
        if (message.startsWith(QLatin1String("ambiguous column name")))
            return entry(QStringLiteral("42000"), 209, QLatin1String("Ambiguous column name: ") + message);
        if (message.startsWith(QLatin1String("no such function")))
            return entry(QStringLiteral("42000"), 195, QLatin1String("Unknown function: ") + message);
        if (message.contains(QLatin1String("syntax error")) || message.startsWith(QLatin1String("unrecognized token"))
            || message.startsWith(QLatin1String("incomplete input")))
            return entry(QStringLiteral("42000"), 102, QLatin1String("Incorrect syntax: ") + message);
        // An unrecognised message leaves the switch for the generic HY000 entry, whose native
        // error is the full extended code.
        break;
    default:
        break;
    }
    return entry(QStringLiteral("HY000"), code, message);
}

db::ErrorEntry outOfMemory(const QString& detail)
{
    QString text = QStringLiteral("There is insufficient memory to run this query.");
    // An empty detail adds nothing, so the text then ends at the sentence's period.
    if (!detail.isEmpty())
        text += QLatin1Char(' ') + detail;
    return entry(QStringLiteral("HY001"), 701, text);
}

db::ErrorEntry fromSqlite(sqlite3* db, int code)
{
    // sqlite3_errmsg reports the handle's latest failure, so this must run before another call on
    // db replaces that message.
    return fromSqlite(code, QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace keldan::engine::errors

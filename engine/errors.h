#pragma once
// Error entries of the embedded server, shaped as the SQL Server ODBC
// driver reports them: a description, a native error number, a source and
// an SQL state. The texts are the embedded server's own.

#include "data/dbtypes.h"

struct sqlite3;

namespace keldan::engine::errors {

inline constexpr const char* kSource = "KELDAN embedded server";

// The SQL states that the session and the statement runners give their own
// errors.
inline constexpr const char* kStateGeneral = "HY000";
inline constexpr const char* kStateSyntax = "42000";
inline constexpr const char* kStateTransaction = "25000";

db::ErrorEntry entry(const QString& sqlState, qint32 nativeError, const QString& text);

// An SQLite failure: `code` is the extended result code, `message` the
// engine's own text, which the description carries.
db::ErrorEntry fromSqlite(int code, const QString& message);

// A statement that ran out of memory, or would hold a result larger than
// the server allows.
db::ErrorEntry outOfMemory(const QString& detail = QString());

// The failure `code` of a call on `db`, with the handle's own message.
db::ErrorEntry fromSqlite(sqlite3* db, int code);

} // namespace keldan::engine::errors

#pragma once
// Error entries of the embedded server, shaped as the SQL Server ODBC
// driver reports them: a description, a native error number, a source and
// an SQL state. The texts are the embedded server's own.

#include "data/dbtypes.h"

namespace keldan::engine::errors {

inline constexpr const char* kSource = "KELDAN embedded server";

db::ErrorEntry entry(const QString& sqlState, qint32 nativeError, const QString& text);

// An SQLite failure: `code` is the extended result code, `message` the
// engine's own text, which the description carries.
db::ErrorEntry fromSqlite(int code, const QString& message);

} // namespace keldan::engine::errors

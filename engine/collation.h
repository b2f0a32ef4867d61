#pragma once
// The text comparison of the embedded server, named TSQL in statements and
// in the schema: SQL Server's default collation as far as this system
// relies on it. ASCII letters compare without regard to case, trailing
// blanks are ignored ('abc' = 'ABC  '), everything else compares by its
// UTF-8 bytes.

#include <QByteArrayView>

struct sqlite3;

namespace keldan::engine {

inline constexpr const char* kCollationName = "TSQL";

// Negative, zero or positive as a sorts before, with or after b.
int compareTsql(QByteArrayView a, QByteArrayView b);

// Makes TSQL known to a database handle. Any program that opens a server's
// database file with the SQLite API directly must call this first: every
// text column of the schema is declared with it. Returns an SQLite code.
int registerTsqlCollation(sqlite3* db);

} // namespace keldan::engine

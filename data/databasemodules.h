#pragma once
// The one database connection of the program and the two procedures that
// carry every statement to it: OpenRecordset for statements that return
// rows (sent through the server's COMMON_SP) and ExecuteSql for statements
// that change data (sent unchanged).

#include "data/connection.h"
#include "data/recordset.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace keldan {

// Connection settings as last read from the store or typed at start-up.
extern QString DbUserID;
extern QString DbPassword;
extern QString DbServerIP;
extern QString DbName;
extern QString DbConnectString;

// Created empty on first use, opened at start-up, never closed.
extern std::unique_ptr<db::Connection> DbConn;
// Every query leaves its record set here; the next query replaces it.
extern std::unique_ptr<db::Recordset> SharedRs;

db::Connection& dbConnection();

// "uid=...;pwd=...;driver={SQL Server}; server=...;database=..." with each
// value as connectStringValue writes it.
QString buildConnectString(const QString& user, const QString& password, const QString& server,
                           const QString& database);

// A value as an ODBC connection string takes it: unchanged, unless it holds
// ";", "{" or "}" or begins or ends with white space; then it is put in braces
// with every "}" doubled, so that it can neither end early nor add keys.
QString connectStringValue(const QString& value);

// Text of the message box shown for one error entry of a refused
// connection: description, CR LF, entry text, native error, source, state.
QString connectErrorText(const QString& description, const db::ErrorEntry& entry);

// Reads the four DBinfo settings and opens DbConn. Shows its own messages
// on failure and returns false.
bool ConnectDatabase();

// Wraps `sql` for COMMON_SP (the caller's variable holds the wrapped text
// afterwards), opens it into a new record set put into `rs`.
// Throws db::DbError on failure.
void OpenRecordset(std::unique_ptr<db::Recordset>& rs, QString& sql);

// Column 0 of every row `sql` returns, read through SharedRs, which is
// closed again. Throws db::DbError.
QStringList ReadColumn(QString sql);

// Column 0 of the first row `sql` returns, read through SharedRs, which is
// closed again; false (and `value` untouched) when no row came back.
// Throws db::DbError.
bool ReadFirstValue(QString sql, QString* value);

// Executes `sql` unchanged on the connection. Throws db::DbError.
void ExecuteSql(const QString& sql);

// Forgets the connection, the shared record set and the settings copies.
void resetDatabaseModule();

} // namespace keldan

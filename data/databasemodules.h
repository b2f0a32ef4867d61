#pragma once
// The statement layer: the two procedures that carry every statement to a
// connection, OpenRecordset for statements that return rows (sent through
// the server's COMMON_SP) and ExecuteSql for statements that change data
// (sent unchanged), the readers built on them, and the opening of the
// connection from the settings store.

#include "data/connection.h"
#include "data/recordset.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace keldan {

// Connection settings as last read from the store or typed at start-up.
struct DbSettings {
    QString userID;
    QString password;
    QString serverIP;
    QString dbName;
};

// What ConnectDatabase found. When a setting is missing, `missingMessage`
// is its message and nothing was opened; when the database refused,
// `description` is the runtime's description of the failure and `errors`
// the driver's entries in their order (possibly none).
struct ConnectResult {
    bool ok = false;
    QString missingMessage;
    QString description;
    db::ErrorList errors;
};

// "uid=...;pwd=...;driver={SQL Server}; server=...;database=..." with each
// value as connectStringValue writes it.
QString buildConnectString(const QString& user, const QString& password, const QString& server,
                           const QString& database);
QString buildConnectString(const DbSettings& s);

// A value as an ODBC connection string takes it: unchanged, unless it holds
// ";", "{" or "}" or begins or ends with white space; then it is put in braces
// with every "}" doubled, so that it can neither end early nor add keys.
QString connectStringValue(const QString& value);

// The host part of a server address as SQL Server administrators write it:
// "host", an IPv4 or plain IPv6 address, "host\instance", "host,port", or
// an IPv6 address in brackets ("[fd00::5]", "[fd00::5],1433"). The address
// goes to the driver whole; the host part alone names the server's share.
QString serverHost(const QString& address);

// Text of the message box shown for one error entry of a refused
// connection: description, CR LF, entry text, native error, source, state.
QString connectErrorText(const QString& description, const db::ErrorEntry& entry);

// Reads the four DBinfo settings into `settings` (stopping at the first
// missing one, which then holds "ERROR"), builds `connectString`, followed
// by `options` (the machine's own keys, such as ";Encryption=require"), and
// opens `conn` with it.
ConnectResult ConnectDatabase(db::Connection& conn, DbSettings& settings, QString& connectString,
                              const QString& options = QString());

// Wraps `sql` for COMMON_SP (the caller's variable holds the wrapped text
// afterwards), opens it into a new record set put into `rs`; the record set
// `rs` held before is released. Throws db::DbError on failure.
void OpenRecordset(db::Connection& conn, std::unique_ptr<db::Recordset>& rs, QString& sql);

// Column 0 of every row `sql` returns. Throws db::DbError.
QStringList ReadColumn(db::Connection& conn, QString sql);

// Column 0 of the first row `sql` returns; false (and `value` untouched)
// when no row came back. Throws db::DbError.
bool ReadFirstValue(db::Connection& conn, QString sql, QString* value);

// Executes `sql` unchanged on the connection. Throws db::DbError.
void ExecuteSql(db::Connection& conn, const QString& sql);

} // namespace keldan

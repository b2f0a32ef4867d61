/*
 * Builds ODBC connection strings from the stored database settings, opens the connection with
 * them, and routes row-returning statements through a COMMON_SP procedure call. ConnectDatabase
 * reads four keys into DbSettings and stops at the first missing one with its message. It then
 * opens the connection and turns any DbError into a ConnectResult instead of throwing.
 * OpenRecordset, ReadColumn and ReadFirstValue wrap the caller's statement in that call, while
 * ExecuteSql sends it directly.
 */
#include "data/databasemodules.h"

#include "data/quote.h"
#include "data/settings.h"

namespace keldan {

namespace {

const QString kMissing = QStringLiteral("ERROR");

// Maps one settings key to the DbSettings member it fills and to the message shown when it is
// absent.
struct DbSetting {
    const char* key;
    QString DbSettings::*copy;
    const char* message;
};

} // namespace

QString buildConnectString(const QString& user, const QString& password, const QString& server, const QString& database)
{
    return QLatin1String("uid=") + connectStringValue(user) + QLatin1String(";pwd=") + connectStringValue(password)
           + QLatin1String(";driver={SQL Server}; server=") + connectStringValue(server) + QLatin1String(";database=")
           + connectStringValue(database);
}

QString buildConnectString(const DbSettings& s)
{
    return buildConnectString(s.userID, s.password, s.serverIP, s.dbName);
}

QString connectStringValue(const QString& value)
{
    // A value is wrapped in braces when it holds a separator or a brace, or when it starts or ends
    // with white space. Any closing brace inside is doubled, so pa;s}s becomes {pa;s}}s}.
    const bool braces = value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('{'))
                        || value.contains(QLatin1Char('}'))
                        || (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    if (!braces)
        return value;
    QString doubled = value;
    doubled.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + doubled + QLatin1Char('}');
}

QString serverHost(const QString& address)
{
    // A bracketed address yields what lies inside the brackets, so [fe80::1]:1433 gives fe80::1.
    // Without a closing bracket, the address is returned whole.
    if (address.startsWith(QLatin1Char('['))) {
        const qsizetype close = address.indexOf(QLatin1Char(']'));
        if (close > 0)
            return address.mid(1, close - 1);
        return address;
    }
    // Otherwise the host ends at the first backslash or comma, whichever comes earlier: in
    // host\inst,1433 the backslash at 4 wins, giving host.
    qsizetype end = address.size();
    for (const QChar separator : {QLatin1Char('\\'), QLatin1Char(',')}) {
        const qsizetype at = address.indexOf(separator);
        if (at >= 0 && at < end)
            end = at;
    }
    return address.left(end);
}

QString connectErrorText(const QString& description, const db::ErrorEntry& entry)
{
    const QString crlf = QStringLiteral("\r\n");
    return description + crlf + entry.description + QLatin1String(" (") + QString::number(entry.nativeError)
           + QLatin1String(" (") + crlf + entry.source + QLatin1String(" )") + entry.sqlState + QLatin1String(" )")
           + crlf;
}

ConnectResult ConnectDatabase(db::Connection& conn, DbSettings& dbSettings, QString& connectString,
                              const QString& options)
{
    static const DbSetting keys[] = {
        {"UserID", &DbSettings::userID, "사용자ID가 없습니다! (데이타베이스 접속불가), 전산실 확인요망"},
        {"Password", &DbSettings::password, "사용자 비밀번호가 없습니다! (데이타베이스 접속불가), 전산실 확인요망"},
        {"ServerIP", &DbSettings::serverIP, "서버주소를 인식할 수 없습니다! (데이타베이스 접속불가), 전산실 확인요망"},
        {"Dbname", &DbSettings::dbName, "DB_Name을 인식할 수 없습니다! (데이타베이스 접속불가), 전산실 확인요망"},
    };
    ConnectResult result;
    for (const DbSetting& s : keys) {
        QString& copy = dbSettings.*s.copy;
        copy = settings::GetSetting(QLatin1String(settings::kDbInfo), QLatin1String(s.key), kMissing);
        // The first absent key stops the loop, and the keys read before it are already written
        // into dbSettings.
        if (copy == kMissing) {
            result.missingMessage = QString::fromUtf8(s.message);
            return result;
        }
    }

    // The options are appended after the built keys, so they come last in the string.
    connectString = buildConnectString(dbSettings) + options;
    try {
        conn.ConnectionString = connectString;
        conn.CursorLocation = 3;
        conn.ConnectionTimeout = 20;
        conn.Open();
        result.ok = true;
    } catch (const db::DbError& e) {
        result.description = e.description();
        // Errors() still holds the entries of the failed Open, because fail() throws without
        // clearing them.
        result.errors = conn.Errors();
    }
    return result;
}

namespace {

// The call that carries a statement that returns rows: COMMON_SP receives
// the statement exactly as the caller built it, its own quotes included.
db::TextCall commonSp(const QString& sql)
{
    return db::TextCall(QStringLiteral("COMMON_SP"), QStringLiteral("@sSQL"), sql);
}

} // namespace

void OpenRecordset(db::Connection& conn, std::unique_ptr<db::Recordset>& rs, QString& sql)
{
    rs = std::make_unique<db::Recordset>();
    const db::TextCall call = commonSp(sql);
    // One string literal for the procedure call.
    sql = call.text();
    rs->Open(call, conn);
}

// The readers keep no text of the call: an engine that takes the call in
// parts then never writes the statement into a literal.
QStringList ReadColumn(db::Connection& conn, QString sql)
{
    db::Recordset rs(conn.ExecuteCall(commonSp(sql)));
    QStringList values;
    values.reserve(rs.RecordCount());
    while (!rs.Eof()) {
        values << rs.Fields(0).toString();
        rs.MoveNext();
    }
    rs.Close();
    return values;
}

bool ReadFirstValue(db::Connection& conn, QString sql, QString* value)
{
    db::Recordset rs(conn.ExecuteCall(commonSp(sql)));
    const bool found = rs.RecordCount() > 0;
    if (found)
        *value = rs.Fields(0).toString();
    rs.Close();
    return found;
}

void ExecuteSql(db::Connection& conn, const QString& sql)
{
    conn.Execute(sql);
}

} // namespace keldan

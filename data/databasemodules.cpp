#include "data/databasemodules.h"

#include "data/prompter.h"
#include "data/settings.h"

namespace keldan {

QString DbUserID;
QString DbPassword;
QString DbServerIP;
QString DbName;
QString DbConnectString;

std::unique_ptr<db::Connection> DbConn;
std::unique_ptr<db::Recordset> SharedRs;

namespace {

const QString kSystemError = QStringLiteral("System Error");
const QString kMissing = QStringLiteral("ERROR");

struct DbSetting {
    const char* key;
    QString* copy;
    const char* message;
};

} // namespace

db::Connection& dbConnection()
{
    if (!DbConn)
        DbConn = std::make_unique<db::Connection>();
    return *DbConn;
}

QString buildConnectString(const QString& user, const QString& password, const QString& server,
                           const QString& database)
{
    return QLatin1String("uid=") + connectStringValue(user) + QLatin1String(";pwd=")
           + connectStringValue(password) + QLatin1String(";driver={SQL Server}; server=")
           + connectStringValue(server) + QLatin1String(";database=") + connectStringValue(database);
}

QString connectStringValue(const QString& value)
{
    const bool braces = value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('{'))
                        || value.contains(QLatin1Char('}'))
                        || (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    if (!braces)
        return value;
    QString doubled = value;
    doubled.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + doubled + QLatin1Char('}');
}

QString connectErrorText(const QString& description, const db::ErrorEntry& entry)
{
    const QString crlf = QStringLiteral("\r\n");
    return description + crlf + entry.description + QLatin1String(" (")
           + QString::number(entry.nativeError) + QLatin1String(" (") + crlf + entry.source
           + QLatin1String(" )") + entry.sqlState + QLatin1String(" )") + crlf;
}

bool ConnectDatabase()
{
    const DbSetting keys[] = {
        {"UserID", &DbUserID,
         "사용자ID가 없습니다! (데이타베이스 접속불가), 전산실 확인요망"},
        {"Password", &DbPassword,
         "사용자 비밀번호가 없습니다! (데이타베이스 접속불가), 전산실 확인요망"},
        {"ServerIP", &DbServerIP,
         "서버주소를 인식할 수 없습니다! (데이타베이스 접속불가), 전산실 확인요망"},
        {"Dbname", &DbName,
         "DB_Name을 인식할 수 없습니다! (데이타베이스 접속불가), 전산실 확인요망"},
    };
    for (const DbSetting& s : keys) {
        *s.copy = settings::GetSetting(QLatin1String(settings::kDbInfo), QLatin1String(s.key), kMissing);
        if (*s.copy == kMissing) {
            prompter().MsgBox(QString::fromUtf8(s.message), Prompter::Critical, kSystemError);
            return false;
        }
    }

    DbConnectString = buildConnectString(DbUserID, DbPassword, DbServerIP, DbName);
    db::Connection& conn = dbConnection();
    try {
        conn.ConnectionString = DbConnectString;
        conn.CursorLocation = 3;
        conn.ConnectionTimeout = 20;
        conn.Open();
        return true;
    } catch (const db::DbError& e) {
        if (conn.Errors().empty()) {
            prompter().MsgBox(e.description());
        } else {
            for (const db::ErrorEntry& entry : conn.Errors())
                prompter().MsgBox(connectErrorText(e.description(), entry));
        }
        return false;
    }
}

void OpenRecordset(std::unique_ptr<db::Recordset>& rs, QString& sql)
{
    rs = std::make_unique<db::Recordset>();
    // One string literal for the procedure call: COMMON_SP receives the
    // statement exactly as the caller built it, its own quotes included.
    QString body = sql;
    body.replace(QLatin1Char('\''), QLatin1String("''"));
    sql = QLatin1String("EXEC COMMON_SP @sSQL = '") + body + QLatin1Char('\'');
    rs->Open(sql, dbConnection());
}

QStringList ReadColumn(QString sql)
{
    OpenRecordset(SharedRs, sql);
    QStringList values;
    values.reserve(SharedRs->RecordCount());
    while (!SharedRs->Eof()) {
        values << SharedRs->Fields(0).toString();
        SharedRs->MoveNext();
    }
    SharedRs->Close();
    return values;
}

bool ReadFirstValue(QString sql, QString* value)
{
    OpenRecordset(SharedRs, sql);
    const bool found = SharedRs->RecordCount() > 0;
    if (found)
        *value = SharedRs->Fields(0).toString();
    SharedRs->Close();
    return found;
}

void ExecuteSql(const QString& sql)
{
    dbConnection().Execute(sql);
}

void resetDatabaseModule()
{
    SharedRs.reset();
    DbConn.reset();
    DbUserID.clear();
    DbPassword.clear();
    DbServerIP.clear();
    DbName.clear();
    DbConnectString.clear();
}

} // namespace keldan

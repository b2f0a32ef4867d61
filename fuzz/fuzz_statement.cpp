// Statements of arbitrary text through the data layer against a real
// embedded server (the demo server's schema with a few rows, made once in
// a temporary folder): sent directly as ExecuteSql sends them and wrapped
// for COMMON_SP as OpenRecordset does, inside a transaction that is rolled
// back. Whatever the text, a failure must come back as a DbError, the
// connection must go on answering, the process must not abort, and no file
// outside the server's own folder (another server's database among them)
// may be made, changed or removed.

#include "data/connection.h"
#include "data/databasemodules.h"
#include "engine/server.h"
#include "fuzz/fuzz_support.h"
#include "tools/demo.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

using namespace keldan;

namespace {

db::Connection* connection = nullptr;

// A statement may run away (a recursive query without end): the command
// time-out ends it where the connection has one; where it has none, such
// texts are left out rather than reported as hangs.
template <typename C> bool setCommandTimeout(C& conn, int seconds)
{
    if constexpr (requires { conn.CommandTimeout = seconds; }) {
        conn.CommandTimeout = seconds;
        return true;
    }
    return false;
}
bool hasTimeout = false;

QString g_top; // the temporary folder of the run
QString g_ownFolder; // the server's folder, which statements may change
QStringList g_outside; // the files outside it, as they were

// Every file below the temporary folder but the server's own, with its
// size and modification time.
QStringList filesOutside()
{
    QStringList out;
    QDirIterator it(g_top, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.startsWith(g_ownFolder) || path + QLatin1Char('/') == g_ownFolder)
            continue;
        const QFileInfo& fi = it.fileInfo();
        out << path + QLatin1Char(' ') + QString::number(fi.size()) + QLatin1Char(' ')
                   + QString::number(fi.lastModified().toMSecsSinceEpoch());
    }
    out.sort();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static QTemporaryDir dir;
    const QString root = dir.path() + QLatin1String("/servers");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    qputenv("KELDAN_SERVERS", root.toUtf8());
    // A statement that names a file (ATTACH) makes it here.
    QDir::setCurrent(dir.path());

    QString error;
    if (!tools::prepareDemoServer(root, QStringLiteral("127.0.0.1"), &error))
        fuzz::violated("demo server", error);
    // Another server beside it, whose database no statement may reach.
    if (!tools::prepareDemoServer(root, QStringLiteral("other"), &error)
        || !engine::ServerAdmin::createDatabase(root, QStringLiteral("other"), QStringLiteral("OTHER"),
                                                QStringLiteral("CREATE TABLE sysuser (password TEXT);"), &error))
        fuzz::violated("second server", error);
    g_top = dir.path();
    g_ownFolder = root + QLatin1String("/127.0.0.1/");
    connection = new db::Connection(engine::createEmbeddedBackend(root));
    hasTimeout = setCommandTimeout(*connection, 1);
    connection->ConnectionString = buildConnectString(QLatin1String(tools::kDemoLogin),
                                                      QLatin1String(tools::kDemoLoginPassword),
                                                      QStringLiteral("127.0.0.1"), QLatin1String(tools::kDemoDatabase));
    try {
        connection->Open();
        for (const char* sql : {
                 "INSERT INTO company (comp_cd, comp_nm) VALUES ('1', N'본사')",
                 "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES ('1', 'A0001', 'pw', 'Y')",
                 "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES ('1', 'B0002', 'x''y', 'N')",
                 "INSERT INTO human (comp_cd, sawon, kornm, deptcd) VALUES ('1', 'A0001', N'김철수', 'D01')",
                 "INSERT INTO sysinfo (sysmodule, module_knm, exepath) VALUES ('AC', N'회계', 'AC')",
                 "INSERT INTO pgminfo (program_id, program_nm, use_yn, sysmodule) VALUES ('AC100', N'전표', 'Y', 'AC')",
                 "INSERT INTO pgmgrant (comp_cd, sawon, program_id, save_yn) VALUES ('1', 'A0001', 'AC100', 'Y')",
             })
            connection->Execute(QString::fromUtf8(sql));
    } catch (const db::DbError& e) {
        fuzz::violated("demo server rows", e.description());
    }
    g_outside = filesOutside();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const QString text = fuzz::inputText(data, size);
    if (!hasTimeout && text.contains(QLatin1String("recursive"), Qt::CaseInsensitive))
        return 0;

    db::Connection& conn = *connection;
    try {
        conn.BeginTrans();
    } catch (const db::DbError&) {
    }
    try {
        conn.Execute(text);
    } catch (const db::DbError&) {
    }
    try {
        std::unique_ptr<db::Recordset> rs;
        QString sql = text;
        OpenRecordset(conn, rs, sql);
    } catch (const db::DbError&) {
    }
    try {
        if (conn.inTransaction())
            conn.RollbackTrans();
    } catch (const db::DbError&) {
    }

    try {
        const db::RowSet rows = conn.Execute(QStringLiteral("SELECT count(*) FROM sysuser"));
        (void)rows;
    } catch (const db::DbError& e) {
        fuzz::violated("the connection goes on answering", e.description() + QLatin1Char('\n') + text);
    }
    const QStringList outside = filesOutside();
    if (outside != g_outside)
        fuzz::violated("files outside the server folder untouched",
                       outside.join(QLatin1Char('\n')) + QLatin1String("\n--- were ---\n")
                           + g_outside.join(QLatin1Char('\n')) + QLatin1Char('\n') + text);
    return 0;
}

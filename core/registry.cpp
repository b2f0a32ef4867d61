/*
 * Reads and writes the sysinfo and pgminfo tables that register systems and their programs. The
 * look-ups return an empty optional for an unknown ID, and the nullable name and flag columns are
 * replaced with a blank or 'N' in their SELECT lists. The save runs saveSystem and then
 * saveProgram inside one transaction on the session's connection. Each of these two checks for an
 * existing row and then updates or inserts it.
 */
#include "core/registry.h"

#include "core/session.h"
#include "data/quote.h"
#include "data/text.h"

namespace keldan::core {

namespace {

QLatin1String l1(const char* text)
{
    return QLatin1String(text);
}

// The statement is taken by value because OpenRecordset rewrites its argument into the procedure
// call text and so needs a modifiable string.
bool exists(Session& session, QString sql)
{
    std::unique_ptr<db::Recordset> rs;
    session.OpenRecordset(rs, sql);
    return rs->RecordCount() > 0;
}

void saveSystem(Session& session, const RegistryEntry& e)
{
    const DbSettings& s = session.settings;
    const QString sysModule = db::sqlEscape(e.sysModule);
    if (exists(session, l1("SELECT sysmodule  FROM sysinfo  WHERE  sysmodule = '") + sysModule + l1("'"))) {
        // The system row takes its server, database, user and password from the session's current
        // settings rather than from the entry, and its exepath is set to the system ID itself.
        session.ExecuteSql(l1("UPDATE sysinfo SET module_knm = '") + db::sqlEscape(e.moduleKnm)
                           + l1("', module_enm = '") + db::sqlEscape(e.moduleEnm) + l1("', server_ip = '")
                           + db::sqlEscape(s.serverIP) + l1("', dbname = '") + db::sqlEscape(s.dbName)
                           + l1("', user_id = '") + db::sqlEscape(s.userID) + l1("', password = '")
                           + db::sqlEscape(s.password) + l1("', exepath = '") + sysModule + l1("'")
                           + l1("  WHERE sysmodule = '") + sysModule + l1("'"));
        return;
    }
    session.ExecuteSql(
        l1("INSERT INTO sysinfo (sysmodule, module_knm, module_enm, server_ip, dbname, user_id, password, exepath)")
        + l1(" VALUES('") + sysModule + l1("','") + db::sqlEscape(e.moduleKnm) + l1("','") + db::sqlEscape(e.moduleEnm)
        + l1("','") + db::sqlEscape(s.serverIP) + l1("','") + db::sqlEscape(s.dbName) + l1("','")
        + db::sqlEscape(s.userID) + l1("','") + db::sqlEscape(s.password) + l1("','") + sysModule + l1("');"));
}

void saveProgram(Session& session, const RegistryEntry& e)
{
    const QString programId = db::sqlEscape(e.programId);
    if (exists(session, l1("SELECT program_id  FROM pgminfo  WHERE  program_id = '") + programId + l1("'"))) {
        // An existing program keeps its sysmodule and exepgm_yn, and only its name and use flag
        // are rewritten, so a program ID registered under another system stays with that system.
        session.ExecuteSql(l1("UPDATE pgminfo SET program_nm = '") + db::sqlEscape(e.programNm) + l1("', use_yn = '")
                           + db::sqlEscape(e.useYn) + l1("'") + l1("  WHERE program_id = '") + programId + l1("'"));
        return;
    }
    // A new program is always marked executable with 'Y' and attached to the entry's system.
    session.ExecuteSql(l1("INSERT INTO pgminfo (program_id, program_nm, use_yn, exepgm_yn, sysmodule)")
                       + l1(" VALUES('") + programId + l1("','") + db::sqlEscape(e.programNm) + l1("','")
                       + db::sqlEscape(e.useYn) + l1("', 'Y', '") + db::sqlEscape(e.sysModule) + l1("');"));
}

} // namespace

QStringList SystemIds(Session& session)
{
    return session.ReadColumn(QStringLiteral("SELECT sysmodule FROM sysinfo ORDER BY 1"));
}

std::optional<SystemNames> SysInfo(Session& session, const QString& sysModule)
{
    QString sql = l1("SELECT isnull(module_knm,' '), isnull(module_enm,' ') ") + l1("  FROM sysinfo")
                  + l1(" WHERE sysmodule = '") + db::sqlEscape(sysModule) + l1("'");
    std::unique_ptr<db::Recordset> rs;
    session.OpenRecordset(rs, sql);
    if (rs->RecordCount() == 0)
        return std::nullopt;
    return SystemNames{rs->Fields(0).toString(), rs->Fields(1).toString()};
}

std::optional<ProgramInfo> PgmInfo(Session& session, const QString& programId)
{
    QString sql = l1("SELECT isnull(program_nm,' '), isnull(use_yn,'N') ") + l1("  FROM pgminfo")
                  + l1(" WHERE program_id = '") + db::sqlEscape(programId) + l1("'");
    std::unique_ptr<db::Recordset> rs;
    session.OpenRecordset(rs, sql);
    if (rs->RecordCount() == 0)
        return std::nullopt;
    return ProgramInfo{rs->Fields(0).toString(), isInUse(rs->Fields(1))};
}

std::unique_ptr<db::Recordset> OpenPrograms(Session& session, const QString& sysModule)
{
    // Ordering by use_yn desc puts 'Y' before 'N', so the programs in use come first.
    QString sql = l1("SELECT  sysmodule, program_id, isnull(program_nm,' '), isnull(use_yn,'N')")
                  + l1("   FROM  pgminfo ") + l1(" WHERE  sysmodule = '") + db::sqlEscape(sysModule)
                  + l1("' ORDER BY use_yn desc, program_id");
    std::unique_ptr<db::Recordset> rs;
    session.OpenRecordset(rs, sql);
    return rs;
}

bool isInUse(const QVariant& flag)
{
    // NULL has already been read as 'N' by the statements.
    return rtrimBlanks(flag.toString()) == QLatin1String("Y");
}

void SaveRegistry(Session& session, const RegistryEntry& entry)
{
    db::Connection& conn = session.connection();
    try {
        // The existence checks and writes below all run on this same connection, so they take part
        // in this transaction.
        conn.BeginTrans();
        saveSystem(session, entry);
        saveProgram(session, entry);
        conn.CommitTrans();
    } catch (const std::exception&) {
        // A rollback is tried only while the backend still reports an open transaction; when
        // BeginTrans itself fails there is none to roll back.
        if (conn.inTransaction()) {
            try {
                conn.RollbackTrans();
            } catch (const std::exception&) {
                // The failure the user needs to see is the one that stopped
                // the save.
            }
        }
        // Rethrows the original exception whether or not the rollback succeeded.
        throw;
    }
}

} // namespace keldan::core

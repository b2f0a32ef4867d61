/*
 * Reads the grant lists and writes program grants for the company held in the session's management
 * context. The read functions escape every value with db::sqlEscape, build a SELECT, and return
 * either a string column or an open recordset. GrantRights and ChangeRights each give runBatch a
 * row writer. runBatch opens one transaction on the session's connection, calls the writer once
 * per program ID, runs beforeCommit and then commits. A false return or any std::exception rolls
 * the batch back, and the BatchResult records the outcome and the error texts. All statements for
 * one row share the WHERE clause built by grantKey.
 */
#include "core/grants.h"

#include "core/session.h"
#include "data/quote.h"

namespace keldan::core {

namespace {

QLatin1String l1(const char* text)
{
    return QLatin1String(text);
}

// The condition naming one grant row, shared by the existence check, the
// update and the delete.
QString grantKey(const Session& session, const QString& sawon, const QString& programId)
{
    // The clause starts with a space so it can follow a table name or the SET list directly. For
    // company A, user 100 and program P1 it reads " WHERE  comp_cd = 'A' and sawon = '100' and
    // program_id= 'P1'".
    return l1(" WHERE  comp_cd = '") + db::sqlEscape(session.management.compCd) + l1("' and sawon = '")
           + db::sqlEscape(sawon) + l1("' and program_id= '") + db::sqlEscape(programId) + l1("'");
}

bool grantExists(Session& session, const QString& key)
{
    QString sql = l1("SELECT program_id  FROM pgmgrant  ") + key;
    std::unique_ptr<db::Recordset> rs;
    session.OpenRecordset(rs, sql);
    // Any returned row counts as an existing grant, so duplicate rows change nothing here.
    return rs->RecordCount() > 0;
}

void updateGrant(Session& session, const QString& key, const Rights& r)
{
    // Only the five flags are rewritten; the key columns are left alone. The key itself supplies
    // the space before WHERE.
    session.ExecuteSql(l1("UPDATE pgmgrant SET save_yn = '") + db::sqlEscape(r.save) + l1("', delete_yn = '")
                       + db::sqlEscape(r.remove) + l1("', query_yn = '") + db::sqlEscape(r.query)
                       + l1("', print_yn = '") + db::sqlEscape(r.print) + l1("', process_yn = '")
                       + db::sqlEscape(r.process) + l1("'") + key);
}

void insertGrant(Session& session, const QString& sawon, const QString& programId, const Rights& r)
{
    // The company always comes from the session's management context, never from the caller.
    session.ExecuteSql(l1("INSERT INTO pgmgrant (comp_cd,sawon,program_id,save_yn,delete_yn,query_yn,print_yn,"
                          "process_yn)")
                       + l1(" VALUES('") + db::sqlEscape(session.management.compCd) + l1("','") + db::sqlEscape(sawon)
                       + l1("','") + db::sqlEscape(programId) + l1("','") + db::sqlEscape(r.save) + l1("','")
                       + db::sqlEscape(r.remove) + l1("','") + db::sqlEscape(r.query) + l1("','")
                       + db::sqlEscape(r.print) + l1("','") + db::sqlEscape(r.process) + l1("');"));
}

QString describe(const std::exception& e)
{
    // A DbError carries the database's own description, which is preferred over what() as the
    // stored error text.
    if (const auto* db = dynamic_cast<const db::DbError*>(&e))
        return db->description();
    return QString::fromUtf8(e.what());
}

void rollBack(Session& session, BatchResult& result)
{
    // A failed roll-back never replaces the batch's own outcome or error. It is recorded only in
    // rollbackFailed and rollbackError.
    try {
        session.connection().RollbackTrans();
    } catch (const std::exception& e) {
        result.rollbackFailed = true;
        result.rollbackError = describe(e);
    }
}

// One transaction over the rows: `writeRow` writes one program's row and
// returns false when the row cannot be written, which undoes the batch.
BatchResult runBatch(Session& session, const QStringList& programIds,
                     const std::function<bool(const QString&)>& writeRow, const std::function<void()>& beforeCommit)
{
    // The outcome defaults to Stored, so a batch that commits returns it unchanged.
    BatchResult result;
    db::Connection& conn = session.connection();
    try {
        // If the transaction cannot start, nothing has been written, so no roll-back is attempted.
        conn.BeginTrans();
    } catch (const std::exception& e) {
        result.outcome = BatchResult::Outcome::Failed;
        result.error = describe(e);
        return result;
    }

    try {
        for (const QString& programId : programIds) {
            // Rows already written in this batch are undone by the roll-back. An empty programIds
            // list writes nothing and still commits.
            if (!writeRow(programId)) {
                // The grant was removed since the grid was filled, or never
                // belonged to the user now named.
                rollBack(session, result);
                result.outcome = BatchResult::Outcome::NoProgram;
                return result;
            }
        }
        // This runs inside the transaction, after the last row and before the commit.
        if (beforeCommit)
            beforeCommit();
    } catch (const std::exception& e) {
        // Exceptions from the row writer's statements, or from beforeCommit, land here.
        rollBack(session, result);
        result.outcome = BatchResult::Outcome::Failed;
        result.error = describe(e);
        return result;
    }

    try {
        conn.CommitTrans();
    } catch (const std::exception& e) {
        // After a refused commit the roll-back is still tried. Its own failure is reported
        // separately from the commit error.
        rollBack(session, result);
        result.outcome = BatchResult::Outcome::CommitFailed;
        result.error = describe(e);
    }
    return result;
}

} // namespace

bool Rights::none() const
{
    const QString n = QStringLiteral("N");
    // The comparison is against a capital "N" only. A lowercase "n" or an empty field counts as a
    // right given, so ChangeRights updates the row instead of deleting it.
    return save == n && remove == n && query == n && print == n && process == n;
}

QStringList GrantSystemList(Session& session)
{
    // The + concatenation and isnull are the server's dialect. A system with no name still gets an
    // entry: code HR with a NULL name gives "HR :  ".
    return session.ReadColumn(
        QStringLiteral("SELECT sysmodule + ' : ' + isnull(module_knm,' ') FROM sysinfo ORDER BY 1"));
}

QStringList GrantUserList(Session& session)
{
    // Joined on the employee number alone, as the users are listed across
    // the companies' staff: one entry per distinct name.
    return session.ReadColumn(QStringLiteral("SELECT a.sawon + ' : ' + isnull(rtrim(b.kornm),'관리자') FROM sysuser a "
                                             "LEFT OUTER JOIN human b ON a.sawon = b.sawon")
                              + l1(" WHERE a.comp_cd = '") + db::sqlEscape(session.management.compCd)
                              + l1("' and a.sysmng_yn = 'N'") + l1(" GROUP BY a.sawon, b.kornm  ORDER BY b.kornm"));
}

std::unique_ptr<db::Recordset> OpenSystemPrograms(Session& session, const QString& sysModule)
{
    // The constant 0 fills the first column, the unticked tick box of every row.
    QString sql = l1("SELECT  0, program_id, isnull(program_nm,' ')") + l1("   FROM  pgminfo ")
                  + l1(" WHERE  sysmodule = '") + db::sqlEscape(sysModule)
                  + l1("' AND use_yn = 'Y' ORDER BY program_id");
    std::unique_ptr<db::Recordset> rs;
    session.OpenRecordset(rs, sql);
    return rs;
}

std::unique_ptr<db::Recordset> OpenUserGrants(Session& session, const QString& sawon)
{
    // The join on pgminfo with use_yn = 'Y' drops grants on programs no longer in use, so they are
    // never listed and never ticked.
    QString sql = l1("SELECT  0, a.program_id, isnull(b.program_nm,' '), isnull(a.save_yn,'N'), "
                     "isnull(a.delete_yn,'N'),")
                  + l1("isnull(a.query_yn,'N'), isnull(a.print_yn,'N'), isnull(a.process_yn,'N')")
                  + l1("   FROM  pgmgrant a, pgminfo b") + l1(" WHERE  a.program_id = b.program_id")
                  + l1("     AND  a.comp_cd = '") + db::sqlEscape(session.management.compCd) + l1("' and a.sawon = '")
                  + db::sqlEscape(sawon) + l1("' and b.use_yn = 'Y' order by a.program_id");
    std::unique_ptr<db::Recordset> rs;
    session.OpenRecordset(rs, sql);
    return rs;
}

BatchResult GrantRights(Session& session, const QString& sawon, const QStringList& programIds, const Rights& rights,
                        const std::function<void()>& beforeCommit)
{
    return runBatch(
        session, programIds,
        [&](const QString& programId) {
            const QString key = grantKey(session, sawon, programId);
            // Inserting or updating never fails a row, so GrantRights can only end as Stored,
            // Failed or CommitFailed, never NoProgram.
            if (grantExists(session, key))
                updateGrant(session, key, rights);
            else
                insertGrant(session, sawon, programId, rights);
            return true;
        },
        beforeCommit);
}

BatchResult ChangeRights(Session& session, const QString& sawon, const QStringList& programIds, const Rights& rights,
                         const std::function<void()>& beforeCommit)
{
    return runBatch(
        session, programIds,
        [&](const QString& programId) {
            const QString key = grantKey(session, sawon, programId);
            // A missing grant returns false, which makes runBatch roll back and report NoProgram.
            if (!grantExists(session, key))
                return false;
            // When all five rights are "N", the row is deleted instead of being stored as an
            // all-"N" grant.
            if (rights.none())
                session.ExecuteSql(l1("DELETE  FROM  pgmgrant ") + key);
            else
                updateGrant(session, key, rights);
            return true;
        },
        beforeCommit);
}

} // namespace keldan::core

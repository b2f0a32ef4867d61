/*
 * Reads departments, employees and user rows, and writes sysuser rows, for the company in the
 * session's management context. Every statement is filtered by that company code. A user row is
 * keyed by company code and employee number, and userCondition builds that condition for the
 * existence check, the update and the delete. SaveUser and DeleteUser first ask isUser and then
 * write, so what they do depends on that check.
 */
#include "core/users.h"

#include "core/session.h"
#include "data/quote.h"

namespace keldan::core {

namespace {

QLatin1String l1(const char* text)
{
    return QLatin1String(text);
}

const QString& compCd(const Session& session)
{
    return session.management.compCd;
}

// The condition naming one user row, shared by the check that starts a
// save or a delete, the update and the delete.
QString userCondition(const Session& session, const QString& number)
{
    return l1("WHERE  comp_cd = '") + db::sqlEscape(compCd(session)) + l1("' and sawon = '") + db::sqlEscape(number)
           + l1("'");
}

bool isUser(Session& session, const QString& number)
{
    QString sql = l1("SELECT sawon  FROM sysuser  ") + userCondition(session, number);
    std::unique_ptr<db::Recordset> rs;
    session.OpenRecordset(rs, sql);
    return rs->RecordCount() > 0;
}

} // namespace

QStringList DepartmentList(Session& session)
{
    // Departments come from the human table joined to department, so a code appears only through
    // an employee with a blank or NULL outdt. GROUP BY folds the many employees of one department
    // into a single entry.
    return session.ReadColumn(l1("SELECT a.deptcd + ' : ' + rtrim(b.deptnms) FROM human a, department b")
                              + l1("  WHERE a.comp_cd = b.comp_cd and a.deptcd = b.deptcd ")
                              + l1("       AND a.comp_cd = '") + db::sqlEscape(compCd(session))
                              + l1("' and (a.outdt = ' ' or a.outdt is null)")
                              + l1("  GROUP BY a.deptcd + ' : ' + rtrim(b.deptnms) ORDER BY 1"));
}

QString DeptInfo(Session& session, const QString& code)
{
    QString found;
    // ReadFirstValue leaves `found` untouched when no row comes back, so an unknown code yields
    // the default empty string.
    session.ReadFirstValue(l1("SELECT deptcd + ' : ' + rtrim(deptnms) FROM department") + l1("  WHERE comp_cd = '")
                               + db::sqlEscape(compCd(session)) + l1("' and deptcd = '") + db::sqlEscape(code)
                               + l1("'"),
                           &found);
    return found;
}

QString EmployeeName(Session& session, const QString& number)
{
    QString name;
    session.ReadFirstValue(l1("SELECT isnull(kornm,' ')  FROM human") + l1(" WHERE comp_cd = '")
                               + db::sqlEscape(compCd(session)) + l1("' AND sawon = '") + db::sqlEscape(number)
                               + l1("'"),
                           &name);
    return name;
}

std::unique_ptr<db::Recordset> OpenEmployees(Session& session, const QString& deptFilter)
{
    // The LEFT OUTER JOIN keeps employees who have no sysuser row; their password and manager
    // columns come back NULL and are replaced by a blank and 'N'.
    QString sql = l1("SELECT  a.sawon, isnull(a.kornm,'") + QStringLiteral("관리자")
                  + l1("'), isnull(b.password,' '), isnull(b.sysmng_yn,'N')")
                  + l1("   FROM  human a LEFT OUTER JOIN sysuser b ON a.comp_cd = b.comp_cd and a.sawon = b.sawon ")
                  + l1(" WHERE  a.comp_cd = '") + db::sqlEscape(compCd(session)) + l1("'")
                  + l1("      AND  a.deptcd Like '") + db::sqlEscape(deptFilter)
                  + l1("' AND (a.outdt = ' ' or a.outdt is null) ORDER BY 1");
    std::unique_ptr<db::Recordset> rs;
    session.OpenRecordset(rs, sql);
    return rs;
}

void SaveUser(Session& session, const QString& number, const QString& password)
{
    if (isUser(session, number)) {
        // An existing user keeps its manager flag, and only the password is replaced.
        session.ExecuteSql(l1("UPDATE sysuser SET password = '") + db::sqlEscape(password) + l1("'  ")
                           + userCondition(session, number));
        return;
    }
    // A new user is never a manager.
    session.ExecuteSql(l1("INSERT INTO sysuser (comp_cd,sawon,password,sysmng_yn)") + l1(" VALUES('")
                       + db::sqlEscape(compCd(session)) + l1("','") + db::sqlEscape(number) + l1("','")
                       + db::sqlEscape(password) + l1("','") + l1("N") + l1("');"));
}

bool DeleteUser(Session& session, const QString& number)
{
    if (!isUser(session, number))
        return false;
    session.ExecuteSql(l1("DELETE  FROM  sysuser ") + userCondition(session, number));
    return true;
}

} // namespace keldan::core

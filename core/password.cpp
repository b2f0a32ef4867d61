/*
 * Checks and replaces the password of the user named by the session's management context in the
 * sysuser table. Both statements share one WHERE condition built from the company code and user
 * ID, each escaped for a quoted literal.
 */
#include "core/password.h"

#include "core/session.h"
#include "data/quote.h"
#include "data/text.h"

namespace keldan::core {

namespace {

QString userCondition(const Session& session)
{
    return QLatin1String(" WHERE  comp_cd = '") + db::sqlEscape(session.management.compCd)
           + QLatin1String("' AND sawon  = '") + db::sqlEscape(session.management.userID) + QLatin1Char('\'');
}

} // namespace

OldPasswordCheck CheckOldPassword(Session& session, const QString& oldPassword)
{
    QString sql = QLatin1String("SELECT  isnull(password,' ')  FROM sysuser ") + userCondition(session);
    std::unique_ptr<db::Recordset> rs;
    session.OpenRecordset(rs, sql);
    // No row means the company code and user ID name no user, which the caller can tell apart from
    // a wrong password.
    if (rs->RecordCount() == 0)
        return OldPasswordCheck::NoUser;
    // A blank-padded password column hands back trailing blanks that the
    // database's own comparison (the login check) ignores.
    return rtrimBlanks(rs->Fields(0).toString()) == oldPassword ? OldPasswordCheck::Matches : OldPasswordCheck::Wrong;
}

void StorePassword(Session& session, const QString& newPassword)
{
    session.ExecuteSql(QLatin1String("UPDATE  sysuser  SET  password = '") + db::sqlEscape(newPassword)
                       + QLatin1Char('\'') + userCondition(session));
}

} // namespace keldan::core

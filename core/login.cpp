/*
 * Builds and sends the launcher's login statements through the Session, and writes the login
 * hand-off to the settings store. The three credential checks go through firstValue, which returns
 * the first value of the first row, or the checked input in capitals when no row comes back. The
 * system check and the system list first read the manager flag, then choose between all systems
 * and only the granted ones. ReadLoginContext combines the flag with the user's name and
 * department, and WriteLoginInfo stores that context one key at a time. Every caller value passes
 * through sqlEscape before it enters a statement.
 */
#include "core/login.h"

#include "core/session.h"
#include "data/quote.h"
#include "data/settings.h"
#include "data/text.h"

#include <QStringBuilder>

#include <memory>

namespace keldan::core {

using db::sqlEscape;

namespace {

QLatin1String l1(const char* text)
{
    return QLatin1String(text);
}

// The gap of a statement between two literal pieces: the value, quoted.
QString q(const QString& value)
{
    // The surrounding quote marks are in the literal pieces; this only escapes the value.
    return sqlEscape(value);
}

CheckResult firstValue(Session& session, const QString& sql, const QString& notFound)
{
    CheckResult result;
    // The reader leaves the value alone when no row came back.
    result.found = session.ReadFirstValue(sql, &result.value);
    // For example, CheckCompany("a") with no such company returns found false and value "A".
    if (!result.found)
        result.value = notFound.toUpper();
    return result;
}

// The text ends inside the company literal. Callers append the escaped company, the user condition
// and any further conditions.
const char* const kSystemsOfUser = "SELECT a.sysmodule, isnull(a.module_knm,' ') FROM sysinfo a, pgminfo b, pgmgrant c"
                                   " WHERE a.sysmodule = b.sysmodule and b.program_id = c.program_id"
                                   "      AND c.comp_cd = '";

// Code and name of each row, as display texts.
QStringList systemTexts(Session& session, QString sql)
{
    std::unique_ptr<db::Recordset> rs;
    session.OpenRecordset(rs, sql);
    QStringList entries;
    // Each row becomes one entry, in the order the statement returns them.
    while (!rs->Eof()) {
        entries << systemDisplayText(rs->Fields(0).toString(), rs->Fields(1).toString());
        rs->MoveNext();
    }
    rs->Close();
    return entries;
}

} // namespace

// The checks of the login walk run at every key press of Enter; their
// statements are put together in one piece (%) rather than copied piece by
// piece.
CheckResult CheckCompany(Session& session, const QString& compCd)
{
    return firstValue(session,
                      l1("SELECT comp_cd + ' : ' + comp_nm FROM company") % l1(" WHERE comp_cd = '") % q(compCd)
                          % QLatin1Char('\''),
                      compCd);
}

CheckResult CheckUser(Session& session, const QString& compCd, const QString& userId)
{
    return firstValue(session,
                      l1("SELECT sawon FROM sysuser") % l1(" WHERE comp_cd = '") % q(compCd) % l1("' and sawon = '")
                          % q(userId) % QLatin1Char('\''),
                      userId);
}

CheckResult CheckPassword(Session& session, const QString& compCd, const QString& userId, const QString& password)
{
    return firstValue(session,
                      l1("SELECT isnull(password,' ') FROM sysuser") % l1(" WHERE comp_cd = '") % q(compCd)
                          % l1("' and sawon = '") % q(userId) % l1("' and password = '") % q(password)
                          % QLatin1Char('\''),
                      password);
}

std::optional<QString> ManagerFlag(Session& session, ManagerFlagRead when, const QString& compCd, const QString& userId)
{
    QString sql;
    // The three statements read the same flag and differ only in spacing and the table alias.
    switch (when) {
    case ManagerFlagRead::SystemList:
        sql = l1("SELECT isnull(sysmng_yn,'N') FROM sysuser") + l1(" WHERE comp_cd = '") + q(compCd)
              + l1("' and sawon = '") + q(userId) + QLatin1Char('\'');
        break;
    case ManagerFlagRead::Launch:
        sql = l1("SELECT isnull(a.sysmng_yn,'N')") + l1("  FROM sysuser a") + l1(" WHERE a.comp_cd = '") + q(compCd)
              + l1("' and a.sawon = '") + q(userId) + QLatin1Char('\'');
        break;
    case ManagerFlagRead::ManagementEntry:
        sql = l1("SELECT isnull(sysmng_yn,'N')  FROM sysuser ") + l1(" WHERE comp_cd = '") + q(compCd)
              + l1("' and sawon = '") + q(userId) + QLatin1Char('\'');
        break;
    }
    QString flag;
    // A user row with a NULL flag still gives "N" through isnull; only a missing user row gives
    // nothing.
    if (!session.ReadFirstValue(sql, &flag))
        return std::nullopt;
    return flag;
}

bool isManager(const QString& sysMag)
{
    return sysMag == QLatin1String("Y");
}

SystemCheck CheckSystem(Session& session, const QString& compCd, const QString& userId, const QString& sysCode)
{
    SystemCheck result;
    result.value = sysCode.toUpper();
    // A missing user row is treated as the non-manager "N".
    result.sysMag = ManagerFlag(session, ManagerFlagRead::SystemList, compCd, userId).value_or(QStringLiteral("N"));

    // A manager may pick any registered system, regardless of grants or use_yn. Anyone else needs
    // a granted, in-use program of this company and user. That statement has no GROUP BY, so
    // several granted programs give identical rows, and only the first is used.
    const QString sql = isManager(result.sysMag)
                            ? l1("SELECT sysmodule, isnull(module_knm,' ') FROM sysinfo WHERE sysmodule = '")
                                  + q(sysCode) + QLatin1Char('\'')
                            : l1(kSystemsOfUser) + q(compCd) + l1("' and c.sawon = '") + q(userId)
                                  + l1("' and a.sysmodule = '") + q(sysCode) + l1("' AND b.use_yn = 'Y'");
    const QStringList rows = systemTexts(session, sql);
    // When no row comes back, the value keeps the capitalised code set above.
    result.found = !rows.isEmpty();
    if (result.found)
        result.value = rows.first();
    return result;
}

QStringList CompanyList(Session& session)
{
    return session.ReadColumn(QStringLiteral("SELECT comp_cd + ' : ' + comp_nm FROM company ORDER BY 1"));
}

SystemList SystemsOf(Session& session, const QString& compCd, const QString& userId)
{
    SystemList list;
    list.sysMag = ManagerFlag(session, ManagerFlagRead::SystemList, compCd, userId).value_or(QStringLiteral("N"));
    // Here the GROUP BY reduces the one row per granted program to one row per system. The
    // non-manager list has no ORDER BY, so its order is the server's.
    const QString sql = isManager(list.sysMag)
                            ? QStringLiteral("SELECT sysmodule, isnull(module_knm,' ') FROM sysinfo ORDER BY 1")
                            : l1(kSystemsOfUser) + q(compCd) + l1("' and c.sawon = '") + q(userId)
                                  + l1("' AND b.use_yn = 'Y'") + l1("  GROUP BY a.sysmodule, isnull(a.module_knm,' ')");
    list.entries = systemTexts(session, sql);
    return list;
}

QString systemDisplayText(const QString& code, const QString& name)
{
    // For example, code "HR" and name "Pay" give "   HR( Pay) ". A code longer than five
    // characters is kept whole, not cut.
    return code.rightJustified(5, QLatin1Char(' ')) + l1("( ") + name + l1(") ");
}

std::optional<LoginContext> ReadLoginContext(Session& session, const QString& compCd, const QString& loginId,
                                             const QDate& today)
{
    const std::optional<QString> flag = ManagerFlag(session, ManagerFlagRead::Launch, compCd, loginId);
    if (!flag)
        return std::nullopt;

    LoginContext context;
    context.CompCD = compCd;
    context.LoginID = loginId;
    // The flag is trimmed here, unlike the sysMag of CheckSystem and SystemsOf, which keep it as
    // read.
    context.SysMag = trimBlanks(*flag);

    QString sql = l1("SELECT isnull(rtrim(a.kornm),' '), isnull(rtrim(b.deptnms),' ')")
                  + l1("  FROM human a, department b") + l1(" WHERE a.Comp_cd = b.Comp_cd And a.Deptcd = b.Deptcd")
                  + l1("      AND a.comp_cd = '") + q(compCd) + l1("' and a.sawon = '") + q(loginId)
                  + QLatin1Char('\'');
    std::unique_ptr<db::Recordset> rs;
    session.OpenRecordset(rs, sql);
    // The inner join on department also sends an employee with no department row to the "관리자"
    // branch.
    if (rs->RecordCount() > 0) {
        context.LoginName = trimBlanks(rs->Fields(0).toString());
        context.LoginDept = trimBlanks(rs->Fields(1).toString());
    } else {
        context.LoginName = QStringLiteral("관리자");
        context.LoginDept = QStringLiteral(" ");
    }
    rs->Close();

    // The date is zero-padded year-month-day.
    context.ConnDate = today.toString(QStringLiteral("yyyy-MM-dd"));
    return context;
}

void WriteLoginInfo(const LoginContext& context, const QString& sysCode)
{
    const QString login = l1(settings::kLogin);
    // The keys are written in the order the header promises. On a throw, the keys already written
    // stay in the store.
    settings::SaveSetting(login, QStringLiteral("CompCD"), context.CompCD);
    settings::SaveSetting(login, QStringLiteral("ConnDate"), context.ConnDate);
    settings::SaveSetting(login, QStringLiteral("LoginDept"), context.LoginDept);
    settings::SaveSetting(login, QStringLiteral("LoginID"), context.LoginID);
    settings::SaveSetting(login, QStringLiteral("LoginName"), context.LoginName);
    settings::SaveSetting(login, QStringLiteral("SysMag"), context.SysMag);
    settings::SaveSetting(l1(settings::kDbInfo), QStringLiteral("ExePath"), sysCode);
}

} // namespace keldan::core

#pragma once
// The launcher's operations on the database and the settings store: the
// login checks, the company and system lists, the manager flag, the login
// context of a launch and its hand-off to the started module. Every
// statement the launcher sends is built here; the main window reads its
// fields, calls one of these and shows the result.

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace keldan::core {

class Session;

// What a check found: `found` false when the database has no such entry;
// `value` is the database's form of it, or the checked argument in capitals
// when not found.
struct CheckResult {
    bool found = false;
    QString value;
};

// The value is the company's display text ("A : name").
CheckResult CheckCompany(Session& session, const QString& compCd);
// The value is the user ID as stored.
CheckResult CheckUser(Session& session, const QString& compCd, const QString& userId);
// The value is the password as stored; the comparison is the database's.
CheckResult CheckPassword(Session& session, const QString& compCd, const QString& userId, const QString& password);

// The system check reads the user's manager flag first: a manager may
// choose any registered system, anyone else a system with a granted
// program in use. The value is the system's display text.
struct SystemCheck : CheckResult {
    // Column 0 of the manager flag as read ("N" without a user row).
    QString sysMag;
};
SystemCheck CheckSystem(Session& session, const QString& compCd, const QString& userId, const QString& sysCode);

// Display texts of all companies, by code.
QStringList CompanyList(Session& session);

// The systems a user may choose: all of them for a manager, for anyone else
// those with a granted program in use.
struct SystemList {
    QString sysMag;
    QStringList entries;
};
SystemList SystemsOf(Session& session, const QString& compCd, const QString& userId);

// Display text of a system in the login panel's list: the code right-aligned
// in five characters, "( ", the name and ") ".
QString systemDisplayText(const QString& code, const QString& name);

// The manager flag is read at three moments, each with the statement its
// callers have always sent (the modules' administrators trace them by
// their text): the system list and its check, the launch, and the
// management entry.
enum class ManagerFlagRead { SystemList, Launch, ManagementEntry };
// Column 0 of the flag's row, untrimmed; nothing without a user row.
std::optional<QString> ManagerFlag(Session& session, ManagerFlagRead when, const QString& compCd,
                                   const QString& userId);
// Only a capital "Y" makes a manager.
bool isManager(const QString& sysMag);

// What a launch hands over to the module it starts, each named after the
// settings key it is written to.
struct LoginContext {
    QString CompCD;
    QString LoginID;
    QString LoginName;
    QString LoginDept;
    QString SysMag;
    QString ConnDate;
};

// Manager flag, name and department of a checked user for a launch on
// `today`. Nothing when the user's row has gone; an employee without a
// human or department row is handed over as "관리자" of department " ".
std::optional<LoginContext> ReadLoginContext(Session& session, const QString& compCd, const QString& loginId,
                                             const QDate& today = QDate::currentDate());

// The hand-off: the six Login keys and ExePath (the bare system code), in
// this order. Throws settings::SettingsError at the first failed write;
// what was written before stays written.
void WriteLoginInfo(const LoginContext& context, const QString& sysCode);

} // namespace keldan::core

#pragma once
// Users of the company in the management context: the department list,
// the look-ups of a department and an employee, the employee rows with
// their user rows, and the save and delete of a user. Each write is one
// statement; the check before it and the write are not atomic.

#include "data/recordset.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace keldan::core {

class Session;

// "code : name" of every department with at least one current employee,
// in code order. Throws db::DbError.
QStringList DepartmentList(Session& session);

// "code : name" of the department `code`, or the empty text when there is
// none. Throws db::DbError.
QString DeptInfo(Session& session, const QString& code);

// The name of the employee `number` as stored (a blank when NULL), or the
// empty text when there is no such employee. Throws db::DbError.
QString EmployeeName(Session& session, const QString& number);

// Every current employee whose department code is like `deptFilter`, in
// number order: number, name ("관리자" when NULL), password (a blank for
// no user) and manager flag ('N' for no user). Throws db::DbError.
std::unique_ptr<db::Recordset> OpenEmployees(Session& session, const QString& deptFilter);

// Sets the password of the user `number`, or makes the number a user who
// is not a manager. Throws db::DbError.
void SaveUser(Session& session, const QString& number, const QString& password);

// Removes the user row of `number`; the user's grants stay. False when the
// number is no user (nothing written). Throws db::DbError.
bool DeleteUser(Session& session, const QString& number);

} // namespace keldan::core

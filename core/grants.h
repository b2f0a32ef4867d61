#pragma once
// Program grants of the company in the management context: the system and
// user lists, the programs of a system and the grants of a user, and the
// two batches that grant, change or revoke rights, each in one transaction.

#include "data/recordset.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace keldan::core {

class Session;

// "code : name" of every system, in code order. Throws db::DbError.
QStringList GrantSystemList(Session& session);

// "ID : name" of every user of the company who is not a manager ("관리자"
// for a user without an employee row), ordered by name. Throws db::DbError.
QStringList GrantUserList(Session& session);

// The programs in use of the system `sysModule`: 0 (an empty tick box),
// program ID and name. Throws db::DbError.
std::unique_ptr<db::Recordset> OpenSystemPrograms(Session& session, const QString& sysModule);

// The grants of the user `sawon` on programs in use of every system: 0,
// program ID, name and the five rights ('N' for NULL). Throws db::DbError.
std::unique_ptr<db::Recordset> OpenUserGrants(Session& session, const QString& sawon);

// The five rights, each 'Y' or 'N'.
struct Rights {
    QString save, remove, query, print, process;
    bool none() const;
};

struct BatchResult {
    enum class Outcome {
        Stored,
        // A ticked grant was not found for the user: nothing is stored.
        NoProgram,
        // A statement failed: nothing is stored.
        Failed,
        // The commit was refused: nothing is stored.
        CommitFailed,
    };
    Outcome outcome = Outcome::Stored;
    // The database's description of the failure (Failed, CommitFailed).
    QString error;
    // When the roll-back failed as well nobody can say what the server
    // kept: then this is true and `rollbackError` its description.
    bool rollbackFailed = false;
    QString rollbackError;
};

// Gives `rights` to the user `sawon` on every program of `programIds`,
// creating the grant or overwriting it. `beforeCommit` runs once all rows
// are written, inside the transaction (a refill then shows what is
// written); it must not throw.
BatchResult GrantRights(Session& session, const QString& sawon, const QStringList& programIds, const Rights& rights,
                        const std::function<void()>& beforeCommit);

// Gives every grant of `programIds` of the user `sawon` the `rights`, or
// deletes it when no right is given. A grant that is not there stops the
// batch (NoProgram). `beforeCommit` as for GrantRights.
BatchResult ChangeRights(Session& session, const QString& sawon, const QStringList& programIds, const Rights& rights,
                         const std::function<void()>& beforeCommit);

} // namespace keldan::core

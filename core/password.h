#pragma once
// The password change of the management context's user: the check of the
// old password against the stored one and the store of the new one.

#include <QString>

namespace keldan::core {

class Session;

enum class OldPasswordCheck {
    NoUser, // no user row for the company and user ID
    Wrong, // the stored password differs from the one typed
    Matches,
};

// Compares `oldPassword` (already in capitals) with the stored password of
// the user in `session.management`, exactly. Throws db::DbError.
OldPasswordCheck CheckOldPassword(Session& session, const QString& oldPassword);

// Stores `newPassword` as it is given for the user in `session.management`.
// Throws db::DbError.
void StorePassword(Session& session, const QString& newPassword);

} // namespace keldan::core

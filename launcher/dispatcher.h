#pragma once
// Opens the management screens by their short names.

#include <QString>

namespace keldan {

namespace core {
class Session;
}

// Shows the screen named "Password", "PgmMng", "PwMng" or "PgmGrant" (exact
// letter case), working on `session`, modally and returns when it is closed; any other name does
// nothing. Each opening creates the screen anew and its close destroys it.
// A run-time failure is shown in the plain error box and the program stays
// usable.
void OpenScreen(core::Session& session, const QString& name);

} // namespace keldan

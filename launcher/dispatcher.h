#pragma once
// Opens the management screens by their short names.

#include <QString>

namespace keldan {

// Shows the screen named "Password", "PgmMng", "PwMng" or "PgmGrant" (exact
// letter case) modally and returns when it is closed; any other name does
// nothing. Each opening creates the screen anew and its close destroys it.
// A run-time failure is shown in the plain error box and the program stays
// usable.
void OpenScreen(const QString& name);

} // namespace keldan

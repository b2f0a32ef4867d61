#pragma once
// The one rule for a name that becomes a file or folder name: a server
// address, a database name, a system code as a module file.

#include <QString>

namespace keldan::files {

// A name that stays one entry inside its folder: not empty, not "." or
// "..", and without "/", "\" (a folder separator where the suite comes
// from) or NUL.
bool isSafeName(const QString& name);

} // namespace keldan::files

#pragma once
// Folders that hold what the user runs or what only the user may read:
// the module folder, the embedded servers and their root. Another account
// that can write into such a folder can put its own program where the
// launcher starts one, whatever the umask was when it was made.

#include <QByteArray>

namespace keldan::files {

// Creates `path` and each missing parent, every folder made with mode 0700
// whatever the umask; existing folders are left as they are. False when a
// part cannot be made or is not a folder.
bool makePrivateFolders(const QByteArray& path);

// True when the folder `path` is this user's (or root's) and no one else
// may write into it. One of the user's own that group or others may write
// into is made theirs alone first; one of another account, or of root but
// writable by others, is refused. Links are followed: what counts is the
// folder the path leads to.
bool trustedFolder(const QByteArray& path);

} // namespace keldan::files

#pragma once
// Replacing a file with a copy of another, whole or not at all: the module
// refresh copies a module from the share into the module folder with it,
// keldan-demo the module program onto the share.
//
// A copy in progress is a file beside the target:
//   <target name>.keldan-<host>-<pid>-<six characters>
// On most file systems it has no name until it is complete, and gets one
// only for the rename over the target; elsewhere it is named from the
// start. A process killed with SIGKILL, or a machine that loses power, can
// leave it behind; removeAbandonedCopies() removes it later.

#include <QByteArray>
#include <QString>

#include <functional>

#include <sys/stat.h>

namespace keldan::files {

// Asked about the opened source (its path and what fstat() says of it)
// before anything is written; false fails the copy.
using SourceCheck = std::function<bool(const QByteArray& sourcePath, const struct stat& opened)>;

// Replaces `target` with a copy of the regular file `source` that carries
// the source's times and whose mode is the source's, writable by its owner
// and executable by whoever may read it. A failed or interrupted copy leaves
// the old target as it was, and a running program can be replaced: it
// keeps its own, now unnamed, file. The copy is on the disk before it takes
// the target's name, and the folder after: a power cut leaves the old
// target or the whole new one, never an empty or partial file. A source that changes while it is copied (its
// size, modification or change time) fails the copy. SIGTERM and SIGINT arriving while the
// temporary copy has a name remove it before they end the process. On
// failure `error`, when given, gets the system's error text.
bool replaceWithCopy(const QString& source, const QString& target, const SourceCheck& acceptSource = {},
                     QString* error = nullptr);

// Removes from `folder` the abandoned temporary copies made for the file
// `fileName`; other files' copies and every other file are left alone. A
// copy of this machine is abandoned when its process is gone (or the
// machine started since); one of another machine, or without an owner,
// after ten minutes without change.
void removeAbandonedCopies(const QByteArray& folder, const QByteArray& fileName);

// Seams for tests: whether the copy may use an unnamed temporary file
// (when not, it takes the path of file systems without them), and a call
// made as soon as the temporary copy has a name.
void setUnnamedTemporaryFiles(bool allowed);
void setTemporaryCopyHook(void (*hook)());

// Seam for tests: the system calls that put the copy on the disk and give
// it its name, in the order the copy makes them. Null members, or a null
// table, stand for the system's own.
struct DiskCalls {
    int (*fsync)(int fd) = nullptr; // of the copy, then of the folder
    int (*rename)(const char* from, const char* to) = nullptr;
};
void setDiskCalls(const DiskCalls* calls);

} // namespace keldan::files

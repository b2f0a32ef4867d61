/*
 * Makes folder chains with owner-only rights and vets a folder's owner and write bits, tightening
 * the user's own folder when others may write into it.
 */
#include "files/folders.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace keldan::files {

namespace {

bool isFolder(const QByteArray& path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

bool makePrivateFolders(const QByteArray& path)
{
    if (path.isEmpty())
        return false;
    if (isFolder(path))
        return true;
    // Each prefix before a slash, then the whole path, is made in turn: for "a/b" the loop tries
    // "a", then "a/b".
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        const QByteArray part = path.left(i);
        if (::mkdir(part.constData(), 0700) == 0) {
            // The umask may have taken rights from the owner too.
            if (::chmod(part.constData(), 0700) != 0)
                return false;
        } else if (errno != EEXIST) {
            return false;
        }
    }
    // A file standing in the way fails mkdir with EEXIST, so this check is what refuses it.
    return isFolder(path);
}

bool trustedFolder(const QByteArray& path)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    const uid_t me = ::geteuid();
    if (st.st_uid != me && st.st_uid != 0)
        return false;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return true;
    if (st.st_uid != me)
        return false;
    // Clears only the group and other write bits, keeping every other mode bit.
    return ::chmod(path.constData(), (st.st_mode & 07777) & ~mode_t(S_IWGRP | S_IWOTH)) == 0;
}

} // namespace keldan::files

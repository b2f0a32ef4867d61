#include "files/atomiccopy.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace keldan::files {

namespace {

class FdCloser {
public:
    explicit FdCloser(int fd) : m_fd(fd) {}
    ~FdCloser() { ::close(m_fd); }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

private:
    int m_fd;
};

bool writeAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// Copies from the current offset of `in` to its end, counting the bytes
// in `copied`. The kernel copies in place when it can; otherwise, or after
// a partial in-kernel copy, the rest goes through a buffer.
bool copyContents(int in, int out, off_t* copied)
{
    constexpr size_t kPiece = 8 << 20;
    *copied = 0;
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kPiece, 0);
        if (n == 0)
            return true;
        if (n > 0) {
            *copied += n;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != ENOSYS && errno != EXDEV && errno != EINVAL && errno != EOPNOTSUPP)
            return false;
        break;
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!writeAll(out, buffer.constData(), n))
            return false;
        *copied += n;
    }
}

// A source rewritten while it was copied (in place, keeping its time
// stamp, or cut short) gives a torn copy: its size, modification and
// change times must be those it had when it was opened, and every byte of
// that size must have been copied.
bool sameSource(int in, const struct stat& opened, off_t copied)
{
    struct stat now;
    if (::fstat(in, &now) != 0)
        return false;
    return copied == opened.st_size && now.st_size == opened.st_size && now.st_mtim.tv_sec == opened.st_mtim.tv_sec
           && now.st_mtim.tv_nsec == opened.st_mtim.tv_nsec && now.st_ctim.tv_sec == opened.st_ctim.tv_sec
           && now.st_ctim.tv_nsec == opened.st_ctim.tv_nsec;
}

// A copy unchanged for this long is no longer being written: a copy in
// progress changes with every piece it receives.
constexpr time_t kAbandonedAfter = 10 * 60;

bool g_unnamedTemporaryFiles = true;
void (*g_temporaryCopyHook)() = nullptr;
const DiskCalls* g_diskCalls = nullptr;

int flushToDisk(int fd)
{
    int rc;
    do {
        rc = g_diskCalls && g_diskCalls->fsync ? g_diskCalls->fsync(fd) : ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

int renameFile(const char* from, const char* to)
{
    return g_diskCalls && g_diskCalls->rename ? g_diskCalls->rename(from, to) : ::rename(from, to);
}

// After the rename, the folder's new entry goes to the disk too. A folder
// that cannot be flushed (some file systems refuse it) leaves the copy as
// good as the file system makes it: the old module or the whole new one.
void flushFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    flushToDisk(fd);
    ::close(fd);
}

// This machine's name as it may stand in a file name: the target folder can
// lie in a home folder that several machines share.
QByteArray hostTag()
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == 0)
        return QByteArrayLiteral("localhost");
    QByteArray tag;
    for (const char* c = host; *c && tag.size() < 64; ++c)
        tag += (std::isalnum(static_cast<unsigned char>(*c)) || *c == '.' || *c == '-' || *c == '_') ? *c : '_';
    return tag;
}

QByteArray temporaryPrefix(const QByteArray& fileName)
{
    return fileName + ".keldan-";
}

QByteArray ownTemporaryName(const QByteArray& target, const QByteArray& last6)
{
    return temporaryPrefix(target) + hostTag() + '-' + QByteArray::number(::getpid()) + '-' + last6;
}

QByteArray sixRandomCharacters()
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray out(6, Qt::Uninitialized);
    for (char& c : out)
        c = kAlphabet[QRandomGenerator::global()->bounded(int(sizeof kAlphabet - 1))];
    return out;
}

struct CopyOwner {
    QByteArray host;
    pid_t pid = 0;
};

// The owner named by what follows the prefix: "<host>-<pid>-<6 characters>".
// False for names that carry no owner (those of earlier versions).
bool ownerOf(const QByteArray& rest, CopyOwner* owner)
{
    if (rest.size() < 10 || rest[rest.size() - 7] != '-')
        return false;
    const QByteArray head = rest.left(rest.size() - 7);
    const qsizetype dash = head.lastIndexOf('-');
    const QByteArray digits = head.mid(dash + 1);
    if (dash <= 0 || digits.isEmpty() || digits.size() > 9)
        return false;
    for (char c : digits)
        if (c < '0' || c > '9')
            return false;
    owner->host = head.left(dash);
    owner->pid = pid_t(digits.toLong());
    return owner->pid > 0;
}

time_t bootTime()
{
    struct timespec now, up;
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || ::clock_gettime(CLOCK_BOOTTIME, &up) != 0)
        return 0;
    return now.tv_sec - up.tv_sec;
}

// A copy of this machine is abandoned when its process is gone, or when
// it dates from before the machine's start (its process id now belongs to
// someone else). A copy of another machine, or without an owner, is
// judged by its age alone, as its process cannot be asked.
bool abandoned(const QByteArray& rest, const struct stat& st, const QByteArray& host, time_t now, time_t boot)
{
    CopyOwner owner;
    if (ownerOf(rest, &owner) && owner.host == host) {
        // This process has no copy in progress while it cleans up: one under
        // its own id was left by an earlier process that had the same id.
        if (owner.pid == ::getpid() || st.st_ctim.tv_sec + 2 < boot)
            return true;
        return ::kill(owner.pid, 0) != 0 && errno == ESRCH;
    }
    return now - st.st_ctim.tv_sec >= kAbandonedAfter;
}

// The named temporary copy, while there is one, for the signal handler
// (which may only use what is safe in a handler: a fixed buffer and
// unlink).
char g_temporaryPath[PATH_MAX];
volatile sig_atomic_t g_temporaryNamed = 0;

void removeTemporaryCopyAndEnd(int signalNumber)
{
    if (g_temporaryNamed)
        ::unlink(g_temporaryPath);
    // The action went back to the default on entry: the signal now ends
    // the process as it would have without this handler.
    ::raise(signalNumber);
}

// While a copy is made, SIGTERM and SIGINT remove its named temporary file
// before they end the process. A signal that the program ignores or
// handles itself is left as it is.
class TemporaryCopyGuard {
public:
    TemporaryCopyGuard()
    {
        struct sigaction action {};
        action.sa_handler = removeTemporaryCopyAndEnd;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        for (int i = 0; i < 2; ++i) {
            struct sigaction old {};
            m_installed[i] = ::sigaction(kSignals[i], nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO)
                             && old.sa_handler == SIG_DFL && ::sigaction(kSignals[i], &action, nullptr) == 0;
        }
    }
    ~TemporaryCopyGuard()
    {
        forget();
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        for (int i = 0; i < 2; ++i)
            if (m_installed[i])
                ::sigaction(kSignals[i], &byDefault, nullptr);
    }
    TemporaryCopyGuard(const TemporaryCopyGuard&) = delete;
    TemporaryCopyGuard& operator=(const TemporaryCopyGuard&) = delete;

    // Set before the file is created: a signal in between removes a name
    // that only this process uses.
    bool setPath(const QByteArray& path)
    {
        if (size_t(path.size()) >= sizeof g_temporaryPath)
            return false;
        g_temporaryNamed = 0;
        std::memcpy(g_temporaryPath, path.constData(), size_t(path.size()) + 1);
        g_temporaryNamed = 1;
        return true;
    }
    static char* path() { return g_temporaryPath; }
    void forget() { g_temporaryNamed = 0; }

private:
    static constexpr int kSignals[2] = {SIGTERM, SIGINT};
    bool m_installed[2] = {false, false};
};

// Writes to a temporary file beside the target and renames it over the
// target at the end. False with errno set.
bool copy(const QString& source, const QString& target, const SourceCheck& acceptSource)
{
    // Non-blocking: a FIFO lying on the share must fail the copy, not hang
    // the launch.
    const QByteArray sourceName = QFile::encodeName(source);
    const int in = ::open(sourceName.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return false;
    FdCloser closeIn(in);
    struct stat st;
    if (::fstat(in, &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    if (acceptSource && !acceptSource(sourceName, st)) {
        errno = EACCES;
        return false;
    }

    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    const QByteArray finalName = QFile::encodeName(target);
    QByteArray tempName;
    TemporaryCopyGuard guard;
    bool named = false;
    int fd = -1;
    // Where it can, the copy is born unnamed in the target's folder: if
    // anything fails, or the process dies on the way, it vanishes with its
    // descriptor. It is given a name only when complete.
    if (g_unnamedTemporaryFiles)
        fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 && (!g_unnamedTemporaryFiles || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a named one, removed on
        // failure and on SIGTERM and SIGINT.
        if (!guard.setPath(ownTemporaryName(finalName, "XXXXXX"))) {
            errno = ENAMETOOLONG;
            return false;
        }
        fd = ::mkostemp(TemporaryCopyGuard::path(), O_CLOEXEC);
        if (fd < 0) {
            guard.forget();
            return false;
        }
        tempName = TemporaryCopyGuard::path();
        named = true;
        if (g_temporaryCopyHook)
            g_temporaryCopyHook();
    }
    if (fd < 0)
        return false;
    FdCloser closeOut(fd);
    auto fail = [&] {
        const int cause = errno;
        if (named)
            ::unlink(tempName.constData());
        guard.forget();
        errno = cause;
        return false;
    };
    off_t copied = 0;
    if (!copyContents(in, fd, &copied))
        return fail();
    if (!sameSource(in, st, copied)) {
        errno = ESTALE;
        return fail();
    }

    // Whoever may read the copy may run it.
    mode_t mode = (st.st_mode & 0777) | S_IRUSR | S_IWUSR;
    mode |= (mode & 0444) >> 2;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::fchmod(fd, mode) != 0 || ::futimens(fd, times) != 0)
        return fail();

    // On the disk before it has the target's name, times and mode included
    // (fsync, not fdatasync): the refresh decides by the time stamp, so a
    // module whose data were lost in a power cut while its stamp survived
    // would never be copied again.
    if (flushToDisk(fd) != 0)
        return fail();
    if (!named) {
        const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(fd);
        for (int attempt = 0; attempt < 8 && !named; ++attempt) {
            if (!guard.setPath(ownTemporaryName(finalName, sixRandomCharacters()))) {
                errno = ENAMETOOLONG;
                return fail();
            }
            tempName = TemporaryCopyGuard::path();
            if (::linkat(AT_FDCWD, procPath.constData(), AT_FDCWD, tempName.constData(), AT_SYMLINK_FOLLOW) == 0)
                named = true;
            else if (errno != EEXIST)
                return fail();
        }
        if (!named)
            return fail();
        if (g_temporaryCopyHook)
            g_temporaryCopyHook();
    }
    if (renameFile(tempName.constData(), finalName.constData()) != 0)
        return fail();
    guard.forget();
    flushFolder(folder);
    return true;
}

} // namespace

bool replaceWithCopy(const QString& source, const QString& target, const SourceCheck& acceptSource, QString* error)
{
    if (copy(source, target, acceptSource))
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

void removeAbandonedCopies(const QByteArray& folder, const QByteArray& fileName)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const QByteArray prefix = temporaryPrefix(fileName);
    const QByteArray host = hostTag();
    const time_t now = ::time(nullptr);
    const time_t boot = bootTime();
    const int dirFd = ::dirfd(dir);
    while (const struct dirent* entry = ::readdir(dir)) {
        const size_t length = std::strlen(entry->d_name);
        if (length <= size_t(prefix.size()) || std::memcmp(entry->d_name, prefix.constData(), prefix.size()) != 0)
            continue;
        struct stat st;
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (abandoned(QByteArray(entry->d_name + prefix.size()), st, host, now, boot))
            ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

void setUnnamedTemporaryFiles(bool allowed)
{
    g_unnamedTemporaryFiles = allowed;
}

void setTemporaryCopyHook(void (*hook)())
{
    g_temporaryCopyHook = hook;
}

void setDiskCalls(const DiskCalls* calls)
{
    g_diskCalls = calls;
}

} // namespace keldan::files

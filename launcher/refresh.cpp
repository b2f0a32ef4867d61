#include "launcher/refresh.h"

#include "data/connection.h"
#include "data/databasemodules.h"
#include "data/prompter.h"
#include "engine/server.h"
#include "launcher/globalum.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keldan {

namespace {

const QString kSystemError = QStringLiteral("System Error");
const QString kCopyFailed = QStringLiteral("실행모듈 복사를 하지 못했습니다! 전산실 확인요망");

QString systemError(const QString& path, int errorNumber)
{
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errorNumber)));
}

// A name that stays one entry inside its folder.
bool namesOneEntry(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// Called twice a launch; written out by hand, as printf-style formatting
// costs about as much as the two file lookups.
QString formatStamp(const struct stat& st)
{
    struct tm local;
    if (!localtime_r(&st.st_mtim.tv_sec, &local))
        return QString();
    const int year = local.tm_year + 1900;
    if (year < 0 || year > 9999)
        return QString::asprintf("%d-%02d-%02d %02d:%02d:%02d", year, local.tm_mon + 1, local.tm_mday,
                                 local.tm_hour, local.tm_min, local.tm_sec);
    char text[19];
    auto put = [&text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = char('0' + value % 10);
    };
    put(0, year, 4);
    text[4] = '-';
    put(5, local.tm_mon + 1, 2);
    text[7] = '-';
    put(8, local.tm_mday, 2);
    text[10] = ' ';
    put(11, local.tm_hour, 2);
    text[13] = ':';
    put(14, local.tm_min, 2);
    text[16] = ':';
    put(17, local.tm_sec, 2);
    return QString::fromLatin1(text, sizeof text);
}

// The stamp of the local copy, empty when there is none: only a regular file
// that is not hidden counts, as the lookup of a module's normal files finds it.
QString localStamp(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (path.mid(slash + 1).startsWith(QLatin1Char('.')))
        return QString();
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return QString();
    return formatStamp(st);
}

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

// Copies from the current offset of `in` to its end. The kernel copies
// in place when it can; otherwise, or after a partial in-kernel copy, the
// rest goes through a buffer.
bool copyContents(int in, int out)
{
    constexpr size_t kPiece = 8 << 20;
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kPiece, 0);
        if (n == 0)
            return true;
        if (n > 0)
            continue;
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
    }
}

// ---- the share's own files --------------------------------------------------

// The folder's real path with a trailing "/", links resolved.
bool canonicalFolder(const QString& folder, QByteArray* real)
{
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(folder).constData(), resolved))
        return false;
    *real = QByteArray(resolved);
    if (!real->endsWith('/'))
        *real += '/';
    return true;
}

// A share entry may be a link, as long as it leads to a file of the share:
// a link to a file elsewhere would hand whatever it names, a private file
// of the user included, to the launch as a module. `opened`, when given,
// is the file actually opened; it must be the one the path resolves to.
bool insideShare(const QByteArray& entry, const QByteArray& shareRoot, const struct stat* opened)
{
    char resolved[PATH_MAX];
    if (!::realpath(entry.constData(), resolved))
        return false;
    if (std::strncmp(resolved, shareRoot.constData(), size_t(shareRoot.size())) != 0)
        return false;
    if (!opened)
        return true;
    struct stat st;
    return ::stat(resolved, &st) == 0 && st.st_dev == opened->st_dev && st.st_ino == opened->st_ino;
}

// ---- where the modules run from -------------------------------------------

bool isFolder(const QByteArray& path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool rootCanCreateFilesIn(const QByteArray& path);

// Whether this user can create files in `folder`. The permission check
// answers for ordinary users, read-only file systems included; root passes
// it everywhere, /proc too, so for root a file is really made.
bool canCreateFilesIn(const QString& folder)
{
    // The trailing "/" makes a file in the folder's place fail the check.
    QByteArray path = QFile::encodeName(folder);
    if (!path.endsWith('/'))
        path += '/';
    if (::faccessat(AT_FDCWD, path.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return false;
    if (::geteuid() != 0)
        return true;
    // The answer for root is kept for the run: making a file costs as much
    // as the rest of a refresh that finds equal stamps.
    static QByteArray probed;
    static bool probedResult = false;
    if (path == probed)
        return probedResult;
    probed = path;
    probedResult = rootCanCreateFilesIn(path);
    return probedResult;
}

bool rootCanCreateFilesIn(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // Never named: it is gone with its descriptor.
        ::close(fd);
        return true;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return false;
    // A file system without unnamed files: a named probe, gone at once.
    QByteArray probe = path + "/.keldan-probe-XXXXXX";
    const int named = ::mkostemp(probe.data(), O_CLOEXEC);
    if (named < 0)
        return false;
    ::close(named);
    ::unlink(probe.constData());
    return true;
}

// Creates the folder and its missing parents, each readable by its owner
// only. An existing folder keeps its mode.
bool makePrivateFolder(const QByteArray& path)
{
    if (isFolder(path))
        return true;
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        if (::mkdir(path.left(i).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return isFolder(path);
}

// ---- temporary copies -------------------------------------------------------
//
// A copy in progress is a file beside the module:
//   <code>.exe.keldan-<host>-<pid>-<six characters>
// On most file systems it has no name until it is complete, and gets one
// only for the rename over the module; elsewhere it is named from the
// start. A launcher killed with SIGKILL, or a machine that loses power,
// can leave it behind; the next refresh of that module removes it.

// A copy unchanged for this long is no longer being written: a copy in
// progress changes with every piece it receives.
constexpr time_t kAbandonedAfter = 10 * 60;

bool g_unnamedTemporaryFiles = true;
void (*g_temporaryCopyHook)() = nullptr;

// This machine's name as it may stand in a file name: the module folder can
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

QByteArray temporaryPrefix(const QByteArray& moduleName)
{
    return moduleName + ".keldan-";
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
// False for names that carry no owner (those of earlier launchers).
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

// A copy of this machine is abandoned when its launcher is gone, or when
// it dates from before the machine's start (its process id now belongs to
// someone else). A copy of another machine, or without an owner, is
// judged by its age alone, as its launcher cannot be asked.
bool abandoned(const QByteArray& rest, const struct stat& st, const QByteArray& host, time_t now, time_t boot)
{
    CopyOwner owner;
    if (ownerOf(rest, &owner) && owner.host == host) {
        // This launcher has no copy in progress while it cleans up: one under
        // its own id was left by an earlier process that had the same id.
        if (owner.pid == ::getpid() || st.st_ctim.tv_sec + 2 < boot)
            return true;
        return ::kill(owner.pid, 0) != 0 && errno == ESRCH;
    }
    return now - st.st_ctim.tv_sec >= kAbandonedAfter;
}

// Removes the abandoned temporary copies of one module from `folder`.
// Other modules' copies, and every other file, are left alone.
void removeAbandonedCopies(const QByteArray& folder, const QByteArray& moduleName)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const QByteArray prefix = temporaryPrefix(moduleName);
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
    // the launcher as it would have without this handler.
    ::raise(signalNumber);
}

// While a copy is made, SIGTERM and SIGINT remove its named temporary file
// before they end the launcher. A signal that the program ignores or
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

// Replaces `target` with a copy of `source` that carries the source's
// times and is executable. The copy is written to a temporary file beside
// the target and renamed over it at the end, so a failed or interrupted
// copy leaves the old module as it was, and a running module can be
// replaced: it keeps its own, now unnamed, file.
bool copyModule(const QString& source, const QByteArray& shareRoot, const QString& target)
{
    // Non-blocking: a FIFO lying on the share must fail the copy, not hang
    // the launch.
    const QByteArray sourceName = QFile::encodeName(source);
    const int in = ::open(sourceName.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return false;
    FdCloser closeIn(in);
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // The entry was checked before; a link swapped since must not slip in.
    if (!insideShare(sourceName, shareRoot, &st))
        return false;

    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    const QByteArray finalName = QFile::encodeName(target);
    QByteArray tempName;
    TemporaryCopyGuard guard;
    bool named = false;
    int fd = -1;
    // Where it can, the copy is born unnamed in the target's folder: if
    // anything fails, or the launcher dies on the way, it vanishes with its
    // descriptor. It is given a name only when complete.
    if (g_unnamedTemporaryFiles)
        fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 && (!g_unnamedTemporaryFiles || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a named one, removed on
        // failure and on SIGTERM and SIGINT.
        if (!guard.setPath(ownTemporaryName(finalName, "XXXXXX")))
            return false;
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
        if (named)
            ::unlink(tempName.constData());
        guard.forget();
        return false;
    };
    if (!copyContents(in, fd))
        return fail();

    // Whoever may read the module may run it.
    mode_t mode = (st.st_mode & 0777) | S_IRUSR | S_IWUSR;
    mode |= (mode & 0444) >> 2;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::fchmod(fd, mode) != 0 || ::futimens(fd, times) != 0)
        return fail();

    // Not forced to the disk: the file system orders a replacing rename
    // after the data, as it does for every program installed by copying.
    if (!named) {
        const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(fd);
        for (int attempt = 0; attempt < 8 && !named; ++attempt) {
            if (!guard.setPath(ownTemporaryName(finalName, sixRandomCharacters())))
                return fail();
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
    if (::rename(tempName.constData(), finalName.constData()) != 0)
        return fail();
    guard.forget();
    return true;
}

} // namespace

QString shareFolder(QString* error)
{
    QString root = qEnvironmentVariable("KELDAN_SHARES");
    if (root.isEmpty()) {
        db::EngineKind kind;
        QString engineError;
        if (!db::engineFromEnvironment(&kind, &engineError)) {
            if (error)
                *error = engineError;
            return QString();
        }
        root = kind == db::EngineKind::Embedded ? engine::ServerAdmin::serversRoot()
                                                : QStringLiteral("/mnt/keldan");
    }
    if (!namesOneEntry(DbServerIP)) {
        if (error)
            *error = QStringLiteral("The server address \"%1\" cannot name a module share.").arg(DbServerIP);
        return QString();
    }
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root + DbServerIP + QLatin1String("/exe/");
}

bool fileStamp(const QString& path, QString* stamp, QString* error)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        if (error)
            *error = systemError(path, errno);
        return false;
    }
    // An empty stamp would pass for an absent local copy.
    *stamp = formatStamp(st);
    if (stamp->isEmpty()) {
        if (error)
            *error = systemError(path, EOVERFLOW);
        return false;
    }
    return true;
}

QString moduleFolder()
{
    const QString configured = qEnvironmentVariable("KELDAN_MODULES");
    if (!configured.isEmpty())
        return QDir::cleanPath(QFileInfo(configured).absoluteFilePath()) + QLatin1Char('/');
    if (!ExeFolder.isEmpty() && canCreateFilesIn(ExeFolder))
        return ExeFolder;
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QLatin1String("/.local/share");
    return data + QLatin1String("/keldan/modules/");
}

void setUnnamedTemporaryFiles(bool allowed)
{
    g_unnamedTemporaryFiles = allowed;
}

void setTemporaryCopyHook(void (*hook)())
{
    g_temporaryCopyHook = hook;
}

bool RefreshModule()
{
    QString error;
    const QString folder = shareFolder(&error);
    if (folder.isEmpty()) {
        prompter().MsgBox(error);
        return false;
    }
    // The code comes from the registry of systems; it must not lead the
    // copy out of the module folder.
    if (!namesOneEntry(SelSysCode)) {
        prompter().MsgBox(QStringLiteral("The system code \"%1\" cannot name a module file.").arg(SelSysCode));
        return false;
    }
    const QString fileName = SelSysCode + QLatin1String(".exe");
    const QString shareFile = folder + fileName;

    QString shareStamp;
    if (!fileStamp(shareFile, &shareStamp, &error)) {
        prompter().MsgBox(error);
        return false;
    }
    auto copyFailed = [] {
        prompter().MsgBox(kCopyFailed, Prompter::Critical, kSystemError);
        return false;
    };
    // Only a link can lead out of the share: the entry is a name in the
    // share folder, whatever that folder itself resolves to.
    QByteArray shareRoot;
    struct stat entry;
    const QByteArray shareEntry = QFile::encodeName(shareFile);
    if (::lstat(shareEntry.constData(), &entry) != 0
        || (S_ISLNK(entry.st_mode)
            && (!canonicalFolder(folder, &shareRoot) || !insideShare(shareEntry, shareRoot, nullptr))))
        return copyFailed();

    const QString modules = moduleFolder();
    const QByteArray modulesPath = QFile::encodeName(modules);
    if (modules != ExeFolder && !makePrivateFolder(modulesPath))
        return copyFailed();
    ModuleFolder = modules;
    // Once a run for a module whose copy is up to date (a launcher refreshes
    // once; the scan costs more than the rest of such a refresh), and before
    // every copy.
    static QString cleaned;
    const QString localFile = modules + fileName;
    const bool upToDate = shareStamp == localStamp(localFile);
    if (!upToDate || cleaned != localFile) {
        removeAbandonedCopies(modulesPath, QFile::encodeName(fileName));
        cleaned = localFile;
    }
    if (upToDate)
        return true;
    if ((shareRoot.isEmpty() && !canonicalFolder(folder, &shareRoot)) || !copyModule(shareFile, shareRoot, localFile))
        return copyFailed();
    return true;
}

} // namespace keldan

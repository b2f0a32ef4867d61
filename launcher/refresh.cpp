#include "launcher/refresh.h"

#include "data/connection.h"
#include "data/databasemodules.h"
#include "data/prompter.h"
#include "engine/server.h"
#include "launcher/globalum.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <ctime>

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

// Replaces `target` with a copy of `source` that carries the source's
// times and is executable. The copy is written to a temporary file beside
// the target and renamed over it at the end, so a failed or interrupted
// copy leaves the old module as it was, and a running module can be
// replaced: it keeps its own, now unnamed, file.
bool copyModule(const QString& source, const QString& target)
{
    // Non-blocking: a FIFO lying on the share must fail the copy, not hang
    // the launch.
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return false;
    FdCloser closeIn(in);
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode))
        return false;

    // The copy is born unnamed in the target's folder: if anything fails, or
    // the launcher dies on the way, it vanishes with its descriptor and the
    // old module stays as it was. It is given a name only when complete, and
    // that name is renamed over the module.
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    const QByteArray finalName = QFile::encodeName(target);
    QByteArray tempName = finalName + ".keldan-XXXXXX";
    bool named = false;
    int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a named one, removed on failure.
        fd = ::mkostemp(tempName.data(), O_CLOEXEC);
        named = fd >= 0;
    }
    if (fd < 0)
        return false;
    FdCloser closeOut(fd);
    auto fail = [&] {
        if (named)
            ::unlink(tempName.constData());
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
        tempName = finalName + ".keldan-" + QByteArray::number(::getpid());
        const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(fd);
        ::unlink(tempName.constData());
        if (::linkat(AT_FDCWD, procPath.constData(), AT_FDCWD, tempName.constData(), AT_SYMLINK_FOLLOW) != 0)
            return false;
        named = true;
    }
    if (::rename(tempName.constData(), finalName.constData()) != 0)
        return fail();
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

bool RefreshModule()
{
    QString error;
    const QString folder = shareFolder(&error);
    if (folder.isEmpty()) {
        prompter().MsgBox(error);
        return false;
    }
    // The code comes from the registry of systems; it must not lead the
    // copy out of the launcher's folder.
    if (!namesOneEntry(SelSysCode)) {
        prompter().MsgBox(QStringLiteral("The system code \"%1\" cannot name a module file.").arg(SelSysCode));
        return false;
    }
    const QString fileName = SelSysCode + QLatin1String(".exe");
    const QString shareFile = folder + fileName;
    const QString localFile = ExeFolder + fileName;

    QString shareStamp;
    if (!fileStamp(shareFile, &shareStamp, &error)) {
        prompter().MsgBox(error);
        return false;
    }
    if (shareStamp == localStamp(localFile))
        return true;

    if (!copyModule(shareFile, localFile)) {
        prompter().MsgBox(kCopyFailed, Prompter::Critical, kSystemError);
        return false;
    }
    return true;
}

} // namespace keldan

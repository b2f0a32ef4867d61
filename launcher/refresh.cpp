#include "launcher/refresh.h"

#include "core/session.h"
#include "files/atomiccopy.h"
#include "files/folders.h"
#include "files/names.h"
#include "widgets/fieldrules.h"
#include "widgets/prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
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

// Called twice a launch; written out by hand, as printf-style formatting
// costs about as much as the two file lookups.
QString formatStamp(const struct stat& st)
{
    struct tm local;
    if (!localtime_r(&st.st_mtim.tv_sec, &local))
        return QString();
    const int year = local.tm_year + 1900;
    if (year < 0 || year > 9999)
        return QString::asprintf("%d-%02d-%02d %02d:%02d:%02d", year, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                 local.tm_min, local.tm_sec);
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

// Creates the folder and its missing parents, each its owner's alone
// whatever the umask. An existing folder keeps its mode.
bool makePrivateFolder(const QByteArray& path)
{
    return files::makePrivateFolders(path);
}

using files::removeAbandonedCopies;

// Replaces `target` with a copy of `source`, whole or not at all. The share
// entry was checked before; a link swapped since must not slip in.
bool copyModule(const QString& source, const QByteArray& shareRoot, const QString& target)
{
    return files::replaceWithCopy(source, target, [&shareRoot](const QByteArray& path, const struct stat& opened) {
        return insideShare(path, shareRoot, &opened);
    });
}

} // namespace

QString shareFolder(const core::Session& session, QString* error)
{
    QString root = session.shareRoot;
    if (root.isEmpty()) {
        if (error)
            *error = session.shareRootError.isEmpty() ? QStringLiteral("No root of the module shares is set.")
                                                      : session.shareRootError;
        return QString();
    }
    // A named instance or a port is no part of the share's name.
    const QString& serverIP = session.settings.serverIP;
    const QString host = serverHost(serverIP);
    if (!files::isSafeName(host)) {
        if (error)
            *error = QStringLiteral("The server address \"%1\" cannot name a module share.").arg(serverIP);
        return QString();
    }
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root + host + QLatin1String("/exe/");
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

QString moduleFolder(const QString& exeFolder)
{
    const QString configured = qEnvironmentVariable("KELDAN_MODULES");
    if (!configured.isEmpty())
        return QDir::cleanPath(QFileInfo(configured).absoluteFilePath()) + QLatin1Char('/');
    if (!exeFolder.isEmpty() && canCreateFilesIn(exeFolder))
        return exeFolder;
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QLatin1String("/.local/share");
    return data + QLatin1String("/keldan/modules/");
}

void setUnnamedTemporaryFiles(bool allowed)
{
    files::setUnnamedTemporaryFiles(allowed);
}

void setTemporaryCopyHook(void (*hook)())
{
    files::setTemporaryCopyHook(hook);
}

bool RefreshModule(core::Session& session, const QString& sysCode)
{
    QString error;
    const QString folder = shareFolder(session, &error);
    if (folder.isEmpty()) {
        showRuntimeError(error);
        return false;
    }
    // The code comes from the registry of systems; it must not lead the
    // copy out of the module folder.
    if (!files::isSafeName(sysCode)) {
        showRuntimeError(
            QStringLiteral("시스템 코드 \"%1\"(으)로는 실행모듈 파일 이름을 만들 수 없습니다.").arg(sysCode));
        return false;
    }
    const QString fileName = sysCode + QLatin1String(".exe");
    const QString shareFile = folder + fileName;

    QString shareStamp;
    if (!fileStamp(shareFile, &shareStamp, &error)) {
        showRuntimeError(error);
        return false;
    }
    auto copyFailed = [] {
        prompter().MsgBox(kCopyFailed, Prompter::Critical, kSystemError);
        return false;
    };
    // Only a link can lead out of the share: the entry is a name in the
    // share folder, whatever that folder itself resolves to.
    // The server's folder above the share holds what is started: another
    // account must not be able to swap the share inside it.
    if (!files::trustedFolder(QFile::encodeName(QDir::cleanPath(folder + QLatin1String("..")))))
        return copyFailed();
    QByteArray shareRoot;
    struct stat entry;
    const QByteArray shareEntry = QFile::encodeName(shareFile);
    if (::lstat(shareEntry.constData(), &entry) != 0
        || (S_ISLNK(entry.st_mode)
            && (!canonicalFolder(folder, &shareRoot) || !insideShare(shareEntry, shareRoot, nullptr))))
        return copyFailed();

    const QString modules = moduleFolder(session.exeFolder);
    const QByteArray modulesPath = QFile::encodeName(modules);
    if (modules != session.exeFolder && !makePrivateFolder(modulesPath))
        return copyFailed();
    // Nothing is started from a folder that another account can fill.
    if (!files::trustedFolder(modulesPath))
        return copyFailed();
    session.moduleFolder = modules;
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

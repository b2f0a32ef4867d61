/*
 * Finds the user's settings file and the site-wide file by the XDG folder rules and reads and
 * writes section/key values in them as INI text through QSettings. Before QSettings opens the user
 * file, storeProblem makes sure the file is regular or absent. If it is not, GetSetting falls back
 * to the default, while hasSetting and SaveSetting throw SettingsError. Writes make the folder and
 * the file owner-only before and after each value is stored. The site file is only read, and each
 * value has a length limit.
 */
#include "data/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace keldan::settings {

QString filePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is ignored. With XDG_CONFIG_HOME unset and home /home/u, the path is
    // /home/u/.config/KELDAN/KELDAN.ini.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QLatin1String("/.config");
    return base + QLatin1String("/KELDAN/KELDAN.ini");
}

QString siteFilePath()
{
    // The first absolute folder of the list; relative entries do not count.
    QString first;
    // With "conf:/opt/xdg:/etc/xdg", the relative "conf" is skipped and /opt/xdg is chosen.
    for (const QString& folder : qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder)) {
            first = folder;
            break;
        }
    }
    if (first.isEmpty())
        first = QStringLiteral("/etc/xdg");
    return first + QLatin1String("/KELDAN/KELDAN.ini");
}

static QString keyPath(const QString& section, const QString& key)
{
    return section + QLatin1Char('/') + key;
}

// QSettings opens a FIFO and waits on it for ever, and reads a device
// without end: only a regular file (or none) is handed to it.
static bool regularOrAbsent(const QString& path)
{
    struct stat st;
    // A missing file, or a path part that is not a folder, counts as absent; any other stat
    // failure, such as a denied search, counts as not regular.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    return S_ISREG(st.st_mode);
}

QString storeProblem()
{
    const QString path = filePath();
    if (regularOrAbsent(path))
        return QString();
    return QStringLiteral("The settings file %1 is not a regular file (a FIFO, a device or a folder); it is not read.")
        .arg(path);
}

QString GetSetting(const QString& section, const QString& key, const QString& defaultValue)
{
    // Reading quietly falls back to the default, whereas hasSetting reports the same problem by
    // throwing.
    if (!storeProblem().isEmpty())
        return defaultValue;
    QSettings store(filePath(), QSettings::IniFormat);
    return store.value(keyPath(section, key), defaultValue).toString();
}

bool hasSetting(const QString& section, const QString& key)
{
    const QString problem = storeProblem();
    if (!problem.isEmpty())
        throw SettingsError(problem);
    QSettings store(filePath(), QSettings::IniFormat);
    return store.contains(keyPath(section, key));
}

static constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

bool protectStore(QString* error)
{
    const QString path = filePath();
    struct stat st;
    // Returns true with nothing to do when the file is missing, is not regular, or already grants
    // no group or other bits. For mode 0644, 0644 & 077 = 044, so it is changed to 0600.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) == 0)
        return true;
    if (::chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR) != 0) {
        if (error)
            *error = QStringLiteral("Cannot make the settings file %1 private: %2.")
                         .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

// The widths of the settings, generously: a login and a database name of
// SQL Server hold 128 characters, a host name 253; a folder 4096.
static qsizetype longestSiteValue(const QString& key)
{
    if (key == QLatin1String("ServerIP"))
        return 255;
    if (key == QLatin1String("UserID") || key == QLatin1String("Password") || key == QLatin1String("Dbname"))
        return 128;
    return 4096;
}

bool readSiteDbInfo(QMap<QString, QString>* values, QString* error)
{
    // readSiteSection can return true and still set a message for a value it left out, so the
    // message is extended on both paths. `error` must not be null.
    if (readSiteSection(QLatin1String(kDbInfo),
                        {QStringLiteral("UserID"), QStringLiteral("Password"), QStringLiteral("ServerIP"),
                         QStringLiteral("Dbname")},
                        values, error)) {
        // A value left out leaves the built-in default in its place.
        if (!error->isEmpty())
            *error += QLatin1String("; the built-in default is used for it.");
        return true;
    }
    *error += QLatin1String("; the built-in connection defaults are used.");
    return false;
}

bool readSiteSection(const QString& section, const QStringList& keys, QMap<QString, QString>* values, QString* error)
{
    values->clear();
    const QString path = siteFilePath();
    // A missing site file is not an error: the result is true, no values, and `error` is
    // untouched.
    if (!QFileInfo::exists(path))
        return true;
    if (!regularOrAbsent(path)) {
        *error = QStringLiteral("The site settings file %1 is not a regular file").arg(path);
        return false;
    }
    // Read only: nothing is ever set on this object, so it never writes.
    const QSettings site(path, QSettings::IniFormat);
    if (site.status() != QSettings::NoError) {
        *error = QStringLiteral("The site settings file %1 %2")
                     .arg(path, site.status() == QSettings::AccessError
                                    ? QStringLiteral("cannot be read")
                                    : QStringLiteral("is not a valid settings file"));
        return false;
    }
    for (const QString& key : keys) {
        const QString at = keyPath(section, key);
        if (!site.contains(at))
            continue;
        // An unquoted comma makes a list of the value; it was one text.
        const QVariant value = site.value(at);
        // Unquoted, "a,b" comes back as the list ("a", "b") and is joined again to "a,b".
        const QString text = value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(','))
                                                                      : value.toString();
        const qsizetype longest = longestSiteValue(key);
        // Each value that is too long replaces the message, so only the last one is reported, and
        // the other keys are still read.
        if (text.size() > longest) {
            *error = QStringLiteral("The site settings file %1 holds a %2 longer than %3 characters; it is left out")
                         .arg(path, key)
                         .arg(longest);
            continue;
        }
        values->insert(key, text);
    }
    return true;
}

// The store holds the database password: the folder and the file are made
// private before the first value reaches the disk.
static void preparePrivateFile(const QString& path)
{
    const QString problem = storeProblem();
    if (!problem.isEmpty())
        throw SettingsError(problem);
    const QFileInfo info(path);
    QDir dir = info.absoluteDir();
    if (!dir.exists()) {
        if (!dir.mkpath(QStringLiteral(".")))
            throw SettingsError(QStringLiteral("Cannot create the settings folder %1.").arg(dir.path()));
        // Only a folder created here is set to 0700; an existing folder keeps its permissions.
        QFile::setPermissions(dir.path(), kOwnerOnly | QFile::ExeOwner);
    }
    if (!info.exists()) {
        // The empty file is created first so that its permissions can be set before QSettings
        // writes the first value into it.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            throw SettingsError(QStringLiteral("Cannot write the settings file %1: %2.").arg(path, f.errorString()));
        f.close();
    }
    // For the current user, ReadUser and WriteUser are the owner bits, so any remaining bit means
    // group or others have access and the mode is reset to 0600.
    if ((QFile::permissions(path) & ~(kOwnerOnly | QFile::ReadUser | QFile::WriteUser)) != 0)
        QFile::setPermissions(path, kOwnerOnly);
}

void SaveSetting(const QString& section, const QString& key, const QString& value)
{
    const QString path = filePath();
    preparePrivateFile(path);
    QSettings store(path, QSettings::IniFormat);
    store.setValue(keyPath(section, key), value);
    // sync writes at once so that a failed write shows in status() here rather than going
    // unnoticed when the object is destroyed.
    store.sync();
    if (store.status() != QSettings::NoError) {
        const QString reason = store.status() == QSettings::AccessError ? QStringLiteral("access denied")
                                                                        : QStringLiteral("the file is damaged");
        throw SettingsError(QStringLiteral("Cannot write the settings file %1: %2.").arg(path, reason));
    }
    // The store rewrites the file through a temporary one; keep it private.
    if ((QFile::permissions(path) & ~(kOwnerOnly | QFile::ReadUser | QFile::WriteUser)) != 0)
        QFile::setPermissions(path, kOwnerOnly);
}

} // namespace keldan::settings

#include "data/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace keldan::settings {

QString filePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QLatin1String("/.config");
    return base + QLatin1String("/KELDAN/KELDAN.ini");
}

static QString keyPath(const QString& section, const QString& key)
{
    return section + QLatin1Char('/') + key;
}

QString GetSetting(const QString& section, const QString& key, const QString& defaultValue)
{
    QSettings store(filePath(), QSettings::IniFormat);
    return store.value(keyPath(section, key), defaultValue).toString();
}

bool hasSetting(const QString& section, const QString& key)
{
    QSettings store(filePath(), QSettings::IniFormat);
    return store.contains(keyPath(section, key));
}

static constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

// The store holds the database password: the folder and the file are made
// private before the first value reaches the disk.
static void preparePrivateFile(const QString& path)
{
    const QFileInfo info(path);
    QDir dir = info.absoluteDir();
    if (!dir.exists()) {
        if (!dir.mkpath(QStringLiteral(".")))
            throw SettingsError(QStringLiteral("Cannot create the settings folder %1.").arg(dir.path()));
        QFile::setPermissions(dir.path(), kOwnerOnly | QFile::ExeOwner);
    }
    if (!info.exists()) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            throw SettingsError(QStringLiteral("Cannot write the settings file %1: %2.").arg(path, f.errorString()));
        f.close();
    }
    if ((QFile::permissions(path) & ~(kOwnerOnly | QFile::ReadUser | QFile::WriteUser)) != 0)
        QFile::setPermissions(path, kOwnerOnly);
}

void SaveSetting(const QString& section, const QString& key, const QString& value)
{
    const QString path = filePath();
    preparePrivateFile(path);
    QSettings store(path, QSettings::IniFormat);
    store.setValue(keyPath(section, key), value);
    store.sync();
    if (store.status() != QSettings::NoError) {
        const QString reason = store.status() == QSettings::AccessError
                                   ? QStringLiteral("access denied")
                                   : QStringLiteral("the file is damaged");
        throw SettingsError(QStringLiteral("Cannot write the settings file %1: %2.").arg(path, reason));
    }
    // The store rewrites the file through a temporary one; keep it private.
    if ((QFile::permissions(path) & ~(kOwnerOnly | QFile::ReadUser | QFile::WriteUser)) != 0)
        QFile::setPermissions(path, kOwnerOnly);
}

} // namespace keldan::settings

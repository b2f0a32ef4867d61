#pragma once
// The per-user settings store of the application KELDAN: an INI file,
// UTF-8, read and written with QSettings at
//   $XDG_CONFIG_HOME/KELDAN/KELDAN.ini   (~/.config/KELDAN/KELDAN.ini)
// The launched modules read the same file. It holds the database password,
// so the file is kept readable by its owner only.
//
// An administrator may set the connection defaults for every user of a
// machine in a site file, which is only ever read:
//   <first folder of $XDG_CONFIG_DIRS>/KELDAN/KELDAN.ini   (/etc/xdg/...)

#include <QMap>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace keldan::settings {

inline constexpr const char* kDbInfo = "DBinfo";
inline constexpr const char* kLogin = "Login";
// The site file's section for what belongs to the machine rather than to a
// user (the database engine, the share root, encryption): read at every
// start, never copied into a user's store.
inline constexpr const char* kSite = "Site";

QString filePath();

// Makes an existing store readable and writable by its owner only (0600),
// as the start-up does before anything is read. False, with the reason in
// `error`, when the mode cannot be changed; an absent store is fine.
bool protectStore(QString* error = nullptr);

// The site file (see above).
QString siteFilePath();

// The DBinfo keys "UserID", "Password", "ServerIP" and "Dbname" that the
// site file holds; a key it lacks is not in `values`. An absent site file
// gives no values. False, with a line naming the file in `error`, when the
// file cannot be read or is not a valid settings file: none of its values
// count then. A value longer than its setting can be is left out, with
// such a line in `error` while the result stays true.
bool readSiteDbInfo(QMap<QString, QString>* values, QString* error);

// The values of `keys` in `section` of the site file, as readSiteDbInfo
// reads them. False, with a line naming the file in `error` (no
// consequence added), when the file cannot be read, is not a regular file
// (never opened then) or is not valid. A value longer than its setting can
// be is left out, with such a line in `error` while the result stays true.
bool readSiteSection(const QString& section, const QStringList& keys, QMap<QString, QString>* values, QString* error);

// A line naming the store when it is there but not a regular file (a
// FIFO, a device, a folder), which is never opened; empty otherwise.
QString storeProblem();

// The stored value, or `defaultValue` when the key is absent or the store
// is not a regular file.
QString GetSetting(const QString& section, const QString& key, const QString& defaultValue);

// Throws SettingsError when the store is not a regular file.
bool hasSetting(const QString& section, const QString& key);

class SettingsError : public std::runtime_error {
public:
    explicit SettingsError(const QString& description)
        : std::runtime_error(description.toStdString()), m_description(description)
    {
    }
    const QString& description() const { return m_description; }

private:
    QString m_description;
};

// Writes one value and flushes it to the file at once. Throws SettingsError
// with a description of the failure when the file cannot be written.
void SaveSetting(const QString& section, const QString& key, const QString& value);

} // namespace keldan::settings

#pragma once
// The per-user settings store of the application KELDAN: an INI file,
// UTF-8, read and written with QSettings at
//   $XDG_CONFIG_HOME/KELDAN/KELDAN.ini   (~/.config/KELDAN/KELDAN.ini)
// The launched modules read the same file. It holds the database password,
// so the file is kept readable by its owner only.

#include <QString>

#include <stdexcept>

namespace keldan::settings {

inline constexpr const char* kDbInfo = "DBinfo";
inline constexpr const char* kLogin = "Login";

QString filePath();

// The stored value, or `defaultValue` when the key is absent.
QString GetSetting(const QString& section, const QString& key, const QString& defaultValue);

bool hasSetting(const QString& section, const QString& key);

class SettingsError : public std::runtime_error {
public:
    explicit SettingsError(const QString& description)
        : std::runtime_error(description.toStdString()), m_description(description) {}
    const QString& description() const { return m_description; }

private:
    QString m_description;
};

// Writes one value and flushes it to the file at once. Throws SettingsError
// with a description of the failure when the file cannot be written.
void SaveSetting(const QString& section, const QString& key, const QString& value);

} // namespace keldan::settings

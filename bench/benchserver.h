#pragma once
// The benchmarks' database: a temporary settings store and embedded server
// with the login sa / tulip and the database OLJHJZN_HH, which the
// launcher's own ConnectDatabase then reaches.

#include "data/settings.h"
#include "engine/server.h"

#include <QString>

namespace keldan::bench {

inline const QString kAddress = QStringLiteral("127.0.0.1");
inline const QString kDatabase = QStringLiteral("OLJHJZN_HH");

// Points the settings store and the servers root into `folder`, creates the
// server with the schema and writes the DBinfo settings for it.
inline bool prepareServer(const QString& folder, QString* error)
{
    using engine::ServerAdmin;
    qputenv("XDG_CONFIG_HOME", (folder + QLatin1String("/config")).toUtf8());
    qputenv("KELDAN_SERVERS", (folder + QLatin1String("/servers")).toUtf8());
    qputenv("KELDAN_ENGINE", "embedded");
    const QString root = ServerAdmin::serversRoot();
    if (!ServerAdmin::createServer(root, kAddress, error)
        || !ServerAdmin::setLogin(root, kAddress, QStringLiteral("sa"), QStringLiteral("tulip"), error)
        || !ServerAdmin::createDatabase(root, kAddress, kDatabase, ServerAdmin::embeddedSchema(), error))
        return false;
    const QString s = QLatin1String(settings::kDbInfo);
    settings::SaveSetting(s, QStringLiteral("UserID"), QStringLiteral("sa"));
    settings::SaveSetting(s, QStringLiteral("Password"), QStringLiteral("tulip"));
    settings::SaveSetting(s, QStringLiteral("ServerIP"), kAddress);
    settings::SaveSetting(s, QStringLiteral("Dbname"), kDatabase);
    return true;
}

// The database file, for opening it directly with SQLite.
inline QByteArray databaseFile()
{
    using engine::ServerAdmin;
    return (ServerAdmin::serverPath(ServerAdmin::serversRoot(), kAddress) + QLatin1Char('/') + kDatabase
            + QLatin1String(".sqlite"))
        .toUtf8();
}

} // namespace keldan::bench

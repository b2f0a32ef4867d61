#include "app/engines.h"

#include "data/dbtypes.h"
#include "data/odbc/odbcbackend.h"
#include "engine/server.h"

namespace keldan::engines {

bool engineFromEnvironment(db::EngineKind* kind, QString* error)
{
    const QString name = qEnvironmentVariable("KELDAN_ENGINE").trimmed().toLower();
    if (name.isEmpty() || name == QLatin1String("embedded")) {
        *kind = db::EngineKind::Embedded;
        return true;
    }
    if (name == QLatin1String("odbc")) {
        *kind = db::EngineKind::Odbc;
        return true;
    }
    if (error)
        *error = QStringLiteral("KELDAN_ENGINE=%1 names no database engine (embedded or odbc).")
                     .arg(qEnvironmentVariable("KELDAN_ENGINE"));
    return false;
}

db::BackendFactory backendFactory(db::EngineKind kind, const QString& embeddedRoot)
{
    switch (kind) {
    case db::EngineKind::Embedded:
        return [embeddedRoot] { return engine::createEmbeddedBackend(embeddedRoot); };
    case db::EngineKind::Odbc:
        return [] { return odbc::createOdbcBackend(); };
    }
    return {};
}

db::BackendFactory backendFactoryFromEnvironment()
{
    db::EngineKind kind;
    QString error;
    if (engineFromEnvironment(&kind, &error))
        return backendFactory(kind);
    return [error]() -> std::unique_ptr<db::Backend> { throw db::DbError(error); };
}

QString defaultShareRoot(db::EngineKind kind)
{
    return kind == db::EngineKind::Embedded ? engine::ServerAdmin::serversRoot() : QStringLiteral("/mnt/keldan");
}

QString shareRootFromEnvironment(QString* error)
{
    const QString shares = qEnvironmentVariable("KELDAN_SHARES");
    if (!shares.isEmpty())
        return shares;
    db::EngineKind kind;
    if (!engineFromEnvironment(&kind, error))
        return QString();
    return defaultShareRoot(kind);
}

} // namespace keldan::engines

/*
 * Chooses the database engine, the module share root and the extra connection options, each from
 * an environment variable first and otherwise from the [Site] section of the administrator's site
 * file. engineFromEnvironment feeds backendFactoryFromEnvironment and, when the site file names no
 * share root, shareRootFromEnvironment. Each read goes through siteValue, which reads the file
 * again on every call, so a site file that cannot be read fails whichever lookup reaches it.
 * Errors come back as one sentence in the caller's `error`. The embedded engine is the default
 * only when nothing names an engine at all.
 */
#include "app/engines.h"

#include "data/dbtypes.h"
#include "data/odbc/odbcbackend.h"
#include "data/settings.h"
#include "engine/server.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

namespace keldan::engines {

namespace {

// Case and surrounding spaces do not matter: " ODBC " gives Odbc. `kind` is written only on a
// match, so a false return leaves it as it was.
bool engineNamed(const QString& value, db::EngineKind* kind)
{
    const QString name = value.trimmed().toLower();
    if (name == QLatin1String("embedded")) {
        *kind = db::EngineKind::Embedded;
        return true;
    }
    if (name == QLatin1String("odbc")) {
        *kind = db::EngineKind::Odbc;
        return true;
    }
    return false;
}

// One key of the site file's [Site] section: false, with `error` set, when
// the file cannot be read; an absent key leaves `value` null.
bool siteValue(const char* key, QString* value, QString* error)
{
    QMap<QString, QString> values;
    QString problem;
    if (!settings::readSiteSection(QLatin1String(settings::kSite), {QLatin1String(key)}, &values, &problem)) {
        if (error)
            *error = problem + QLatin1Char('.');
        return false;
    }
    *value = values.value(QLatin1String(key));
    return true;
}

} // namespace

bool engineFromEnvironment(db::EngineKind* kind, QString* error)
{
    const QString fromEnvironment = qEnvironmentVariable("KELDAN_ENGINE");
    // A variable holding only spaces counts as unset, so the site file decides.
    if (!fromEnvironment.trimmed().isEmpty()) {
        if (engineNamed(fromEnvironment, kind))
            return true;
        if (error)
            *error =
                QStringLiteral("KELDAN_ENGINE=%1 names no database engine (embedded or odbc).").arg(fromEnvironment);
        return false;
    }
    // The site file may name the engine, so one that cannot be read leaves
    // the choice open rather than falling back to the embedded engine.
    QString fromSite;
    if (!siteValue("Engine", &fromSite, error))
        return false;
    // An absent key and one holding only spaces both mean the embedded engine; only a readable
    // site file gets this far.
    if (fromSite.trimmed().isEmpty()) {
        *kind = db::EngineKind::Embedded;
        return true;
    }
    if (engineNamed(fromSite, kind))
        return true;
    if (error)
        *error = QStringLiteral(
                     "Engine=%1 in [Site] of the site settings file %2 names no database engine (embedded or "
                     "odbc).")
                     .arg(fromSite, settings::siteFilePath());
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
    // Reached only for a kind outside the two cases; it returns an empty factory.
    return {};
}

db::BackendFactory backendFactoryFromEnvironment()
{
    db::EngineKind kind;
    QString error;
    if (engineFromEnvironment(&kind, &error)) {
        // A wrong encryption setting must not end in a connection made
        // without the encryption the administrator asked for.
        connectOptionsFromSite(&error);
        if (error.isEmpty())
            return backendFactory(kind);
    }
    // The line is captured by value, so the factory throws it again on each call, long after this
    // function has returned.
    return [error]() -> std::unique_ptr<db::Backend> { throw db::DbError(error); };
}

QString defaultShareRoot(db::EngineKind kind)
{
    return kind == db::EngineKind::Embedded ? engine::ServerAdmin::serversRoot() : QStringLiteral("/mnt/keldan");
}

QString shareRootFromEnvironment(QString* error)
{
    const QString shares = qEnvironmentVariable("KELDAN_SHARES");
    // Unlike the site file's Shares, the variable is taken as it stands, without a check that it
    // is an absolute path.
    if (!shares.isEmpty())
        return shares;
    QString fromSite;
    if (!siteValue("Shares", &fromSite, error))
        return QString();
    if (!fromSite.isEmpty()) {
        if (QDir::isAbsolutePath(fromSite))
            return fromSite;
        if (error)
            *error = QStringLiteral("Shares=%1 in [Site] of the site settings file %2 is no absolute folder.")
                         .arg(fromSite, settings::siteFilePath());
        return QString();
    }
    // The engine is looked up only when nothing names a root, and its errors pass on in `error`.
    db::EngineKind kind;
    if (!engineFromEnvironment(&kind, error))
        return QString();
    return defaultShareRoot(kind);
}

QString connectOptionsFromSite(QString* error)
{
    QString encryption;
    // An unreadable file gives an empty result with `error` set. An absent or empty key gives an
    // empty result with no error.
    if (!siteValue("Encryption", &encryption, error) || encryption.isEmpty())
        return QString();
    // " Require " gives ";Encryption=require". A value of spaces only is not empty, but it trims
    // to "" and so ends in the error below.
    const QString level = encryption.trimmed().toLower();
    for (const char* known : {"off", "request", "require"}) {
        if (level == QLatin1String(known))
            return QLatin1String(";Encryption=") + level;
    }
    if (error)
        *error = QStringLiteral("Encryption=%1 in [Site] of the site settings file %2 is none of off, request and "
                                "require.")
                     .arg(encryption, settings::siteFilePath());
    return QString();
}

bool machineConfigured()
{
    // Only the file's existence counts; whether it can be read or names anything is not checked
    // here.
    return !qEnvironmentVariable("KELDAN_ENGINE").trimmed().isEmpty() || QFileInfo::exists(settings::siteFilePath());
}

} // namespace keldan::engines

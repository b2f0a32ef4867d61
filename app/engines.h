#pragma once
// The program's choice of database engine: KELDAN_ENGINE names it
// ("embedded" or "odbc"); when it is unset or empty, the key Engine of the
// section [Site] of the administrator's site file does; without either it is
// the embedded engine. Any other value is an error, never a fallback. The
// programs, tools, tests and benchmarks hand the chosen factory to their
// connections.

#include "data/backend.h"

#include <QString>

namespace keldan::engines {

// The engine named by KELDAN_ENGINE or else the site file. False, with a
// line naming the value and where it was found in `error`, for any other
// value, and for a site file that cannot be read (it may name the engine).
bool engineFromEnvironment(db::EngineKind* kind, QString* error);

// The factory of one engine. The embedded engine keeps its servers under
// `embeddedRoot`, or under its usual root when that is empty.
db::BackendFactory backendFactory(db::EngineKind kind, const QString& embeddedRoot = QString());

// The factory of the engine chosen as above, read now. When the choice
// fails, or the site's connection options are wrong, it is a factory that
// throws db::DbError with that line, so every connection made with it
// refuses to open and says why.
db::BackendFactory backendFactoryFromEnvironment();

// Where the module shares of an engine's servers lie when neither
// KELDAN_SHARES nor the site file names a root: the embedded servers root,
// or /mnt/keldan for real servers.
QString defaultShareRoot(db::EngineKind kind);

// The root of the module shares for this run: KELDAN_SHARES when set, else
// the site file's Shares, otherwise the default of the chosen engine. Empty,
// with a line saying why in `error`, when none can be had.
QString shareRootFromEnvironment(QString* error);

// What the site file adds to every connection string: ";Encryption=<value>"
// for its key Encryption (off, request or require, as FreeTDS takes them),
// nothing without it. Empty, with a line naming the value in `error`, for
// any other value.
QString connectOptionsFromSite(QString* error);

// Whether anything names a database setup for this machine: KELDAN_ENGINE
// or a site file.
bool machineConfigured();

} // namespace keldan::engines

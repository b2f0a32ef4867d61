#pragma once
// The program's choice of database engine: KELDAN_ENGINE names it
// ("embedded", also when unset or empty, or "odbc"); any other value is an
// error, never a fallback. The programs, tools, tests and benchmarks hand
// the chosen factory to their connections.

#include "data/backend.h"

#include <QString>

namespace keldan::engines {

// The engine named by KELDAN_ENGINE. False, with a line naming the value
// in `error`, for any other value.
bool engineFromEnvironment(db::EngineKind* kind, QString* error);

// The factory of one engine. The embedded engine keeps its servers under
// `embeddedRoot`, or under its usual root when that is empty.
db::BackendFactory backendFactory(db::EngineKind kind, const QString& embeddedRoot = QString());

// The factory of the engine KELDAN_ENGINE names, read now. For a value that
// names no engine it is a factory that throws db::DbError with that line,
// so every connection made with it refuses to open and says why.
db::BackendFactory backendFactoryFromEnvironment();

// Where the module shares of an engine's servers lie when KELDAN_SHARES is
// unset: the embedded servers root, or /mnt/keldan for real servers.
QString defaultShareRoot(db::EngineKind kind);

// The root of the module shares for this run: KELDAN_SHARES when set,
// otherwise the default of the engine KELDAN_ENGINE names. Empty, with a
// line naming the value in `error`, when that names no engine.
QString shareRootFromEnvironment(QString* error);

} // namespace keldan::engines

#pragma once
// What a session of the embedded server lets a statement do. A session
// runs what the suite sends: reads, writes of the suite's tables,
// transactions and the functions its statements use. Everything else
// (attaching files, VACUUM, PRAGMA, schema changes, virtual tables,
// extension and tokenizer functions) is refused when the statement is
// prepared, before any of it runs. Only the server's own set-up and
// upgrade, and the tests' fixtures, change the schema, through sessions
// opened with schema rights.

struct sqlite3;

namespace keldan::engine {

enum class SessionRights {
    Statements, // what the suite sends
    Schema, // also tables, indexes and read-only PRAGMAs (set-up, upgrade, fixtures)
};

// Puts SQLite's defensive configuration and lower limits on a freshly
// opened handle, registers the dialect's functions and installs the
// authorizer. Process-wide, once: the heap limit of the engine. False when
// the handle refuses the configuration.
bool guardSession(sqlite3* db, SessionRights rights);

// Registers the functions the dialect's translation calls (tsql_add, "+"),
// for handles of the tests and benchmarks that run translated statements
// beside the sessions. An SQLite result code.
int registerDialectFunctions(sqlite3* db);

// The engine's heap limit in bytes (KELDAN_ENGINE_MEMORY_MB, default 1024
// MB): an allocation past it fails the statement with a database error.
long long engineHeapLimit();

} // namespace keldan::engine

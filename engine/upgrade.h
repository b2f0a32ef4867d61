#pragma once
// Brings a database made with an earlier schema up to the current one when
// a session opens it. Only what leaves the rows untouched is done here:
// indexes that the schema has gained since.

struct sqlite3;

namespace keldan::engine {

// Adds the indexes of the current schema that the database lacks. When
// they are all there this costs one look into the catalog. When they
// cannot be added now (a read-only file, another session writing) the
// database stays as it is and the next opening tries again: the session
// works as before, only without the faster plans. `busyTimeoutMs` is the
// session's own busy time-out, restored afterwards.
void addMissingIndexes(sqlite3* db, int busyTimeoutMs);

} // namespace keldan::engine

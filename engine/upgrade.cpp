// Indexes that databases made before they joined the schema get at their
// next opening.
#include "engine/upgrade.h"

#include <sqlite3.h>

#include <cstring>
#include <vector>

namespace keldan::engine {

namespace {

struct AddedIndex {
    const char* name;
    const char* create; // as in embedded.sql
};

// Every index here is also in embedded.sql and sqlserver.sql.
constexpr AddedIndex kAddedIndexes[] = {
    // The grant screen's user list joins the staff on the employee number
    // alone; without it every user reads the whole staff table.
    {"human_sawon", "CREATE INDEX human_sawon ON human (sawon, kornm)"},
};

// Another session holding the file is waited for this long at most: the
// opening is what the user waits for, and the index can come next time.
constexpr int kLockWaitMs = 200;

std::vector<const AddedIndex*> missingIndexes(sqlite3* db)
{
    std::vector<const AddedIndex*> missing;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1", -1, &stmt, nullptr)
        != SQLITE_OK)
        return missing;
    for (const AddedIndex& index : kAddedIndexes) {
        sqlite3_bind_text(stmt, 1, index.name, -1, SQLITE_STATIC);
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (rc == SQLITE_DONE)
            missing.push_back(&index);
    }
    sqlite3_finalize(stmt);
    return missing;
}

} // namespace

void addMissingIndexes(sqlite3* db, int busyTimeoutMs)
{
    const std::vector<const AddedIndex*> missing = missingIndexes(db);
    if (missing.empty() || sqlite3_db_readonly(db, "main") != 0)
        return;

    sqlite3_busy_timeout(db, kLockWaitMs);
    // All of them or none, so a half-upgraded file never stays behind.
    bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const AddedIndex* index : missing) {
        if (ok)
            ok = sqlite3_exec(db, index->create, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    if (ok)
        ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok && !sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db, busyTimeoutMs);
}

} // namespace keldan::engine

/*
 * Keeps prepared SQLite statements in a hash by key, each stamped from a counter that rises on
 * every find and insert, so a larger stamp means more recent use. From insert on, the cache owns a
 * statement and finalizes it on eviction, on clear or on destruction. A pointer returned by find
 * can therefore be finalized by a later insert that evicts it.
 */
#include "engine/statementcache.h"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace keldan::engine {

namespace {

constexpr int kStatementCacheSize = 64;

} // namespace

void StatementCache::clear()
{
    for (const Cached& c : std::as_const(m_cache))
        sqlite3_finalize(c.stmt);
    m_cache.clear();
}

sqlite3_stmt* StatementCache::find(const QByteArray& key, bool* readOnlySelect)
{
    const auto it = m_cache.find(key);
    if (it == m_cache.end())
        return nullptr;
    it->lastUse = ++m_tick;
    if (readOnlySelect)
        *readOnlySelect = it->readOnlySelect;
    return it->stmt;
}

void StatementCache::insert(const QByteArray& key, sqlite3_stmt* stmt, bool readOnlySelect)
{
    // When full, the less recently used half goes at once, so that a run of
    // ever new statements pays for eviction only now and then.
    if (m_cache.size() >= kStatementCacheSize) {
        std::vector<quint64> uses;
        uses.reserve(static_cast<size_t>(m_cache.size()));
        for (const Cached& c : std::as_const(m_cache))
            uses.push_back(c.lastUse);
        // Stamps are unique because each one takes a fresh ++m_tick. With 64 entries, middle is
        // index 32, and cut is the 33rd smallest stamp. Only stamps strictly below cut go, which
        // is 32 statements, so 32 stay and the new one makes 33.
        const auto middle = uses.begin() + static_cast<std::ptrdiff_t>(uses.size() / 2);
        std::nth_element(uses.begin(), middle, uses.end());
        const quint64 cut = *middle;
        for (auto it = m_cache.begin(); it != m_cache.end();) {
            if (it->lastUse < cut) {
                sqlite3_finalize(it->stmt);
                it = m_cache.erase(it);
            } else {
                ++it;
            }
        }
    }
    m_cache.insert(key, Cached{stmt, ++m_tick, readOnlySelect});
}

} // namespace keldan::engine

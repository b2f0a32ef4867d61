#pragma once
// The prepared statements a session keeps, by their translated text, so
// that a statement sent again is not prepared again.

#include <QByteArray>
#include <QHash>

struct sqlite3_stmt;

namespace keldan::engine {

class StatementCache {
public:
    StatementCache() = default;
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;
    ~StatementCache() { clear(); }

    // The statement kept under `key`, or nullptr. `readOnlySelect` tells
    // whether it was kept as a SELECT that changes nothing.
    sqlite3_stmt* find(const QByteArray& key, bool* readOnlySelect);
    // Keeps a statement, which the cache finalizes from now on.
    void insert(const QByteArray& key, sqlite3_stmt* stmt, bool readOnlySelect);
    // Finalizes every statement kept.
    void clear();

private:
    struct Cached {
        sqlite3_stmt* stmt = nullptr;
        quint64 lastUse = 0;
        bool readOnlySelect = false;
    };

    QHash<QByteArray, Cached> m_cache;
    quint64 m_tick = 0;
};

} // namespace keldan::engine

// The statement guard of an embedded session: SQLite's defensive settings,
// its limits, the authorizer, and the arithmetic of T-SQL's "+".
#include "engine/guard.h"

#include <QByteArray>

#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace keldan::engine {

namespace {

// Far above any value of the suite (the widest column holds 40
// characters, a procedure's argument 8000) and far below what would hurt.
constexpr int kMaxValueBytes = 1000000;
constexpr int kMaxStatementBytes = 100000;
constexpr int kMaxExpressionDepth = 100;
constexpr int kMaxLikePattern = 1000;
constexpr long long kDefaultHeapMb = 1024;

// The functions the suite's statements and their translation use, and
// the harmless ones of the same families a hand-written query may want.
// Anything else (load_extension, fts3_tokenizer, randomblob, zeroblob,
// printf, ...) is refused.
const char* const kAllowedFunctions[] = {
    "abs",    "avg",       "char",       "coalesce", "count",      "date",   "datetime", "group_concat",
    "hex",    "ifnull",    "iif",        "instr",    "julianday",  "length", "like",     "lower",
    "ltrim",  "max",       "min",        "nullif",   "replace",    "round",  "rtrim",    "strftime",
    "substr", "substring", "sum",        "time",     "total",      "trim",   "typeof",   "unicode",
    "upper",  "tsql_add",  "row_number", "rank",     "dense_rank",
};

// Never, not even with schema rights.
const char* const kForbiddenFunctions[] = {"load_extension", "fts3_tokenizer", "fts5",
                                           "readfile",       "writefile",      "edit",
                                           "zipfile",        "sqlar_compress", "sqlar_uncompress"};

bool sameWord(const char* a, const char* b)
{
    return a && b && sqlite3_stricmp(a, b) == 0;
}

bool listed(const char* name, const char* const* list, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (sameWord(name, list[i]))
            return true;
    return false;
}

// The server's own tables and SQLite's are not written by statements.
bool writableTable(const char* table, const char* database)
{
    if (!sameWord(database, "main") || !table)
        return false;
    return sqlite3_strnicmp(table, "sqlite_", 7) != 0 && sqlite3_strnicmp(table, "keldan_", 7) != 0;
}

int authorize(void* rights, int action, const char* a1, const char* a2, const char* database, const char*)
{
    const bool schema = *static_cast<const SessionRights*>(rights) == SessionRights::Schema;
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
    case SQLITE_TRANSACTION:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        if (listed(a2, kForbiddenFunctions, std::size(kForbiddenFunctions)))
            return SQLITE_DENY;
        if (listed(a2, kAllowedFunctions, std::size(kAllowedFunctions)))
            return SQLITE_OK;
        // SQLite's own helpers of ALTER TABLE and friends.
        return schema && a2 && sqlite3_strnicmp(a2, "sqlite_", 7) == 0 ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_INSERT:
    case SQLITE_DELETE:
    case SQLITE_UPDATE:
        // Schema changes write the catalogs (ALTER TABLE both main's and
        // temp's); no other database can be there.
        return schema || writableTable(a1, database) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_VIEW:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_VIEW:
    case SQLITE_REINDEX:
    case SQLITE_ANALYZE:
        return schema && sameWord(database, "main") ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_ALTER_TABLE: // (database, table)
        return schema && sameWord(a1, "main") ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_PRAGMA:
        // With schema rights, a PRAGMA that only reads (integrity_check,
        // table_info, ...): no value is given to it.
        return schema && !a2 && !sameWord(a1, "writable_schema") ? SQLITE_OK : SQLITE_DENY;
    default:
        // ATTACH, DETACH, virtual tables, triggers, temporary objects,
        // savepoints and whatever a later SQLite adds.
        return SQLITE_DENY;
    }
}

// ---- "+" as SQL Server does it ---------------------------------------------

bool isNumber(sqlite3_value* v)
{
    const int t = sqlite3_value_type(v);
    return t == SQLITE_INTEGER || t == SQLITE_FLOAT;
}

// A character value given to arithmetic: SQL Server converts it to the
// other side's type and fails when it does not hold a number of it.
bool textToNumber(sqlite3_context* ctx, sqlite3_value* v, bool wantInteger, sqlite3_int64* i, double* d)
{
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    QByteArray t = QByteArray(text ? text : "").trimmed();
    bool ok = false;
    if (wantInteger) {
        *i = t.toLongLong(&ok);
    } else {
        *d = t.toDouble(&ok);
        ok = ok && std::isfinite(*d);
    }
    if (!ok) {
        const QByteArray shown = QByteArray(text ? text : "").left(100);
        const QByteArray message = "Conversion failed when converting the varchar value '" + shown + "' to data type "
                                   + (wantInteger ? "int" : "float") + ".";
        sqlite3_result_error(ctx, message.constData(), int(message.size()));
    }
    return ok;
}

// tsql_add(a, b): numbers add (a character side is converted to the
// number's type), two character values are joined, NULL gives NULL.
void tsqlAdd(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_value* a = argv[0];
    sqlite3_value* b = argv[1];
    if (sqlite3_value_type(a) == SQLITE_NULL || sqlite3_value_type(b) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    if (!isNumber(a) && !isNumber(b)) {
        const bool blob = sqlite3_value_type(a) == SQLITE_BLOB && sqlite3_value_type(b) == SQLITE_BLOB;
        const void* pa = blob ? sqlite3_value_blob(a) : static_cast<const void*>(sqlite3_value_text(a));
        const sqlite3_int64 na = sqlite3_value_bytes(a);
        const void* pb = blob ? sqlite3_value_blob(b) : static_cast<const void*>(sqlite3_value_text(b));
        const sqlite3_int64 nb = sqlite3_value_bytes(b);
        if ((na && !pa) || (nb && !pb)) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
        if (na + nb > sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1)) {
            sqlite3_result_error_toobig(ctx);
            return;
        }
        auto* out = static_cast<char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(na + nb + 1)));
        if (!out) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
        if (na)
            std::memcpy(out, pa, size_t(na));
        if (nb)
            std::memcpy(out + na, pb, size_t(nb));
        out[na + nb] = 0;
        if (blob)
            sqlite3_result_blob64(ctx, out, static_cast<sqlite3_uint64>(na + nb), sqlite3_free);
        else
            sqlite3_result_text64(ctx, out, static_cast<sqlite3_uint64>(na + nb), sqlite3_free, SQLITE_UTF8);
        return;
    }
    // A float on either side makes the sum a float; otherwise integers.
    const bool floating = sqlite3_value_type(a) == SQLITE_FLOAT || sqlite3_value_type(b) == SQLITE_FLOAT;
    if (floating) {
        double x = 0, y = 0;
        sqlite3_int64 unused = 0;
        if (isNumber(a))
            x = sqlite3_value_double(a);
        else if (!textToNumber(ctx, a, false, &unused, &x))
            return;
        if (isNumber(b))
            y = sqlite3_value_double(b);
        else if (!textToNumber(ctx, b, false, &unused, &y))
            return;
        sqlite3_result_double(ctx, x + y);
        return;
    }
    sqlite3_int64 x = 0, y = 0, sum = 0;
    double unused = 0;
    if (isNumber(a))
        x = sqlite3_value_int64(a);
    else if (!textToNumber(ctx, a, true, &x, &unused))
        return;
    if (isNumber(b))
        y = sqlite3_value_int64(b);
    else if (!textToNumber(ctx, b, true, &y, &unused))
        return;
    if (__builtin_add_overflow(x, y, &sum)) {
        static const char kOverflow[] = "Arithmetic overflow error converting expression to data type bigint.";
        sqlite3_result_error(ctx, kOverflow, int(sizeof kOverflow - 1));
        return;
    }
    sqlite3_result_int64(ctx, sum);
}

long long environmentNumber(const char* name, long long fallback)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    return (errno || *end || value <= 0) ? fallback : value;
}

const SessionRights kStatementRights = SessionRights::Statements;
const SessionRights kSchemaRights = SessionRights::Schema;

} // namespace

int registerDialectFunctions(sqlite3* db)
{
    return sqlite3_create_function_v2(db, "tsql_add", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                      &tsqlAdd, nullptr, nullptr, nullptr);
}

long long engineHeapLimit()
{
    return environmentNumber("KELDAN_ENGINE_MEMORY_MB", kDefaultHeapMb) * 1024 * 1024;
}

bool guardSession(sqlite3* db, SessionRights rights)
{
    static std::once_flag heap;
    std::call_once(heap, [] { sqlite3_hard_heap_limit64(engineHeapLimit()); });

    const bool statements = rights == SessionRights::Statements;
    int ok = 1;
    auto set = [&](int op, int value) {
        int now = -1;
        if (sqlite3_db_config(db, op, value, &now) != SQLITE_OK || now != value)
            ok = 0;
    };
    set(SQLITE_DBCONFIG_DEFENSIVE, 1);
    set(SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0);
    set(SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0);
    set(SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0);
    // No trigger or view belongs to the server's schema: one planted in
    // the file does not run in a session.
    if (statements) {
        set(SQLITE_DBCONFIG_ENABLE_TRIGGER, 0);
        set(SQLITE_DBCONFIG_ENABLE_VIEW, 0);
    }
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, kMaxStatementBytes);
    sqlite3_limit(db, SQLITE_LIMIT_EXPR_DEPTH, kMaxExpressionDepth);
    sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, kMaxLikePattern);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    if (registerDialectFunctions(db) != SQLITE_OK)
        ok = 0;
    // The rights live as long as the program; the authorizer only reads them.
    sqlite3_set_authorizer(db, &authorize, const_cast<SessionRights*>(statements ? &kStatementRights : &kSchemaRights));
    return ok != 0;
}

} // namespace keldan::engine

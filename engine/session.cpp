// A session of the embedded server: one SQLite connection to one database
// file, opened with an ODBC-style connection string.
#include "engine/server.h"

#include "engine/collation.h"
#include "engine/dialect.h"
#include "engine/errors.h"
#include "engine/storage.h"
#include "engine/upgrade.h"

#include <QFile>
#include <QHash>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace keldan::engine {

namespace {

// Statements left until the injected fault; 0 when none is armed.
std::atomic<int> g_faultCountdown{0};

bool takeInjectedFault()
{
    int n = g_faultCountdown.load();
    while (n > 0) {
        if (g_faultCountdown.compare_exchange_weak(n, n - 1))
            return n == 1;
    }
    return false;
}

// Long enough for the launcher and the query tool to take turns on a file,
// short enough that a stuck lock is reported while the user still waits.
constexpr int kBusyTimeoutMs = 5000;
constexpr int kStatementCacheSize = 64;

const QString kStateGeneral = QStringLiteral("HY000");
const QString kStateSyntax = QStringLiteral("42000");
const QString kStateTransaction = QStringLiteral("25000");

QString firstOf(const QHash<QString, QString>& params, std::initializer_list<const char*> keys)
{
    for (const char* k : keys) {
        const auto it = params.constFind(QLatin1String(k));
        if (it != params.constEnd())
            return it.value();
    }
    return QString();
}

class EmbeddedBackend final : public db::Backend {
public:
    explicit EmbeddedBackend(const QString& root)
        : m_root(root)
    {
    }
    ~EmbeddedBackend() override { close(); }

    bool open(const QString& connectionString, int timeoutSeconds, db::ErrorList& errors) override;
    bool isOpen() const override { return m_db != nullptr; }
    bool execute(const QString& sql, db::RowSet& result, db::ErrorList& errors) override;
    bool beginTransaction(db::ErrorList& errors) override;
    bool commit(db::ErrorList& errors) override;
    bool rollback(db::ErrorList& errors) override;
    bool inTransaction() const override { return m_db && !sqlite3_get_autocommit(m_db); }

private:
    struct Cached {
        sqlite3_stmt* stmt = nullptr;
        quint64 lastUse = 0;
        bool readOnlySelect = false;
    };

    void close();
    void clearCache();
    bool sessionUsable(db::ErrorList& errors);
    void sqliteError(int code, db::ErrorList& errors);
    bool undeclared(const QString& variable, db::ErrorList& errors);
    bool runStatement(sqlite3_stmt* stmt, const std::vector<QByteArray>& values, db::RowSet* rows,
                      db::ErrorList& errors);
    bool runBatch(const QString& sql, db::RowSet& result, db::ErrorList& errors);
    bool runProcedure(const dialect::ProcedureCall& call, db::RowSet& result, db::ErrorList& errors);
    bool runProcedureBody(const dialect::ProcedureCall& call, db::RowSet& result, db::ErrorList& errors);
    bool runSelectOnly(const QString& procedure, const QString& sql, db::RowSet& result, db::ErrorList& errors);
    sqlite3_stmt* cached(const QByteArray& key, bool* readOnlySelect);
    void remember(const QByteArray& key, sqlite3_stmt* stmt, bool readOnlySelect);
    bool simple(const char* sql, db::ErrorList& errors);
    bool stepOnce(sqlite3_stmt** stmt, const char* sql);

    QString m_root;
    sqlite3* m_db = nullptr;
    QString m_dbName;
    QByteArray m_fileName; // local encoding, for stat()
    dev_t m_device = 0;
    ino_t m_inode = 0;
    sqlite3_stmt* m_procLookup = nullptr;
    sqlite3_stmt* m_beginRead = nullptr;
    sqlite3_stmt* m_endRead = nullptr;
    QHash<QByteArray, Cached> m_cache; // by translated text
    quint64 m_tick = 0;
};

void EmbeddedBackend::close()
{
    clearCache();
    for (sqlite3_stmt** stmt : {&m_procLookup, &m_beginRead, &m_endRead}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void EmbeddedBackend::clearCache()
{
    for (const Cached& c : std::as_const(m_cache))
        sqlite3_finalize(c.stmt);
    m_cache.clear();
}

bool EmbeddedBackend::open(const QString& connectionString, int, db::ErrorList& errors)
{
    close();
    const QHash<QString, QString> params = dialect::parseConnectionString(connectionString);
    const QString driver = firstOf(params, {"driver"});
    const QString address = firstOf(params, {"server", "address", "addr"});
    const QString login = firstOf(params, {"uid", "user id"});
    const QString password = firstOf(params, {"pwd", "password"});
    const QString database = firstOf(params, {"database"});

    if (params.contains(QStringLiteral("driver"))
        && driver.trimmed().compare(QLatin1String("SQL Server"), Qt::CaseInsensitive) != 0) {
        errors.push_back(errors::entry(
            QStringLiteral("IM002"), 0,
            QStringLiteral("The driver '%1' is not served by this server; it answers to {SQL Server}.").arg(driver)));
        return false;
    }

    const QString root = m_root.isEmpty() ? ServerAdmin::serversRoot() : m_root;
    const QString server = storage::findServer(root, address);
    if (server.isEmpty()) {
        errors.push_back(errors::entry(
            QStringLiteral("08001"), 17,
            QStringLiteral("No database server answers at the address '%1', or access to it is refused.")
                .arg(address)));
        return false;
    }
    // Servers made before their files were kept private are tightened
    // the first time a session finds them.
    storage::keepPrivate(server);
    storage::keepPrivate(server + QLatin1Char('/') + QLatin1String(storage::kLoginsFile));
    if (!storage::checkLogin(server, login, password)) {
        errors.push_back(errors::entry(
            QStringLiteral("28000"), 18456,
            QStringLiteral("The server refused the login '%1': unknown login or wrong password.").arg(login)));
        return false;
    }
    const QString file = storage::findDatabase(server, database);
    if (file.isEmpty()) {
        errors.push_back(errors::entry(
            kStateSyntax, 4060,
            QStringLiteral("The database '%1' named by the login does not exist on this server.").arg(database)));
        errors.push_back(errors::entry(
            QStringLiteral("28000"), 18456,
            QStringLiteral("The login '%1' was refused because its database cannot be opened.").arg(login)));
        return false;
    }

    storage::keepPrivate(file);
    for (const char* side : storage::kDatabaseSideFiles)
        storage::keepPrivate(file + QLatin1String(side));

    auto damaged = [&](const QString& why) {
        errors.push_back(errors::entry(
            QStringLiteral("08004"), 945,
            QStringLiteral("The database '%1' cannot be opened: %2").arg(database, why)));
        close();
        return false;
    };

    // Never SQLITE_OPEN_CREATE: a session opens databases, it never makes one.
    const QByteArray name = QFile::encodeName(file);
    // A session belongs to one thread, so SQLite's own per-call locking of
    // the handle is not needed.
    int rc = sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        return damaged(m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc)));
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    registerTsqlCollation(m_db);

    // SQLite opens lazily: reading the catalog shows whether this is a
    // database at all. An empty file passes for an empty database in
    // SQLite's eyes, but a database of this server always has tables.
    // The engine's message is taken before anything else runs on the
    // handle: a later call would replace it with its own.
    sqlite3_stmt* check = nullptr;
    qint64 tables = 0;
    rc = sqlite3_prepare_v2(m_db, "SELECT count(*) FROM sqlite_master", -1, &check, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(check);
        if (rc == SQLITE_ROW) {
            tables = sqlite3_column_int64(check, 0);
            rc = SQLITE_OK;
        }
    }
    const QString why = QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_finalize(check);
    if (rc != SQLITE_OK) {
        // Another session holding the file past the busy time-out is no
        // damage: it is reported as the lock time-out it is.
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
            errors.push_back(errors::fromSqlite(rc, why));
            close();
            return false;
        }
        return damaged(why);
    }
    if (tables == 0)
        return damaged(QStringLiteral("the file holds no tables"));
    addMissingIndexes(m_db, kBusyTimeoutMs);

    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return damaged(QStringLiteral("the file has gone"));
    m_fileName = name;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_dbName = database;
    return true;
}

// A database file removed or replaced under an open session must not let
// statements succeed on the unlinked file.
bool EmbeddedBackend::sessionUsable(db::ErrorList& errors)
{
    if (!m_db) {
        errors.push_back(errors::entry(QStringLiteral("08003"), 0, QStringLiteral("The connection is not open.")));
        return false;
    }
    struct stat st {};
    if (::stat(m_fileName.constData(), &st) != 0 || st.st_dev != m_device || st.st_ino != m_inode) {
        errors.push_back(errors::entry(
            QStringLiteral("08S01"), 0,
            QStringLiteral("The connection to the database '%1' is lost: its file %2 has been removed or replaced.")
                .arg(m_dbName, QFile::decodeName(m_fileName))));
        return false;
    }
    return true;
}

bool EmbeddedBackend::undeclared(const QString& variable, db::ErrorList& errors)
{
    errors.push_back(errors::entry(kStateSyntax, 137, QStringLiteral("The variable %1 is not declared.").arg(variable)));
    return false;
}

void EmbeddedBackend::sqliteError(int code, db::ErrorList& errors)
{
    errors.push_back(errors::fromSqlite(code, QString::fromUtf8(sqlite3_errmsg(m_db))));
}

sqlite3_stmt* EmbeddedBackend::cached(const QByteArray& key, bool* readOnlySelect)
{
    const auto it = m_cache.find(key);
    if (it == m_cache.end())
        return nullptr;
    it->lastUse = ++m_tick;
    if (readOnlySelect)
        *readOnlySelect = it->readOnlySelect;
    return it->stmt;
}

void EmbeddedBackend::remember(const QByteArray& key, sqlite3_stmt* stmt, bool readOnlySelect)
{
    // When full, the less recently used half goes at once, so that a run of
    // ever new statements pays for eviction only now and then.
    if (m_cache.size() >= kStatementCacheSize) {
        std::vector<quint64> uses;
        uses.reserve(static_cast<size_t>(m_cache.size()));
        for (const Cached& c : std::as_const(m_cache))
            uses.push_back(c.lastUse);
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

// Most values are short ASCII codes and flags: widened directly, they skip
// the general UTF-8 decoder.
QString textValue(const char* text, int size)
{
    QString out(size, Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (int i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c & 0x80)
            return QString::fromUtf8(text, size);
        d[i] = c;
    }
    return out;
}

// The name of a result column. A computed column has none, as with SQL
// Server, rather than showing the translated expression.
QString columnName(sqlite3_stmt* stmt, int i)
{
    const char* name = sqlite3_column_name(stmt, i);
    if (!sqlite3_column_decltype(stmt, i) && (std::strchr(name, '?') || std::strstr(name, " COLLATE TSQL")))
        return QString();
    return QString::fromUtf8(name);
}

// Binds the values of the statement's parameters, steps it to its end and
// resets it (it may be a cached one). With `rows` the statement's columns
// and rows are put there.
bool EmbeddedBackend::runStatement(sqlite3_stmt* stmt, const std::vector<QByteArray>& values, db::RowSet* rows,
                                   db::ErrorList& errors)
{
    // Parameters are numbered ?1, ?2, ... for the whole batch; a statement
    // of a batch binds the numbers it uses.
    const int parameters = std::min(sqlite3_bind_parameter_count(stmt), static_cast<int>(values.size()));
    for (int i = 1; i <= parameters; ++i) {
        const QByteArray& v = values[size_t(i - 1)];
        sqlite3_bind_text(stmt, i, v.constData(), static_cast<int>(v.size()), SQLITE_STATIC);
    }
    const int columns = sqlite3_column_count(stmt);
    const bool keep = rows && columns > 0;
    if (keep) {
        rows->columns.clear();
        rows->rows.clear();
        for (int i = 0; i < columns; ++i)
            rows->columns << columnName(stmt, i);
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!keep)
            continue;
        std::vector<QVariant>& row = rows->rows.emplace_back();
        row.reserve(static_cast<size_t>(columns));
        for (int i = 0; i < columns; ++i) {
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER:
                row.emplace_back(static_cast<qlonglong>(sqlite3_column_int64(stmt, i)));
                break;
            case SQLITE_FLOAT:
                row.emplace_back(sqlite3_column_double(stmt, i));
                break;
            case SQLITE_NULL:
                row.emplace_back();
                break;
            case SQLITE_BLOB: {
                const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
                row.emplace_back(QByteArray(data, sqlite3_column_bytes(stmt, i)));
                break;
            }
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                row.emplace_back(textValue(text, sqlite3_column_bytes(stmt, i)));
                break;
            }
            }
        }
    }
    if (rc != SQLITE_DONE)
        sqliteError(rc, errors);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc == SQLITE_DONE;
}

bool EmbeddedBackend::execute(const QString& sql, db::RowSet& result, db::ErrorList& errors)
{
    if (!sessionUsable(errors))
        return false;
    // SQLite reads a statement only up to a NUL, so the rest of the text
    // would be dropped without a word: "DELETE FROM t<NUL> WHERE ..." would
    // empty the table. Such a text is refused whole.
    if (sql.contains(QChar(u'\0'))) {
        errors.push_back(errors::entry(kStateSyntax, 102,
                                       QStringLiteral("Incorrect syntax: the statement holds a NUL character.")));
        return false;
    }
    if (takeInjectedFault()) {
        errors.push_back(errors::entry(kStateGeneral, 50000,
                                       QStringLiteral("The server rejected the statement (injected fault).")));
        return false;
    }

    dialect::ProcedureCall call;
    QString where;
    switch (dialect::parseProcedureCall(sql, &call, &where)) {
    case dialect::CallParse::Call:
        return runProcedure(call, result, errors);
    case dialect::CallParse::Malformed:
        errors.push_back(errors::entry(kStateSyntax, 102,
                                       QStringLiteral("Incorrect syntax in the procedure call: %1.").arg(where)));
        return false;
    case dialect::CallParse::NotACall:
        break;
    }
    return runBatch(sql, result, errors);
}

// Runs the statements of a batch in order, as SQL Server does; what ran
// before a failing statement stays done. The rows of the last statement
// that has columns are the result.
bool EmbeddedBackend::runBatch(const QString& sql, db::RowSet& result, db::ErrorList& errors)
{
    const dialect::Translation statement = dialect::translate(sql);
    if (!statement.variable.isEmpty())
        return undeclared(statement.variable, errors);
    db::RowSet rows;
    if (sqlite3_stmt* stmt = cached(statement.text, nullptr)) {
        if (!runStatement(stmt, statement.values, &rows, errors))
            return false;
        result = std::move(rows);
        return true;
    }

    const char* p = statement.text.constData();
    const char* end = p + statement.text.size();
    bool schemaChanged = false;
    bool first = true;
    while (p < end) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v3(m_db, p, static_cast<int>(end - p), SQLITE_PREPARE_PERSISTENT, &stmt,
                                          &tail);
        if (rc != SQLITE_OK) {
            sqliteError(rc, errors);
            if (schemaChanged)
                clearCache();
            return false;
        }
        if (!stmt) // only blanks or comments left
            break;
        const bool single = first && dialect::isBlank(QByteArrayView(tail, end));
        first = false;
        p = tail;
        if (!sqlite3_stmt_readonly(stmt)) {
            const QString keyword = dialect::firstKeyword(QString::fromUtf8(sqlite3_sql(stmt)));
            if (keyword == QLatin1String("CREATE") || keyword == QLatin1String("DROP")
                || keyword == QLatin1String("ALTER"))
                schemaChanged = true;
        }
        const bool ok = runStatement(stmt, statement.values, &rows, errors);
        if (ok && single && !schemaChanged) {
            remember(statement.text, stmt,
                     sqlite3_stmt_readonly(stmt) && sqlite3_column_count(stmt) > 0
                         && dialect::firstKeyword(sql) == QLatin1String("SELECT"));
        } else {
            sqlite3_finalize(stmt);
        }
        if (!ok) {
            if (schemaChanged)
                clearCache();
            return false;
        }
    }
    if (schemaChanged)
        clearCache();
    result = std::move(rows);
    return true;
}

// Runs one of the session's own fixed statements, prepared on first use.
bool EmbeddedBackend::stepOnce(sqlite3_stmt** stmt, const char* sql)
{
    if (!*stmt && sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) != SQLITE_OK) {
        *stmt = nullptr;
        return false;
    }
    const int rc = sqlite3_step(*stmt);
    sqlite3_reset(*stmt);
    return rc == SQLITE_DONE;
}

bool EmbeddedBackend::runProcedure(const dialect::ProcedureCall& call, db::RowSet& result, db::ErrorList& errors)
{
    // Outside a transaction the catalog look-up and the procedure's own
    // statement share one read transaction: one lock on the file instead
    // of two, and the procedure runs as it was found in the catalog.
    if (sqlite3_get_autocommit(m_db)) {
        if (!stepOnce(&m_beginRead, "BEGIN")) {
            sqliteError(sqlite3_errcode(m_db), errors);
            return false;
        }
        const bool ok = runProcedureBody(call, result, errors);
        if (!sqlite3_get_autocommit(m_db) && !stepOnce(&m_endRead, "COMMIT"))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return ok;
    }
    return runProcedureBody(call, result, errors);
}

bool EmbeddedBackend::runProcedureBody(const dialect::ProcedureCall& call, db::RowSet& result,
                                       db::ErrorList& errors)
{
    auto unknown = [&] {
        errors.push_back(errors::entry(
            kStateSyntax, 2812,
            QStringLiteral("There is no stored procedure named '%1' in database '%2'.").arg(call.name, m_dbName)));
        return false;
    };
    if (!m_procLookup
        && sqlite3_prepare_v3(m_db, "SELECT parameter, max_length, kind FROM keldan_procedures WHERE name = ?1", -1,
                              SQLITE_PREPARE_PERSISTENT, &m_procLookup, nullptr)
               != SQLITE_OK) {
        m_procLookup = nullptr;
        return unknown();
    }
    const QByteArray name = call.name.toUtf8();
    sqlite3_bind_text(m_procLookup, 1, name.constData(), static_cast<int>(name.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(m_procLookup);
    QString parameter;
    qint64 maxLength = 0;
    QString kind;
    if (rc == SQLITE_ROW) {
        parameter = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_procLookup, 0)));
        maxLength = sqlite3_column_int64(m_procLookup, 1);
        kind = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_procLookup, 2)));
    } else if (rc != SQLITE_DONE) {
        sqliteError(rc, errors);
    }
    sqlite3_reset(m_procLookup);
    sqlite3_clear_bindings(m_procLookup);
    if (rc != SQLITE_ROW)
        return rc == SQLITE_DONE ? unknown() : false;

    if (call.arguments.size() > 1) {
        errors.push_back(errors::entry(
            kStateSyntax, 8144, QStringLiteral("Procedure '%1' was given too many arguments.").arg(call.name)));
        return false;
    }
    if (call.arguments.empty()) {
        errors.push_back(errors::entry(
            kStateSyntax, 201,
            QStringLiteral("Procedure '%1' expects the parameter '%2', which was not supplied.").arg(call.name, parameter)));
        return false;
    }
    const dialect::Argument& arg = call.arguments.front();
    if (!arg.name.isEmpty() && compareTsql(arg.name.toUtf8(), parameter.toUtf8()) != 0) {
        errors.push_back(errors::entry(
            kStateSyntax, 8145,
            QStringLiteral("'%1' is not a parameter of procedure '%2'; it takes '%3'.").arg(arg.name, call.name, parameter)));
        return false;
    }
    if (arg.value.size() > maxLength) {
        errors.push_back(errors::entry(
            QStringLiteral("22001"), 8152,
            QStringLiteral("The value of '%1' holds %2 characters; procedure '%3' takes at most %4.")
                .arg(parameter)
                .arg(arg.value.size())
                .arg(call.name)
                .arg(maxLength)));
        return false;
    }
    if (kind == QLatin1String("select"))
        return runSelectOnly(call.name, arg.value, result, errors);
    errors.push_back(errors::entry(
        kStateGeneral, 50000, QStringLiteral("Procedure '%1' is of a kind this server cannot run: '%2'.").arg(call.name, kind)));
    return false;
}

// The body of a 'select' procedure: exactly one statement, and that one a
// SELECT that changes nothing.
bool EmbeddedBackend::runSelectOnly(const QString& procedure, const QString& sql, db::RowSet& result,
                                    db::ErrorList& errors)
{
    auto notSelect = [&] {
        errors.push_back(errors::entry(
            kStateSyntax, 50000,
            QStringLiteral("Procedure '%1' runs a SELECT statement only; it was given something else.").arg(procedure)));
        return false;
    };

    const dialect::Translation statement = dialect::translate(sql);
    if (!statement.variable.isEmpty())
        return undeclared(statement.variable, errors);
    bool readOnlySelect = false;
    sqlite3_stmt* stmt = cached(statement.text, &readOnlySelect);
    if (stmt && !readOnlySelect)
        return notSelect();
    if (!stmt) {
        const QByteArray& text = statement.text;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v3(m_db, text.constData(), static_cast<int>(text.size()),
                                          SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
        if (rc != SQLITE_OK) {
            sqliteError(rc, errors);
            return false;
        }
        if (!stmt)
            return notSelect();
        if (!dialect::isBlank(QByteArrayView(tail, text.constData() + text.size()))) {
            sqlite3_finalize(stmt);
            errors.push_back(errors::entry(
                kStateSyntax, 50000,
                QStringLiteral("Procedure '%1' runs exactly one statement; the text holds a second one.").arg(procedure)));
            return false;
        }
        if (!sqlite3_stmt_readonly(stmt) || sqlite3_column_count(stmt) == 0
            || dialect::firstKeyword(sql) != QLatin1String("SELECT")) {
            sqlite3_finalize(stmt);
            return notSelect();
        }
        remember(text, stmt, true);
    }
    db::RowSet rows;
    if (!runStatement(stmt, statement.values, &rows, errors))
        return false;
    result = std::move(rows);
    return true;
}

bool EmbeddedBackend::simple(const char* sql, db::ErrorList& errors)
{
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        sqliteError(rc, errors);
        return false;
    }
    return true;
}

bool EmbeddedBackend::beginTransaction(db::ErrorList& errors)
{
    if (!sessionUsable(errors))
        return false;
    if (inTransaction()) {
        errors.push_back(errors::entry(kStateTransaction, 0,
                                       QStringLiteral("A transaction is already open on this connection.")));
        return false;
    }
    // IMMEDIATE takes the write lock now, so two sessions never both read
    // and then deadlock on upgrading to write.
    return simple("BEGIN IMMEDIATE", errors);
}

bool EmbeddedBackend::commit(db::ErrorList& errors)
{
    if (!sessionUsable(errors))
        return false;
    if (!inTransaction()) {
        errors.push_back(errors::entry(kStateTransaction, 3902, QStringLiteral("There is no open transaction to commit.")));
        return false;
    }
    return simple("COMMIT", errors);
}

bool EmbeddedBackend::rollback(db::ErrorList& errors)
{
    if (!m_db) {
        errors.push_back(errors::entry(QStringLiteral("08003"), 0, QStringLiteral("The connection is not open.")));
        return false;
    }
    if (!inTransaction()) {
        errors.push_back(errors::entry(kStateTransaction, 3903, QStringLiteral("There is no open transaction to roll back.")));
        return false;
    }
    return simple("ROLLBACK", errors);
}

} // namespace

std::unique_ptr<db::Backend> createEmbeddedBackend(const QString& root)
{
    return std::make_unique<EmbeddedBackend>(root);
}

void failNthStatement(int n)
{
    g_faultCountdown.store(n > 0 ? n : 0);
}

} // namespace keldan::engine

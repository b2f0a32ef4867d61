// A session of the embedded server: one SQLite connection to one database
// file, opened with an ODBC-style connection string.
#include "engine/session.h"

#include "engine/collation.h"
#include "engine/connectionstring.h"
#include "engine/dialect.h"
#include "engine/errors.h"
#include "engine/runners.h"
#include "engine/server.h"
#include "engine/storage.h"
#include "engine/upgrade.h"

#include <QFile>
#include <QHash>

#include <sqlite3.h>
#include <sys/stat.h>


namespace keldan::engine {

namespace {

// Long enough for the launcher and the query tool to take turns on a file,
// short enough that a stuck lock is reported while the user still waits.
constexpr int kBusyTimeoutMs = 5000;

class EmbeddedBackend final : public db::Backend {
public:
    explicit EmbeddedBackend(const QString& root) : m_root(root) {}
    ~EmbeddedBackend() override { close(); }

    bool open(const QString& connectionString, int timeoutSeconds, db::ErrorList& errors) override;
    bool isOpen() const override { return m_db != nullptr; }
    bool execute(const QString& sql, db::RowSet& result, db::ErrorList& errors) override;
    bool beginTransaction(db::ErrorList& errors) override;
    bool commit(db::ErrorList& errors) override;
    bool rollback(db::ErrorList& errors) override;
    bool inTransaction() const override { return m_db && !sqlite3_get_autocommit(m_db); }

private:
    void close();
    bool sessionUsable(db::ErrorList& errors);
    bool simple(const char* sql, db::ErrorList& errors);

    QString m_root;
    sqlite3* m_db = nullptr;
    QString m_dbName;
    QByteArray m_fileName; // local encoding, for stat()
    dev_t m_device = 0;
    ino_t m_inode = 0;
    std::unique_ptr<StatementRunner> m_runner;
};

void EmbeddedBackend::close()
{
    // The runner's statements go before the handle they belong to.
    m_runner.reset();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

bool EmbeddedBackend::open(const QString& connectionString, int, db::ErrorList& errors)
{
    close();
    const QHash<QString, QString> params = parseConnectionString(connectionString);
    const QString driver = valueOf(params, {"driver"});
    const QString address = valueOf(params, {"server", "address", "addr"});
    const QString login = valueOf(params, {"uid", "user id"});
    const QString password = valueOf(params, {"pwd", "password"});
    const QString database = valueOf(params, {"database"});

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
            QStringLiteral("No database server answers at the address '%1', or access to it is refused.").arg(address)));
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
            errors::kStateSyntax, 4060,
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
        errors.push_back(errors::entry(QStringLiteral("08004"), 945,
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
    m_runner = std::make_unique<StatementRunner>(m_db, m_dbName);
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

bool EmbeddedBackend::execute(const QString& sql, db::RowSet& result, db::ErrorList& errors)
{
    if (!sessionUsable(errors))
        return false;
    // SQLite reads a statement only up to a NUL, so the rest of the text
    // would be dropped without a word: "DELETE FROM t<NUL> WHERE ..." would
    // empty the table. Such a text is refused whole.
    if (sql.contains(QChar(u'\0'))) {
        errors.push_back(errors::entry(errors::kStateSyntax, 102,
                                       QStringLiteral("Incorrect syntax: the statement holds a NUL character.")));
        return false;
    }

    dialect::ProcedureCall call;
    QString where;
    switch (dialect::parseProcedureCall(sql, &call, &where)) {
    case dialect::CallParse::Call:
        return m_runner->runProcedure(call, result, errors);
    case dialect::CallParse::Malformed:
        errors.push_back(errors::entry(errors::kStateSyntax, 102,
                                       QStringLiteral("Incorrect syntax in the procedure call: %1.").arg(where)));
        return false;
    case dialect::CallParse::NotACall:
        break;
    }
    return m_runner->runBatch(sql, result, errors);
}

bool EmbeddedBackend::simple(const char* sql, db::ErrorList& errors)
{
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        errors.push_back(errors::fromSqlite(m_db, rc));
        return false;
    }
    return true;
}

bool EmbeddedBackend::beginTransaction(db::ErrorList& errors)
{
    if (!sessionUsable(errors))
        return false;
    if (inTransaction()) {
        errors.push_back(errors::entry(errors::kStateTransaction, 0,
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
        errors.push_back(
            errors::entry(errors::kStateTransaction, 3902, QStringLiteral("There is no open transaction to commit.")));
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
        errors.push_back(errors::entry(errors::kStateTransaction, 3903,
                                       QStringLiteral("There is no open transaction to roll back.")));
        return false;
    }
    return simple("ROLLBACK", errors);
}

} // namespace

std::unique_ptr<db::Backend> createEmbeddedBackend(const QString& root)
{
    return std::make_unique<EmbeddedBackend>(root);
}

} // namespace keldan::engine

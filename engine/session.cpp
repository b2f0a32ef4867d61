// A session of the embedded server: one SQLite connection to one database
// file, opened with an ODBC-style connection string.
#include "engine/session.h"

#include "engine/collation.h"
#include "engine/connectionstring.h"
#include "engine/dialect.h"
#include "engine/errors.h"
#include "engine/filewatch.h"
#include "engine/runners.h"
#include "engine/server.h"
#include "engine/storage.h"
#include "engine/upgrade.h"

#include <QFile>
#include <QHash>

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <random>
#include <thread>
#include <utility>


namespace keldan::engine {

namespace {

using Clock = std::chrono::steady_clock;

// The lock wait of the opening: long enough for the launcher and the query
// tool to take turns on a file, short enough that a stuck lock is reported
// while the user still waits.
constexpr auto kOpenLockWait = std::chrono::seconds(5);
constexpr int kOpenLockWaitMs = 5000;

// The command time-out until the connection sets its own.
constexpr int kDefaultCommandTimeout = 30;

// How often a running statement looks at its deadline, in virtual machine
// steps: a few microseconds of work, so a time-out stops within a
// millisecond and the clock costs nothing measurable.
constexpr int kProgressSteps = 1000;

// Lock waits back off from the first to the longest pause; each pause is
// drawn at random from its upper half, so waiters that started together do
// not retry together, and none sleeps so long that the lock is taken again
// and again while it sleeps.
constexpr std::chrono::microseconds kFirstPause(50);
constexpr std::chrono::microseconds kLongestPause(1000);

// A session that gave up the write lock this recently and wants it again
// while others wait for it lets them go first: without that, a client
// writing in a loop takes the lock back before any sleeping waiter wakes.
constexpr std::chrono::microseconds kGiveWayWindow(1000);

class EmbeddedBackend final : public db::Backend {
public:
    EmbeddedBackend(const QString& root, SessionRights rights) : m_root(root), m_rights(rights) {}
    ~EmbeddedBackend() override { close(); }

    bool open(const QString& connectionString, int timeoutSeconds, db::ErrorList& errors) override;
    bool isOpen() const override { return m_db != nullptr; }
    bool execute(const QString& sql, db::RowSet& result, db::ErrorList& errors) override;
    bool executeCall(const db::TextCall& call, db::RowSet& result, db::ErrorList& errors) override;
    bool beginTransaction(db::ErrorList& errors) override;
    bool commit(db::ErrorList& errors) override;
    bool rollback(db::ErrorList& errors) override;
    bool inTransaction() const override { return m_db && !sqlite3_get_autocommit(m_db); }
    void setCommandTimeout(int seconds) override { m_commandTimeout = std::max(seconds, 0); }

private:
    void close();
    bool sessionUsable(db::ErrorList& errors);
    bool fileStillThere(db::ErrorList& errors);
    bool refuseNul(db::ErrorList& errors);
    bool run(const dialect::ProcedureCall* call, const QString& sql, db::RowSet& result, db::ErrorList& errors);
    bool simple(const char* sql, db::ErrorList& errors);
    bool useWriteAheadLog(db::ErrorList& errors);
    void sizePageCache();

    // The deadline of the call that starts now.
    void startClock(Clock::duration limit);
    void startClock();
    // After a failed call: a statement stopped by its deadline, or a lock
    // not had by then, is reported as a time-out and leaves no transaction
    // open.
    bool endedByDeadline(size_t firstError, bool wasInTransaction, db::ErrorList& errors);
    static int onProgress(void* self);
    static int onBusy(void* self, int attempt);
    // The waiters' sign: a shared lock on the first byte of the database's
    // "-turn" file while a session waits for the write lock. An open file
    // description's lock, so it goes with a killed process.
    void signalWaiting(bool waiting);
    void giveWay();
    void endCall();

    QString m_root;
    SessionRights m_rights;
    sqlite3* m_db = nullptr;
    QString m_dbName;
    QByteArray m_fileName; // local encoding, for stat()
    dev_t m_device = 0;
    ino_t m_inode = 0;
    // Tells when the file's name may have changed hands; until it says so,
    // the file is not looked at before a statement.
    std::unique_ptr<FileWatch> m_watch;
    bool m_fileSuspect = false;
    dialect::ProcedureCall m_call;
    std::unique_ptr<StatementRunner> m_runner;

    int m_commandTimeout = kDefaultCommandTimeout;
    Clock::time_point m_deadline = Clock::time_point::max();
    bool m_interrupted = false; // the progress handler stopped the statement
    bool m_lockGivenUp = false; // the busy handler gave up at the deadline
    // The transaction that a time-out rolled back: the caller's own
    // rollback of it, which follows, has nothing left to do.
    bool m_rolledBackByTimeout = false;
    int m_turnFd = -1;
    bool m_waiting = false;
    Clock::time_point m_lastWriteEnd;
    std::minstd_rand m_jitter{static_cast<unsigned>(::getpid())
                              ^ static_cast<unsigned>(Clock::now().time_since_epoch().count())};
};

void EmbeddedBackend::startClock(Clock::duration limit)
{
    m_interrupted = false;
    m_lockGivenUp = false;
    m_deadline = Clock::now() + limit;
}

void EmbeddedBackend::startClock()
{
    if (m_commandTimeout > 0) {
        startClock(std::chrono::seconds(m_commandTimeout));
    } else {
        m_interrupted = false;
        m_lockGivenUp = false;
        m_deadline = Clock::time_point::max();
    }
}

int EmbeddedBackend::onProgress(void* self)
{
    auto* b = static_cast<EmbeddedBackend*>(self);
    if (Clock::now() < b->m_deadline)
        return 0;
    // Once: the clean-up after the stopped statement must run.
    b->m_interrupted = true;
    b->m_deadline = Clock::time_point::max();
    return 1;
}

void EmbeddedBackend::signalWaiting(bool waiting)
{
    if (m_turnFd < 0 || m_waiting == waiting)
        return;
    struct flock fl {};
    fl.l_type = waiting ? F_RDLCK : F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    if (::fcntl(m_turnFd, F_OFD_SETLK, &fl) == 0 || !waiting)
        m_waiting = waiting;
}

void EmbeddedBackend::giveWay()
{
    if (m_turnFd < 0 || Clock::now() - m_lastWriteEnd > kGiveWayWindow)
        return;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    if (::fcntl(m_turnFd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK)
        std::this_thread::sleep_for(kLongestPause);
}

void EmbeddedBackend::endCall()
{
    m_deadline = Clock::time_point::max();
    signalWaiting(false);
}

int EmbeddedBackend::onBusy(void* self, int attempt)
{
    auto* b = static_cast<EmbeddedBackend*>(self);
    const Clock::time_point now = Clock::now();
    if (now >= b->m_deadline) {
        b->m_lockGivenUp = true;
        return 0;
    }
    b->signalWaiting(true);
    const auto longest = std::min(kLongestPause, kFirstPause * (1 << std::min(attempt, 8)));
    std::uniform_int_distribution<long> draw(longest.count() / 2, longest.count());
    auto pause = std::chrono::microseconds(draw(b->m_jitter));
    if (b->m_deadline != Clock::time_point::max())
        pause = std::min(pause, std::chrono::duration_cast<std::chrono::microseconds>(b->m_deadline - now)
                                    + std::chrono::microseconds(1));
    std::this_thread::sleep_for(pause);
    return 1;
}

bool EmbeddedBackend::endedByDeadline(size_t firstError, bool wasInTransaction, db::ErrorList& errors)
{
    const bool interrupted = m_interrupted;
    const bool lockGivenUp = m_lockGivenUp;
    m_interrupted = m_lockGivenUp = false;
    endCall();
    if (!interrupted && !lockGivenUp)
        return false;
    if (interrupted) {
        errors.erase(errors.begin() + static_cast<std::ptrdiff_t>(std::min(firstError, errors.size())), errors.end());
        errors.push_back(
            errors::entry(QStringLiteral("HYT00"), 0,
                          QStringLiteral(
                              "Query timeout expired: the statement ran longer than the command time-out of %1 s "
                              "and was stopped.")
                              .arg(m_commandTimeout)));
    }
    // A time-out ends the transaction it happened in, so that no lock
    // outlives the statement; what ran before it in the transaction is
    // undone. (SQLite may have rolled it back already.)
    m_rolledBackByTimeout = wasInTransaction || inTransaction();
    if (inTransaction())
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return true;
}

void EmbeddedBackend::close()
{
    // The runner's statements go before the handle they belong to.
    m_runner.reset();
    m_watch.reset();
    m_fileSuspect = false;
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    if (m_turnFd >= 0) {
        ::close(m_turnFd);
        m_turnFd = -1;
    }
    m_waiting = false;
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
    // A server folder of another account is not this user's server,
    // whatever it holds.
    if (!storage::ownedByUser(server)) {
        errors.push_back(errors::entry(
            QStringLiteral("08001"), 17,
            QStringLiteral("The server folder %1 belongs to another account; access to it is refused.").arg(server)));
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
    sqlite3_busy_handler(m_db, &EmbeddedBackend::onBusy, this);
    sqlite3_progress_handler(m_db, kProgressSteps, &EmbeddedBackend::onProgress, this);
    registerTsqlCollation(m_db);
    startClock(kOpenLockWait);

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
    if (!useWriteAheadLog(errors)) {
        close();
        return false;
    }
    sizePageCache();
    addMissingIndexes(m_db, kOpenLockWaitMs);
    // From here on only what the session's rights allow runs on the handle.
    if (!guardSession(m_db, m_rights))
        return damaged(QStringLiteral("the engine refuses its defensive configuration"));
    // addMissingIndexes() waits by its own, shorter time-out; from here on
    // every wait ends at the deadline of its statement.
    sqlite3_busy_handler(m_db, &EmbeddedBackend::onBusy, this);
    m_deadline = Clock::time_point::max();
    m_interrupted = m_lockGivenUp = m_rolledBackByTimeout = false;

    // Watched from before the file's identity is taken, so that nothing
    // happening in between goes unseen.
    m_watch = std::make_unique<FileWatch>(name);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return damaged(QStringLiteral("the file has gone"));
    m_fileName = name;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_dbName = database;
    m_runner = std::make_unique<StatementRunner>(m_db, m_dbName);
    // Without the file (a read-only folder) waiters simply take their chance.
    m_turnFd = ::open((name + "-turn").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    return true;
}

// Readers never hold up the writer, nor the writer the readers, in a
// write-ahead log; a database made before is switched at its first opening
// (the mode stays in the file). Full synchronisation keeps every committed
// transaction through a power cut.
bool EmbeddedBackend::useWriteAheadLog(db::ErrorList& errors)
{
    auto mode = [this](const char* sql, QByteArray* answer) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW) {
                *answer = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))).toLower();
                rc = SQLITE_OK;
            } else if (rc == SQLITE_DONE) {
                rc = SQLITE_OK;
            }
        }
        sqlite3_finalize(stmt);
        return rc;
    };
    QByteArray journal;
    int rc = mode("PRAGMA journal_mode", &journal);
    if (rc == SQLITE_OK && journal != "wal")
        rc = mode("PRAGMA journal_mode = WAL", &journal);
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
        errors.push_back(errors::fromSqlite(m_db, rc));
        return false;
    }
    // A file that cannot take a log (a read-only folder) stays as it is.
    QByteArray ignored;
    mode("PRAGMA synchronous = FULL", &ignored);
    return true;
}

// SQLite's default page cache (2 MB) holds a fraction of the tables a
// grid screen of 100,000 rows reads: its look-ups then go to the file again
// and again, and the fill grows much faster than its rows. 64 MB holds the
// tables of such a database whole; the cache takes memory only as pages are
// read, so a login reads a few pages and keeps a few.
void EmbeddedBackend::sizePageCache()
{
    sqlite3_exec(m_db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
}

// A database file removed or replaced under an open session must not let
// statements succeed on the unlinked file. The file is looked at when its
// watch has seen something happen to it (or cannot watch), and then until
// it is found in its place again.
bool EmbeddedBackend::sessionUsable(db::ErrorList& errors)
{
    if (!m_db) {
        errors.push_back(errors::entry(QStringLiteral("08003"), 0, QStringLiteral("The connection is not open.")));
        return false;
    }
    if (!m_fileSuspect && !m_watch->changed())
        return true;
    m_fileSuspect = !fileStillThere(errors);
    return !m_fileSuspect;
}

bool EmbeddedBackend::fileStillThere(db::ErrorList& errors)
{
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

// SQLite reads a statement only up to a NUL, so the rest of the text would
// be dropped without a word: "DELETE FROM t<NUL> WHERE ..." would empty the
// table. Such a text is refused whole.
bool EmbeddedBackend::refuseNul(db::ErrorList& errors)
{
    errors.push_back(errors::entry(errors::kStateSyntax, 102,
                                   QStringLiteral("Incorrect syntax: the statement holds a NUL character.")));
    return false;
}

// The statement layer's procedure call, handed over in parts: the call its
// text would be read back into, without writing or reading the text.
bool EmbeddedBackend::executeCall(const db::TextCall& call, db::RowSet& result, db::ErrorList& errors)
{
    if (!sessionUsable(errors))
        return false;
    // The text holds a NUL exactly where the value does.
    if (call.value().contains(QChar(u'\0')))
        return refuseNul(errors);
    // Kept from call to call, so that its argument list is not made anew.
    m_call.name = call.procedure();
    m_call.arguments.resize(1);
    m_call.arguments.front() = dialect::Argument{call.parameter(), call.value()};
    return run(&m_call, QString(), result, errors);
}

bool EmbeddedBackend::execute(const QString& sql, db::RowSet& result, db::ErrorList& errors)
{
    if (!sessionUsable(errors))
        return false;
    if (sql.contains(QChar(u'\0')))
        return refuseNul(errors);

    dialect::ProcedureCall call;
    QString where;
    const dialect::CallParse parse = dialect::parseProcedureCall(sql, &call, &where);
    if (parse == dialect::CallParse::Malformed) {
        errors.push_back(errors::entry(errors::kStateSyntax, 102,
                                       QStringLiteral("Incorrect syntax in the procedure call: %1.").arg(where)));
        return false;
    }
    return run(parse == dialect::CallParse::Call ? &call : nullptr, sql, result, errors);
}

// Runs the procedure call `call`, or else the batch `sql`.
bool EmbeddedBackend::run(const dialect::ProcedureCall* call, const QString& sql, db::RowSet& result,
                          db::ErrorList& errors)
{
    const size_t firstError = errors.size();
    const bool wasInTransaction = inTransaction();
    bool writes = false;
    if (!call) {
        const QString keyword = dialect::firstKeyword(sql);
        writes = keyword == QLatin1String("BEGIN") || keyword == QLatin1String("INSERT")
                 || keyword == QLatin1String("UPDATE") || keyword == QLatin1String("DELETE");
    }
    if (writes && !wasInTransaction)
        giveWay();
    m_rolledBackByTimeout = false;
    startClock();
    bool ok = false;
    // An allocation that fails anywhere in a statement ends that statement
    // with a database error, never the program.
    try {
        ok = call ? m_runner->runProcedure(*call, result, errors) : m_runner->runBatch(sql, result, errors);
    } catch (const std::bad_alloc&) {
        result = db::RowSet();
        errors.push_back(errors::outOfMemory());
    }
    if (!ok) {
        endedByDeadline(firstError, wasInTransaction, errors);
        return false;
    }
    endCall();
    if (!inTransaction() && (wasInTransaction || writes))
        m_lastWriteEnd = Clock::now();
    return true;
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
    m_rolledBackByTimeout = false;
    const size_t firstError = errors.size();
    giveWay();
    startClock();
    if (!simple("BEGIN IMMEDIATE", errors)) {
        endedByDeadline(firstError, false, errors);
        return false;
    }
    endCall();
    return true;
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
    const size_t firstError = errors.size();
    m_rolledBackByTimeout = false;
    startClock();
    if (!simple("COMMIT", errors)) {
        endedByDeadline(firstError, true, errors);
        return false;
    }
    endCall();
    m_lastWriteEnd = Clock::now();
    return true;
}

bool EmbeddedBackend::rollback(db::ErrorList& errors)
{
    if (!m_db) {
        errors.push_back(errors::entry(QStringLiteral("08003"), 0, QStringLiteral("The connection is not open.")));
        return false;
    }
    if (!inTransaction()) {
        if (std::exchange(m_rolledBackByTimeout, false))
            return true;
        errors.push_back(errors::entry(errors::kStateTransaction, 3903,
                                       QStringLiteral("There is no open transaction to roll back.")));
        return false;
    }
    return simple("ROLLBACK", errors);
}

} // namespace

std::unique_ptr<db::Backend> createEmbeddedBackend(const QString& root, SessionRights rights)
{
    return std::make_unique<EmbeddedBackend>(root, rights);
}

} // namespace keldan::engine

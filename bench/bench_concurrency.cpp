// Concurrent writers, each a process with its own connection, doing
// read-then-write transactions through the embedded server, against the
// same transactions done directly with SQLite in write-ahead-log mode with
// full synchronisation, in the same run. Also: what a long SELECT costs a
// writer, and how evenly the writers share the write lock.
//
// The program starts copies of itself as the clients:
//   bench_concurrency --writer engine|sqlite <root> <id> <rounds|-ms>
//   bench_concurrency --long <root> <stop file>
#include "bench/support.h"
#include "data/databasemodules.h"
#include "data/quote.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace keldan;

namespace {

// kWriters client processes per run. kRounds transactions each in the timed runs. kRepeats runs
// for each median. kFairMs of work per writer in the fairness run. kProbeRounds transactions per
// latency probe.
constexpr int kWriters = 8;
constexpr int kRounds = 100;
constexpr int kRepeats = 3;
constexpr int kFairMs = 3000;
constexpr int kProbeRounds = 60;

// A recursive query producing 3,000,000 rows, joined with bench_counter (a single row), which
// keeps one connection reading for a long time.
const char* const kLongSelect = "SELECT count(*) FROM (WITH RECURSIVE r(k) AS (SELECT 1 UNION ALL SELECT k FROM r"
                                " LIMIT 3000000) SELECT k FROM r, bench_counter) x";

// The SQLite file that the embedded server keeps for the benchmark database, so that the direct
// writers work on the same data as the engine.
QByteArray databaseFileIn(const QString& root)
{
    return (engine::ServerAdmin::serverPath(root, bench::kAddress) + QLatin1Char('/') + bench::kDatabase
            + QLatin1String(".sqlite"))
        .toUtf8();
}

// Every client and probe connects the same way: the embedded backend under `root`, with the bench
// address and database.
std::unique_ptr<db::Connection> connect(const QString& root)
{
    auto conn = std::make_unique<db::Connection>(engine::createEmbeddedBackend(root));
    conn->ConnectionString = buildConnectString(QStringLiteral("sa"), QStringLiteral("tulip"), bench::kAddress,
                                                bench::kDatabase);
    conn->Open();
    return conn;
}

// One transaction through the engine, as a screen or keldan-sql sends it.
void engineTransaction(db::Connection& conn, std::unique_ptr<db::Recordset>& rs, const QString& id, int round)
{
    ExecuteSql(conn, QStringLiteral("BEGIN TRAN"));
    QString sql = QStringLiteral("SELECT n FROM bench_counter WHERE id = 1");
    OpenRecordset(conn, rs, sql);
    // The new value is worked out from the one just read inside the same transaction. If no update
    // is lost, the counter ends at the number of committed transactions.
    const QString next = QString::number(rs->Fields(0).toLongLong() + 1);
    ExecuteSql(conn, QStringLiteral("UPDATE bench_counter SET n = '%1' WHERE id = 1").arg(db::sqlEscape(next)));
    ExecuteSql(conn, QStringLiteral("INSERT INTO bench_log (writer, round, n) VALUES ('%1', '%2', '%3')")
                         .arg(db::sqlEscape(id), db::sqlEscape(QString::number(round)), db::sqlEscape(next)));
    ExecuteSql(conn, QStringLiteral("COMMIT TRAN"));
}

// The same transaction directly with SQLite: prepared once, values bound.
class DirectWriter {
public:
    // The 30-second busy timeout makes a writer wait for the write lock instead of failing at once
    // with SQLITE_BUSY.
    explicit DirectWriter(const QByteArray& file)
    {
        sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(m_db, 30000);
        sqlite3_exec(m_db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(m_db, "SELECT n FROM bench_counter WHERE id = 1", -1, &m_select, nullptr);
        sqlite3_prepare_v2(m_db, "UPDATE bench_counter SET n = ?1 WHERE id = 1", -1, &m_update, nullptr);
        sqlite3_prepare_v2(m_db, "INSERT INTO bench_log (writer, round, n) VALUES (?1, ?2, ?3)", -1, &m_insert,
                           nullptr);
    }
    ~DirectWriter()
    {
        for (sqlite3_stmt* s : {m_select, m_update, m_insert})
            sqlite3_finalize(s);
        sqlite3_close_v2(m_db);
    }
    // BEGIN IMMEDIATE takes the write lock before the read, so no other writer can slip in between
    // the SELECT and the UPDATE. A lock not had within the timeout returns false.
    bool transaction(const QByteArray& id, int round)
    {
        if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        qlonglong n = 0;
        // With no row, n stays 0, so the first value written is 1.
        if (sqlite3_step(m_select) == SQLITE_ROW)
            n = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(m_select, 0))).toLongLong();
        sqlite3_reset(m_select);
        const QByteArray next = QByteArray::number(n + 1);
        const QByteArray r = QByteArray::number(round);
        // SQLITE_TRANSIENT makes SQLite copy each value when it is bound.
        sqlite3_bind_text(m_update, 1, next.constData(), int(next.size()), SQLITE_TRANSIENT);
        bool ok = sqlite3_step(m_update) == SQLITE_DONE;
        sqlite3_reset(m_update);
        sqlite3_bind_text(m_insert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(m_insert, 2, r.constData(), int(r.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(m_insert, 3, next.constData(), int(next.size()), SQLITE_TRANSIENT);
        ok = ok && sqlite3_step(m_insert) == SQLITE_DONE;
        sqlite3_reset(m_insert);
        ok = ok && sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        // The rollback ends the failed transaction, so the next BEGIN IMMEDIATE can start.
        if (!ok)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return ok;
    }

private:
    // One handle and three statements prepared once in the constructor, reused on every round
    // after a reset, and freed in the destructor.
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_select = nullptr;
    sqlite3_stmt* m_update = nullptr;
    sqlite3_stmt* m_insert = nullptr;
};

// A client: connects, says "ready", waits for a line on standard input,
// then works; `amount` > 0 is a number of rounds, < 0 a time in ms.
// Prints the transactions done and failed.
int runWriter(const QString& kind, const QString& root, const QString& id, int amount)
{
    // Exactly one of `conn` and `direct` is set, depending on `kind`. `rs` is reused across
    // rounds.
    std::unique_ptr<db::Connection> conn;
    std::unique_ptr<DirectWriter> direct;
    std::unique_ptr<db::Recordset> rs;
    if (kind == QLatin1String("engine"))
        conn = connect(root);
    else
        direct = std::make_unique<DirectWriter>(databaseFileIn(root));
    std::printf("ready\n");
    std::fflush(stdout);
    // The writer blocks here until the parent sends its "go" line, so every client starts work at
    // the same moment. End of input returns 2.
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 2;

    QElapsedTimer clock;
    clock.start();
    int done = 0;
    int failed = 0;
    const QByteArray idText = id.toUtf8();
    // With amount 100 the loop runs rounds 0 to 99. With amount -3000 it runs until 3000 ms have
    // passed since "go".
    for (int round = 0; amount > 0 ? round < amount : clock.elapsed() < -amount; ++round) {
        bool ok = true;
        if (conn) {
            try {
                engineTransaction(*conn, rs, id, round);
            } catch (const db::DbError& e) {
                std::fprintf(stderr, "%s\n", qPrintable(e.description()));
                ok = false;
            }
        } else {
            ok = direct->transaction(idText, round);
        }
        // Each round counts either as done or as failed; an engine error is also printed on
        // standard error.
        ++(ok ? done : failed);
    }
    // A line such as "100 0", which runWriters splits on the space.
    std::printf("%d %d\n", done, failed);
    return 0;
}

// Runs the long SELECT again and again until the parent creates the stop file. The file is checked
// only between queries, so the query already running finishes first.
int runLong(const QString& root, const QString& stopFile)
{
    auto conn = connect(root);
    std::unique_ptr<db::Recordset> rs;
    std::printf("ready\n");
    std::fflush(stdout);
    while (!QFile::exists(stopFile)) {
        QString sql = QLatin1String(kLongSelect);
        OpenRecordset(*conn, rs, sql);
    }
    return 0;
}

// Each client is a fresh copy of this same executable, given the arguments that main recognises.
std::unique_ptr<QProcess> startClient(const QStringList& args)
{
    auto p = std::make_unique<QProcess>();
    p->start(QCoreApplication::applicationFilePath(), args);
    return p;
}

// Gives up after 30 s without output. Otherwise it is true only when the client's first line is
// "ready".
bool waitReady(QProcess& p)
{
    while (!p.canReadLine()) {
        if (!p.waitForReadyRead(30000))
            return false;
    }
    return p.readLine().trimmed() == "ready";
}

// ms is the wall time from "go" until the last client finished. done holds one count per writer,
// in start order. failed is the sum over all writers.
struct Round {
    double ms = 0;
    std::vector<int> done;
    int failed = 0;
};

// Starts the writers, lets them go together and waits for them all.
Round runWriters(const QString& kind, const QString& root, int amount)
{
    std::vector<std::unique_ptr<QProcess>> clients;
    for (int i = 0; i < kWriters; ++i)
        clients.push_back(startClient({"--writer", kind, root, QString::number(i), QString::number(amount)}));
    // A writer that did not start is reported but still sent "go", and it is counted in the
    // results.
    for (auto& c : clients) {
        if (!waitReady(*c))
            std::fprintf(stderr, "a writer did not start\n");
    }
    QElapsedTimer clock;
    clock.start();
    // The clock starts before the first "go", so `ms` covers every writer from its start.
    for (auto& c : clients)
        c->write("go\n");
    Round r;
    for (auto& c : clients) {
        // Waits up to 600 s for each client. The clients are waited on in start order, and the
        // total time is taken only after the last one.
        c->waitForFinished(600000);
        // A missing field gives an empty QByteArray, and toInt on it gives 0.
        const QList<QByteArray> parts = c->readAllStandardOutput().trimmed().split(' ');
        r.done.push_back(parts.value(0).toInt());
        r.failed += parts.value(1).toInt();
    }
    r.ms = clock.nsecsElapsed() / 1e6;
    return r;
}

// Emptying bench_log is needed, not just tidy: its key (writer, round) would reject the same
// rounds run again. The counter goes back to 0 at the same time.
void resetTables(db::Connection& conn)
{
    conn.Execute(QStringLiteral("DELETE FROM bench_log"));
    conn.Execute(QStringLiteral("UPDATE bench_counter SET n = '0' WHERE id = 1"));
}

// Latencies of one writer's transactions in ms, sorted.
std::vector<double> probe(db::Connection& conn)
{
    std::unique_ptr<db::Recordset> rs;
    std::vector<double> ms;
    for (int i = 0; i < kProbeRounds; ++i) {
        QElapsedTimer t;
        t.start();
        engineTransaction(conn, rs, QStringLiteral("probe"), i);
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    // After sorting, index size / 2 gives the median (element 30 of 60) and back() gives the
    // maximum.
    std::sort(ms.begin(), ms.end());
    return ms;
}

} // namespace

// The client modes are recognised by their exact argument counts. Any other call runs the whole
// benchmark.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 6 && args.at(1) == QLatin1String("--writer"))
        return runWriter(args.at(2), args.at(3), args.at(4), args.at(5).toInt());
    if (args.size() == 4 && args.at(1) == QLatin1String("--long"))
        return runLong(args.at(2), args.at(3));

    // The temporary folder holds the stop file and is removed when `dir` goes out of scope. The
    // program ends with 1 if the server cannot be prepared there.
    QTemporaryDir dir;
    if (!bench::prepareServerIn(dir))
        return 1;
    const QString root = engine::ServerAdmin::serversRoot();
    db::Connection& conn = bench::session().connection();
    bench::session().ConnectDatabase();
    {
        // The benchmark's tables, made by a session with schema rights.
        db::Connection schema(engine::createEmbeddedBackend(root, engine::SessionRights::Schema));
        schema.ConnectionString = bench::session().connectString;
        schema.Open();
        schema.Execute(QStringLiteral("CREATE TABLE bench_counter (id int PRIMARY KEY, n varchar(20))"));
        schema.Execute(QStringLiteral("CREATE TABLE bench_log (writer varchar(10), round varchar(10), n varchar(20),"
                                      " PRIMARY KEY (writer, round))"));
    }
    // The single counter row that every transaction reads and updates.
    conn.Execute(QStringLiteral("INSERT INTO bench_counter VALUES ('1', '0')"));

    std::printf("%d writer processes x %d read-then-write transactions, median of %d runs\n", kWriters, kRounds,
                kRepeats);
    std::vector<double> engineMs, directMs;
    int failed = 0;
    // Engine and SQLite runs take turns within each repeat, each starting from reset tables, so
    // both see the same conditions.
    for (int i = 0; i < kRepeats; ++i) {
        resetTables(conn);
        const Round e = runWriters(QStringLiteral("engine"), root, kRounds);
        resetTables(conn);
        const Round d = runWriters(QStringLiteral("sqlite"), root, kRounds);
        engineMs.push_back(e.ms);
        directMs.push_back(d.ms);
        failed += e.failed + d.failed;
    }
    // The median of the kRepeats wall times for each kind. The ratio below divides them.
    const double em = bench::median(engineMs);
    const double dm = bench::median(directMs);
    std::printf("  through the engine          %8.1f ms\n", em);
    std::printf("  directly with SQLite (WAL)  %8.1f ms  (prepared statements, sqlite3_busy_timeout 30 s)\n", dm);
    std::printf("  ratio engine / SQLite       %8.2f  (target <= 1.3)\n", em / dm);
    std::printf("  failed transactions         %8d\n", failed);

    // A writer alone, then beside a long SELECT that never stops reading.
    resetTables(conn);
    // The baseline: one writer on its own, with no other client running.
    const std::vector<double> quiet = probe(conn);
    const QString stop = dir.path() + QLatin1String("/stop");
    auto reader = startClient({"--long", root, stop});
    waitReady(*reader);
    QElapsedTimer settle;
    settle.start();
    // Lets 200 ms pass after the reader's "ready" line, so that its SELECT is running when the
    // second probe begins.
    while (settle.elapsed() < 200)
        QCoreApplication::processEvents();
    resetTables(conn);
    const std::vector<double> busy = probe(conn);
    // Creating the file is enough to stop the reader after its current query.
    QFile(stop).open(QIODevice::WriteOnly);
    reader->waitForFinished(60000);
    std::printf("one writer, %d transactions (median / max):\n", kProbeRounds);
    // quiet[30] of 60 is the median and back() is the slowest; the added delay is the difference
    // between the two probes for each.
    std::printf("  alone                       %8.2f / %8.2f ms\n", quiet[quiet.size() / 2], quiet.back());
    std::printf("  beside a long SELECT        %8.2f / %8.2f ms\n", busy[busy.size() / 2], busy.back());
    std::printf("  added delay                 %8.2f / %8.2f ms\n", busy[busy.size() / 2] - quiet[quiet.size() / 2],
                busy.back() - quiet.back());

    // Fairness: every writer runs for the same time; how many transactions
    // did the slowest and the quickest get?
    resetTables(conn);
    // A negative amount puts every writer into the timed mode, each running for kFairMs.
    const Round fair = runWriters(QStringLiteral("engine"), root, -kFairMs);
    const auto [lo, hi] = std::minmax_element(fair.done.begin(), fair.done.end());
    std::printf("fairness, %d writers for %d ms through the engine:\n", kWriters, kFairMs);
    // When the slowest writer got no transactions, 0.0 is printed instead of dividing by zero.
    std::printf("  transactions per writer     min %d, max %d, max / min %.2f, failed %d\n", *lo, *hi,
                *lo > 0 ? double(*hi) / *lo : 0.0, fair.failed);
    return 0;
}

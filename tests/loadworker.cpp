// One client of the load test: a process of its own with its own
// connection to the embedded server, doing one kind of work for a fixed
// number of rounds and printing one result line.
//
//   loadworker writer <servers root> <id> <rounds>   read-then-write transactions
//   loadworker reader <servers root> <id> <rounds>   consistent reads
//   loadworker long   <servers root> <stop file>     long SELECTs until the stop file exists
//   loadworker hold   <servers root>                 an open write transaction until killed
#include "data/databasemodules.h"
#include "data/quote.h"
#include "engine/session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <memory>

using namespace keldan;

namespace {

struct Tally {
    int done = 0;
    int lockErrors = 0; // time-outs and locks: the errors the load must never cause
    int otherErrors = 0;
    int inconsistent = 0;
    double maxMs = 0;

    void failed(const db::DbError& e)
    {
        const bool lock = !e.entries().empty() && e.entries().front().sqlState == QLatin1String("HYT00");
        ++(lock ? lockErrors : otherErrors);
        std::fprintf(stderr, "%s\n", qPrintable(e.description()));
    }
};

QString value(db::Connection& conn, const QString& statement, std::unique_ptr<db::Recordset>& rs, int column = 0)
{
    QString sql = statement;
    OpenRecordset(conn, rs, sql);
    return rs->Eof() ? QString() : rs->Fields(column).toString();
}

int writer(db::Connection& conn, const QString& id, int rounds, Tally& t)
{
    std::unique_ptr<db::Recordset> rs;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        try {
            ExecuteSql(conn, QStringLiteral("BEGIN TRAN"));
            const qlonglong next =
                value(conn, QStringLiteral("SELECT n FROM load_counter WHERE id = 1"), rs).toLongLong() + 1;
            ExecuteSql(conn, QStringLiteral("UPDATE load_counter SET n = '%1' WHERE id = 1")
                                 .arg(db::sqlEscape(QString::number(next))));
            ExecuteSql(conn, QStringLiteral("INSERT INTO load_log (writer, round, n) VALUES ('%1', '%2', '%3')")
                                 .arg(db::sqlEscape(id), db::sqlEscape(QString::number(round)),
                                      db::sqlEscape(QString::number(next))));
            ExecuteSql(conn, QStringLiteral("COMMIT TRAN"));
            ++t.done;
        } catch (const db::DbError& e) {
            t.failed(e);
            if (conn.inTransaction()) {
                try {
                    conn.RollbackTrans();
                } catch (const db::DbError&) {
                }
            }
        }
        t.maxMs = std::max(t.maxMs, clock.nsecsElapsed() / 1e6);
    }
    return 0;
}

int reader(db::Connection& conn, int rounds, Tally& t)
{
    std::unique_ptr<db::Recordset> rs;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        try {
            // One statement, one snapshot: the counter and the log agree.
            value(conn,
                  QStringLiteral("SELECT (SELECT n FROM load_counter WHERE id = 1), (SELECT count(*) FROM load_log)"),
                  rs);
            if (rs->Fields(0).toLongLong() != rs->Fields(1).toLongLong())
                ++t.inconsistent;
            ++t.done;
        } catch (const db::DbError& e) {
            t.failed(e);
        }
        t.maxMs = std::max(t.maxMs, clock.nsecsElapsed() / 1e6);
    }
    return 0;
}

int longSelect(db::Connection& conn, const QString& stopFile, Tally& t)
{
    std::unique_ptr<db::Recordset> rs;
    std::printf("ready\n");
    std::fflush(stdout);
    // Each SELECT reads for a good while, and the next starts at once: a
    // read is under way for the whole time the writers work.
    for (int i = 0; i < 10000 && !QFile::exists(stopFile); ++i) {
        QElapsedTimer clock;
        clock.start();
        try {
            value(conn,
                  QStringLiteral("SELECT count(*) FROM (WITH RECURSIVE r(k) AS (SELECT 1 UNION ALL SELECT k FROM r"
                                 " LIMIT 2000000) SELECT k FROM r, load_counter) x"),
                  rs);
            ++t.done;
        } catch (const db::DbError& e) {
            t.failed(e);
        }
        t.maxMs = std::max(t.maxMs, clock.nsecsElapsed() / 1e6);
    }
    return 0;
}

int hold(db::Connection& conn)
{
    ExecuteSql(conn, QStringLiteral("BEGIN TRAN"));
    ExecuteSql(conn, QStringLiteral("UPDATE load_counter SET n = '-1' WHERE id = 1"));
    ExecuteSql(conn, QStringLiteral("INSERT INTO load_log (writer, round, n) VALUES ('hold', '0', '-1')"));
    std::printf("holding\n");
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: loadworker writer|reader|long|hold <servers root> ...\n");
        return 2;
    }
    const QString role = args.at(1);
    db::Connection conn(engine::createEmbeddedBackend(args.at(2)));
    conn.ConnectionString = buildConnectString(QStringLiteral("sa"), QStringLiteral("tulip"),
                                               QStringLiteral("127.0.0.1"), QStringLiteral("OLJHJZN_HH"));
    try {
        conn.Open();
    } catch (const db::DbError& e) {
        std::fprintf(stderr, "connect: %s\n", qPrintable(e.description()));
        return 2;
    }

    Tally t;
    if (role == QLatin1String("writer") && args.size() == 5)
        writer(conn, args.at(3), args.at(4).toInt(), t);
    else if (role == QLatin1String("reader") && args.size() == 5)
        reader(conn, args.at(4).toInt(), t);
    else if (role == QLatin1String("long") && args.size() == 4)
        longSelect(conn, args.at(3), t);
    else if (role == QLatin1String("hold"))
        return hold(conn);
    else
        return 2;
    std::printf("done=%d lock=%d other=%d inconsistent=%d maxms=%.1f\n", t.done, t.lockErrors, t.otherErrors,
                t.inconsistent, t.maxMs);
    return 0;
}

#pragma once
// What the benchmarks share: their database (a temporary settings store and
// embedded server with the login sa / tulip and the database OLJHJZN_HH,
// which the launcher's own ConnectDatabase then reaches) and their clock.

#include "app/engines.h"
#include "core/session.h"
#include "data/connection.h"
#include "engine/collation.h"
#include "engine/server.h"
#include "tools/demo.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <utility>
#include <cstdio>
#include <ctime>
#include <vector>

namespace keldan::bench {

inline const QString kAddress = QStringLiteral("127.0.0.1");
inline const QString kDatabase = QLatin1String(tools::kDemoDatabase);

// The widget benchmarks need no display: Qt's offscreen platform unless
// one is named.
inline void offscreenUnlessNamed()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// A handle straight on the database file, the baseline's side. Every text
// column of the schema is declared with the server's collation, so the
// handle registers it too. Null, with the reason on standard error, when
// it cannot be opened.
inline sqlite3* openDirect(const QByteArray& file, int flags)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.constData(), &db, flags, nullptr) != SQLITE_OK
        || engine::registerTsqlCollation(db) != SQLITE_OK || engine::registerDialectFunctions(db) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", db ? sqlite3_errmsg(db) : "open failed");
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// Points the settings store and the servers root into `folder`, creates the
// server with the schema and writes the DBinfo settings for it.
inline bool prepareServer(const QString& folder, QString* error)
{
    qputenv("XDG_CONFIG_HOME", (folder + QLatin1String("/config")).toUtf8());
    qputenv("KELDAN_SERVERS", (folder + QLatin1String("/servers")).toUtf8());
    qputenv("KELDAN_ENGINE", "embedded");
    if (!tools::prepareDemoServer(engine::ServerAdmin::serversRoot(), kAddress, error))
        return false;
    tools::saveDemoConnectionSettings(kAddress);
    return true;
}

// prepareServer() in a benchmark's temporary folder; says on standard error
// what failed.
inline bool prepareServerIn(const QTemporaryDir& dir)
{
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return false;
    }
    QString error;
    if (!prepareServer(dir.path(), &error)) {
        std::fprintf(stderr, "server: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

// The benchmark's session, on the embedded engine (made on first use).
inline core::Session& session()
{
    static core::Session s(engines::backendFactory(db::EngineKind::Embedded));
    return s;
}

// The rows of one table sent 500 to an INSERT: a fill of many thousand rows
// one statement at a time would take longer than what it prepares.
class InsertBatch {
public:
    // `head` is the statement up to its rows: "INSERT INTO t (a, b) VALUES ".
    InsertBatch(db::Connection& conn, QString head) : m_conn(conn), m_head(std::move(head)) {}

    // One row, "('x', 'y')"; sends the batch when it is full.
    void add(const QString& row)
    {
        m_rows << row;
        if (m_rows.size() == kRows)
            send();
    }

    // Sends the rows still waiting, if any.
    void send()
    {
        if (m_rows.isEmpty())
            return;
        m_conn.Execute(m_head + m_rows.join(QLatin1String(", ")));
        m_rows.clear();
    }

private:
    static constexpr qsizetype kRows = 500;
    db::Connection& m_conn;
    QString m_head;
    QStringList m_rows;
};

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The database file, for opening it directly with SQLite.
inline QByteArray databaseFile()
{
    using engine::ServerAdmin;
    return (ServerAdmin::serverPath(ServerAdmin::serversRoot(), kAddress) + QLatin1Char('/') + kDatabase
            + QLatin1String(".sqlite"))
        .toUtf8();
}

// CPU time of the calling thread in nanoseconds: all the measured work runs
// on the one user-interface thread, so other load on the machine hits every
// side of a comparison alike.
inline qint64 cpuNow()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace keldan::bench

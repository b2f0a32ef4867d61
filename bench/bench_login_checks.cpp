// The login checks of the login panel (user, then password) on a server
// with 20,000 users: through the statement layer (OpenRecordset into
// a record set, COMMON_SP, the embedded engine) against the same SELECTs run
// straight on the database file with the SQLite C API, prepared, stepped,
// read and finalized every time. Both run in the same process, interleaved
// in many short rounds and timed in thread CPU time, so that other work on
// the machine hits both alike; the ratio is the median of the rounds.

#include "bench/support.h"
#include "data/databasemodules.h"
#include "data/quote.h"
#include "data/settings.h"
#include "engine/collation.h"
#include "engine/server.h"
#include "launcher/globalum.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace keldan;
using keldan::engine::ServerAdmin;

using bench::kAddress;
using bench::kDatabase;
using bench::cpuNow;

namespace {

constexpr int kCompanies = 2;
constexpr int kUsersPerCompany = 10000;
constexpr int kRounds = 24;
constexpr int kChecksPerRound = 800;

struct Attempt {
    QString company;
    QString user;
    QString password;
};

QString userId(int i)
{
    return QString::number(i).rightJustified(5, QLatin1Char('0'));
}

QString passwordOf(int i)
{
    return QStringLiteral("PW%1").arg(i * 7919 % 100000);
}

QString checkUserSql(const Attempt& a)
{
    return QLatin1String("SELECT sawon FROM sysuser") + QLatin1String(" WHERE comp_cd = '") + db::sqlEscape(a.company)
           + QLatin1String("' and sawon = '") + db::sqlEscape(a.user) + QLatin1String("'");
}

// The same statement in the engine's own dialect: isnull is ifnull there.
QString checkPasswordSql(const Attempt& a, const char* isnull)
{
    return QLatin1String("SELECT ") + QLatin1String(isnull) + QLatin1String("(password,' ') FROM sysuser")
           + QLatin1String(" WHERE comp_cd = '") + db::sqlEscape(a.company) + QLatin1String("' and sawon = '")
           + db::sqlEscape(a.user) + QLatin1String("' and password = '") + db::sqlEscape(a.password)
           + QLatin1String("'");
}

bool fillUsers(QString* error)
{
    try {
        db::Connection& conn = bench::session().connection();
        conn.BeginTrans();
        conn.Execute(
            QStringLiteral("INSERT INTO company (comp_cd, comp_nm) VALUES ('1', '켈단전자'), ('2', '켈단물산')"));
        for (int c = 1; c <= kCompanies; ++c) {
            bench::InsertBatch users(conn, QStringLiteral(
                                               "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES "));
            for (int i = 0; i < kUsersPerCompany; ++i)
                users.add(QStringLiteral("('%1', '%2', '%3', 'N')")
                              .arg(db::sqlEscape(QString::number(c)), db::sqlEscape(userId(i)),
                                   db::sqlEscape(passwordOf(i))));
            users.send();
        }
        conn.CommitTrans();
        return true;
    } catch (const db::DbError& e) {
        *error = e.description();
        return false;
    }
}

// Mostly good logins, some unknown users and some wrong passwords.
std::vector<Attempt> attempts(int n)
{
    QRandomGenerator rng(20240611);
    std::vector<Attempt> out;
    out.reserve(n);
    for (int k = 0; k < n; ++k) {
        const int i = int(rng.bounded(kUsersPerCompany));
        Attempt a{QString::number(1 + int(rng.bounded(kCompanies))), userId(i), passwordOf(i)};
        const quint32 roll = rng.bounded(10);
        if (roll == 0)
            a.user = QStringLiteral("X") + userId(i).mid(1);
        else if (roll == 1)
            a.password = QStringLiteral("WRONG");
        out.push_back(a);
    }
    return out;
}

// One check through the statement layer, as the login panel makes it.
int layerCheck(QString sql)
{
    std::unique_ptr<db::Recordset> rs;
    OpenRecordset(bench::session().connection(), rs, sql);
    int found = 0;
    if (rs->RecordCount() > 0)
        found = rs->Fields(0).toString().isEmpty() ? 0 : 1;
    rs->Close();
    return found;
}

// The same check straight on the file.
int directCheck(sqlite3* db, const QString& sql, bool* failed)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
        *failed = true;
        return 0;
    }
    int rows = 0;
    QString first;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (rows++ == 0)
            first = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                      sqlite3_column_bytes(stmt, 0));
    }
    if (rc != SQLITE_DONE)
        *failed = true;
    sqlite3_finalize(stmt);
    return rows > 0 && !first.isEmpty() ? 1 : 0;
}


} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!bench::prepareServerIn(dir))
        return 1;
    QString error;
    if (!ConnectDatabase(bench::session()) || !fillUsers(&error)) {
        std::fprintf(stderr, "database: %s\n", qPrintable(error));
        return 1;
    }

    sqlite3* direct = nullptr;
    const QByteArray file = bench::databaseFile();
    direct = bench::openDirect(file, SQLITE_OPEN_READONLY);
    if (!direct)
        return 1;

    const std::vector<Attempt> tries = attempts(kChecksPerRound * kRounds);
    qint64 layerNs = 0, directNs = 0;
    long layerFound = 0, directFound = 0;
    bool failed = false;
    std::vector<double> ratios;

    // Each round takes its own slice of the attempts, the same for both.
    auto runLayer = [&](int round) {
        const qint64 t0 = cpuNow();
        for (int k = round * kChecksPerRound; k < (round + 1) * kChecksPerRound; ++k) {
            layerFound += layerCheck(checkUserSql(tries[k]));
            layerFound += layerCheck(checkPasswordSql(tries[k], "isnull"));
        }
        return cpuNow() - t0;
    };
    auto runDirect = [&](int round) {
        const qint64 t0 = cpuNow();
        for (int k = round * kChecksPerRound; k < (round + 1) * kChecksPerRound; ++k) {
            directFound += directCheck(direct, checkUserSql(tries[k]), &failed);
            directFound += directCheck(direct, checkPasswordSql(tries[k], "ifnull"), &failed);
        }
        return cpuNow() - t0;
    };

    try {
        runLayer(0); // warm-up of both, not counted
        runDirect(0);
        layerFound = directFound = 0;
        for (int round = 0; round < kRounds; ++round) {
            qint64 l, d;
            if (round % 2 == 0) {
                l = runLayer(round);
                d = runDirect(round);
            } else {
                d = runDirect(round);
                l = runLayer(round);
            }
            layerNs += l;
            directNs += d;
            ratios.push_back(double(l) / double(d));
        }
    } catch (const db::DbError& e) {
        std::fprintf(stderr, "statement layer: %s\n", qPrintable(e.description()));
        return 1;
    }
    sqlite3_close(direct);

    const long checks = long(kRounds) * kChecksPerRound * 2;
    if (failed || layerFound != directFound) {
        std::fprintf(stderr, "the two ways disagree: layer found %ld, sqlite found %ld%s\n", layerFound, directFound,
                     failed ? " (sqlite failed)" : "");
        return 1;
    }
    std::printf("login checks: %d users, %ld statements each way (%ld found), %d rounds\n",
                kCompanies * kUsersPerCompany, checks, layerFound, kRounds);
    std::sort(ratios.begin(), ratios.end());
    std::printf("thread CPU time, statement layer: %8.1f ms  %6.2f us/statement\n", layerNs / 1e6,
                layerNs / 1e3 / checks);
    std::printf("thread CPU time, sqlite C API:    %8.1f ms  %6.2f us/statement\n", directNs / 1e6,
                directNs / 1e3 / checks);
    std::printf("ratio of the totals: %.2f, of the rounds: %.2f to %.2f\n", double(layerNs) / double(directNs),
                ratios.front(), ratios.back());
    std::printf("ratio: %.2f (median of %d rounds)\n", ratios[ratios.size() / 2], kRounds);
    std::printf("target: at most 1.3\n");
    return 0;
}

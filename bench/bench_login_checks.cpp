// The login checks of the login panel (user, then password) on a server
// with 20,000 users: the launcher's own checks (core::CheckUser and
// core::CheckPassword through the statement layer, COMMON_SP and the
// embedded engine) against two baselines
// straight on the database file with the SQLite C API: the same SELECTs
// prepared, stepped, read and finalized every time, and the same SELECTs
// prepared once with parameters and only bound, stepped and read for each
// check (the floor of any program that reaches this database). All three
// run in the same process, interleaved in many short rounds and timed in
// thread CPU time, so that other work on the machine hits them alike; each
// ratio is the median of the rounds.

#include "bench/support.h"
#include "core/login.h"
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
#include <initializer_list>
#include <iterator>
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

// One check as the login panel makes it: 1 when found with a value.
int layerFound(const core::CheckResult& result)
{
    return result.found && !result.value.isEmpty() ? 1 : 0;
}

// The same check straight on the file.
// Steps through a check's rows as the layer reads them: found when there
// is a row whose first value is not empty.
int readCheckRows(sqlite3_stmt* stmt, bool* failed)
{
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
    return rows > 0 && !first.isEmpty() ? 1 : 0;
}

int directCheck(sqlite3* db, const QString& sql, bool* failed)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
        *failed = true;
        return 0;
    }
    const int found = readCheckRows(stmt, failed);
    sqlite3_finalize(stmt);
    return found;
}

// The same check on a statement prepared once: the values are bound, the
// rows read, and the statement reset for the next check.
int boundCheck(sqlite3_stmt* stmt, const std::initializer_list<const QString*> values, bool* failed)
{
    int i = 0;
    QByteArray bytes[3];
    for (const QString* v : values) {
        bytes[i] = v->toUtf8();
        sqlite3_bind_text(stmt, i + 1, bytes[i].constData(), int(bytes[i].size()), SQLITE_STATIC);
        ++i;
    }
    const int found = readCheckRows(stmt, failed);
    sqlite3_reset(stmt);
    return found;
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

    sqlite3_stmt* boundUser = nullptr;
    sqlite3_stmt* boundPassword = nullptr;
    if (sqlite3_prepare_v3(direct, "SELECT sawon FROM sysuser WHERE comp_cd = ?1 and sawon = ?2", -1,
                           SQLITE_PREPARE_PERSISTENT, &boundUser, nullptr)
            != SQLITE_OK
        || sqlite3_prepare_v3(direct,
                              "SELECT ifnull(password,' ') FROM sysuser WHERE comp_cd = ?1 and sawon = ?2 and "
                              "password = ?3",
                              -1, SQLITE_PREPARE_PERSISTENT, &boundPassword, nullptr)
               != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(direct));
        return 1;
    }

    const std::vector<Attempt> tries = attempts(kChecksPerRound * kRounds);
    enum Side { Layer, Direct, Bound, kSides };
    qint64 ns[kSides] = {};
    long found[kSides] = {};
    bool failed = false;
    std::vector<double> directRatios, boundRatios;

    // Each round takes its own slice of the attempts, the same for all.
    auto run = [&](Side side, int round) {
        const qint64 t0 = cpuNow();
        for (int k = round * kChecksPerRound; k < (round + 1) * kChecksPerRound; ++k) {
            const Attempt& a = tries[k];
            switch (side) {
            case Layer:
                found[side] += layerFound(core::CheckUser(bench::session(), a.company, a.user));
                found[side] += layerFound(core::CheckPassword(bench::session(), a.company, a.user, a.password));
                break;
            case Direct:
                found[side] += directCheck(direct, checkUserSql(a), &failed);
                found[side] += directCheck(direct, checkPasswordSql(a, "ifnull"), &failed);
                break;
            default:
                found[side] += boundCheck(boundUser, {&a.company, &a.user}, &failed);
                found[side] += boundCheck(boundPassword, {&a.company, &a.user, &a.password}, &failed);
                break;
            }
        }
        return cpuNow() - t0;
    };

    try {
        for (int side = 0; side < kSides; ++side) // warm-up of each, not counted
            run(Side(side), 0);
        std::fill(std::begin(found), std::end(found), 0);
        for (int round = 0; round < kRounds; ++round) {
            qint64 t[kSides];
            // Rotate the order so that no side always runs after the same one.
            for (int i = 0; i < kSides; ++i) {
                const int side = (i + round) % kSides;
                t[side] = run(Side(side), round);
                ns[side] += t[side];
            }
            directRatios.push_back(double(t[Layer]) / double(t[Direct]));
            boundRatios.push_back(double(t[Layer]) / double(t[Bound]));
        }
    } catch (const db::DbError& e) {
        std::fprintf(stderr, "statement layer: %s\n", qPrintable(e.description()));
        return 1;
    }
    sqlite3_finalize(boundUser);
    sqlite3_finalize(boundPassword);
    sqlite3_close(direct);

    const long checks = long(kRounds) * kChecksPerRound * 2;
    if (failed || found[Layer] != found[Direct] || found[Layer] != found[Bound]) {
        std::fprintf(stderr, "the ways disagree: layer found %ld, sqlite %ld, sqlite bound once %ld%s\n", found[Layer],
                     found[Direct], found[Bound], failed ? " (sqlite failed)" : "");
        return 1;
    }
    std::printf("login checks: %d users, %ld statements each way (%ld found), %d rounds\n",
                kCompanies * kUsersPerCompany, checks, found[Layer], kRounds);
    std::sort(directRatios.begin(), directRatios.end());
    std::sort(boundRatios.begin(), boundRatios.end());
    std::printf("thread CPU time, statement layer:          %8.1f ms  %6.2f us/statement\n", ns[Layer] / 1e6,
                ns[Layer] / 1e3 / checks);
    std::printf("thread CPU time, sqlite C API:             %8.1f ms  %6.2f us/statement\n", ns[Direct] / 1e6,
                ns[Direct] / 1e3 / checks);
    std::printf("thread CPU time, sqlite C API bound once:  %8.1f ms  %6.2f us/statement\n", ns[Bound] / 1e6,
                ns[Bound] / 1e3 / checks);
    std::printf("ratio of the totals: %.2f, of the rounds: %.2f to %.2f\n", double(ns[Layer]) / double(ns[Direct]),
                directRatios.front(), directRatios.back());
    std::printf("ratio: %.2f (median of %d rounds)\n", directRatios[directRatios.size() / 2], kRounds);
    std::printf("target: at most 1.3\n");
    std::printf("ratio to the statements prepared once and bound: %.2f (median of %d rounds, %.2f to %.2f; target "
                "at most 1.5)\n",
                boundRatios[boundRatios.size() / 2], kRounds, boundRatios.front(), boundRatios.back());
    return 0;
}

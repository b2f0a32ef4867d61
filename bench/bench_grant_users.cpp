// Entering the user list of the program grant screen (사용자): the list of
// the company's non-manager users, joined to the staff on the employee
// number alone, read through the statement layer (COMMON_SP, the embedded
// engine) and put into the list, as a user entering it again finds it:
// holding what the last entry read. Measured on two databases of the same
// shape, 20,000 and 100,000 employees with a quarter of them users (5,000
// and 25,000 users: both sides grow fivefold), so that linear growth shows
// as a ratio of about 5. The entry at 20,000 is also set against the same
// SELECT run straight on the database file with the SQLite C API, prepared,
// stepped, read and finalized every time; for comparison, that SELECT with
// its rows put into a plain combo box the same way. Everything runs in the
// same process, interleaved in rounds and timed in thread CPU time (all
// work is on the one user-interface thread, so other work on the machine
// hits every side alike); ratios are medians of the rounds.

#include "bench/support.h"
#include "data/databasemodules.h"
#include "data/settings.h"
#include "engine/collation.h"
#include "engine/server.h"
#include "launcher/globalum.h"
#include "manage/frmpgmgrant.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace keldan;
using keldan::engine::ServerAdmin;

using bench::cpuNow;
using bench::kAddress;

namespace {

constexpr int kSmall = 20000;
constexpr int kLarge = 100000;
constexpr int kRounds = 15;

const QString kLargeDatabase = QStringLiteral("LARGE");

QString five(int i)
{
    return QString::number(i).rightJustified(5, QLatin1Char('0'));
}

// Company A: `employees` staff rows, every fourth employee a user (one in a
// hundred of them a manager, whom the list leaves out), and one user in
// fifty without a staff row, listed as "관리자"; company B: a tenth as many
// staff under the same numbers, so that the join on the number alone finds
// some users twice.
bool fill(db::Connection& conn, int employees, QString* error)
{
    try {
        conn.BeginTrans();
        bench::InsertBatch staff(conn,
                                 QStringLiteral("INSERT INTO human (comp_cd, sawon, kornm, deptcd, outdt) VALUES "));
        bench::InsertBatch users(conn,
                                 QStringLiteral("INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES "));
        for (int i = 0; i < employees; ++i) {
            // Numbers spread over the whole range, in no order.
            const QString sawon = five(int((qint64(i) * 7919) % employees));
            if (i % 200 != 1)
                staff.add(QStringLiteral("('A', '%1', '사원%2', 'D%3', ' ')").arg(sawon).arg(i).arg(i % 40));
            if (i % 10 == 3)
                staff.add(QStringLiteral("('B', '%1', '직원%2', 'D%3', ' ')").arg(sawon).arg(i).arg(i % 40));
            if (i % 4 == 1)
                users.add(QStringLiteral("('A', '%1', 'PW', '%2')").arg(sawon, i % 400 == 1 ? "Y" : "N"));
        }
        staff.send();
        users.send();
        conn.CommitTrans();
        return true;
    } catch (const db::DbError& e) {
        *error = e.description();
        return false;
    }
}

// The grant screen's statement in the engine's own dialect.
const char kDirectQuery[] =
    "SELECT a.sawon || ' : ' || ifnull(rtrim(b.kornm),'관리자') FROM sysuser a LEFT OUTER JOIN human b"
    " ON a.sawon = b.sawon WHERE a.comp_cd = 'A' and a.sysmng_yn = 'N' GROUP BY a.sawon, b.kornm  ORDER BY b.kornm";

QStringList directQuery(sqlite3* db, bool* failed)
{
    QStringList entries;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, kDirectQuery, -1, &stmt, nullptr) != SQLITE_OK) {
        *failed = true;
        return entries;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        entries << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                     sqlite3_column_bytes(stmt, 0));
    if (rc != SQLITE_DONE)
        *failed = true;
    sqlite3_finalize(stmt);
    return entries;
}

struct Size {
    int employees = 0;
    std::unique_ptr<db::Connection> conn;
    sqlite3* direct = nullptr;
    std::vector<double> entryMs;
    int listed = 0;
};

// One entry into the user list, with the focus coming from the button
// beside it; only the entry is timed. The screen serves both databases, so
// an untimed entry first leaves in the list what the last entry on this
// database read, as when a user enters it again.
qint64 enterUserList(frmPgmGrant& screen, Size& size)
{
    bench::session().swapConnection(size.conn);
    screen.focusTo(screen.comSawon);
    screen.focusTo(screen.cmdExit);
    screen.comSawon->setEditText(QString());
    const qint64 t0 = cpuNow();
    screen.focusTo(screen.comSawon);
    const qint64 t = cpuNow() - t0;
    size.listed = screen.comSawon->count();
    screen.focusTo(screen.cmdExit);
    bench::session().swapConnection(size.conn);
    return t;
}

qint64 direct(Size& size, bool* failed, int* rows)
{
    const qint64 t0 = cpuNow();
    const QStringList entries = directQuery(size.direct, failed);
    const qint64 t = cpuNow() - t0;
    *rows = int(entries.size());
    return t;
}

qint64 directIntoList(Size& size, QComboBox& box, bool* failed, int* rows)
{
    const qint64 t0 = cpuNow();
    const QStringList entries = directQuery(size.direct, failed);
    box.clear();
    box.addItems(entries);
    box.setCurrentIndex(-1);
    box.setEditText(QString());
    const qint64 t = cpuNow() - t0;
    *rows = box.count();
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    bench::offscreenUnlessNamed();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!bench::prepareServerIn(dir))
        return 1;
    QString error;
    const QString root = ServerAdmin::serversRoot();
    if (!ServerAdmin::createDatabase(root, kAddress, kLargeDatabase, ServerAdmin::embeddedSchema(), &error)) {
        std::fprintf(stderr, "database: %s\n", qPrintable(error));
        return 1;
    }
    if (!ConnectDatabase(bench::session()))
        return 1;

    Size small;
    small.employees = kSmall;
    small.conn = std::make_unique<db::Connection>(engines::backendFactory(db::EngineKind::Embedded));
    small.conn->ConnectionString = bench::session().connectString;
    Size large;
    large.employees = kLarge;
    large.conn = std::make_unique<db::Connection>(engines::backendFactory(db::EngineKind::Embedded));
    large.conn->ConnectionString = buildConnectString(QStringLiteral("sa"), QStringLiteral("tulip"), kAddress,
                                                      kLargeDatabase);
    try {
        small.conn->Open();
        large.conn->Open();
    } catch (const db::DbError& e) {
        std::fprintf(stderr, "connect: %s\n", qPrintable(e.description()));
        return 1;
    }
    if (!fill(*small.conn, kSmall, &error) || !fill(*large.conn, kLarge, &error)) {
        std::fprintf(stderr, "fill: %s\n", qPrintable(error));
        return 1;
    }
    small.direct = bench::openDirect(bench::databaseFile(), SQLITE_OPEN_READONLY);
    large.direct = bench::openDirect((ServerAdmin::serverPath(root, kAddress) + QLatin1Char('/') + kLargeDatabase
                                      + QLatin1String(".sqlite"))
                                         .toUtf8(),
                                     SQLITE_OPEN_READONLY);
    if (!small.direct || !large.direct)
        return 1;

    bench::session().management.compCd = QStringLiteral("A");
    frmPgmGrant screen(bench::session());
    screen.show();
    screen.activateWindow();
    QElapsedTimer waiting;
    waiting.start();
    while (!screen.isActiveWindow() && waiting.elapsed() < 5000)
        QApplication::processEvents();
    QApplication::processEvents();
    if (!screen.isActiveWindow()) {
        std::fprintf(stderr, "the screen never became active\n");
        return 1;
    }
    QComboBox plainBox;
    plainBox.setEditable(true);

    bool failed = false;
    int directRows = 0, plainRows = 0, largeDirectRows = 0;
    // Warm-up of all, not counted.
    enterUserList(screen, small);
    enterUserList(screen, large);
    direct(small, &failed, &directRows);
    direct(large, &failed, &largeDirectRows);
    directIntoList(small, plainBox, &failed, &plainRows);

    std::vector<double> growth, directGrowth, againstQuery, againstList;
    qint64 smallNs = 0, largeNs = 0, directNs = 0, largeDirectNs = 0, plainNs = 0;
    for (int round = 0; round < kRounds; ++round) {
        qint64 a = 0, b = 0, c = 0, d = 0, e = 0;
        // The order turns every round.
        for (int k = 0; k < 5; ++k) {
            switch ((round + k) % 5) {
            case 0:
                a = enterUserList(screen, small);
                break;
            case 1:
                b = enterUserList(screen, large);
                break;
            case 2:
                c = direct(small, &failed, &directRows);
                break;
            case 3:
                d = directIntoList(small, plainBox, &failed, &plainRows);
                break;
            default:
                e = direct(large, &failed, &largeDirectRows);
                break;
            }
        }
        smallNs += a;
        largeNs += b;
        directNs += c;
        plainNs += d;
        largeDirectNs += e;
        growth.push_back(double(b) / double(a));
        directGrowth.push_back(double(e) / double(c));
        againstQuery.push_back(double(a) / double(c));
        againstList.push_back(double(a) / double(d));
    }
    sqlite3_close(small.direct);
    sqlite3_close(large.direct);

    if (failed || small.listed != directRows || plainRows != directRows || large.listed != largeDirectRows
        || directRows == 0) {
        std::fprintf(stderr, "entries: screen %d and %d, direct %d and %d, plain list %d%s\n", small.listed,
                     large.listed, directRows, largeDirectRows, plainRows, failed ? " (sqlite failed)" : "");
        return 1;
    }
    std::printf("entering the user list of frmPgmGrant, %d rounds\n", kRounds);
    std::printf("  %6d employees, %5d users (%d listed)\n", kSmall, kSmall / 4, small.listed);
    std::printf("  %6d employees, %5d users (%d listed)\n", kLarge, kLarge / 4, large.listed);
    std::printf("thread CPU time per entry, %6d employees:                 %8.2f ms\n", kSmall,
                smallNs / 1e6 / kRounds);
    std::printf("thread CPU time per entry, %6d employees:                 %8.2f ms\n", kLarge,
                largeNs / 1e6 / kRounds);
    std::printf("the same SELECT straight with SQLite, %6d employees:      %8.2f ms\n", kSmall,
                directNs / 1e6 / kRounds);
    std::printf("the same SELECT straight with SQLite, %6d employees:      %8.2f ms\n", kLarge,
                largeDirectNs / 1e6 / kRounds);
    std::printf("for comparison, the %d SELECT into a plain combo box:      %8.2f ms\n", kSmall,
                plainNs / 1e6 / kRounds);
    std::printf("growth from %d to %d employees: %.2f (median; rounds %.2f to %.2f); linear is about 5, "
                "target at most 6\n",
                kSmall, kLarge, bench::median(growth), *std::min_element(growth.begin(), growth.end()),
                *std::max_element(growth.begin(), growth.end()));
    std::printf("for comparison, growth of the SELECT straight with SQLite: %.2f (median)\n",
                bench::median(directGrowth));
    std::printf("entry at %d employees vs the SELECT with SQLite: %.2f (median); target at most 1.5\n", kSmall,
                bench::median(againstQuery));
    std::printf("for comparison, vs the SELECT into a plain combo box: %.2f (median)\n", bench::median(againstList));
    return 0;
}

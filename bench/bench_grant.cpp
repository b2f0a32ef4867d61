// A grant of 2,000 ticked programs through the real grant screen's
// ProcGrant (confirmation answered Yes; existence check, insert or update
// per row, refill of the right grid, one transaction) against the same
// existence checks and writes run straight on the database file with the
// SQLite C API: the same statement texts, prepared, stepped and finalized
// one by one inside one transaction. Rounds alternate between a user
// without grants (2,000 inserts) and the same user again (2,000 updates),
// interleaved with the direct rounds and timed in thread CPU time; the
// ratio is the median of the rounds. The same statements also run through
// the statement layer without the screen, which tells the screen's own
// share from that of the statement layer and the engine.

#include "bench/support.h"
#include "data/databasemodules.h"
#include "data/quote.h"
#include "data/settings.h"
#include "engine/collation.h"
#include "engine/server.h"
#include "launcher/globalum.h"
#include "manage/frmpgmgrant.h"
#include "manage/grid.h"
#include "widgets/prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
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
using bench::median;

namespace {

constexpr int kPrograms = 2000;
constexpr int kRounds = 12; // each way; even rounds insert, odd rounds update
const QString kCompany = QStringLiteral("A");

class YesPrompter : public Prompter {
public:
    int unexpected = 0;
    int MsgBox(const QString& text, int style, const QString&) override
    {
        if ((style & 7) == YesNo)
            return Yes;
        ++unexpected;
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return Ok;
    }
    QString InputBox(const QString&, const QString&, const QString&, int, int) override { return QString(); }
};

QString programId(int i)
{
    return QStringLiteral("PGM%1").arg(i, 5, 10, QLatin1Char('0'));
}

// The five flags of a round: inserts get the screen's opening rights,
// updates all five.
QString roundRights(int round)
{
    return round % 2 == 0 ? QStringLiteral("NNYYN") : QStringLiteral("YYYYY");
}

QString userOf(char side, int round)
{
    return QLatin1Char(side) + QStringLiteral("%1").arg(round / 2, 4, 10, QLatin1Char('0'));
}

bool fillPrograms(QString* error)
{
    try {
        db::Connection& conn = bench::session().connection();
        conn.BeginTrans();
        conn.Execute(QStringLiteral("INSERT INTO sysinfo (sysmodule, module_knm) VALUES ('BENCH', '성능시험')"));
        bench::InsertBatch programs(
            conn, QStringLiteral("INSERT INTO pgminfo (program_id, program_nm, use_yn, exepgm_yn, sysmodule) VALUES "));
        for (int i = 0; i < kPrograms; ++i)
            programs.add(QStringLiteral("('%1', '프로그램 %2', 'Y', 'Y', 'BENCH')").arg(programId(i)).arg(i));
        programs.send();
        conn.CommitTrans();
        return true;
    } catch (const db::DbError& e) {
        *error = e.description();
        return false;
    }
}

// ---- the direct way ---------------------------------------------------------

QString key(const QString& sawon, const QString& program)
{
    return QLatin1String(" WHERE  comp_cd = '") + db::sqlEscape(kCompany) + QLatin1String("' and sawon = '")
           + db::sqlEscape(sawon) + QLatin1String("' and program_id= '") + db::sqlEscape(program) + QLatin1String("'");
}

struct Direct {
    sqlite3* db = nullptr;
    bool failed = false;

    // Prepares, steps to the end and finalizes one statement; the number
    // of rows it returned.
    int run(const QString& sql)
    {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
            failed = true;
            return 0;
        }
        int rows = 0;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            ++rows;
        if (rc != SQLITE_DONE) {
            std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
            failed = true;
        }
        sqlite3_finalize(stmt);
        return rows;
    }

    void grant(const QString& sawon, const QString& rights)
    {
        const QString r[5] = {rights.mid(0, 1), rights.mid(1, 1), rights.mid(2, 1), rights.mid(3, 1), rights.mid(4, 1)};
        run(QStringLiteral("BEGIN IMMEDIATE"));
        for (int i = 0; i < kPrograms; ++i) {
            const QString program = programId(i);
            const QString k = key(sawon, program);
            if (run(QLatin1String("SELECT program_id  FROM pgmgrant  ") + k) > 0) {
                run(QLatin1String("UPDATE pgmgrant SET save_yn = '") + db::sqlEscape(r[0])
                    + QLatin1String("', delete_yn = '") + db::sqlEscape(r[1]) + QLatin1String("', query_yn = '")
                    + db::sqlEscape(r[2]) + QLatin1String("', print_yn = '") + db::sqlEscape(r[3])
                    + QLatin1String("', process_yn = '") + db::sqlEscape(r[4]) + QLatin1String("'") + k);
            } else {
                run(QLatin1String("INSERT INTO pgmgrant (comp_cd,sawon,program_id,save_yn,delete_yn,query_yn,print_yn,"
                                  "process_yn)")
                    + QLatin1String(" VALUES('") + db::sqlEscape(kCompany) + QLatin1String("','") + db::sqlEscape(sawon)
                    + QLatin1String("','") + db::sqlEscape(program) + QLatin1String("','") + db::sqlEscape(r[0])
                    + QLatin1String("','") + db::sqlEscape(r[1]) + QLatin1String("','") + db::sqlEscape(r[2])
                    + QLatin1String("','") + db::sqlEscape(r[3]) + QLatin1String("','") + db::sqlEscape(r[4])
                    + QLatin1String("');"));
            }
        }
        run(QStringLiteral("COMMIT"));
    }
};

// ---- the statement layer without the screen ---------------------------------

// The same statements through OpenRecordset and ExecuteSql in one
// transaction, as the screen sends them: what the screen itself adds shows
// against this, what the statement layer and the engine add against the
// direct way.
void layerGrant(const QString& sawon, const QString& rights)
{
    const QString r[5] = {rights.mid(0, 1), rights.mid(1, 1), rights.mid(2, 1), rights.mid(3, 1), rights.mid(4, 1)};
    db::Connection& conn = bench::session().connection();
    std::unique_ptr<db::Recordset> rs;
    conn.BeginTrans();
    for (int i = 0; i < kPrograms; ++i) {
        const QString program = programId(i);
        const QString k = key(sawon, program);
        QString sql = QLatin1String("SELECT program_id  FROM pgmgrant  ") + k;
        OpenRecordset(conn, rs, sql);
        if (rs->RecordCount() > 0) {
            ExecuteSql(bench::session().connection(),
                       QLatin1String("UPDATE pgmgrant SET save_yn = '") + db::sqlEscape(r[0])
                           + QLatin1String("', delete_yn = '") + db::sqlEscape(r[1]) + QLatin1String("', query_yn = '")
                           + db::sqlEscape(r[2]) + QLatin1String("', print_yn = '") + db::sqlEscape(r[3])
                           + QLatin1String("', process_yn = '") + db::sqlEscape(r[4]) + QLatin1String("'") + k);
        } else {
            ExecuteSql(bench::session().connection(),
                       QLatin1String("INSERT INTO pgmgrant (comp_cd,sawon,program_id,save_yn,delete_yn,query_yn,"
                                     "print_yn,process_yn)")
                           + QLatin1String(" VALUES('") + db::sqlEscape(kCompany) + QLatin1String("','")
                           + db::sqlEscape(sawon) + QLatin1String("','") + db::sqlEscape(program) + QLatin1String("','")
                           + db::sqlEscape(r[0]) + QLatin1String("','") + db::sqlEscape(r[1]) + QLatin1String("','")
                           + db::sqlEscape(r[2]) + QLatin1String("','") + db::sqlEscape(r[3]) + QLatin1String("','")
                           + db::sqlEscape(r[4]) + QLatin1String("');"));
        }
        rs->Close();
    }
    conn.CommitTrans();
}

// ---- the screen -------------------------------------------------------------

void setRights(frmPgmGrant& screen, const QString& rights)
{
    QCheckBox* boxes[] = {screen.chkSave_yn, screen.chkDelete_yn, screen.chkQuery_yn, screen.chkPrint_yn,
                          screen.chkProcess_yn};
    for (int i = 0; i < 5; ++i)
        boxes[i]->setChecked(rights.at(i) == QLatin1Char('Y'));
}


QString grantsOf(const QString& sawon)
{
    const db::RowSet rs = bench::session().connection().Execute(
        QLatin1String("SELECT program_id + save_yn + delete_yn + query_yn + print_yn + process_yn FROM pgmgrant "
                      "WHERE comp_cd = 'A' AND sawon = '")
        + db::sqlEscape(sawon) + QLatin1String("' ORDER BY 1"));
    QStringList out;
    for (const auto& row : rs.rows)
        out << row.front().toString();
    return out.join(QLatin1Char(','));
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
    YesPrompter prompts;
    setPrompter(&prompts);
    if (!ConnectDatabase(bench::session()) || !fillPrograms(&error)) {
        std::fprintf(stderr, "database: %s\n", qPrintable(error));
        return 1;
    }

    Direct direct;
    const QByteArray file = bench::databaseFile();
    direct.db = bench::openDirect(file, SQLITE_OPEN_READWRITE);
    if (!direct.db)
        return 1;
    sqlite3_busy_timeout(direct.db, 5000);

    bench::session().management.compCd = kCompany;
    frmPgmGrant screen(bench::session());
    screen.show();
    QCoreApplication::processEvents();
    screen.comSysModule->setEditText(QStringLiteral("BENCH"));
    screen.SQuery();
    screen.chkSall->setChecked(true);

    // Three ways, each on users of its own: the screen (L), the statement
    // layer alone (S), SQLite directly (D).
    enum Way { ScreenWay, LayerWay, DirectWay, Ways };
    auto run = [&](Way way, int round) {
        const QString rights = roundRights(round);
        if (way == ScreenWay) {
            screen.comSawon->setEditText(userOf('L', round));
            setRights(screen, rights);
        }
        const qint64 t0 = cpuNow();
        switch (way) {
        case ScreenWay:
            screen.ProcGrant();
            break;
        case LayerWay:
            layerGrant(userOf('S', round), rights);
            break;
        default:
            direct.grant(userOf('D', round), rights);
            break;
        }
        return cpuNow() - t0;
    };

    // Warm-up of each on users of their own, not counted.
    for (int way = 0; way < Ways; ++way)
        run(Way(way), 2 * 999);

    // ns[kind][way], per round; kind 0 inserts, 1 updates.
    std::vector<double> ns[2][Ways];
    QElapsedTimer wall;
    qint64 wallNs[Ways] = {0, 0, 0};
    try {
        for (int round = 0; round < kRounds; ++round) {
            // Who goes first turns with every pair of rounds.
            for (int k = 0; k < Ways; ++k) {
                const Way way = Way((k + round / 2) % Ways);
                wall.start();
                ns[round % 2][way].push_back(double(run(way, round)));
                wallNs[way] += wall.nsecsElapsed();
            }
        }
    } catch (const db::DbError& e) {
        std::fprintf(stderr, "statement layer: %s\n", qPrintable(e.description()));
        return 1;
    }
    sqlite3_close(direct.db);

    // What the refill of the right grid (2,000 rows) takes of a grant.
    std::vector<double> refills;
    for (int i = 0; i < 5; ++i) {
        const qint64 t0 = cpuNow();
        screen.UQuery();
        refills.push_back(double(cpuNow() - t0));
    }

    // All ways must have written the same rows, and the screen must have
    // shown the last grant in its right grid.
    for (int round = 0; round < kRounds; round += 2) {
        const QString a = grantsOf(userOf('L', round));
        if (a != grantsOf(userOf('S', round)) || a != grantsOf(userOf('D', round))
            || a.count(QLatin1Char(',')) != kPrograms - 1) {
            std::fprintf(stderr, "the ways disagree for round %d\n", round);
            return 1;
        }
    }
    if (direct.failed || prompts.unexpected > 0 || screen.Spr2->dataRowCount() != kPrograms) {
        std::fprintf(stderr, "a grant failed\n");
        return 1;
    }

    auto ratiosOf = [&](int kind, Way a, Way b) {
        std::vector<double> r;
        for (size_t i = 0; i < ns[kind][a].size(); ++i)
            r.push_back(ns[kind][a][i] / ns[kind][b][i]);
        return r;
    };
    auto both = [&](Way a, Way b) {
        std::vector<double> r = ratiosOf(0, a, b);
        const std::vector<double> u = ratiosOf(1, a, b);
        r.insert(r.end(), u.begin(), u.end());
        return median(r);
    };
    const char* names[2] = {"new grants (insert)", "existing grants (update)"};
    std::printf("grant of %d ticked programs, %d rounds each way, thread CPU time, medians\n", kPrograms, kRounds);
    for (int kind = 0; kind < 2; ++kind) {
        std::printf("%-25s screen %6.1f ms  layer alone %6.1f ms  sqlite %6.1f ms  ratio %.2f\n", names[kind],
                    median(ns[kind][ScreenWay]) / 1e6, median(ns[kind][LayerWay]) / 1e6,
                    median(ns[kind][DirectWay]) / 1e6, median(ratiosOf(kind, ScreenWay, DirectWay)));
    }
    std::printf("refill of the right grid (2,000 rows), part of every screen grant: %.1f ms\n", median(refills) / 1e6);
    std::printf("screen / layer alone: %.2f   layer alone / sqlite: %.2f\n", both(ScreenWay, LayerWay),
                both(LayerWay, DirectWay));
    std::printf("wall time ratio of the totals, screen / sqlite: %.2f\n",
                double(wallNs[ScreenWay]) / double(wallNs[DirectWay]));
    std::printf("ratio: %.2f (screen / sqlite, median of %d rounds)\n", both(ScreenWay, DirectWay), kRounds);
    std::printf("target: at most 1.5\n");
    return 0;
}

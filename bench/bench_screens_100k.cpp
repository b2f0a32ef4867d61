// The three grid screens filled with 100,000 rows each: the user screen's
// employee grid (ProcQuery), the grant screen's program grid and rights
// grid (SQuery, UQuery) and the registry's program grid (ProcQuery), each
// against a plain view of the same rows: a QTableView over a minimal table
// model (a QString per cell, the rows read by the same SELECT straight from
// the database file with the SQLite C API).
//
// Both sides start from a shown, empty grid. Timed: from the start of the
// fill until the view has been laid out and painted again (the events the
// fill left pending are processed), in thread CPU time (all work runs on the
// one user-interface thread, so other load on the machine hits both sides
// alike). Memory: this program counts the C heap itself, every block that
// malloc and its kin hand out with its usable size, in every thread and
// library (Qt's strings and containers, SQLite, the engine), so two figures
// are exact, each against the empty grid before the fill:
//   held: the heap in use once the grid shows its rows: what the rows keep;
//   peak: the highest heap in use during the fill: what the fill needs on
//         its way, the rows read and everything made from them.
// Sides and grids are interleaved, the order turning every round; every
// figure is a median of the rounds, on the offscreen platform unless
// another one is named.

#include "bench/support.h"
#include "data/settings.h"
#include "engine/collation.h"
#include "launcher/globalum.h"
#include "manage/frmpgmgrant.h"
#include "manage/frmpgmmng.h"
#include "manage/frmpwmng.h"
#include "manage/grid.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace keldan;
using bench::cpuNow;

namespace {

constexpr int kRows = 100000;
// Company B: the same staff, 20,000 of them, for the user grid's growth.
constexpr int kSmallRows = 20000;
constexpr int kRounds = 7;
const QString kSystem = QStringLiteral("BIG01");
const QString kUser = QStringLiteral("00001");

QString digits(int i, int width)
{
    return QString::number(i).rightJustified(width, QLatin1Char('0'));
}

// Company A: 100,000 current employees in 40 departments, every fourth a
// user (one in a hundred of those a manager), one in ninety-seven without
// a name; system BIG01 with 100,000 programs in use; user 00001 holding a
// right on every one of them.
bool fillDatabase(QString* error)
{
    try {
        db::Connection& conn = bench::session().connection();
        conn.BeginTrans();
        QStringList departments;
        for (int d = 0; d < 40; ++d)
            departments << QStringLiteral("('A', 'D%1', '부서%2')").arg(digits(d, 4)).arg(d);
        conn.Execute(QLatin1String("INSERT INTO department (comp_cd, deptcd, deptnms) VALUES ")
                     + departments.join(QLatin1String(", ")));
        conn.Execute(QLatin1String("INSERT INTO department (comp_cd, deptcd, deptnms) VALUES ")
                     + departments.join(QLatin1String(", ")).replace(QLatin1String("('A'"), QLatin1String("('B'")));
        bench::InsertBatch staff(conn,
                                 QStringLiteral("INSERT INTO human (comp_cd, sawon, kornm, deptcd, outdt) VALUES "));
        bench::InsertBatch users(conn,
                                 QStringLiteral("INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES "));
        bench::InsertBatch programs(
            conn, QStringLiteral("INSERT INTO pgminfo (program_id, program_nm, use_yn, exepgm_yn, sysmodule) VALUES "));
        bench::InsertBatch grants(conn, QStringLiteral("INSERT INTO pgmgrant (comp_cd, sawon, program_id, save_yn, "
                                                       "delete_yn, query_yn, print_yn, process_yn) VALUES "));
        const char* const yn[] = {"N", "Y"};
        for (int i = 0; i < kSmallRows; ++i) {
            const QString sawon = digits(int((qint64(i) * 7919) % kSmallRows), 5);
            staff.add(QStringLiteral("('B', '%1', %2, 'D%3', %4)")
                          .arg(sawon, i % 97 == 0 ? QStringLiteral("NULL") : QStringLiteral("'사원%1'").arg(i),
                               digits(i % 40, 4), i % 2 ? QStringLiteral("NULL") : QStringLiteral("' '")));
            if (i % 4 == 0)
                users.add(QStringLiteral("('B', '%1', 'PW%2', '%3')").arg(sawon).arg(i).arg(yn[i % 400 == 0]));
        }
        for (int i = 0; i < kRows; ++i) {
            // Numbers spread over the whole range, in no order.
            const QString sawon = digits(int((qint64(i) * 7919) % kRows), 5);
            staff.add(QStringLiteral("('A', '%1', %2, 'D%3', %4)")
                          .arg(sawon, i % 97 == 0 ? QStringLiteral("NULL") : QStringLiteral("'사원%1'").arg(i),
                               digits(i % 40, 4), i % 2 ? QStringLiteral("NULL") : QStringLiteral("' '")));
            if (i % 4 == 0)
                users.add(QStringLiteral("('A', '%1', 'PW%2', '%3')").arg(sawon).arg(i).arg(yn[i % 400 == 0]));
            const QString program = QStringLiteral("P%1").arg(digits(i, 7));
            programs.add(QStringLiteral("('%1', '프로그램 %2', 'Y', 'Y', '%3')").arg(program).arg(i).arg(kSystem));
            grants.add(QStringLiteral("('A', '%1', '%2', '%3', '%4', 'Y', '%5', 'N')")
                           .arg(kUser, program, yn[i % 2], yn[i % 3 == 0], yn[i % 5 != 0]));
        }
        staff.send();
        users.send();
        programs.send();
        grants.send();
        conn.CommitTrans();
        return true;
    } catch (const db::DbError& e) {
        *error = e.description();
        return false;
    }
}

// ---- memory -----------------------------------------------------------------

} // namespace

// The C heap, counted: glibc lets a program replace malloc and its kin, and
// its own allocator stays reachable under the __libc_ names.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<qint64> g_heap{0};
std::atomic<qint64> g_peak{0};

void* counted(void* block)
{
    if (block) {
        const qint64 now = g_heap.fetch_add(qint64(malloc_usable_size(block)), std::memory_order_relaxed)
                           + qint64(malloc_usable_size(block));
        qint64 peak = g_peak.load(std::memory_order_relaxed);
        while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {}
    }
    return block;
}

void uncounted(void* block)
{
    if (block)
        g_heap.fetch_sub(qint64(malloc_usable_size(block)), std::memory_order_relaxed);
}

} // namespace

extern "C" {
void* malloc(size_t size)
{
    return counted(__libc_malloc(size));
}
void* calloc(size_t count, size_t size)
{
    return counted(__libc_calloc(count, size));
}
void* realloc(void* block, size_t size)
{
    uncounted(block);
    void* moved = __libc_realloc(block, size);
    // A failed realloc leaves the block as it was.
    return counted(moved || size == 0 ? moved : block);
}
void free(void* block)
{
    uncounted(block);
    __libc_free(block);
}
void* memalign(size_t alignment, size_t size)
{
    return counted(__libc_memalign(alignment, size));
}
void* aligned_alloc(size_t alignment, size_t size)
{
    return counted(__libc_memalign(alignment, size));
}
int posix_memalign(void** out, size_t alignment, size_t size)
{
    void* block = counted(__libc_memalign(alignment, size));
    if (!block)
        return ENOMEM;
    *out = block;
    return 0;
}
void* valloc(size_t size)
{
    return counted(__libc_memalign(size_t(sysconf(_SC_PAGESIZE)), size));
}
}

namespace {

struct Sample {
    double ms = 0;
    double heldMb = 0;
    double peakMb = 0;
};


// Runs `fill` timed and measured; `settle` first (untimed) leaves the grid
// empty.
Sample measure(const std::function<void()>& settle, const std::function<void()>& fill)
{
    settle();
    QApplication::processEvents();
    const qint64 heap0 = g_heap.load();
    g_peak.store(heap0);
    const qint64 t0 = cpuNow();
    fill();
    QApplication::processEvents();
    const qint64 t1 = cpuNow();
    Sample s;
    s.ms = (t1 - t0) / 1e6;
    s.heldMb = (g_heap.load() - heap0) / 1048576.0;
    s.peakMb = (g_peak.load() - heap0) / 1048576.0;
    return s;
}

// ---- the plain views ----------------------------------------------------------

class PlainModel : public QAbstractTableModel {
public:
    PlainModel(int columns, QObject* parent) : QAbstractTableModel(parent), m_columns(columns) {}

    // Reads every row of `sql`; false when SQLite fails.
    bool read(sqlite3* db, const char* sql)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            return false;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            for (int c = 0; c < m_columns; ++c)
                m_cells.push_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                                    sqlite3_column_bytes(stmt, c)));
        }
        sqlite3_finalize(stmt);
        // The count of rows is known only at the end; what the growth left
        // spare is given back.
        m_cells.shrink_to_fit();
        return rc == SQLITE_DONE;
    }

    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : int(m_cells.size() / size_t(m_columns));
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_columns; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return QVariant();
        return m_cells[size_t(index.row()) * size_t(m_columns) + size_t(index.column())];
    }

private:
    int m_columns;
    std::vector<QString> m_cells;
};

class PlainView {
public:
    PlainView(int columns, const char* sql, QSize size) : m_columns(columns), m_sql(sql)
    {
        auto* layout = new QVBoxLayout(&m_dialog);
        m_view = new QTableView(&m_dialog);
        layout->addWidget(m_view);
        m_view->setFixedSize(size);
        empty();
        m_dialog.show();
    }

    void empty()
    {
        QAbstractItemModel* old = m_view->model();
        m_view->setModel(new PlainModel(m_columns, m_view));
        delete old;
    }

    void fill(sqlite3* db)
    {
        QAbstractItemModel* old = m_view->model();
        auto* model = new PlainModel(m_columns, m_view);
        if (!model->read(db, m_sql))
            failed = true;
        m_view->setModel(model);
        delete old;
    }

    long rows() const { return m_view->model()->rowCount(); }

    bool failed = false;

private:
    QDialog m_dialog;
    QTableView* m_view = nullptr;
    int m_columns;
    const char* m_sql;
};

// The screens' SELECTs in SQLite's own dialect, with the same columns.
const char kEmployees[] =
    "SELECT a.sawon, ifnull(a.kornm,'관리자'), ifnull(b.password,' '), ifnull(b.sysmng_yn,'N')"
    " FROM human a LEFT OUTER JOIN sysuser b ON a.comp_cd = b.comp_cd and a.sawon = b.sawon"
    " WHERE a.comp_cd = 'A' AND a.deptcd LIKE '%' AND (a.outdt = ' ' or a.outdt is null) ORDER BY 1";
const char kSystemPrograms[] = "SELECT 0, program_id, ifnull(program_nm,' ') FROM pgminfo"
                               " WHERE sysmodule = 'BIG01' AND use_yn = 'Y' ORDER BY program_id";
const char kUserGrants[] =
    "SELECT 0, a.program_id, ifnull(b.program_nm,' '), ifnull(a.save_yn,'N'), ifnull(a.delete_yn,'N'),"
    " ifnull(a.query_yn,'N'), ifnull(a.print_yn,'N'), ifnull(a.process_yn,'N') FROM pgmgrant a, pgminfo b"
    " WHERE a.program_id = b.program_id AND a.comp_cd = 'A' and a.sawon = '00001' and b.use_yn = 'Y'"
    " order by a.program_id";
const char kPrograms[] = "SELECT sysmodule, program_id, ifnull(program_nm,' '), ifnull(use_yn,'N') FROM pgminfo"
                         " WHERE sysmodule = 'BIG01' ORDER BY use_yn desc, program_id";

// One grid of a screen against its plain view.
struct Case {
    const char* name;
    Grid* grid;
    std::function<void()> empty;
    std::function<void()> fill;
    std::unique_ptr<PlainView> plain;
    std::vector<double> time, held, peak;
    std::vector<double> screenMs, plainMs, screenHeld, plainHeld, screenPeak, plainPeak;
    long screenRows = 0, plainRows = 0;
};

void waitShown(QWidget& w)
{
    w.show();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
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
    if (!ConnectDatabase(bench::session()) || !fillDatabase(&error)) {
        std::fprintf(stderr, "database: %s\n", qPrintable(error));
        return 1;
    }
    sqlite3* direct = nullptr;
    const QByteArray file = bench::databaseFile();
    // Every text column of the schema is declared with the server's
    // collation, so the direct handle needs it too.
    direct = bench::openDirect(file, SQLITE_OPEN_READONLY);
    if (!direct)
        return 1;

    core::Session& session = bench::session();
    // The user screen opens on company Z, which has no staff: its first fill
    // is empty. Company A is set for the measured fills only.
    session.management.compCd = QStringLiteral("Z");
    frmPwMng pwmng(session);
    waitShown(pwmng);
    session.management.compCd = QStringLiteral("A");
    frmPgmGrant grant(session);
    waitShown(grant);
    frmPgmMng registry(session);
    waitShown(registry);

    auto onCompany = [&](const char* company, const std::function<void()>& f) {
        return [&session, company, f] {
            session.management.compCd = QLatin1String(company);
            f();
            session.management.compCd = QStringLiteral("A");
        };
    };
    Case cases[4];
    cases[0].name = "사용자 관리, employees (ProcQuery)";
    cases[0].grid = pwmng.Spr;
    cases[0].empty = onCompany("Z", [&] { pwmng.ProcQuery(); });
    cases[0].fill = [&] { pwmng.ProcQuery(); };
    cases[0].plain = std::make_unique<PlainView>(4, kEmployees, pwmng.Spr->size());
    cases[1].name = "프로그램 권한, programs (SQuery)";
    cases[1].grid = grant.Spr1;
    cases[1].empty = [&] {
        grant.comSysModule->setEditText(QStringLiteral("NONE0"));
        grant.SQuery();
    };
    cases[1].fill = [&] {
        grant.comSysModule->setEditText(kSystem);
        grant.SQuery();
    };
    cases[1].plain = std::make_unique<PlainView>(3, kSystemPrograms, grant.Spr1->size());
    cases[2].name = "프로그램 권한, rights (UQuery)";
    cases[2].grid = grant.Spr2;
    cases[2].empty = [&] {
        grant.comSawon->setEditText(QStringLiteral("ZZZZZ"));
        grant.UQuery();
    };
    cases[2].fill = [&] {
        grant.comSawon->setEditText(kUser);
        grant.UQuery();
    };
    cases[2].plain = std::make_unique<PlainView>(8, kUserGrants, grant.Spr2->size());
    cases[3].name = "프로그램 관리, programs (ProcQuery)";
    cases[3].grid = registry.Spr;
    cases[3].empty = [&] {
        registry.comSysModule->setEditText(QStringLiteral("NONE0"));
        registry.ProcQuery();
    };
    cases[3].fill = [&] {
        registry.comSysModule->setEditText(kSystem);
        registry.ProcQuery();
    };
    cases[3].plain = std::make_unique<PlainView>(4, kPrograms, registry.Spr->size());

    auto screenSide = [&](Case& c) {
        const Sample s = measure(c.empty, c.fill);
        c.screenRows = c.grid->isVisible() ? c.grid->dataRowCount() : -1;
        return s;
    };
    auto plainSide = [&](Case& c) {
        const Sample s = measure([&] { c.plain->empty(); }, [&] { c.plain->fill(direct); });
        c.plainRows = c.plain->rows();
        return s;
    };

    // Warm-up of all, not counted.
    for (Case& c : cases) {
        screenSide(c);
        plainSide(c);
    }
    for (int round = 0; round < kRounds; ++round) {
        for (int k = 0; k < 4; ++k) {
            Case& c = cases[(round + k) % 4];
            Sample screen, plain;
            if ((round + k) % 2) {
                screen = screenSide(c);
                plain = plainSide(c);
            } else {
                plain = plainSide(c);
                screen = screenSide(c);
            }
            c.screenMs.push_back(screen.ms);
            c.plainMs.push_back(plain.ms);
            c.screenHeld.push_back(screen.heldMb);
            c.plainHeld.push_back(plain.heldMb);
            c.screenPeak.push_back(screen.peakMb);
            c.plainPeak.push_back(plain.peakMb);
            c.time.push_back(screen.ms / plain.ms);
            c.held.push_back(screen.heldMb / plain.heldMb);
            c.peak.push_back(screen.peakMb / plain.peakMb);
        }
    }
    // The user grid's growth with its rows: company B's 20,000 employees
    // against company A's 100,000, interleaved in rounds of their own.
    std::vector<double> smallMs, largeMs, growth;
    long smallShown = 0;
    const auto fillSmall = onCompany("B", [&] { pwmng.ProcQuery(); });
    measure(cases[0].empty, fillSmall); // warm-up, not counted
    for (int round = 0; round < kRounds; ++round) {
        Sample small, large;
        for (int k = 0; k < 2; ++k) {
            if ((round + k) % 2) {
                small = measure(cases[0].empty, fillSmall);
                smallShown = pwmng.Spr->dataRowCount();
            } else {
                large = measure(cases[0].empty, cases[0].fill);
            }
        }
        smallMs.push_back(small.ms);
        largeMs.push_back(large.ms);
        growth.push_back(large.ms / small.ms);
    }

    for (Case& c : cases)
        c.empty();
    sqlite3_close(direct);
    if (smallShown != kSmallRows) {
        std::fprintf(stderr, "user grid: %ld rows shown for company B, expected %d\n", smallShown, kSmallRows);
        return 1;
    }

    bool failed = false;
    for (const Case& c : cases) {
        if (c.screenRows != kRows || c.plainRows != kRows || c.plain->failed) {
            std::fprintf(stderr, "%s: rows shown: screen %ld, plain view %ld, expected %d%s\n", c.name, c.screenRows,
                         c.plainRows, kRows, c.plain->failed ? " (sqlite failed)" : "");
            failed = true;
        }
    }
    if (failed)
        return 1;

    using bench::median;
    std::printf("the grid screens filled with %d rows against a plain QTableView over a QString-per-cell model "
                "read straight with SQLite; medians of %d rounds\n",
                kRows, kRounds);
    std::printf("time: thread CPU time from the fill's start until the view is laid out and painted again\n");
    std::printf("memory: the C heap counted by this program (every malloc'd block at its usable size), "
                "against the empty grid before the fill\n");
    std::printf("held: heap in use once the rows are shown; peak: the highest heap in use during the fill\n\n");
    double worstTime = 0, worstHeld = 0, worstPeak = 0;
    for (const Case& c : cases) {
        std::printf("%s\n", c.name);
        std::printf("  time  screen %7.1f ms   plain %7.1f ms   ratio %.2f\n", median(c.screenMs), median(c.plainMs),
                    median(c.time));
        std::printf("  held  screen %7.1f MB   plain %7.1f MB   ratio %.2f\n", median(c.screenHeld),
                    median(c.plainHeld), median(c.held));
        std::printf("  peak  screen %7.1f MB   plain %7.1f MB   ratio %.2f\n", median(c.screenPeak),
                    median(c.plainPeak), median(c.peak));
        worstTime = std::max(worstTime, median(c.time));
        worstHeld = std::max(worstHeld, median(c.held));
        worstPeak = std::max(worstPeak, median(c.peak));
    }
    std::printf("\nhighest ratios: time %.2f (target at most 1.3), held memory %.2f and peak memory %.2f (target at "
                "most 1.2)\n",
                worstTime, worstHeld, worstPeak);
    std::sort(growth.begin(), growth.end());
    std::printf("user grid (사용자 관리): %d employees %.1f ms, %d employees %.1f ms (medians)\n", kSmallRows,
                median(smallMs), kRows, median(largeMs));
    std::printf("user grid growth from %d to %d employees: %.2f (median of %d rounds, %.2f to %.2f; linear is 5, "
                "target at most 5.5)\n",
                kSmallRows, kRows, median(growth), kRounds, growth.front(), growth.back());
    return 0;
}

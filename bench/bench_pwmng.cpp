// Opening the user management screen on a company with 20,000 current
// employees: from creating the screen until it stands on the screen with its
// grid filled (the first queued call after its show), against a plain Qt table view over a minimal table model holding
// the same rows, read by the same query straight from the database file with
// the SQLite C API and shown in a bare dialog the same way. Right after it
// stands, the screen becomes active and its first focus loads the
// department list, a grouping over every current employee; a second
// baseline does that read before showing, into a plain combo box, to show
// what that read costs. All run in the same process, interleaved,
// timed in thread CPU time (all work on the one user-interface thread, so
// other work on the machine hits them alike); ratios are medians of the
// rounds, on the offscreen platform unless another one is named.

#include "bench/support.h"
#include "data/databasemodules.h"
#include "data/quote.h"
#include "data/settings.h"
#include "engine/collation.h"
#include "engine/server.h"
#include "launcher/globalum.h"
#include "manage/frmpwmng.h"
#include "manage/grid.h"
#include "manage/screens.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMetaObject>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace keldan;
using keldan::engine::ServerAdmin;

using bench::kAddress;
using bench::kDatabase;
using bench::cpuNow;

namespace {

constexpr int kEmployees = 20000;
constexpr int kLeavers = 2000;
constexpr int kDepartments = 40;
constexpr int kRounds = 21;


QString five(int i)
{
    return QString::number(i).rightJustified(5, QLatin1Char('0'));
}

// Company A: 20,000 current employees in 40 departments, a quarter of them
// users (some managers), and 2,000 who left, half of them still users.
bool fillCompany(QString* error)
{
    try {
        db::Connection& conn = bench::session().connection();
        conn.BeginTrans();
        QStringList rows;
        for (int d = 0; d < kDepartments; ++d)
            rows << QStringLiteral("('A', 'D%1', '부서%2  ')").arg(five(d).mid(1), QString::number(d));
        conn.Execute(QLatin1String("INSERT INTO department (comp_cd, deptcd, deptnms) VALUES ") + rows.join(", "));
        bench::InsertBatch staff(conn,
                                 QStringLiteral("INSERT INTO human (comp_cd, sawon, kornm, deptcd, outdt) VALUES "));
        bench::InsertBatch users(conn,
                                 QStringLiteral("INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES "));
        const int total = kEmployees + kLeavers;
        for (int i = 0; i < total; ++i) {
            const bool left = i >= kEmployees;
            const QString sawon = five(10000 + i * 3 % 90000);
            staff.add(QStringLiteral("('A', '%1', %2, 'D%3', %4)")
                          .arg(sawon, i % 97 == 0 ? QStringLiteral("NULL") : QStringLiteral("'사원%1'").arg(i),
                               five(i % kDepartments).mid(1),
                               left ? QStringLiteral("'20230131'")
                                    : (i % 2 ? QStringLiteral("NULL") : QStringLiteral("' '"))));
            if (i % 4 == 0 || (left && i % 2 == 0))
                users.add(
                    QStringLiteral("('A', '%1', 'PW%2', '%3')").arg(sawon, QString::number(i), i % 400 ? "N" : "Y"));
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

// ---- the baseline: a minimal model under a plain table view ------------------

class RowsModel : public QAbstractTableModel {
public:
    std::vector<std::array<QString, 4>> rows;

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return QVariant();
        return rows[size_t(index.row())][size_t(index.column())];
    }
};

const char kPlainQuery[] =
    "SELECT a.sawon, ifnull(a.kornm,'관리자'), ifnull(b.password,' '), ifnull(b.sysmng_yn,'N')"
    " FROM human a LEFT OUTER JOIN sysuser b ON a.comp_cd = b.comp_cd and a.sawon = b.sawon"
    " WHERE a.comp_cd = 'A' AND a.deptcd LIKE '%' AND (a.outdt = ' ' or a.outdt is null) ORDER BY 1";

// The department list of the screen in plain SQLite.
const char kPlainDepartments[] =
    "SELECT a.deptcd || ' : ' || rtrim(b.deptnms) FROM human a, department b"
    " WHERE a.comp_cd = b.comp_cd and a.deptcd = b.deptcd AND a.comp_cd = 'A' and (a.outdt = ' ' or a.outdt is null)"
    " GROUP BY a.deptcd || ' : ' || rtrim(b.deptnms) ORDER BY 1";

bool readDepartments(sqlite3* db, QComboBox& box)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, kPlainDepartments, -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    QStringList entries;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        entries << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                     sqlite3_column_bytes(stmt, 0));
    sqlite3_finalize(stmt);
    box.addItems(entries);
    return rc == SQLITE_DONE && entries.size() == kDepartments;
}

bool readRows(sqlite3* db, RowsModel& model)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, kPlainQuery, -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::array<QString, 4> row;
        for (int c = 0; c < 4; ++c)
            row[size_t(c)] = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                               sqlite3_column_bytes(stmt, c));
        model.rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

// Shown, then left from inside its modal loop, as the screen is.
class PlainDialog : public QDialog {
public:
    qint64 shownAt = 0;

protected:
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        QMetaObject::invokeMethod(
            this,
            [this] {
                shownAt = cpuNow();
                reject();
            },
            Qt::QueuedConnection);
    }
};

qint64 openPlain(sqlite3* db, bool withDepartments, long* rowsShown, bool* failed)
{
    const qint64 t0 = cpuNow();
    PlainDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    if (withDepartments) {
        auto* box = new QComboBox(&dialog);
        box->setEditable(true);
        layout->addWidget(box);
        if (!readDepartments(db, *box))
            *failed = true;
    }
    auto* view = new QTableView(&dialog);
    auto* model = new RowsModel;
    model->setParent(view);
    if (!readRows(db, *model))
        *failed = true;
    view->setModel(model);
    layout->addWidget(view);
    dialog.exec();
    *rowsShown = model->rowCount(QModelIndex());
    return dialog.shownAt - t0;
}

// Stamps the moment a window stands on the screen: the first queued call
// after its show, as PlainDialog does for the baseline. The screen's own
// activation (its first focus, which reads the department list) is queued
// by the show itself and so comes after the stamp.
class ShownStamp : public QObject {
public:
    qint64 at = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && at == 0)
            QMetaObject::invokeMethod(
                this, [this] { at = cpuNow(); }, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }
};

qint64 openScreen(long* rowsShown)
{
    ScreenFrame::setShownHook([&](ScreenFrame& screen) {
        *rowsShown = static_cast<frmPwMng&>(screen).Spr->isVisible()
                         ? static_cast<frmPwMng&>(screen).Spr->dataRowCount()
                         : -1;
        screen.closeScreen();
    });
    ShownStamp stamp;
    const qint64 t0 = cpuNow();
    std::unique_ptr<ScreenFrame> screen = createScreen_frmPwMng(bench::session());
    screen->installEventFilter(&stamp);
    screen->exec();
    ScreenFrame::setShownHook({});
    return stamp.at - t0;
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
    if (!ConnectDatabase(bench::session()) || !fillCompany(&error)) {
        std::fprintf(stderr, "database: %s\n", qPrintable(error));
        return 1;
    }
    bench::session().management.compCd = QStringLiteral("A");

    sqlite3* direct = nullptr;
    const QByteArray file = bench::databaseFile();
    // Every text column of the schema is declared with the server's
    // collation, so the direct handle needs it too.
    direct = bench::openDirect(file, SQLITE_OPEN_READONLY);
    if (!direct)
        return 1;

    bool failed = false;
    long screenRows = 0, plainRows = 0, listRows = 0;
    // Warm-up of all, not counted.
    openScreen(&screenRows);
    openPlain(direct, false, &plainRows, &failed);
    openPlain(direct, true, &listRows, &failed);

    std::vector<double> ratios;
    qint64 screenNs = 0, plainNs = 0, listNs = 0;
    for (int round = 0; round < kRounds; ++round) {
        qint64 a = 0, b = 0, c = 0;
        // The order turns every round.
        for (int k = 0; k < 3; ++k) {
            switch ((round + k) % 3) {
            case 0:
                a = openScreen(&screenRows);
                break;
            case 1:
                b = openPlain(direct, false, &plainRows, &failed);
                break;
            default:
                c = openPlain(direct, true, &listRows, &failed);
                break;
            }
        }
        screenNs += a;
        plainNs += b;
        listNs += c;
        ratios.push_back(double(a) / double(b));
    }
    sqlite3_close(direct);

    if (failed || screenRows != kEmployees || plainRows != kEmployees || listRows != kEmployees) {
        std::fprintf(stderr, "rows shown: screen %ld, plain views %ld and %ld, expected %d%s\n", screenRows, plainRows,
                     listRows, kEmployees, failed ? " (sqlite failed)" : "");
        return 1;
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("opening frmPwMng: %d current employees (and %d who left) in %d departments, %d rounds\n", kEmployees,
                kLeavers, kDepartments, kRounds);
    std::printf("thread CPU time per opening, screen:                         %7.1f ms\n", screenNs / 1e6 / kRounds);
    std::printf("thread CPU time per opening, plain table view:               %7.1f ms\n", plainNs / 1e6 / kRounds);
    std::printf("for comparison, plain view that reads the department list first: %7.1f ms\n", listNs / 1e6 / kRounds);
    std::printf("ratio of the rounds: %.2f to %.2f\n", ratios.front(), ratios.back());
    std::printf("ratio: %.2f (median of %d rounds)\n", ratios[ratios.size() / 2], kRounds);
    std::printf("target: at most 1.5\n");
    return 0;
}

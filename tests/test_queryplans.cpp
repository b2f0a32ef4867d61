// How the embedded server runs what the program sends: every statement that
// the login panel and the management screens send, recorded while they are
// driven, gets a plan in which no table is read whole once per row of
// another; and a database made before the indexes that this needs gets them
// when it is opened, with its rows kept.

#include "data/databasemodules.h"
#include "engine/collation.h"
#include "engine/dialect.h"
#include "engine/server.h"
#include "core/login.h"
#include "launcher/frmkeldan.h"
#include "launcher/globalum.h"
#include "launcher/platform.h"
#include "manage/frmpassword.h"
#include "manage/frmpgmgrant.h"
#include "manage/frmpgmmng.h"
#include "manage/frmpwmng.h"
#include "manage/grid.h"
#include "tests/support/testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <functional>
#include <memory>

using namespace keldan;

namespace {

// Drives the login panel and the four management screens on a recording connection, then plans
// each distinct statement they sent and fails on any step that rereads a table for each row of
// another. Further tests open a database built without the human_sawon index through the embedded
// backend and check that the index appears, that rows survive and that a second opening leaves the
// schema version unchanged. planOf turns a sent statement into PlanStep rows and repeatedScans
// walks their parent links. DirectHandle gives the tests their own SQLite connection beside the
// server's sessions. init builds a fresh server with sample rows before every test, and cleanup
// tears it down.
const QString kAddress = QStringLiteral("127.0.0.1");
// databaseFile joins this name with the address's server folder; the migration tests put
// OLD.sqlite in that same folder.
const QString kDatabase = QStringLiteral("OLJHJZN_HH");

// The grant screen's user list: users joined to the staff on the employee
// number alone.
const QString kUserList = QStringLiteral(
    "SELECT a.sawon + ' : ' + isnull(rtrim(b.kornm),'관리자') FROM sysuser a LEFT OUTER JOIN human b ON a.sawon = "
    "b.sawon WHERE a.comp_cd = 'A' and a.sysmng_yn = 'N' GROUP BY a.sawon, b.kornm  ORDER BY b.kornm");

using test::ThrowingEnder;

// One row of EXPLAIN QUERY PLAN: id and parent are its columns 0 and 1, so parent names the id of
// the step this one sits under; detail is column 3.
struct PlanStep {
    int id = 0;
    int parent = 0;
    QString detail;
};

// A database file opened with SQLite directly, beside the server's own
// sessions.
struct DirectHandle {
    // Left null when the open or either registration failed, which is what the tests check before
    // using it.
    sqlite3* db = nullptr;
    explicit DirectHandle(const QString& file, int flags = SQLITE_OPEN_READONLY)
    {
        // The T-SQL collation and the dialect functions are registered here so that translated
        // statements naming them prepare on this connection as they do in the server.
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, flags, nullptr) != SQLITE_OK
            || engine::registerTsqlCollation(db) != SQLITE_OK || engine::registerDialectFunctions(db) != SQLITE_OK) {
            sqlite3_close(db);
            db = nullptr;
        }
    }
    // sqlite3_close on a null handle does nothing, so a handle that failed to open destroys
    // without harm.
    ~DirectHandle() { sqlite3_close(db); }
    // A copy would close the same connection a second time.
    DirectHandle(const DirectHandle&) = delete;
    DirectHandle& operator=(const DirectHandle&) = delete;
};

// The plan of a statement as the server runs it: a COMMON_SP call gives the
// statement it carries, which is translated into the engine's dialect with
// its values bound.
QList<PlanStep> planOf(sqlite3* db, const QString& sent, QString* error)
{
    // Planned as sent unless it is a procedure call with exactly one argument.
    QString statement = sent;
    engine::dialect::ProcedureCall call;
    QString where;
    if (engine::dialect::parseProcedureCall(sent, &call, &where) == engine::dialect::CallParse::Call
        && call.arguments.size() == 1)
        statement = call.arguments.front().value;
    const engine::dialect::Translation t = engine::dialect::translate(statement);
    // EXPLAIN QUERY PLAN returns plan rows without running the statement, so logged writes can be
    // planned without touching the file.
    const QByteArray text = "EXPLAIN QUERY PLAN " + t.text;
    QList<PlanStep> plan;
    sqlite3_stmt* stmt = nullptr;
    // On a failed prepare the message goes to *error and the list is empty; error must not be
    // null.
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return plan;
    }
    // Parameters count from 1 and t.values from 0. Binding stops at whichever runs out first, and
    // parameters left unbound are NULL, which still gives a plan. SQLITE_TRANSIENT makes SQLite
    // keep its own copy of each value.
    for (int i = 1; i <= sqlite3_bind_parameter_count(stmt) && size_t(i) <= t.values.size(); ++i) {
        const QByteArray& v = t.values[size_t(i - 1)];
        sqlite3_bind_text(stmt, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    // Each row is one step, in the order SQLite lists them, with parents before their children.
    while (sqlite3_step(stmt) == SQLITE_ROW)
        plan.push_back({sqlite3_column_int(stmt, 0), sqlite3_column_int(stmt, 1),
                        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)))});
    sqlite3_finalize(stmt);
    return plan;
}

// A step that visits rows. SCAN CONSTANT ROW reads no table, so a SELECT without FROM is not taken
// for a loop.
bool isLoop(const PlanStep& s)
{
    return (s.detail.startsWith(QLatin1String("SCAN ")) || s.detail.startsWith(QLatin1String("SEARCH ")))
           && s.detail != QLatin1String("SCAN CONSTANT ROW");
}

// The steps that read a table whole for every row of an enclosing loop: a
// SCAN that follows another loop of its own level (a nested loop join), or
// that lies below a correlated subquery or such a nested loop. An automatic
// index counts too: SQLite builds it by reading the table whole, at every
// run of the statement.
QStringList repeatedScans(const QList<PlanStep>& plan)
{
    // A loop step is repeated when an earlier step under the same parent is also a loop. Example:
    // with 2/0 SCAN sysuser and 4/0 SCAN human, step 4 is repeated because step 2 is a loop at
    // parent 0 listed before it, while step 2 is not.
    std::function<bool(qsizetype)> repeated = [&](qsizetype i) {
        const PlanStep& s = plan[i];
        if (isLoop(s)) {
            for (qsizetype j = 0; j < i; ++j) {
                if (plan[j].parent == s.parent && isLoop(plan[j]))
                    return true;
            }
        }
        // Everything beneath a correlated subquery runs once per outer row, so the climb ends here
        // with true.
        if (s.detail.startsWith(QLatin1String("CORRELATED")))
            return true;
        // Otherwise a step takes its answer from its parent. Only earlier steps are searched
        // because parents come first. A top-level step whose parent matches no id ends the climb
        // with false.
        for (qsizetype j = 0; j < i; ++j) {
            if (plan[j].id == s.parent)
                return repeated(j);
        }
        return false;
    };
    QStringList out;
    for (qsizetype i = 0; i < plan.size(); ++i) {
        const QString& d = plan[i].detail;
        // Only SCAN steps are reported, since a SEARCH below a repeated loop reads through an
        // index per row. AUTOMATIC steps are reported at any depth.
        if ((d.startsWith(QLatin1String("SCAN ")) && isLoop(plan[i]) && repeated(i))
            || d.contains(QLatin1String("AUTOMATIC")))
            out << d;
    }
    return out;
}

// Used in failure messages: one indented "id/parent detail" line per step, so the tree can be read
// back from the output.
QString planText(const QList<PlanStep>& plan)
{
    QStringList lines;
    for (const PlanStep& s : plan)
        lines << QStringLiteral("    %1/%2 %3").arg(s.id).arg(s.parent).arg(s.detail);
    return lines.join(QLatin1Char('\n'));
}

// Each index is listed as its name followed by its CREATE text, sorted by name, so two lists are
// equal only when the same indexes have the same definitions. Indexes SQLite makes for UNIQUE and
// PRIMARY KEY have NULL sql and are left out. A failed prepare yields one "<error>" line, so a
// comparison fails visibly.
QStringList indexesOf(sqlite3* db)
{
    QStringList out;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT name || ' ' || sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"
                           " ORDER BY name",
                           -1, &stmt, nullptr)
        != SQLITE_OK)
        return {QStringLiteral("<error> ") + QString::fromUtf8(sqlite3_errmsg(db))};
    while (sqlite3_step(stmt) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return out;
}

int schemaVersion(sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA schema_version", -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return version;
}

} // namespace

// init gives each test a fresh environment. log collects the statements recorded by
// noStatementReadsATableOncePerRow, and exeDir is the empty program folder the login panel is
// pointed at.
class TestQueryPlans : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempEnv> env;
    QStringList log;
    QTemporaryDir exeDir;

    // The database that makeServer set up with the current schema, which the planning test reads
    // and the migration test compares against.
    QString databaseFile() const
    {
        return engine::ServerAdmin::serverPath(env->serversRoot(), kAddress) + QLatin1Char('/') + kDatabase
               + QLatin1String(".sqlite");
    }

    // The schema as databases were made before the indexes that the
    // joins on the employee number need.
    static QString schemaBefore()
    {
        QString schema = engine::ServerAdmin::embeddedSchema();
        const QRegularExpression added(QStringLiteral("CREATE INDEX human_sawon ON human \\(sawon, kornm\\);\\n"));
        // Without that line the schema cannot be turned back into the old one, so an empty string
        // is returned, which openingAddsMissingIndexes fails on. Only this one index line is
        // removed.
        if (!schema.contains(added))
            return QString();
        return schema.remove(added);
    }

    // Built on the shared test session and shown. The returned pointer keeps the screen alive
    // until the drive method ends.
    template <typename Screen> std::unique_ptr<Screen> openScreen()
    {
        auto d = std::make_unique<Screen>(test::session());
        test::showScreen(d.get());
        return d;
    }

    // For an editable combo the Return goes to its line edit, where the typed text sits; any other
    // widget gets it directly.
    static void enterIn(QWidget* field, const QString& text)
    {
        test::typeOver(field, text);
        auto* list = qobject_cast<QComboBox*>(field);
        QTest::keyClick(list && list->lineEdit() ? static_cast<QWidget*>(list->lineEdit()) : field, Qt::Key_Return);
    }

    // row counts from 1 as the grid does, so row 1 is model row 0, with the check box in column 0.
    // A failing QVERIFY returns only from tick; the drive goes on, and the currentTestFailed check
    // after it stops the test.
    static void tick(Grid* grid, long row)
    {
        QVERIFY(grid->gridModel()->setData(grid->gridModel()->index(int(row - 1), 0), Qt::Checked, Qt::CheckStateRole));
    }

    // ---- the screens, driven through every statement they send --------------

    void driveLoginPanel()
    {
        // A shell script named ACCTS.exe that exits at once is written to the server's share
        // folder for the ACCTS launch at the end of this walk.
        QFile module(engine::ServerAdmin::shareFolder(env->serversRoot(), kAddress) + QLatin1String("/ACCTS.exe"));
        QVERIFY(module.open(QIODevice::WriteOnly));
        module.write("#!/bin/sh\nexit 0\n");
        module.close();
        test::session().exeFolder = exeDir.path() + QLatin1Char('/');

        // Both are in effect until this method returns. The final Return is expected to throw
        // ProgramEnded.
        test::RecordingStarter starter;
        ThrowingEnder ender;
        auto w = std::make_unique<frmKELDAN>(test::session());
        // A no-op, so no menu is shown while the panel is driven.
        w->popupMenu = [](QMenu*) {};
        w->show();
        w->activateWindow();
        // Key clicks go to the active window, so the panel must be active before typing.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));

        // A manager: every system, the management label.
        enterIn(w->comCompany, QStringLiteral("A"));
        enterIn(w->txtUserID, QStringLiteral("90001"));
        enterIn(w->txtPassword, QStringLiteral("ADMIN"));
        // Focus landing on the system list is the check that the password step went through.
        QCOMPARE(QApplication::focusWidget(), w->comSystem);
        // 90001 is the only row in init with sysmng_yn 'Y'.
        QVERIFY(core::CheckSystem(test::session(), QStringLiteral("A"), QStringLiteral("90001"), QStringLiteral("ACCTS"))
                    .found);
        w->lblSysMng_Click();

        // An ordinary user: the granted systems, then the launch.
        enterIn(w->txtUserID, QStringLiteral("10001"));
        enterIn(w->txtPassword, QStringLiteral("PW1"));
        QCOMPARE(QApplication::focusWidget(), w->comSystem);
        test::typeOver(w->comSystem, QStringLiteral("ACCTS"));
        QVERIFY_THROWS_EXCEPTION(ProgramEnded, QTest::keyClick(w->comSystem, Qt::Key_Return));
    }

    void drivePassword()
    {
        test::ScriptedPrompter prompts;
        // Answers the screen's one input request with NEW1.
        prompts.inputs << QStringLiteral("NEW1");
        // In init, 10002's stored password is PW2, which is typed below as the existing one.
        test::session().management.compCd = QStringLiteral("A");
        test::session().management.userID = QStringLiteral("10002");
        auto d = openScreen<frmPassword>();
        d->txtEpassword->setText(QStringLiteral("PW2"));
        d->txtNpassword->setText(QStringLiteral("new1"));
        QTest::mouseClick(d->cmdOk, Qt::LeftButton);
        // The screen hides on success; otherwise the text of every prompt shown goes into the
        // failure message.
        QVERIFY2(!d->isVisible(), qPrintable(prompts.texts().join(QLatin1Char('|'))));
    }

    void driveUserScreen()
    {
        test::ScriptedPrompter prompts;
        test::session().management.compCd = QStringLiteral("A");
        auto d = openScreen<frmPwMng>();
        // D10 holds 10001 to 10003. 10002 has a sysuser row, so its save updates, while 10003 has
        // none, so its save inserts before it is deleted.
        enterIn(d->comDeptcd, QStringLiteral("D10"));
        enterIn(d->txtSawon, QStringLiteral("10003"));
        // An existing user's password, then a new user, then a removal.
        for (const QString& number : {QStringLiteral("10002"), QStringLiteral("10003")}) {
            test::typeOver(d->txtSawon, number);
            test::typeOver(d->txtPassword, QStringLiteral("PW9"));
            QTest::mouseClick(d->cmdOk, Qt::LeftButton);
        }
        test::typeOver(d->txtSawon, QStringLiteral("10003"));
        QTest::mouseClick(d->cmdDelete, Qt::LeftButton);
        // Only checks that three or more messages came up across the three actions.
        QVERIFY(prompts.shown.size() >= 3);
    }

    void driveGrantScreen()
    {
        test::ScriptedPrompter prompts;
        test::session().management.compCd = QStringLiteral("A");
        auto d = openScreen<frmPgmGrant>();
        // In init, ACCTS has ACC010 and ACC020, and 10001 holds only ACC010, so Spr1 shows two
        // rows.
        for (const auto& [list, text] : {std::pair{d->comSysModule, QStringLiteral("ACCTS : 회계")},
                                         std::pair{d->comSawon, QStringLiteral("10001")}}) {
            d->focusTo(list);
            list->setEditText(text);
            QTest::keyClick(list->lineEdit(), Qt::Key_Return);
        }
        QVERIFY(d->comSawon->count() > 0);
        // dataRowCount returns long, hence 2L.
        QCOMPARE(d->Spr1->dataRowCount(), 2L);
        // One program held already (update), one new (insert).
        tick(d->Spr1, 1);
        tick(d->Spr1, 2);
        QTest::mouseClick(d->cmdOk, Qt::LeftButton);
        // A change, then a revocation with no right ticked.
        tick(d->Spr2, 1);
        QTest::mouseClick(d->cmdDelete, Qt::LeftButton);
        // With every right cleared, the second delete is the revocation.
        for (QCheckBox* box : {d->chkSave_yn, d->chkDelete_yn, d->chkQuery_yn, d->chkPrint_yn, d->chkProcess_yn})
            box->setChecked(false);
        tick(d->Spr2, 1);
        QTest::mouseClick(d->cmdDelete, Qt::LeftButton);
        QCOMPARE(d->Spr2->dataRowCount(), 2L);
    }

    void driveRegistryScreen()
    {
        test::ScriptedPrompter prompts;
        // Unlike the other screens, this one does not depend on management.compCd.
        auto d = openScreen<frmPgmMng>();
        d->focusTo(d->comSysModule);
        d->comSysModule->setEditText(QStringLiteral("ACCTS"));
        QTest::keyClick(d->comSysModule, Qt::Key_Return);
        d->focusTo(d->txtProgram_id);
        d->txtProgram_id->setText(QStringLiteral("ACC010"));
        QTest::keyClick(d->txtProgram_id, Qt::Key_Return);
        // An existing system and program (updates), then new ones (inserts).
        const QList<QStringList> saves{{"ACCTS", "회계", "Accounting", "ACC010", "전표"},
                                       {"NEWSY", "신규", "New", "NEW010", "새것"}};
        for (const QStringList& s : saves) {
            d->comSysModule->setEditText(s[0]);
            d->txtModule_knm->setText(s[1]);
            d->txtModule_enm->setText(s[2]);
            d->txtProgram_id->setText(s[3]);
            d->txtProgram_nm->setText(s[4]);
            d->optY->setChecked(true);
            QTest::mouseClick(d->cmdOk, Qt::LeftButton);
        }
    }

private slots:
    void init()
    {
        // A new environment per test, so rows written by one test never reach the next.
        env = std::make_unique<test::TempEnv>();
        QVERIFY(env->makeServer());
        // B/10001 shares its employee number with A/10001, so a join on sawon alone finds two
        // staff rows for user 10001. 55555 has a sysuser row but no staff row.
        env->exec({
            "INSERT INTO company (comp_cd, comp_nm) VALUES ('A', '가나상사'), ('B', '다라물산')",
            "INSERT INTO department (comp_cd, deptcd, deptnms) VALUES ('A', 'D10', '총무부  '), ('A', 'D20', '영업부')",
            "INSERT INTO human (comp_cd, sawon, kornm, deptcd, outdt) VALUES ('A', '10001', '김철수', 'D10', ' '),"
            " ('A', '10002', '이영희', 'D10', NULL), ('A', '10003', '박민준', 'D10', ' '),"
            " ('A', '90001', '최관리', 'D20', ' '), ('B', '10001', '정다른', 'D10', ' ')",
            "INSERT INTO sysuser (comp_cd, sawon, password, sysmng_yn) VALUES ('A', '10001', 'PW1', 'N'),"
            " ('A', '10002', 'PW2', 'N'), ('A', '90001', 'ADMIN', 'Y'), ('A', '55555', 'X', 'N')",
            "INSERT INTO sysinfo (sysmodule, module_knm, module_enm) VALUES ('ACCTS', '회계', 'Accounting'),"
            " ('HRMAN', '인사', 'Human resources')",
            "INSERT INTO pgminfo (program_id, program_nm, use_yn, exepgm_yn, sysmodule) VALUES"
            " ('ACC010', '전표', 'Y', 'Y', 'ACCTS'), ('ACC020', '원장', 'Y', 'Y', 'ACCTS'), ('HRM010', '인사카드', 'Y', 'Y', 'HRMAN')",
            "INSERT INTO pgmgrant (comp_cd, sawon, program_id, save_yn, delete_yn, query_yn, print_yn, process_yn)"
            " VALUES ('A', '10001', 'ACC010', 'Y', 'N', 'Y', 'Y', 'N'), ('A', '10001', 'HRM010', 'N', 'N', 'Y', 'Y', 'N')",
        });
        log.clear();
    }

    void cleanup()
    {
        // Clears any hook a screen set, before the environment and its server files go.
        ScreenFrame::setShownHook({});
        env.reset();
        log.clear();
    }

    // The screens are driven through each of their statements on a
    // recording connection; each statement's plan then comes from the same
    // database file.
    void noStatementReadsATableOncePerRow()
    {
        // Statements sent through backends made by this factory are appended to log.
        test::recordStatements(&log, false, [] { return engine::createEmbeddedBackend(); });

        // The five walks run in order, and the first failure stops the test so that later screens
        // are not driven.
        for (void (TestQueryPlans::*drive)() :
             {&TestQueryPlans::driveLoginPanel, &TestQueryPlans::drivePassword, &TestQueryPlans::driveUserScreen,
              &TestQueryPlans::driveGrantScreen, &TestQueryPlans::driveRegistryScreen}) {
            (this->*drive)();
            if (QTest::currentTestFailed())
                return;
        }

        // Every kind of statement was reached, so a broken walk through a
        // screen cannot pass for a clean plan.
        const QStringList kinds{
            "FROM company ORDER BY 1",
            "SELECT sawon FROM sysuser",
            "isnull(password,' ') FROM sysuser",
            "FROM sysinfo a, pgminfo b, pgmgrant c",
            "SELECT sysmodule, isnull(module_knm,' ') FROM sysinfo WHERE",
            "FROM human a, department b WHERE a.Comp_cd",
            "isnull(sysmng_yn,'N')  FROM sysuser",
            "UPDATE  sysuser  SET  password",
            "FROM human a, department b  WHERE",
            "FROM  human a LEFT OUTER JOIN sysuser b",
            "isnull(kornm,' ')  FROM human",
            "UPDATE sysuser SET password",
            "INSERT INTO sysuser",
            "DELETE  FROM  sysuser",
            "LEFT OUTER JOIN human b ON a.sawon = b.sawon",
            "FROM  pgminfo  WHERE  sysmodule",
            "FROM  pgmgrant a, pgminfo b",
            "SELECT program_id  FROM pgmgrant",
            "UPDATE pgmgrant SET",
            "INSERT INTO pgmgrant",
            "DELETE  FROM  pgmgrant",
            "isnull(module_enm,' ')",
            "isnull(use_yn,'N')  ",
            "UPDATE sysinfo SET",
            "INSERT INTO sysinfo",
            "UPDATE pgminfo SET",
            "INSERT INTO pgminfo",
        };
        // Statements inside a COMMON_SP call arrive with their quotes doubled. Example:
        // isnull(password,'' '') becomes isnull(password,' ') after the replace, which lets the
        // entries above match.
        const QString all = log.join(QLatin1Char('\n')).replace(QLatin1String("''"), QLatin1String("'"));
        for (const QString& kind : kinds)
            QVERIFY2(all.contains(kind), qPrintable(QStringLiteral("never sent: ") + kind));

        // A read-only connection on the server's own file, so the plans see the indexes the server
        // made.
        DirectHandle direct(databaseFile());
        QVERIFY(direct.db);
        QStringList faults;
        QStringList seen;
        // Each distinct statement is planned once, and every fault is gathered so a single run
        // reports all of them.
        for (const QString& sent : std::as_const(log)) {
            if (seen.contains(sent))
                continue;
            seen << sent;
            QString error;
            const QList<PlanStep> plan = planOf(direct.db, sent, &error);
            if (!error.isEmpty())
                faults << QStringLiteral("%1\n    no plan: %2").arg(sent, error);
            else if (!repeatedScans(plan).isEmpty())
                faults << QStringLiteral("%1\n%2").arg(sent, planText(plan));
        }
        QVERIFY2(faults.isEmpty(), qPrintable(QLatin1Char('\n') + faults.join(QLatin1Char('\n'))));
    }

    // A database made with the schema of before gets the missing index at
    // its first opening, keeps every row, and then plans the grant screen's
    // user list without a scan per user; the next opening changes nothing.
    void openingAddsMissingIndexes()
    {
        const QString before = schemaBefore();
        QVERIFY2(!before.isEmpty(), "the schema has no index on the staff's employee number");
        QString error;
        // OLD is made with the old schema in the same server folder as the main database.
        QVERIFY2(engine::ServerAdmin::createDatabase(env->serversRoot(), kAddress, QStringLiteral("OLD"), before,
                                                     &error),
                 qPrintable(error));
        const QString file = QFileInfo(databaseFile()).path() + QLatin1String("/OLD.sqlite");
        {
            DirectHandle direct(file, SQLITE_OPEN_READWRITE);
            QVERIFY(direct.db);
            QCOMPARE(sqlite3_exec(direct.db,
                                  "INSERT INTO human (comp_cd, sawon, kornm) VALUES ('A', '10001', '김철수'),"
                                  " ('B', '10001', '정다른');"
                                  "INSERT INTO sysuser (comp_cd, sawon, sysmng_yn) VALUES ('A', '10001', 'N'),"
                                  " ('A', '20002', 'N')",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
            QString planError;
            // Confirms the old schema really does rescan, so the later pass below shows the
            // migration changed something.
            QVERIFY2(!repeatedScans(planOf(direct.db, kUserList, &planError)).isEmpty(),
                     "the old schema should scan the staff once per user");
        }

        // Opening through the embedded backend is what must add the index.
        auto session = engine::createEmbeddedBackend(env->serversRoot());
        db::ErrorList errors;
        QVERIFY(session->open(buildConnectString("sa", "tulip", kAddress, QStringLiteral("OLD")), 20, errors));
        db::RowSet rows;
        QVERIFY(session->execute(QLatin1String("EXEC COMMON_SP @sSQL = '") + QString(kUserList).replace("'", "''")
                                     + QLatin1Char('\''),
                                 rows, errors));
        // 10001 joins to both A/10001 and B/10001 on sawon alone, and 20002 joins to no staff row,
        // giving 3 groups. The NULL name sorts first under ORDER BY, so isnull supplies the
        // fallback text for 20002.
        QCOMPARE(rows.rows.size(), size_t(3));
        QCOMPARE(rows.rows[0][0].toString(), QStringLiteral("20002 : 관리자"));

        int version = 0;
        {
            DirectHandle migrated(file);
            DirectHandle fresh(databaseFile());
            QVERIFY(migrated.db && fresh.db);
            // The migrated file must end up with exactly the indexes of a database made with the
            // current schema.
            QCOMPARE(indexesOf(migrated.db), indexesOf(fresh.db));
            QString planError;
            const QList<PlanStep> plan = planOf(migrated.db, kUserList, &planError);
            QVERIFY2(repeatedScans(plan).isEmpty(), qPrintable(planText(plan)));
            version = schemaVersion(migrated.db);
        }
        // The first session is destroyed before the second is created.
        session.reset();
        session = engine::createEmbeddedBackend(env->serversRoot());
        QVERIFY(session->open(buildConnectString("sa", "tulip", kAddress, QStringLiteral("OLD")), 20, errors));
        DirectHandle again(file);
        // An unchanged schema_version shows the second opening altered no schema.
        QCOMPARE(schemaVersion(again.db), version);
    }

    // The SQL Server script creates the same indexes as the embedded one.
    void bothSchemasHoldTheSameIndexes()
    {
        // Group 0 is the whole CREATE INDEX clause, so a name, table and column list must all
        // agree between the two scripts.
        const QRegularExpression index(QStringLiteral("CREATE INDEX (\\w+) ON (\\w+) \\(([^)]*)\\)"));
        auto indexes = [&](const QString& script) {
            QStringList out;
            for (auto it = index.globalMatch(script); it.hasNext();)
                out << it.next().captured(0);
            out.sort();
            return out;
        };
        const QStringList embedded = indexes(engine::ServerAdmin::embeddedSchema());
        // Keeps an empty pair of lists from comparing equal.
        QVERIFY(embedded.size() >= 3);
        QCOMPARE(indexes(engine::ServerAdmin::sqlServerSchema()), embedded);
    }

    // Another session writing keeps the index from being added: the
    // opening still succeeds and the session works, and a later opening
    // adds it.
    void openingWhileAnotherSessionWrites()
    {
        QString error;
        QVERIFY2(engine::ServerAdmin::createDatabase(env->serversRoot(), kAddress, QStringLiteral("OLD"),
                                                     schemaBefore(), &error),
                 qPrintable(error));
        const QString file = QFileInfo(databaseFile()).path() + QLatin1String("/OLD.sqlite");
        const QString connect = buildConnectString("sa", "tulip", kAddress, QStringLiteral("OLD"));
        DirectHandle writer(file, SQLITE_OPEN_READWRITE);
        QVERIFY(writer.db);
        // BEGIN IMMEDIATE takes the write lock and holds it until the COMMIT below, so the opening
        // cannot create the index.
        QCOMPARE(sqlite3_exec(writer.db, "BEGIN IMMEDIATE; INSERT INTO company VALUES ('Z', 'zz')", nullptr, nullptr,
                              nullptr),
                 SQLITE_OK);

        auto session = engine::createEmbeddedBackend(env->serversRoot());
        db::ErrorList errors;
        QVERIFY(session->open(connect, 20, errors));
        db::RowSet rows;
        QVERIFY(session->execute(QStringLiteral("SELECT count(*) FROM human"), rows, errors));
        // The writer's own connection shows that no index was made while it held the lock.
        QVERIFY(!indexesOf(writer.db).join(' ').contains(QLatin1String("human_sawon")));

        QCOMPARE(sqlite3_exec(writer.db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        // Assigning a new backend destroys the first session.
        session = engine::createEmbeddedBackend(env->serversRoot());
        QVERIFY(session->open(connect, 20, errors));
        QVERIFY(indexesOf(writer.db).join(' ').contains(QLatin1String("human_sawon")));
        QVERIFY(session->execute(QStringLiteral("SELECT comp_nm FROM company"), rows, errors));
        // OLD holds only the Z row, because init's companies A and B went into the main database.
        QCOMPARE(rows.rows.size(), size_t(1));
    }
};

// QTEST_MAIN builds the application object the shown screens need and runs every private slot as a
// test.
QTEST_MAIN(TestQueryPlans)
#include "test_queryplans.moc"

/*
 * Creates or checks the embedded demo server that the suite's launcher and tools connect to.
 * demoMain turns the command line into DemoOptions and hands them to runDemo. runDemo then takes
 * one of three paths: it checks an existing server through checkDemo, or it only copies module
 * programs onto the server's share through copyModules, or it builds the server. Building runs
 * prepareDemoServer, executes the INSERT statements from demoStatements in one transaction, and
 * then copies the modules and prints a summary and the demo logins. Sample rows come from the
 * static tables below, turned into statements by insert and lit. Every message goes to the out and
 * err streams passed in, and the returned int is the exit status: 0 for success, 1 for failure, 2
 * for bad usage.
 */
#include "tools/demo.h"

#include "data/connection.h"
#include "data/databasemodules.h"
#include "data/quote.h"
#include "data/settings.h"
#include "engine/server.h"
#include "engine/storage.h"
#include "files/atomiccopy.h"
#include "files/names.h"
#include "tools/sqltool.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <memory>

namespace keldan::tools {

namespace {

using engine::ServerAdmin;

// A value as a statement literal: NULL for a null pointer, otherwise the
// quoted text with its quotes doubled.
QString lit(const char* value)
{
    // A null pointer in a table, such as an employee's outdt or a user's manager flag, becomes SQL
    // NULL rather than an empty string.
    if (!value)
        return QStringLiteral("NULL");
    // The value is read as UTF-8 so the Korean names survive; for example O'Neil becomes
    // 'O''Neil'.
    return QLatin1Char('\'') + db::sqlEscape(QString::fromUtf8(value)) + QLatin1Char('\'');
}

// Builds one INSERT with the table and column list pasted in verbatim, so the number of values
// must match the columns; insert("company", "comp_cd, comp_nm", {"1", n}) gives INSERT INTO
// company (comp_cd, comp_nm) VALUES ('1', '<n quoted>').
QString insert(const char* table, const char* columns, std::initializer_list<const char*> values)
{
    QStringList literals;
    for (const char* v : values)
        literals << lit(v);
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(QLatin1String(table), QLatin1String(columns), literals.join(QLatin1String(", ")));
}

// One company row; code is the comp_cd that the company field of every other table refers to.
struct Company {
    const char* code;
    const char* name;
};

// Codes "1" and "2" are the only company values used by the tables below.
const Company kCompanies[] = {
    {"1", "켈단전자(주)"},
    {"2", "켈단물산(주)"},
};

// One department row; code is what an employee's dept field points at within the same company.
struct Department {
    const char* company;
    const char* code;
    const char* name;
};

const Department kDepartments[] = {
    {"1", "10100", "경영지원팀"}, {"1", "10200", "재무회계팀"}, {"1", "10300", "인사팀"}, {"1", "10400", "영업1팀"},
    {"1", "10500", "전산실"},     {"2", "20100", "관리팀"},     {"2", "20200", "생산팀"}, {"2", "20300", "구매자재팀"},
};

// One row of the human table; dept refers to kDepartments by code.
struct Employee {
    const char* company;
    const char* sawon;
    const char* name;
    const char* dept;
    const char* outdt; // " " or NULL while employed, the leaving date after
};

// 10011 belongs to a department that was closed: no department row.
const Employee kEmployees[] = {
    {"1", "10001", "김영수", "10500", " "},          {"1", "10002", "이지은", "10200", nullptr},
    {"1", "10003", "박민준", "10300", " "},          {"1", "10004", "최서연", "10400", " "},
    {"1", "10005", "정하준", "10100", nullptr},      {"1", "10006", "강도윤", "10200", " "},
    {"1", "10007", "조서준", "10200", "2022-12-31"}, {"1", "10008", "윤예은", "10300", " "},
    {"1", "10009", "장시우", "10400", nullptr},      {"1", "10010", "임지호", "10400", " "},
    {"1", "10011", "한유진", "10900", " "},          {"1", "10012", "오수아", "10100", " "},
    {"1", "10013", "서지민", "10500", nullptr},      {"1", "10014", "신현우", "10400", "2023-03-15"},
    {"1", "10015", "권다은", "10200", " "},          {"1", "10016", "황준영", "10300", " "},
    {"1", "10017", "안채원", "10400", " "},          {"1", "10018", "송민서", "10100", nullptr},
    {"1", "10019", "전건우", "10500", " "},          {"1", "10020", "홍지아", "10400", "2024-01-31"},
    {"1", "10021", "유승민", "10200", " "},          {"1", "10022", "고은서", "10400", " "},
    {"1", "10023", "문태윤", "10300", nullptr},      {"1", "10024", "양소율", "10100", " "},
    {"1", "10025", "손동현", "10400", " "},          {"1", "10026", "배수빈", "10200", " "},
    {"2", "20001", "백승현", "20100", " "},          {"2", "20002", "허윤서", "20200", " "},
    {"2", "20003", "남궁민", "20300", nullptr},      {"2", "20004", "노하은", "20200", " "},
    {"2", "20005", "심재원", "20200", "2023-09-30"}, {"2", "20006", "하지원", "20100", " "},
    {"2", "20007", "곽민재", "20300", " "},          {"2", "20008", "성예린", "20200", nullptr},
    {"2", "20009", "차준호", "20200", " "},          {"2", "20010", "주가은", "20100", " "},
    {"2", "20011", "우성민", "20300", " "},          {"2", "20012", "구나연", "20200", "2021-05-31"},
    {"2", "20013", "민경호", "20200", " "},          {"2", "20014", "류서현", "20100", " "},
};

// One sysuser row; password and manager go into password and sysmng_yn, and manager may be "Y",
// "N" or null.
struct User {
    const char* company;
    const char* sawon;
    const char* password;
    const char* manager;
};

// 99001 is a service account without an employee row; 10020 has left but
// keeps the user row; 10003's flag was never set.
const User kUsers[] = {
    {"1", "10001", "ADMIN01", "Y"}, {"1", "10002", "PASS02", "N"}, {"1", "10003", "PASS03", nullptr},
    {"1", "10004", "PASS04", "N"},  {"1", "10005", "PASS05", "N"}, {"1", "10011", "PASS11", "N"},
    {"1", "10020", "PASS20", "N"},  {"1", "99001", "TEMP01", "N"}, {"2", "20001", "ADMIN02", "Y"},
    {"2", "20002", "PASS22", "N"},  {"2", "20003", "PASS23", "N"},
};

// System codes are five characters wide: the management screens take a
// code back from a list entry by its first five characters.
struct System {
    const char* code;
    const char* korean;
    const char* english;
};

// Each system becomes one sysinfo row here and, through copyModules, one <CODE>.exe on the share.
const System kSystems[] = {
    {"ACCNT", "회계관리", "Accounting"},
    {"HRMGT", "인사급여관리", "Human Resources and Payroll"},
    {"MMGMT", "자재관리", "Materials Management"},
    {"SALES", "영업관리", "Sales and Distribution"},
};

// One pgminfo row; inUse goes into use_yn, and system must equal a code in kSystems for the
// program to belong to a system.
struct Program {
    const char* id;
    const char* name;
    const char* inUse;
    const char* system;
};

const Program kPrograms[] = {
    {"ACC1010", "전표입력", "Y", "ACCNT"},     {"ACC1020", "전표조회", "Y", "ACCNT"},
    {"ACC2010", "총계정원장", "Y", "ACCNT"},   {"ACC3010", "재무제표", "Y", "ACCNT"},
    {"ACC9010", "구 결산마감", "N", "ACCNT"},  {"HRM1010", "인사기본정보", "Y", "HRMGT"},
    {"HRM1020", "발령관리", "Y", "HRMGT"},     {"HRM2010", "급여계산", "Y", "HRMGT"},
    {"HRM2020", "급여명세서", "Y", "HRMGT"},   {"HRM9010", "구 연말정산", "N", "HRMGT"},
    {"MM1010", "구매요청", "Y", "MMGMT"},      {"MM1020", "발주등록", "Y", "MMGMT"},
    {"MM2010", "입고처리", "Y", "MMGMT"},      {"MM2020", "재고현황", "Y", "MMGMT"},
    {"MM9010", "자재코드 이관", "N", "MMGMT"}, {"SAL1010", "견적관리", "Y", "SALES"},
    {"SAL1020", "수주등록", "Y", "SALES"},     {"SAL2010", "출하지시", "Y", "SALES"},
    {"SAL2020", "매출현황", "Y", "SALES"},     {"SAL3010", "거래처관리", "Y", "SALES"},
};

// One pgmgrant row; rights holds exactly five 'Y'/'N' characters, read by position in
// demoStatements.
struct Grant {
    const char* company;
    const char* sawon;
    const char* program;
    const char* rights; // save, delete, query, print, process
};

// Every ordinary user ends up with a different list of systems; grants on
// programs no longer in use stay behind without adding their system.
const Grant kGrants[] = {
    {"1", "10002", "ACC1010", "YYYYY"}, {"1", "10002", "ACC1020", "NNYYN"}, {"1", "10003", "ACC1020", "NNYYN"},
    {"1", "10003", "HRM1010", "YYYYN"}, {"1", "10003", "HRM2020", "NNYYN"}, {"1", "10004", "SAL1010", "YYYYN"},
    {"1", "10004", "SAL1020", "YYYYY"}, {"1", "10004", "SAL2020", "NNYYN"}, {"1", "10004", "HRM9010", "YNYNN"},
    {"1", "10005", "ACC1010", "YYYYY"}, {"1", "10005", "ACC2010", "NNYYN"}, {"1", "10005", "ACC3010", "NNYYY"},
    {"1", "10005", "MM2020", "NNYYN"},  {"1", "10005", "SAL2020", "NNYYN"}, {"1", "10011", "MM1010", "YYYYN"},
    {"1", "10011", "MM2010", "YYYYY"},  {"1", "10011", "MM9010", "YYYYY"},  {"1", "10020", "ACC1020", "NNYNN"},
    {"1", "10020", "SAL3010", "YNYYN"}, {"1", "99001", "HRM1010", "NNYYN"}, {"1", "99001", "HRM1020", "YYYYN"},
    {"2", "20002", "ACC1010", "YYYYN"}, {"2", "20002", "HRM2010", "YYYYY"}, {"2", "20002", "MM1020", "YYYYN"},
    {"2", "20002", "MM2010", "NNYYN"},  {"2", "20003", "ACC9010", "YYYYY"}, {"2", "20003", "MM9010", "YYYYY"},
};

// Statements come out table by table (companies, departments, employees, users, systems, programs,
// grants), and runDemo executes them in this order inside one transaction.
QStringList demoStatements(const QString& address)
{
    QStringList out;
    for (const Company& c : kCompanies)
        out << insert("company", "comp_cd, comp_nm", {c.code, c.name});
    for (const Department& d : kDepartments)
        out << insert("department", "comp_cd, deptcd, deptnms", {d.company, d.code, d.name});
    for (const Employee& e : kEmployees)
        out << insert("human", "comp_cd, sawon, kornm, deptcd, outdt", {e.company, e.sawon, e.name, e.dept, e.outdt});
    for (const User& u : kUsers)
        out << insert("sysuser", "comp_cd, sawon, password, sysmng_yn", {u.company, u.sawon, u.password, u.manager});
    // Converted once so that every sysinfo row carries the same server address, passed as a const
    // char* like the other values.
    const QByteArray addr = address.toUtf8();
    // exepath is set to the system code itself, the same name copyModules gives the module file,
    // <CODE>.exe.
    for (const System& s : kSystems)
        out << insert("sysinfo", "sysmodule, module_knm, module_enm, server_ip, dbname, user_id, password, exepath",
                      {s.code, s.korean, s.english, addr.constData(), kDemoDatabase, kDemoLogin, kDemoLoginPassword,
                       s.code});
    // exepgm_yn is "Y" for every program; only use_yn varies.
    for (const Program& p : kPrograms)
        out << insert("pgminfo", "program_id, program_nm, use_yn, exepgm_yn, sysmodule",
                      {p.id, p.name, p.inUse, "Y", p.system});
    for (const Grant& g : kGrants) {
        const char* r = g.rights;
        const char yes[] = "Y", no[] = "N";
        // Maps one position of rights to a flag, so "NNYYN" gives save N, delete N, query Y, print
        // Y, process N; any character other than 'Y' counts as N.
        auto flag = [&](int i) { return r[i] == 'Y' ? yes : no; };
        out << insert("pgmgrant", "comp_cd, sawon, program_id, save_yn, delete_yn, query_yn, print_yn, process_yn",
                      {g.company, g.sawon, g.program, flag(0), flag(1), flag(2), flag(3), flag(4)});
    }
    return out;
}

// Opens a connection to the embedded backend under root with the demo login and database; callers
// wrap it in try because a failure surfaces as db::DbError.
std::unique_ptr<db::Connection> connectTo(const QString& root, const QString& address)
{
    // The returned unique_ptr owns the connection; it closes when the caller's scope ends.
    auto conn = std::make_unique<db::Connection>(engine::createEmbeddedBackend(root));
    conn->ConnectionString = buildConnectString(QLatin1String(kDemoLogin), QLatin1String(kDemoLoginPassword), address,
                                                QLatin1String(kDemoDatabase));
    conn->Open();
    return conn;
}

QString describe(const db::DbError& e)
{
    // The first line is the overall description, followed by one indented line per entry showing
    // its SQL state, native error and text.
    QStringList lines{e.description()};
    for (const db::ErrorEntry& entry : e.entries())
        lines << QStringLiteral("  [%1] (%2) %3").arg(entry.sqlState).arg(entry.nativeError).arg(entry.description);
    return lines.join(QLatin1Char('\n'));
}

// Copies the module program as <CODE>.exe for every registered system.
bool copyModules(const DemoOptions& o, const QString& root, db::Connection& conn, QTextStream& out, QTextStream& err)
{
    // The share is derived from root and address, so it is reported even when no module can be
    // copied.
    const QString share = ServerAdmin::shareFolder(root, o.address);
    // A missing module program is reported on out and returns success: the demo still works
    // without modules.
    if (o.moduleProgram.isEmpty() || !QFileInfo(o.moduleProgram).isFile()) {
        out << "No module program at " << (o.moduleProgram.isEmpty() ? QStringLiteral("(none)") : o.moduleProgram)
            << ": the share " << share << " gets no modules.\n";
        return true;
    }
    // The Windows module is optional; without it every system, kWindowsDemoSystem included, gets
    // the Linux program.
    const bool windows = !o.windowsModuleProgram.isEmpty() && QFileInfo(o.windowsModuleProgram).isFile();
    if (!windows)
        out << "No Windows demo module at "
            << (o.windowsModuleProgram.isEmpty() ? QStringLiteral("(none)") : o.windowsModuleProgram)
            << " (it is built where Debian's mingw-w64, package g++-mingw-w64-x86-64, is installed): "
            << kWindowsDemoSystem << " gets the Linux module.\n";
    // Codes are read from the database rather than from kSystems, so --modules-only copies for
    // whatever sysinfo holds now.
    const db::RowSet systems = conn.Execute(QStringLiteral("SELECT sysmodule FROM sysinfo ORDER BY 1"));
    QStringList copied;
    bool ok = true;
    for (const auto& row : systems.rows) {
        // Trimmed so that padding stored with the code does not end up in the file name.
        const QString code = row.at(0).toString().trimmed();
        // A system code can only become a file name when it names nothing
        // but a file inside the share: the rule of the server's own names.
        if (!files::isSafeName(code)) {
            err << "System " << code << " cannot name a file; no module copied for it.\n";
            continue;
        }
        QString error;
        const QString target = share + QLatin1Char('/') + code + QLatin1String(".exe");
        // What an earlier run killed in the middle of a copy left behind.
        files::removeAbandonedCopies(QFile::encodeName(share), QFile::encodeName(code + QLatin1String(".exe")));
        // Whole or not at all, as the launcher's refresh copies: a launcher
        // refreshing at the same moment never picks up half a program.
        const bool windowsModule = windows && code == QLatin1String(kWindowsDemoSystem);
        const QString program = windowsModule ? o.windowsModuleProgram : o.moduleProgram;
        // A failed copy sets ok to false but the loop goes on, so the other systems still get
        // their modules.
        if (files::replaceWithCopy(program, target, {}, &error)) {
            copied << code + QLatin1String(windowsModule ? ".exe (Windows)" : ".exe");
        } else {
            err << "Could not copy " << program << " to " << target << ": " << error << "\n";
            ok = false;
        }
    }
    out << "Modules copied to " << share << ": "
        << (copied.isEmpty() ? QStringLiteral("none") : copied.join(QLatin1String(", "))) << "\n";
    return ok;
}

// A demo module program: beside this program in the build folder; in the
// suite's private program folder after an install.
QString defaultModuleProgram(const QString& name = QStringLiteral("keldan-module"))
{
    // Looks first beside the running program, as in a build folder.
    const QDir here(QCoreApplication::applicationDirPath());
    const QString beside = here.filePath(name);
#ifdef KELDAN_MODULE_DIR_FROM_BIN
    // The installed location is tried only when nothing is beside the program; when neither
    // exists, the path beside it is returned and copyModules reports that no module is there.
    if (!QFileInfo(beside).isFile()) {
        const QString installed = QDir::cleanPath(here.filePath(QStringLiteral(KELDAN_MODULE_DIR_FROM_BIN "/") + name));
        if (QFileInfo(installed).isFile())
            return installed;
    }
#endif
    return beside;
}

int countOf(db::Connection& conn, const char* table)
{
    // The table name is pasted unquoted; every caller passes one of the fixed table names.
    const db::RowSet rs = conn.Execute(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)));
    // An empty result counts as zero rows.
    return rs.rows.empty() ? 0 : rs.rows.front().at(0).toInt();
}

void printSummary(const DemoOptions& o, const QString& root, db::Connection& conn, QTextStream& out)
{
    out << "Server " << o.address << " created in " << ServerAdmin::serverPath(root, o.address) << "\n"
        << "  login " << kDemoLogin << " / " << kDemoLoginPassword << ", database " << kDemoDatabase << "\n";
    // Counts are read back from the database after the commit, so they show what was actually
    // stored, not the table sizes.
    out << "  " << countOf(conn, "company") << " companies, " << countOf(conn, "department") << " departments, "
        << countOf(conn, "human") << " employees, " << countOf(conn, "sysuser") << " users, "
        << countOf(conn, "sysinfo") << " systems, " << countOf(conn, "pgminfo") << " programs, "
        << countOf(conn, "pgmgrant") << " grants\n";
}

void printLogins(const DemoOptions& o, QTextStream& out)
{
    // Both logins come from the same functions the launcher tests use, so the printed credentials
    // match kUsers.
    const DemoLogin m = demoManager();
    const DemoLogin u = demoOrdinaryUser();
    // The company name is taken from kCompanies[0], which matches the manager's company "1".
    out << "Try in the launcher (company " << m.company << " " << QString::fromUtf8(kCompanies[0].name) << "):\n"
        << "  manager       user " << m.user << "  password " << m.password << "\n"
        << "  ordinary user user " << u.user << "  password " << u.password << "\n";
    // The settings written by saveDemoConnectionSettings or by default point at the local address;
    // any other address must be set by hand.
    if (o.address != QLatin1String("127.0.0.1"))
        out << "The launcher's settings must name this server: DBinfo ServerIP = " << o.address << "\n";
}

} // namespace

DemoLogin demoManager()
{
    // Must match the kUsers row for 10001, whose manager flag is "Y".
    return {QStringLiteral("1"), QStringLiteral("10001"), QStringLiteral("ADMIN01")};
}

DemoLogin demoOrdinaryUser()
{
    // Must match the kUsers row for 10003, whose manager flag is null and which has grants on
    // ACC1020, HRM1010 and HRM2020.
    return {QStringLiteral("1"), QStringLiteral("10003"), QStringLiteral("PASS03")};
}

bool prepareDemoServer(const QString& root, const QString& address, QString* error)
{
    // An existing server is reused, but the login and database steps still run; the chain stops at
    // the first step that fails, leaving its message in error.
    return (ServerAdmin::serverExists(root, address) || ServerAdmin::createServer(root, address, error))
           && ServerAdmin::setLogin(root, address, QLatin1String(kDemoLogin), QLatin1String(kDemoLoginPassword), error)
           && ServerAdmin::createDatabase(root, address, QLatin1String(kDemoDatabase), ServerAdmin::embeddedSchema(),
                                          error);
}

// Writes the four DBinfo values a launcher reads to reach the demo database at address.
void saveDemoConnectionSettings(const QString& address)
{
    const QString s = QLatin1String(settings::kDbInfo);
    settings::SaveSetting(s, QStringLiteral("UserID"), QLatin1String(kDemoLogin));
    settings::SaveSetting(s, QStringLiteral("Password"), QLatin1String(kDemoLoginPassword));
    settings::SaveSetting(s, QStringLiteral("ServerIP"), address);
    settings::SaveSetting(s, QStringLiteral("Dbname"), QLatin1String(kDemoDatabase));
}

DemoCheck checkDemo(const DemoOptions& o, QTextStream& out, QTextStream& err)
{
    const QString root = o.root.isEmpty() ? ServerAdmin::serversRoot() : o.root;
    const QString server = ServerAdmin::serverPath(root, o.address);
    // An empty server path means the address cannot name a server, which is reported the same way
    // as a missing one.
    if (server.isEmpty() || !ServerAdmin::serverExists(root, o.address)) {
        err << "There is no demo server " << o.address << " in " << root << ".\n";
        return DemoRebuild;
    }
    // A server folder left without its logins is half made, not someone's.
    if (!QFileInfo::exists(server + QLatin1Char('/') + QLatin1String(engine::storage::kLoginsFile))) {
        err << "The demo server " << server << " is damaged: it has no login list.\n";
        return DemoRebuild;
    }
    try {
        auto conn = connectTo(root, o.address);
        // Reading every table visits every page of the file: a truncated or
        // overwritten database fails here rather than in the launcher.
        for (const char* table : {"company", "sysuser", "human", "department", "sysinfo", "pgminfo", "pgmgrant"})
            countOf(*conn, table);
        // Also runs a query through COMMON_SP, so a database that fails on that procedure counts
        // as damaged too.
        conn->Execute(QStringLiteral("EXEC COMMON_SP @sSQL = 'SELECT count(*) FROM company'"));
    } catch (const db::DbError& e) {
        // Only a refused login marks the server as not the demo server; every other error means it
        // should be rebuilt.
        const bool loginRefused = !e.entries().empty() && e.entries().front().nativeError == 18456;
        if (loginRefused) {
            err << "The server " << o.address << " in " << root << " refuses the demo login " << kDemoLogin
                << ": it is not the demo server, and is left as it is.\n";
            return DemoForeign;
        }
        err << "The demo server " << server
            << " is damaged: " << (e.entries().empty() ? e.description() : e.entries().front().description) << "\n";
        return DemoRebuild;
    }
    out << "The demo server " << server << " is sound.\n";
    return DemoSound;
}

int runDemo(const DemoOptions& o, QTextStream& out, QTextStream& err)
{
    // The DemoCheck value is returned as the exit status.
    if (o.check)
        return checkDemo(o, out, err);

    const QString root = o.root.isEmpty() ? ServerAdmin::serversRoot() : o.root;
    // An address that yields no server path is a usage error, status 2, before anything is
    // touched.
    if (ServerAdmin::serverPath(root, o.address).isEmpty()) {
        err << "The address " << o.address << " cannot name a server.\n";
        return 2;
    }
    const bool exists = ServerAdmin::serverExists(root, o.address);
    QString error;

    // --modules-only needs an existing server and writes only to the share, never to the database.
    if (o.modulesOnly) {
        if (!exists) {
            err << "There is no server " << o.address << " in " << root << "; run keldan-demo without "
                << "--modules-only first.\n";
            return 1;
        }
        try {
            auto conn = connectTo(root, o.address);
            return copyModules(o, root, *conn, out, err) ? 0 : 1;
        } catch (const db::DbError& e) {
            err << "Could not read the systems of server " << o.address << ": " << describe(e) << "\n";
            return 1;
        }
    }

    // An existing server is replaced only with --force; otherwise nothing is changed and the
    // status is 1.
    if (exists) {
        if (!o.force) {
            err << "The server " << o.address << " exists already in " << root
                << "; nothing was changed. Use --force to remove and recreate it.\n";
            return 1;
        }
        if (!ServerAdmin::removeServer(root, o.address, &error)) {
            err << "Could not remove the server " << o.address << ": " << error << "\n";
            return 1;
        }
    }

    if (!prepareDemoServer(root, o.address, &error)) {
        err << "Could not create the server " << o.address << ": " << error << "\n";
        // Removes only what this run made: any server that was here before was either kept with
        // status 1 or already removed under --force.
        ServerAdmin::removeServer(root, o.address, &error);
        return 1;
    }

    try {
        auto conn = connectTo(root, o.address);
        // All INSERTs commit together, so a failure partway leaves no rows before the catch
        // removes the server.
        conn->BeginTrans();
        for (const QString& sql : demoStatements(o.address))
            conn->Execute(sql);
        conn->CommitTrans();
        printSummary(o, root, *conn, out);
        // A failed module copy comes after the data is committed; the server stays, but the status
        // becomes 1.
        const bool modulesOk = copyModules(o, root, *conn, out, err);
        printLogins(o, out);
        return modulesOk ? 0 : 1;
    } catch (const db::DbError& e) {
        err << "Could not fill the database " << kDemoDatabase << ": " << describe(e) << "\n";
        // Half a demo is worse than none: the next run starts clean.
        ServerAdmin::removeServer(root, o.address, &error);
        return 1;
    }
}

int demoMain(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Creates the embedded demo server: login sa / tulip, database OLJHJZN_HH with sample data, and\n"
                       "the demo module program on the server's share as <CODE>.exe for every system."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption rootOption(QStringList{QStringLiteral("root")},
                                        QStringLiteral("Servers root (default: %1).").arg(ServerAdmin::serversRoot()),
                                        QStringLiteral("folder"));
    const QCommandLineOption addressOption(QStringList{QStringLiteral("S"), QStringLiteral("address")},
                                           QStringLiteral("Server address (default: 127.0.0.1)."),
                                           QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption forceOption(QStringLiteral("force"),
                                         QStringLiteral("Remove an existing server and create it anew."));
    const QCommandLineOption modulesOption(QStringLiteral("modules-only"),
                                           QStringLiteral("Only copy the modules onto the existing server's share."));
    const QCommandLineOption checkOption(
        QStringLiteral("check"),
        QStringLiteral("Change nothing; exit 0 when the server is sound, 1 when it is missing or its database is\n"
                       "missing or damaged (build it with --force), 3 when it refuses the demo login."));
    parser.addOptions({rootOption, addressOption, forceOption, modulesOption, checkOption});

    // The name is put first because QCommandLineParser treats the first element as the program
    // name, not as an argument.
    QStringList args{QStringLiteral("keldan-demo")};
    args << arguments;
    if (!parser.parse(args)) {
        err << usageError(QStringLiteral("keldan-demo"), parser, arguments);
        return 2;
    }
    if (parser.isSet(helpOption)) {
        out << helpText(QStringLiteral("keldan-demo"), parser);
        return 0;
    }
    if (parser.isSet(versionOption)) {
        out << "keldan-demo " << QCoreApplication::applicationVersion() << "\n";
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        err << "keldan-demo: unexpected argument '" << parser.positionalArguments().first()
            << "'\nTry 'keldan-demo --help' for more information.\n";
        return 2;
    }
    // At most one of the three modes may be given; any two together is a usage error.
    if (int(parser.isSet(forceOption)) + int(parser.isSet(modulesOption)) + int(parser.isSet(checkOption)) > 1) {
        err << "keldan-demo: --force, --modules-only and --check exclude each other.\n";
        return 2;
    }

    DemoOptions o;
    o.root = parser.value(rootOption);
    o.address = parser.value(addressOption);
    o.force = parser.isSet(forceOption);
    o.modulesOnly = parser.isSet(modulesOption);
    o.check = parser.isSet(checkOption);
    // The module programs cannot be set on the command line; they are always found by
    // defaultModuleProgram.
    o.moduleProgram = defaultModuleProgram();
    o.windowsModuleProgram = defaultModuleProgram(QStringLiteral("keldan-module-win.exe"));
    return runDemo(o, out, err);
}

} // namespace keldan::tools

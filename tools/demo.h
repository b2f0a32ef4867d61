#pragma once
// The demo server: an embedded server at a given address with the login
// sa / tulip, the database OLJHJZN_HH and sample companies, employees,
// users, systems, programs and grants, plus the demo module program on the
// server's share as <CODE>.exe for every system.

#include <QString>
#include <QStringList>

class QTextStream;

namespace keldan::tools {

struct DemoOptions {
    QString root; // servers root; empty: ServerAdmin::serversRoot()
    QString address = QStringLiteral("127.0.0.1");
    bool force = false; // remove and recreate an existing server
    bool modulesOnly = false; // only copy the modules onto an existing server
    bool check = false; // only tell whether the server can be used (checkDemo)
    QString moduleProgram; // the program copied as every <CODE>.exe
    // The Windows demo module, copied as kWindowsDemoSystem's <CODE>.exe in
    // place of moduleProgram; empty or absent: that system gets the Linux one.
    QString windowsModuleProgram;
};

// The demo system whose module is the Windows demo module, started through
// Wine, so that both kinds of module stand on the share.
inline constexpr const char* kWindowsDemoSystem = "MMGMT";

// A login of the demo data worth trying in the launcher.
struct DemoLogin {
    QString company;
    QString user;
    QString password;
};

DemoLogin demoManager();
DemoLogin demoOrdinaryUser();

inline constexpr const char* kDemoLogin = "sa";
inline constexpr const char* kDemoLoginPassword = "tulip";
inline constexpr const char* kDemoDatabase = "OLJHJZN_HH";

// The demo server without its rows: the server `address` under `root`
// (created when missing) with the login sa / tulip and the database
// OLJHJZN_HH holding the schema. keldan-demo fills it with the sample data;
// the tests and the benchmarks put their own rows in.
bool prepareDemoServer(const QString& root, const QString& address, QString* error);

// Points the DBinfo section of the settings store at the demo server
// `address`: login, password, address and database.
void saveDemoConnectionSettings(const QString& address);

// Builds the server (or only copies the modules). Progress goes to `out`,
// failures to `err`. Returns 0 on success, non-zero otherwise.
int runDemo(const DemoOptions& options, QTextStream& out, QTextStream& err);

// What checkDemo() finds, as keldan-demo --check's exit status.
enum DemoCheck {
    DemoSound = 0, // the demo login opens the database and every table reads
    DemoRebuild = 1, // no server, or its database is missing or damaged: build it (anew)
    DemoForeign = 3, // the server refuses the demo login: not the demo's, leave it alone
};

// Looks at the demo server without changing it; says what is wrong on
// `err`.
DemoCheck checkDemo(const DemoOptions& options, QTextStream& out, QTextStream& err);

// The command line of keldan-demo (arguments without the program name).
// The module program defaults to keldan-module next to the running program,
// or in the private program folder of an install (libexec/keldan).
int demoMain(const QStringList& arguments, QTextStream& out, QTextStream& err);

} // namespace keldan::tools

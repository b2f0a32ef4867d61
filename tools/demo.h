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
    QString root;                                   // servers root; empty: ServerAdmin::serversRoot()
    QString address = QStringLiteral("127.0.0.1");
    bool force = false;                             // remove and recreate an existing server
    bool modulesOnly = false;                       // only copy the modules onto an existing server
    QString moduleProgram;                          // the program copied as every <CODE>.exe
};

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

// Builds the server (or only copies the modules). Progress goes to `out`,
// failures to `err`. Returns 0 on success, non-zero otherwise.
int runDemo(const DemoOptions& options, QTextStream& out, QTextStream& err);

// The command line of keldan-demo (arguments without the program name).
// The module program defaults to keldan-module next to the running program.
int demoMain(const QStringList& arguments, QTextStream& out, QTextStream& err);

} // namespace keldan::tools

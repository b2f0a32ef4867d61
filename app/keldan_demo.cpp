// keldan-demo: creates the embedded demo server for the launcher.
#include "tools/demo.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(KELDAN_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList arguments = app.arguments();
    // Drops the program's own path, so demoMain gets only the arguments after it.
    arguments.removeFirst();
    const int rc = keldan::tools::demoMain(arguments, out, err);
    // QTextStream buffers, so both streams are flushed before the exit status is returned.
    out.flush();
    err.flush();
    return rc;
}

// keldan-sql: a command-line query tool on the launcher's database.
#include "tools/sqltool.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(KELDAN_VERSION));
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList arguments = app.arguments();
    // Removes the program's path, leaving only the user's arguments for sqlMain.
    arguments.removeFirst();
    // The last argument is true only when standard input is a terminal, and false when it comes
    // from a pipe or a file.
    const int rc = keldan::tools::sqlMain(arguments, in, out, err, isatty(STDIN_FILENO) == 1);
    // Flushes the buffered streams before main returns the tool's status.
    out.flush();
    err.flush();
    return rc;
}

// keldan-sql: a command-line query tool on the launcher's database.
#include "tools/sqltool.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    const int rc = keldan::tools::sqlMain(arguments, in, out, err);
    out.flush();
    err.flush();
    return rc;
}

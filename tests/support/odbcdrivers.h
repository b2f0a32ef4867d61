#pragma once
// The ODBC drivers of the tests, registered in a private odbcinst.ini so
// that the machine's ODBC and FreeTDS files are never read.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

namespace keldan::test {

// The shared object of a Debian ODBC driver package: its usual place first,
// then anywhere below /usr/lib (other architectures' multiarch folders).
inline QString findOdbcDriver(const QString& fileName)
{
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc", "/usr/lib/odbc"}) {
        const QString path = QLatin1String(dir) + QLatin1Char('/') + fileName;
        if (QFile::exists(path))
            return path;
    }
    QDirIterator it(QStringLiteral("/usr/lib"), {fileName}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

// Writes odbcinst.ini (with `drivers`, the sections "[name]\nDriver=..."),
// an empty odbc.ini and an empty freetds.conf into `folder` and points this
// process's driver manager and FreeTDS at them. The driver manager reads
// them once per process: call before the first connection.
inline bool usePrivateOdbcFiles(const QString& folder, const QByteArray& drivers)
{
    auto write = [](const QString& path, const QByteArray& content) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
    };
    const QDir dir(folder);
    if (!write(dir.filePath(QStringLiteral("odbcinst.ini")), drivers)
        || !write(dir.filePath(QStringLiteral("odbc.ini")), QByteArray())
        || !write(dir.filePath(QStringLiteral("freetds.conf")), "[global]\n"))
        return false;
    qputenv("ODBCSYSINI", folder.toUtf8());
    qputenv("ODBCINSTINI", "odbcinst.ini");
    qputenv("ODBCINI", dir.filePath(QStringLiteral("odbc.ini")).toUtf8());
    qputenv("FREETDSCONF", dir.filePath(QStringLiteral("freetds.conf")).toUtf8());
    qputenv("FREETDS", dir.filePath(QStringLiteral("freetds.conf")).toUtf8());
    qputenv("HOME", folder.toUtf8());
    qunsetenv("TDSDUMP");
    qunsetenv("TDSHOST");
    return true;
}

} // namespace keldan::test

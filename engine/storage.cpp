// The files of an embedded server: its folder, its databases and its logins.
#include "engine/storage.h"

#include "engine/collation.h"
#include "files/names.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <sys/stat.h>

#include <vector>

namespace keldan::engine::storage {

bool sameName(const QString& a, const QString& b)
{
    return compareTsql(a.toUtf8(), b.toUtf8()) == 0;
}

QByteArray hashPassword(const QByteArray& saltHex, const QString& password)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(QByteArray::fromHex(saltHex));
    h.addData(password.toUtf8());
    return h.result().toHex();
}

namespace {

// Compares in time independent of where the texts first differ.
bool sameDigest(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QString loginsPath(const QString& serverFolder)
{
    return serverFolder + QLatin1Char('/') + QLatin1String(kLoginsFile);
}

} // namespace

bool readLogins(const QString& serverFolder, std::vector<Login>* logins)
{
    QFile f(loginsPath(serverFolder));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    logins->clear();
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';') || line.startsWith('['))
            continue;
        const qsizetype eq = line.indexOf('=');
        const qsizetype colon = line.indexOf(':', eq + 1);
        if (eq <= 0 || colon < 0)
            continue;
        logins->push_back(
            Login{QUrl::fromPercentEncoding(line.left(eq)), line.mid(eq + 1, colon - eq - 1), line.mid(colon + 1)});
    }
    return true;
}

bool writeLogins(const QString& serverFolder, const std::vector<Login>& logins, QString* error)
{
    QSaveFile f(loginsPath(serverFolder));
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(f.fileName(), f.errorString());
        return false;
    }
    // Private before the first byte is written, not after the rename.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write("# Logins of this server: name=salt:SHA-256(salt + UTF-8 password), in hex.\n[logins]\n");
    for (const Login& l : logins)
        f.write(QUrl::toPercentEncoding(l.name) + '=' + l.salt + ':' + l.hash + '\n');
    if (!f.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(f.fileName(), f.errorString());
        return false;
    }
    QFile::setPermissions(f.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

namespace {

// The entry of `folder` called `name`, or failing that the one whose name
// differs only in letter case.
QString findEntry(const QString& folder, const QString& name, QDir::Filters filter)
{
    const QString exact = folder + QLatin1Char('/') + name;
    const QFileInfo fi(exact);
    if (fi.exists() && ((filter & QDir::Dirs) ? fi.isDir() : fi.isFile()))
        return exact;
    const QStringList entries = QDir(folder).entryList(filter | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& e : entries) {
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return folder + QLatin1Char('/') + e;
    }
    return QString();
}

} // namespace

void keepPrivate(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || (st.st_mode & 077) == 0)
        return;
    ::chmod(name.constData(), st.st_mode & 07700);
}

QString findServer(const QString& root, const QString& address)
{
    if (root.isEmpty() || !files::isSafeName(address))
        return QString();
    return findEntry(root, address, QDir::Dirs);
}

QString findDatabase(const QString& serverFolder, const QString& name)
{
    if (serverFolder.isEmpty() || !files::isSafeName(name))
        return QString();
    return findEntry(serverFolder, name + QLatin1String(kDatabaseSuffix), QDir::Files);
}

bool checkLogin(const QString& serverFolder, const QString& login, const QString& password)
{
    std::vector<Login> logins;
    if (!readLogins(serverFolder, &logins))
        return false;
    for (const Login& l : logins) {
        if (sameName(l.name, login))
            return sameDigest(hashPassword(l.salt, password), l.hash);
    }
    return false;
}

} // namespace keldan::engine::storage

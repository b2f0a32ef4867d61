// Administration of the embedded servers: folders, logins and databases.
#include "engine/server.h"

#include "engine/collation.h"
#include "engine/storage.h"
#include "files/folders.h"
#include "files/names.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>
#include <sys/stat.h>

#include <utility>
#include <vector>

// Resources of a static library are registered by hand; the function must
// live outside any namespace.
static void initSchemaResource()
{
    // Runs on every call of resourceText, so the ':/keldan/schema/...' paths resolve even when
    // nothing else has registered the resource yet.
    Q_INIT_RESOURCE(schema);
}

namespace keldan::engine {

namespace {

// Callers may pass a null `error`; they then learn of a failure only from the false they get back.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString resourceText(const QString& path)
{
    initSchemaResource();
    QFile f(path);
    // A resource that cannot be opened yields an empty string, not an error, so embeddedSchema and
    // sqlServerSchema return empty text in that case.
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

} // namespace

// The root is chosen in this order: KELDAN_SERVERS if set and non-empty, then XDG_DATA_HOME, then
// the home folder's .local/share. For example, with neither variable set and home at /home/x, the
// result is /home/x/.local/share/keldan/servers.
QString ServerAdmin::serversRoot()
{
    const QString servers = qEnvironmentVariable("KELDAN_SERVERS");
    if (!servers.isEmpty())
        return servers;
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty())
        data = QDir::homePath() + QLatin1String("/.local/share");
    return data + QLatin1String("/keldan/servers");
}

// An address that files::isSafeName rejects gives an empty path. Every caller here treats an empty
// path as a refusal and never builds on it.
QString ServerAdmin::serverPath(const QString& root, const QString& address)
{
    if (!files::isSafeName(address))
        return QString();
    return root + QLatin1Char('/') + address;
}

// An empty server path stays empty, so no share path is ever made from a rejected address.
QString ServerAdmin::shareFolder(const QString& root, const QString& address)
{
    const QString server = serverPath(root, address);
    return server.isEmpty() ? QString() : server + QLatin1Char('/') + QLatin1String(storage::kShareFolder);
}

// A server exists when storage::findServer finds a folder for the address. The same lookup is used
// by removeServer, setLogin and createDatabase.
bool ServerAdmin::serverExists(const QString& root, const QString& address)
{
    return !storage::findServer(root, address).isEmpty();
}

bool ServerAdmin::createServer(const QString& root, const QString& address, QString* error)
{
    const QString path = serverPath(root, address);
    if (path.isEmpty()) {
        setError(error, QStringLiteral("'%1' cannot name a server.").arg(address));
        return false;
    }
    if (serverExists(root, address)) {
        setError(error, QStringLiteral("The server '%1' exists already.").arg(address));
        return false;
    }
    // The server folder is its owner's alone from the start; the share
    // inside it holds only programs and keeps the usual rights.
    // The root and its missing parents too, whatever the umask: another
    // account that could write into the root could put its own server there.
    const QByteArray share = QFile::encodeName(shareFolder(root, address));
    // mkdir's mode is reduced by the umask, so chmod afterwards sets exactly 0755. mkdir also
    // fails when the share folder is already there, and that ends the creation with an error.
    if (!files::makePrivateFolders(QFile::encodeName(root)) || !files::makePrivateFolders(QFile::encodeName(path))
        || ::mkdir(share.constData(), 0755) != 0 || ::chmod(share.constData(), 0755) != 0) {
        setError(error, QStringLiteral("Cannot create the folder %1.").arg(path));
        return false;
    }
    // A new server starts with an empty login list written to disk.
    return storage::writeLogins(path, {}, error);
}

bool ServerAdmin::removeServer(const QString& root, const QString& address, QString* error)
{
    const QString path = storage::findServer(root, address);
    if (path.isEmpty()) {
        setError(error, QStringLiteral("There is no server '%1'.").arg(address));
        return false;
    }
    // removeRecursively can stop partway, so a false return may leave some of the server's files
    // in place.
    if (!QDir(path).removeRecursively()) {
        setError(error, QStringLiteral("Cannot remove everything in %1.").arg(path));
        return false;
    }
    return true;
}

bool ServerAdmin::setLogin(const QString& root, const QString& address, const QString& login, const QString& password,
                           QString* error)
{
    const QString server = storage::findServer(root, address);
    if (server.isEmpty()) {
        setError(error, QStringLiteral("There is no server '%1'.").arg(address));
        return false;
    }
    // A name made only of blanks is refused in the same way as an empty one.
    if (login.trimmed().isEmpty()) {
        setError(error, QStringLiteral("A login needs a name."));
        return false;
    }
    std::vector<storage::Login> logins;
    if (!storage::readLogins(server, &logins)) {
        setError(error, QStringLiteral("Cannot read the logins of server '%1'.").arg(address));
        return false;
    }
    const storage::Login entry{login, storage::hashPassword(password)};
    // An empty verifier is how hashPassword reports a failure; nothing has been written at this
    // point.
    if (entry.verifier.isEmpty()) {
        setError(error, QStringLiteral("Cannot hash the password of login '%1'.").arg(login));
        return false;
    }

    bool replaced = false;
    // Every entry that storage::sameName matches is replaced, not only the first. The whole list
    // is then written back at once.
    for (storage::Login& l : logins) {
        if (storage::sameName(l.name, login)) {
            l = entry;
            replaced = true;
        }
    }
    if (!replaced)
        logins.push_back(entry);
    return storage::writeLogins(server, logins, error);
}

bool ServerAdmin::createDatabase(const QString& root, const QString& address, const QString& name,
                                 const QString& schemaScript, QString* error)
{
    const QString server = storage::findServer(root, address);
    if (server.isEmpty()) {
        setError(error, QStringLiteral("There is no server '%1'.").arg(address));
        return false;
    }
    if (!files::isSafeName(name)) {
        setError(error, QStringLiteral("'%1' cannot name a database.").arg(name));
        return false;
    }
    if (!storage::findDatabase(server, name).isEmpty()) {
        setError(error, QStringLiteral("The database '%1' exists already on server '%2'.").arg(name, address));
        return false;
    }

    // Built under a temporary name so that no session ever opens a
    // half-made database; renaming never replaces an existing file.
    const QString path = server + QLatin1Char('/') + name + QLatin1String(storage::kDatabaseSuffix);
    const QString temp = path + QLatin1String(".creating");
    // This clears a file left by an earlier failed attempt, so the NewOnly open below can succeed.
    QFile::remove(temp);
    // Made private before SQLite writes into it; SQLite gives its journal
    // the rights of the database file.
    {
        QFile made(temp);
        // NewOnly fails if the file appeared in the meantime. The block closes the empty file
        // before SQLite opens it.
        if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            setError(error, QStringLiteral("Cannot create the database file %1: %2").arg(temp, made.errorString()));
            return false;
        }
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(temp.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK)
        rc = registerTsqlCollation(db);
    char* message = nullptr;
    if (rc == SQLITE_OK) {
        // The ';' before COMMIT ends a last statement that has no semicolon of its own. If any
        // statement fails, exec stops and the file is discarded below.
        const QByteArray script = "BEGIN;\n" + schemaScript.toUtf8() + "\n;COMMIT;";
        rc = sqlite3_exec(db, script.constData(), nullptr, nullptr, &message);
    }
    // Born in write-ahead-log mode, which stays with the file: readers
    // never hold up the writer. The log is folded back in at the close.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, &message);
    QString failure;
    if (rc != SQLITE_OK)
        failure = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_free(message);
    // The handle is closed before the file is renamed or removed, whatever the outcome.
    sqlite3_close_v2(db);

    if (rc != SQLITE_OK) {
        QFile::remove(temp);
        for (const char* side : storage::kDatabaseSideFiles)
            QFile::remove(temp + QLatin1String(side));
        setError(error, QStringLiteral("Cannot create the database '%1': %2").arg(name, failure));
        return false;
    }
    // If the rename fails, only the temporary file is removed. No database appears under the final
    // name.
    if (!QFile::rename(temp, path)) {
        QFile::remove(temp);
        setError(error, QStringLiteral("Cannot create the database file %1.").arg(path));
        return false;
    }
    return true;
}

// This is empty when the resource cannot be read.
QString ServerAdmin::embeddedSchema()
{
    return resourceText(QStringLiteral(":/keldan/schema/embedded.sql"));
}

QString ServerAdmin::sqlServerSchema()
{
    return resourceText(QStringLiteral(":/keldan/schema/sqlserver.sql"));
}

} // namespace keldan::engine

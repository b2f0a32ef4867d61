#pragma once
// The embedded database server that stands in for SQL Server on one machine.
//
// A server is a folder named after its address under the servers root:
//   <root>/<address>/logins.ini      the server's logins (salted hashes)
//   <root>/<address>/<db>.sqlite      one SQLite file per database
//   <root>/<address>/exe/             the module share "\\<address>\exe\"
//
// Sessions are opened through createEmbeddedBackend() of engine/session.h,
// which this header brings along for its callers; the functions of
// ServerAdmin prepare servers for the demo tool and for tests. None of them
// ever creates a database as a side effect of connecting.

#include "engine/session.h"

#include <QString>

namespace keldan::engine {

class ServerAdmin {
public:
    // KELDAN_SERVERS when set, else $XDG_DATA_HOME/keldan/servers.
    static QString serversRoot();

    // Folder of the server, or an empty string when the address cannot name
    // a folder (empty, ".", "..", or holding a path separator).
    static QString serverPath(const QString& root, const QString& address);
    static QString shareFolder(const QString& root, const QString& address);

    static bool serverExists(const QString& root, const QString& address);

    // Creates the server folder with its share folder and an empty login
    // list. Fails when the server exists already.
    static bool createServer(const QString& root, const QString& address, QString* error);

    // Removes a server with everything in it.
    static bool removeServer(const QString& root, const QString& address, QString* error);

    // Adds or replaces a login.
    static bool setLogin(const QString& root, const QString& address, const QString& login, const QString& password,
                         QString* error);

    // Creates a database file and runs the given script of the engine's own
    // dialect (plain SQLite statements; the collation TSQL is available).
    // Fails when the database exists already.
    static bool createDatabase(const QString& root, const QString& address, const QString& name,
                               const QString& schemaScript, QString* error);

    // The schema of the seven tables with COMMON_SP registered, in the
    // engine's own dialect.
    static QString embeddedSchema();
    // The same schema as a T-SQL script for a real SQL Server.
    static QString sqlServerSchema();
};

} // namespace keldan::engine

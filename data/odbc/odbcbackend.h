#pragma once
// The engine for a real SQL Server: unixODBC with the driver registered as
// "SQL Server" (FreeTDS on Debian). The connection string goes to
// SQLDriverConnect unchanged.

#include "data/backend.h"

#include <QString>

#include <memory>

namespace keldan::odbc {

// Before connecting, TDSVER (7.4) and TDSPORT (1433) are put into this
// process's environment when the user has not set them: FreeTDS otherwise
// finds no port in "server=<address>" and falls back to a protocol that
// sends the password in clear. A `server` that names its port
// ("host,1433") or a named instance ("host\ERP") says itself where to
// connect, so TDSPORT is taken out of the environment instead: FreeTDS
// lets it win over the port of the address and sends an instance's
// connection to it rather than asking the server for the instance's port.
void prepareFreeTdsEnvironment(const QString& server = QString());

// The value of the key "server" in an ODBC connection string (braces
// undone), or an empty text without one.
QString serverOfConnectionString(const QString& connectionString);

std::unique_ptr<db::Backend> createOdbcBackend();

} // namespace keldan::odbc

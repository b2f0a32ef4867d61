#pragma once
// The engine for a real SQL Server: unixODBC with the driver registered as
// "SQL Server" (FreeTDS on Debian). The connection string goes to
// SQLDriverConnect unchanged.

#include "data/backend.h"

#include <memory>

namespace keldan::odbc {

// Before connecting, TDSVER (7.4) and TDSPORT (1433) are put into this
// process's environment when the user has not set them: FreeTDS otherwise
// finds no port in "server=<address>" and falls back to a protocol that
// sends the password in clear.
void prepareFreeTdsEnvironment();

std::unique_ptr<db::Backend> createOdbcBackend();

} // namespace keldan::odbc

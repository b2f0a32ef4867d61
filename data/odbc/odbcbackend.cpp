// Placeholder until the ODBC engine lands.
#include "data/odbc/odbcbackend.h"

namespace keldan::odbc {
void prepareFreeTdsEnvironment() {}
std::unique_ptr<db::Backend> createOdbcBackend() { return nullptr; }
}

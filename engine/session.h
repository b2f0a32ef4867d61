#pragma once
// Sessions of the embedded server: the backend through which the statement
// layer reaches a database of a server below a servers root.

#include "data/backend.h"
#include "engine/guard.h"

#include <QString>

#include <memory>

namespace keldan::engine {

// A backend that opens sessions on the embedded servers below `root`
// (ServerAdmin::serversRoot() when empty). Its sessions run what the suite
// sends; with SessionRights::Schema they may also change the schema (the
// server's set-up and the tests' fixtures).
std::unique_ptr<db::Backend> createEmbeddedBackend(const QString& root = QString(),
                                                   SessionRights rights = SessionRights::Statements);

} // namespace keldan::engine

#pragma once
// Sessions of the embedded server: the backend through which the statement
// layer reaches a database of a server below a servers root.

#include "data/backend.h"

#include <QString>

#include <memory>

namespace keldan::engine {

// A backend that opens sessions on the embedded servers below `root`
// (ServerAdmin::serversRoot() when empty).
std::unique_ptr<db::Backend> createEmbeddedBackend(const QString& root = QString());

// Test hook: the n-th statement executed from now on, counting from 1, by
// any embedded session of this process fails with an engine error, as if
// the server had rejected it. 0 switches the fault off. A statement inside
// a transaction that fails this way leaves the transaction open.
void failNthStatement(int n);

} // namespace keldan::engine

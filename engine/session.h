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

} // namespace keldan::engine

// Placeholder until the embedded server lands.
#include "engine/server.h"

namespace keldan::engine {
QString ServerAdmin::serversRoot() { return {}; }
QString ServerAdmin::serverPath(const QString&, const QString&) { return {}; }
QString ServerAdmin::shareFolder(const QString&, const QString&) { return {}; }
bool ServerAdmin::serverExists(const QString&, const QString&) { return false; }
bool ServerAdmin::createServer(const QString&, const QString&, QString*) { return false; }
bool ServerAdmin::removeServer(const QString&, const QString&, QString*) { return false; }
bool ServerAdmin::setLogin(const QString&, const QString&, const QString&, const QString&, QString*) { return false; }
bool ServerAdmin::createDatabase(const QString&, const QString&, const QString&, const QString&, QString*) { return false; }
QString ServerAdmin::embeddedSchema() { return {}; }
QString ServerAdmin::sqlServerSchema() { return {}; }
std::unique_ptr<db::Backend> createEmbeddedBackend(const QString&) { return nullptr; }
void failNthStatement(int) {}
}

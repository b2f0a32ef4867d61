#pragma once
// Start-up of the launcher: settings, connection, recovery, main window.

#include "data/databasemodules.h"

#include <QString>

namespace keldan {

namespace core {
class Session;
}

// Makes the settings store private, and writes the four default connection
// settings when no "UserID" is stored: the site file's where it has them,
// the built-in ones otherwise.
void InitDbSettings();

// Splits the line typed into the reconnect input box into the four
// connection settings of `settings` and saves them. False when it holds
// fewer than three commas; the settings split off before stay changed.
bool ParseReconnectInput(const QString& line, DbSettings& settings);

// Opens the session's connection with the settings of the store. On failure
// shows the message boxes of the failure (a missing setting, or each error
// entry of the driver) and returns false.
bool ConnectDatabase(core::Session& session);

// The message boxes of a failed ConnectDatabase.
void showConnectFailure(const ConnectResult& result);

class frmKELDAN;

// The program's start on `session`: settings, connection, recovery, main
// window. Returns the shown main window (owned by the caller), or ends the
// program.
frmKELDAN* Main(core::Session& session);

} // namespace keldan

#pragma once
// Start-up and the program-wide values of the launcher.

#include <QString>

namespace keldan {

// Folder of the running executable, with a trailing "/".
extern QString ExeFolder;
// Folder the refreshed modules are kept in and started from, with a
// trailing "/"; set by RefreshModule (see moduleFolder()).
extern QString ModuleFolder;
// The line typed into the reconnect input box; the parser consumes it.
extern QString ReconnectText;
// The chosen system's code (bare while the module is refreshed, the full
// executable path just before the start).
extern QString SelSysCode;
// Result flag of the last check function: empty when found, "ERROR" when not.
extern QString ValidateResult;

// Makes the settings store private, and writes the four default connection
// settings when no "UserID" is stored: the site file's where it has them,
// the built-in ones otherwise.
void InitDbSettings();

// Splits ReconnectText into the four connection settings and saves them.
bool ParseReconnectInput();

class frmKELDAN;

// The program's start: settings, connection, recovery, main window.
// Returns the shown main window (owned by the caller), or ends the program.
frmKELDAN* Main();

} // namespace keldan

#pragma once
// Keeps the local copy of a module executable in step with its master copy
// on the module share of the database server, right before the launch.
//
// The share "\\<server>\exe\" is a folder on this machine:
//
//   <share root>/<server address>/exe/
//
// where the share root is, in this order:
//   - KELDAN_SHARES, when set and not empty;
//   - with the embedded engine (KELDAN_ENGINE unset, empty or "embedded"):
//     the embedded servers root (KELDAN_SERVERS, else
//     $XDG_DATA_HOME/keldan/servers), so the share is the server's own exe/;
//   - with the odbc engine: /mnt/keldan (mount each server's exe share at
//     /mnt/keldan/<server address>/exe).
// A server address that cannot name one folder (empty, ".", "..", or holding
// a "/") is refused: the share never lies outside its root. A share entry
// may be a link to another file of the share, never to a file outside it.
//
// The local copies live in the module folder (moduleFolder()), which the
// refresh creates when missing. Copies left half-made by a launcher that
// was killed are removed at the module's next refresh.

#include <QString>

namespace keldan {

namespace core {
class Session;
}

// The share folder of the session's server, <share root>/<host>/exe/, named
// after the host part of the address alone (see serverHost).
// Empty, with `error` set, when the address cannot name a folder or the
// session has no share root.
QString shareFolder(const core::Session& session, QString* error = nullptr);

// A file's last-modified time as "yyyy-MM-dd hh:mm:ss", local time, 24-hour
// clock, whole seconds. False, with the system's error text in `error`,
// when the file cannot be looked up.
bool fileStamp(const QString& path, QString* stamp, QString* error = nullptr);

// The folder the modules are kept in and started from, with a trailing "/":
//   - KELDAN_MODULES, when set and not empty;
//   - else the launcher's own folder `exeFolder`, when this user can create
//     files in it (a build tree, a portable copy);
//   - else $XDG_DATA_HOME/keldan/modules/ (~/.local/share/keldan/modules/),
//     as under an installation in /usr/bin.
QString moduleFolder(const QString& exeFolder);

// Copies the share's `sysCode` + ".exe" (the share of the session's server)
// over the module folder's `sysCode` + ".exe" when their stamps differ (a
// newer local copy is replaced as well) and sets the session's
// moduleFolder. The local copy is replaced whole
// or not at all, and keeps the share copy's time. Returns false after its
// own message when the share copy cannot be reached or copied, or the
// module folder cannot be made: the module must not be started then.
bool RefreshModule(core::Session& session, const QString& sysCode);

// Seams for tests: whether the copy may use an unnamed temporary file
// (when not, it takes the path of file systems without them), and a call
// made as soon as the temporary copy has a name.
void setUnnamedTemporaryFiles(bool allowed);
void setTemporaryCopyHook(void (*hook)());

} // namespace keldan

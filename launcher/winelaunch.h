#pragma once
// Starting a refreshed module by what its file is: a Linux program (an ELF
// file or a script beginning with "#!") starts as it is; a Windows program
// (an MZ file with a PE header) starts through Wine, after the login
// hand-off has been imported into the registry of the Wine prefix, where
// the module's own settings calls look for it. Any other file is started
// by nobody.
//
// Wine runs with
//   WINEPREFIX   as set; else the site file's [Wine] Prefix; else the
//                launcher's own prefix $XDG_DATA_HOME/keldan/wine (mode
//                0700, made by Wine on first use)
//   LC_ALL       the site file's [Wine] Locale, else ko_KR.UTF-8: Wine takes
//                the Windows locale, and so the ANSI code page (949), from
//                it, whatever the desktop's language is
//   WINEDEBUG    -all unless set
// The site file is the one of data/settings.h (/etc/xdg/KELDAN/KELDAN.ini);
// a Prefix there may begin with "~/" and name variables as ${NAME}.
//
// The import and the start hold a lock file in the prefix, so two launchers
// on one prefix take turns: a module reads its own launch's values or the
// other launch's, never half of each.

#include "core/handoff.h"

#include <QList>
#include <QString>

namespace keldan {

enum class ModuleKind { Linux, Windows, Unknown };

struct ModuleFile {
    ModuleKind kind = ModuleKind::Unknown;
    // The PE header's machine field of a Windows program (0x8664 x86-64,
    // 0x14c x86).
    quint16 machine = 0;
};

// Looks at the first bytes of `path`. A file that cannot be read, an empty
// or truncated one and a folder are Unknown.
ModuleFile inspectModule(const QString& path);

// The prefix and the locale Wine runs with (see above). The prefix is empty
// when none can be named (no home folder), or is the text the site or the
// environment gave, which the start checks.
QString winePrefix();
QString wineLocale();

enum class StartFailure {
    None,
    Start, // the module did not start: the launch's start-failure message
    HandOff, // the registry import failed: the launch's settings-write message
};

struct ModuleStart {
    qint64 pid = 0;
    StartFailure failure = StartFailure::None;
    // Why, for the plain error box before the launch's message; empty when
    // the launch's message says all.
    QString error;
};

// Starts `program` (a full path in the module folder) by its kind. A
// Windows module gets `handOff` imported first, in one Wine process, and is
// then watched for a moment, so that a program Wine cannot load is reported
// while the launcher is still open. Linux modules go through the process
// starter of launcher/platform.h.
ModuleStart StartModule(const QString& program, const QList<core::HandOffValue>& handOff);

} // namespace keldan

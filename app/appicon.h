#pragma once
// The launcher as a desktop application: the identity that ties its window
// to the installed desktop entry (io.keldan.Launcher.desktop), through which
// the desktop shell shows the icon theme's picture, and the window icon.

namespace keldan {

inline constexpr const char* kAppId = "io.keldan.Launcher";

// Names the desktop entry and sets the application's window icon: the
// icon's pictures compiled into the program, so that a build tree shows it
// too. Call once the application object exists.
void setApplicationIcon();

} // namespace keldan

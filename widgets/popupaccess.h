#pragma once
// An open pop-up (a menu, a list's drop-down) stands among the program's
// windows for assistive technology while it is up. Qt leaves pop-ups out of
// the application's children, so a screen reader walking the tree never
// finds the menu it was told has the focus.

namespace keldan {

// Once per program; a look-up of the application made before is renewed.
void listOpenPopupsAmongWindows();

} // namespace keldan

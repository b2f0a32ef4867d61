#pragma once
// Qt's own texts (the standard buttons of message and input boxes, the
// context menu of edit boxes) in Korean, like every other text of the
// suite, whatever the desktop's language.

#include <QString>

namespace keldan {

// Installs Qt's Korean translation (qtbase_ko.qm from `folder`, by default
// Qt's translations folder) into the running application. Without the file
// Qt's English texts stay and nothing else changes; returns whether it was
// installed. Call once, after the application object is made.
bool installQtKorean(const QString& folder = QString());

} // namespace keldan

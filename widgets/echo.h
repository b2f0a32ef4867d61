#pragma once
// Password boxes of the suite echo every character as "*", whatever mask the
// desktop's style would draw.

class QLineEdit;

namespace keldan {

void echoAsAsterisks(QLineEdit* box);

} // namespace keldan

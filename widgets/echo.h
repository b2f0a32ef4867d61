#pragma once
// Password boxes of the suite echo every character as "*", whatever mask the
// desktop's style would draw, and assistive technology is told of their
// changes in the same "*" (typed, pasted or set by the program), never the
// text itself.

class QLineEdit;

namespace keldan {

// The masking is that of widgets/spokenfilter.h.
void echoAsAsterisks(QLineEdit* box);

} // namespace keldan

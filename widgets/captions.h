#pragma once
// Fields named by the captions beside them, for assistive technology. The
// caption on screen stays as it is.

#include <QString>

class QLabel;
class QWidget;

namespace keldan {

// A caption as it is to be spoken: one spread out letter by letter with
// blanks ("사 원 번 호") becomes the word it spells ("사원번호"); others
// lose only their surplus blanks.
QString spokenCaption(const QString& text);
// A button's text as it is to be spoken: without its access key in
// parentheses ("확인(&O)" -> "확인", "등 록 (&S) ☞" -> "등록"); the access
// key itself reaches assistive technology as the button's key binding.
QString spokenButton(const QString& text);

// Names every label and button of `window` that has no name yet by the
// words it shows, where those differ from its text as written.
void speakAsShown(QWidget* window);

// Makes `caption` the label of `field` (its buddy, so the caption's text is
// the field's accessible name and the two are related). A caption spread
// out letter by letter with blanks ("사 원 번 호") is read as the word it
// spells ("사원번호"), and an editable list, which would otherwise be
// announced by its current text, carries the caption as its name.
void nameByCaption(QLabel* caption, QWidget* field);

// Drops what assistive technology was told of `widget` so far, so that its
// next look-up takes the widget as it is now (an interface of our own made
// for it). A look-up or an event while the widget was still being built may
// have fixed Qt's plain view of it.
void renewAccessible(QWidget* widget);

} // namespace keldan

#pragma once
// What the program tells assistive technology passes one filter in front
// of the platform: password boxes are told of in the mask they show, never
// their text, and a list reloaded on entry is told of its value once, not
// at every step of the reload.

#include <QPointer>
#include <QString>

class QComboBox;
class QWidget;

namespace keldan {

// Puts the filter in front of whatever update handler of accessibility
// events is installed at the first call (none in the program, which sends
// them on to the platform). Later calls do nothing.
void installSpokenFilter();

// While it lives, what `list` (and its text box) tells of its value and
// text is held back: a list that is emptied and filled again ends with the
// text it began with, and each step would be read out. When the scope ends,
// a value that did change is told once.
class QuietReload {
public:
    explicit QuietReload(QComboBox* list);
    ~QuietReload();
    QuietReload(const QuietReload&) = delete;
    QuietReload& operator=(const QuietReload&) = delete;

private:
    QComboBox* m_list;
    QObject* m_box;
    QPointer<QComboBox> m_alive;
    QString m_text;
};

// Tells assistive technology `text` about what an action did elsewhere (the
// boxes it filled), through `focused`, the control that has the focus: a
// screen reader speaks a change of the focused control's description. The
// description goes when the focus leaves the control.
void tellInPassing(QWidget* focused, const QString& text);

} // namespace keldan

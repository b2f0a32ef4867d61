#pragma once
// A picture or caption of a window that acts when clicked, reachable from
// the keyboard as well: it takes the focus with Tab (not with the mouse, so a
// click leaves the focus where it was), draws the focus frame while it has
// it, and Space, Enter or the accessibility "press" action activate it. It
// stays a label for everything else (its picture, its text, its place), and
// assistive technology sees a button under its accessible name.

#include <QLabel>

namespace keldan {

class LabelButton : public QLabel {
    Q_OBJECT

public:
    explicit LabelButton(QWidget* parent = nullptr);
    LabelButton(const QString& text, QWidget* parent = nullptr);

signals:
    // Space, Enter or the press action: the keyboard's click. The mouse is
    // left to the window, which handles it on press or release as it
    // always did.
    void activated();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void init();
};

} // namespace keldan

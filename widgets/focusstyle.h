#pragma once
// The focus mark of every window: the control that has the keyboard focus
// gets a frame two pixels wide in a colour that stands out from the light
// panels (and a light one on a dark background), whatever the platform's
// style draws for it or leaves out. Buttons, tick boxes, option buttons,
// text boxes, lists, tool buttons and grid cells all get the same frame.
// Done by drawing, not by style sheets, which would slow the main window's
// start.

#include <QProxyStyle>

class QPainter;

namespace keldan {

class FocusStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Wraps a fresh copy of the style named `baseKey` (the application's
    // current style when empty).
    explicit FocusStyle(const QString& baseKey = QString());

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

// The application's style becomes a FocusStyle over it; once is enough, a
// second call changes nothing. Needs a QApplication.
void installFocusStyle();

// The colour of the focus frame over a background of `background`.
QColor focusColour(const QColor& background);
// Draws the focus frame along the inside of `rect`; controls that paint
// themselves (pictures that act as buttons, the grid's current row) use it
// to look the same as the rest.
void drawFocusFrame(QPainter* painter, const QRect& rect, const QColor& background);

} // namespace keldan

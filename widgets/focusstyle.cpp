#include "widgets/focusstyle.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

#include <cmath>

namespace keldan {

namespace {

constexpr int kFrameWidth = 2;

bool focused(const QStyleOption* option)
{
    return option && (option->state & QStyle::State_HasFocus);
}

// A text box inside a list or a spin box: its owner draws the frame round
// the whole control.
bool partOfAnotherControl(const QWidget* widget)
{
    const QWidget* owner = widget ? widget->parentWidget() : nullptr;
    return qobject_cast<const QComboBox*>(owner) || qobject_cast<const QAbstractSpinBox*>(owner);
}

} // namespace

QColor focusColour(const QColor& background)
{
    // Dark blue on the light panels and fields, amber on anything dark or
    // saturated, such as the highlight of a selected grid cell.
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double luminance = 0.2126 * linear(background.red()) + 0.7152 * linear(background.green())
                             + 0.0722 * linear(background.blue());
    return luminance >= 0.3 ? QColor(0x00, 0x33, 0x99) : QColor(0xFF, 0xC8, 0x00);
}

void drawFocusFrame(QPainter* painter, const QRect& rect, const QColor& background)
{
    if (!painter || rect.width() < 1 || rect.height() < 1)
        return;
    const QColor colour = focusColour(background);
    const int w = qMin(kFrameWidth, qMin(rect.width(), rect.height()));
    painter->fillRect(QRect(rect.left(), rect.top(), rect.width(), w), colour);
    painter->fillRect(QRect(rect.left(), rect.bottom() - w + 1, rect.width(), w), colour);
    painter->fillRect(QRect(rect.left(), rect.top(), w, rect.height()), colour);
    painter->fillRect(QRect(rect.right() - w + 1, rect.top(), w, rect.height()), colour);
}

FocusStyle::FocusStyle(const QString& baseKey)
    : QProxyStyle(QStyleFactory::create(baseKey.isEmpty() ? QApplication::style()->name() : baseKey))
{
}

void FocusStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    switch (element) {
    case PE_FrameFocusRect: {
        // Buttons and grid cells ask for it; some styles draw it only after
        // a key was pressed, or faintly. A grid cell says what it is filled
        // with (the highlight when selected).
        const auto* frame = qstyleoption_cast<const QStyleOptionFocusRect*>(option);
        const QColor background = frame && frame->backgroundColor.isValid() ? frame->backgroundColor
                                                                            : option->palette.color(QPalette::Window);
        drawFocusFrame(painter, option->rect, background);
        return;
    }
    case PE_PanelLineEdit:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (focused(option) && !partOfAnotherControl(widget))
            drawFocusFrame(painter, option->rect, option->palette.color(QPalette::Base));
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void FocusStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    if ((element == CE_CheckBox || element == CE_RadioButton) && focused(option)) {
        // Round the whole box with its caption, so that a box without a
        // caption is marked as clearly as one with.
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (button) {
            QStyleOptionButton plain(*button);
            plain.state &= ~State_HasFocus;
            QProxyStyle::drawControl(element, &plain, painter, widget);
            drawFocusFrame(painter, option->rect, option->palette.color(QPalette::Window));
            return;
        }
    }
    if (element == CE_PushButton && focused(option)) {
        // Not every style asks for the focus rectangle of a button.
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            QStyleOptionButton plain(*button);
            plain.state &= ~State_HasFocus;
            QProxyStyle::drawControl(element, &plain, painter, widget);
            drawFocusFrame(painter, subElementRect(SE_PushButtonFocusRect, option, widget),
                           option->palette.color(QPalette::Button));
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void FocusStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                    const QWidget* widget) const
{
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if ((control == CC_ComboBox || control == CC_ToolButton || control == CC_SpinBox) && focused(option))
        drawFocusFrame(painter, option->rect, option->palette.color(QPalette::Window));
}

void installFocusStyle()
{
    if (qobject_cast<FocusStyle*>(QApplication::style()) || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QApplication::setStyle(new FocusStyle);
}

} // namespace keldan

/*
 * Makes a clickable label usable from the keyboard and by assistive technology. The first
 * LabelButton built registers a factory, so each LabelButton is seen as a button with a press
 * action. Plain Space or Enter emits activated. While the label has the focus, painting adds the
 * style's focus rectangle, and focus changes repaint so that the frame appears and goes away.
 */
#include "widgets/labelbutton.h"

#include "widgets/captions.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace keldan {

namespace {

// A button to assistive technology: its role, its name (the accessible
// name, as a picture has no text to read) and the press action.
class LabelButtonAccessible : public QAccessibleWidget {
public:
    explicit LabelButtonAccessible(LabelButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        // With no accessible name set, the label's own text becomes the name; a label showing only
        // a picture then reads as an empty name.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }

    // The press action is listed first, ahead of the widget's own actions.
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction())
            emit static_cast<LabelButton*>(widget())->activated();
        else
            QAccessibleWidget::doAction(actionName);
    }
};

QAccessibleInterface* labelButtonFactory(const QString& className, QObject* object)
{
    // The interface is only given when the class name asked for is exactly LabelButton's.
    if (className == QLatin1String(LabelButton::staticMetaObject.className()))
        if (auto* button = qobject_cast<LabelButton*>(object))
            return new LabelButtonAccessible(button);
    return nullptr;
}

} // namespace

LabelButton::LabelButton(QWidget* parent) : QLabel(parent)
{
    init();
}

LabelButton::LabelButton(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    init();
}

void LabelButton::init()
{
    // The function-local static runs the installation once per program, on the first LabelButton
    // built, however many follow.
    static const bool installed = [] {
        QAccessible::installFactory(labelButtonFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setFocusPolicy(Qt::TabFocus);
    renewAccessible(this);
}

void LabelButton::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Any modifier other than the keypad flag (Shift+Enter, Ctrl+Space) leaves the key to the
        // label, while Enter on the keypad counts as plain Enter.
        if (event->modifiers() & ~Qt::KeypadModifier) {
            QLabel::keyPressEvent(event);
            return;
        }
        event->accept();
        // A held key activates once, not on each auto-repeat.
        if (!event->isAutoRepeat())
            emit activated();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

void LabelButton::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    // The window colour goes in as the background, so the style can choose a frame colour that
    // stands out against it.
    option.backgroundColor = palette().color(QPalette::Window);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

void LabelButton::focusInEvent(QFocusEvent* event)
{
    QLabel::focusInEvent(event);
    update();
}

void LabelButton::focusOutEvent(QFocusEvent* event)
{
    QLabel::focusOutEvent(event);
    update();
}

} // namespace keldan

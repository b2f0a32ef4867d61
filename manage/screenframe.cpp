#include "manage/screenframe.h"

#include "widgets/captions.h"
#include "widgets/prompter.h"
#include "widgets/units.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>

namespace keldan {

namespace {

ScreenFrame::ShownHook& shownHook()
{
    static ScreenFrame::ShownHook hook;
    return hook;
}

} // namespace

// ---- frame --------------------------------------------------------------

ScreenFrame::ScreenFrame(const QString& caption, int topTwips, int leftTwips, QWidget* parent)
    : QDialog(parent), m_fields(new FieldRules(this, FieldRules::EnterKey::PassOn))
{
    m_fields->setEscape([this] { closeScreen(); });
    keepTypedTextInEveryList();
    setWindowTitle(caption);
    setModal(true);
    // Placed from the desktop's top-left corner; the top edge is set first,
    // then the left edge, so that both end where the table says.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    move(x(), origin.y() + twips(topTwips));
    move(origin.x() + twips(leftTwips), y());
}

ScreenFrame::~ScreenFrame() = default;

void ScreenFrame::inputMessage(const QString& text)
{
    m_fields->inputMessage(text);
}

bool ScreenFrame::confirm(const QString& text)
{
    BusyCursor::releaseAll();
    const int style = Prompter::YesNo | Prompter::Information | Prompter::SystemModal;
    return prompter().MsgBox(text, style, windowTitle().left(40)) == Prompter::Yes;
}

void ScreenFrame::runtimeError(const QString& text)
{
    showRuntimeError(text);
}

QString ScreenFrame::errorText(const std::exception& error)
{
    return keldan::errorText(error);
}

void ScreenFrame::runtimeError(const std::exception& error)
{
    showRuntimeError(keldan::errorText(error));
}

bool ScreenFrame::trapErrors(const std::function<void()>& action)
{
    return keldan::trapErrors(action);
}

void ScreenFrame::setShownHook(ShownHook hook)
{
    shownHook() = std::move(hook);
}

void ScreenFrame::closeScreen()
{
    reject();
}

// ---- tables -------------------------------------------------------------

void ScreenFrame::setTabControls(const QList<QWidget*>& controls)
{
    m_fields->setTabControls(controls);
}

void ScreenFrame::setEnterWalk(const QList<EnterStep>& steps)
{
    m_fields->setEnterWalk(steps);
}

void ScreenFrame::setFieldRule(QWidget* field, OnLeave onLeave, std::function<void()> onEnter)
{
    m_fields->setFieldRule(field, onLeave, std::move(onEnter));
}

void ScreenFrame::setLatinOnly(const QList<QWidget*>& fields)
{
    m_fields->setLatinOnly(fields);
}

void ScreenFrame::onClick(QAbstractButton* button, std::function<void()> action)
{
    connect(button, &QAbstractButton::clicked, this, [this, button, action = std::move(action)] {
        // A mouse click has moved the focus to the button already; an access
        // key clicks without moving it.
        if (!button->hasFocus())
            focusTo(button);
        trapErrors(action);
    });
}

int ScreenFrame::tabPosition(const QWidget* widget) const
{
    return m_fields->tabPosition(widget);
}

QWidget* ScreenFrame::controlAt(int position) const
{
    return m_fields->controlAt(position);
}

void ScreenFrame::focusTo(QWidget* control)
{
    m_fields->focusTo(control);
}

QString ScreenFrame::fieldText(const QWidget* control)
{
    return FieldRules::fieldText(control);
}

bool ScreenFrame::isTextField(const QWidget* control)
{
    return FieldRules::isTextField(control);
}

// ---- activation ---------------------------------------------------------

void ScreenFrame::Form_Activate()
{
    QWidget* previous = nullptr;
    for (const QPointer<QWidget>& w : m_fields->tabControls()) {
        if (!w)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
    // The controls not listed keep their order of the layout after the
    // listed ones.
    if (previous) {
        QList<QWidget*> rest;
        for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
            if (isAncestorOf(w) && tabPosition(w) < 0 && w->focusPolicy() & Qt::TabFocus)
                rest.append(w);
        }
        for (QWidget* w : std::as_const(rest)) {
            QWidget::setTabOrder(previous, w);
            previous = w;
        }
    }
    // Entering the first control counts as entering the field even when no
    // focus event says so: the window may have handed it the focus already.
    m_fields->startTracking();
    QWidget* first = controlAt(0);
    focusTo(first);
    if (first)
        m_fields->focusMovedTo(first);
}

void ScreenFrame::watchChildren()
{
    speakAsShown(this);
    const QList<QWidget*> children = findChildren<QWidget*>();
    for (QWidget* w : children) {
        m_fields->watch(w);
        // Enter must never click a button by way of the dialog's default
        // button: only a focused button is pressed, by the key filter.
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            button->setAutoDefault(false);
            button->setDefault(false);
        }
        if (auto* combo = qobject_cast<QComboBox*>(w))
            keepTypedText(combo);
    }
}

void ScreenFrame::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_activated)
        return;
    m_activated = true;
    watchChildren();
    // The screen becomes active once it stands on the screen, as a form's
    // activation follows its display: what the first focus loads (a list
    // read afresh on entry) no longer delays the screen's appearance. The
    // test hook runs after it, inside the screen's modal loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            trapErrors([this] { Form_Activate(); });
            if (shownHook())
                shownHook()(*this);
        },
        Qt::QueuedConnection);
}

// ---- keys and focus -----------------------------------------------------

void ScreenFrame::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        closeScreen();
        return;
    }
    // Keys that no control took end here; Enter is never turned into a
    // click of a default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace keldan

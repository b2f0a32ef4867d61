#include "manage/screenframe.h"

#include "data/dbtypes.h"
#include "data/text.h"
#include "widgets/prompter.h"
#include "widgets/units.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>

namespace keldan {

namespace {

QList<BusyCursor*>& activeGuards()
{
    static QList<BusyCursor*> guards;
    return guards;
}

ScreenFrame::ShownHook& shownHook()
{
    static ScreenFrame::ShownHook hook;
    return hook;
}

QLineEdit* editorOf(QWidget* control)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit;
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->lineEdit();
    return nullptr;
}

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Sets every editable list before anything is typed into it: when it is
// shown, gets the focus or a key. Other events pass untouched.
class TypedTextGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::FocusIn:
        case QEvent::KeyPress:
        case QEvent::InputMethod:
            break;
        default:
            return false;
        }
        // Keys may also go straight to the list's own text box.
        QObject* owner = qobject_cast<QLineEdit*>(watched) ? watched->parent() : watched;
        if (auto* list = qobject_cast<QComboBox*>(owner); list && list->isEditable())
            keepTypedText(list);
        return false;
    }
};

} // namespace

// ---- lists ----------------------------------------------------------------

void keepTypedText(QComboBox* list)
{
    if (!list->isEditable())
        return;
    if (list->completer())
        list->setCompleter(nullptr);
    list->setInsertPolicy(QComboBox::NoInsert);
}

void keepTypedTextInEveryList()
{
    static QPointer<TypedTextGuard> guard;
    QCoreApplication* app = QCoreApplication::instance();
    if (guard || !app)
        return;
    guard = new TypedTextGuard(app);
    app->installEventFilter(guard);
}

// ---- busy pointer -------------------------------------------------------

BusyCursor::BusyCursor()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_shown = true;
        activeGuards().append(this);
    }
}

BusyCursor::~BusyCursor()
{
    release();
}

void BusyCursor::release()
{
    if (!m_shown)
        return;
    m_shown = false;
    activeGuards().removeOne(this);
    QApplication::restoreOverrideCursor();
}

void BusyCursor::releaseAll()
{
    const QList<BusyCursor*> guards = activeGuards();
    for (BusyCursor* guard : guards)
        guard->release();
}

// ---- frame --------------------------------------------------------------

ScreenFrame::ScreenFrame(const QString& caption, int topTwips, int leftTwips, QWidget* parent)
    : QDialog(parent)
{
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
    BusyCursor::releaseAll();
    prompter().MsgBox(text, Prompter::Critical, windowTitle().left(80));
}

bool ScreenFrame::confirm(const QString& text)
{
    BusyCursor::releaseAll();
    const int style = Prompter::YesNo | Prompter::Information | Prompter::SystemModal;
    return prompter().MsgBox(text, style, windowTitle().left(40)) == Prompter::Yes;
}

void ScreenFrame::runtimeError(const QString& text)
{
    BusyCursor::releaseAll();
    prompter().MsgBox(text, Prompter::OkOnly, QString());
}

QString ScreenFrame::errorText(const std::exception& error)
{
    if (const auto* db = dynamic_cast<const db::DbError*>(&error))
        return db->description();
    return QString::fromUtf8(error.what());
}

void ScreenFrame::runtimeError(const std::exception& error)
{
    runtimeError(errorText(error));
}

bool ScreenFrame::trapErrors(const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const std::exception& e) {
        runtimeError(e);
    }
    return false;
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
    m_tabControls.clear();
    for (QWidget* w : controls)
        m_tabControls.append(w);
}

void ScreenFrame::setEnterWalk(const QList<EnterStep>& steps)
{
    m_walk = steps;
}

void ScreenFrame::setFieldRule(QWidget* field, OnLeave onLeave, std::function<void()> onEnter)
{
    m_rules.insert(field, FieldRule{onLeave, std::move(onEnter)});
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
    for (const QWidget* w = widget; w && w != this; w = w->parentWidget()) {
        for (int i = 0; i < m_tabControls.size(); ++i) {
            if (m_tabControls.at(i) == w)
                return i;
        }
    }
    return -1;
}

QWidget* ScreenFrame::controlAt(int position) const
{
    return position >= 0 && position < m_tabControls.size() ? m_tabControls.at(position).data() : nullptr;
}

void ScreenFrame::focusTo(QWidget* control)
{
    if (!control)
        return;
    control->setFocus(Qt::OtherFocusReason);
    // Right after a message box the screen is not the active window yet:
    // the focus changes hands without a focus event and shows up later as
    // the window's activation. The program has moved it all the same, so
    // the fields are left and entered now, as when the user moves.
    if (!m_tracking || control->hasFocus() || !control->isVisible())
        return;
    QWidget* target = control;
    while (target->focusProxy())
        target = target->focusProxy();
    if (focusWidget() == target)
        focusMovedTo(target);
}

QString ScreenFrame::fieldText(const QWidget* control)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->currentText();
    return QString();
}

bool ScreenFrame::isTextField(const QWidget* control)
{
    return qobject_cast<const QLineEdit*>(control) || qobject_cast<const QComboBox*>(control);
}

QWidget* ScreenFrame::listedControl(QWidget* widget) const
{
    const int position = tabPosition(widget);
    return position >= 0 ? controlAt(position) : nullptr;
}

// ---- activation ---------------------------------------------------------

void ScreenFrame::Form_Activate()
{
    QWidget* previous = nullptr;
    for (const QPointer<QWidget>& w : std::as_const(m_tabControls)) {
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
    m_tracking = true;
    QWidget* first = controlAt(0);
    focusTo(first);
    if (first)
        focusMovedTo(first);
}

void ScreenFrame::watchChildren()
{
    const QList<QWidget*> children = findChildren<QWidget*>();
    for (QWidget* w : children) {
        w->removeEventFilter(this);
        w->installEventFilter(this);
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

bool ScreenFrame::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* receiver = qobject_cast<QWidget*>(watched);
        // The same key, passed on to a parent after the control ignored it.
        if (event == m_lastKey && m_lastKeyReceiver && receiver
            && receiver->isAncestorOf(qobject_cast<QWidget*>(m_lastKeyReceiver.data())))
            return false;
        m_lastKey = event;
        m_lastKeyReceiver = watched;

        if (key->key() == Qt::Key_Escape) {
            closeScreen();
            return true;
        }
        if (isEnter(key->key()) && receiver) {
            QPointer<QWidget> target = receiver;
            trapErrors([&] { enterWalk(receiver); });
            // The key is not consumed: a focused button is pressed by it,
            // any other control gets it as it would without the walk.
            if (auto* button = qobject_cast<QPushButton*>(target.data())) {
                if (button->isEnabled() && button->isVisible())
                    button->click();
                return true;
            }
        }
        return false;
    }
    case QEvent::KeyRelease:
        m_lastKey = nullptr;
        m_lastKeyReceiver = nullptr;
        return false;
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        auto* widget = qobject_cast<QWidget*>(watched);
        // An open list takes the focus for a moment: nothing moves.
        if (!m_tracking || !widget || reason == Qt::PopupFocusReason)
            return false;
        if (event->type() == QEvent::FocusIn) {
            // Coming with the window's activation, the focus is back where
            // it stood (no entry), unless the program moved it meanwhile.
            focusMovedTo(widget);
        } else if (reason != Qt::ActiveWindowFocusReason && widget == m_focus) {
            // A message box taking the activation leaves nothing.
            m_focus = nullptr;
            if (m_rules.contains(widget))
                trapErrors([&] { fieldLeft(widget); });
        }
        return false;
    }
    default:
        return false;
    }
}

void ScreenFrame::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        closeScreen();
        return;
    }
    // Keys that no control took end here; Enter is never turned into a
    // click of a default button.
    if (isEnter(event->key())) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ScreenFrame::enterWalk(QWidget* receiver)
{
    const int position = tabPosition(receiver);
    if (position < 0)
        return;
    for (const EnterStep& step : std::as_const(m_walk)) {
        if (step.position != position)
            continue;
        QWidget* field = controlAt(position);
        const bool empty = isTextField(field) && trimBlanks(fieldText(field)).isEmpty();
        if (!empty) {
            if (step.filled)
                step.filled();
        } else if (!step.emptyMessage.isEmpty()) {
            inputMessage(step.emptyMessage);
            focusTo(field);
        } else if (step.empty) {
            step.empty();
        }
        return;
    }
}

void ScreenFrame::focusMovedTo(QWidget* widget)
{
    if (widget == m_focus)
        return;
    const QPointer<QWidget> previous = m_focus;
    m_focus = widget;
    if (previous && m_rules.contains(previous))
        trapErrors([&] { fieldLeft(previous); });
    if (m_rules.contains(widget))
        trapErrors([&] { fieldEntered(widget); });
}

void ScreenFrame::fieldEntered(QWidget* field)
{
    const FieldRule rule = m_rules.value(field);
    if (rule.onEnter)
        rule.onEnter();
    if (QLineEdit* edit = editorOf(field)) {
        const qsizetype length = edit->text().size();
        edit->setSelection(length, -length);
    }
}

void ScreenFrame::fieldLeft(QWidget* field)
{
    const FieldRule rule = m_rules.value(field);
    QLineEdit* edit = editorOf(field);
    if (!edit)
        return;
    QString text = edit->text();
    switch (rule.onLeave) {
    case OnLeave::Keep:
        break;
    case OnLeave::Upper:
        text = upper(text);
        break;
    case OnLeave::TrimUpper:
        text = upper(trimBlanks(text));
        break;
    }
    if (text != edit->text())
        edit->setText(text);
    edit->setCursorPosition(0);
}

} // namespace keldan

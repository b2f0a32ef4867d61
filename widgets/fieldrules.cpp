#include "widgets/fieldrules.h"

#include "data/dbtypes.h"
#include "data/settings.h"
#include "data/text.h"
#include "widgets/prompter.h"
#include "widgets/spokenfilter.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QInputDialog>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

namespace keldan {

namespace {

QList<BusyCursor*>& activeGuards()
{
    static QList<BusyCursor*> guards;
    return guards;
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

// Answers for the fields that take no input method. The platform's input
// context asks the focus object by an event before it takes a key; the
// control answers everything else itself.
class NoInputMethodGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::InputMethodQuery)
            return false;
        auto* query = static_cast<QInputMethodQueryEvent*>(event);
        if (!(query->queries() & Qt::ImEnabled))
            return false;
        watched->event(event);
        query->setValue(Qt::ImEnabled, false);
        return true;
    }
};

// Gives the text box of every input box shown the typing of a code.
class InputBoxWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QInputDialog*>(watched)) {
            for (QLineEdit* edit : watched->findChildren<QLineEdit*>())
                typeWithoutInputMethod(edit);
        }
        return false;
    }
};

} // namespace

// ---- run-time failures ------------------------------------------------------

QString errorText(const std::exception& error)
{
    if (const auto* db = dynamic_cast<const db::DbError*>(&error))
        return db->description();
    if (const auto* store = dynamic_cast<const settings::SettingsError*>(&error))
        return store->description();
    return QString::fromUtf8(error.what());
}

void showRuntimeError(const QString& text)
{
    BusyCursor::releaseAll();
    prompter().MsgBox(text, Prompter::OkOnly, QString());
}

bool trapErrors(const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const std::exception& e) {
        showRuntimeError(errorText(e));
    }
    return false;
}

// ---- busy pointer -------------------------------------------------------------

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

// ---- lists ------------------------------------------------------------------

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

// ---- typing -------------------------------------------------------------------

void typeWithoutInputMethod(QWidget* field)
{
    static QPointer<NoInputMethodGuard> guard;
    if (!guard)
        guard = new NoInputMethodGuard(QCoreApplication::instance());
    // An editable list is the focus object itself; its text box answers
    // for it when asked directly.
    field->removeEventFilter(guard);
    field->installEventFilter(guard);
    if (auto* list = qobject_cast<QComboBox*>(field); list && list->lineEdit()) {
        list->lineEdit()->removeEventFilter(guard);
        list->lineEdit()->installEventFilter(guard);
    }
}

LatinInputBoxes::LatinInputBoxes() : m_watcher(new InputBoxWatcher)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(m_watcher);
}

LatinInputBoxes::~LatinInputBoxes()
{
    delete m_watcher;
}

// ---- the engine ---------------------------------------------------------------

FieldRules::FieldRules(QWidget* window, EnterKey enterKey) : QObject(window), m_window(window), m_enterKey(enterKey)
{
}

void FieldRules::watch(QWidget* control)
{
    control->removeEventFilter(this);
    control->installEventFilter(this);
}

void FieldRules::setTabControls(const QList<QWidget*>& controls)
{
    m_tabControls.clear();
    for (QWidget* w : controls)
        m_tabControls.append(w);
}

int FieldRules::tabPosition(const QWidget* widget) const
{
    for (const QWidget* w = widget; w && w != m_window; w = w->parentWidget()) {
        for (int i = 0; i < m_tabControls.size(); ++i) {
            if (m_tabControls.at(i) == w)
                return i;
        }
    }
    return -1;
}

QWidget* FieldRules::controlAt(int position) const
{
    return position >= 0 && position < m_tabControls.size() ? m_tabControls.at(position).data() : nullptr;
}

void FieldRules::setEnterWalk(const QList<EnterStep>& steps)
{
    m_walk = steps;
}

void FieldRules::setFieldRule(QWidget* field, OnLeave onLeave, std::function<void()> onEnter, bool selectAll)
{
    m_rules.insert(field, FieldRule{onLeave, std::move(onEnter), selectAll});
}

void FieldRules::setLatinOnly(const QList<QWidget*>& fields)
{
    for (QWidget* field : fields)
        typeWithoutInputMethod(field);
}

void FieldRules::inputMessage(const QString& text)
{
    BusyCursor::releaseAll();
    prompter().MsgBox(text, Prompter::Critical, m_window->windowTitle().left(80));
}

void FieldRules::enterWalk(QWidget* receiver)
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

void FieldRules::focusTo(QWidget* control)
{
    if (!control)
        return;
    control->setFocus(Qt::OtherFocusReason);
    // Right after a message box or a screen closes the window is not the
    // active one yet: the focus changes hands without a focus event and
    // shows up later as the window's activation, by then perhaps on the
    // field it started from. The program has moved it all the same, so the
    // fields are left and entered now, as when the user moves. (Before the
    // first field is entered, the first focus is entered as it arrives.)
    if (!m_tracking || !m_entered || control->hasFocus() || !control->isVisible())
        return;
    QWidget* target = control;
    while (target->focusProxy())
        target = target->focusProxy();
    if (m_window->focusWidget() == target)
        focusMovedTo(target);
}

void FieldRules::focusMovedTo(QWidget* widget)
{
    if (widget == m_focus)
        return;
    const QPointer<QWidget> previous = m_focus;
    m_focus = widget;
    m_entered = true;
    if (previous && m_rules.contains(previous))
        trapErrors([&] { fieldLeft(previous); });
    if (m_rules.contains(widget))
        trapErrors([&] { fieldEntered(widget); });
}

void FieldRules::fieldEntered(QWidget* field)
{
    const FieldRule rule = m_rules.value(field);
    if (rule.onEnter) {
        // A list reloaded on entry is told of its value once, if at all.
        std::optional<QuietReload> quiet;
        if (auto* list = qobject_cast<QComboBox*>(field))
            quiet.emplace(list);
        rule.onEnter();
    }
    if (!rule.selectAll)
        return;
    if (QLineEdit* edit = editorOf(field)) {
        const qsizetype length = edit->text().size();
        edit->setSelection(length, -length);
    }
}

void FieldRules::fieldLeft(QWidget* field)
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

QString FieldRules::fieldText(const QWidget* control)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->currentText();
    return QString();
}

bool FieldRules::isTextField(const QWidget* control)
{
    return qobject_cast<const QLineEdit*>(control) || qobject_cast<const QComboBox*>(control);
}

bool FieldRules::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* receiver = qobject_cast<QWidget*>(watched);
        // The same key, passed on to a parent after the control ignored it.
        // A key goes up from where it arrived, never back to the same
        // control: a new key there (made at the address of the last one,
        // whose release a message box took) is a key of its own.
        if (event == m_lastKey && m_lastKeyReceiver && receiver && receiver != m_lastKeyReceiver
            && receiver->isAncestorOf(qobject_cast<QWidget*>(m_lastKeyReceiver.data())))
            return false;
        m_lastKey = event;
        m_lastKeyReceiver = watched;

        if (key->key() == Qt::Key_Escape && m_escape) {
            m_escape();
            return true;
        }
        if (isEnter(key->key()) && receiver) {
            QPointer<QWidget> target = receiver;
            trapErrors([&] { enterWalk(receiver); });
            if (m_enterKey == EnterKey::Consume)
                return true;
            // A focused button is pressed by the key, any other control
            // gets it as it would without the walk.
            if (auto* button = qobject_cast<QPushButton*>(target.data())) {
                if (button->isEnabled() && button->isVisible())
                    button->click();
                return true;
            }
        }
        return false;
    }
    case QEvent::ShortcutOverride:
    case QEvent::KeyRelease:
        // Every key press is offered as a shortcut first: what follows is
        // a new key.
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

} // namespace keldan

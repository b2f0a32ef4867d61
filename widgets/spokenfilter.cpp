#include "widgets/spokenfilter.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QWidget>
#include <QList>
#include <QMenu>

namespace keldan {

namespace {

QAccessible::UpdateHandler g_nextHandler = nullptr;
// Lists being reloaded, with their text boxes.
QList<QObject*> g_quiet;

void filter(QAccessibleEvent* event);

void passOn(QAccessibleEvent* event)
{
    if (g_nextHandler) {
        g_nextHandler(event);
        return;
    }
    // A table's model change has reached the table's interface already,
    // and the platform makes nothing of it: sent twice, the interface would
    // apply it twice.
    if (event->type() == QAccessible::TableModelChanged)
        return;
    // Without a handler of its own, Qt hands the event to the platform.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(filter);
}

bool isTextChange(QAccessible::Event type)
{
    return type == QAccessible::TextInserted || type == QAccessible::TextRemoved || type == QAccessible::TextUpdated;
}

// Qt's text-change events carry the typed, pasted or rewritten text itself,
// which a screen reader speaks; a password box's are told with the mask in
// its place.
void passOnMasked(QAccessibleEvent* event, const QLineEdit* box)
{
    const auto mask = [box](const QString& text) {
        return box->echoMode() == QLineEdit::NoEcho ? QString() : QString(text.size(), QLatin1Char('*'));
    };
    QObject* object = event->object();
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* change = static_cast<const QAccessibleTextInsertEvent*>(event);
        QAccessibleTextInsertEvent masked(object, change->changePosition(), mask(change->textInserted()));
        passOn(&masked);
        return;
    }
    case QAccessible::TextRemoved: {
        const auto* change = static_cast<const QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent masked(object, change->changePosition(), mask(change->textRemoved()));
        passOn(&masked);
        return;
    }
    case QAccessible::TextUpdated: {
        const auto* change = static_cast<const QAccessibleTextUpdateEvent*>(event);
        QAccessibleTextUpdateEvent masked(object, change->changePosition(), mask(change->textRemoved()),
                                          mask(change->textInserted()));
        passOn(&masked);
        return;
    }
    default:
        passOn(event);
    }
}

void filter(QAccessibleEvent* event)
{
    QObject* object = event->object();
    if (object && g_quiet.contains(object)) {
        const QAccessible::Event type = event->type();
        if (type == QAccessible::ValueChanged || type == QAccessible::NameChanged || isTextChange(type)
            || type == QAccessible::TextCaretMoved || type == QAccessible::TextSelectionChanged)
            return;
    }
    const auto* box = qobject_cast<const QLineEdit*>(object);
    if (box && box->echoMode() != QLineEdit::Normal) {
        passOnMasked(event, box);
        return;
    }
    passOn(event);
    // A window made active while a menu holds the keyboard (the platform
    // hands the activation back as the menu grabs it) is told after the
    // menu's current entry, and sounds as if the menu had closed: the entry
    // is told again, last.
    if (event->type() == QAccessible::StateChanged
        && static_cast<const QAccessibleStateChangeEvent*>(event)->changedStates().active) {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (QAction* current = menu ? menu->activeAction() : nullptr) {
            menu->setActiveAction(nullptr);
            menu->setActiveAction(current);
        }
    }
}

// Takes a description told in passing away again when the focus leaves.
class PassingDescription : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut) {
            if (auto* widget = qobject_cast<QWidget*>(watched))
                widget->setAccessibleDescription(QString());
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

} // namespace

void tellInPassing(QWidget* focused, const QString& text)
{
    if (!focused)
        return;
    // A description already in passing is replaced: cleared first, so that
    // the same words said again still count as a change.
    if (!focused->accessibleDescription().isEmpty())
        focused->setAccessibleDescription(QString());
    focused->setAccessibleDescription(text);
    // Found by name: the class has no meta-object of its own, so a search by
    // type would take any child (a line edit's own helper) for it.
    static const QString name = QStringLiteral("keldan-passing-description");
    if (!focused->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) {
        auto* passing = new PassingDescription(focused);
        passing->setObjectName(name);
        focused->installEventFilter(passing);
    }
}

void installSpokenFilter()
{
    static const bool installed = [] {
        g_nextHandler = QAccessible::installUpdateHandler(filter);
        return true;
    }();
    Q_UNUSED(installed);
}

QuietReload::QuietReload(QComboBox* list)
    : m_list(list), m_box(list->lineEdit()), m_alive(list), m_text(list->currentText())
{
    installSpokenFilter();
    g_quiet << m_list << m_box;
}

QuietReload::~QuietReload()
{
    g_quiet.removeOne(m_list);
    g_quiet.removeOne(m_box);
    if (!m_alive || m_alive->currentText() == m_text || !QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent change(m_list, m_list->currentText());
    QAccessible::updateAccessibility(&change);
}

} // namespace keldan

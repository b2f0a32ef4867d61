#include "tests/support/spoken.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace keldan::test {

namespace {

QList<SpokenEvent> g_events;

void record(QAccessibleEvent* event)
{
    SpokenEvent e;
    e.type = event->type();
    e.object = event->object();
    e.child = event->child();
    if (QAccessibleInterface* iface = event->accessibleInterface()) {
        e.name = iface->text(QAccessible::Name);
        e.description = iface->text(QAccessible::Description);
        e.state = iface->state();
    }
    switch (event->type()) {
    case QAccessible::TextInserted:
        e.inserted = static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
        break;
    case QAccessible::TextRemoved:
        e.removed = static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved();
        break;
    case QAccessible::TextUpdated:
        e.inserted = static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
        e.removed = static_cast<QAccessibleTextUpdateEvent*>(event)->textRemoved();
        break;
    case QAccessible::StateChanged:
        e.changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
        break;
    default:
        break;
    }
    g_events.append(e);
}

// The bridge tells of a window's activation as the window receives it,
// ahead of the window's own handling.
class Activations : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* handle = qobject_cast<QWindow*>(watched);
        if (event->type() == QEvent::WindowActivate && ((widget && widget->isWindow()) || handle)) {
            SpokenEvent e;
            e.type = QAccessible::ForegroundChanged;
            e.object = watched;
            e.name = widget ? widget->windowTitle() : handle->title();
            g_events.append(e);
        }
        return false;
    }
};

} // namespace

QList<SpokenEvent>& spokenEvents()
{
    static const bool started = [] {
        QAccessible::installUpdateHandler(record);
        QCoreApplication::instance()->installEventFilter(new Activations);
        if (QPlatformIntegration* platform = QGuiApplicationPrivate::platformIntegration()) {
            if (QPlatformAccessibility* accessibility = platform->accessibility())
                accessibility->setActive(true);
        }
        return true;
    }();
    Q_UNUSED(started);
    return g_events;
}

QList<SpokenEvent> spokenOf(QAccessible::Event type)
{
    QList<SpokenEvent> out;
    for (const SpokenEvent& e : std::as_const(spokenEvents())) {
        if (e.type == type)
            out.append(e);
    }
    return out;
}

} // namespace keldan::test

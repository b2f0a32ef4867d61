/*
 * Records every accessibility update Qt sends into one process-wide list. The first call to
 * spokenEvents() installs an update handler and switches the platform's accessibility on. For each
 * event, record() copies the type, object and child, and the interface's name, description and
 * state as they are at that moment. It also keeps the inserted, removed or changed parts of text
 * and state events. spokenOf() filters that list by event type and keeps the order.
 */
#include "tests/support/spoken.h"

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

} // namespace

QList<SpokenEvent>& spokenEvents()
{
    // The static's initializer runs once, on the first call, so the handler is installed a single
    // time however often tests ask for the list.
    static const bool started = [] {
        QAccessible::installUpdateHandler(record);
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

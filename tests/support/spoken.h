#pragma once
// What the platform's accessibility bridge is told, as a screen reader
// listening to the program would hear of it. On the offscreen platform no
// screen reader listens, so Qt sends nothing; the recording switches Qt's
// accessibility on, as the accessibility bus does when one starts.

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QString>

namespace keldan::test {

// One event told to the platform.
struct SpokenEvent {
    QAccessible::Event type = QAccessible::InvalidEvent;
    QPointer<QObject> object;
    int child = -1;
    // The interface's name and state when the event was sent (of the child
    // for an event about one, as a cell of a table).
    QString name;
    QString description;
    QAccessible::State state;
    // Text events: the text inserted and the text removed.
    QString inserted;
    QString removed;
    // State changes: the states that changed.
    QAccessible::State changed;
};

// Records from the first call to the end of the process; call it before
// any window is made, so that what the program puts in front of the
// platform (the masking of password boxes) stands in front of the
// recording too. Returns the events recorded so far, which a test may
// clear.
QList<SpokenEvent>& spokenEvents();

// Every event of `type`, in order.
QList<SpokenEvent> spokenOf(QAccessible::Event type);

} // namespace keldan::test

/*
 * Replaces the application's accessible interface with one that adds the open pop-up as an extra
 * last child and reports it as the focus child. The install function registers the factory once
 * and drops any application interface already cached, so the next query goes through the factory.
 */
#include "widgets/popupaccess.h"

#include <QAccessible>
#include <QAccessibleApplication>
#include <QApplication>
#include <QWidget>

namespace keldan {

namespace {

class ApplicationAccessible : public QAccessibleApplication {
public:
    // The pop-up takes the index just after the usual children: with three windows the count is 4
    // and the pop-up is child 3.
    int childCount() const override { return QAccessibleApplication::childCount() + (popup() ? 1 : 0); }

    QAccessibleInterface* child(int index) const override
    {
        if (QWidget* open = popup(); open && index == QAccessibleApplication::childCount())
            return QAccessible::queryAccessibleInterface(open);
        return QAccessibleApplication::child(index);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (QWidget* open = popup(); open && child && child->object() == open)
            return QAccessibleApplication::childCount();
        return QAccessibleApplication::indexOfChild(child);
    }

    // The pop-up holds the keyboard while it is up.
    QAccessibleInterface* focusChild() const override
    {
        if (QWidget* open = popup())
            return QAccessible::queryAccessibleInterface(open);
        return QAccessibleApplication::focusChild();
    }

private:
    static QWidget* popup() { return QApplication::activePopupWidget(); }
};

QAccessibleInterface* applicationFactory(const QString& className, QObject* object)
{
    // Only the application object itself gets this interface; every other object is left to the
    // other factories.
    if (object && object == QCoreApplication::instance() && className == QLatin1String("QApplication"))
        return new ApplicationAccessible;
    return nullptr;
}

} // namespace

void listOpenPopupsAmongWindows()
{
    static bool installed = false;
    // Without a QApplication nothing is installed and the flag stays false, so a later call can
    // still succeed.
    if (installed || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    installed = true;
    QAccessible::installFactory(applicationFactory);
    QAccessibleInterface* app = QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    // An interface made before the factory existed stays cached; deleting it makes the next query
    // build an ApplicationAccessible.
    if (app && !dynamic_cast<ApplicationAccessible*>(app))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(app));
}

} // namespace keldan

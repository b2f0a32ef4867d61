#include "widgets/echo.h"

#include <QAccessible>
#include <QLineEdit>
#include <QProxyStyle>
#include <QStyleFactory>

namespace keldan {

namespace {

// The box's own style, on top of the application's kind of style, that
// differs in the mask character only. A style rather than a style sheet: a
// style sheet brings the whole style sheet machinery into the window that
// holds the box.
class AsteriskEchoStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// What assistive technology hears of a password box is what the box shows.
// Qt's text-change events carry the typed, pasted or rewritten text itself,
// which a screen reader speaks; these handlers put the mask in its place.
QAccessible::UpdateHandler g_nextHandler = nullptr;

void maskSecrets(QAccessibleEvent* event);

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
    QAccessible::installUpdateHandler(maskSecrets);
}

void maskSecrets(QAccessibleEvent* event)
{
    const auto* box = qobject_cast<const QLineEdit*>(event->object());
    if (!box || box->echoMode() == QLineEdit::Normal) {
        passOn(event);
        return;
    }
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

} // namespace

void echoAsAsterisks(QLineEdit* box)
{
    static const bool installed = [] {
        g_nextHandler = QAccessible::installUpdateHandler(maskSecrets);
        return true;
    }();
    Q_UNUSED(installed);
    box->setEchoMode(QLineEdit::Password);
    // A proxy owns its base, so it gets a style of its own of the kind the
    // box has now.
    auto* style = new AsteriskEchoStyle(QStyleFactory::create(box->style()->name()));
    style->setParent(box);
    box->setStyle(style);
}

} // namespace keldan

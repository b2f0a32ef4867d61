/*
 * Turns captions and button texts into the words assistive technology should speak, and names
 * labels, buttons and fields by them. A caption spelled out letter by letter with blanks is read
 * as one word, and a button loses its access-key marks and symbol-only words. For an editable
 * list, nameByCaption marks the list with a dynamic property, installs a factory once, then drops
 * the interface Qt may already hold. The next look-up therefore goes through namedListFactory,
 * which builds a NamedListAccessible only for marked lists.
 */
#include "widgets/captions.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <algorithm>

namespace keldan {

namespace {

// The dynamic property that namedListFactory checks; nameByCaption sets it before renewing the
// list's interface.
const char kNamedList[] = "keldanNamedList";

// An editable list as assistive technology sees it: named by its caption,
// its current text as its value; its children are the drop-down list and
// the text box, and it opens and closes the drop-down list. (Qt's own view
// of a list takes the current text for the name on this platform, so the
// caption is never read.)
class NamedListAccessible : public QAccessibleWidget {
public:
    explicit NamedListAccessible(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

    QComboBox* list() const { return static_cast<QComboBox*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return list()->currentText();
        return QAccessibleWidget::text(t);
    }

    // The drop-down view is child 0; the text box is child 1 only while the list is editable, so a
    // plain list reports one child.
    int childCount() const override { return list()->lineEdit() ? 2 : 1; }

    QAccessibleInterface* child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(list()->view());
        if (index == 1 && list()->lineEdit())
            return QAccessible::queryAccessibleInterface(list()->lineEdit());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        if (child->object() == list()->view())
            return 0;
        if (list()->lineEdit() && child->object() == list()->lineEdit())
            return 1;
        return -1;
    }

    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        st.expandable = true;
        st.editable = list()->isEditable();
        // Expanded follows whether the drop-down view is visible, and collapsed is always its
        // opposite.
        st.expanded = list()->view()->isVisible();
        st.collapsed = !st.expanded;
        return st;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& actionName) override
    {
        // Both actions toggle the drop-down: they hide it when visible and show it otherwise.
        if (actionName == showMenuAction() || actionName == pressAction()) {
            if (list()->view()->isVisible())
                list()->hidePopup();
            else
                list()->showPopup();
        } else {
            QAccessibleWidget::doAction(actionName);
        }
    }
};

QAccessibleInterface* namedListFactory(const QString& className, QObject* object)
{
    // Any other class or any unmarked list gets null, so Qt's own interface applies.
    if (className != QLatin1String("QComboBox"))
        return nullptr;
    auto* list = qobject_cast<QComboBox*>(object);
    return list && list->property(kNamedList).toBool() ? new NamedListAccessible(list) : nullptr;
}

} // namespace

// "부          서" -> "부서"; "System ID" and "명칭(한글)" stay.
QString spokenCaption(const QString& text)
{
    // Example: "부          서" simplifies to "부 서" and splits into two one-letter words, which join
    // to "부서". Empty text yields no words, so the empty join is returned.
    const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        // Any word longer than one character ("System ID") means the caption is not spelled out,
        // so only blanks are collapsed.
        if (word.size() != 1)
            return text.simplified();
    }
    return words.join(QString());
}

QString spokenButton(const QString& text)
{
    static const QRegularExpression accessKey(QStringLiteral("\\(&([^&])\\)"));
    QString shown = text;
    shown.remove(accessKey);
    // "&&" is parked as \x01 so that the following removal drops only the single access marks.
    // Example: "A&&B" becomes "A&B".
    shown.replace(QLatin1String("&&"), QLatin1String("\x01"));
    shown.remove(QLatin1Char('&'));
    shown.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    // Pictures among the words ("☞") are not read out.
    QStringList words = shown.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Drops words with no letter or digit, such as "☞".
    words.removeIf([](const QString& word) {
        return std::none_of(word.begin(), word.end(), [](QChar c) { return c.isLetterOrNumber(); });
    });
    return spokenCaption(words.join(QLatin1Char(' ')));
}

void speakAsShown(QWidget* window)
{
    const QList<QWidget*> controls = window->findChildren<QWidget*>();
    for (QWidget* control : controls) {
        // Controls that already carry a name keep it.
        if (!control->accessibleName().isEmpty())
            continue;
        QString shown;
        QString spoken;
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            shown = button->text();
            spoken = spokenButton(shown);
        } else if (auto* label = qobject_cast<QLabel*>(control)) {
            shown = label->text();
            spoken = spokenCaption(shown);
        }
        // When the spoken form equals the shown text, no name is set and the text itself is read.
        if (!shown.isEmpty() && spoken != shown)
            control->setAccessibleName(spoken);
    }
}

void renewAccessible(QWidget* widget)
{
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

void nameByCaption(QLabel* caption, QWidget* field)
{
    // The buddy relation makes the caption's text the field's name when nothing overrides it.
    caption->setBuddy(field);
    const QString spoken = spokenCaption(caption->text());
    if (spoken != caption->text()) {
        field->setAccessibleName(spoken);
        caption->setAccessibleName(spoken);
    }
    auto* list = qobject_cast<QComboBox*>(field);
    if (!list)
        return;
    // The static initialiser installs the factory only on the first call in the process.
    static const bool installed = [] {
        QAccessible::installFactory(namedListFactory);
        return true;
    }();
    Q_UNUSED(installed);
    list->setProperty(kNamedList, true);
    // This comes after the property is set, so the next look-up builds the interface through the
    // factory.
    renewAccessible(list);
    // The list is named even when the caption needs no change, because otherwise its current text
    // would be announced.
    list->setAccessibleName(spoken);
    // Its parts carry the list's name: the text box and the drop-down list
    // take the focus in turn.
    list->view()->setAccessibleName(spoken);
    if (list->lineEdit())
        list->lineEdit()->setAccessibleName(spoken);
}

} // namespace keldan

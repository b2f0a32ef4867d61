#pragma once
// How the fields of a window behave, the same on the main window and on
// every management screen: what entering and leaving a field does, the
// Enter walk over the fields in tab order, the input message box, and the
// one way a run-time failure reaches the user.
//
// Where things live: a window's statements are in core/, its message texts
// stand in the window beside the walk table that shows them, and its focus
// moves are the walk table's rows (and the few handlers that move the focus
// after an action).

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>

class QComboBox;
class QWidget;

namespace keldan {

// ---- run-time failures ------------------------------------------------------

// The text a failure shows: the database's or the settings store's own
// description, or the exception's message.
QString errorText(const std::exception& error);
// A run-time failure caught by a procedure: its text, OK, no icon, the
// application's default title. Any busy pointer ends first.
void showRuntimeError(const QString& text);
// Runs `action`; a failure that leaves it goes to the plain error box and
// the window stays usable. False after a failure. The end of the program
// (which is no failure) passes through.
bool trapErrors(const std::function<void()>& action);

// Shows the hourglass pointer while it lives. The pointer comes back when
// the guard ends, also when an exception leaves the work, or earlier when
// a message is about to be shown (releaseAll).
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    void release();
    // Ends every busy pointer still shown: a message box is never shown
    // under the hourglass.
    static void releaseAll();

private:
    bool m_shown = false;
};

// ---- lists ------------------------------------------------------------------

// A list the user types into keeps what is typed: no completion to a longer
// entry that begins the same way, no pop-up of suggestions, and Enter adds
// no entry. A code is taken from the typed text by position, so a completed
// "HR" would silently become "HRMGT".
void keepTypedText(QComboBox* list);
// Sets keepTypedText on every editable list of the program, those made
// later included: each is set before it is shown, focused or typed into.
// Called by every window that holds lists; the first call does the work.
void keepTypedTextInEveryList();

// ---- typing -------------------------------------------------------------------

// A field for a code, an ID, an English name or a password takes the letters
// on the keys whatever state the Korean input method was left in: asked
// whether it takes an input method (as the input method asks the focused
// control before every key), it answers no, and so does the text box of an
// editable list. Leaving the mode on costs nothing: the next field that
// takes Korean has it again.
void typeWithoutInputMethod(QWidget* field);

// While it lives, the input boxes shown (the prompter's) type the same way:
// for a box that asks for a password again.
class LatinInputBoxes {
public:
    LatinInputBoxes();
    ~LatinInputBoxes();
    LatinInputBoxes(const LatinInputBoxes&) = delete;
    LatinInputBoxes& operator=(const LatinInputBoxes&) = delete;

private:
    QObject* m_watcher;
};

// ---- the engine ---------------------------------------------------------------

class FieldRules : public QObject {
public:
    // What leaving a field does to its text besides moving the cursor to
    // the start.
    enum class OnLeave { Keep, Upper, TrimUpper };

    // One line of the Enter walk: Enter on the control at tab `position`.
    // A text field counts as empty when nothing is left after trimming
    // blanks; controls without text (option buttons) are never empty.
    struct EnterStep {
        int position = -1;
        QString emptyMessage; // empty field: this input message, focus back
        std::function<void()> filled; // the field holds text
        std::function<void()> empty; // empty field without a message
    };

    // How a key that runs the walk goes on: the screens let the focused
    // control have it too (a focused button is pressed by it); the main
    // window's fields take it for the walk alone.
    enum class EnterKey { PassOn, Consume };

    // Works on the fields of `window`, whose caption titles the input
    // messages.
    explicit FieldRules(QWidget* window, EnterKey enterKey);

    // The controls whose focus and keys the engine follows.
    void watch(QWidget* control);

    // Tab positions count from 0 in list order.
    void setTabControls(const QList<QWidget*>& controls);
    const QList<QPointer<QWidget>>& tabControls() const { return m_tabControls; }
    // Tab position of a control (or of the listed control holding it), -1
    // for a control that is not listed.
    int tabPosition(const QWidget* widget) const;
    QWidget* controlAt(int position) const;

    void setEnterWalk(const QList<EnterStep>& steps);
    // Entering the field runs `onEnter` (a list reloads itself) and then,
    // with `selectAll`, selects the whole text with the cursor at the
    // start; leaving it puts the cursor at the start and normalises the
    // text.
    void setFieldRule(QWidget* field, OnLeave onLeave, std::function<void()> onEnter = {}, bool selectAll = true);
    // The fields for codes, IDs, English names and passwords: they take
    // English letters and digits with the input method on
    // (typeWithoutInputMethod). Fields for Korean names keep it.
    void setLatinOnly(const QList<QWidget*>& fields);
    // Esc on a watched control; nothing by default.
    void setEscape(std::function<void()> action) { m_escape = std::move(action); }

    // Entering and leaving count from here on; focus events before are
    // the window's own business.
    void startTracking() { m_tracking = true; }

    // Runs the walk's line for the control at `receiver`'s position.
    void enterWalk(QWidget* receiver);
    // Missing or wrong input: critical icon, OK, caption cut to 80
    // characters.
    void inputMessage(const QString& text);

    // Moves the focus to `control` as the program does: the field left and
    // the field entered count at once, even right after a message box,
    // when the window only gets its focus back later.
    void focusTo(QWidget* control);
    // The focus stands in `widget` now: the field it stood in is left and
    // `widget` entered, unless it stands there already.
    void focusMovedTo(QWidget* widget);

    // Text of a text box or of an editable list's box; empty for others.
    static QString fieldText(const QWidget* control);
    static bool isTextField(const QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct FieldRule {
        OnLeave onLeave = OnLeave::Keep;
        std::function<void()> onEnter;
        bool selectAll = true;
    };

    void fieldEntered(QWidget* field);
    void fieldLeft(QWidget* field);

    QWidget* m_window;
    EnterKey m_enterKey;
    QList<QPointer<QWidget>> m_tabControls;
    QList<EnterStep> m_walk;
    QHash<QWidget*, FieldRule> m_rules;
    std::function<void()> m_escape;
    bool m_tracking = false;
    // Where the focus stands as far as entering and leaving go: the control
    // last entered and not left since. A message box takes the window's
    // focus for a while without moving it; so does an open list.
    QPointer<QWidget> m_focus;
    // Whether any field has been entered since tracking began: before
    // that, the first focus is entered as it arrives.
    bool m_entered = false;
    // A key that a control ignores travels on to its parents; these make
    // sure the walk runs once per key.
    const QEvent* m_lastKey = nullptr;
    QPointer<QObject> m_lastKeyReceiver;
};

} // namespace keldan

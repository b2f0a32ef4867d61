#pragma once
// The frame shared by the management screens: a modal window at a fixed
// place, with keyboard handling at the level of the window (Esc closes,
// Enter walks the input fields in tab order and checks each one), the same
// behaviour of fields on entry and exit, and the same three kinds of
// message box. Each screen builds its controls and hands the frame its
// tables: the tab order, the Enter walk and the field rules.

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>

#include <exception>
#include <functional>

class QAbstractButton;
class QComboBox;
class QKeyEvent;

namespace keldan {

// A list the user types into keeps what is typed: no completion to a longer
// entry that begins the same way, no pop-up of suggestions, and Enter adds
// no entry. A code is taken from the typed text by position, so a completed
// "HR" would silently become "HRMGT".
void keepTypedText(QComboBox* list);
// Sets keepTypedText on every editable list of the program, those made
// later included: each is set before it is shown, focused or typed into.
// Called by every window that holds lists; the first call does the work.
void keepTypedTextInEveryList();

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

class ScreenFrame : public QDialog {
    Q_OBJECT
public:
    // What leaving a field does to its text besides moving the cursor to
    // the start.
    enum class OnLeave { Keep, Upper, TrimUpper };

    // One line of the Enter walk: Enter on the control at tab `position`.
    // A text field counts as empty when nothing is left after trimming
    // blanks; controls without text (option buttons) are never empty.
    struct EnterStep {
        int position = -1;
        QString emptyMessage;          // empty field: this input message, focus back
        std::function<void()> filled;  // the field holds text
        std::function<void()> empty;   // empty field without a message
    };

    ScreenFrame(const QString& caption, int topTwips, int leftTwips, QWidget* parent = nullptr);
    ~ScreenFrame() override;

    // Missing or wrong input: critical icon, OK, caption cut to 80 characters.
    void inputMessage(const QString& text);
    // Before a write: Yes/No, information icon, system-modal, caption cut to
    // 40 characters. True only for Yes.
    bool confirm(const QString& text);
    // A run-time failure caught by a procedure: its own text, OK, no icon,
    // the application's default title.
    static void runtimeError(const QString& text);
    static void runtimeError(const std::exception& error);
    static QString errorText(const std::exception& error);

    // Runs `action`; a run-time failure that leaves it goes to the error
    // box and the screen stays usable. Returns false after a failure.
    static bool trapErrors(const std::function<void()>& action);

    // Tab position of a control (or of the listed control holding it), -1
    // for a control that is not listed.
    int tabPosition(const QWidget* widget) const;
    QWidget* controlAt(int position) const;
    void focusTo(QWidget* control);

    // Text of a text box or of an editable list's box; empty for others.
    static QString fieldText(const QWidget* control);
    static bool isTextField(const QWidget* control);

    // Tests: called once the screen is shown and its modal loop runs.
    using ShownHook = std::function<void(ScreenFrame&)>;
    static void setShownHook(ShownHook hook);

public slots:
    // Closes the screen without saving anything.
    void closeScreen();

protected:
    // The per-screen tables. Positions count from 0 in list order; controls
    // not listed follow in the order of the layout.
    void setTabControls(const QList<QWidget*>& controls);
    void setEnterWalk(const QList<EnterStep>& steps);
    // Entering the field runs `onEnter` (a list reloads itself) and then
    // selects the whole text with the cursor at the start; leaving it puts
    // the cursor at the start and normalises the text.
    void setFieldRule(QWidget* field, OnLeave onLeave, std::function<void()> onEnter = {});
    // Connects a button's click to `action`, with run-time failures trapped.
    // However the button is pressed (mouse, access key, Enter or a call),
    // the focus moves to it first, so the field being left is normalised
    // before the action reads it.
    void onClick(QAbstractButton* button, std::function<void()> action);

    // Runs when the screen is shown: the tab order is assigned and the
    // focus goes to position 0. Message boxes do not count as activation,
    // so a field that a message sends the focus back to keeps it.
    virtual void Form_Activate();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct FieldRule {
        OnLeave onLeave = OnLeave::Keep;
        std::function<void()> onEnter;
    };

    void watchChildren();
    void enterWalk(QWidget* receiver);
    // The focus moves to `widget`: the field it stands in is left and
    // `widget` entered, unless it stands there already.
    void focusMovedTo(QWidget* widget);
    void fieldEntered(QWidget* field);
    void fieldLeft(QWidget* field);
    QWidget* listedControl(QWidget* widget) const;

    QList<QPointer<QWidget>> m_tabControls;
    QList<EnterStep> m_walk;
    QHash<QWidget*, FieldRule> m_rules;
    bool m_activated = false;
    // Where the focus stands as far as entering and leaving go: the control
    // last entered and not left since. A message box takes the window's
    // focus for a while without moving it; so does an open list.
    QPointer<QWidget> m_focus;
    // Entering and leaving count from the activation on.
    bool m_tracking = false;
    // A key that a control ignores travels on to its parents; these make
    // sure the walk runs once per key.
    const QEvent* m_lastKey = nullptr;
    QPointer<QObject> m_lastKeyReceiver;
};

} // namespace keldan

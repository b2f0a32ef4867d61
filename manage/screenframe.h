#pragma once
// The frame shared by the management screens: a modal window at a fixed
// place, with keyboard handling at the level of the window (Esc closes,
// Enter walks the input fields in tab order and checks each one), the same
// behaviour of fields on entry and exit, and the same three kinds of
// message box. Each screen builds its controls and hands the frame its
// tables: the tab order, the Enter walk and the field rules.

#include "widgets/fieldrules.h"

#include <QDialog>
#include <QList>

#include <exception>
#include <functional>

class QAbstractButton;
class QKeyEvent;

namespace keldan {

// The field rules, the error trap, the busy pointer and the lists that keep
// what is typed are those of widgets/fieldrules.h, the same as on the main
// window; the frame owns one engine and hands it the screen's tables.

class ScreenFrame : public QDialog {
    Q_OBJECT
public:
    using OnLeave = FieldRules::OnLeave;
    using EnterStep = FieldRules::EnterStep;

    ScreenFrame(const QString& caption, int topTwips, int leftTwips, QWidget* parent = nullptr);
    ~ScreenFrame() override;

    // Missing or wrong input: critical icon, OK, caption cut to 80 characters.
    void inputMessage(const QString& text);
    // Before a write: Yes/No, information icon, system-modal, caption cut to
    // 40 characters. True only for Yes.
    bool confirm(const QString& text);
    // A run-time failure caught by a procedure: its own text, OK, no icon,
    // the application's default title. These and trapErrors are the one
    // trap of widgets/fieldrules.h, under the names the screens use.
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
    // The fields for codes, IDs, English names and passwords: English letters
    // and digits whatever state the input method is in.
    void setLatinOnly(const QList<QWidget*>& fields);
    // Connects a button's click to `action`, with run-time failures trapped.
    // However the button is pressed (mouse, access key, Enter or a call),
    // the focus moves to it first, so the field being left is normalised
    // before the action reads it.
    void onClick(QAbstractButton* button, std::function<void()> action);

    // Runs when the screen is shown: the tab order is assigned and the
    // focus goes to position 0. Message boxes do not count as activation,
    // so a field that a message sends the focus back to keeps it.
    virtual void Form_Activate();

    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void watchChildren();

    FieldRules* m_fields;
    bool m_activated = false;
};

} // namespace keldan

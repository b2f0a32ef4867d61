#pragma once
// Message boxes and input boxes go through this seam, so that tests can
// script the answers while the real forms run. Styles and answers use the
// numbers of the classic message box: 16 critical + OK, 4164 Yes/No with
// information icon, system-modal, 0 plain OK.

#include <QString>

namespace keldan {

class Prompter {
public:
    enum Style {
        OkOnly = 0,
        YesNo = 4,
        Critical = 16,
        Information = 64,
        SystemModal = 4096,
    };
    enum Answer { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

    virtual ~Prompter() = default;

    // An empty title means the application's default title.
    virtual int MsgBox(const QString& text, int style = OkOnly, const QString& title = QString()) = 0;

    // Shows an input box with its top-left corner at (left, top) twips from
    // the screen's top-left corner. Cancel returns the empty text.
    virtual QString InputBox(const QString& prompt, const QString& title, const QString& defaultText, int leftTwips,
                             int topTwips) = 0;
};

// The prompter in use. Until one is set, a prompter that writes the texts
// to standard error and answers OK / No / Cancel is used, so that a
// program without a screen never blocks.
Prompter& prompter();
void setPrompter(Prompter* p);

// The application's default message box title.
QString defaultTitle();

} // namespace keldan

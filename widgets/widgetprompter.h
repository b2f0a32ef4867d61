#pragma once
// The real message and input boxes.

#include "widgets/prompter.h"

namespace keldan {

class WidgetPrompter : public Prompter {
public:
    int MsgBox(const QString& text, int style, const QString& title) override;
    QString InputBox(const QString& prompt, const QString& title, const QString& defaultText, int leftTwips,
                     int topTwips) override;
};

} // namespace keldan

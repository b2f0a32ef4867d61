#include "widgets/echo.h"

#include "widgets/spokenfilter.h"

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

} // namespace

void echoAsAsterisks(QLineEdit* box)
{
    installSpokenFilter();
    box->setEchoMode(QLineEdit::Password);
    // A proxy owns its base, so it gets a style of its own of the kind the
    // box has now.
    auto* style = new AsteriskEchoStyle(QStyleFactory::create(box->style()->name()));
    style->setParent(box);
    box->setStyle(style);
}

} // namespace keldan

// Stand-in until the screen is written: it opens at its place with its
// caption and closes with Esc.

#include "manage/screenframe.h"
#include "manage/screens.h"

#include <QLabel>
#include <QVBoxLayout>

namespace keldan {

std::unique_ptr<ScreenFrame> createScreen_frmPwMng()
{
    auto screen = std::make_unique<ScreenFrame>(QStringLiteral(" 사용자 관리"), 2000, 3200);
    screen->setObjectName(QStringLiteral("frmPwMng"));
    auto* layout = new QVBoxLayout(screen.get());
    layout->addWidget(new QLabel(QStringLiteral(" 사용자 관리").trimmed(), screen.get()));
    return screen;
}

} // namespace keldan

// Stand-in until the screen is written: it opens at its place with its
// caption and closes with Esc.

#include "manage/screenframe.h"
#include "manage/screens.h"

#include <QLabel>
#include <QVBoxLayout>

namespace keldan {

std::unique_ptr<ScreenFrame> createScreen_frmPgmGrant()
{
    auto screen = std::make_unique<ScreenFrame>(QStringLiteral(" 프로그램 권한 관리"), 2300, 800);
    screen->setObjectName(QStringLiteral("frmPgmGrant"));
    auto* layout = new QVBoxLayout(screen.get());
    layout->addWidget(new QLabel(QStringLiteral(" 프로그램 권한 관리").trimmed(), screen.get()));
    return screen;
}

} // namespace keldan

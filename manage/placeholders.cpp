// Stand-ins for the management screens that are still being written: each
// opens at its place with its caption and closes with Esc.

#include "manage/screenframe.h"
#include "manage/screens.h"

#include <QLabel>
#include <QVBoxLayout>

namespace keldan {

namespace {

std::unique_ptr<ScreenFrame> standIn(const char* objectName, const char* caption, int topTwips, int leftTwips)
{
    auto screen = std::make_unique<ScreenFrame>(QString::fromUtf8(caption), topTwips, leftTwips);
    screen->setObjectName(QLatin1String(objectName));
    auto* layout = new QVBoxLayout(screen.get());
    layout->addWidget(new QLabel(QString::fromUtf8(caption).trimmed(), screen.get()));
    return screen;
}

} // namespace

std::unique_ptr<ScreenFrame> createScreen_frmPwMng()
{
    return standIn("frmPwMng", " 사용자 관리", 2000, 3200);
}

std::unique_ptr<ScreenFrame> createScreen_frmPgmGrant()
{
    return standIn("frmPgmGrant", " 프로그램 권한 관리", 2300, 800);
}

std::unique_ptr<ScreenFrame> createScreen_frmPgmMng()
{
    return standIn("frmPgmMng", " 프로그램 관리", 2000, 3000);
}

} // namespace keldan

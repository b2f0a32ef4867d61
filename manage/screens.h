#pragma once
// The management screens, each created anew for one opening.

#include <memory>

namespace keldan {

class ScreenFrame;

std::unique_ptr<ScreenFrame> createScreen_frmPassword();
std::unique_ptr<ScreenFrame> createScreen_frmPwMng();
std::unique_ptr<ScreenFrame> createScreen_frmPgmGrant();
std::unique_ptr<ScreenFrame> createScreen_frmPgmMng();

} // namespace keldan

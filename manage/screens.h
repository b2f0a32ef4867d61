#pragma once
// The management screens, each created anew for one opening.

#include <memory>

namespace keldan {

class ScreenFrame;

namespace core {
class Session;
}

std::unique_ptr<ScreenFrame> createScreen_frmPassword(core::Session& session);
std::unique_ptr<ScreenFrame> createScreen_frmPwMng(core::Session& session);
std::unique_ptr<ScreenFrame> createScreen_frmPgmGrant(core::Session& session);
std::unique_ptr<ScreenFrame> createScreen_frmPgmMng(core::Session& session);

} // namespace keldan

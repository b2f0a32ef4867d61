#pragma once
// The company and user that the management screens and the password dialog
// work on; the launcher's management entries set them before a screen opens.

#include <QString>

namespace keldan {

extern QString MngCompCd;
extern QString MngUserID;

} // namespace keldan

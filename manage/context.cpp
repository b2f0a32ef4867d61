#include "manage/context.h"

namespace keldan {

QString MngCompCd;
QString MngUserID;

} // namespace keldan

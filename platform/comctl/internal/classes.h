// The groups of common-control classes. Each group registers its classes
// (CS_GLOBALCLASS) when InitCommonControlsEx asks for one of its flags.
#pragma once

#include "platform/user/user.h"

namespace tavisk::comctl {

bool registerListViewClasses(DWORD Flags);
bool registerBarClasses(DWORD Flags);
bool registerPropertySheetClasses(DWORD Flags);

} // namespace tavisk::comctl

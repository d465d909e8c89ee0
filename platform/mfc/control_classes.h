// The common control classes a wrapper makes, registered on first use as
// a program would ask for them.
#pragma once

#include "platform/comctl/init.h"

namespace tavisk::mfc {

inline void registerControlClasses(DWORD Classes) {
  INITCOMMONCONTROLSEX Init{};
  Init.dwSize = sizeof Init;
  Init.dwICC = Classes;
  InitCommonControlsEx(&Init);
}

} // namespace tavisk::mfc

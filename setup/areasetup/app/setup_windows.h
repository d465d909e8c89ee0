// The two setup windows the program chooses between.
#pragma once

#include "setup/areasetup/startup.h"

namespace areasetup {

// Runs Window modally and returns how it ended (IDOK or IDCANCEL). With
// nobody to answer (TAVISK_UI other than "driven") it is not shown: it ends
// as Cancel with a line on standard error, so a program waiting for the
// set-up goes on.
INT_PTR runSetupWindow(SetupWindow Window, bool FirstSetup);

} // namespace areasetup

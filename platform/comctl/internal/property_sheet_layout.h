// Where a sheet's controls go: the tab control or the wizard's line, the
// page area and the row of buttons, in the sheet's dialog units.
#pragma once

#include "platform/comctl/property_sheet.h"

#include <vector>

namespace tavisk::comctl {

struct SheetLayout {
  RECT PageArea{}; // client coordinates of the sheet
};

// Makes the sheet's buttons (and a wizard's separator line), places them
// and the tab control (null for a wizard) round the largest page, sizes the
// sheet to fit and centres it over its owner.
SheetLayout layOutSheet(HWND Sheet, HWND Tab, DWORD Flags, const std::vector<SIZE> &PageSizes);

} // namespace tavisk::comctl

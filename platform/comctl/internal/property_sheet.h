// What the property sheet keeps: its page handles and, per sheet window,
// its pages, buttons and state.
#pragma once

#include "platform/comctl/property_sheet.h"

#include <string>
#include <vector>

// A page handle: the program's PROPSHEETPAGE copied whole (with any data of
// the program's after it, which the page's procedure finds through the
// lParam of WM_INITDIALOG), its title and its template.
struct TaviskPropSheetPage {
  std::vector<unsigned char> Copy;
  std::string Title;
  const TaviskDialogTemplate *Template = nullptr;
  WORD TemplateId = 0; // 0: from memory

  PROPSHEETPAGEA &page() { return *reinterpret_cast<PROPSHEETPAGEA *>(Copy.data()); }
};

namespace tavisk::comctl {

// Whether a handle is one CreatePropertySheetPage made and has not
// destroyed.
bool isLivePage(HPROPSHEETPAGE Page);

// The template's size in pixels with the sheet's dialog units.
SIZE pageSize(HWND Sheet, const TaviskPropSheetPage &Page);

// Makes the page's dialog, a child of the sheet at (0, 0); nullptr when
// the page's callback refuses or a control cannot be made.
HWND createPageWindow(HWND Sheet, TaviskPropSheetPage &Page);

} // namespace tavisk::comctl

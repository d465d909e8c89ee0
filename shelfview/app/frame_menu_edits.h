// The main frame's edits of a popup menu as it opens, after the command
// rules ran: the external-media submenu goes when removable libraries are
// off, the plug-in submenu lists the registered plug-ins (or goes), the
// list-builder item goes without the list-building program, Shift on the
// toolbar's menu offers the toolbar size, and no two separators stay
// together.
#pragma once

#include "platform/user/user.h"

#include <string>
#include <vector>

namespace shelfview {

struct PopupEditFacts {
  bool ExtMediaDisabled = false;
  bool ListBuilder = true; // the list-building program is installed
  std::vector<std::string> PlugIns;
  bool ShiftHeld = false;
  std::string PlugInMenuText;      // string 152
  std::string ExternalMediaText;   // string 153
  std::string ChangeToolbarSize = "Change ToolBar Size";
};

void editFramePopup(HMENU Popup, const PopupEditFacts &F);

} // namespace shelfview

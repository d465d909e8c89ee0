/*
 * Supplies what the explorer's smaller windows borrow from it: registered message numbers, a font,
 * a program launcher, a popup tracker and the class and colour services. The message numbers are
 * shared by the whole process and match nothing until registerAll has run, so it must come before
 * a window sends or compares them. The host's methods use the hook they were given and fall back
 * to a default when it is empty.
 */
#include "shelfview/app/view_host.h"

#include "shelfview/lib/explorer_messages.h"
#include "shelfview/lib/suite_programs.h"

namespace shelfview {

namespace viewmsg {
// No message has this number: each matches nothing until registered.
constexpr UINT NotRegistered = 0xFFFFFFFF;
UINT SetNewTapeID = NotRegistered;
UINT DiskInfoUpdate = NotRegistered;
UINT SelChangeCalView = NotRegistered;
UINT PlayStream = NotRegistered;
UINT UpdateToolTips = NotRegistered;

void registerAll() {
  // The static's initialiser runs once, so later calls leave the numbers alone.
  static const bool Registered = [] {
    const UINT *Numbers = explorerMessages();
    SetNewTapeID = Numbers[0];
    DiskInfoUpdate = Numbers[6];
    SelChangeCalView = Numbers[7];
    PlayStream = Numbers[8];
    UpdateToolTips = Numbers[9];
    return true;
  }();
  (void)Registered;
}
} // namespace viewmsg

HFONT ExplorerViewHost::frameFont() const {
  return FrameFont ? FrameFont : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

bool ExplorerViewHost::startProgram(int Index, const std::string &Arguments) const {
  return StartProgram ? StartProgram(Index, Arguments) : shelfview::StartProgram(Index, Arguments, false);
}

void ExplorerViewHost::trackPopup(HMENU Popup, POINT Screen) const {
  if (TrackPopup) {
    TrackPopup(Popup, Screen);
    return;
  }
  ::TrackPopupMenu(Popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, Screen.x, Screen.y, 0, MainWindow, nullptr);
}

void ViewServices::registerClass(const CREATESTRUCT &Create) {
  const std::string Name = Create.lpszClass ? Create.lpszClass : "TaviskWnd";
  LONG Known = 0;
  // Added only when the query succeeded and reported the name as unknown; a failed query adds
  // nothing.
  if (QueryWindowClass(Classes, Name, &Known) == 0 && Known == 0)
    AddWindowClass(Classes, Name);
}

COLORREF ViewServices::color(int Index, COLORREF Fallback) {
  LONG Value = 0;
  return GetColor(Colors, Index, &Value) == 0 ? COLORREF(Value) : Fallback;
}

COLORREF ViewServices::itemColor(int Part, int State, int Value, COLORREF Fallback) {
  LONG Out = 0;
  return GetItemValue(Colors, Part, State, Value, &Out) == 0 ? COLORREF(Out) : Fallback;
}

} // namespace shelfview

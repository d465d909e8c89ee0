#include "shelfview/app/view_host.h"

#include "shelfview/lib/explorer_messages.h"
#include "shelfview/lib/suite_programs.h"

namespace shelfview {

namespace viewmsg {
const UINT SetNewTapeID = explorerMessages()[0];
const UINT DiskInfoUpdate = explorerMessages()[6];
const UINT SelChangeCalView = explorerMessages()[7];
const UINT PlayStream = explorerMessages()[8];
const UINT UpdateToolTips = explorerMessages()[9];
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

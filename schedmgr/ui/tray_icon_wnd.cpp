#include "schedmgr/ui/tray_icon_wnd.h"

#include "schedmgr/res_text.h"
#include "schedmgr/ui/host.h"

#include <algorithm>
#include <cstring>

namespace schedmgr::ui {

namespace {

// The icon last given to the shell: one per process, as the program has
// one tray icon.
HICON LastIcon = nullptr;

} // namespace

BEGIN_MESSAGE_MAP(CTrayIconWnd, CWnd)
  ON_MESSAGE(WM_TRAY_NOTIFY, &CTrayIconWnd::OnTrayNotify)
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_RBUTTONUP()
END_MESSAGE_MAP()

BOOL CTrayIconWnd::NotifyIcon(DWORD Action, HICON Icon, UINT TipId) {
  return NotifyIcon(Action, Icon, resText(TipId));
}

BOOL CTrayIconWnd::NotifyIcon(DWORD Action, HICON Icon, const std::string &Tip) {
  NOTIFYICONDATA Data{};
  Data.cbSize = 488;
  Data.hWnd = m_hWnd;
  Data.uID = TrayIconId;
  Data.uFlags = NIF_MESSAGE | NIF_TIP;
  Data.uCallbackMessage = WM_TRAY_NOTIFY;
  // An added icon always carries its image: after the tray host restarts
  // the shell has forgotten the one given last.
  if (Icon && (Icon != LastIcon || Action == NIM_ADD)) {
    Data.uFlags |= NIF_ICON;
    Data.hIcon = Icon;
    LastIcon = Icon;
  }
  // Cut to the field on a character boundary.
  size_t Length = std::min(Tip.size(), sizeof Data.szTip - 1);
  while (Length > 0 && Length < Tip.size() && (static_cast<unsigned char>(Tip[Length]) & 0xC0) == 0x80)
    --Length;
  std::memcpy(Data.szTip, Tip.data(), Length);
  if (Action == NIM_DELETE)
    LastIcon = nullptr;
  return Shell_NotifyIcon(Action, &Data);
}

LRESULT CTrayIconWnd::OnTrayNotify(WPARAM wParam, LPARAM lParam) {
  if (wParam != TrayIconId)
    return 0;
  switch (UINT(lParam)) {
  case WM_LBUTTONDOWN:
    DoubleClicked = false;
    SetTimer(DoubleClickTimer, GetDoubleClickTime());
    break;
  case WM_LBUTTONUP:
    if (DoubleClicked)
      PostMessage(WM_LBUTTONDBLCLK);
    break;
  case WM_LBUTTONDBLCLK:
    DoubleClicked = true;
    KillTimer(DoubleClickTimer);
    break;
  case WM_RBUTTONUP:
    PostMessage(WM_RBUTTONUP);
    break;
  default:
    break;
  }
  return 0;
}

void CTrayIconWnd::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != DoubleClickTimer)
    return;
  KillTimer(DoubleClickTimer);
  PostMessage(WM_LBUTTONUP);
}

void CTrayIconWnd::OnLButtonUp(UINT, CPoint) { OnTraySingleClick(); }
void CTrayIconWnd::OnLButtonDblClk(UINT, CPoint) { OnTrayDoubleClick(); }
void CTrayIconWnd::OnRButtonUp(UINT, CPoint) { OnTrayRightClick(); }

} // namespace schedmgr::ui

/*
 * Wraps the tip control's messages for adding and deleting tools bound to a rectangle. A tool is
 * known by its window and Id together, so deleting needs the same pair that added it.
 */
#include "roamview/panel/panel_tooltip.h"

#include "platform/comctl/comctl.h"

namespace roamview::panel {

BOOL CPanelToolTip::Create(CWnd *pParentWnd) { return CToolTipCtrl::Create(pParentWnd, TTS_ALWAYSTIP | TTS_NOPREFIX); }

BOOL CPanelToolTip::AddRectTool(CWnd *Wnd, LPCSTR Text, LPCRECT Rect, UINT_PTR Id) {
  TOOLINFO Info{};
  Info.cbSize = sizeof Info;
  // The control subclasses the window to see its mouse messages, so the panel need not relay them.
  Info.uFlags = TTF_SUBCLASS;
  Info.hwnd = Wnd ? Wnd->GetSafeHwnd() : nullptr;
  Info.uId = Id;
  if (Rect)
    Info.rect = *Rect;
  Info.lpszText = const_cast<LPSTR>(Text);
  return ::SendMessage(GetSafeHwnd(), TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&Info)) != 0;
}

void CPanelToolTip::DeleteRectTool(CWnd *Wnd, UINT_PTR Id) {
  TOOLINFO Info{};
  Info.cbSize = sizeof Info;
  Info.hwnd = Wnd ? Wnd->GetSafeHwnd() : nullptr;
  Info.uId = Id;
  ::SendMessage(GetSafeHwnd(), TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&Info));
}

} // namespace roamview::panel

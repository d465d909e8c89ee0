// The frame's menu bar: loading it, and asking the update handlers about a
// popup's items each time it opens; the prompts and tips of commands.
#include "platform/mfc/frame_menu.h"

#include "platform/comctl/tooltip.h"
#include "platform/mfc/control_bars.h"
#include "platform/mfc/frame_wnd.h"
#include "platform/mfc/win_app.h"

#include "platform/kernel/utf8.h"

#include <cstring>
#include <string>

namespace tavisk::mfc {

HMENU loadFrameMenu(HINSTANCE Resources, LPCSTR Name) {
  HMENU Menu = LoadMenu(Resources, Name);
  if (!Menu)
    SetLastError(ERROR_SUCCESS); // a frame without a menu bar is an ordinary frame
  return Menu;
}

void destroyFrameMenu(HMENU Menu) {
  if (Menu)
    DestroyMenu(Menu);
}

} // namespace tavisk::mfc

BOOL CFrameWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
  // The items are brought up to date before any handler of the program
  // sees the popup; the system menu is the platform's.
  if (message == WM_INITMENUPOPUP && !HIWORD(lParam))
    updateMenuPopup(reinterpret_cast<HMENU>(wParam));
  if (message == WM_MENUSELECT)
    showMenuPrompt(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam));
  // A toolbar button's tip, unless the program answers it: the second line
  // of its command's string.
  if (message == WM_NOTIFY && lParam &&
      reinterpret_cast<NMHDR *>(lParam)->code == static_cast<UINT>(TTN_GETDISPINFOA) &&
      !CWnd::OnWndMsg(message, wParam, lParam, pResult)) {
    tipOfCommand(*reinterpret_cast<NMTTDISPINFOA *>(lParam));
    if (pResult)
      *pResult = 0;
    return TRUE;
  }
  // The idle update reaches the bars, which ask the frame's handlers.
  if (message == WM_IDLEUPDATECMDUI)
    SendMessageToDescendants(WM_IDLEUPDATECMDUI, wParam, 0, TRUE);
  return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

void CFrameWnd::updateMenuPopup(HMENU Popup) {
  CCmdUI State;
  State.m_hMenu = Popup;
  for (int Index = 0; Index < GetMenuItemCount(Popup); ++Index) {
    const UINT Id = GetMenuItemID(Popup, Index);
    // Separators have no command, and a cascading popup is updated when it
    // opens in turn.
    if (Id == 0 || Id == static_cast<UINT>(-1))
      continue;
    State.m_nIndex = static_cast<UINT>(Index);
    State.m_nIndexMax = static_cast<UINT>(GetMenuItemCount(Popup));
    State.m_nID = Id;
    // System commands have no handlers to look for.
    State.DoUpdate(this, m_bAutoMenuEnable && Id < 0xF000);
  }
}

void CFrameWnd::tipOfCommand(NMTTDISPINFOA &Info) {
  Info.szText[0] = 0;
  Info.lpszText = Info.szText;
  char Buffer[512] = {};
  const int N = ::LoadString(AfxGetResourceHandle(), static_cast<UINT>(Info.hdr.idFrom), Buffer, sizeof Buffer);
  const std::string Text(Buffer, N > 0 ? static_cast<size_t>(N) : 0);
  const size_t Break = Text.find('\n');
  if (Break == std::string::npos)
    return;
  const std::string Tip = Text.substr(Break + 1);
  const size_t Kept = tavisk::kernel::utf8PrefixLength(Tip, sizeof Info.szText - 1);
  std::memcpy(Info.szText, Tip.data(), Kept);
  Info.szText[Kept] = 0;
}

// ---- A CCmdUI for a menu item ------------------------------------------------------------

bool CCmdUI::menuItemEnable(BOOL bOn) {
  if (!m_hMenu)
    return false;
  EnableMenuItem(m_hMenu, m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : MF_DISABLED | MF_GRAYED));
  return true;
}

bool CCmdUI::menuItemCheck(int nCheck, bool Radio) {
  if (!m_hMenu)
    return false;
  if (Radio && nCheck)
    CheckMenuRadioItem(m_hMenu, m_nIndex, m_nIndex, m_nIndex, MF_BYPOSITION);
  else
    CheckMenuItem(m_hMenu, m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
  return true;
}

bool CCmdUI::menuItemText(LPCSTR lpszText) {
  if (!m_hMenu)
    return false;
  const UINT Keep = GetMenuState(m_hMenu, m_nIndex, MF_BYPOSITION) &
                    (MF_GRAYED | MF_DISABLED | MF_CHECKED);
  ModifyMenu(m_hMenu, m_nIndex, MF_BYPOSITION | MF_STRING | Keep, m_nID, lpszText);
  return true;
}

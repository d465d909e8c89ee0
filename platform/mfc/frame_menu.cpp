#include "platform/mfc/frame_menu.h"

#include "platform/mfc/frame_wnd.h"

namespace tavisk::mfc {

HMENU loadFrameMenu(HINSTANCE, LPCSTR) { return nullptr; }

void destroyFrameMenu(HMENU) {}

CMenu *menuArg(HMENU) { return nullptr; }

} // namespace tavisk::mfc

void CFrameWnd::OnInitMenuPopup(CMenu *pPopupMenu, UINT nIndex, BOOL bSysMenu) {
  CWnd::OnInitMenuPopup(pPopupMenu, nIndex, bSysMenu);
}

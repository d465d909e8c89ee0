// A window's menu bar: which menu it is, and its line in the frame.
#include "platform/user/internal/menu.h"

#include "platform/user/internal/state.h"

#include <mutex>

using namespace tavisk::user;

extern "C" {

BOOL SetMenu(HWND Window, HMENU Menu) {
  std::shared_ptr<tavisk::user::Window> Own = localWindow(Window);
  if (!Own) {
    // A window that exists but that localWindow does not find gives access denied; a handle that
    // names no window gives the invalid handle error.
    SetLastError(IsWindow(Window) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (Own->Child) {
    SetLastError(ERROR_CHILD_WINDOW_MENU);
    return FALSE;
  }
  if (Menu && !IsMenu(Menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  HMENU Old;
  {
    // Own->Menu is guarded by the process state lock. It is released before the menus calls below,
    // which take the menu lock, so this function does not hold both at once.
    std::lock_guard<std::mutex> Guard(processState().Lock);
    Old = std::exchange(Own->Menu, Menu);
  }
  // The old menu's link is cleared only if it still names this window, because the menu may have
  // been set on another window since.
  if (Old && Old != Menu && menus::windowOf(Old) == Window)
    menus::setWindowOf(Old, nullptr);
  if (Menu)
    menus::setWindowOf(Menu, Window);
  // The bar takes its line from the client area, or gives it back.
  SetWindowPos(Window, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

// Null means no bar, a child window or a window not found by localWindow; no error is set here to
// tell them apart.
HMENU GetMenu(HWND Window) {
  std::shared_ptr<tavisk::user::Window> Own = localWindow(Window);
  if (!Own || Own->Child)
    return nullptr;
  std::lock_guard<std::mutex> Guard(processState().Lock);
  return Own->Menu;
}

BOOL DrawMenuBar(HWND Window) {
  std::shared_ptr<tavisk::user::Window> Own = localWindow(Window);
  if (!Own) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return RedrawWindow(Window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOERASE |
                                                    RDW_NOCHILDREN);
}
}

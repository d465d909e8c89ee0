// The cursor: which one shows, whether it shows (the display count) and
// how windows choose it (WM_SETCURSOR).
#include "platform/user/user.h"

#include "platform/user/internal/display_notify.h"
#include "platform/user/internal/icon.h"
#include "platform/user/internal/state.h"

#include <mutex>

namespace tavisk::user {

namespace {

struct CursorState {
  std::mutex Lock;
  HCURSOR Current = nullptr;
  int DisplayCount = 0; // the cursor shows while this is 0 or more
};

CursorState &cursor() {
  static CursorState *State = new CursorState; // never destroyed: used from any thread
  return *State;
}

// The cursor the frame shows over each of its hit-test codes.
LPCSTR frameCursor(LRESULT Code) {
  switch (Code) {
  case HTLEFT:
  case HTRIGHT:
    return IDC_SIZEWE;
  case HTTOP:
  case HTBOTTOM:
    return IDC_SIZENS;
  case HTTOPLEFT:
  case HTBOTTOMRIGHT:
    return IDC_SIZENWSE;
  case HTTOPRIGHT:
  case HTBOTTOMLEFT:
    return IDC_SIZENESW;
  default:
    return IDC_ARROW;
  }
}

} // namespace

LRESULT defaultSetCursor(HWND Window, WPARAM W, LPARAM L) {
  // A parent may choose for its children.
  if (GetWindowLong(Window, GWL_STYLE) & WS_CHILD) {
    if (HWND Parent = GetParent(Window); Parent && SendMessage(Parent, WM_SETCURSOR, W, L))
      return TRUE;
  }
  const auto Code = static_cast<LRESULT>(static_cast<SHORT>(LOWORD(L)));
  if (Code == HTCLIENT) {
    // A class without a cursor leaves it to the window to set one.
    std::shared_ptr<tavisk::user::Window> Own = localWindow(Window);
    if (Own && Own->Class && Own->Class->Cursor)
      SetCursor(Own->Class->Cursor);
    return FALSE;
  }
  if (Code == HTERROR || Code == HTNOWHERE)
    return FALSE;
  SetCursor(LoadCursor(nullptr, frameCursor(Code)));
  return FALSE;
}

} // namespace tavisk::user

using namespace tavisk::user;

extern "C" {

HCURSOR SetCursor(HCURSOR Cursor) {
  if (Cursor && !iconOf(Cursor)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  CursorState &C = cursor();
  HCURSOR Old;
  {
    std::lock_guard<std::mutex> Guard(C.Lock);
    Old = C.Current;
    C.Current = Cursor;
  }
  if (Old != Cursor)
    displayCursor(Cursor);
  return Old;
}

HCURSOR GetCursor(void) {
  CursorState &C = cursor();
  std::lock_guard<std::mutex> Guard(C.Lock);
  return C.Current;
}

int ShowCursor(BOOL Show) {
  CursorState &C = cursor();
  std::lock_guard<std::mutex> Guard(C.Lock);
  C.DisplayCount += Show ? 1 : -1;
  return C.DisplayCount;
}

} // extern "C"

// Key state, character translation and the keyboard focus.
#include "platform/user/user.h"

#include "platform/kernel/process.h"

#include "platform/user/internal/keyboard.h"
#include "platform/user/internal/state.h"

using namespace tavisk::user;

extern "C" {

// Only key-down messages yield a character message, posted with the key's own lParam;
// WM_SYSKEYDOWN yields WM_SYSCHAR. Key-up messages return TRUE with nothing posted.
BOOL TranslateMessage(const MSG *Msg) {
  if (!Msg)
    return FALSE;
  const UINT M = Msg->message;
  if (M != WM_KEYDOWN && M != WM_SYSKEYDOWN && M != WM_KEYUP && M != WM_SYSKEYUP)
    return FALSE;
  if (M == WM_KEYDOWN || M == WM_SYSKEYDOWN) {
    // The scan code sits in bits 16 to 23 of lParam: 0x001E0001 gives 0x1E.
    const auto Scan = static_cast<unsigned>((Msg->lParam >> 16) & 0xFF);
    if (const uint32_t C = characterOfKey(static_cast<int>(Msg->wParam), Scan)) {
      const UINT Char = M == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
      const auto Code = static_cast<WPARAM>(C);
      if (Msg->hwnd)
        PostMessage(Msg->hwnd, Char, Code, Msg->lParam);
      else
        PostThreadMessage(GetCurrentThreadId(), Char, Code, Msg->lParam);
    }
  }
  // Every key message counts as translated, character or not.
  return TRUE;
}

SHORT GetKeyState(int Key) {
  uint8_t State = keyState(Key);
  // The down bit moves to the sign bit and the toggle bit stays lowest: a state of 0x81 becomes
  // 0x8001, negative as a SHORT.
  return static_cast<SHORT>(((State & 0x80) ? 0x8000 : 0) | (State & 0x01));
}

BOOL GetKeyboardState(LPBYTE State) {
  if (!State) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (int Key = 0; Key < 256; ++Key)
    State[Key] = keyState(Key);
  return TRUE;
}

HWND GetFocus(void) {
  ThreadQueue &Q = currentQueue();
  HWND Focus = Q.Focus.load();
  if (Focus && !localWindow(Focus)) {
    Focus = nullptr; // destroyed meanwhile
    Q.Focus = nullptr;
  }
  return Focus;
}

HWND SetFocus(HWND Handle) {
  HWND Old = GetFocus();
  if (Handle) {
    std::shared_ptr<Window> W = localWindow(Handle);
    if (!W || W->Tid != currentTid()) {
      // A window that exists but belongs to another thread is access denied; a handle naming no
      // window is invalid.
      SetLastError(W || IsWindow(Handle) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
  }
  if (Old == Handle)
    return Old;
  if (Old)
    SendMessage(Old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(Handle), 0);
  // Stored between the two messages, so a WM_SETFOCUS handler that calls GetFocus already finds
  // the new window.
  currentQueue().Focus = Handle;
  if (Handle)
    SendMessage(Handle, WM_SETFOCUS, reinterpret_cast<WPARAM>(Old), 0);
  return Old;
}

} // extern "C"

// Each standard control's own state, kept beside its window by handle and
// dropped on WM_NCDESTROY.
#pragma once

#include "platform/user/user.h"

#include <map>
#include <memory>
#include <mutex>

namespace tavisk::user {

template <class State> class ControlStates {
public:
  std::shared_ptr<State> get(HWND Window) {
    std::lock_guard<std::mutex> Guard(Lock);
    std::shared_ptr<State> &S = States[Window];
    if (!S)
      S = std::make_shared<State>();
    return S;
  }
  void drop(HWND Window) {
    std::lock_guard<std::mutex> Guard(Lock);
    States.erase(Window);
  }

private:
  std::mutex Lock;
  std::map<HWND, std::shared_ptr<State>> States;
};

inline DWORD styleOf(HWND Window) { return static_cast<DWORD>(GetWindowLong(Window, GWL_STYLE)); }

// The parent's command for a control's notification.
inline void notifyParent(HWND Control, WORD Code) {
  if (HWND Parent = GetParent(Control))
    SendMessage(Parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Control), Code),
                reinterpret_cast<LPARAM>(Control));
}

} // namespace tavisk::user

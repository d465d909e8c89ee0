// What the peer helper program (helpers/user_peer.cpp) answers, shared by it
// and the tests that drive it from another process.
#pragma once

#include "platform/user/user.h"

#include <cstdint>
#include <cstddef>

namespace tavisk::user::test {

constexpr const char *PeerClass = "TaviskPeerWindow";

enum PeerMessage : UINT {
  PeerAdd = WM_USER + 1,          // returns wParam + lParam
  PeerRecord = WM_USER + 2,       // posted: remembers wParam
  PeerReport = WM_USER + 3,       // posted: WM_COPYDATA of the remembered values to window wParam
  PeerCallBack = WM_USER + 4,     // sends ParentDouble(lParam) to window wParam, returns its result + 1
  PeerSendLoop = WM_USER + 5,     // posted: sends ParentDouble(i) to window wParam for i < lParam
  PeerSleep = WM_USER + 6,        // busy until property "Wake" is set or wParam ms pass; returns 1
  PeerReadProp = WM_USER + 7,     // returns the window's property "FromParent"
  PeerThreadEcho = WM_USER + 8,   // thread message: posts ParentEcho(lParam) to window wParam
  PeerRestyle = WM_USER + 9,      // sets its style to lParam and its title to "restyled"
  PeerIsVisible = WM_USER + 10,   // returns IsWindowVisible of its own window
  PeerMakeSecond = WM_USER + 11,  // makes a second (plain) window and returns it
  PeerDestroySecond = WM_USER + 12, // destroys the window wParam; returns DestroyWindow's result
  PeerLastMove = WM_USER + 13,    // returns the lParam of the last WM_MOVE (0x7FFFFFFF: none)
  PeerLastSize = WM_USER + 14,    // returns the lParam of the last WM_SIZE
  PeerLastEnable = WM_USER + 15,  // returns 1 + the wParam of the last WM_ENABLE (0: none)
  PeerMoveThread = WM_USER + 16,  // returns the thread that heard the last WM_WINDOWPOSCHANGED
  PeerTyped = WM_USER + 17,       // returns the characters its window was typed, one byte each (up to 8)
  ParentDouble = WM_USER + 20,    // the test's window: returns lParam * 2
  ParentEcho = WM_USER + 21,      // the test's window: posted by the peer
  ParentLoopDone = WM_USER + 22,  // the test's window: posted when PeerSendLoop ends, lParam = errors
};

// FNV-1a, the peer's answer to WM_COPYDATA (low 31 bits, so it stays positive).
inline LRESULT copyDataHash(ULONG_PTR Tag, const void *Data, size_t Length) {
  uint32_t H = 2166136261u ^ static_cast<uint32_t>(Tag);
  const auto *P = static_cast<const unsigned char *>(Data);
  for (size_t I = 0; I < Length; ++I)
    H = (H ^ P[I]) * 16777619u;
  return static_cast<LRESULT>(H & 0x7FFFFFFF);
}

} // namespace tavisk::user::test

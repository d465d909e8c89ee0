// Running the calling thread's messages while a test (or a tool that drives
// the suite's windows) waits for something to happen: a notice posted by a
// worker, a timer, another process's window.
//
//   ASSERT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return !Seen.empty(); }));
//   tavisk::testing::pumpUntil(300, [] { return false; }); // let 300 ms pass
//
// Header-only, so platform tests (built before tools/), the demo and the
// benchmarks use it as they are.
#pragma once

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

#include <algorithm>
#include <functional>

namespace tavisk::testing {

// How long one wait lasts at most. The condition may turn true without a
// message to this thread (a worker's flag, a file, another process's
// window), so the wait wakes now and then to look again.
inline constexpr DWORD PumpLookEveryMs = 10;

// Dispatches every message waiting in this thread's queue, and gives each
// one first to Intercept when there is one (true: taken, not dispatched).
inline void pumpWaiting(const std::function<bool(MSG &)> &Intercept = nullptr) {
  MSG Msg;
  while (PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE)) {
    if (Intercept && Intercept(Msg))
      continue;
    TranslateMessage(&Msg);
    DispatchMessage(&Msg);
  }
}

// Runs this thread's messages until Done() holds, looked at after each
// batch, or TimeoutMs pass on the monotonic clock (which tests may stop or
// step); whether Done() held. Sleeps only in MsgWaitForMultipleObjects, so a
// message, a sent message or a due timer wakes it at once, and never past the
// deadline (INFINITE: none). WM_QUIT is taken like any other message.
inline bool pumpUntil(DWORD TimeoutMs, const std::function<bool()> &Done,
                      const std::function<bool(MSG &)> &Intercept = nullptr) {
  const ULONGLONG Deadline = TimeoutMs == INFINITE ? ~0ULL : GetTickCount64() + TimeoutMs;
  for (;;) {
    pumpWaiting(Intercept);
    if (Done())
      return true;
    const ULONGLONG Now = GetTickCount64();
    if (Now >= Deadline)
      return false;
    const DWORD Left = static_cast<DWORD>(std::min<ULONGLONG>(Deadline - Now, PumpLookEveryMs));
    MsgWaitForMultipleObjects(0, nullptr, FALSE, Left, QS_ALLINPUT);
  }
}

// The same for a thread that shows the modeless dialog Dialog: its
// messages go through IsDialogMessage first (Tab, Enter, Esc, mnemonics),
// as the thread's own loop would send them.
inline bool pumpDialogUntil(HWND Dialog, DWORD TimeoutMs, const std::function<bool()> &Done) {
  return pumpUntil(TimeoutMs, Done, [Dialog](MSG &Msg) { return IsDialogMessage(Dialog, &Msg) != FALSE; });
}

} // namespace tavisk::testing

// The server page's wait for a completion code: while busy, timer 1 of the
// page's window runs for 30 seconds; when it fires before a completion code
// arrives, the page becomes ready again and the sheet hears 2003 (no
// answer). The timer runs on the platform's clock, which tests step.
#pragma once

#include "platform/user/user.h"

namespace roamview::sheet {

inline constexpr UINT_PTR BusyTimerId = 1;
inline constexpr UINT BusyTimeoutMs = 30000;
inline constexpr int NoAnswerCode = 2003;

class BusyTimer {
public:
  explicit BusyTimer(HWND Window) : Window(Window) {}
  ~BusyTimer() { ready(); }
  BusyTimer(const BusyTimer &) = delete;
  BusyTimer &operator=(const BusyTimer &) = delete;

  // (Re)starts the 30 seconds.
  void busy();
  void ready();
  bool isBusy() const { return Running; }
  // WM_TIMER of the window: true when this was the busy timer running out,
  // which leaves the timer stopped (the caller passes 2003 on).
  bool timedOut(UINT_PTR TimerId);

private:
  HWND Window;
  bool Running = false;
};

} // namespace roamview::sheet

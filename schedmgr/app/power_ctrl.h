// CPowerCtrl: the manager's power call. It arms the resume timer "MyTimer"
// for the next task, enables the shutdown privilege and asks the system to
// suspend or hibernate; when and towards what is the manager window's
// business (rostrel_power.cpp).
#pragma once

#include "schedmgr/log_file.h"

#include "platform/kernel/kernel.h"

#include <cstdint>
#include <functional>
#include <string>

namespace schedmgr {

class CPowerCtrl {
public:
  CPowerCtrl() = default;
  ~CPowerCtrl() { CloseTimer(); }
  CPowerCtrl(const CPowerCtrl &) = delete;
  CPowerCtrl &operator=(const CPowerCtrl &) = delete;

  // Sets "MyTimer" to T (seconds since 1970), period 1000 ms, with resume;
  // logs it. The platform's result.
  BOOL ArmResumeTimer(int64_t T);
  void CloseTimer();
  bool timerOpen() const { return Timer != nullptr; }

  // Privilege, then SetSystemPowerState (Standby true: suspend, else
  // hibernate); returns after the machine resumed. Non-zero for success;
  // the platform's error is kept in lastError(). Failures of the privilege
  // calls show a plain message box naming the call (through Box).
  BOOL Suspend(bool Standby, const std::function<void(const char *)> &Box);

  bool suspending() const { return Suspending; }
  void setSuspending(bool Value) { Suspending = Value; }
  DWORD lastError() const { return LastError; }
  void setLastError(DWORD Value) { LastError = Value; }

private:
  bool Suspending = false;
  DWORD LastError = 0;
  HANDLE Timer = nullptr;
  CLogFile Log;
};

} // namespace schedmgr

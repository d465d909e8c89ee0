/*
 * Arms a waitable timer that can wake the machine and makes the system call that puts it to sleep.
 * The two are independent: a caller that wants a timed wake-up arms the timer before Suspend and
 * closes it afterwards.
 */
#include "schedmgr/app/power_ctrl.h"

#include "platform/kernel/token.h"

namespace schedmgr {

namespace {
// Seconds between 1601 and 1970, as FILETIME counts them.
constexpr int64_t EpochDifference100ns = 11644473600LL * 10000000LL;
} // namespace

BOOL CPowerCtrl::ArmResumeTimer(int64_t T) {
  if (!Timer)
    Timer = CreateWaitableTimer(nullptr, FALSE, "MyTimer");
  if (!Timer)
    return FALSE;
  // T is a moment; the file time given is its UTC value.
  LARGE_INTEGER Due;
  // FILETIME counts 100 ns steps from 1601: T = 1 becomes 10000000 + 116444736000000000 =
  // 116444736010000000. A positive due time is absolute, a negative one would be relative.
  Due.QuadPart = T * 10000000LL + EpochDifference100ns;
  Log.LogResumeTimer(T, DWORD(uint64_t(Due.QuadPart) & 0xFFFFFFFFu), DWORD(uint64_t(Due.QuadPart) >> 32));
  return SetWaitableTimer(Timer, &Due, 1000, nullptr, nullptr, TRUE);
}

void CPowerCtrl::CloseTimer() {
  if (!Timer)
    return;
  CancelWaitableTimer(Timer);
  CloseHandle(Timer);
  Timer = nullptr;
}

BOOL CPowerCtrl::Suspend(bool Standby, const std::function<void(const char *)> &Box) {
  HANDLE Token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &Token)) {
    Box("OpenProcessToken");
  } else {
    TOKEN_PRIVILEGES Privileges{};
    LookupPrivilegeValue(nullptr, SE_SHUTDOWN_NAME, &Privileges.Privileges[0].Luid);
    Privileges.PrivilegeCount = 1;
    Privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    AdjustTokenPrivileges(Token, FALSE, &Privileges, 0, nullptr, nullptr);
    // AdjustTokenPrivileges can return success without granting the privilege, so the last error
    // decides. A failure is shown, but the power call is still tried.
    if (GetLastError() != ERROR_SUCCESS)
      Box("AdjustTokenPrivileges");
    CloseHandle(Token);
  }
  const BOOL Done = SetSystemPowerState(Standby ? TRUE : FALSE, FALSE);
  if (!Done)
    LastError = GetLastError();
  return Done;
}

} // namespace schedmgr

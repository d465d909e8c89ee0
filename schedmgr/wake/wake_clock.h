// CWakeClock: the binding to the maker's outside wake-up library, loaded at
// run time when the installation names it. It takes the library's six
// functions, converts between the manager's times (seconds since 1970) and
// the library's local calendar records, and remembers the armed wake time.
// When and for what the wake time is set is the manager window's business.
#pragma once

#include "platform/outside/wakeclock/wakeclock.h"

#include "platform/kernel/kernel.h"

#include <cstdint>
#include <string>

namespace schedmgr {

class CWakeClock {
public:
  // Where set-up names the library.
  static constexpr const char *RegistryKey = "SOFTWARE\\Corvane Corporation\\OrvoQuill\\Shared DLLs";
  static constexpr const char *RegistryValue = "wakeclock.dll";
  // Longest texts of the extended record (without their terminators).
  static constexpr size_t Text1Max = sizeof(WakeclockTimeEx::Text1) - 1;
  static constexpr size_t Text2Max = sizeof(WakeclockTimeEx::Text2) - 1;

  CWakeClock() = default;
  ~CWakeClock() { Unload(); }
  CWakeClock(const CWakeClock &) = delete;
  CWakeClock &operator=(const CWakeClock &) = delete;

  // 1 when the library is loaded with its five required functions.
  int Load();
  void Unload();
  bool loaded() const { return Library != nullptr; }
  bool hasSetEx() const { return SetEx != nullptr; }

  int Open(HWND Window);
  int Close();
  int SetWakeTime(int64_t Time);
  int SetWakeTimeEx(int64_t Start, int64_t End, int64_t Third, const std::string &Text1, const std::string &Text2);
  int ClearWakeTime();
  int GetWakeTime(int64_t &Time, int &Enabled);
  int GetBootReason(DWORD &ReasonA, DWORD &ReasonB);
  int64_t GetArmedTime() const { return Armed; }

private:
  HMODULE Library = nullptr;
  int64_t Armed = 0;
  WakeclockOpenFn OpenFn = nullptr;
  WakeclockCloseFn CloseFn = nullptr;
  WakeclockSetFn SetFn = nullptr;
  WakeclockGetFn GetFn = nullptr;
  WakeclockGetBootReasonFn BootReasonFn = nullptr;
  WakeclockSetExFn SetEx = nullptr;
};

} // namespace schedmgr

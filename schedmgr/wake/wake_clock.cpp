/*
 * Finds the wake-up library through the registry, loads it and wraps its functions. Load comes
 * first, then Open, then the calls that set, clear or read the wake time. Each wrapper tests its
 * function pointer, so a call without a loaded library reports failure instead of jumping through
 * null. The library answers 0 for success, which the wrappers other than Close turn into 1, with 0
 * for failure. Armed follows the last set or clear made here and is not read back from the
 * library.
 */
#include "schedmgr/wake/wake_clock.h"

#include "schedmgr/rec_time.h"

#include <cstring>

namespace schedmgr {

namespace {

// Gives null when the library does not export Name; Load decides which functions may be absent.
template <class Fn> Fn entry(HMODULE Library, const char *Name) {
  // Through the generic function pointer type, which every entry converts
  // to and from without a warning about the signatures differing.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(Library, Name)));
}

// Room counts the terminator and must be at least 1, as Room - 1 would wrap around at 0. With Room
// 25, a text of 40 bytes is cut to 24.
void copyText(char *Out, size_t Room, const std::string &Text) {
  const size_t Length = Text.size() < Room - 1 ? Text.size() : Room - 1;
  std::memcpy(Out, Text.data(), Length);
  Out[Length] = '\0';
}

} // namespace

int CWakeClock::Load() {
  // A changed registry path takes effect only after Unload.
  if (Library)
    return 1;
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, RegistryKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return 0;
  char Path[MAX_PATH + 1] = {};
  // One less than the buffer, so the last byte stays zero and Path is terminated even if the
  // stored value is not.
  DWORD Size = MAX_PATH;
  DWORD Type = 0;
  const LONG Read = RegQueryValueEx(Key, RegistryValue, nullptr, &Type, reinterpret_cast<BYTE *>(Path), &Size);
  RegCloseKey(Key);
  if (Read != ERROR_SUCCESS || Type != REG_SZ || Path[0] == '\0')
    return 0;
  Library = LoadLibrary(Path);
  if (!Library)
    return 0;
  OpenFn = entry<WakeclockOpenFn>(Library, "WakeclockOpen");
  CloseFn = entry<WakeclockCloseFn>(Library, "WakeclockClose");
  SetFn = entry<WakeclockSetFn>(Library, "WakeclockSet");
  GetFn = entry<WakeclockGetFn>(Library, "WakeclockGet");
  BootReasonFn = entry<WakeclockGetBootReasonFn>(Library, "WakeclockGetBootReason");
  SetEx = entry<WakeclockSetExFn>(Library, "WakeclockSetEx");
  // SetEx is left out of this test because SetWakeTimeEx can do without it.
  if (!OpenFn || !CloseFn || !SetFn || !GetFn || !BootReasonFn) {
    Unload();
    return 0;
  }
  return 1;
}

// Works with nothing loaded too, as in the destructor. The pointers are cleared along with the
// module because the wrappers take a non-null pointer as callable.
void CWakeClock::Unload() {
  if (Library)
    FreeLibrary(Library);
  Library = nullptr;
  OpenFn = nullptr;
  CloseFn = nullptr;
  SetFn = nullptr;
  GetFn = nullptr;
  BootReasonFn = nullptr;
  SetEx = nullptr;
}

int CWakeClock::Open(HWND Window) { return OpenFn && OpenFn(Window, 10000) == 0 ? 1 : 0; }

// Without a library the answer is 1; otherwise it is the library's own.
int CWakeClock::Close() { return CloseFn ? CloseFn() : 1; }

int CWakeClock::SetWakeTime(int64_t Time) {
  // The record holds local time down to the minute: 19:58:30 is sent as 19:58, while Armed keeps
  // the seconds.
  const SYSTEMTIME T = localTimeOf(Time);
  WakeclockTime Record{};
  Record.Year = T.wYear;
  Record.Month = T.wMonth;
  Record.Day = T.wDay;
  Record.Hour = T.wHour;
  Record.Minute = T.wMinute;
  Record.Enable = 1;
  const bool Ok = SetFn && SetFn(Record) == 0;
  // A failed set also forgets a time armed earlier.
  Armed = Ok ? Time : 0;
  return Ok ? 1 : 0;
}

int CWakeClock::SetWakeTimeEx(int64_t Start, int64_t End, int64_t Third, const std::string &Text1,
                              const std::string &Text2) {
  // The end, the third time and both texts are dropped in this case.
  if (!SetEx)
    return SetWakeTime(Start);
  const SYSTEMTIME S = localTimeOf(Start), E = localTimeOf(End), H = localTimeOf(Third);
  WakeclockTimeEx Record{};
  Record.StartYear = S.wYear;
  Record.StartMonth = S.wMonth;
  Record.StartDay = S.wDay;
  Record.StartHour = S.wHour;
  Record.StartMinute = S.wMinute;
  Record.EndYear = E.wYear;
  Record.EndMonth = E.wMonth;
  Record.EndDay = E.wDay;
  Record.EndHour = E.wHour;
  Record.EndMinute = E.wMinute;
  Record.ThirdHour = H.wHour;
  Record.ThirdMinute = H.wMinute;
  // A longer text is cut: the record has no room for it.
  copyText(Record.Text1, sizeof Record.Text1, Text1);
  copyText(Record.Text2, sizeof Record.Text2, Text2);
  Record.Flag1 = 1;
  Record.Flag2 = 1;
  const bool Ok = SetEx(Record) == 0;
  Armed = Ok ? Start : 0;
  return Ok ? 1 : 0;
}

int CWakeClock::ClearWakeTime() {
  Armed = 0;
  // An all-zero record has the enable byte 0, which means that no wake time is set.
  return SetFn && SetFn(WakeclockTime{}) == 0 ? 1 : 0;
}

// Enabled is written as soon as a record was read, even if the result is 0; Time is written only
// when the result is 1.
int CWakeClock::GetWakeTime(int64_t &Time, int &Enabled) {
  WakeclockTime Record{};
  if (!GetFn || GetFn(&Record) != 0)
    return 0;
  Enabled = Record.Enable;
  if (Record.Enable != 1)
    return 0;
  KavoDateParts Parts{};
  Parts.Year = uint16_t(Record.Year);
  Parts.Month = uint8_t(Record.Month);
  Parts.Day = uint8_t(Record.Day);
  Parts.Hour = uint8_t(Record.Hour);
  Parts.Minute = uint8_t(Record.Minute);
  const int64_t Seconds = localPartsToSeconds(Parts);
  // A negative value means the record's date could not be converted, so Time stays untouched.
  if (Seconds < 0)
    return 0;
  Time = Seconds;
  return 1;
}

int CWakeClock::GetBootReason(DWORD &ReasonA, DWORD &ReasonB) {
  return BootReasonFn && BootReasonFn(&ReasonA, &ReasonB) == 0 ? 1 : 0;
}

} // namespace schedmgr

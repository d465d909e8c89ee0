// Stand-in for the maker's wake-up library. There is no wake-up hardware
// here: the armed record is kept in a file of the installation folder, so
// that another process (or a test) can see what was armed, and the boot
// reason is read from a file that a test writes. Files are replaced whole
// (written beside and renamed), so a kill never leaves half a record.
#include "platform/outside/wakeclock/wakeclock.h"

#include "platform/kernel/kernel.h"

#include <cstdio>
#include <string>

namespace {

bool Opened = false;

std::string installFolder() {
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return {};
  char Path[MAX_PATH] = {};
  DWORD Size = sizeof(Path) - 1;
  DWORD Type = 0;
  LONG Result = RegQueryValueEx(Key, "INSTALLEDPATH", nullptr, &Type, reinterpret_cast<BYTE *>(Path), &Size);
  RegCloseKey(Key);
  return Result == ERROR_SUCCESS && Type == REG_SZ ? std::string(Path) : std::string();
}

std::string fileOf(const char *Name) {
  const std::string Folder = installFolder();
  return Folder.empty() ? std::string() : Folder + "\\" + Name;
}

bool writeWhole(const char *Name, const void *Data, DWORD Size) {
  const std::string Path = fileOf(Name);
  if (Path.empty())
    return false;
  const std::string Temporary = Path + ".new";
  HANDLE File = CreateFile(Temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return false;
  DWORD Written = 0;
  const bool Ok = WriteFile(File, Data, Size, &Written, nullptr) && Written == Size;
  CloseHandle(File);
  return Ok && MoveFileEx(Temporary.c_str(), Path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

bool readWhole(const char *Name, void *Data, DWORD Size) {
  const std::string Path = fileOf(Name);
  if (Path.empty())
    return false;
  HANDLE File = CreateFile(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return false;
  DWORD Read = 0;
  const bool Ok = ReadFile(File, Data, Size, &Read, nullptr) && Read == Size;
  CloseHandle(File);
  return Ok;
}

} // namespace

extern "C" {

TAVISK_EXPORT int WakeclockOpen(HWND Window, DWORD) {
  if (!Window)
    return 1; // nobody to tell about a wake-up
  Opened = true;
  return 0;
}

TAVISK_EXPORT int WakeclockClose(void) {
  if (!Opened)
    return 1;
  Opened = false;
  return 0;
}

TAVISK_EXPORT int WakeclockSet(WakeclockTime Time) {
  if (!Opened)
    return 1;
  return writeWhole("wakeclock.rec", &Time, sizeof Time) ? 0 : 1;
}

TAVISK_EXPORT int WakeclockGet(WakeclockTime *Time) {
  if (!Opened || !Time)
    return 1;
  WakeclockTime Stored{};
  if (!readWhole("wakeclock.rec", &Stored, sizeof Stored))
    Stored = WakeclockTime{};
  *Time = Stored;
  return 0;
}

// The reason is two numbers in the text file "wakeclock.boot"; none (0, 0)
// when it is missing.
TAVISK_EXPORT int WakeclockGetBootReason(DWORD *ReasonA, DWORD *ReasonB) {
  if (!ReasonA || !ReasonB)
    return 1;
  *ReasonA = *ReasonB = 0;
  char Text[64] = {};
  const std::string Path = fileOf("wakeclock.boot");
  HANDLE File = Path.empty() ? INVALID_HANDLE_VALUE
                             : CreateFile(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                          nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return 0;
  DWORD Read = 0;
  ReadFile(File, Text, sizeof(Text) - 1, &Read, nullptr);
  CloseHandle(File);
  unsigned long A = 0, B = 0;
  if (std::sscanf(Text, "%lu %lu", &A, &B) == 2) {
    *ReasonA = DWORD(A);
    *ReasonB = DWORD(B);
  }
  return 0;
}

#ifndef WAKECLOCK_WITHOUT_EX
TAVISK_EXPORT int WakeclockSetEx(WakeclockTimeEx Time) {
  if (!Opened)
    return 1;
  WakeclockTime Start{};
  Start.Year = Time.StartYear;
  Start.Month = Time.StartMonth;
  Start.Day = Time.StartDay;
  Start.Hour = Time.StartHour;
  Start.Minute = Time.StartMinute;
  Start.Enable = 1;
  return writeWhole("wakeclock.rex", &Time, sizeof Time) && writeWhole("wakeclock.rec", &Start, sizeof Start) ? 0
                                                                                                              : 1;
}
#endif

} // extern "C"

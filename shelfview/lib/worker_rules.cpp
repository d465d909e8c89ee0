/*
 * Gives the workers their estimates, refusal checks, progress figures and output files. A target
 * path is first split, and its drive then feeds the free-space check; both checks show their own
 * message and return true to refuse. An output file is begun by Create or Adopt and ended by
 * Commit or Abandon, and a non-empty working path is the sign that a file is still pending.
 * Failing file calls leave their reason in the thread's last error, so clean-up steps save and
 * restore it.
 */
#include "shelfview/lib/worker_rules.h"

#include "shelfview/lib/everyone_security.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/lib/tape_api.h"

#include "platform/mfc/mfc.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace shelfview {

namespace {
constexpr uint64_t FourGiB = uint64_t(1) << 32;
constexpr uint64_t MarginCap = 52428800;
constexpr int64_t SecondsPerDay = 86400;
} // namespace

// Multiplies before dividing, so fractions of a second count: 600000 ms gives 104580000 bytes plus
// the slack, 115065760.
uint64_t Mpeg1Estimate(uint32_t LengthMs) { return uint64_t(LengthMs) * kMpeg1ByteRate / 1000 + kEstimateSlack; }

// Widened first because 32 bits are soon too few: 1200000 ms gives 4550400000.
uint64_t AviBytesOf(uint32_t LengthMs) { return uint64_t(LengthMs) * kAviBytesPerMs; }

// The cap takes over at 5242880000 bytes; a volume of 1000000000 bytes gets a margin of 10000000.
uint64_t WorkerFreeSpaceMargin(uint64_t VolumeBytes) { return std::min(VolumeBytes / 100, MarginCap); }

std::string TargetPath::with(const char *Extension) const { return Drive + Dir + Name + "." + Extension; }

// For "C:\out\a.b.mpg" the parts are "C:", "\out\", "a.b" and ".mpg".
TargetPath SplitTargetPath(const std::string &Path) {
  TargetPath T;
  size_t At = 0;
  // The cast matters: isalpha is undefined for a negative char.
  if (Path.size() >= 2 && Path[1] == ':' && std::isalpha(static_cast<unsigned char>(Path[0]))) {
    T.Drive = Path.substr(0, 2);
    At = 2;
  }
  const size_t Slash = Path.find_last_of("\\/");
  if (Slash != std::string::npos && Slash >= At) {
    T.Dir = Path.substr(At, Slash + 1 - At);
    At = Slash + 1;
  }
  const std::string Rest = Path.substr(At);
  // Searched after the folder is cut off, so a dot in a folder name is not taken for the
  // extension.
  const size_t Dot = Rest.rfind('.');
  T.Name = Dot == std::string::npos ? Rest : Rest.substr(0, Dot);
  T.Ext = Dot == std::string::npos ? std::string() : Rest.substr(Dot);
  if (!T.Drive.empty())
    return T;
  // Drive and folder of the current directory, found as the folder of a
  // name placed in it (the name is never made).
  char Current[MAX_PATH] = "";
  // A buffer that is too small makes the call return the size it needs, hence the second test; on
  // either failure the path keeps its own folder and an empty drive.
  const DWORD Length = GetCurrentDirectory(sizeof Current, Current);
  if (Length == 0 || Length >= sizeof Current)
    return T;
  std::string Placeholder = Current;
  if (!Placeholder.empty() && Placeholder.back() != '\\')
    Placeholder += '\\';
  Placeholder += "dummy.$$$";
  const TargetPath Here = SplitTargetPath(Placeholder);
  T.Drive = Here.Drive;
  T.Dir = Here.Dir;
  return T;
}

int ProgressPercent(uint64_t Done, uint64_t Base) {
  if (Base == 0)
    return 0;
  // Dividing the base first keeps large values from overflowing. The unit is rounded down, so the
  // result can pass 100 and is capped: base 150 gives unit 1, and 150 done would read 150.
  const uint64_t Unit = Base / 99;
  const uint64_t Percent = Unit ? Done / Unit : Done * 99 / Base;
  return int(std::min<uint64_t>(Percent, 100));
}

int64_t RemainingSeconds(int64_t Elapsed, uint64_t Base, uint64_t Done) {
  if (Done == 0 || Elapsed <= 0)
    return 0;
  // Floating point, since the product can exceed 64 bits. With 10 s elapsed and 250 of 1000 bytes
  // done, the whole run is 40 s and 30 remain; Done beyond Base would go negative and gives 0.
  const long double Whole = static_cast<long double>(Elapsed) * static_cast<long double>(Base) / static_cast<long double>(Done);
  return std::max<int64_t>(int64_t(Whole) - Elapsed, 0);
}

int64_t WorkerClockSeconds() {
  FILETIME Now{};
  GetSystemTimeAsFileTime(&Now);
  // FILETIME counts 100-nanosecond ticks in two halves, 10000000 to the second.
  const uint64_t Ticks = uint64_t(Now.dwHighDateTime) << 32 | Now.dwLowDateTime;
  return int64_t(Ticks / 10000000);
}

std::string TimeSpanText(int64_t Seconds) {
  if (Seconds < 0)
    Seconds = 0;
  // 93784 seconds give "1d 2h 3m 4s".
  return formatText("%dd %dh %dm %ds", {Seconds / SecondsPerDay, Seconds % SecondsPerDay / 3600,
                                        Seconds % 3600 / 60, Seconds % 60});
}

CTimeSpanCheck::CTimeSpanCheck(std::function<int()> S) : Setting(std::move(S)), Start(WorkerClockSeconds()) {
  // Calling an empty function would throw. The default reads the profile when End runs, not here.
  if (!Setting)
    Setting = [] {
      CWinApp *App = AfxGetApp();
      return App ? int(App->GetProfileInt("Settings", "CheckTimeSpan", 0)) : 0;
    };
}

void CTimeSpanCheck::End() {
  if (Ended)
    return;
  // Set before the box opens, so an End arriving while it is shown, or from the destructor later,
  // does not report again.
  Ended = true;
  const int64_t Elapsed = WorkerClockSeconds() - Start;
  if (Setting() != 0)
    AfxMessageBox(TimeSpanText(Elapsed).c_str(), MB_OK | MB_ICONINFORMATION, 0);
}

bool SizeRuleRefuses(uint64_t Size, const std::string &Target) {
  // Below 4294967296 bytes the volume is not queried at all.
  if (Size < FourGiB || CTapeApi::IsOnNtfsVolume(Target))
    return false;
  AfxMessageBox(resText(worker_text::LargeNotNtfs).c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
  return true;
}

bool FreeSpaceRefuses(uint64_t Need, const TargetPath &Target, const std::string &CapsuleName) {
  const std::string Root = Target.Drive + "\\";
  ULARGE_INTEGER Available{}, Total{}, Free{};
  // When the query fails both figures become 0, so a Need above 0 is refused.
  if (!GetDiskFreeSpaceEx(Root.c_str(), &Available, &Total, &Free))
    Available.QuadPart = Total.QuadPart = 0;
  const uint64_t Margin = WorkerFreeSpaceMargin(Total.QuadPart);
  if (Need + Margin <= Available.QuadPart)
    return false;
  std::string Letter = Target.Drive.substr(0, 1);
  std::transform(Letter.begin(), Letter.end(), Letter.begin(), [](unsigned char C) { return char(std::toupper(C)); });
  AfxMessageBox(resFormat(worker_text::NoRoom, {CapsuleName, Letter}).c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
  return true;
}

void ShowSystemError(DWORD Code) {
  // The platform keeps no system message table: the code is named.
  char Text[64];
  std::snprintf(Text, sizeof Text, "System error (%lu)", static_cast<unsigned long>(Code));
  AfxMessageBox(Text, MB_OK | MB_ICONEXCLAMATION, 0);
}

std::string WorkingPathOf(const std::string &FinalPath) {
  // The extension stays last: the database tells a record file's format by
  // it.
  const size_t Slash = FinalPath.find_last_of("\\/:");
  // The dot counts only after the last separator: "C:\a.b\news" becomes "C:\a.b\news.part".
  const size_t Dot = FinalPath.rfind('.');
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash))
    return FinalPath + ".part";
  return FinalPath.substr(0, Dot) + ".part" + FinalPath.substr(Dot);
}

bool OutputFile::Create(const std::string &FinalPath, bool ReadToo) {
  Abandon();
  Final = FinalPath;
  Working = WorkingPathOf(FinalPath);
  CEveryoneSecurity Everyone(CEveryoneSecurity::AllFileAccess);
  const DWORD Access = ReadToo ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE;
  // Share mode 0 keeps others out while the handle is open, and CREATE_ALWAYS overwrites a working
  // file left by a killed run.
  Handle = CreateFile(Working.c_str(), Access, 0, Everyone.GetSecurityAttributes(FALSE), CREATE_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (Handle == INVALID_HANDLE_VALUE) {
    const DWORD Error = GetLastError();
    // Cleared so that a later Abandon does not delete a file this object failed to open.
    Working.clear();
    SetLastError(Error);
    return false;
  }
  return true;
}

// Opens no handle, so Commit only renames. Abandon runs first: if this object still holds the same
// working path, the file just made there would be deleted.
void OutputFile::Adopt(const std::string &FinalPath) {
  Abandon();
  Final = FinalPath;
  Working = WorkingPathOf(FinalPath);
}

bool OutputFile::Write(const void *Data, uint32_t Size) {
  DWORD Written = 0;
  if (!WriteFile(Handle, Data, Size, &Written, nullptr))
    return false;
  // A short write can still report success and then sets no error, so one is supplied.
  if (Written != Size) {
    SetLastError(ERROR_DISK_FULL);
    return false;
  }
  return true;
}

bool OutputFile::Seek(uint64_t Offset) {
  LARGE_INTEGER To{};
  To.QuadPart = int64_t(Offset);
  return SetFilePointerEx(Handle, To, nullptr, FILE_BEGIN) != 0;
}

bool OutputFile::Read(void *Data, uint32_t Size, uint32_t &Got) {
  DWORD Read = 0;
  const bool Ok = ReadFile(Handle, Data, Size, &Read, nullptr) != 0;
  // True with Got at 0 means the end of the file.
  Got = Ok ? Read : 0;
  return Ok;
}

// Leaves the working path set, so Commit or Abandon can still follow.
void OutputFile::Close() {
  if (Handle == INVALID_HANDLE_VALUE)
    return;
  CloseHandle(Handle);
  Handle = INVALID_HANDLE_VALUE;
}

bool OutputFile::Commit() {
  if (Working.empty())
    return false;
  // Flushed before the rename, so the data is written out before the older file is replaced; after
  // an earlier Close this step is skipped.
  if (Handle != INVALID_HANDLE_VALUE && !FlushFileBuffers(Handle)) {
    const DWORD Error = GetLastError();
    Abandon();
    SetLastError(Error);
    return false;
  }
  // The handle shares nothing, so the rename would fail while it is open.
  Close();
  if (!MoveFileEx(Working.c_str(), Final.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    // Saved because the delete in Abandon can overwrite it.
    const DWORD Error = GetLastError();
    Abandon();
    SetLastError(Error);
    return false;
  }
  // Ends the run for this object: the destructor finds nothing to delete, and a second Commit
  // returns false.
  Working.clear();
  return true;
}

void OutputFile::Abandon() {
  Close();
  if (!Working.empty())
    DeleteFile(Working.c_str());
  Working.clear();
}

} // namespace shelfview

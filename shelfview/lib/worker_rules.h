// What the explorer's export and copy workers share: the block size and the
// size estimates, how a target path is split, the size and free-space
// checks with their messages, the progress arithmetic (every division
// guarded), the optional time report, and the output files, which are
// written beside their final names and renamed only when the whole run
// succeeded, so that a failed, cancelled or killed run leaves any older
// files of the same names as they were.
#pragma once

#include "platform/kernel/kernel.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace shelfview {

class CTapeApi;

constexpr uint32_t kWorkerBlockBytes = 65536;
// MPEG-1 bytes a second: every MPEG-1 estimate, length and position
// conversion of the converting workers uses it.
constexpr uint64_t kMpeg1ByteRate = 174300;
// Added to the size estimates of the converting workers.
constexpr uint64_t kEstimateSlack = 10485760;
constexpr uint64_t kAviBytesPerMs = 3792;

// Message and caption texts of the workers.
namespace worker_text {
constexpr UINT CopyDetail = 316, MoveDetail = 317, ExportCaption = 351, CopyCaption = 353;
constexpr UINT WaitingForRecording = 846, ServerAsks = 864, NoRoom = 902, CannotConvert = 905, NoAviExport = 908;
constexpr UINT PasswordOne = 912, PasswordList = 913, BeingPlayed = 914, WaitingMove = 918, LargeNotNtfs = 1006;
} // namespace worker_text

// Length (ms) x 174,300 / 1,000 + the slack.
uint64_t Mpeg1Estimate(uint32_t LengthMs);
// Length (ms) x 3,792 (without the slack).
uint64_t AviBytesOf(uint32_t LengthMs);
// One hundredth of a volume's size, at most 50 MiB.
uint64_t WorkerFreeSpaceMargin(uint64_t VolumeBytes);

// A target path cut as the workers cut it. A path without a drive takes
// drive and folder from the current directory (its own folder part is
// dropped, as the explorer always did).
struct TargetPath {
  std::string Drive; // "C:" or empty
  std::string Dir;   // with its trailing backslash
  std::string Name;
  std::string Ext; // with its dot
  // Drive, folder and name with another extension (no dot).
  std::string with(const char *Extension) const;
};
TargetPath SplitTargetPath(const std::string &Path);

// Percentage of Done against Base as the progress bar shows it: Done /
// (Base / 99), and Done x 99 / Base for a base under 99 bytes; 0 for an
// empty base, never over 100.
int ProgressPercent(uint64_t Done, uint64_t Base);
// Seconds left: Elapsed x Base / Done - Elapsed; 0 before any byte is done.
int64_t RemainingSeconds(int64_t Elapsed, uint64_t Base, uint64_t Done);
// Whole seconds of the wall clock (the one tests move).
int64_t WorkerClockSeconds();

// "%dd %dh %dm %ds".
std::string TimeSpanText(int64_t Seconds);

// The time report of the converting workers: End shows the time a run took
// when the "CheckTimeSpan" setting is non-zero.
class CTimeSpanCheck {
public:
  // Setting: the value of "CheckTimeSpan"; by default the running
  // application's profile section "Settings" (0 without an application).
  explicit CTimeSpanCheck(std::function<int()> Setting = {});
  ~CTimeSpanCheck() { End(); }
  CTimeSpanCheck(const CTimeSpanCheck &) = delete;
  CTimeSpanCheck &operator=(const CTimeSpanCheck &) = delete;
  // Once; later calls do nothing.
  void End();

private:
  std::function<int()> Setting;
  int64_t Start;
  bool Ended = false;
};

// Size rule: Size of 4 GiB or more for a target that is not on an NTFS
// volume shows message 1006; true when it refuses.
bool SizeRuleRefuses(uint64_t Size, const std::string &Target);
// Free-space check of the target's drive: Need over the free bytes shows
// message 902 with the capsule's name and the drive letter; equal passes.
// Need is the worker's figure without the margin, which is added here.
bool FreeSpaceRefuses(uint64_t Need, const TargetPath &Target, const std::string &CapsuleName);
// The system's text for Code in a box with the exclamation icon.
void ShowSystemError(DWORD Code);

// One file a run writes: made beside its final name and renamed over it by
// Commit; a file that was never committed is deleted when the object goes,
// and nothing of the final name is touched.
class OutputFile {
public:
  OutputFile() = default;
  ~OutputFile() { Abandon(); }
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  // Creates the working file for FinalPath (write access, or read and
  // write); false with GetLastError set when it cannot.
  bool Create(const std::string &FinalPath, bool ReadToo = false);
  // Writes all of Size bytes; false (last error set) when the disk took
  // fewer.
  bool Write(const void *Data, uint32_t Size);
  bool Seek(uint64_t Offset);
  // Reads up to Size bytes; false on a read failure.
  bool Read(void *Data, uint32_t Size, uint32_t &Got);
  void Close();
  // Takes over a working file that another writer made at WorkingPathOf
  // (FinalPath), for Commit or Abandon.
  void Adopt(const std::string &FinalPath);
  // Closes and renames the working file over the final name.
  bool Commit();
  // Closes and deletes the working file.
  void Abandon();

  bool IsOpen() const { return Handle != INVALID_HANDLE_VALUE; }
  const std::string &WorkingPath() const { return Working; }
  const std::string &FinalPath() const { return Final; }

private:
  HANDLE Handle = INVALID_HANDLE_VALUE;
  std::string Working, Final;
};

// Where the working file of FinalPath lies: "news.part.mpg" for "news.mpg".
std::string WorkingPathOf(const std::string &FinalPath);

} // namespace shelfview

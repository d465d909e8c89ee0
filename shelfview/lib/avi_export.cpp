// The export of a capsule as AVI files: the movie data streamed block by
// block into the AVI export library, which writes the numbered files
// itself; the explorer names them, checks the room and deletes what a
// failed or cancelled run made.
#include "shelfview/lib/capsule_workers.h"

#include "shelfview/lib/explorer_text.h"
#include "shelfview/lib/open_capsule.h"
#include "shelfview/lib/worker_rules.h"

#include "platform/mfc/mfc.h"

#include <cstdio>
#include <vector>

namespace shelfview {

namespace {

constexpr uint64_t AviFileStep = 2097152000;

// The pattern is a printf-style format, so a percent sign in the user's own path has to be doubled
// to stand for itself: "50%" becomes "50%%".
std::string withPercentsDoubled(const std::string &Text) {
  std::string Out;
  for (const char C : Text) {
    Out += C;
    if (C == '%')
      Out += '%';
  }
  return Out;
}

// What a file looked like before the run, to tell whether the run made it.
struct FileMark {
  bool Exists = false;
  uint64_t Size = 0;
  FILETIME Written{};
};

// A file that is missing or cannot be queried gives the default mark, with Exists false.
FileMark markOf(const std::string &Path) {
  FileMark M;
  WIN32_FILE_ATTRIBUTE_DATA Data{};
  if (!GetFileAttributesEx(Path.c_str(), GetFileExInfoStandard, &Data))
    return M;
  M.Exists = true;
  M.Size = uint64_t(Data.nFileSizeHigh) << 32 | Data.nFileSizeLow;
  M.Written = Data.ftLastWriteTime;
  return M;
}

bool sameMark(const FileMark &A, const FileMark &B) {
  return A.Exists == B.Exists && A.Size == B.Size && A.Written.dwLowDateTime == B.Written.dwLowDateTime &&
         A.Written.dwHighDateTime == B.Written.dwHighDateTime;
}

} // namespace

uint64_t CCapsuleWorkers::EstimateAviBytes(DWORD TapeID) const {
  TapeEntry Entry;
  Api.FindTape(TapeID, Entry);
  return AviBytesOf(Entry.Length);
}

// The division rounds down and one is added, so there is always at least one file: an estimate of
// 5000000000 bytes gives 2 + 1 = 3 files, numbered 0 to 2.
int CCapsuleWorkers::CountAviFiles(DWORD TapeID) const { return int(EstimateAviBytes(TapeID) / AviFileStep + 1); }

std::string CCapsuleWorkers::AviFileName(const std::string &Target, int Number) {
  const TargetPath T = SplitTargetPath(Target);
  char Digits[16];
  std::snprintf(Digits, sizeof Digits, "%03d", Number);
  return T.Drive + T.Dir + T.Name + Digits + T.Ext;
}

// Must yield the same names as AviFileName, which the existence check and the clean-up rely on;
// both pad the number to three digits.
std::string CCapsuleWorkers::AviPattern(const std::string &Target) {
  const TargetPath T = SplitTargetPath(Target);
  return withPercentsDoubled(T.Drive + T.Dir + T.Name) + "%03d" + withPercentsDoubled(T.Ext);
}

bool CCapsuleWorkers::AviFilesExist(DWORD TapeID, const std::string &Target) const {
  const int Count = CountAviFiles(TapeID);
  for (int I = 0; I < Count; ++I)
    if (GetFileAttributes(AviFileName(Target, I).c_str()) != INVALID_FILE_ATTRIBUTES)
      return true;
  return false;
}

// Returns true only when the loop ended without a cancel. Once the progress window exists, every
// failure is turned into a cancel, so that closing the library and the capsule and deleting the
// output happen in one place.
bool CCapsuleWorkers::ExportAvi(DWORD TapeID, const std::string &Target) {
  CTimeSpanCheck Span(TimeSpanSetting);
  const uint64_t Total = Api.GetTapeSize(TapeID);
  // The estimate serves only the check for free space; the progress is measured against Total,
  // because the loop counts bytes read, not bytes written.
  const uint64_t Estimate = EstimateAviBytes(TapeID) + kEstimateSlack;
  std::unique_ptr<AviExporter> Library = (Avi ? Avi : libraryAviExporter())();
  if (!Library) {
    AfxMessageBox(resText(worker_text::NoAviExport).c_str(), MB_OK, 0);
    return false;
  }
  const TargetPath Path = SplitTargetPath(Target);
  if (Library->Init(kWorkerBlockBytes, AviPattern(Target)) != 0)
    return false;
  const int Count = CountAviFiles(TapeID);
  std::vector<FileMark> Before;
  for (int I = 0; I < Count; ++I)
    Before.push_back(markOf(AviFileName(Target, I)));

  OpenCapsule Tape(Db, Window());
  if (const DWORD Result = Tape.Open(TapeID, 0)) {
    Api.ShowDatabaseError(int32_t(Result), nullptr, nullptr);
    return false;
  }
  std::vector<uint8_t> Block(kWorkerBlockBytes);
  std::unique_ptr<WorkerProgress> Progress = MakeProgress(worker_text::ExportCaption);
  Progress->EnablePause();
  Progress->Create();
  // Cancelling instead of returning keeps the loop from starting and still runs the common ending
  // below.
  if (FreeSpaceRefuses(Estimate + 2 * uint64_t(Tape->IndexInfoSize), Path, Tape->Name ? Tape->Name : ""))
    Progress->Cancel();

  uint64_t Read = 0;
  int64_t Started = 0;
  bool First = true;
  while (!Progress->IsCancelled()) {
    ULONGLONG Got = 0;
    const DWORD Result = Db.ReadMovieData(Window(), Block.data(), DWORD(Block.size()), &Got, Tape.get());
    const ReadKind Kind = ClassifyRead(Result, Got);
    if (Kind == ReadKind::Failed) {
      Progress->Cancel();
      Api.ShowDatabaseError(int32_t(Result), nullptr, nullptr);
      break;
    }
    if (Kind == ReadKind::End)
      break;
    Read += Got;
    if (Library->PutStream(Block.data(), uint32_t(Got)) != 0) {
      Progress->Cancel();
      AfxMessageBox("Error: Cannot transcode this STREAM.", MB_OK, 0);
      break;
    }
    const int64_t Now = WorkerClockSeconds();
    // The first block only starts the clock, so the time its own read and conversion took is not
    // counted; an estimate is shown from the second block on.
    if (First) {
      First = false;
      Started = Now;
    } else {
      Progress->ShowRemaining(RemainingSeconds(Now - Started, Total, Read));
    }
    Progress->SetPos(ProgressPercent(Read, Total));
  }
  // Exit completes the files, so it has to come before the marks are compared; it is also called
  // after a cancel.
  Library->Exit();
  Tape.Close();
  if (!Progress->IsCancelled())
    return true;
  // Only what this run made goes: a file it did not reach keeps its old
  // bytes and its time.
  for (int I = 0; I < Count; ++I) {
    const std::string Name = AviFileName(Target, I);
    // A name that did not exist before is deleted without a further look, as DeleteFile merely
    // fails if the run never got to that number. A file that was there before goes only if its
    // size or time changed.
    if (!Before[size_t(I)].Exists || !sameMark(Before[size_t(I)], markOf(Name)))
      DeleteFile(Name.c_str());
  }
  return false;
}

} // namespace shelfview

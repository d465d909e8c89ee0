// CCapsuleWorkers: the explorer's workers that move one capsule's data out
// of the library or into another cabinet: the export as an MPEG file set
// and the copy into a cabinet. They run on the user-interface thread to the
// end before they return and report through a WorkerProgress; a converting
// copy is handed to the MPEG-1 engine when one is attached.
//
// A read of capsule data other than the end of the data, and every failed
// write, seek or header read, fails the run: the error is shown, the run
// cancelled, what it made removed, and false (0) returned.
#pragma once

#include "shelfview/lib/avi_exporter.h"
#include "shelfview/lib/tape_api.h"
#include "shelfview/lib/worker_db.h"
#include "shelfview/lib/worker_progress.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace shelfview {

class CCapsuleWorkers {
public:
  CCapsuleWorkers(CTapeApi &Api, WorkerDb &Db = WorkerDb::real(), ProgressFactory Progress = {});
  virtual ~CCapsuleWorkers() = default;

  // Writes the capsule as Target (its movie data) with ".ssx", ".sdb" and
  // ".scx" beside it. True when all four were written.
  bool ExportFileSet(DWORD TapeID, const std::string &Target);

  // A new capsule named Name in Cabinet with the source's movie and index
  // data, channel, caption, memo, recording date and length; with Convert
  // the converted copy attached by SetConvertedCopy. 1 done, 0 not.
  int CopyToCabinet(DWORD Source, DWORD Cabinet, const std::string &Name, bool Convert, int Unused = 0);
  using ConvertedCopy = std::function<int(DWORD Source, DWORD Cabinet, const std::string &Name)>;
  void SetConvertedCopy(ConvertedCopy Copy) { Converted = std::move(Copy); }

  // The AVI export: Length x 3,792 bytes, one file per 2,097,152,000 of
  // them (at least one), named by the target with "000", "001" ... before
  // its extension.
  uint64_t EstimateAviBytes(DWORD TapeID) const;
  int CountAviFiles(DWORD TapeID) const;
  // Whether a file of those names exists.
  bool AviFilesExist(DWORD TapeID, const std::string &Target) const;
  // The capsule as AVI files through the AVI export library. True when all
  // data was taken and the run was not cancelled; a failed or cancelled run
  // deletes the files it made and leaves older ones it did not reach.
  bool ExportAvi(DWORD TapeID, const std::string &Target);
  void SetAviExporter(AviExporterFactory Factory) { Avi = std::move(Factory); }
  // The "CheckTimeSpan" setting of the time report (none: the application's).
  void SetTimeSpanSetting(std::function<int()> Setting) { TimeSpanSetting = std::move(Setting); }
  // The name of file Number of the AVI set for Target; the pattern handed to
  // the library, where a '%' of the target's own is doubled.
  static std::string AviFileName(const std::string &Target, int Number);
  static std::string AviPattern(const std::string &Target);

  // The ".scx" path of a new capsule on a removable library, empty when
  // there is none.
  std::string SceneIndexPathOf(DWORD TapeID);
  // The drive ("X:") of a cabinet's removable library; empty for another.
  std::string RemovableDriveOf(DWORD Cabinet);

  // What a capsule data read delivered.
  enum class ReadKind { Data, End, Failed };
  // Result and count of one read of capsule data, taken as: bytes (also
  // with 2005), the end (2005 or success with no bytes), or a failure.
  static ReadKind ClassifyRead(DWORD Result, ULONGLONG Count);

protected:
  std::unique_ptr<WorkerProgress> MakeProgress(UINT Caption);
  HWND Window() const { return Api.ClientWindow(); }

  CTapeApi &Api;
  WorkerDb &Db;

private:
  ProgressFactory Factory;
  ConvertedCopy Converted;
  AviExporterFactory Avi;
  std::function<int()> TimeSpanSetting;
};

} // namespace shelfview

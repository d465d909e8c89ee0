// The export of a capsule, unchanged, as a file set: the movie data under
// the user's name, the index data (".ssx"), the tape record (".sdb") and
// a scene index header (".scx") beside it. The four are written as working
// files and put in place together once all of them are whole.
#include "shelfview/lib/capsule_workers.h"

#include "shelfview/lib/open_capsule.h"
#include "shelfview/lib/worker_rules.h"

#include "lookup/qualtab/qualtab.h"

#include <array>
#include <vector>

namespace shelfview {

namespace {

constexpr size_t CapsuleHeaderBytes = 328;
constexpr size_t SceneRateOffset = 48;
constexpr uint32_t Mpeg1MuxRate = 1411200;
constexpr DWORD ReadEndCode = 2005;

} // namespace

CCapsuleWorkers::CCapsuleWorkers(CTapeApi &A, WorkerDb &D, ProgressFactory P)
    : Api(A), Db(D), Factory(std::move(P)) {}

WorkerDb &WorkerDb::real() {
  static WorkerDb Real;
  return Real;
}

// Callers always get an object: without a factory, or when it returns null, a plain WorkerProgress
// takes its place.
std::unique_ptr<WorkerProgress> CCapsuleWorkers::MakeProgress(UINT Caption) {
  std::unique_ptr<WorkerProgress> Progress = Factory ? Factory(Caption) : nullptr;
  if (!Progress)
    Progress = std::make_unique<WorkerProgress>();
  return Progress;
}

// The byte count decides before the code does: 2005 with 4096 bytes is still data, and a following
// read with 0 bytes is the end. A result of 0 without bytes also counts as the end, or the copy
// loop would go on reading nothing.
CCapsuleWorkers::ReadKind CCapsuleWorkers::ClassifyRead(DWORD Result, ULONGLONG Count) {
  if (Count > 0 && (Result == 0 || Result == ReadEndCode))
    return ReadKind::Data;
  if (Result == ReadEndCode || Result == 0)
    return ReadKind::End;
  return ReadKind::Failed;
}

bool CCapsuleWorkers::ExportFileSet(DWORD TapeID, const std::string &Target) {
  // The size rule is asked before the capsule is opened or a working file made, so a refusal
  // leaves nothing to undo.
  if (SizeRuleRefuses(Api.GetTapeSize(TapeID), Target))
    return false;
  const TargetPath Path = SplitTargetPath(Target);
  OpenCapsule Tape(Db, Window());
  if (const DWORD Result = Tape.Open(TapeID, 0)) {
    Api.ShowDatabaseError(int32_t(Result), nullptr, nullptr);
    return false;
  }
  const bool Mpeg1 = QualtabGetMPEGType(int(Tape->Quality)) == 1;
  const std::string Name = Tape->Name ? Tape->Name : "";
  std::vector<uint8_t> Block(kWorkerBlockBytes);
  std::unique_ptr<WorkerProgress> Progress = MakeProgress(worker_text::ExportCaption);
  Progress->Create();
  const uint64_t Base = Api.GetTapeSize(TapeID);

  OutputFile Movie, Index, Record, Scenes;
  // A failure shows its text and cancels; the loops then run out.
  const auto systemFailure = [&] {
    ShowSystemError(GetLastError());
    Progress->Cancel();
  };
  const auto databaseFailure = [&](DWORD Code) {
    Api.ShowDatabaseError(int32_t(Code), nullptr, nullptr);
    Progress->Cancel();
  };

  // The free-space test runs only when both files could be created; if the movie file fails, the
  // index file is not tried.
  if (!Movie.Create(Target) || !Index.Create(Path.with("ssx")))
    systemFailure();
  else if (FreeSpaceRefuses(uint64_t(Tape->MovieSize) + uint64_t(Tape->IndexInfoSize), Path, Name))
    Progress->Cancel();

  uint64_t Written = 0;
  // Written is shared by both calls, so the percentage runs on from the movie data into the index
  // data. A call made after a cancel reads nothing.
  const auto copyPart = [&](bool MovieData, OutputFile &To) {
    while (!Progress->IsCancelled()) {
      ULONGLONG Got = 0;
      const DWORD Result = MovieData ? Db.ReadMovieData(Window(), Block.data(), DWORD(Block.size()), &Got, Tape.get())
                                     : Db.ReadIndexInfoData(Window(), Block.data(), DWORD(Block.size()), &Got, Tape.get());
      const ReadKind Kind = ClassifyRead(Result, Got);
      if (Kind == ReadKind::Failed) {
        databaseFailure(Result);
        break;
      }
      if (Kind == ReadKind::End)
        break;
      if (!To.Write(Block.data(), uint32_t(Got))) {
        systemFailure();
        break;
      }
      Written += Got;
      Progress->SetPos(ProgressPercent(Written, Base));
    }
  };
  copyPart(true, Movie);
  copyPart(false, Index);

  if (!Progress->IsCancelled()) {
    const std::string RecordPath = Path.with("sdb");
    // The database call writes this file itself, so Record adopts its path and creates nothing.
    // Adopting first means a record that fails halfway still goes with the object.
    Record.Adopt(RecordPath);
    if (const DWORD Result = Db.SaveTapeDBFile(Window(), Name.c_str(), uint64_t(Tape->MovieSize),
                                               uint64_t(Tape->IndexInfoSize), TapeID,
                                               WorkingPathOf(RecordPath).c_str()))
      databaseFailure(Result);
  }
  if (!Progress->IsCancelled()) {
    std::array<uint8_t, CapsuleHeaderBytes> Header{};
    // All 328 bytes must arrive. A short read that reports 0 or 2005 names no error of its own, so
    // it is shown as 2006. The seek before the read is needed because copyPart() has read the
    // index data to its end.
    ULONGLONG Got = 0;
    if (!Scenes.Create(Path.with("scx"))) {
      systemFailure();
    } else if (const DWORD Result = Db.SeekIndexInfo(Window(), 0, Tape.get())) {
      databaseFailure(Result);
    } else if (const DWORD Read = Db.ReadIndexInfoData(Window(), Header.data(), DWORD(Header.size()), &Got, Tape.get());
               ClassifyRead(Read, Got) == ReadKind::Failed || Got != Header.size()) {
      // A header that was not read whole is not written from.
      databaseFailure(Read != 0 && Read != ReadEndCode ? Read : DWORD(2006));
    } else {
      std::array<uint8_t, 324> SceneHeader = CTapeApi::SceneIndexHeaderOf(Header.data(), false);
      // For MPEG-1 the rate goes in at bytes 48 to 51, lowest byte first: 1411200 is 0x158880,
      // stored as 80 88 15 00.
      if (Mpeg1)
        for (int I = 0; I < 4; ++I)
          SceneHeader[SceneRateOffset + size_t(I)] = uint8_t(Mpeg1MuxRate >> (8 * I));
      if (!Scenes.Write(SceneHeader.data(), uint32_t(SceneHeader.size())))
        systemFailure();
    }
  }
  // Nothing below needs the capsule, so it is closed here for success and cancel alike, before a
  // file is committed.
  Tape.Close();

  if (Progress->IsCancelled())
    return false; // the working files go with their objects
  for (OutputFile *File : {&Movie, &Index, &Record, &Scenes})
    if (!File->Commit()) {
      ShowSystemError(GetLastError());
      return false;
    }
  return true;
}

} // namespace shelfview

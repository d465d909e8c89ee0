// The copy of a capsule into a cabinet, a local one or that of a mounted
// removable library: a new capsule that takes the source's movie and index
// data byte for byte and its channel, caption, memo, recording date and
// length. The new capsule is deleted again on every failure and cancel.
#include "shelfview/lib/capsule_workers.h"

#include "shelfview/lib/open_capsule.h"
#include "shelfview/lib/worker_rules.h"

#include "platform/kernel/kernel.h"

#include <vector>

namespace shelfview {

namespace {

constexpr const char *NewCapsuleCreator = "Reelbrowse";
// The two creation failures whose report also gets the cabinet's name as detail.
constexpr DWORD MediumFull = 13018, NoTapeFile = 13020;

} // namespace

// A letter 'E' gives "E:". CopyToCabinet takes the empty answer to mean a local cabinet.
std::string CCapsuleWorkers::RemovableDriveOf(DWORD Cabinet) {
  char Letter = 0;
  if (Db.TapelibIDToDriveName(Cabinet, &Letter) != 0 || Letter == 0)
    return {};
  return std::string(1, Letter) + ":";
}

// Swaps the extension of the capsule's database path for ".scx". A dot counts only after the last
// separator: "E:\lib.1\0012" becomes "E:\lib.1\0012.scx" and not "E:\lib.scx".
std::string CCapsuleWorkers::SceneIndexPathOf(DWORD TapeID) {
  char Path[MAX_PATH + 1] = "";
  if (Db.TapeIDToSDBPath(TapeID, Path) != 0 || Path[0] == 0)
    return {};
  std::string Scx = Path;
  const size_t Dot = Scx.rfind('.');
  const size_t Slash = Scx.find_last_of("\\/");
  if (Dot != std::string::npos && (Slash == std::string::npos || Dot > Slash))
    Scx.erase(Dot);
  return Scx + ".scx";
}

int CCapsuleWorkers::CopyToCabinet(DWORD Source, DWORD Cabinet, const std::string &Name, bool Convert, int) {
  // A converting copy is handed over whole, before any progress window or capsule is made; with no
  // converter attached the answer is 0.
  if (Convert)
    return Converted ? Converted(Source, Cabinet, Name) : 0;
  int Result = 1;
  const std::string Drive = RemovableDriveOf(Cabinet);
  const bool Removable = !Drive.empty();
  std::unique_ptr<WorkerProgress> Progress = MakeProgress(worker_text::CopyCaption);
  Progress->Create();
  // Ends the run on a database code: cancelling makes the later steps skip themselves, and Result
  // 0 has the new capsule removed at the end.
  const auto databaseFailure = [&](DWORD Code, const char *Subject, const char *Detail) {
    Progress->Cancel();
    Api.ShowDatabaseError(int32_t(Code), Subject, Detail);
    Result = 0;
  };

  uint64_t MovieSize = 0, IndexSize = 0;
  DWORD Quality = 0;
  {
    TapeRecord Light(Db, Window());
    // Success without a record is reported as 1008. Returning straight away is fine here because
    // no capsule has been created yet.
    if (const DWORD Code = Db.GetTapeInfoLight(Window(), Source, Light.out()); Code != 0 || !Light) {
      Api.ShowDatabaseError(int32_t(Code ? Code : 1008), nullptr, nullptr);
      return 0;
    }
    MovieSize = uint64_t(Light->MovieSize);
    IndexSize = uint64_t(Light->IndexInfoSize);
    Quality = Light->Quality;
  }
  const uint64_t Total = MovieSize + IndexSize;

  // Stays 0 until a create call fills it in, which tells the cleanup below whether there is a
  // capsule to delete.
  DWORD NewTape = 0;
  // A removable library is told both sizes and the source at creation; a local cabinet gets
  // neither, only the creator's name and the quality.
  const DWORD Created = Removable ? Db.CreateExternalTape(Window(), &NewTape, Name.c_str(), Drive.c_str(), Quality,
                                                          MovieSize, IndexSize, Source)
                                  : Db.CreateTape(Window(), &NewTape, Name.c_str(), Cabinet, NewCapsuleCreator, 0,
                                                  Quality);
  if (Created == MediumFull || Created == NoTapeFile) {
    databaseFailure(Created, Name.c_str(), Api.GetCabinetName(Cabinet, false).c_str());
  } else if (Created != 0) {
    databaseFailure(Created, Name.c_str(), nullptr);
  } else {
    OpenCapsule To(Db, Window()), From(Db, Window());
    // The new capsule is opened first (1), then the source (0). If the first fails, the source is
    // not tried and the first code is the one reported.
    DWORD Opened = To.Open(NewTape, 1);
    if (Opened == 0)
      Opened = From.Open(Source, 0);
    if (Opened != 0)
      databaseFailure(Opened, nullptr, nullptr);
    std::vector<uint8_t> Block(kWorkerBlockBytes);
    const int64_t Started = WorkerClockSeconds();
    uint64_t Done = 0;
    // Copies one of the two data streams block by block. Done runs on across both calls: with 900
    // bytes of movie and 100 of index, the index part starts at 900 of 1000.
    const auto copyPart = [&](bool MovieData) {
      while (!Progress->IsCancelled()) {
        ULONGLONG Got = 0;
        const DWORD Read = MovieData ? Db.ReadMovieData(Window(), Block.data(), DWORD(Block.size()), &Got, From.get())
                                     : Db.ReadIndexInfoData(Window(), Block.data(), DWORD(Block.size()), &Got, From.get());
        const ReadKind Kind = ClassifyRead(Read, Got);
        if (Kind == ReadKind::Failed) {
          databaseFailure(Read, nullptr, nullptr);
          break;
        }
        if (Kind == ReadKind::End)
          break;
        ULONGLONG Put = 0;
        DWORD Wrote = MovieData ? Db.WriteMovieData(Window(), Block.data(), DWORD(Got), &Put, To.get())
                                : Db.WriteIndexInfoData(Window(), Block.data(), DWORD(Got), &Put, To.get());
        // A write that reports success but took fewer bytes than were read counts as a failure,
        // with a code chosen for the kind of data.
        if (Wrote == 0 && Put != Got)
          Wrote = MovieData ? 10005 : 2003;
        if (Wrote != 0) {
          databaseFailure(Wrote, nullptr, nullptr);
          break;
        }
        Done += Got;
        Progress->ShowRemaining(RemainingSeconds(WorkerClockSeconds() - Started, Total, Done));
        Progress->SetPos(ProgressPercent(Done, Total));
      }
    };
    if (Opened == 0) {
      // When the movie part fails or is cancelled, the index part's loop ends before its first
      // read.
      copyPart(true);
      copyPart(false);
      // The scene index of a removable library is made only for a copy that
      // stays; it is taken from the source, which the copy matches byte for
      // byte.
      if (Removable && !Progress->IsCancelled()) {
        const std::string Scx = SceneIndexPathOf(NewTape);
        if (Scx.empty() || !Api.WriteSceneIndexHeader(Scx, From.get(), false)) {
          Progress->Cancel();
          Result = 0;
        }
      }
      // A failed close fails the copy too. After a cancel its code is not shown, since the capsule
      // is going to be deleted anyway.
      if (const DWORD Closed = To.Close(); Closed != 0 && !Progress->IsCancelled())
        databaseFailure(Closed, nullptr, nullptr);
      if (!Progress->IsCancelled()) {
        TapeRecord Full(Db, Window());
        if (Db.GetTapeInfo(Window(), Source, Full.out()) == 0 && Full) {
          // Written only once the data is complete and the new capsule closed. A null caption or
          // memo is stored as an empty string.
          Db.SetTapeSource(Window(), NewTape, Full->Channel, Full->Caption ? Full->Caption : "");
          Db.SetTapeMemo(Window(), NewTape, Full->Memo ? Full->Memo : "");
          Db.SetTapeRecordDate(Window(), NewTape, Full->RecordDate);
          Db.SetTapeLength(Window(), NewTape, Full->Length);
        }
      }
    }
  }
  // A cancel by the user does not pass through databaseFailure, so Result may still be 1 here.
  if (Progress->IsCancelled())
    Result = 0;
  // Both OpenCapsule objects are already destroyed at this point. The scene index path is fetched
  // before the delete, because it is looked up through the capsule's ID.
  if (Result == 0 && NewTape != 0) {
    // The scene index goes with its capsule (the database leaves it).
    const std::string Scx = Removable ? SceneIndexPathOf(NewTape) : std::string();
    Api.DeleteCapsule(NewTape, false, false);
    if (!Scx.empty())
      DeleteFile(Scx.c_str());
  }
  return Result;
}

} // namespace shelfview

// The converting export and copy: set-up, the engine's sinks and the
// finishing steps that give the new index, record and scene header their
// MPEG-1 values.
#include "shelfview/transcode/mpeg1_workers.h"

#include "shelfview/lib/explorer_text.h"
#include "shelfview/lib/open_capsule.h"
#include "shelfview/lib/tape_api.h"
#include "shelfview/lib/worker_rules.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/kernel.h"

#include <array>
#include <cstring>

namespace shelfview {

namespace {

// Converts a capsule to MPEG-1, either into a set of files or into a new capsule of a cabinet.
// Both workers read the source's figures, prepare a transcoder and a progress, and let Mpeg1Engine
// pump the data through sink lambdas that write the stream and the index records. The progress is
// the shared state: a failure after its creation cancels it, and the later steps run only while it
// is not cancelled. The index header needs the record count, so it gets its final values after the
// engine has run. Only then is the result committed or kept.
constexpr size_t CapsuleHeaderBytes = 328;
constexpr DWORD ConvertedQuality = 2;
constexpr const char *NewCapsuleCreator = "Reelbrowse";
constexpr DWORD MediumFull = 13018, NoTapeFile = 13020;

// Low byte first, and bits above 16 are dropped: 352 is 0x160 and becomes 60 01.
void put16(uint8_t *P, uint32_t V) {
  P[0] = uint8_t(V);
  P[1] = uint8_t(V >> 8);
}
void put32(uint8_t *P, uint32_t V) {
  put16(P, V);
  put16(P + 2, V >> 16);
}

// The MPEG-1 figures both converting workers put into the capsule header.
void setMpeg1Header(uint8_t *H, uint32_t Records) {
  // The record count stands in three places that must agree. The values below are constants,
  // whatever the source was. Bytes not set here keep what the caller loaded, so the source's
  // header must be in H first.
  put32(H + 16, Records);
  put32(H + 20, Records);
  put32(H + 28, Records);
  put16(H + 48, 352);
  put16(H + 50, 240);
  put32(H + 52, 1411000);
  put32(H + 56, 1151929);
  put32(H + 60, 224000);
  H[64] = 0;
  H[65] = 2;
}

// Whether a capsule of Quality holds 625-line pictures, which sets the
// target's frame rate and group length. Told by the quality's picture
// height (288 or 576 lines); the colour-standard code is 1 for the suite's
// 525-line qualities too, so it cannot tell.
bool lines625Of(uint32_t Quality) {
  int Height = 0, Width = 0;
  // The height test matters: 0 % 288 is 0, so a quality without a height would otherwise count as
  // 625-line.
  if (QualtabGetImageSize(&Height, &Width, int(Quality)) < 0 || Height <= 0)
    return false;
  // 576 and 288 leave no remainder; 480 leaves 192 and 240 leaves 240, so those give false.
  return Height % 288 == 0;
}

// Multiplies before dividing, so that the part below a whole second is kept; the product is formed
// in 64 bits.
uint32_t lengthOfMpeg1(uint64_t Bytes) { return uint32_t(Bytes * 1000 / kMpeg1ByteRate); }

// The index records of a converted copy while it runs: a file of a unique
// name, deleted when the object goes.
class RecordScratch {
public:
  ~RecordScratch() {
    // The handle goes first: the file is opened without sharing, so it could not be deleted while
    // open.
    if (Handle != INVALID_HANDLE_VALUE)
      CloseHandle(Handle);
    if (!Path.empty())
      DeleteFile(Path.c_str());
  }
  bool Create(const std::string &Folder) {
    char Name[MAX_PATH + 1] = "";
    // With 0 as its number, GetTempFileName picks an unused name and creates the file itself,
    // which is why the CreateFile below must accept an existing one.
    if (Folder.empty() || GetTempFileName(Folder.c_str(), "Ssx", 0, Name) == 0)
      return false;
    // Kept before the open, so that the destructor deletes the file even when the open fails.
    Path = Name;
    Handle = CreateFile(Path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    return Handle != INVALID_HANDLE_VALUE;
  }
  HANDLE get() const { return Handle; }
  const std::string &path() const { return Path; }

private:
  HANDLE Handle = INVALID_HANDLE_VALUE;
  std::string Path;
};

} // namespace

CMpeg1Workers::CMpeg1Workers(CTapeApi &A, WorkerDb &D, ProgressFactory P, Parts W)
    : CCapsuleWorkers(A, D, std::move(P)), With(std::move(W)) {
  if (!With.Transcoder)
    With.Transcoder = realTranscoderFactory();
  // The hook holds this object's address, so it may be called only while the object lives and
  // stays in place.
  SetConvertedCopy([this](DWORD Source, DWORD Cabinet, const std::string &Name) {
    return CopyToCabinetAsMpeg1(Source, Cabinet, Name);
  });
}

std::unique_ptr<ConversionTranscoder> CMpeg1Workers::MakeTranscoder() { return With.Transcoder(); }

uint32_t CMpeg1Workers::SourceWidthOf(uint32_t Quality) const {
  int Height = 0, Width = 0;
  // The table hands out the height before the width. An unknown quality gives the width 0.
  if (QualtabGetImageSize(&Height, &Width, int(Quality)) < 0 || Width <= 0)
    return 0;
  return uint32_t(Width);
}

std::string CMpeg1Workers::TemporaryFolder() const {
  if (With.TemporaryFolder)
    return With.TemporaryFolder();
  char Base[MAX_PATH + 1] = "";
  if (SHGetFolderPath(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, Base) >= 0 && Base[0]) {
    std::string Folder = Base;
    bool Made = true;
    // CreateDirectory makes one level at a time, so each level is made in turn; one that already
    // exists counts as made. Any other error drops this folder and falls back to the system's
    // temporary one.
    for (const char *Level : {"Corvane Corporation", "Vidmora", "3.0"}) {
      Folder += std::string("\\") + Level;
      if (!CreateDirectory(Folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        Made = false;
        break;
      }
    }
    if (Made)
      return Folder;
  }
  char Temp[MAX_PATH + 1] = "";
  const DWORD Length = GetTempPath(sizeof Temp, Temp);
  // When the buffer is too small, GetTempPath returns the size it needs, so a result of sizeof
  // Temp or more is no path. The empty string then makes RecordScratch::Create fail.
  return Length > 0 && Length < sizeof Temp ? std::string(Temp) : std::string();
}

bool CMpeg1Workers::ExportMpeg1FileSet(DWORD TapeID, const std::string &Target) {
  CTimeSpanCheck Span(With.CheckTimeSpan);
  TapeEntry Entry;
  Api.FindTape(TapeID, Entry);
  const uint64_t Estimate = Mpeg1Estimate(Entry.Length);
  const bool Lines625 = lines625Of(Entry.Quality);
  // Asked before anything is opened or created, so a refusal has nothing to clean up.
  if (SizeRuleRefuses(Estimate, Target))
    return false;
  std::unique_ptr<ConversionTranscoder> Transcoder = MakeTranscoder();
  if (!Transcoder)
    return false;
  Transcoder->SetSourceWidth(Entry.TapeID ? SourceWidthOf(Entry.Quality) : 0);
  const TargetPath Path = SplitTargetPath(Target);
  OpenCapsule Tape(Db, Window());
  if (const DWORD Result = Tape.Open(TapeID, 0)) {
    Api.ShowDatabaseError(int32_t(Result), nullptr, nullptr);
    return false;
  }
  const std::string Name = Tape->Name ? Tape->Name : "";
  std::unique_ptr<WorkerProgress> Progress = MakeProgress(worker_text::ExportCaption);
  Progress->EnablePause();
  Progress->Create();
  // GetLastError is read before the progress is touched, since cancelling may make system calls
  // that replace the code.
  const auto systemFailure = [&] {
    ShowSystemError(GetLastError());
    Progress->Cancel();
  };
  const auto databaseFailure = [&](DWORD Code) {
    Progress->Cancel();
    Api.ShowDatabaseError(int32_t(Code), nullptr, nullptr);
  };

  OutputFile Movie, Index, Record, Scenes;
  std::array<uint8_t, CapsuleHeaderBytes> Header{};
  if (!Movie.Create(Target) || !Index.Create(Path.with("ssx"))) {
    systemFailure();
  } else if (FreeSpaceRefuses(Estimate + 2 * uint64_t(Tape->IndexInfoSize), Path, Name)) {
    // The room asked for is the estimated stream plus twice the source's index. Cancelling is
    // enough to stop: every later step tests the progress.
    Progress->Cancel();
  } else {
    ULONGLONG Got = 0;
    // Reads the source's header and so leaves the index read position at 328, where the engine
    // expects it; SeekIndexFirst therefore stays false in this worker.
    const DWORD Read = Db.ReadIndexInfoData(Window(), Header.data(), DWORD(Header.size()), &Got, Tape.get());
    if (ClassifyRead(Read, Got) == ReadKind::Failed || Got != Header.size())
      databaseFailure(Read != 0 && Read != 2005 ? Read : DWORD(2006));
    else if (!Index.Write(Header.data(), uint32_t(Header.size())))
      systemFailure();
  }

  uint64_t Total = 0;
  uint32_t Records = 0;
  if (!Progress->IsCancelled()) {
    Mpeg1Engine::Setup S;
    S.Db = &Db;
    S.Api = &Api;
    S.Window = Window();
    S.Source = Tape.get();
    S.Transcoder = Transcoder.get();
    S.Progress = Progress.get();
    S.Estimate = Estimate;
    S.Lines625 = Lines625;
    // Only shows the message; returning false makes the engine cancel the progress.
    S.WriteOutput = [&](const uint8_t *Bytes, uint32_t Size) {
      if (Movie.Write(Bytes, Size))
        return true;
      ShowSystemError(GetLastError());
      return false;
    };
    S.WriteRecord = [&](const uint8_t *Bytes, uint32_t Size) { Index.Write(Bytes, Size); };
    // Copied, not moved: the worker object may run another conversion later.
    S.Thumbnail = With.Thumbnail;
    S.Trace = With.Trace;
    Mpeg1Engine Engine(std::move(S));
    // The result is not needed here, because a failed run has cancelled the progress, which is
    // tested below.
    Engine.Run();
    Total = Engine.OutputTotal();
    Records = Engine.RecordCount();
  }
  Movie.Close();

  if (!Progress->IsCancelled()) {
    const std::string RecordPath = WorkingPathOf(Path.with("sdb"));
    // This file is written by the database calls under its working path, so the object only adopts
    // it for the commit.
    Record.Adopt(Path.with("sdb"));
    // Ten records, for example, give 10 * 7220 + 328 = 72528 bytes.
    const uint64_t NewIndexSize = uint64_t(Records) * kIndexRecordBytes + CapsuleHeaderBytes;
    TapeRecord Saved(Db, Window());
    // The record file is written twice. The first pass saves the source's record, which is read
    // back into Saved as an editable copy; length and quality are then changed and the second pass
    // writes it to the same path with the converted sizes.
    if (const DWORD R = Db.SaveTapeDBFile(Window(), Name.c_str(), uint64_t(Tape->MovieSize),
                                          uint64_t(Tape->IndexInfoSize), TapeID, RecordPath.c_str())) {
      databaseFailure(R);
    } else if (const DWORD R2 = Db.GetTapeInfoFromFile(Window(), RecordPath.c_str(), Saved.out()); R2 || !Saved) {
      databaseFailure(R2 ? R2 : DWORD(7021));
    } else {
      Saved->Length = lengthOfMpeg1(Total);
      Saved->Quality = ConvertedQuality;
      if (const DWORD R3 = Db.SaveVTapeDBFile(Window(), Api.GetCapsuleName(TapeID).c_str(), Total, NewIndexSize,
                                              Saved.get(), RecordPath.c_str()))
        databaseFailure(R3);
    }
  }
  if (!Progress->IsCancelled()) {
    Scenes.Adopt(Path.with("scx"));
    // Reads from the open source capsule, so it must come before Tape.Close.
    if (!Api.WriteSceneIndexHeader(WorkingPathOf(Path.with("scx")), Tape.get(), true))
      Progress->Cancel();
  }
  if (!Progress->IsCancelled()) {
    // Header still holds the source's bytes from the first read; only the converted values are
    // replaced. The two settings after this call belong to the export; the copy sets offsets 24
    // and 41 instead.
    setMpeg1Header(Header.data(), Records);
    Header[40] = 2;
    put32(Header.data() + 44, 0);
    // Back to the start: exactly the 328 bytes written at the beginning are replaced, and the
    // records behind them stay.
    if (!Index.Seek(0) || !Index.Write(Header.data(), uint32_t(Header.size())))
      systemFailure();
  }
  Index.Close();
  Tape.Close();

  if (Progress->IsCancelled())
    return false;
  // The only place where files are committed, so a cancelled export never gets this far.
  for (OutputFile *File : {&Movie, &Index, &Record, &Scenes})
    if (!File->Commit()) {
      ShowSystemError(GetLastError());
      return false;
    }
  return true;
}

int CMpeg1Workers::CopyToCabinetAsMpeg1(DWORD Source, DWORD Cabinet, const std::string &Name) {
  CTimeSpanCheck Span(With.CheckTimeSpan);
  RecordScratch Scratch;
  // Made before the progress and the new capsule, so that a missing folder ends the copy with
  // nothing to undo.
  if (!Scratch.Create(TemporaryFolder()))
    return 0;
  std::unique_ptr<ConversionTranscoder> Transcoder = MakeTranscoder();
  if (!Transcoder)
    return 0;
  int Result = 1;
  const std::string Drive = RemovableDriveOf(Cabinet);
  const bool Removable = !Drive.empty();
  std::unique_ptr<WorkerProgress> Progress = MakeProgress(worker_text::CopyCaption);
  Progress->EnablePause();
  Progress->Create();
  const auto databaseFailure = [&](DWORD Code, const char *Subject, const char *Detail) {
    Progress->Cancel();
    Api.ShowDatabaseError(int32_t(Code), Subject, Detail);
    Result = 0;
  };

  uint64_t MovieSize = 0, IndexSize = 0, Estimate = 0;
  bool Lines625 = false;
  {
    TapeRecord Light(Db, Window());
    // No capsule exists yet, so this failure can return at once instead of passing through the
    // clean-up at the end. A success code without a record is shown as 1008.
    if (const DWORD Code = Db.GetTapeInfoLight(Window(), Source, Light.out()); Code != 0 || !Light) {
      Api.ShowDatabaseError(int32_t(Code ? Code : 1008), nullptr, nullptr);
      return 0;
    }
    MovieSize = uint64_t(Light->MovieSize);
    IndexSize = uint64_t(Light->IndexInfoSize);
    Estimate = Mpeg1Estimate(Light->Length);
    Lines625 = lines625Of(Light->Quality);
    Transcoder->SetSourceWidth(SourceWidthOf(Light->Quality));
  }
  const uint64_t Total = MovieSize + IndexSize;

  // Stays 0 until a capsule is created; the clean-up at the end relies on that to know whether
  // there is one to delete.
  DWORD NewTape = 0;
  const DWORD Created = Removable ? Db.CreateExternalTape(Window(), &NewTape, Name.c_str(), Drive.c_str(),
                                                          ConvertedQuality, Estimate, 2 * IndexSize, Source)
                                  : Db.CreateTape(Window(), &NewTape, Name.c_str(), Cabinet, NewCapsuleCreator, 0,
                                                  ConvertedQuality);
  uint64_t Output = 0;
  if (Created == MediumFull || Created == NoTapeFile) {
    // For these two codes the message names the cabinet as well as the capsule.
    databaseFailure(Created, Name.c_str(), Api.GetCabinetName(Cabinet, false).c_str());
  } else if (Created != 0) {
    databaseFailure(Created, Name.c_str(), nullptr);
  } else {
    // Both live only in this block, so they are gone before the clean-up below deletes the new
    // capsule.
    OpenCapsule To(Db, Window()), From(Db, Window());
    DWORD Opened = To.Open(NewTape, 1);
    if (Opened == 0)
      Opened = From.Open(Source, 0);
    if (Opened != 0)
      databaseFailure(Opened, nullptr, nullptr);
    if (Opened == 0) {
      Mpeg1Engine::Setup S;
      S.Db = &Db;
      S.Api = &Api;
      S.Window = Window();
      S.Source = From.get();
      S.Transcoder = Transcoder.get();
      S.Progress = Progress.get();
      S.Estimate = Estimate;
      S.Lines625 = Lines625;
      // Unlike the export, this worker has not read the header yet, so the engine must step over
      // it.
      S.SeekIndexFirst = true;
      S.WriteOutput = [&](const uint8_t *Bytes, uint32_t Size) {
        ULONGLONG Put = 0;
        DWORD Code = Db.WriteMovieData(Window(), Bytes, Size, &Put, To.get());
        // A short write with code 0 is a failure too: 65000 of 65536 bytes put gives 10005.
        if (Code == 0 && Put != Size)
          Code = 10005;
        if (Code == 0)
          return true;
        Api.ShowDatabaseError(int32_t(Code), nullptr, nullptr);
        Result = 0;
        return false;
      };
      // The records wait in the scratch file because the target's index is written front to back
      // and its header, which needs their final count, comes first.
      S.WriteRecord = [&](const uint8_t *Bytes, uint32_t Size) {
        DWORD Written = 0;
        WriteFile(Scratch.get(), Bytes, Size, &Written, nullptr);
      };
      S.Thumbnail = With.Thumbnail;
      S.Trace = With.Trace;
      Mpeg1Engine Engine(std::move(S));
      Engine.Run();
      Output = Engine.OutputTotal();
      const uint32_t Records = Engine.RecordCount();

      if (!Progress->IsCancelled()) {
        std::array<uint8_t, CapsuleHeaderBytes> Header{};
        ULONGLONG Got = 0;
        LARGE_INTEGER Start{};
        DWORD Read = 0;
        // The engine's writes left the file pointer at the end, so without this the loop below
        // would read nothing.
        if (!SetFilePointerEx(Scratch.get(), Start, nullptr, FILE_BEGIN)) {
          Progress->Cancel();
          ShowSystemError(GetLastError());
          Result = 0;
        } else if (const DWORD Seek = Db.SeekIndexInfo(Window(), 0, From.get())) {
          databaseFailure(Seek, nullptr, nullptr);
        } else if (Read = Db.ReadIndexInfoData(Window(), Header.data(), DWORD(Header.size()), &Got, From.get());
                   ClassifyRead(Read, Got) == ReadKind::Failed || Got != Header.size()) {
          databaseFailure(Read != 0 && Read != 2005 ? Read : DWORD(2006), nullptr, nullptr);
        } else {
          setMpeg1Header(Header.data(), Records);
          put32(Header.data() + 24, 0);
          Header[41] = 0;
          ULONGLONG Put = 0;
          if (const DWORD W = Db.WriteIndexInfoData(Window(), Header.data(), DWORD(Header.size()), &Put, To.get()))
            databaseFailure(W, nullptr, nullptr);
        }
        std::vector<uint8_t> Block(kWorkerBlockBytes);
        const int64_t Started = WorkerClockSeconds();
        uint64_t Copied = 0;
        // Appends the records behind the header just written. After a failure above the progress
        // is cancelled and the loop does not start; a read of 0 bytes is the end of the scratch
        // file.
        while (!Progress->IsCancelled()) {
          DWORD Got32 = 0;
          if (!ReadFile(Scratch.get(), Block.data(), DWORD(Block.size()), &Got32, nullptr)) {
            Progress->Cancel();
            ShowSystemError(GetLastError());
            Result = 0;
            break;
          }
          if (Got32 == 0)
            break;
          ULONGLONG Put = 0;
          DWORD W = Db.WriteIndexInfoData(Window(), Block.data(), Got32, &Put, To.get());
          if (W == 0 && Put != Got32)
            W = 2003;
          if (W != 0) {
            databaseFailure(W, nullptr, nullptr);
            break;
          }
          Copied += Got32;
          Progress->ShowRemaining(RemainingSeconds(WorkerClockSeconds() - Started, Total, Copied));
          Progress->SetPos(ProgressPercent(Copied, Total));
        }
      }
      if (Removable && !Progress->IsCancelled()) {
        // Only a capsule on a removable drive gets its scene index file here. An empty path counts
        // as a failure.
        const std::string Scx = SceneIndexPathOf(NewTape);
        if (Scx.empty() || !Api.WriteSceneIndexHeader(Scx, From.get(), true)) {
          Progress->Cancel();
          Result = 0;
        }
      }
      // Closed by hand, not by the destructor, so that its result can be examined. After an
      // earlier failure the code is ignored, and the user sees no second message.
      if (const DWORD Closed = To.Close(); Closed != 0 && !Progress->IsCancelled())
        databaseFailure(Closed, nullptr, nullptr);
      if (!Progress->IsCancelled()) {
        TapeRecord Full(Db, Window());
        // Source details are carried over as far as they can be read; a failure here does not undo
        // the copy. Null texts become empty ones.
        if (Db.GetTapeInfo(Window(), Source, Full.out()) == 0 && Full) {
          Db.SetTapeSource(Window(), NewTape, Full->Channel, Full->Caption ? Full->Caption : "");
          Db.SetTapeMemo(Window(), NewTape, Full->Memo ? Full->Memo : "");
          Db.SetTapeRecordDate(Window(), NewTape, Full->RecordDate);
        }
        // Set outside the block above, since it comes from the converted bytes and not from the
        // source's record.
        Db.SetTapeLength(Window(), NewTape, lengthOfMpeg1(Output));
      }
    }
  }
  // Catches the cases that cancel without touching Result, such as a failure inside the engine.
  if (Progress->IsCancelled())
    Result = 0;
  if (Result == 0 && NewTape != 0) {
    // The path is derived from the new capsule's number, so it is fetched before that capsule is
    // deleted.
    const std::string Scx = Removable ? SceneIndexPathOf(NewTape) : std::string();
    Api.DeleteCapsule(NewTape, false, false);
    if (!Scx.empty())
      DeleteFile(Scx.c_str());
  }
  return Result;
}

} // namespace shelfview

// Closing a tape. A write close gives pre-allocated space back (each file is
// cut to the data written; files without data are deleted), stamps the final
// sizes, the length and the status into the record, puts the tape's UID into
// the index header and rewrites the record file. A read close takes the
// handle's counts back out of the record.
#include "vaultdb/tapes/tape_open.h"

#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/capsule_uid.h"
#include "vaultdb/tapes/data_files.h"
#include "vaultdb/tapes/disk_space.h"
#include "vaultdb/tapes/record_file.h"
#include "vaultdb/tapes/tape_forward.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_table.h"
#include "vaultdb/tapes/tape_writers.h"
#include "vaultdb/tapes/writer_progress.h"
#include "vaultdb/tapes/tape_update.h"
#include "vaultdb/vaultdb.h"

#include <cstring>
#include <string>
#include <strings.h>

namespace vaultdb {

// The widest values the record's columns hold; a value beyond is stored as
// the column's largest rather than widening the record.
static constexpr int64_t SizeColumnMax = 99999999999LL;        // 11 digits
static constexpr int64_t AssignedColumnMax = 999999999999LL;   // 12 digits
static constexpr int64_t LengthColumnMax = 999999999LL;        // 9 digits of milliseconds

static int64_t clampTo(int64_t Value, int64_t Max) { return Value < 0 ? 0 : Value > Max ? Max : Value; }

// The header of a new recording's index data carries no UID until the
// close writes the tape's into it.
static void stampUidIntoIndex(const TapeInfo &Tape) {
  if (!Tape.IndexFiles || !Tape.IndexFiles->Path[0] || !isGuidText(Tape.UID))
    return;
  std::string Present;
  if (readCapsuleHeaderUid(Tape.IndexFiles->Path, Present) == 0)
    return;
  writeCapsuleHeaderUid(Tape.IndexFiles->Path, Tape.UID);
}

// What a write close stamps into both copies of the tape's record.
struct ClosedRecording {
  bool Movie = true;
  int64_t MovieBytes = 0, IndexBytes = 0;
  int32_t LengthMs = 0; // movie tapes only
  char OpenState = ' '; // the record's state when the tape was opened
  bool Damaged = false;
};

static void stampClose(const ClosedRecording &Closed, TapeFields &Fields) {
  Fields.MovieSize = clampTo(Closed.MovieBytes, SizeColumnMax);
  Fields.IndexSize = clampTo(Closed.IndexBytes, SizeColumnMax);
  if (Closed.Movie)
    Fields.Length = Closed.LengthMs;
  // The writer's stamp ('W') is undone: the record gets back what it held
  // when the tape was opened.
  Fields.cStatus = Closed.OpenState;
  Fields.AssignedTotalMovieSize = clampTo(Closed.MovieBytes, AssignedColumnMax);
  Fields.AssignedTotalIndexInfoSize = clampTo(Closed.IndexBytes, AssignedColumnMax);
  Fields.Status = Closed.Damaged || Fields.Status == 9 ? 9 : 0;
}

// The record file gets the record as the close will leave it, before the
// table does. False when it could not be rewritten.
static bool rewriteRecordFile(HWND Window, uint32_t TapeID, const ClosedRecording &Closed) {
  TapeInfo *Fresh = nullptr;
  {
    TableLockGuard Lock(LockTape);
    if (!Lock.Taken() || readTapeInfo(Window, TapeID, TapeReadDepth::Full, &Fresh) != 0)
      return false;
  }
  TapeFields Fields;
  tapeFieldsFromInfo(*Fresh, Fields);
  stampClose(Closed, Fields);
  Fresh->MovieBytes = Closed.MovieBytes;
  Fresh->IndexBytes = Closed.IndexBytes;
  Fresh->MovieSize = Fields.MovieSize;
  Fresh->IndexInfoSize = Fields.IndexSize;
  Fresh->Length = uint32_t(Fields.Length);
  Fresh->cStatus = Fields.cStatus;
  Fresh->assignedTotalMovieSize = Fields.AssignedTotalMovieSize;
  Fresh->assignedTotalIndexInfoSize = Fields.AssignedTotalIndexInfoSize;
  Fresh->Status = uint32_t(Fields.Status);
  std::string Path;
  bool Written = capsuleFilePath(Fresh->FolderID, Fresh->VideoCapsuleID, "SVD", Path) == 0 &&
                 _KavoWriteTapeRecordFile(Window, Path.c_str(), Fresh) == 0;
  freeTapeInfo(Fresh);
  return Written;
}

// Whether the tape a writer opened still stands in the tables: its slot
// used and holding it. True when that cannot be told (the close then goes
// on as usual).
static bool writtenTapeStands(TapeInfo &Tape) {
  if (Tape.IsLocal != 1)
    return true;
  if (Tape.WriterLost)
    return false;
  TableLockGuard Lock(LockTape);
  if (!Lock.Taken())
    return true;
  TapeTableHeader Header;
  TapeFields Fields;
  if (readTapeTableHeader(Header) != 0 || readTapeFields(Tape.ID, Fields) != 0)
    return true;
  return Header.Index[Tape.ID - 1] != TapeIndexFree && recordIsOpenTape(Fields, Tape);
}

// The close of a tape deleted while it was written: its files could not go
// with the delete while they were open here, so they go now, unless a tape
// made since owns a capsule of that name. Nothing is written into the
// tables, whose slot is free or another tape's.
static DWORD closeLost(HWND Window, TapeInfo *Tape) {
  _KavoTruncateDataFile(Window, Tape->MovieFiles, 0);
  _KavoTruncateDataFile(Window, Tape->IndexFiles, 0);
  for (KavoDataFile *Head : {Tape->MovieFiles, Tape->IndexFiles})
    for (KavoDataFile *Entry = Head; Entry; Entry = Entry->Next) {
      std::string Owned;
      const char *Extension = Head == Tape->MovieFiles ? "MPG" : "SSX";
      bool Taken = capsuleFilePath(Tape->FolderID, Tape->VideoCapsuleID, Extension, Owned) == 0 &&
                   strcasecmp(Owned.c_str(), Entry->Path) == 0;
      if (Entry->Path[0] && !Taken)
        removeDataFile(Entry->Path);
    }
  clearOwnTapeWriter(Tape->ID);
  endWriterProgress(Tape->ID);
  freeTapeInfo(Tape);
  return KAVO_E_FILE_WRITE;
}

// RecordFileWritten tells whether the record file could be rewritten.
static DWORD closeWriting(HWND Window, TapeInfo *Tape, bool &RecordFileWritten) {
  bool Movie = Tape->Type == 0;
  if (Movie && !writtenTapeStands(*Tape))
    return closeLost(Window, Tape);
  if (Movie) {
    _KavoTruncateDataFile(Window, Tape->MovieFiles, 1);
    _KavoTruncateDataFile(Window, Tape->IndexFiles, 1);
    _KavoRemoveDataFile(Window, &Tape->MovieFiles);
    _KavoRemoveDataFile(Window, &Tape->IndexFiles);
  } else {
    _KavoTruncateDataFile(Window, Tape->MovieFiles, 0);
  }
  uint32_t TapeID = Tape->ID;
  ClosedRecording Closed;
  Closed.Movie = Movie;
  Closed.MovieBytes = Tape->MovieBytes;
  Closed.IndexBytes = Tape->IndexBytes;
  int64_t Seconds = int64_t(nowSeconds()) - int64_t(Tape->OpenTime);
  Closed.LengthMs = int32_t(clampTo(Seconds * 1000, LengthColumnMax));
  Closed.OpenState = Tape->cStatus;
  Closed.Damaged = Tape->Status == 9;
  // The record file first, the table after it, as the attribute setters
  // do: a kill between the two leaves the table "being recorded", and the
  // start-up check repairs the tape from its files; the start-up work never
  // finds the file a step behind a closed recording and brings back its
  // older length.
  RecordFileWritten = rewriteRecordFile(Window, TapeID, Closed);
  DWORD Result = updateTapeRecordLocked(TapeID, [&](TapeFields &Fields) -> DWORD {
    stampClose(Closed, Fields);
    return KAVO_OK;
  });
  if (Movie)
    Tape->Length = uint32_t(Closed.LengthMs);
  if (Result == KAVO_OK)
    clearTapeWriter(TapeID);
  // Readers take the closed sizes from the record now.
  endWriterProgress(TapeID);
  if (Result == KAVO_OK && Movie)
    stampUidIntoIndex(*Tape);
  freeTapeInfo(Tape);
  return Result;
}

static DWORD closeReading(HWND Window, TapeInfo *Tape, DWORD Notice) {
  _KavoTruncateDataFile(Window, Tape->MovieFiles, 0);
  _KavoTruncateDataFile(Window, Tape->IndexFiles, 0);
  uint32_t TapeID = Tape->ID;
  bool CountedRead = Tape->Type == 0 && Tape->ReadCounter != 0;
  TapeInfo Identity{};
  Identity.FolderID = Tape->FolderID;
  Identity.VideoCapsuleID = Tape->VideoCapsuleID;
  freeTapeInfo(Tape);
  bool Gone = false;
  DWORD Result = updateTapeRecordLocked(TapeID, [&](TapeFields &Fields) -> DWORD {
    // A tape deleted while it was read has no counts to take back; its slot
    // is free or another tape's.
    if (!recordIsOpenTape(Fields, Identity)) {
      Gone = true;
      return KAVO_E_MISSING;
    }
    if (CountedRead)
      Fields.ReadCounter = Fields.ReadCounter > 0 ? Fields.ReadCounter - 1 : 0;
    uint32_t Counter = uint32_t(Fields.PlayCounter);
    if (Counter == 0)
      return KAVO_OK;
    if (Counter >> 8)
      Counter -= 256;
    if (Notice && (Counter & 0xFF))
      Counter -= 1;
    Fields.PlayCounter = (Counter >> 8) ? int32_t(Counter) : 0;
    return KAVO_OK;
  });
  return Gone ? DWORD(KAVO_OK) : Result;
}

} // namespace vaultdb

using namespace vaultdb;

DWORD _KavoCloseTapeCore(HWND Window, TapeInfo *Tape, DWORD Notice) {
  if (!Tape)
    return KAVO_OK;
  uint32_t TapeID = Tape->ID, Type = Tape->Type;
  DWORD Mode = Tape->OpenMode;
  if (serverNumberOf(TapeID) != 0) {
    // The remote close frees the handle in every case.
    DWORD Result = closeRemoteTape(Window, Tape, Notice);
    if (Result == 0 && Notice)
      Result = _KavoBroadcast(Window, closeNoticeCode(Type, Mode), TapeID);
    return Result;
  }
  if (!Tape->IsLocal)
    return closeExternalTape(Window, Tape);

  DWORD Result = KAVO_OK;
  if (Mode == OpenForWriting) {
    bool RecordFileWritten = true;
    Result = closeWriting(Window, Tape, RecordFileWritten);
    // When the record file could not be rewritten, the others are told
    // anyway, so that they re-read the tape.
    if (Result == 0 && (Notice || !RecordFileWritten))
      _KavoBroadcast(Window, closeNoticeCode(Type, Mode), TapeID);
    return Result;
  }
  if (Mode != OpenForReading) {
    freeTapeInfo(Tape);
    return KAVO_E_MISSING;
  }
  Result = closeReading(Window, Tape, Notice);
  if (Result == 0 && Notice)
    _KavoBroadcast(Window, closeNoticeCode(Type, Mode), TapeID);
  return Result;
}

DWORD KavoCloseTape(HWND Window, TapeInfo *Tape) { return _KavoCloseTapeCore(Window, Tape, 0); }

DWORD KavoCloseTapeWithNotice(HWND Window, TapeInfo *Tape) { return _KavoCloseTapeCore(Window, Tape, 1); }

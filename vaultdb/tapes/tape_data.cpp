// Capsule data reads and writes. Every transfer moves the whole 64-bit count
// (in pieces below 4 GiB), and every size and position grows by what really
// moved, so a full disk leaves a record that matches the files.
#include "vaultdb/tapes/tape_data.h"

#include "vaultdb/core/kavo_report.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/data_files.h"
#include "vaultdb/tapes/disk_space.h"
#include "vaultdb/tapes/tape_forward.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_open.h"
#include "vaultdb/tapes/tape_update.h"
#include "vaultdb/tapes/tape_writers.h"
#include "vaultdb/tapes/writer_progress.h"
#include "vaultdb/vaultdb.h"

namespace vaultdb {

DWORD reloadWhenDue(HWND Window, TapeInfo &Tape, bool Always) {
  if (Tape.IsLocal != 1)
    return KAVO_OK;
  uint32_t Now = nowSeconds();
  bool Due = Tape.cStatus == 'W' && Now - Tape.LastFlushTime > StampIntervalSeconds;
  if (!Due && !Always)
    return KAVO_OK;
  // A writer that died stamps no more: its tape is repaired now, and the
  // reload then sees it ended at its last whole pack.
  if (Tape.cStatus == 'W')
    repairIfWriterGone(Window, Tape.ID);
  DWORD Result = KavoReloadFileList(Window, &Tape);
  Tape.LastFlushTime = Now;
  return Result == KAVO_E_TAPE_UNUSED ? Result : DWORD(KAVO_OK);
}

// Which data a read follows: the movie chain or the index chain.
struct Stream {
  KavoDataFile *&Current;
  int64_t &Position;
  int64_t Readable;
  DWORD ShortInside; // a short read inside a file
};

// Reads Count bytes (already cut to the readable size) from the stream's
// current file on, stepping into the next file of the chain at the end of
// one. Done is what arrived.
static DWORD readStream(Stream S, uint8_t *Buffer, uint64_t Count, uint64_t &Done) {
  Done = 0;
  for (;;) {
    uint64_t Got = 0;
    bool Ok = readDataFile(S.Current->Handle, Buffer + Done, Count - Done, Got);
    Done += Got;
    S.Position += int64_t(Got);
    if (!Ok)
      return KAVO_E_MOVIE_READ;
    if (Done == Count)
      return KAVO_OK;
    if (S.Position >= S.Readable)
      return KAVO_E_END_OF_DATA;
    uint64_t At = 0;
    if (dataFilePosition(S.Current->Handle, At) && int64_t(At) < S.Current->FileBytes)
      return S.ShortInside;
    KavoDataFile *Next = S.Current->Next;
    if (!Next)
      return KAVO_E_END_OF_DATA;
    closeDataFile(*S.Current);
    if (!openDataFileEntry(*Next, DataOpen::Read) || !setDataFilePosition(Next->Handle, 0))
      return KAVO_E_MOVIE_READ;
    S.Current = Next;
  }
}

static DWORD readLocal(HWND Window, TapeInfo &Tape, bool Movie, uint8_t *Buffer, uint64_t Count,
                       uint64_t &Done) {
  Done = 0;
  KavoDataFile *&Current = Movie ? Tape.CurrentMovieFile : Tape.CurrentIndexFile;
  if (!Current || !Current->Handle)
    return Movie ? DWORD(KAVO_E_TAPE_NO_DATA) : DWORD(KAVO_E_TAPE_NO_INDEX);
  int64_t &Position = Movie ? Tape.MoviePos : Tape.IndexPos;
  if (DWORD Result = reloadWhenDue(Window, Tape, Movie && Position == 0))
    return Result;
  int64_t Readable = Movie ? Tape.assignedTotalMovieSize : Tape.assignedTotalIndexInfoSize;
  // A reader at the end of what the writer vouched for looks whether the
  // writer is still at work: once it closed, or its tape was deleted, the
  // reader takes the tape's last sizes at once (or learns that it is gone)
  // rather than at its next reload.
  // While the writer is at work, it tells how far it has got between the
  // stamps of its record.
  bool Recording = Tape.cStatus == 'W' || Tape.Status == uint32_t(TapeStatusWriting);
  if (Readable - Position < int64_t(Count) && Recording && Tape.IsLocal == 1) {
    if (!tapeWriterMarked(Tape.ID)) {
      if (DWORD Result = KavoReloadFileList(Window, &Tape); Result == KAVO_E_TAPE_UNUSED)
        return Result;
      Tape.LastFlushTime = nowSeconds();
    } else {
      followWriterProgress(Tape);
    }
    Readable = Movie ? Tape.assignedTotalMovieSize : Tape.assignedTotalIndexInfoSize;
  }
  uint64_t Rest = Readable > Position ? uint64_t(Readable - Position) : 0;
  if (Rest == 0)
    return KAVO_E_END_OF_DATA;
  // A count cut at the readable end still reads what there is, and says
  // that the end was reached.
  bool Cut = Count > Rest;
  if (Cut)
    Count = Rest;
  DWORD Result = readStream({Current, Position, Readable, Movie ? DWORD(KAVO_E_MOVIE_READ) : DWORD(KAVO_E_INDEX_READ)},
                            Buffer, Count, Done);
  return Result == KAVO_OK && Cut ? DWORD(KAVO_E_END_OF_DATA) : Result;
}

static DWORD readData(HWND Window, bool Movie, BYTE *Buffer, DWORD CountLow, DWORD CountHigh, ULONGLONG *Read,
                      TapeInfo *Tape) {
  if (Read)
    *Read = 0;
  if (!Tape || !Read || (!Buffer && (CountLow || CountHigh)))
    return KAVO_E_MISSING;
  if (Tape->Type != 0)
    return KAVO_E_MISSING;
  uint64_t Count = joinHalves(CountLow, CountHigh), Done = 0;
  if (serverNumberOf(Tape->ID) != 0) {
    DWORD Result = readRemoteData(Window, Movie ? RemoteStream::Movie : RemoteStream::Index, Buffer, Count, &Done,
                                  Tape);
    (Movie ? Tape->MoviePos : Tape->IndexPos) += int64_t(Done);
    *Read = Done;
    return Result;
  }
  DWORD Result = readLocal(Window, *Tape, Movie, Buffer, Count, Done);
  *Read = Done;
  return Result;
}

// Measures the free space of the movie file's medium again when its
// interval passed. A failed measurement marks the recording damaged.
static DWORD measureMedium(HWND Window, TapeInfo &Tape) {
  uint32_t Now = nowSeconds();
  if (Now - Tape.OpenCheckTime <= MediumCheckSeconds)
    return KAVO_OK;
  int64_t Free = 0;
  char Letter = Tape.CurrentMovieFile->Path[0];
  DWORD Result = Tape.IsLocal == 1 ? mediumFreeBytes(Letter, Free) : externalMediumFree(Window, Letter, Free);
  if (Result) {
    Tape.Status = 9;
    return Result;
  }
  Tape.MediumFree = Free;
  Tape.OpenCheckTime = Now;
  return KAVO_OK;
}

// A write to a tape that a forced delete took away fails as a failing
// write does: nothing written, the handle damaged. Its files are still
// open and would take the bytes, but nothing would ever own them.
static bool refuseLostTape(TapeInfo &Tape) {
  if (writerTapeStands(Tape))
    return false;
  Tape.Status = 9;
  return true;
}

// The writer's stamp: readers may read up to the sizes written so far.
static DWORD stampRecord(TapeInfo &Tape) {
  uint32_t Now = nowSeconds();
  if (Tape.IsLocal != 1 || Now - Tape.LastFlushTime <= StampIntervalSeconds)
    return KAVO_OK;
  int64_t MovieBytes = Tape.MovieBytes, IndexBytes = Tape.IndexBytes;
  DWORD Result = updateTapeRecordLocked(Tape.ID, [&](TapeFields &Fields) -> DWORD {
    // The slot may have been freed, or taken by another tape, since the
    // last stamp: that record is not this writer's to stamp.
    if (!recordIsOpenTape(Fields, Tape)) {
      Tape.WriterLost = 1;
      Tape.Status = 9;
      return KAVO_E_FILE_WRITE;
    }
    Fields.cStatus = 'W';
    Fields.AssignedTotalMovieSize = MovieBytes;
    Fields.AssignedTotalIndexInfoSize = IndexBytes;
    return KAVO_OK;
  });
  if (Result == 0)
    Tape.LastFlushTime = Now;
  return Result;
}

static DWORD writeMovieLocal(HWND Window, TapeInfo &Tape, const uint8_t *Buffer, uint64_t Count,
                             uint64_t &Done) {
  Done = 0;
  KavoDataFile *Current = Tape.CurrentMovieFile;
  if (!Current || !Current->Handle)
    return KAVO_E_MISSING;
  if (refuseLostTape(Tape))
    return KAVO_E_FILE_WRITE;
  if (DWORD Result = measureMedium(Window, Tape))
    return Result;
  // Space is counted only for files that grow as they are written; a
  // pre-allocated file already holds its room.
  bool MediumFull = false;
  if (Current->FileBytes == 0) {
    if (Tape.IsLocal == 1) {
      uint64_t Room = Tape.MediumFree > 0 ? uint64_t(Tape.MediumFree) : 0;
      MediumFull = Count > Room;
    } else {
      if (Tape.MediumFree < 0 || Count > uint64_t(Tape.MediumFree))
        return KAVO_E_EXT_NO_SPACE;
      if (uint64_t(Current->DataBytes) + Count > 4294967296ull)
        return KAVO_E_EXT_FILE_TOO_LARGE;
    }
    Tape.MediumFree -= int64_t(Count);
  }
  // When the measured room runs out the rest still goes into the same file;
  // the caller learns (2012) that the medium is full.
  bool Ok = writeDataFile(Current->Handle, Buffer, Count, Done);
  Current->DataBytes += int64_t(Done);
  Tape.MovieBytes += int64_t(Done);
  Tape.MoviePos += int64_t(Done);
  if (!Ok) {
    if (Current->FileBytes == 0)
      Tape.MediumFree += int64_t(Count - Done);
    Tape.Status = 9;
    return KAVO_E_FILE_WRITE;
  }
  publishWriterProgress(Tape);
  if (DWORD Result = stampRecord(Tape))
    return Result;
  return MediumFull ? DWORD(KAVO_E_MEDIUM_FULL) : DWORD(KAVO_OK);
}

static DWORD writeIndexLocal(TapeInfo &Tape, const uint8_t *Buffer, uint64_t Count, uint64_t &Done) {
  Done = 0;
  KavoDataFile *Current = Tape.CurrentIndexFile;
  if (!Current || !Current->Handle)
    return KAVO_E_MISSING;
  if (refuseLostTape(Tape))
    return KAVO_E_INDEX_WRITE;
  bool Ok = writeDataFile(Current->Handle, Buffer, Count, Done);
  // Only growth beyond the data already there counts: rewriting the index
  // header in place leaves the sizes as they were.
  uint64_t At = 0;
  if (dataFilePosition(Current->Handle, At) && int64_t(At) > Current->DataBytes) {
    int64_t Growth = int64_t(At) - Current->DataBytes;
    Tape.IndexBytes += Growth;
    Current->DataBytes += Growth;
  }
  Tape.IndexPos += int64_t(Done);
  if (!Ok) {
    Tape.Status = 9;
    return KAVO_E_INDEX_WRITE;
  }
  publishWriterProgress(Tape);
  return KAVO_OK;
}

static DWORD writeData(HWND Window, bool Movie, const BYTE *Buffer, DWORD CountLow, DWORD CountHigh,
                       ULONGLONG *Written, TapeInfo *Tape) {
  if (Written)
    *Written = 0;
  if (!Tape || !Written || (!Buffer && (CountLow || CountHigh)))
    return KAVO_E_MISSING;
  if (Tape->Type != 0)
    return KAVO_E_MISSING;
  uint64_t Count = joinHalves(CountLow, CountHigh), Done = 0;
  if (serverNumberOf(Tape->ID) != 0) {
    DWORD Result = writeRemoteData(Window, Movie ? RemoteStream::Movie : RemoteStream::Index, Buffer, Count, &Done,
                                   Tape);
    (Movie ? Tape->MovieBytes : Tape->IndexBytes) += int64_t(Done);
    (Movie ? Tape->MoviePos : Tape->IndexPos) += int64_t(Done);
    *Written = Done;
    return Result;
  }
  DWORD Result = Movie ? writeMovieLocal(Window, *Tape, Buffer, Count, Done) : writeIndexLocal(*Tape, Buffer, Count, Done);
  *Written = Done;
  return Result;
}

} // namespace vaultdb

using namespace vaultdb;

DWORD KavoReadMovieData(HWND Window, BYTE *Buffer, DWORD CountLow, DWORD CountHigh, ULONGLONG *Read,
                        TapeInfo *Tape) {
  return readData(Window, true, Buffer, CountLow, CountHigh, Read, Tape);
}

DWORD KavoReadIndexInfoData(HWND Window, BYTE *Buffer, DWORD CountLow, DWORD CountHigh, ULONGLONG *Read,
                            TapeInfo *Tape) {
  return readData(Window, false, Buffer, CountLow, CountHigh, Read, Tape);
}

DWORD KavoWriteMovieData(HWND Window, const BYTE *Buffer, DWORD CountLow, DWORD CountHigh, ULONGLONG *Written,
                         TapeInfo *Tape) {
  return writeData(Window, true, Buffer, CountLow, CountHigh, Written, Tape);
}

DWORD KavoWriteIndexInfoData(HWND Window, const BYTE *Buffer, DWORD CountLow, DWORD CountHigh, ULONGLONG *Written,
                             TapeInfo *Tape) {
  return writeData(Window, false, Buffer, CountLow, CountHigh, Written, Tape);
}

DWORD KavoReadListData(HWND, BYTE *Buffer, DWORD CountLow, DWORD CountHigh, ULONGLONG *Read, TapeInfo *Tape) {
  if (Read)
    *Read = 0;
  if (!Tape || !Read || (!Buffer && (CountLow || CountHigh)))
    return KAVO_E_MISSING;
  if (Tape->Type != 1)
    return KAVO_E_MISSING;
  uint64_t Count = joinHalves(CountLow, CountHigh), Done = 0;
  KavoDataFile *List = Tape->CurrentMovieFile;
  if (!List || !List->Handle || !readDataFile(List->Handle, Buffer, Count, Done))
    reportError("リストデータの読み込みに失敗しました\n");
  Tape->MoviePos += int64_t(Done);
  *Read = Done;
  return Done == Count ? DWORD(KAVO_OK) : DWORD(KAVO_E_END_OF_DATA);
}

DWORD _KavoWriteListDataRaw(HWND, const BYTE *Buffer, uint64_t Count, uint64_t *Written, TapeInfo *Tape) {
  if (Written)
    *Written = 0;
  if (!Tape || !Written || (!Buffer && Count))
    return KAVO_E_MISSING;
  if (Tape->Type != 1)
    return KAVO_E_MISSING;
  KavoDataFile *List = Tape->MovieFiles;
  uint64_t Done = 0;
  bool Ok = List && List->Handle && writeDataFile(List->Handle, Buffer, Count, Done);
  Tape->MovieBytes += int64_t(Done);
  *Written = Done;
  if (!Ok) {
    Tape->Status = 9;
    return KAVO_E_LIST_WRITE;
  }
  return KAVO_OK;
}

DWORD KavoWriteListData(HWND Window, const BYTE *Buffer, DWORD CountLow, DWORD CountHigh, ULONGLONG *Written,
                        TapeInfo *Tape) {
  uint64_t Done = 0;
  DWORD Result = _KavoWriteListDataRaw(Window, Buffer, joinHalves(CountLow, CountHigh), &Done, Tape);
  if (Written)
    *Written = Done;
  if (Result)
    return Result;
  return _KavoBroadcast(Window, KAVO_BC_LIST_DATA_WRITTEN, Tape->ID);
}

// Copying one capsule: a new tape in the target cabinet that receives the
// source's movie and index data through the tape data functions, then its
// attributes. A copy that fails or is cancelled leaves no new tape behind.
#include "vaultdb/copy/copy_engine.h"

#include "vaultdb/catalogue/tape_locations.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/capsule_uid.h"
#include "vaultdb/tapes/data_files.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_open.h"
#include "vaultdb/tapes/tape_register.h"
#include "vaultdb/tapes/tape_update.h"
#include "vaultdb/vaultdb.h"

#include <string>
#include <vector>

namespace vaultdb {

namespace {

// The piece moved per read and write.
constexpr DWORD CopyPieceBytes = 32768;

struct SourceFacts {
  std::string Name;
  uint32_t Status = 0;
  uint64_t Total = 0;
};

DWORD readSourceFacts(HWND Window, uint32_t TapeID, SourceFacts &Facts) {
  TableLockGuard Lock(LockTape);
  if (!Lock.Taken())
    return KAVO_E_TAPE_LOCK_TIMEOUT;
  TapeInfo *Tape = nullptr;
  if (DWORD Result = readTapeInfo(Window, TapeID, TapeReadDepth::Full, &Tape))
    return Result;
  Facts.Name = Tape->Name ? Tape->Name : "";
  Facts.Status = Tape->Status;
  Facts.Total = uint64_t(Tape->MovieSize > 0 ? Tape->MovieSize : 0) +
                uint64_t(Tape->IndexInfoSize > 0 ? Tape->IndexInfoSize : 0);
  freeTapeInfo(Tape);
  if (Facts.Total == 0)
    Facts.Total = 1;
  return KAVO_OK;
}

// Moves one stream from the source to the new tape in pieces, reporting
// after each piece. A short write is a failure even when the writer said 0.
DWORD copyStream(HWND Window, TapeInfo *From, TapeInfo *To, bool Index, KavoProgress *Progress, uint64_t Total,
                 uint64_t &Done) {
  std::vector<BYTE> Buffer(CopyPieceBytes);
  for (;;) {
    ULONGLONG Read = 0;
    DWORD ReadResult = Index ? KavoReadIndexInfoData(Window, Buffer.data(), CopyPieceBytes, 0, &Read, From)
                             : KavoReadMovieData(Window, Buffer.data(), CopyPieceBytes, 0, &Read, From);
    // A stream whose file never existed has nothing to copy.
    if (ReadResult == KAVO_E_TAPE_NO_DATA || ReadResult == KAVO_E_TAPE_NO_INDEX)
      return KAVO_OK;
    if (ReadResult != 0 && ReadResult != KAVO_E_END_OF_DATA)
      return ReadResult;
    if (Read > 0) {
      ULONGLONG Written = 0;
      DWORD WriteResult = Index ? KavoWriteIndexInfoData(Window, Buffer.data(), DWORD(Read), 0, &Written, To)
                                : KavoWriteMovieData(Window, Buffer.data(), DWORD(Read), 0, &Written, To);
      if (Written != Read)
        return WriteResult ? WriteResult : Index ? DWORD(KAVO_E_INDEX_WRITE) : DWORD(KAVO_E_FILE_WRITE);
      // 2012: the measured free space ran out, but this piece is written.
      if (WriteResult != 0 && WriteResult != KAVO_E_MEDIUM_FULL)
        return WriteResult;
      Done += Read;
      if (Progress && Progress->report(Total, Done ? Done : 1))
        return KAVO_E_COPY_CANCELLED;
    }
    if (ReadResult == KAVO_E_END_OF_DATA || Read == 0)
      return KAVO_OK;
  }
}

// Opens both tapes, copies the streams and closes both. The result is the
// first failure, closing failures of the new tape included: its record
// would not describe what was copied.
DWORD copyData(HWND Window, uint32_t TapeID, uint32_t NewTapeID, const SourceFacts &Facts, KavoProgress *Progress,
               bool SourceMarked) {
  TapeInfo *From = nullptr, *To = nullptr;
  // A move holds the source's moving marker: only an internal open passes it.
  if (DWORD Result = _KavoOpenTapeCore(Window, &From, TapeID, OpenForReading, 0, 0, nullptr, SourceMarked ? 1 : 0))
    return Result;
  if (DWORD Result = KavoOpenTape(Window, &To, NewTapeID, OpenForWriting)) {
    KavoCloseTape(Window, From);
    return Result;
  }
  uint64_t Done = 0;
  DWORD Result = KAVO_OK;
  if (Facts.Status != 5)
    Result = copyStream(Window, From, To, false, Progress, Facts.Total, Done);
  if (!Result)
    Result = copyStream(Window, From, To, true, Progress, Facts.Total, Done);
  KavoCloseTape(Window, From);
  DWORD Closed = KavoCloseTape(Window, To);
  return Result ? Result : Closed;
}

} // namespace

void discardTape(HWND Window, uint32_t TapeID) {
  if (TapeID)
    KavoDeleteTape(Window, TapeID, 1);
}

DWORD registerLike(HWND Window, uint32_t SourceID, uint32_t CabinetID, uint32_t &NewTapeID,
                   CopyIntentRecord *Intent) {
  NewTapeID = 0;
  TapeFields Source;
  if (DWORD Result = readTapeFields(SourceID, Source))
    return Result;
  DWORD Id = 0;
  DWORD Result = _KavoRegisterTape(Window, &Id, Source.TapeName, CabinetID, Source.CreatorName, DWORD(Source.Type),
                                   DWORD(Source.Quality), Intent ? &Intent->newUid() : nullptr);
  if (!Result && Intent)
    Result = Intent->setNewTape(Id);
  if (Result) {
    // A registration that failed late (its notice) leaves its tape: remove it.
    discardTape(Window, Id);
    return Result;
  }
  NewTapeID = Id;
  return KAVO_OK;
}

DWORD giveSourceUid(HWND Window, uint32_t SourceID, uint32_t NewTapeID) {
  GUID Uid;
  if (DWORD Result = KavoGetTapeUID(Window, SourceID, &Uid))
    return Result;
  {
    TableLockGuard Lock(LockTape);
    if (!Lock.Taken())
      return KAVO_E_TAPE_LOCK_TIMEOUT;
    if (DWORD Result = KavoSetTapeUID(Window, NewTapeID, Uid))
      return Result;
  }
  // The index header names the tape too; the write close stamped the new
  // tape's own UID there. A tape without index data has no header.
  std::string IndexPath;
  uint64_t Size = 0;
  if (tapeFilePath(NewTapeID, "SSX", IndexPath) != 0 || !dataFileSizeAt(IndexPath, Size) ||
      Size < CapsuleHeaderSize)
    return KAVO_OK;
  return KavoSetTapeUIDToSSX(Window, NewTapeID, Uid);
}

DWORD copyThroughTapes(HWND Window, uint32_t TapeID, uint32_t CabinetID, KavoProgress *Progress,
                       uint32_t &NewTapeID, bool SourceMarked, CopyIntentRecord *Intent) {
  NewTapeID = 0;
  SourceFacts Facts;
  if (DWORD Result = readSourceFacts(Window, TapeID, Facts))
    return Result;
  uint32_t NewID = 0;
  if (DWORD Result = registerLike(Window, TapeID, CabinetID, NewID, Intent))
    return Result;
  if (Progress)
    Progress->setName(Facts.Name.c_str());
  // A new or pre-allocated tape holds no data yet: only its record travels.
  bool HasData = Facts.Status != 3 && Facts.Status != 4;
  DWORD Result = HasData ? copyData(Window, TapeID, NewID, Facts, Progress, SourceMarked) : DWORD(KAVO_OK);
  if (!Result)
    Result = _KavoCopyTapeAttributes(Window, TapeID, NewID, 0);
  if (Result) {
    discardTape(Window, NewID);
    return Result;
  }
  if (Progress)
    Progress->Copies[TapeID] = NewID;
  NewTapeID = NewID;
  return KAVO_OK;
}

} // namespace vaultdb

using namespace vaultdb;

DWORD _KavoCopyCapsule(HWND Window, DWORD TapeID, DWORD CabinetID, KavoProgress *Progress, DWORD *NewTapeID) {
  if (NewTapeID)
    *NewTapeID = 0;
  // Only the tapes of this computer's folders are copied here.
  if (TapeID == 0 || TapeID > KAVO_LOCAL_TAPE_ID_MAX)
    return KAVO_E_BAD_TAPE_ID;
  CopyTarget Target;
  if (DWORD Result = readWritableTarget(CabinetID, Target))
    return Result;
  TapeCategory Category;
  if (DWORD Result = tapeCategory(Window, TapeID, Category))
    return Result;
  if (DWORD Refused = copyRefusal(Category))
    return Refused;
  if (Category == TapeCategory::List) {
    DWORD Result = copyGroup(Window, TapeID, Target.CabinetID, Progress, false);
    return Result ? Result : _KavoBroadcast(Window, KAVO_BC_TAPE_MOVED, TapeID);
  }
  uint64_t Bytes = 0;
  if (DWORD Result = bytesToCopy(TapeID, Bytes))
    return Result;
  if (DWORD Result = checkTargetRoom(Target, 2, Bytes, 0))
    return Result;
  // A kill before the copy ends takes the new tape back at the next start.
  CopyIntentRecord Intent;
  if (DWORD Result = Intent.begin(CopyIntentKind::Copy, TapeID))
    return Result;
  uint32_t NewID = 0;
  if (DWORD Result = copyThroughTapes(Window, TapeID, Target.CabinetID, Progress, NewID, false, &Intent))
    return Result;
  Intent.end();
  if (NewTapeID)
    *NewTapeID = NewID;
  return _KavoBroadcast(Window, KAVO_BC_TAPE_MOVED, TapeID);
}

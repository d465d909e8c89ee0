// Moving one capsule: renaming its files on the same drive, copying them to
// another drive, or, for a tape waiting for its timer recording, binding
// the reservation to a new tape. Every failure puts the source back as it
// was and removes the new tape; the source's moving marker keeps other
// callers from opening or moving it meanwhile, and its intent lets the next
// start take back or finish a move that a kill cut short.
#include "vaultdb/copy/copy_engine.h"

#include "vaultdb/catalogue/tape_locations.h"
#include "vaultdb/copy/file_transfer.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/reserve/reserve_ops.h"
#include "vaultdb/tapes/data_files.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_marker.h"
#include "vaultdb/tapes/tape_update.h"
#include "vaultdb/vaultdb.h"

#include <string>
#include <utility>
#include <vector>

namespace vaultdb {

namespace {

struct MoveSource {
  uint64_t Total = 1;
  uint32_t Status = 0;
};

DWORD readMoveSource(HWND Window, uint32_t TapeID, KavoProgress *Progress, MoveSource &Source) {
  TapeInfo *Tape = nullptr;
  {
    TableLockGuard Lock(LockTape);
    if (!Lock.Taken())
      return KAVO_E_TAPE_LOCK_TIMEOUT;
    if (DWORD Result = readTapeInfo(Window, TapeID, TapeReadDepth::Full, &Tape))
      return Result;
  }
  Source.Total = uint64_t(Tape->MovieSize > 0 ? Tape->MovieSize : 0) +
                 uint64_t(Tape->IndexInfoSize > 0 ? Tape->IndexInfoSize : 0);
  if (Source.Total == 0)
    Source.Total = 1;
  Source.Status = Tape->Status;
  if (Progress)
    Progress->setName(Tape->Name);
  freeTapeInfo(Tape);
  if (Progress && Progress->report(Source.Total, 1))
    return KAVO_E_COPY_CANCELLED;
  return KAVO_OK;
}

// The readable sizes of the files the new tape took over from the source.
DWORD takeReadableSizes(uint32_t SourceID, uint32_t NewID) {
  TapeFields Source;
  if (DWORD Result = readTapeFields(SourceID, Source))
    return Result;
  return updateTapeRecordLocked(NewID, [&](TapeFields &Fields) -> DWORD {
    Fields.AssignedTotalMovieSize = Source.AssignedTotalMovieSize;
    Fields.AssignedTotalIndexInfoSize = Source.AssignedTotalIndexInfoSize;
    return KAVO_OK;
  });
}

DWORD checkNotPlayedByList(HWND Window, uint32_t TapeID) {
  bool IsList = false;
  std::vector<uint32_t> Lists;
  if (DWORD Result = tapeReferences(Window, TapeID, IsList, Lists))
    return Result;
  return Lists.empty() ? DWORD(KAVO_OK) : DWORD(KAVO_E_TAPE_REFERRED);
}

uint64_t sizeOr0(const std::string &Path) {
  uint64_t Size = 0;
  return dataFileSizeAt(Path, Size) ? Size : 0;
}

// The last step of a move: the source goes. Its intent says so first, so
// that a kill during the delete finishes it at the next start rather than
// taking back a move whose source is half gone. A delete that fails takes
// the move back; TakeBack puts the source's data back first, and is run
// only once the intent no longer says the delete began.
template <typename TakeBackFn>
DWORD deleteSource(HWND Window, uint32_t TapeID, CopyIntentRecord &Intent, TakeBackFn &&TakeBack) {
  DWORD Result = Intent.commit();
  if (!Result)
    Result = KavoDeleteTape(Window, TapeID, 1);
  if (Result && Intent.uncommit() == 0)
    TakeBack();
  return Result;
}

DWORD moveByRenaming(HWND Window, uint32_t TapeID, uint32_t CabinetID, KavoProgress *Progress) {
  MoveSource Source;
  if (DWORD Result = readMoveSource(Window, TapeID, Progress, Source))
    return Result;
  CopyIntentRecord Intent;
  if (DWORD Result = Intent.begin(CopyIntentKind::Rename, TapeID))
    return Result;
  uint32_t NewID = 0;
  if (DWORD Result = registerLike(Window, TapeID, CabinetID, NewID, &Intent))
    return Result;
  FileTransfer Files;
  // The data must never go with the new tape: when a file cannot be
  // renamed back, the new tape keeps it and stays.
  auto TakeBack = [&] {
    if (Files.undo())
      discardTape(Window, NewID);
  };
  DWORD Result = KAVO_OK;
  for (bool Movie : {true, false}) {
    if (Movie && Source.Status == 5)
      continue;
    const char *Extension = Movie ? "MPG" : "SSX";
    std::string From, To;
    if ((Result = tapeFilePath(TapeID, Extension, From)) || (Result = tapeFilePath(NewID, Extension, To)))
      break;
    if ((Result = Files.move(From, To, true, Movie ? KAVO_E_COPY_MOVIE_RENAME : KAVO_E_COPY_INDEX_RENAME)))
      break;
  }
  if (!Result)
    Result = _KavoCopyTapeAttributes(Window, TapeID, NewID, 0);
  if (!Result)
    Result = takeReadableSizes(TapeID, NewID);
  if (!Result)
    Result = giveSourceUid(Window, TapeID, NewID);
  if (!Result)
    Result = _KavoCheckMovable(Window, TapeID);
  if (Result) {
    TakeBack();
    return Result;
  }
  if (DWORD Deleted = deleteSource(Window, TapeID, Intent, TakeBack))
    return Deleted;
  if (Progress)
    Progress->report(Source.Total, Files.bytes());
  return KAVO_OK;
}

DWORD moveByCopying(HWND Window, uint32_t TapeID, uint32_t CabinetID, KavoProgress *Progress) {
  CopyIntentRecord Intent;
  if (DWORD Result = Intent.begin(CopyIntentKind::CopyMove, TapeID))
    return Result;
  uint32_t NewID = 0;
  if (DWORD Result = copyThroughTapes(Window, TapeID, CabinetID, Progress, NewID, true, &Intent))
    return Result;
  auto TakeBack = [&] { discardTape(Window, NewID); };
  DWORD Result = giveSourceUid(Window, TapeID, NewID);
  if (!Result)
    Result = _KavoCheckMovable(Window, TapeID);
  if (Result) {
    TakeBack();
    return Result;
  }
  return deleteSource(Window, TapeID, Intent, TakeBack);
}

DWORD moveByRebinding(HWND Window, uint32_t TapeID, uint32_t CabinetID, KavoProgress *Progress) {
  MoveSource Source;
  if (DWORD Result = readMoveSource(Window, TapeID, Progress, Source))
    return Result;
  CopyIntentRecord Intent;
  if (DWORD Result = Intent.begin(CopyIntentKind::Rebind, TapeID))
    return Result;
  uint32_t NewID = 0;
  if (DWORD Result = registerLike(Window, TapeID, CabinetID, NewID, &Intent))
    return Result;
  uint64_t FileBytes = 0;
  for (const char *Extension : {"MPG", "SSX"}) {
    std::string Path;
    if (tapeFilePath(TapeID, Extension, Path) == 0)
      FileBytes += sizeOr0(Path);
  }
  DWORD Result = _KavoCopyTapeAttributes(Window, TapeID, NewID, 1);
  if (!Result)
    Result = giveSourceUid(Window, TapeID, NewID);
  if (!Result)
    Result = _KavoCheckMovable(Window, TapeID);
  if (Result) {
    discardTape(Window, NewID);
    return Result;
  }
  // The reservation operations take the tape lock themselves: none is held.
  if (DWORD Moved = _KavoMoveReserveOfTape(Window, TapeID, NewID)) {
    discardTape(Window, NewID);
    return Moved;
  }
  // The timer recording goes back to the source before the new tape goes:
  // deleting a tape deletes its reservation.
  auto TakeBack = [&] {
    if (_KavoMoveReserveOfTape(Window, NewID, TapeID) == 0)
      discardTape(Window, NewID);
  };
  if (DWORD Deleted = deleteSource(Window, TapeID, Intent, TakeBack))
    return Deleted;
  if (Progress)
    Progress->report(Source.Total + FileBytes, FileBytes ? FileBytes : 1);
  return KAVO_OK;
}

} // namespace

} // namespace vaultdb

using namespace vaultdb;

DWORD _KavoMoveCapsule(HWND Window, DWORD TapeID, DWORD CabinetID, KavoProgress *Progress) {
  if (TapeID == 0 || TapeID > KAVO_LOCAL_TAPE_ID_MAX)
    return KAVO_E_BAD_TAPE_ID;
  CopyTarget Target;
  if (DWORD Result = readWritableTarget(CabinetID, Target))
    return Result;
  TapeCategory Category;
  if (DWORD Result = tapeCategory(Window, TapeID, Category))
    return Result;
  uint32_t SourceFolder = 0;
  char SourceLetter = 0;
  if (DWORD Result = tapePlace(TapeID, SourceFolder, SourceLetter))
    return Result;
  bool SameDrive = SourceLetter == Target.Letter;
  bool SameFolder = SourceFolder == Target.FolderID;
  if (DWORD Refused = moveRefusal(Category))
    return Refused;
  if (Category == TapeCategory::List || Category == TapeCategory::ListedMovie) {
    DWORD Result = copyGroup(Window, TapeID, Target.CabinetID, Progress, true);
    return Result ? Result : _KavoBroadcast(Window, KAVO_BC_TAPE_MOVED, TapeID);
  }
  // A tape that a list plays (a list that does not take it along) could
  // not be deleted after the move: refused before anything is made.
  if (DWORD Result = checkNotPlayedByList(Window, TapeID))
    return Result;
  bool Rebind = Category == TapeCategory::ReserveWaiting;
  uint64_t Bytes = 0;
  if (!SameDrive)
    if (DWORD Result = bytesToCopy(TapeID, Bytes))
      return Result;
  if (DWORD Result = checkTargetRoom(Target, 2, Bytes, Rebind && !SameFolder ? 1 : 0))
    return Result;

  TapeMovingMarker Marker;
  bool AlreadyHeld = false;
  if (DWORD Result = Marker.hold(TapeID, AlreadyHeld))
    return Result;
  if (AlreadyHeld)
    return KAVO_E_TAPE_MOVING;
  DWORD Result = Rebind     ? moveByRebinding(Window, TapeID, Target.CabinetID, Progress)
                 : SameDrive ? moveByRenaming(Window, TapeID, Target.CabinetID, Progress)
                             : moveByCopying(Window, TapeID, Target.CabinetID, Progress);
  Marker.release();
  if (Result)
    return Result;
  return _KavoBroadcast(Window, KAVO_BC_TAPE_MOVED, TapeID);
}

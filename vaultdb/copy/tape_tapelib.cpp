// KavoSetTapeTapelib: moving one movie tape into another cabinet for the
// reservation wizard. The tape's files go to a new tape of the target
// cabinet (renamed on the same drive, copied in blocks to another one), the
// first list tape playing it goes along, and the old tape is deleted. The
// moving marker keeps others from opening or moving the tape meanwhile,
// and a raised play counter keeps it from being deleted under the move.
#include "vaultdb/copy/copy_engine.h"
#include "vaultdb/copy/copy_intent.h"

#include "vaultdb/catalogue/tape_locations.h"
#include "vaultdb/copy/file_transfer.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/reserve/reserve_ops.h"
#include "vaultdb/tapes/data_files.h"
#include "vaultdb/tapes/tape_attributes.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_marker.h"
#include "vaultdb/tapes/tape_refs.h"
#include "vaultdb/tapes/tape_register.h"
#include "vaultdb/tapes/tape_update.h"
#include "vaultdb/vaultdb.h"

#include <cstring>
#include <string>
#include <vector>

namespace vaultdb {

namespace {

// What the checks found, read under the tape and cabinet locks.
struct MovePlan {
  CopyTarget Target;
  TapeFields Tape;
  uint32_t ListID = 0; // the list tape that moves along, 0 for none
  TapeFields List;
  char SourceLetter = 0;
};

DWORD checkAndPlan(HWND Window, uint32_t TapeID, uint32_t CabinetID, MovePlan &Plan) {
  TableLockGuard TapeLock(LockTape);
  if (!TapeLock.Taken())
    return KAVO_E_TAPE_LOCK_TIMEOUT;
  DWORD Target = readCopyTarget(CabinetID, Plan.Target);
  if (Target == KAVO_E_COPY_TARGET_UNKNOWN || Target == KAVO_E_TAPELIB_LOCK_TIMEOUT)
    return Target;
  if (Target)
    return KAVO_E_TAPELIB_DEFAULT; // the target's folder cannot be read
  if (Plan.Target.Demo || Plan.Target.ReadOnly)
    return KAVO_E_TAPELIB_DEMO;
  TapeInfo *Tape = nullptr;
  if (DWORD Result = readTapeInfo(Window, TapeID, TapeReadDepth::Full, &Tape))
    return Result;
  tapeFieldsFromInfo(*Tape, Plan.Tape);
  std::vector<uint32_t> Lists;
  if (Tape->ListTapeIDList)
    parseReferences(Tape->ListTapeIDList, Lists);
  bool Played = Tape->PlayCounter != 0, List = Tape->Type == 1;
  bool Recorded = Tape->Status == 2 || Tape->cStatus == 'W';
  freeTapeInfo(Tape);
  if (Played)
    return KAVO_E_TAPE_BEING_PLAYED;
  if (List)
    return KAVO_E_COPY_LIST_TAPE;
  if (Recorded)
    return KAVO_E_TAPE_BEING_RECORDED;
  if (!Lists.empty()) {
    Plan.ListID = Lists.front();
    if (DWORD Result = readTapeFields(Plan.ListID, Plan.List))
      return Result;
    // The list that goes along is pointed at this tape alone. A list that
    // plays other tapes too would lose them, and a second list would keep
    // the old tape from being deleted: both are refused before anything
    // is made.
    // (The tape lock is held here: the list is read without taking it.)
    TapeInfo *List = nullptr;
    if (DWORD Result = readTapeInfo(Window, Plan.ListID, TapeReadDepth::Full, &List))
      return Result;
    std::vector<uint32_t> Played;
    if (List->NormalTapeIDList)
      parseReferences(List->NormalTapeIDList, Played);
    freeTapeInfo(List);
    for (uint32_t Id : Played)
      if (Id != TapeID)
        return KAVO_E_TAPE_REFERRED;
    if (Lists.size() > 1)
      return KAVO_E_TAPE_REFERRED;
  }
  uint32_t Folder = 0;
  if (DWORD Result = tapePlace(TapeID, Folder, Plan.SourceLetter))
    return Result;
  return KAVO_OK;
}

// Checked before any lock is taken: the reservation locks come first in the
// lock order. A tape without reservation (4007) is no failure.
DWORD checkReservation(HWND Window, uint32_t TapeID) {
  TapeFields Tape;
  if (DWORD Result = readTapeFields(TapeID, Tape))
    return Result;
  if (Tape.Status != 3 && Tape.Status != 4)
    return KAVO_OK;
  DWORD ReserveID = 0;
  DWORD Result = _KavoFindReserveOfTape(Window, TapeID, &ReserveID);
  if (Result == KAVO_E_RESERVE_NOT_FOUND)
    return KAVO_OK;
  if (Result)
    return Result;
  ReserveInfo *Info = nullptr;
  if (DWORD Read = KavoGetReserveInfo(Window, ReserveID, &Info))
    return Read;
  KavoFreeReserve(Window, Info);
  return KAVO_OK;
}

// Holds one play on the source for the time of the move; lowered again on
// every way out.
class PlayHold {
public:
  PlayHold(HWND Window, uint32_t TapeID) : Window(Window), TapeID(TapeID) {}
  ~PlayHold() { lower(); }
  DWORD raise() {
    TableLockGuard Lock(LockTape);
    if (!Lock.Taken())
      return KAVO_E_TAPE_LOCK_TIMEOUT;
    TapeFields Before, After;
    if (DWORD Result = readTapeFields(TapeID, Before))
      return Result;
    DWORD Result = _KavoStepPlayCounter(Window, TapeID, 1);
    // The table may carry the raise even when its record file failed.
    Raised = readTapeFields(TapeID, After) == 0 && After.PlayCounter == Before.PlayCounter + 1;
    return Result;
  }
  DWORD lower() {
    if (!Raised)
      return KAVO_OK;
    TableLockGuard Lock(LockTape);
    if (!Lock.Taken())
      return KAVO_E_TAPE_LOCK_TIMEOUT;
    Raised = false;
    return _KavoStepPlayCounter(Window, TapeID, 0);
  }

private:
  HWND Window;
  uint32_t TapeID;
  bool Raised = false;
};

// The source's values in the new tape's record, its place kept. Password
// digest and write protection travel too: a moved tape stays protected.
DWORD takeOverRecord(HWND Window, uint32_t NewID, const TapeFields &Source) {
  DWORD Result = updateTapeRecordLocked(NewID, [&](TapeFields &Fields) -> DWORD {
    Fields.MovieSize = Source.MovieSize;
    Fields.IndexSize = Source.IndexSize;
    // What readers may read of the files the new tape now has.
    Fields.AssignedTotalMovieSize = Source.AssignedTotalMovieSize;
    Fields.AssignedTotalIndexInfoSize = Source.AssignedTotalIndexInfoSize;
    Fields.Length = Source.Length;
    Fields.Status = Source.Status;
    Fields.Channel = Source.Channel;
    std::memcpy(Fields.Caption, Source.Caption, sizeof Fields.Caption);
    Fields.BestScene = Source.BestScene;
    std::memcpy(Fields.TapePassword, Source.TapePassword, sizeof Fields.TapePassword);
    Fields.ReadOnly = Source.ReadOnly;
    return KAVO_OK;
  });
  if (Result)
    return Result;
  return mirrorRecordFile(Window, NewID);
}

DWORD transferFiles(uint32_t FromID, uint32_t ToID, const std::vector<const char *> &Extensions, bool SameDrive,
                    FileTransfer &Files) {
  for (const char *Extension : Extensions) {
    std::string From, To;
    if (DWORD Result = tapeFilePath(FromID, Extension, From))
      return Result;
    if (DWORD Result = tapeFilePath(ToID, Extension, To))
      return Result;
    bool Index = std::strcmp(Extension, "SSX") == 0;
    if (DWORD Result = Files.move(From, To, SameDrive, Index ? KAVO_E_COPY_INDEX_RENAME : KAVO_E_COPY_MOVIE_RENAME))
      return Result;
  }
  return KAVO_OK;
}

// The part of the move that runs while the marker is held.
DWORD moveHeld(HWND Window, uint32_t TapeID, uint32_t CabinetID) {
  if (DWORD Result = checkReservation(Window, TapeID))
    return Result;
  MovePlan Plan;
  if (DWORD Result = checkAndPlan(Window, TapeID, CabinetID, Plan))
    return Result;
  const TapeFields &Tape = Plan.Tape;
  MediaInfo Media = {};
  DWORD Time = 0;
  if (DWORD Result = KavoGetTotalMediaInfo3(Window, DWORD(Tape.Quality), &Media, &Time, Plan.Target.CabinetID))
    return Result;
  int64_t Needed = Tape.MovieSize + Tape.IndexSize + (Plan.ListID ? Plan.List.MovieSize : 0);
  if (Media.FreeBytes < Needed)
    return KAVO_E_NO_ROOM;
  GUID Uid;
  if (DWORD Result = KavoGetTapeUID(Window, TapeID, &Uid))
    return Result;

  bool SameDrive = Plan.SourceLetter == Plan.Target.Letter;
  // A tape waiting for its timer recording has only pre-allocated files:
  // the reservation allocates the new tape's when it moves.
  bool HasData = Tape.Status != 3 && Tape.Status != 4;
  // The tape and its list move as one: each one's intent is written before
  // its new tape is made, and both are committed before the first source
  // is deleted. A kill before that takes the new tapes back at the next
  // start (renamed files given back, the timer recording bound back); one
  // after it deletes the sources that are left.
  CopyIntentGroup Intents;
  CopyIntentRecord *MovieIntent = nullptr, *ListIntent = nullptr;
  const CopyIntentKind FilesKind = SameDrive ? CopyIntentKind::Rename : CopyIntentKind::CopyMove;
  if (DWORD Result = Intents.add(HasData ? FilesKind : CopyIntentKind::Rebind, TapeID, MovieIntent))
    return Result;
  uint32_t NewID = 0, NewListID = 0;
  if (DWORD Result = registerLike(Window, TapeID, Plan.Target.CabinetID, NewID, MovieIntent))
    return Result;
  if (Plan.ListID) {
    // The list's data is written anew (naming the new tape) rather than
    // moved: the source list keeps its own until it is deleted, so a move
    // taken back leaves it playing the tape it played.
    DWORD Result = Intents.add(CopyIntentKind::CopyMove, Plan.ListID, ListIntent);
    if (!Result)
      Result = registerLike(Window, Plan.ListID, Plan.Target.CabinetID, NewListID, ListIntent);
    if (Result) {
      discardTape(Window, NewID);
      return Result;
    }
  }
  FileTransfer Files;
  auto fail = [&](DWORD Result) {
    bool Back = Files.undo();
    if (Back) {
      discardTape(Window, NewListID);
      discardTape(Window, NewID);
    }
    return Result;
  };

  {
    PlayHold Hold(Window, TapeID);
    if (DWORD Result = Hold.raise())
      return fail(Result);
    DWORD Result = HasData ? transferFiles(TapeID, NewID, {"MPG", "SSX"}, SameDrive, Files) : DWORD(KAVO_OK);
    if (Result)
      return fail(Result);
    if (DWORD Lowered = Hold.lower())
      return fail(Lowered);
  }

  if (DWORD Result = takeOverRecord(Window, NewID, Tape))
    return fail(Result);
  if (Plan.ListID) {
    if (DWORD Result = takeOverRecord(Window, NewListID, Plan.List))
      return fail(Result);
    if (DWORD Result = _KavoRetargetListDataInto(Window, Plan.ListID, NewListID, NewID))
      return fail(Result);
  }
  {
    TableLockGuard Lock(LockTape);
    if (!Lock.Taken())
      return fail(KAVO_E_TAPE_LOCK_TIMEOUT);
    if (DWORD Result = KavoSetTapeUID(Window, NewID, Uid))
      return fail(Result);
  }
  // The new list plays the new tape before the move commits, so a move the
  // start-up check finishes has it too.
  if (Plan.ListID)
    if (DWORD Result = KavoTapeAppendRefferenceInfo(Window, NewListID, NewID))
      return fail(Result);
  if (DWORD Result = _KavoMoveReserveOfTape(Window, TapeID, NewID))
    return fail(Result);
  if (DWORD Result = Intents.commit()) {
    // The lines may say committed although the write failed: only when
    // they say so no longer may the move take itself back.
    if (Intents.uncommit() != 0)
      return Result;
    _KavoMoveReserveOfTape(Window, NewID, TapeID);
    return fail(Result);
  }
  // From here the new tapes hold everything: a source that cannot be
  // deleted stays beside them rather than the data going.
  if (Plan.ListID)
    if (DWORD Result = KavoDeleteTape(Window, Plan.ListID, 1))
      return Result;
  if (DWORD Result = KavoDeleteTape(Window, TapeID, 1))
    return Result;
  return KAVO_OK;
}

} // namespace

} // namespace vaultdb

using namespace vaultdb;

DWORD KavoSetTapeTapelib(HWND Window, DWORD TapeID, DWORD CabinetID) {
  if (TapeID == 0 || TapeID > KAVO_LOCAL_TAPE_ID_MAX)
    return KAVO_E_TAPE_UNUSED;
  if (DWORD Result = tapeSlotUsed(TapeID))
    return Result;
  TapeMovingMarker Marker;
  bool AlreadyHeld = false;
  if (Marker.hold(TapeID, AlreadyHeld))
    return KAVO_E_MOVING_MARKER;
  if (AlreadyHeld)
    return KAVO_E_TAPE_MOVING;
  DWORD Result = moveHeld(Window, TapeID, CabinetID);
  Marker.release();
  if (Result)
    return Result;
  return _KavoBroadcast(Window, KAVO_BC_TAPE_MOVED, TapeID);
}

// What a tape's state allows a copy or a move to do with it, what a copy
// needs on the target, and the target's own checks.
#include "vaultdb/copy/copy_engine.h"

#include "vaultdb/catalogue/cabinet_table.h"
#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/catalogue/folder_table.h"
#include "vaultdb/catalogue/tape_locations.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/reserve/reserve_file.h"
#include "vaultdb/reserve/reserve_ops.h"
#include "vaultdb/tapes/data_files.h"
#include "vaultdb/tapes/disk_space.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_refs.h"
#include "vaultdb/tapes/tape_update.h"
#include "vaultdb/vaultdb.h"

#include <cctype>
#include <iterator>
#include <memory>

namespace vaultdb {

namespace {

struct TapeInfoFree {
  void operator()(TapeInfo *Tape) const { freeTapeInfo(Tape); }
};
using TapeInfoPtr = std::unique_ptr<TapeInfo, TapeInfoFree>;

// What the category needs of the record, read under the tape lock.
struct CategoryFacts {
  bool List = false;
  bool OpenForReading = false;
  bool BeingWritten = false;
  uint32_t Status = 0;
  bool HasPassword = false;
  uint32_t FolderID = 0;
  std::vector<uint32_t> PlayingLists; // list tapes that play this movie tape
};

// Copies everything the later rules need while the tape lock is held, so they judge one consistent
// state. The lock is gone on return, and tapeCategory needs that: it may look up the reservation
// next, and the reservation locks come before the tape lock in the lock order.
DWORD readCategoryFacts(HWND Window, uint32_t TapeID, CategoryFacts &Facts) {
  TableLockGuard Lock(LockTape);
  if (!Lock.Taken())
    return KAVO_E_TAPE_LOCK_TIMEOUT;
  TapeInfo *Read = nullptr;
  if (DWORD Result = readTapeInfo(Window, TapeID, TapeReadDepth::Full, &Read))
    return Result;
  // Ownership is taken only after a successful read; from here every way out frees the record.
  TapeInfoPtr Tape(Read);
  Facts.List = Tape->Type == 1;
  // The packed play counter counts every read handle, players or not.
  Facts.OpenForReading = Tape->PlayCounter != 0 || Tape->ReadCounter != 0;
  Facts.BeingWritten = Tape->Status == 2 || Tape->cStatus == 'W';
  Facts.Status = Tape->Status;
  Facts.HasPassword = Tape->Password && Tape->Password[0];
  Facts.FolderID = Tape->FolderID;
  if (!Facts.List && Tape->ListTapeIDList)
    parseReferences(Tape->ListTapeIDList, Facts.PlayingLists); // what parsed before a bad entry counts
  return KAVO_OK;
}

// One matching list is enough. A list that cannot be read, or whose record is no longer of type 1,
// is passed over, so a stale reference does not turn the movie tape into a group.
bool playedByKindTwoList(const std::vector<uint32_t> &Lists) {
  for (uint32_t ListID : Lists) {
    TapeFields List;
    if (readTapeFields(ListID, List) == 0 && List.Type == 1 && listDataHeadFlagged(ListID))
      return true;
  }
  return false;
}

// The category of a new or pre-allocated tape from its timer recording;
// none bound gives no category here (the later rules decide).
bool reservationCategory(HWND Window, uint32_t TapeID, TapeCategory &Category) {
  DWORD ReserveID = 0;
  DWORD Found = _KavoFindReserveOfTape(Window, TapeID, &ReserveID);
  // Returning false lets the else-if chain in tapeCategory go on, so a status 3 tape without a
  // reservation can still end up as Demo, Password or Plain.
  if (Found == KAVO_E_RESERVE_NOT_FOUND)
    return false;
  ReserveInfo *Info = nullptr;
  // A reservation that was found but cannot be read becomes ReserveOther, which the refusal table
  // turns down for copying and moving alike. In doubt the tape stays where it is.
  if (Found != 0 || KavoGetReserveInfo(Window, ReserveID, &Info) != 0 || !Info) {
    Category = TapeCategory::ReserveOther;
    return true;
  }
  switch (Info->Status) {
  case 0: Category = TapeCategory::ReserveWaiting; break;
  case 1: Category = TapeCategory::ReserveState1; break;
  case 2: Category = TapeCategory::ReserveState2; break;
  case 3: Category = TapeCategory::ReserveState3; break;
  default: Category = TapeCategory::ReserveOther; break;
  }
  KavoFreeReserve(Window, Info);
  return true;
}

// A folder that cannot be read counts as not being a demo folder.
bool isDemoFolder(uint32_t FolderID) {
  FolderRecord Folder;
  return readFolderRecord(FolderID, Folder) == 0 && uint32_t(Folder.Status) == FolderStatusDemo;
}

// A missing file and a failed size query both give 0, so callers cannot tell either from an empty
// file.
uint64_t fileBytes(uint32_t TapeID, const char *Extension) {
  std::string Path;
  uint64_t Size = 0;
  if (tapeFilePath(TapeID, Extension, Path) != 0 || !dataFileSizeAt(Path, Size))
    return 0;
  return Size;
}

} // namespace

// The first matching rule wins, so the order of the tests is part of the result. For example,
// status 9 with a read handle open gives ReadDamaged, and a move then reports the tape as being
// played; without the handle it gives Damaged and the move goes on. AsGroupMember skips the two
// group rules, so that a list tape or a listed movie is judged by its own state. Category is not
// set when an error is returned.
DWORD tapeCategory(HWND Window, uint32_t TapeID, TapeCategory &Category, bool AsGroupMember) {
  CategoryFacts Facts;
  if (DWORD Result = readCategoryFacts(Window, TapeID, Facts))
    return Result;
  if (Facts.List && !AsGroupMember)
    Category = TapeCategory::List;
  else if (!AsGroupMember && playedByKindTwoList(Facts.PlayingLists))
    Category = TapeCategory::ListedMovie;
  else if (Facts.OpenForReading && Facts.Status == 9)
    Category = TapeCategory::ReadDamaged;
  else if (Facts.OpenForReading && Facts.BeingWritten)
    Category = TapeCategory::ReadWhileWritten;
  else if (Facts.OpenForReading)
    Category = TapeCategory::Read;
  else if (Facts.BeingWritten)
    Category = TapeCategory::Written;
  else if ((Facts.Status == 3 || Facts.Status == 4) && reservationCategory(Window, TapeID, Category))
    ; // set by the reservation's state
  else if (Facts.Status == 9)
    Category = TapeCategory::Damaged;
  else if (Facts.Status == 5)
    Category = TapeCategory::MovieDeleted;
  else if (isDemoFolder(Facts.FolderID))
    Category = TapeCategory::Demo;
  else if (Facts.HasPassword)
    Category = TapeCategory::Password;
  else
    Category = TapeCategory::Plain;
  return KAVO_OK;
}

// What copying and moving do with each category, in category order: 0 when
// the operation goes on (a list tape and a listed movie tape as a group),
// else its refusal.
struct CategoryRefusals {
  DWORD Copy;
  DWORD Move;
};
// Rows are found by the numeric value of TapeCategory, so a new or reordered enumerator needs its
// row at the same position. Demo, for example, is 10: copyRefusal gives 0 and moveRefusal gives
// KAVO_E_COPY_DEMO_TAPE.
static constexpr CategoryRefusals RefusalTable[] = {
    /* 0 Read */ {KAVO_OK, KAVO_E_TAPE_BEING_PLAYED},
    /* 1 ReadWhileWritten */ {KAVO_E_TAPE_BEING_RECORDED, KAVO_E_TAPE_BEING_RECORDED},
    /* 2 Written */ {KAVO_E_TAPE_BEING_RECORDED, KAVO_E_TAPE_BEING_RECORDED},
    /* 3 ReserveWaiting */ {KAVO_E_COPY_RESERVE_PENDING, KAVO_OK},
    /* 4 ReserveState1 */ {KAVO_E_COPY_RESERVE_PENDING, KAVO_E_COPY_RESERVE_PENDING},
    /* 5 ReserveState2 */ {KAVO_E_COPY_RESERVE_PENDING, KAVO_E_COPY_RESERVE_PENDING},
    /* 6 ReserveState3 */ {KAVO_E_COPY_RESERVE_PENDING, KAVO_E_COPY_RESERVE_PENDING},
    /* 7 ReserveOther */ {KAVO_E_COPY_RESERVE_PENDING, KAVO_E_COPY_RESERVE_PENDING},
    /* 8 Password */ {KAVO_E_TAPE_PASSWORD, KAVO_E_TAPE_PASSWORD},
    /* 9 Plain */ {KAVO_OK, KAVO_OK},
    /* 10 Demo */ {KAVO_OK, KAVO_E_COPY_DEMO_TAPE},
    /* 11 MovieDeleted */ {KAVO_E_COPY_MOVIE_DELETED, KAVO_OK},
    /* 12 Damaged */ {KAVO_E_COPY_DAMAGED, KAVO_OK},
    /* 13 ReadDamaged */ {KAVO_E_COPY_DAMAGED, KAVO_E_TAPE_BEING_PLAYED},
    /* 14 List */ {KAVO_OK, KAVO_OK},
    /* 15 ListedMovie */ {KAVO_OK, KAVO_OK},
};
// Catches a missing or surplus row (15 + 1 = 16 rows), but not two rows that were swapped. It
// relies on ListedMovie staying the last enumerator.
static_assert(std::size(RefusalTable) == size_t(TapeCategory::ListedMovie) + 1);

// A value outside the table gives KAVO_E_MISSING, so an unknown category is refused and the table
// is not read past its end.
DWORD copyRefusal(TapeCategory Category) {
  size_t Index = size_t(Category);
  return Index < std::size(RefusalTable) ? RefusalTable[Index].Copy : DWORD(KAVO_E_MISSING);
}

DWORD moveRefusal(TapeCategory Category) {
  size_t Index = size_t(Category);
  return Index < std::size(RefusalTable) ? RefusalTable[Index].Move : DWORD(KAVO_E_MISSING);
}

// Room kept beside the data for the record file and list entries.
static constexpr uint64_t CopyOverheadBytes = 8192;

// An MPG file of 1,000,000 bytes with an SSX file of 20,000 gives 1,028,192. Files that are
// missing add nothing, so the result on success is at least the overhead.
DWORD bytesToCopy(uint32_t TapeID, uint64_t &Bytes) {
  TapeFields Tape;
  if (DWORD Result = readTapeFields(TapeID, Tape))
    return Result;
  if (Tape.Type == 1)
    Bytes = fileBytes(TapeID, "SPB");
  else
    Bytes = fileBytes(TapeID, "MPG") + fileBytes(TapeID, "SSX");
  Bytes += CopyOverheadBytes;
  return KAVO_OK;
}

static DWORD folderLetter(uint32_t FolderID, char &Letter) {
  std::string Path;
  if (DWORD Result = folderPath(FolderID, Path))
    return Result;
  if (Path.empty())
    return KAVO_E_COPY_BAD_COMPARISON;
  // Upper case makes letters comparable with ==, as the move does to tell a rename from a copy.
  // The cast to uint8_t is needed because toupper is undefined for negative char values.
  Letter = char(std::toupper(uint8_t(Path[0])));
  return KAVO_OK;
}

DWORD readCopyTarget(uint32_t CabinetID, CopyTarget &Target) {
  // The alias is resolved before the range check, so the default cabinet's number has to pass that
  // check too.
  if (CabinetID == 1) {
    // Cabinet 1 ("alias") stands for the default cabinet.
    DWORD Default = 0;
    if (DWORD Result = KavoGetDefaultCabinet(nullptr, &Default))
      return Result;
    CabinetID = Default;
  }
  if (CabinetID == 0 || CabinetID > KAVO_LOCAL_TAPELIB_ID_MAX)
    return KAVO_E_COPY_TARGET_UNKNOWN;
  {
    // The lock covers only the cabinet record and ends with this block; the folder is read without
    // it.
    TableLockGuard Lock(LockTapelib);
    if (!Lock.Taken())
      return KAVO_E_TAPELIB_LOCK_TIMEOUT;
    CabinetRecord Cabinet;
    if (readCentralCabinet(CabinetID, Cabinet) != 0)
      return KAVO_E_COPY_TARGET_UNKNOWN;
    Target.FolderID = uint32_t(Cabinet.FolderID);
  }
  Target.CabinetID = CabinetID;
  FolderRecord Folder;
  // Target already holds the cabinet and folder numbers when this fails, so its contents count
  // only after KAVO_OK.
  if (readFolderRecord(Target.FolderID, Folder) != 0)
    return KAVO_E_TAPELIB_DEFAULT;
  Target.ReadOnly = Folder.IsReadOnly != 0;
  Target.Demo = uint32_t(Folder.Status) == FolderStatusDemo;
  return folderLetter(Target.FolderID, Target.Letter);
}

// readCopyTarget reports read-only and demo folders merely as flags; here either one becomes a
// refusal.
DWORD readWritableTarget(uint32_t CabinetID, CopyTarget &Target) {
  if (DWORD Result = readCopyTarget(CabinetID, Target))
    return Result;
  return Target.ReadOnly || Target.Demo ? DWORD(KAVO_E_TAPELIB_DEMO) : DWORD(KAVO_OK);
}

// A zero argument skips its check, so a caller asks only about what it will use. The first
// shortage found is returned. Nothing is set aside: the answer holds only as long as nobody else
// fills the target.
DWORD checkTargetRoom(const CopyTarget &Target, uint32_t Entries, uint64_t Bytes, uint32_t Reserves) {
  if (Reserves) {
    ReserveFileHeader Header;
    if (DWORD Result = readReserveHeader(Target.FolderID, Header))
      return Result;
    // Filling the file exactly is allowed: with one record free, one reservation passes and two
    // are refused.
    if (Header.Count + Reserves > ReserveFileRecords)
      return KAVO_E_RESERVE_FULL;
  }
  if (Bytes) {
    int64_t Free = 0;
    if (DWORD Result = mediumFreeBytes(Target.Letter, Free))
      return Result;
    // The sign is tested first because a negative value cast to uint64_t would become huge and
    // pass as plenty of room.
    if (Free < 0 || uint64_t(Free) < Bytes)
      return KAVO_E_NO_ROOM;
  }
  if (Entries) {
    CapsuleListHeader Header;
    if (DWORD Result = readCapsuleListHeader(Target.FolderID, Header))
      return Result;
    if (Header.CurrentCount + Entries > CapsuleSlotCount)
      return KAVO_E_NO_FREE_SLOT;
  }
  return KAVO_OK;
}

// FolderID is already set when the drive letter cannot be found, so use the results only after
// KAVO_OK.
DWORD tapePlace(uint32_t TapeID, uint32_t &FolderID, char &Letter) {
  TapeFields Tape;
  if (DWORD Result = readTapeFields(TapeID, Tape))
    return Result;
  FolderID = uint32_t(Tape.FolderID);
  return folderLetter(FolderID, Letter);
}

} // namespace vaultdb

using namespace vaultdb;

// Returns either the error met while finding the category or the move's refusal. No lock is kept,
// so 0 describes the tape only at the time of the check.
DWORD _KavoCheckMovable(HWND Window, DWORD TapeID) {
  TapeCategory Category;
  if (DWORD Result = tapeCategory(Window, TapeID, Category))
    return Result;
  return moveRefusal(Category);
}

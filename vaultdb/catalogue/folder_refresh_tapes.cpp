// The tape pass of a folder refresh, and the folder check of the set-up.
#include "vaultdb/catalogue/folder_refresh.h"

#include "vaultdb/catalogue/cabinet_table.h"
#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/catalogue/folder_table.h"
#include "vaultdb/core/db_paths.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/tapes/data_files.h"
#include "vaultdb/tapes/record_file.h"
#include "vaultdb/tapes/tape_refs.h"
#include "vaultdb/tapes/tape_table.h"
#include "vaultdb/tapes/tape_update.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <cstring>

namespace vaultdb {

namespace {

inline constexpr int32_t TapeStatusPreallocated = 4;

// The first reservation bound to TapeID: 0 with ReserveID 0 when there is
// none; a failing walk or read is returned, so that the caller can tell
// "none" from "could not look".
DWORD reservationOfTape(HWND Window, uint32_t TapeID, DWORD &ReserveID) {
  ReserveID = 0;
  DWORD Id = 0;
  if (DWORD Result = KavoFirstReserve(Window, &Id, nullptr))
    return Result;
  while (Id != 0) {
    ReserveInfo *Info = nullptr;
    if (DWORD Result = KavoGetReserveInfo(Window, Id, &Info))
      return Result;
    bool Bound = Info->TapeID == TapeID;
    KavoFreeReserve(Window, Info);
    if (Bound) {
      ReserveID = Id;
      return KAVO_OK;
    }
    DWORD Next = 0;
    if (DWORD Result = KavoNextReserve(Window, &Next, Id))
      return Result;
    Id = Next;
  }
  return KAVO_OK;
}

// Frees the tape's slot of the tape table (index '-', blank record, count
// lowered) and takes it off its cabinet's member list.
DWORD dropTapeRecord(uint32_t TapeID, uint32_t CentralCabinet) {
  TableLockGuard TapeLock(LockTape);
  if (!TapeLock.Taken())
    return KAVO_E_TAPE_LOCK_TIMEOUT;
  TableLockGuard CabinetLock(LockTapelib);
  if (!CabinetLock.Taken())
    return KAVO_E_TAPELIB_LOCK_TIMEOUT;
  TapeTableHeader Header;
  if (DWORD Result = readTapeTableHeader(Header))
    return Result;
  if (Header.Index[TapeID - 1] == TapeIndexFree)
    return KAVO_E_TAPE_UNUSED;
  auto File = openDbFile(dbPaths().TapeTable, OpenReadWrite);
  if (!File)
    return KAVO_E_TABLE_OPEN;
  Header.Index[TapeID - 1] = TapeIndexFree;
  if (Header.CurrentCount > 0)
    --Header.CurrentCount;
  // The index mark goes first: a kill between the two leaves a free slot
  // with an old record, never a used slot with a blank one.
  if (DWORD Result = writeTapeTableHeader(*File, Header))
    return Result;
  if (DWORD Result = writeTapeRecord(*File, TapeID, TapeFields{}))
    return Result;
  File.reset();
  removeCabinetMember(CentralCabinet, TapeID); // a member list without it is what is wanted
  return KAVO_OK;
}

// Removes a tape whose capsule is gone. A timer recording bound to it goes
// first; when that cannot be settled (the reservation table cannot be
// read, the deletion fails) the tape stays for the next refresh, so that no
// reservation is left pointing at a tape that no longer exists.
void removeTape(HWND Window, uint32_t TapeID, const TapeFields &Tape) {
  if (Tape.Status == TapeStatusNew || Tape.Status == TapeStatusPreallocated) {
    DWORD ReserveID = 0;
    if (reservationOfTape(Window, TapeID, ReserveID) != 0)
      return;
    if (ReserveID != 0 && KavoDeleteReserve(Window, ReserveID, 1) != 0)
      return;
  }
  _KavoRefreshTapeReferences(Window, TapeID);
  if (dropTapeRecord(TapeID, uint32_t(Tape.TapelibID)) != 0)
    return;
  // The capsule-list entry of a capsule whose record file is gone names
  // nothing any more; one that names another capsule's file stays.
  CapsuleEntry Entry;
  std::string Directory;
  if (readCapsuleEntry(uint32_t(Tape.FolderID), uint32_t(Tape.VideoCapsuleID), Entry) == 0 &&
      Entry.FileName[0] != '\0' && folderDirectory(uint32_t(Tape.FolderID), Directory) == 0 &&
      tableStore().isDirectory(Directory) && !tableStore().exists(Directory + "\\" + Entry.FileName))
    removeCapsuleEntry(uint32_t(Tape.FolderID), uint32_t(Tape.VideoCapsuleID));
  _KavoBroadcast(Window, KAVO_BC_TAPE_DELETED, TapeID);
}

bool registeredByRun(const RefreshRun &Run, uint32_t TapeID) {
  return std::find(Run.Registered.begin(), Run.Registered.end(), TapeID) != Run.Registered.end();
}

} // namespace

TapeVerdict tapeVerdict(uint32_t TapeID, const RefreshRun &Run) {
  TapeFields Tape;
  if (readTapeRecord(TapeID, Tape) != 0)
    return TapeVerdict::Keep;
  uint32_t Folder = uint32_t(Tape.FolderID), Capsule = uint32_t(Tape.VideoCapsuleID);
  if (Folder == 0 || Folder > FolderSlotCount || Capsule == 0 || Capsule > CapsuleSlotCount)
    return TapeVerdict::Keep;
  if (std::find(Run.Unsure.begin(), Run.Unsure.end(), Folder) != Run.Unsure.end())
    return TapeVerdict::Keep;
  CapsuleListHeader List;
  if (readCapsuleListHeader(Folder, List) != 0)
    return TapeVerdict::Keep;
  if (List.Index[Capsule - 1] == CapsuleIndexFree)
    return TapeVerdict::Remove; // the list has no entry for its capsule
  CapsuleEntry Entry;
  std::string Directory;
  if (readCapsuleEntry(Folder, Capsule, Entry) != 0 || folderDirectory(Folder, Directory) != 0)
    return TapeVerdict::Keep;
  if (!tableStore().isDirectory(Directory))
    return TapeVerdict::Keep; // a drive or share that is away now
  if (Entry.FileName[0] == '\0')
    return TapeVerdict::Remove;
  std::string Path = Directory + "\\" + Entry.FileName;
  RecordFileContent File;
  if (readRecordFile(Path, File) != 0)
    return tableStore().exists(Path) ? TapeVerdict::Keep : TapeVerdict::Remove;
  TapeIdentity InTable{Capsule, uint32_t(Tape.CabinetID), Tape.RecDate};
  TapeIdentity InFile{uint32_t(File.Fields.VideoCapsuleID), uint32_t(File.Fields.CabinetID), File.Fields.RecDate};
  if (sameIdentity(InTable, InFile) || registeredByRun(Run, TapeID))
    return TapeVerdict::Keep;
  return TapeVerdict::Remove;
}

DWORD refreshTapePass(HWND Window, uint32_t FolderID, const RefreshRun &Run) {
  // The IDs first, so that removing tapes does not disturb the walk.
  std::vector<uint32_t> Tapes;
  DWORD Id = 0;
  if (DWORD Result = KavoFirstTape(Window, &Id, 0))
    return Result;
  while (Id != 0) {
    Tapes.push_back(Id);
    DWORD Next = 0;
    if (DWORD Result = KavoNextTape(Window, &Next, Id, 0))
      return Result;
    Id = Next;
  }
  for (uint32_t TapeID : Tapes) {
    TapeFields Tape;
    if (readTapeRecord(TapeID, Tape) != 0)
      continue;
    if (FolderID != 0 && uint32_t(Tape.FolderID) != FolderID)
      continue;
    if (tapeVerdict(TapeID, Run) == TapeVerdict::Remove)
      removeTape(Window, TapeID, Tape);
  }
  return KAVO_OK;
}

} // namespace vaultdb

using namespace vaultdb;

DWORD _KavoCheckFoldersOnStart(HWND Window, DWORD FirstClient) {
  if (!FirstClient)
    return KAVO_OK;
  FolderTableHeader Header;
  if (readFolderHeader(Header) != 0)
    return KAVO_OK;
  for (uint32_t Folder = 1; Folder <= FolderSlotCount; ++Folder) {
    if (Header.Index[Folder - 1] == '-')
      continue;
    FolderRecord Record;
    std::string Directory;
    if (readFolderRecord(Folder, Record) != 0 || folderPath(Record, Directory) != 0)
      continue;
    if (!tableStore().isDirectory(Directory)) {
      updateFolderRecord(Folder, [](FolderRecord &R) {
        R.Status = int32_t(FolderStatusMissing);
        return DWORD(KAVO_OK);
      });
      KavoRefreshFolder(Window, Folder);
      continue;
    }
    if (Record.IsActive == 1 && Record.Status == int32_t(FolderStatusMissing) &&
        KavoRefreshFolder(Window, Folder) == 0)
      updateFolderRecord(Folder, [](FolderRecord &R) {
        R.Status = 0;
        return DWORD(KAVO_OK);
      });
  }
  return KAVO_OK;
}

namespace vaultdb {

// The attribute setters write the record file first and the table after
// it: a kill between the two leaves the new value in the file alone. The
// fields those setters change are taken from the file then, so that both
// copies hold one value.
static void takeSetterFieldsFromFile(uint32_t TapeID, const std::string &Path) {
  TableLockGuard Lock(LockTape);
  RecordFileContent File;
  TapeFields Table;
  if (!Lock.Taken() || readRecordFile(Path, File) != 0 || readTapeRecord(TapeID, Table) != 0)
    return;
  const TapeFields &F = File.Fields;
  if (uint32_t(F.VideoCapsuleID) != uint32_t(Table.VideoCapsuleID) || F.CabinetID != Table.CabinetID)
    return; // the file describes another capsule: the refresh decides
  auto same = [](const char *A, const char *B) { return std::strcmp(A, B) == 0; };
  bool Differs = !same(F.TapeName, Table.TapeName) || !same(F.Caption, Table.Caption) ||
                 !same(F.TapePassword, Table.TapePassword) || F.ReadOnly != Table.ReadOnly ||
                 F.Markvis != Table.Markvis || F.Bookmark != Table.Bookmark || F.BestScene != Table.BestScene ||
                 F.Length != Table.Length ||
                 std::memcmp(&F.DeleteDate, &Table.DeleteDate, sizeof F.DeleteDate) != 0;
  if (!Differs)
    return;
  updateTapeRecord(TapeID, [&F](TapeFields &Stored) {
    std::memcpy(Stored.TapeName, F.TapeName, sizeof Stored.TapeName);
    std::memcpy(Stored.Caption, F.Caption, sizeof Stored.Caption);
    std::memcpy(Stored.TapePassword, F.TapePassword, sizeof Stored.TapePassword);
    Stored.ReadOnly = F.ReadOnly;
    Stored.Markvis = F.Markvis;
    Stored.Bookmark = F.Bookmark;
    Stored.BestScene = F.BestScene;
    Stored.Length = F.Length;
    Stored.DeleteDate = F.DeleteDate;
    return DWORD(KAVO_OK);
  });
}

// A delete cut short after the record file went: the tape goes, and the
// data files that the delete had not reached yet go with it.
static void finishCutDelete(HWND Window, uint32_t TapeID, const TapeFields &Tape) {
  std::vector<std::string> Files;
  for (const char *Extension : {"MPG", "SSX", "SPB"}) {
    std::string Path;
    if (capsuleFilePath(uint32_t(Tape.FolderID), uint32_t(Tape.VideoCapsuleID), Extension, Path) == 0)
      Files.push_back(Path);
  }
  removeTape(Window, TapeID, Tape);
  TapeTableHeader Header;
  if (readTapeTableHeader(Header) != 0 || Header.Index[TapeID - 1] != TapeIndexFree)
    return; // the tape stays (a timer recording could not be settled): so do its files
  for (const std::string &Path : Files)
    removeDataFile(Path);
}

} // namespace vaultdb

DWORD _KavoFinishCutOperations(HWND Window, DWORD FirstClient) {
  if (!FirstClient)
    return KAVO_OK;
  std::vector<uint32_t> Tapes;
  DWORD Id = 0;
  if (DWORD Result = KavoFirstTape(Window, &Id, 0))
    return Result;
  while (Id != 0) {
    Tapes.push_back(Id);
    DWORD Next = 0;
    if (DWORD Result = KavoNextTape(Window, &Next, Id, 0))
      return Result;
    Id = Next;
  }
  for (uint32_t TapeID : Tapes) {
    TapeFields Tape;
    CapsuleEntry Entry;
    std::string Directory;
    if (readTapeRecord(TapeID, Tape) != 0 ||
        readCapsuleEntry(uint32_t(Tape.FolderID), uint32_t(Tape.VideoCapsuleID), Entry) != 0 ||
        folderDirectory(uint32_t(Tape.FolderID), Directory) != 0 || !tableStore().isDirectory(Directory))
      continue;
    std::string Path = Directory + "\\" + Entry.FileName;
    if (Entry.FileName[0] != '\0' && !tableStore().exists(Path))
      finishCutDelete(Window, TapeID, Tape);
    else if (Entry.FileName[0] != '\0')
      takeSetterFieldsFromFile(TapeID, Path);
  }
  FolderTableHeader Header;
  if (readFolderHeader(Header) != 0)
    return KAVO_OK;
  std::vector<uint32_t> Unregistered;
  for (uint32_t Folder = 1; Folder <= FolderSlotCount; ++Folder) {
    std::string Directory;
    CapsuleListHeader List;
    if (Header.Index[Folder - 1] == '-' || folderDirectory(Folder, Directory) != 0 ||
        !tableStore().isDirectory(Directory) || readCapsuleListHeader(Folder, List) != 0)
      continue;
    for (uint32_t Slot = 1; Slot <= CapsuleSlotCount; ++Slot) {
      CapsuleEntry Entry;
      if (List.Index[Slot - 1] == CapsuleIndexFree || readCapsuleEntry(Folder, Slot, Entry) != 0)
        continue;
      std::string Path = Directory + "\\" + Entry.FileName;
      TableLockGuard Lock(LockTape);
      uint32_t Holder = 0;
      if (!Lock.Taken() || tapeOfCapsule(Folder, Slot, Holder) != KAVO_E_CAPSULE_NOT_FOUND)
        continue;
      if (!tableStore().exists(Path))
        removeCapsuleEntry(Folder, Slot);
      else
        Unregistered.push_back(Folder); // its create wrote the record file: the refresh finishes it
    }
  }
  Unregistered.erase(std::unique(Unregistered.begin(), Unregistered.end()), Unregistered.end());
  for (uint32_t Folder : Unregistered)
    KavoRefreshFolder(Window, Folder);
  return KAVO_OK;
}

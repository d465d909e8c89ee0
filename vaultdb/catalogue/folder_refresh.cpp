// KavoRefreshFolder: the folder passes (cabinets, the capsule list, the
// record files lying in the directory) and then the tape pass.
#include "vaultdb/catalogue/folder_refresh.h"

#include "vaultdb/catalogue/cabinet_table.h"
#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/catalogue/folder_table.h"
#include "vaultdb/catalogue/tape_locations.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/core/platform.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/tapes/record_file.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_register.h"
#include "vaultdb/tapes/tape_table.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>

namespace vaultdb {

bool sameIdentity(const TapeIdentity &A, const TapeIdentity &B) {
  return A.CapsuleID == B.CapsuleID && A.CabinetNumber == B.CabinetNumber &&
         std::memcmp(&A.RecDate, &B.RecDate, sizeof A.RecDate) == 0;
}

namespace {

struct TapeInfoFree {
  void operator()(TapeInfo *Info) const { freeTapeInfo(Info); }
};
using TapeInfoPtr = std::unique_ptr<TapeInfo, TapeInfoFree>;

TapeInfoPtr readRecordFileInfo(HWND Window, const std::string &Path) {
  TapeInfo *Info = nullptr;
  if (_KavoReadTapeRecordFile(Window, Path.c_str(), 0, &Info) != 0)
    return nullptr;
  return TapeInfoPtr(Info);
}

// A central cabinet as the run found it before the folder passes.
struct SnapshotCabinet {
  uint32_t CentralID = 0;
  CabinetRecord Record;
  bool Unmatched = true;
};

std::vector<SnapshotCabinet> snapshotCabinets(HWND Window, uint32_t FolderID) {
  std::vector<SnapshotCabinet> Snapshot;
  DWORD Id = 0;
  if (KavoFirstTapelib(Window, &Id) != 0)
    return Snapshot;
  while (Id != 0) {
    SnapshotCabinet Cabinet;
    Cabinet.CentralID = Id;
    {
      TableLockGuard Lock(LockTapelib);
      if (!Lock.Taken() || readCentralCabinet(Id, Cabinet.Record) != 0)
        break;
    }
    if (FolderID == 0 || uint32_t(Cabinet.Record.FolderID) == FolderID)
      Snapshot.push_back(Cabinet);
    DWORD Next = 0;
    if (KavoNextTapelib(Window, &Next, Id) != 0)
      break;
    Id = Next;
  }
  return Snapshot;
}

// Mirrors the folder's own cabinet table into the central one: a cabinet
// known centrally is rewritten from the folder's record, one missing there
// is entered (a system cabinet numbered 1 excepted: the folder's set-up
// makes that one). False when the folder's table could not be read to its
// end; its other passes are then skipped.
bool refreshCabinets(HWND Window, uint32_t FolderID, std::vector<SnapshotCabinet> &Snapshot) {
  std::vector<std::pair<DWORD, DWORD>> Notices;
  {
    TableLockGuard Lock(LockTapelib);
    if (!Lock.Taken())
      return false;
    CabinetTable Own = CabinetTable::central();
    if (CabinetTable::ofFolder(FolderID, Own) != 0)
      return false;
    std::string Index;
    uint32_t Count = 0;
    if (Own.readIndex(Index, Count) != 0)
      return false;
    CabinetTable Central = CabinetTable::central();
    for (uint32_t Number = 1; Number <= Own.slots(); ++Number) {
      if (Index[Number - 1] == '-')
        continue;
      CabinetRecord Record;
      if (Own.readRecord(Number, Record) != 0)
        return false;
      Record.FolderID = int32_t(FolderID);
      Record.Number = int32_t(Number);
      auto Match = std::find_if(Snapshot.begin(), Snapshot.end(), [&](const SnapshotCabinet &Cabinet) {
        return uint32_t(Cabinet.Record.FolderID) == FolderID && uint32_t(Cabinet.Record.Number) == Number &&
               std::memcmp(&Cabinet.Record.CreateDate, &Record.CreateDate, sizeof Record.CreateDate) == 0;
      });
      if (Match != Snapshot.end()) {
        Match->Unmatched = false;
        Record.ID = int32_t(Match->CentralID);
        if (Central.writeRecord(Match->CentralID, Record) != 0)
          return false;
        Notices.emplace_back(KAVO_BC_TAPELIB_RENAMED, Match->CentralID);
        continue;
      }
      if (Number == 1 && Record.IsSystem == 1)
        continue;
      uint32_t Id = 0;
      if (Central.add(Record, Id) != 0)
        return false;
      Notices.emplace_back(KAVO_BC_TAPELIB_CREATED, Id);
    }
  }
  for (const auto &[Code, Value] : Notices)
    _KavoBroadcast(Window, Code, Value);
  return true;
}

// Central cabinets of folders read completely whose folder record is gone.
void dropUnmatchedCabinets(HWND Window, const std::vector<SnapshotCabinet> &Snapshot, const RefreshRun &Run) {
  for (const SnapshotCabinet &Cabinet : Snapshot) {
    uint32_t Folder = uint32_t(Cabinet.Record.FolderID);
    if (!Cabinet.Unmatched || std::find(Run.Unsure.begin(), Run.Unsure.end(), Folder) != Run.Unsure.end())
      continue;
    {
      TableLockGuard Lock(LockTapelib);
      if (!Lock.Taken())
        continue;
      CabinetTable Central = CabinetTable::central();
      std::vector<std::string> Members;
      if (Central.readMembers(Members) != 0 || Central.release(Cabinet.CentralID) != 0)
        continue;
      Members[Cabinet.CentralID - 1].clear();
      Central.writeMembers(Members);
    }
    _KavoBroadcast(Window, KAVO_BC_TAPELIB_DELETED, Cabinet.CentralID);
  }
}

// Notes what the list ID rewrite needs of a tape registered or updated from
// a record file that names FileID. An ID that is still a live tape is not
// mapped: list data naming it refers to that tape, not to this one.
void noteForLists(RefreshRun &Run, uint32_t TapeID, uint32_t FileID, uint32_t Type) {
  if (Type == 1) {
    Run.ListTapes.push_back(TapeID);
    return;
  }
  if (TapeID == FileID || FileID == 0 || tapeSlotUsed(FileID) == 0 || Run.Mapping.size() >= IdMappingMax)
    return;
  Run.Mapping.push_back({TapeID, FileID});
}

// Writes a registered capsule's new place into its record file, so that
// the file describes the tape the table now holds and the next refresh
// does not take it for another capsule.
void mirrorLocation(const std::string &Path, uint32_t TapeID) {
  TapeFields Table;
  RecordFileContent Content;
  if (readTapeRecord(TapeID, Table) != 0 || readRecordFile(Path, Content) != 0)
    return;
  if (Content.Fields.FolderID == Table.FolderID && Content.Fields.CabinetID == Table.CabinetID &&
      Content.Fields.VideoCapsuleID == Table.VideoCapsuleID && Content.Fields.TapelibID == Table.TapelibID)
    return;
  Content.Fields.FolderID = Table.FolderID;
  Content.Fields.CabinetID = Table.CabinetID;
  Content.Fields.VideoCapsuleID = Table.VideoCapsuleID;
  Content.Fields.TapelibID = Table.TapelibID;
  writeRecordFile(Path, Content);
}

// An entry whose record file is not there and whose capsule no tape holds
// was left by a create killed before it wrote the file: nothing can ever
// come of it. Looked at under the tape lock, which every create holds from
// the entry to the table record.
void dropOrphanEntry(uint32_t FolderID, uint32_t Slot, const std::string &Path) {
  TableLockGuard Lock(LockTape);
  if (!Lock.Taken() || tableStore().exists(Path))
    return;
  uint32_t TapeID = 0;
  if (tapeOfCapsule(FolderID, Slot, TapeID) == KAVO_E_CAPSULE_NOT_FOUND)
    removeCapsuleEntry(FolderID, Slot);
}

// The capsule pass: every record file the folder's capsule list names
// updates the tape that holds its capsule, or is registered when no tape
// does. Known collects the paths it looked at.
void refreshCapsules(HWND Window, uint32_t FolderID, const std::string &Directory, std::vector<std::string> &Known,
                     RefreshRun &Run) {
  CapsuleListHeader Header;
  if (readCapsuleListHeader(FolderID, Header) != 0)
    return;
  for (uint32_t Slot = 1; Slot <= CapsuleSlotCount; ++Slot) {
    if (Header.Index[Slot - 1] == CapsuleIndexFree)
      continue;
    CapsuleEntry Entry;
    if (readCapsuleEntry(FolderID, Slot, Entry) != 0)
      return;
    if (Entry.FileName[0] == '\0')
      continue;
    std::string Path = Directory + "\\" + Entry.FileName;
    Known.push_back(Path);
    TapeInfoPtr File = readRecordFileInfo(Window, Path);
    if (!File) {
      dropOrphanEntry(FolderID, Slot, Path);
      continue;
    }
    uint32_t TapeID = 0;
    DWORD Lookup = tapeOfCapsule(FolderID, File->VideoCapsuleID, TapeID);
    TapeFields Table;
    if (Lookup == 0) {
      if (readTapeRecord(TapeID, Table) != 0)
        continue;
      if (uint32_t(Table.CabinetID) != File->CabinetID)
        Lookup = KAVO_E_CAPSULE_NOT_FOUND;
    }
    if (Lookup == 0) {
      // The file brings the tape's descriptive fields; what only the table
      // knows while the tape lives (status, open state, sizes stamped by a
      // writer, play counter) stays.
      File->MovieSize = Table.MovieSize;
      File->IndexInfoSize = Table.IndexSize;
      File->cStatus = Table.cStatus;
      File->assignedTotalMovieSize = Table.AssignedTotalMovieSize;
      File->assignedTotalIndexInfoSize = Table.AssignedTotalIndexInfoSize;
      const char *Uid = File->UID[0] != '\0' ? File->UID : Table.UID;
      if (_KavoRefreshTapeRecord(Window, TapeID, File.get(), FolderID, File->CabinetID, File->VideoCapsuleID,
                                 DWORD(File->Genre), DWORD(File->Subgenre), Uid, DWORD(Table.Status),
                                 DWORD(Table.PlayCounter), File->IsNeverRead) == 0)
        noteForLists(Run, TapeID, File->ID, uint32_t(Table.Type));
      continue;
    }
    // Only a definite "no tape holds it" registers; after a lock time-out
    // or a read error the capsule may well have its tape already.
    if (Lookup != KAVO_E_CAPSULE_NOT_FOUND)
      continue;
    DWORD NewID = 0, Found = 0;
    if (_KavoRegisterFoundCapsule(Window, &NewID, File.get(), FolderID, File->CabinetID, Entry.FileName, &Found, 0,
                                  DWORD(File->Genre), DWORD(File->Subgenre)) == 0)
      noteForLists(Run, NewID, File->ID, File->Type);
  }
}

// The directory scan: record files that no capsule-list entry names (copied
// in by hand) become tapes of the folder's first cabinet with an entry of
// their own. A failing first-cabinet lookup ends the refresh.
DWORD scanDirectory(HWND Window, uint32_t FolderID, const std::string &Directory,
                    const std::vector<std::string> &Known, RefreshRun &Run) {
  for (const std::string &Name : recordFilesIn(Directory)) {
    std::string Path = Directory + "\\" + Name;
    bool IsKnown = std::any_of(Known.begin(), Known.end(),
                               [&](const std::string &K) { return strcasecmp(K.c_str(), Path.c_str()) == 0; });
    if (IsKnown)
      continue;
    TapeInfoPtr File = readRecordFileInfo(Window, Path);
    if (!File)
      continue;
    DWORD First = 0;
    if (DWORD Result = KavoFirstCabinet(Window, &First, FolderID))
      return Result;
    uint32_t Number = 0;
    if (First == 0 || cabinetNumber(First, Number) != 0)
      continue;
    DWORD NewID = 0, Found = 0;
    if (_KavoRegisterFoundCapsule(Window, &NewID, File.get(), FolderID, Number, Name.c_str(), &Found, 0,
                                  DWORD(File->Genre), DWORD(File->Subgenre)) != 0)
      continue;
    if (!Found) {
      uint32_t CapsuleID = 0;
      addCapsuleEntry(FolderID, Path, CapsuleID);
    }
    mirrorLocation(Path, NewID);
    Run.Registered.push_back(NewID);
    noteForLists(Run, NewID, File->ID, File->Type);
  }
  return KAVO_OK;
}

// The folder passes of one folder; 0, or the code that ends the refresh.
DWORD refreshOneFolder(HWND Window, uint32_t FolderID, std::vector<SnapshotCabinet> &Snapshot, RefreshRun &Run) {
  // A deleted folder stays out of the tables until it is added again.
  FolderRecord Record;
  if (readFolderRecord(FolderID, Record) == 0 && Record.IsActive != 1)
    return KAVO_OK;
  CapsuleListHeader ListHeader;
  FolderInfo Info{};
  std::string Directory;
  if (readCapsuleListHeader(FolderID, ListHeader) != 0 || KavoGetFolderInfo(Window, FolderID, &Info) != 0) {
    Run.Unsure.push_back(FolderID);
    return KAVO_OK;
  }
  KavoFreeFolder(Window, &Info);
  if (folderDirectory(FolderID, Directory) != 0 || !refreshCabinets(Window, FolderID, Snapshot)) {
    Run.Unsure.push_back(FolderID);
    return KAVO_OK;
  }
  std::vector<std::string> Known;
  refreshCapsules(Window, FolderID, Directory, Known, Run);
  if (DWORD Result = scanDirectory(Window, FolderID, Directory, Known, Run))
    return Result;
  std::vector<IdPair> Mapping;
  std::vector<uint32_t> ListTapes;
  Mapping.swap(Run.Mapping);
  ListTapes.swap(Run.ListTapes);
  if (Mapping.empty())
    return KAVO_OK;
  for (uint32_t ListTape : ListTapes)
    if (DWORD Result = _KavoRewriteListIds(Window, ListTape, Mapping))
      return Result;
  return KAVO_OK;
}

} // namespace
} // namespace vaultdb

using namespace vaultdb;

DWORD KavoRefreshFolder(HWND Window, DWORD FolderID) {
  if (FolderID > FolderSlotCount)
    return KAVO_E_BAD_FOLDER_ID;
  FolderTableHeader Header;
  if (DWORD Result = readFolderHeader(Header))
    return Result;
  if (FolderID != 0 && Header.Index[FolderID - 1] == '-')
    return KAVO_E_FOLDER_UNUSED;

  std::vector<SnapshotCabinet> Snapshot = snapshotCabinets(Window, FolderID);
  RefreshRun Run;
  for (uint32_t Folder = 1; Folder <= FolderSlotCount; ++Folder) {
    if (FolderID != 0 && Folder != FolderID)
      continue;
    if (Header.Index[Folder - 1] == '-')
      continue;
    if (DWORD Result = refreshOneFolder(Window, Folder, Snapshot, Run))
      return Result;
  }
  dropUnmatchedCabinets(Window, Snapshot, Run);
  if (DWORD Result = refreshTapePass(Window, FolderID, Run))
    return Result;
  return _KavoBroadcast(Window, KAVO_BC_FOLDER_REFRESHED, FolderID);
}

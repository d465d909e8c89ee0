// The cabinet exports: creating, deleting, renaming, finding and walking
// cabinets, and reading them with their display names.
#include "vaultdb/catalogue/cabinet_table.h"
#include "vaultdb/catalogue/folder_table.h"
#include "vaultdb/catalogue/name_check.h"
#include "vaultdb/core/kavo_date.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/extmedia/ext_library_ops.h"
#include "vaultdb/network/net_cache.h"
#include "vaultdb/vaultdb.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

using namespace vaultdb;

namespace {

// The walks below use IDs up to LocalMax as positions in the central index, so it must not exceed
// CentralCabinetSlots.
constexpr DWORD LocalMax = KAVO_LOCAL_TAPELIB_ID_MAX;
constexpr DWORD ExtMediaMax = 58000;
// Counted in bytes and applied only to names shown with a folder label.
constexpr size_t DisplayNameCut = 128;

// IDs this library keeps itself; removable-media and server cabinets are
// refused here (3006 outside every range, 3007 for the others).
// A cabinet that is the library of a removable medium (33000 + n * 1000).
bool isExtLibraryID(DWORD TapelibID) {
  // A nonzero upper half marks a cabinet of another server, so such an ID is excluded before the
  // range is compared.
  return (TapelibID >> 16) == 0 && TapelibID > LocalMax && TapelibID <= ExtMediaMax;
}

// Gives 3006 for 0 and 60000, but 3007 for 34000, which is in the removable range, and for
// 0x00030005, which has a server number in its upper half.
DWORD checkLocalID(DWORD TapelibID) {
  if (TapelibID == 0 || ((TapelibID >> 16) == 0 && TapelibID > ExtMediaMax))
    return KAVO_E_BAD_TAPELIB_ID;
  if (TapelibID > LocalMax)
    return KAVO_E_TAPELIB_NOT_FOUND;
  return KAVO_OK;
}

// With Prefixed, cabinet "News" in a folder labelled "Home" becomes "Home - News". If the folder
// is the demo folder or cannot be read, the label is left out, but the name is still cut.
std::string displayName(const CabinetRecord &Cabinet, bool Prefixed) {
  std::string_view Name(Cabinet.Name);
  if (!Prefixed)
    return std::string(Name);
  // utf8PrefixLength picks the cut so that a multi-byte character is not split at the limit.
  std::string Cut(Name.substr(0, utf8PrefixLength(Name, DisplayNameCut)));
  FolderRecord Folder;
  if (readFolderRecord(uint32_t(Cabinet.FolderID), Folder) != 0 || Folder.Status == int32_t(FolderStatusDemo))
    return Cut;
  return std::string(Folder.Label) + " - " + Cut;
}

// Whether cabinets are shown with their folder's label in front.
bool namesArePrefixed() { return countActiveNonDemoFolders() >= 2; }

bool folderIsActive(uint32_t FolderID) {
  FolderRecord Folder;
  return readFolderRecord(FolderID, Folder) == 0 && Folder.IsActive == 1;
}

DWORD usedCentralIndex(std::string &Index) {
  uint32_t Count = 0;
  return CabinetTable::central().readIndex(Index, Count);
}

// Walks cabinets across all folders but, unlike nextUsedCentral, passes over those in inactive
// folders and those whose record cannot be read. The end of the walk is reported as 3007 with an
// ID of 0.
DWORD nextTapelib(DWORD *TapelibID, DWORD After) {
  if (!TapelibID)
    return KAVO_E_MISSING;
  *TapelibID = 0;
  TableLockGuard Lock(LockTapelib);
  if (!Lock.Taken())
    return KAVO_E_LOCK_TIMEOUT;
  std::string Index;
  if (DWORD Result = usedCentralIndex(Index))
    return Result;
  // ID 1 is not returned: After 0 starts at 2, and After 7 starts at 8.
  for (uint32_t Id = std::max<uint32_t>(After + 1, 2); Id <= LocalMax; ++Id) {
    if (Index[Id - 1] != 'W')
      continue;
    CabinetRecord Record;
    if (CabinetTable::central().readRecord(Id, Record) == 0 && folderIsActive(uint32_t(Record.FolderID))) {
      *TapelibID = Id;
      return KAVO_OK;
    }
  }
  return KAVO_E_TAPELIB_NOT_FOUND;
}

// The next used number of a folder's table after After (folder 1 starts
// at 2, so "alias" is never walked), turned into its central ID.
DWORD nextInFolder(uint32_t FolderID, uint32_t After, DWORD &CentralID) {
  CentralID = 0;
  CabinetTable Table = CabinetTable::central();
  if (DWORD Result = CabinetTable::ofFolder(FolderID, Table))
    return Result;
  std::string Index;
  uint32_t Count = 0;
  if (DWORD Result = Table.readIndex(Index, Count))
    return Result;
  uint32_t From = std::max<uint32_t>(After + 1, FolderID == 1 ? 2 : 1);
  for (uint32_t Number = From; Number <= Table.slots(); ++Number) {
    if (Index[Number - 1] != 'W')
      continue;
    uint32_t Id = 0;
    // A number that has no central entry is passed over, since callers know cabinets only by
    // central ID.
    if (cabinetByLocation(FolderID, Number, Id) == 0) {
      CentralID = Id;
      return KAVO_OK;
    }
  }
  // The end of the folder is not an error: the result is KAVO_OK and CentralID is still 0.
  return KAVO_OK;
}

// Size is a minimum for the buffer; 0 asks for an exact fit. The zero-filled memory supplies the
// terminating NUL, and the caller has to free the copy or handle null.
char *heapCopy(std::string_view Text, size_t Size) {
  char *Copy = static_cast<char *>(std::calloc(std::max(Size, Text.size() + 1), 1));
  if (Copy)
    std::memcpy(Copy, Text.data(), Text.size());
  return Copy;
}

// The lengths must agree first, so that a name does not match a longer one that merely begins with
// it.
bool sameIgnoringCase(std::string_view A, std::string_view B) {
  return A.size() == B.size() && strncasecmp(A.data(), B.data(), A.size()) == 0;
}

// Returns the lowest matching ID, starting from 1, unlike the walks. No match is KAVO_OK with an
// ID of 0, so callers must test the ID and not just the code.
DWORD queryName(const char *Name, DWORD *TapelibID, bool Display, DWORD FolderID) {
  if (!Name || !TapelibID)
    return KAVO_E_MISSING;
  *TapelibID = 0;
  TableLockGuard Lock(LockTapelib);
  if (!Lock.Taken())
    return KAVO_E_LOCK_TIMEOUT;
  std::string Index;
  if (DWORD Result = usedCentralIndex(Index))
    return Result;
  bool Prefixed = Display && namesArePrefixed();
  for (uint32_t Id = 1; Id <= LocalMax; ++Id) {
    CabinetRecord Record;
    if (Index[Id - 1] != 'W' || CabinetTable::central().readRecord(Id, Record) != 0)
      continue;
    // The folder filter applies only to plain names; FolderID 0 searches all folders.
    if (!Display && FolderID != 0 && uint32_t(Record.FolderID) != FolderID)
      continue;
    // With Display set, the name must be given as it is shown: when two folders are active, "Home
    // - News" matches where "News" alone does not.
    if (sameIgnoringCase(displayName(Record, Prefixed), Name)) {
      *TapelibID = Id;
      break;
    }
  }
  return KAVO_OK;
}

} // namespace

DWORD KavoAddCabinet(HWND Window, DWORD *TapelibID, const char *Name, DWORD FolderID) {
  if (!TapelibID)
    return KAVO_E_MISSING;
  *TapelibID = 0;
  TableLockGuard Lock(LockTapelib);
  if (!Lock.Taken())
    return KAVO_E_LOCK_TIMEOUT;
  uint32_t Id = 0;
  // createCabinet expects the cabinet lock to be held, which the guard above sees to. Id remains 0
  // if it fails, so the caller gets 0 together with the error code.
  DWORD Result = createCabinet(Window, FolderID, Name, false, Id);
  *TapelibID = Id;
  return Result;
}

DWORD KavoCreateTapelib(HWND Window, DWORD *TapelibID, const char *Name) {
  FolderTableHeader Header;
  if (DWORD Result = readFolderHeader(Header))
    return Result;
  return KavoAddCabinet(Window, TapelibID, Name, Header.DefaultFolder);
}

// All conditions are tested under the same lock as the removal, so no tape can be filed in the
// cabinet between the test for emptiness and the release by anyone who keeps to the lock.
DWORD KavoDeleteTapelib(HWND Window, DWORD TapelibID) {
  if (DWORD Result = checkLocalID(TapelibID))
    return Result;
  {
    TableLockGuard Lock(LockTapelib);
    if (!Lock.Taken())
      return KAVO_E_LOCK_TIMEOUT;
    CabinetRecord Cabinet;
    if (DWORD Result = readCentralCabinet(TapelibID, Cabinet))
      return Result;
    FolderRecord Folder;
    if (DWORD Result = readFolderRecord(uint32_t(Cabinet.FolderID), Folder))
      return Result;
    if (Folder.IsReadOnly == 1 || Cabinet.IsSystem == 1)
      return KAVO_E_TAPELIB_SYSTEM;
    FolderTableHeader Header;
    if (DWORD Result = readFolderHeader(Header))
      return Result;
    // Cabinet numbers repeat from folder to folder, so folder and number must both match to
    // identify the default cabinet.
    if (Header.DefaultFolder == uint32_t(Cabinet.FolderID) && Header.DefaultCabinet == uint32_t(Cabinet.Number))
      return KAVO_E_TAPELIB_DEFAULT;
    std::vector<uint32_t> Members;
    if (DWORD Result = readCabinetMembers(TapelibID, Members))
      return Result;
    // Releasing a slot does not clear its member line. A cabinet created later in the same central
    // slot would take over any tapes still listed there.
    if (!Members.empty())
      return KAVO_E_TAPELIB_NOT_EMPTY;
    CabinetTable Own = CabinetTable::central();
    if (DWORD Result = CabinetTable::ofFolder(uint32_t(Cabinet.FolderID), Own))
      return Result;
    // Each table is released by its own key: the number in the folder's table, the central ID in
    // the central one.
    if (DWORD Result = Own.release(uint32_t(Cabinet.Number)))
      return Result;
    if (DWORD Result = CabinetTable::central().release(TapelibID))
      return Result;
  }
  // Sent after the inner block has ended and with it the lock, so that a receiver can read the
  // tables at once.
  _KavoBroadcast(Window, KAVO_BC_TAPELIB_DELETED, TapelibID);
  return KAVO_OK;
}

// Works in two locked stages: the first finds the cabinet's folder and number, the second rewrites
// both records. The folder and name checks in between run without the cabinet lock, so the second
// stage reads the record afresh.
DWORD KavoSetTapelibName(HWND Window, DWORD TapelibID, const char *Name) {
  if (!Name)
    return KAVO_E_MISSING;
  if (isExtLibraryID(TapelibID)) {
    if (DWORD Result = _KavoRenameExtTapelib(Window, TapelibID, Name))
      return Result;
    _KavoBroadcast(Window, KAVO_BC_TAPELIB_RENAMED, TapelibID);
    return KAVO_OK;
  }
  if (DWORD Result = checkLocalID(TapelibID))
    return Result;
  CabinetRecord Cabinet;
  {
    TableLockGuard Lock(LockTapelib);
    if (!Lock.Taken())
      return KAVO_E_LOCK_TIMEOUT;
    if (DWORD Result = readCentralCabinet(TapelibID, Cabinet))
      return Result;
  }
  uint32_t Demo = demoFolderID();
  // Demo is 0 when there is no demo folder, and that must not count as a match.
  if (Demo != 0 && uint32_t(Cabinet.FolderID) == Demo)
    return KAVO_E_TAPELIB_DEMO;
  FolderRecord Folder;
  if (DWORD Result = readFolderRecord(uint32_t(Cabinet.FolderID), Folder))
    return Result;
  if (Folder.IsReadOnly == 1)
    return KAVO_E_FOLDER_READ_ONLY;
  if (DWORD Result = checkName(Name, CabinetNameMax, false, DWORD(NameKind::Cabinet)))
    return Result;
  {
    TableLockGuard Lock(LockTapelib);
    if (!Lock.Taken())
      return KAVO_E_LOCK_TIMEOUT;
    CabinetTable Own = CabinetTable::central();
    if (DWORD Result = CabinetTable::ofFolder(uint32_t(Cabinet.FolderID), Own))
      return Result;
    // The folder's record is the source for both writes, so the central copy receives its dates
    // and flags as well as the new name.
    CabinetRecord Record;
    if (DWORD Result = Own.readRecord(uint32_t(Cabinet.Number), Record))
      return Result;
    if (Record.IsSystem == 1)
      return KAVO_E_TAPELIB_SYSTEM;
    std::snprintf(Record.Name, sizeof Record.Name, "%s", Name);
    Record.LastModifiedDate = nowDateParts();
    // Only the ID column differs between the two copies. For number 7 with central ID 42, 7 is set
    // before the first write and 42 before the second.
    Record.ID = Cabinet.Number;
    if (DWORD Result = Own.writeRecord(uint32_t(Cabinet.Number), Record))
      return Result;
    Record.ID = int32_t(TapelibID);
    if (DWORD Result = CabinetTable::central().writeRecord(TapelibID, Record))
      return Result;
  }
  _KavoBroadcast(Window, KAVO_BC_TAPELIB_RENAMED, TapelibID);
  return KAVO_OK;
}

DWORD KavoQueryTapelibName(HWND, const char *Name, DWORD *TapelibID) {
  return queryName(Name, TapelibID, true, 0);
}

DWORD KavoQueryTapelibName2(HWND, const char *Name, DWORD *TapelibID, DWORD FolderID) {
  return queryName(Name, TapelibID, false, FolderID);
}

DWORD KavoFirstTapelib(HWND, DWORD *TapelibID) { return nextTapelib(TapelibID, 0); }
DWORD KavoNextTapelib(HWND, DWORD *TapelibID, DWORD CurrentID) { return nextTapelib(TapelibID, CurrentID); }

DWORD KavoFirstCabinet(HWND Window, DWORD *TapelibID, DWORD FolderID) {
  return KavoNextCabinet(Window, TapelibID, 0, FolderID);
}

// CurrentID 0 starts the walk, and its end is KAVO_OK with an ID of 0, whether or not a folder is
// given. With folder 0 the cabinets of inactive folders are included, unlike in KavoNextTapelib.
DWORD KavoNextCabinet(HWND, DWORD *TapelibID, DWORD CurrentID, DWORD FolderID) {
  if (!TapelibID)
    return KAVO_E_MISSING;
  *TapelibID = 0;
  if (FolderID > FolderSlotCount)
    return KAVO_E_BAD_FOLDER_ID;
  TableLockGuard Lock(LockTapelib);
  if (!Lock.Taken())
    return KAVO_E_LOCK_TIMEOUT;
  if (FolderID == 0) {
    uint32_t Id = 0;
    DWORD Result = nextUsedCentral(CurrentID, Id);
    *TapelibID = Id;
    // nextUsedCentral reports the end as an error; it is turned into KAVO_OK here to agree with
    // nextInFolder.
    return Result == KAVO_E_TAPELIB_NOT_FOUND ? KAVO_OK : Result;
  }
  uint32_t After = 0;
  if (CurrentID != 0) {
    // The folder's table is walked by number while the caller holds a central ID, so the current
    // record is read to translate it. If that cabinet has been deleted meanwhile, the walk ends
    // with 3007.
    CabinetRecord Current;
    if (DWORD Result = readCentralCabinet(CurrentID, Current))
      return Result;
    After = uint32_t(Current.Number);
  }
  return nextInFolder(FolderID, After, *TapelibID);
}

// The ID decides the source: a nonzero upper half goes to the server of that number, the removable
// range to its medium's library, and the rest to the central table. The caller releases the result
// with KavoFreeTapelib.
DWORD KavoGetTapelibInfo(HWND Window, DWORD TapelibID, TapelibInfo **Info) {
  if (!Info)
    return KAVO_E_MISSING;
  if ((TapelibID >> 16) != 0)
    return _KavoNetReadTapelibRecord(Window, TapelibID, TapelibID >> 16, Info);
  if (isExtLibraryID(TapelibID))
    return _KavoGetExtTapelibInfo(Window, TapelibID, Info);
  if (DWORD Result = checkLocalID(TapelibID))
    return Result;
  TableLockGuard Lock(LockTapelib);
  if (!Lock.Taken())
    return KAVO_E_LOCK_TIMEOUT;
  CabinetRecord Record;
  if (DWORD Result = readCentralCabinet(TapelibID, Record))
    return Result;
  auto *Out = static_cast<TapelibInfo *>(std::calloc(1, sizeof(TapelibInfo)));
  if (!Out)
    return KAVO_E_NO_MEMORY;
  // The buffer has at least 257 bytes even for a short name, and grows if the label makes the text
  // longer.
  Out->TapelibName = heapCopy(displayName(Record, namesArePrefixed()), CabinetNameMax + 1);
  if (!Out->TapelibName) {
    std::free(Out);
    return KAVO_E_NO_MEMORY;
  }
  Out->TapelibID = uint32_t(Record.ID);
  Out->CreateDate = Record.CreateDate;
  Out->LastModifiedDate = Record.LastModifiedDate;
  Out->IsSystemTapelib = uint32_t(Record.IsSystem);
  Out->ExtMediaMajor = 2;
  // Ten bytes are nine digits and the terminating NUL.
  std::memcpy(Out->ExtMediaVersionText, "199909101", 10);
  *Info = Out;
  return KAVO_OK;
}

// Accepts null. The name is a separate allocation and has to go before the structure that points
// to it.
DWORD KavoFreeTapelib(HWND, TapelibInfo *Info) {
  if (Info)
    std::free(Info->TapelibName);
  std::free(Info);
  return KAVO_OK;
}

// Gives the stored name without folder label or cut, in a buffer to be released with
// KavoFreeCabinetName. IDs of other servers are refused with 3006 before checkLocalID could answer
// 3007.
DWORD KavoGetCabinetName(HWND Window, DWORD TapelibID, char **Name) {
  if (!Name)
    return KAVO_E_MISSING;
  if ((TapelibID >> 16) != 0)
    return KAVO_E_BAD_TAPELIB_ID;
  if (isExtLibraryID(TapelibID)) {
    TapelibInfo *Library = nullptr;
    if (DWORD Result = _KavoGetExtTapelibInfo(Window, TapelibID, &Library))
      return Result;
    *Name = heapCopy(Library->TapelibName, 0);
    // The name was copied first because this call frees the library's own string.
    KavoFreeTapelib(Window, Library);
    return *Name ? KAVO_OK : KAVO_E_NO_MEMORY;
  }
  if (DWORD Result = checkLocalID(TapelibID))
    return Result;
  TableLockGuard Lock(LockTapelib);
  if (!Lock.Taken())
    return KAVO_E_LOCK_TIMEOUT;
  CabinetRecord Record;
  if (DWORD Result = readCentralCabinet(TapelibID, Record))
    return Result;
  *Name = heapCopy(Record.Name, 0);
  return *Name ? KAVO_OK : KAVO_E_NO_MEMORY;
}

DWORD KavoFreeCabinetName(HWND, char *Name) {
  std::free(Name);
  return KAVO_OK;
}

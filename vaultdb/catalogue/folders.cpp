// The folder exports: registering, reading and walking recording folders,
// their labels and read-only state, and the default cabinet.
#include "vaultdb/catalogue/cabinet_table.h"
#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/catalogue/catalogue_texts.h"
#include "vaultdb/catalogue/drive_table.h"
#include "vaultdb/catalogue/folder_table.h"
#include "vaultdb/catalogue/name_check.h"
#include "vaultdb/core/db_session.h"
#include "vaultdb/core/guid_text.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/reserve/reserve_table.h"
#include "vaultdb/vaultdb.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

using namespace vaultdb;

namespace {

struct UsedFolder {
  uint32_t ID;
  FolderRecord Record;
  std::string Path; // "%c:\%s"
};

// Every used slot whose record reads and names a folder, in ID order.
DWORD usedFolders(std::vector<UsedFolder> &Folders) {
  Folders.clear();
  FolderTableHeader Header;
  if (DWORD Result = readFolderHeader(Header))
    return Result;
  for (uint32_t Id = 1; Id <= FolderSlotCount; ++Id) {
    if (Header.Index[Id - 1] == '-')
      continue;
    UsedFolder Folder{Id, {}, {}};
    if (DWORD Result = readFolderRecord(Id, Folder.Record))
      return Result;
    if (Folder.Record.FolderID == 0)
      continue;
    if (DWORD Result = folderPath(Folder.Record, Folder.Path))
      return Result;
    Folders.push_back(std::move(Folder));
  }
  return KAVO_OK;
}

bool visible(const FolderRecord &Record) { return Record.IsActive == 1 && Record.Status != int32_t(FolderStatusMissing); }

char *heapCopy(std::string_view Text) {
  char *Copy = static_cast<char *>(std::malloc(Text.size() + 1));
  if (Copy) {
    std::memcpy(Copy, Text.data(), Text.size());
    Copy[Text.size()] = '\0';
  }
  return Copy;
}

// Makes the folder's own cabinet table when missing; for folder 1 a table
// just made receives the two system cabinets, "alias" and the default one.
DWORD makeFolderTables(HWND Window, uint32_t FolderID, const std::string &Path, const std::string &Key) {
  TableLockGuard Lock(LockTapelib);
  if (!Lock.Taken())
    return KAVO_E_LOCK_TIMEOUT;
  std::string Sub = Path + "\\VAULTDB";
  if (!tableStore().isDirectory(Sub))
    tableStore().createDirectory(Sub);
  CabinetTable Table = CabinetTable::atDirectory(Path);
  if (Table.exists())
    return KAVO_OK;
  // The default cabinet's name is read before the table is made, so that a
  // missing text never leaves folder 1 with a table but no system cabinets.
  std::string DefaultName;
  if (FolderID == 1)
    if (DWORD Result = catalogueText(TextDefaultCabinet, DefaultName))
      return Result;
  if (DWORD Result = Table.create(Key))
    return Result;
  if (FolderID != 1)
    return KAVO_OK;
  uint32_t Alias = 0, Default = 0;
  if (DWORD Result = createCabinet(Window, 1, "alias", true, Alias))
    return Result;
  return createCabinet(Window, 1, DefaultName.c_str(), true, Default);
}

// Which of its own tables a folder's "VAULTDB" directory holds: 0 all
// three, 10025 none and no directory, 10024 anything in between.
DWORD folderTablesState(const std::string &Path) {
  std::string Sub = Path + "\\VAULTDB";
  int Missing = 0;
  for (const char *Name : {"VAULTDBCabinet.SVD", "VAULTDBReserve.SVD", "VAULTDBVideoCapsuleList.SVD"})
    if (!tableStore().exists(Sub + "\\" + Name))
      ++Missing;
  bool Directory = tableStore().isDirectory(Sub);
  if (Directory && Missing == 0)
    return KAVO_OK;
  if (!Directory && Missing == 3)
    return KAVO_E_FOLDER_TABLES_NEW;
  return KAVO_E_FOLDER_TABLES_DAMAGED;
}

// Enters every cabinet of a folder's own table into the central table under
// a new central ID (notice 15 for each), keeping its dates and system mark.
DWORD enterFolderCabinets(HWND Window, uint32_t FolderID, const std::string &Path) {
  TableLockGuard Lock(LockTapelib);
  if (!Lock.Taken())
    return KAVO_E_LOCK_TIMEOUT;
  CabinetTable Own = CabinetTable::atDirectory(Path);
  std::string Index;
  uint32_t Count = 0;
  if (DWORD Result = Own.readIndex(Index, Count))
    return Result;
  CabinetTable Central = CabinetTable::central();
  if (!Central.exists())
    if (DWORD Result = Central.create())
      return Result;
  for (uint32_t Number = 1; Number <= Own.slots(); ++Number) {
    if (Index[Number - 1] != 'W')
      continue;
    CabinetRecord Record;
    if (DWORD Result = Own.readRecord(Number, Record))
      return Result;
    Record.FolderID = int32_t(FolderID);
    Record.Number = int32_t(Number);
    uint32_t Id = 0;
    if (DWORD Result = Central.add(Record, Id))
      return Result;
    _KavoBroadcast(Window, KAVO_BC_TAPELIB_CREATED, Id);
  }
  return KAVO_OK;
}

// A folder that comes back with its catalogue: its cabinets, then its
// capsules (after the cabinet lock is released: registering takes the tape
// lock, which comes first), then its reservations, whose tapes must be known.
DWORD reRegisterCabinets(HWND Window, uint32_t FolderID, const std::string &Path, bool Demo = false) {
  if (DWORD Result = enterFolderCabinets(Window, FolderID, Path))
    return Result;
  if (DWORD Result = _KavoReRegisterFolderCapsules(Window, FolderID, Demo ? 1 : 0))
    return Result;
  return _KavoLoadReserveFolder(Window, FolderID);
}

} // namespace

DWORD KavoAddFolder(HWND Window, const char *Path, const char *Label, DWORD *FolderID) {
  if (!Path || !Label || !FolderID)
    return KAVO_E_MISSING;
  *FolderID = 0;
  std::string_view PathText(Path);
  // The record has room for 61 bytes of label and 256 of path below the
  // drive root; longer input is refused rather than cut.
  if (DWORD Result = checkName(Label, FolderLabelMax, true, DWORD(NameKind::FolderLabel)))
    return Result;
  if (PathText.size() < 3 || PathText[1] != ':' || PathText[2] != '\\')
    return KAVO_E_FOLDER_NAME_LONG;
  if (DWORD Result = checkName(PathText.substr(3), FolderNameMax, false, DWORD(NameKind::FolderName)))
    return Result;

  std::vector<UsedFolder> Folders;
  if (DWORD Result = usedFolders(Folders))
    return Result;
  const UsedFolder *Match = nullptr;
  for (const UsedFolder &F : Folders)
    if (strcasecmp(F.Path.c_str(), Path) == 0) {
      Match = &F;
      break;
    }
  if (Match && Match->Record.IsActive == 1)
    return KAVO_E_FOLDER_ACTIVE;
  bool Demo = Match && Match->Record.Status == int32_t(FolderStatusDemo);
  // A folder met before is looked at where its record says it is.
  const std::string Where = Match ? Match->Path : std::string(Path);
  bool Complete = folderTablesState(Where) == KAVO_OK;
  if (Match && Complete) {
    // A folder taken out of use comes back with its key and its cabinets.
    uint32_t Id = Match->ID;
    DWORD Result = updateFolderRecord(Id, [](FolderRecord &Record) -> DWORD {
      Record.IsActive = 1;
      if (Record.Status == int32_t(FolderStatusMissing))
        Record.Status = 0;
      return KAVO_OK;
    });
    if (Result)
      return Result;
    *FolderID = Id;
    if (DWORD CabinetsResult = reRegisterCabinets(Window, Id, Where, Demo))
      return CabinetsResult;
    _KavoBroadcast(Window, KAVO_BC_FOLDER_ADDED, Id);
    return KAVO_OK;
  }

  DWORD DriveID = 0;
  DWORD Added = KavoAddDrive(Window, Path, &DriveID);
  if (Added != 0 && Added != KAVO_E_DRIVE_LISTED)
    return Added;
  // The drive's free space counts for recordings from now on; a drive that
  // cannot be listed (listed already, removable) does not stop the folder.
  char Letter[2] = {Path[0], 0};
  KavoAppendMedia(Window, Letter);
  if (!tableStore().isDirectory(Path))
    tableStore().createDirectory(Path); // a failure shows when its tables are made
  if (DWORD Result = findDriveByLetter(Path[0], DriveID))
    return Result;

  uint32_t Slot = 0;
  DWORD Result = updateFolderHeader([&](FolderTableHeader &Header) -> DWORD {
    size_t Free = Header.Index.find('-');
    if (Free != std::string::npos) {
      Header.Index[Free] = 'U';
      Slot = uint32_t(Free) + 1;
    } else {
      // No free slot: an inactive folder's slot, else the last one whose
      // directory went missing.
      for (const UsedFolder &F : Folders)
        if (F.Record.IsActive == 0) {
          Slot = F.ID;
          break;
        }
      if (Slot == 0)
        for (const UsedFolder &F : Folders)
          if (F.Record.IsActive == 1 && F.Record.Status == int32_t(FolderStatusMissing))
            Slot = F.ID;
      if (Slot == 0)
        return KAVO_E_FOLDER_FULL;
    }
    Header.PrevCreated = Slot;
    return KAVO_OK;
  });
  if (Result)
    return Result;

  FolderRecord Record;
  Record.FolderID = int32_t(Slot);
  Record.DriveID = int32_t(DriveID);
  std::snprintf(Record.Label, sizeof Record.Label, "%s", Label);
  std::snprintf(Record.Name, sizeof Record.Name, "%s", Path + 3);
  if (DWORD KeyResult = _KavoNewGuidText(Window, Record.Key))
    return KeyResult;
  Record.IsActive = 1;
  Record.Status = Demo ? int32_t(FolderStatusDemo) : 0;
  if (DWORD WriteResult = writeFolderRecord(Slot, Record))
    return WriteResult;
  *FolderID = Slot;

  if (DWORD TablesResult = makeFolderTables(Window, Slot, Path, Record.Key))
    return TablesResult;
  if (DWORD ListResult = ensureCapsuleList(Slot, false))
    return ListResult;
  // A folder found with its tables from an earlier registration (here or on
  // another computer) brings its cabinets back.
  if (!Match && Complete) {
    if (DWORD CabinetsResult = reRegisterCabinets(Window, Slot, Path))
      return CabinetsResult;
  } else {
    // A new folder gets its reservation file here, or no timer recording
    // could be made for its tapes. A file left there that cannot be read
    // stays as it is and does not keep the folder out.
    _KavoLoadReserveFolder(Window, Slot);
  }
  _KavoBroadcast(Window, KAVO_BC_FOLDER_ADDED, Slot);
  return KAVO_OK;
}

DWORD _KavoCheckFolderTable(HWND Window, DWORD FirstClient) {
  if (!folderTableExists()) {
    {
      TableLockGuard Lock(LockFolder);
      if (!Lock.Taken())
        return KAVO_E_FOLDER_LOCK_TIMEOUT;
      if (DWORD Result = createFolderTable())
        return Result;
    }
    std::string Label;
    if (DWORD Result = catalogueText(TextFirstFolderLabel, Label))
      return Result;
    DWORD Id = 0;
    std::string Root = sessionSettings().Root;
    return KavoAddFolder(Window, Root.c_str(), Label.c_str(), &Id);
  }
  if (!FirstClient)
    return KAVO_OK;
  FolderTableHeader Header;
  return readFolderHeader(Header);
}

DWORD KavoGetFolderInfo(HWND, DWORD FolderID, FolderInfo *Info) {
  if (!Info)
    return KAVO_E_MISSING;
  FolderRecord Record;
  if (DWORD Result = readFolderRecord(FolderID, Record))
    return Result;
  std::string Key = Record.Key;
  Key.resize(36, ' ');
  FolderInfo Out{};
  Out.FolderID = uint32_t(Record.FolderID);
  Out.DriveID = uint32_t(Record.DriveID);
  Out.FolderLabel = heapCopy(Record.Label);
  Out.FolderName = heapCopy(Record.Name);
  Out.FolderKey = heapCopy(Key);
  Out.IsActive = uint32_t(Record.IsActive);
  Out.IsReadOnly = uint32_t(Record.IsReadOnly);
  Out.Status = uint32_t(Record.Status);
  if (!Out.FolderLabel || !Out.FolderName || !Out.FolderKey) {
    KavoFreeFolder(nullptr, &Out);
    return KAVO_E_NO_MEMORY;
  }
  *Info = Out;
  return KAVO_OK;
}

DWORD KavoFreeFolder(HWND, FolderInfo *Info) {
  if (!Info)
    return KAVO_OK;
  std::free(Info->FolderLabel);
  std::free(Info->FolderName);
  std::free(Info->FolderKey);
  Info->FolderLabel = Info->FolderName = Info->FolderKey = nullptr;
  return KAVO_OK;
}

static DWORD nextVisibleFolder(DWORD *FolderID, DWORD After) {
  if (!FolderID)
    return KAVO_E_MISSING;
  *FolderID = 0;
  if (After > FolderSlotCount)
    return KAVO_E_BAD_FOLDER_ID;
  FolderTableHeader Header;
  if (DWORD Result = readFolderHeader(Header))
    return Result;
  for (uint32_t Id = After + 1; Id <= FolderSlotCount; ++Id) {
    FolderRecord Record;
    if (Header.Index[Id - 1] == '-' || readFolderRecord(Id, Record) != 0)
      continue;
    if (visible(Record)) {
      *FolderID = Id;
      break;
    }
  }
  return KAVO_OK;
}

DWORD KavoFirstFolder(HWND, DWORD *FolderID) { return nextVisibleFolder(FolderID, 0); }
DWORD KavoNextFolder(HWND, DWORD *FolderID, DWORD PreviousID) { return nextVisibleFolder(FolderID, PreviousID); }

DWORD KavoReRegistFolder(HWND, DWORD FolderID) {
  if (FolderID == 0 || FolderID > FolderSlotCount)
    return KAVO_E_FOLDER_DAMAGED;
  return updateFolderRecord(FolderID, [](FolderRecord &Record) -> DWORD {
    if (Record.IsActive == 1 && Record.Status == 0)
      return KAVO_E_FOLDER_ACTIVE;
    Record.IsActive = 1;
    if (Record.Status != int32_t(FolderStatusDemo))
      Record.Status = 0;
    return KAVO_OK;
  });
}

DWORD KavoSetReadOnlyForFolder(HWND, DWORD FolderID, DWORD Value) {
  if (FolderID == 0 || FolderID > FolderSlotCount)
    return KAVO_E_FOLDER_DAMAGED;
  return updateFolderRecord(FolderID, [Value](FolderRecord &Record) -> DWORD {
    Record.IsReadOnly = Value ? 1 : 0;
    return KAVO_OK;
  });
}

DWORD KavoSetFolderLabel(HWND, const char *Label, DWORD FolderID) {
  if (!Label)
    return KAVO_E_MISSING;
  if (DWORD Result = checkName(Label, FolderLabelMax, false, DWORD(NameKind::FolderLabel)))
    return Result;
  DWORD Result = updateFolderRecord(FolderID, [Label](FolderRecord &Record) -> DWORD {
    if (Record.IsReadOnly == 1)
      return KAVO_E_FOLDER_LABEL_READ_ONLY;
    std::snprintf(Record.Label, sizeof Record.Label, "%s", Label);
    return KAVO_OK;
  });
  // A record that cannot be read is reported as a bad folder.
  if (Result == KAVO_E_FOLDER_OPEN || Result == KAVO_E_FOLDER_READ || Result == KAVO_E_FOLDER_DAMAGED)
    return KAVO_E_BAD_FOLDER_ID;
  return Result;
}

DWORD KavoGetFolderLabel(HWND, const char *Path, char **Label) {
  if (!Path || !Label)
    return KAVO_E_MISSING;
  TableLockGuard Lock(LockFolder);
  if (!Lock.Taken())
    return KAVO_E_LOCK_TIMEOUT;
  std::vector<UsedFolder> Folders;
  if (DWORD Result = usedFolders(Folders))
    return Result == KAVO_E_FOLDER_LOCK_TIMEOUT ? KAVO_E_LOCK_TIMEOUT : Result;
  for (const UsedFolder &F : Folders)
    if (F.Path == Path) {
      *Label = heapCopy(F.Record.Label);
      return *Label ? KAVO_OK : KAVO_E_NO_MEMORY;
    }
  return KAVO_E_FOLDER_NOT_FOUND;
}

DWORD KavoFreeFolderLabel(HWND, char *Label) {
  std::free(Label);
  return KAVO_OK;
}

static DWORD folderList(char Letter, DWORD Flags, DWORD *Count, char **List, bool AsIDs) {
  if (!Count || !List)
    return KAVO_E_MISSING;
  *Count = 0;
  std::vector<UsedFolder> Folders;
  if (DWORD Result = usedFolders(Folders))
    return Result;
  std::string Joined;
  for (const UsedFolder &F : Folders) {
    const FolderRecord &R = F.Record;
    bool Take = ((Flags & 1) && R.IsActive == 1) ||
                ((Flags & 2) && R.IsActive == 0 && R.Status != int32_t(FolderStatusMissing)) ||
                ((Flags & 4) && R.IsActive == 0 && R.Status == int32_t(FolderStatusMissing));
    if (!Take || F.Path[0] != Letter)
      continue;
    if (*Count)
      Joined += '|';
    Joined += AsIDs ? std::to_string(F.ID) : F.Path;
    ++*Count;
  }
  if (*Count == 0)
    return KAVO_OK;
  *List = heapCopy(Joined);
  return *List ? KAVO_OK : KAVO_E_NO_MEMORY;
}

DWORD KavoGetFolderList(HWND, char Letter, DWORD Flags, DWORD *Count, char **List) {
  return folderList(Letter, Flags, Count, List, false);
}
DWORD KavoGetFolderListID(HWND, char Letter, DWORD Flags, DWORD *Count, char **List) {
  return folderList(Letter, Flags, Count, List, true);
}
DWORD KavoFreeFolderList(HWND, char *List) {
  std::free(List);
  return KAVO_OK;
}

DWORD KavoTapelibID2FolderID(HWND, DWORD TapelibID, DWORD *FolderID) {
  if (!FolderID)
    return KAVO_E_MISSING;
  *FolderID = 0;
  TableLockGuard Lock(LockTapelib);
  if (!Lock.Taken())
    return KAVO_E_LOCK_TIMEOUT;
  CabinetRecord Record;
  if (readCentralCabinet(TapelibID, Record) != 0)
    return KAVO_E_TAPELIB_NOT_FOUND;
  *FolderID = DWORD(Record.FolderID);
  return KAVO_OK;
}

DWORD KavoGetDefaultCabinet(HWND, DWORD *TapelibID) {
  if (!TapelibID)
    return KAVO_E_MISSING;
  *TapelibID = 0;
  FolderTableHeader Header;
  if (DWORD Result = readFolderHeader(Header))
    return Result;
  TableLockGuard Lock(LockTapelib);
  if (!Lock.Taken())
    return KAVO_E_LOCK_TIMEOUT;
  uint32_t Id = 0;
  if (cabinetByLocation(Header.DefaultFolder, Header.DefaultCabinet, Id) != 0)
    return KAVO_E_TAPELIB_NOT_FOUND;
  *TapelibID = Id;
  return KAVO_OK;
}

DWORD KavoSetDefaultCabinet(HWND, DWORD TapelibID) {
  CabinetRecord Cabinet;
  {
    TableLockGuard Lock(LockTapelib);
    if (!Lock.Taken())
      return KAVO_E_LOCK_TIMEOUT;
    if (readCentralCabinet(TapelibID, Cabinet) != 0)
      return KAVO_E_TAPELIB_NOT_FOUND;
  }
  uint32_t Demo = demoFolderID();
  if (Demo != 0 && uint32_t(Cabinet.FolderID) == Demo)
    return KAVO_E_TAPELIB_DEMO;
  FolderRecord Folder;
  if (DWORD Result = readFolderRecord(uint32_t(Cabinet.FolderID), Folder))
    return Result;
  if (Folder.IsReadOnly == 1)
    return KAVO_E_TAPELIB_DEFAULT;
  DWORD Result = updateFolderHeader([&](FolderTableHeader &Header) -> DWORD {
    Header.DefaultFolder = uint32_t(Cabinet.FolderID);
    Header.DefaultCabinet = uint32_t(Cabinet.Number);
    return KAVO_OK;
  });
  return Result == KAVO_E_FOLDER_OPEN ? KAVO_E_TABLE_CREATE : Result;
}

// The demo folder: a read-only folder of sample recordings that the
// installation names in "DemoPath", registered when the first client of the
// machine starts and the folder is not known yet.
DWORD _KavoSetUpFirstClientFolders(HWND Window) {
  // The installation writes "DemoPath" beside "RESOURCEPATH", and it is
  // read the same way: the machine's value first.
  std::string DemoPath = machineFirstSetting("DemoPath");
  if (DemoPath.size() < 4 || DemoPath[1] != ':')
    return KAVO_OK;
  std::vector<UsedFolder> Folders;
  if (DWORD Result = usedFolders(Folders))
    return Result;
  for (const UsedFolder &F : Folders)
    if (strcasecmp(F.Path.c_str(), DemoPath.c_str()) == 0)
      return KAVO_OK;
  std::string Label;
  if (DWORD Result = catalogueText(TextDemoFolderLabel, Label))
    return Result;
  if (DemoPath.size() - 3 > FolderNameMax)
    return KAVO_E_FOLDER_NAME_LONG;

  DWORD DriveID = 0;
  DWORD Added = KavoAddDrive(Window, DemoPath.c_str(), &DriveID);
  if (Added != 0 && Added != KAVO_E_DRIVE_LISTED)
    return Added;
  char Letter[2] = {DemoPath[0], 0};
  KavoAppendMedia(Window, Letter);
  if (DWORD Result = findDriveByLetter(DemoPath[0], DriveID))
    return Result;

  // The folder's key is the one its own cabinet table carries; without
  // that table there is nothing to register.
  std::string Block;
  {
    auto File = openDbFile(DemoPath + "\\VAULTDB\\VAULTDBCabinet.SVD", OpenRead);
    if (!File)
      return KAVO_OK;
    Block.assign(CabinetHeaderSize - 2, '\0');
    uint32_t Got = 0;
    if (!File->read(0, Block.data(), uint32_t(Block.size()), Got))
      return KAVO_E_FILE_STATUS;
    Block.resize(Got);
  }
  size_t At = Block.find("FolderKey:");
  if (At == std::string::npos || Block.size() < At + 10 + 36)
    return KAVO_E_FOLDER_DAMAGED;

  FolderRecord Record;
  Record.DriveID = int32_t(DriveID);
  // A resource text longer than the label field is cut before a whole
  // character, never inside one.
  std::memcpy(Record.Label, Label.data(), utf8PrefixLength(Label, FolderLabelMax));
  std::snprintf(Record.Name, sizeof Record.Name, "%s", DemoPath.c_str() + 3);
  std::memcpy(Record.Key, Block.data() + At + 10, 36);
  Record.IsActive = 1;
  Record.IsReadOnly = 1;
  Record.Status = int32_t(FolderStatusDemo);
  uint32_t Slot = 0;
  DWORD Result = updateFolderHeader([&](FolderTableHeader &Header) -> DWORD {
    size_t Free = Header.Index.find('-');
    if (Free != std::string::npos) {
      Header.Index[Free] = 'U';
      Header.CurrentCount += 1;
      Slot = uint32_t(Free) + 1;
    } else {
      for (const UsedFolder &F : Folders)
        if (F.Record.IsActive == 0) {
          Slot = F.ID;
          break;
        }
      if (Slot == 0)
        return KAVO_E_FOLDER_FULL;
    }
    Header.PrevCreated = Slot == FolderSlotCount ? 0 : Slot;
    return KAVO_OK;
  });
  if (Result)
    return Result;
  Record.FolderID = int32_t(Slot);
  if (DWORD WriteResult = writeFolderRecord(Slot, Record))
    return WriteResult;
  return reRegisterCabinets(Window, Slot, DemoPath, true);
}

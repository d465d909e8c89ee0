// Looking a tape up by name, and the free space and recordable time of the
// drives that hold recordings.
#include "vaultdb/catalogue/folder_table.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/disk_space.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_table.h"
#include "vaultdb/vaultdb.h"

#include <cstring>
#include <string>

using namespace vaultdb;

// The first tape of the cabinet whose name equals Name byte for byte; 0 when
// none. Tapes that cannot be read are passed over. One walk reads the whole
// table; a record is decoded only when its stored name starts with Name,
// since a decoded name is always a prefix of the stored column.
static DWORD findTapeByName(HWND, const char *Name, uint32_t CabinetID, DWORD &TapeID) {
  TapeID = 0;
  const size_t Length = std::strlen(Name);
  if (Length > sizeof(KavoTapeRecord::TapeName))
    return KAVO_OK; // longer than any stored name
  TapeTableHeader Header;
  if (DWORD Result = readTapeTableHeader(Header))
    return Result;
  return walkTapeRecords(Header, [&](uint32_t Id, const KavoTapeRecord &Raw) {
    if (std::memcmp(Raw.TapeName, Name, Length) != 0)
      return true;
    TapeFields Fields;
    if (!decodeRawTapeFields(Raw, Fields) || uint32_t(Fields.TapelibID) != CabinetID ||
        std::strcmp(Fields.TapeName, Name) != 0)
      return true;
    TapeID = Id;
    return false;
  });
}

// Cabinet 1 names the default cabinet. When the default folder's directory
// is gone, that folder is marked missing and the lookup ends with 14015.
static DWORD lookUp(HWND Window, const char *Name, uint32_t CabinetID, DWORD &TapeID) {
  if (CabinetID == 1) {
    FolderTableHeader Folders;
    if (DWORD Result = readFolderHeader(Folders))
      return Result;
    std::string Directory;
    if (folderPath(Folders.DefaultFolder, Directory) == 0 && !tableStore().isDirectory(Directory)) {
      updateFolderRecord(Folders.DefaultFolder, [](FolderRecord &Record) -> DWORD {
        Record.Status = int32_t(FolderStatusMissing);
        return KAVO_OK;
      });
      return KAVO_E_FOLDER_MISSING;
    }
    DWORD Default = 0;
    if (DWORD Result = KavoGetDefaultCabinet(Window, &Default))
      return Result;
    CabinetID = Default;
  }
  return findTapeByName(Window, Name, CabinetID, TapeID);
}

DWORD KavoQueryTapeName(HWND Window, DWORD *TapeID, const char *Name, DWORD CabinetID) {
  if (!TapeID || !Name)
    return KAVO_E_MISSING;
  *TapeID = 0;
  TableLockGuard Lock(LockTape);
  if (!Lock.Taken())
    return KAVO_E_LOCK_TIMEOUT;
  DWORD Result = lookUp(Window, Name, CabinetID, *TapeID);
  if (Result != KAVO_E_FOLDER_MISSING)
    return Result;
  // New tapes must not go to a folder that is gone: cabinet 2 becomes the
  // default, and the tape found there is handed out.
  if (KavoSetDefaultCabinet(Window, 2) != 0)
    return KAVO_E_DEFAULT_CABINET;
  return findTapeByName(Window, Name, 2, *TapeID);
}

// The drive letter of a folder whose directory is usable for recordings;
// 0 for an unusable one.
static DWORD usableFolderLetter(uint32_t FolderID, char &Letter) {
  Letter = 0;
  FolderRecord Record;
  if (DWORD Result = readFolderRecord(FolderID, Record))
    return Result;
  std::string Directory;
  if (DWORD Result = folderPath(Record, Directory))
    return Result;
  if (Record.IsActive && !Record.IsReadOnly && Record.Status == 0 && !Directory.empty())
    Letter = Directory[0];
  return KAVO_OK;
}

static DWORD figuresOf(char Letter, MediaInfo &Info) {
  int64_t Free = 0, Total = 0;
  if (DWORD Result = mediumFreeBytes(Letter, Free, &Total))
    return Result;
  Info.TotalBytes = Total;
  Info.FreeBytes = Free;
  return KAVO_OK;
}

static DWORD timeAt(HWND Window, int64_t FreeBytes, DWORD Quality, DWORD *Time) {
  DWORD Ms = 0;
  uint64_t Bytes = FreeBytes > 0 ? uint64_t(FreeBytes) : 0;
  DWORD Result = KavoCalcTimeFromDiskSpace(Window, DWORD(Bytes), DWORD(Bytes >> 32), Quality, &Ms);
  if (Time)
    *Time = Ms;
  return Result;
}

static DWORD defaultFolderFigures(MediaInfo &Info) {
  FolderTableHeader Folders;
  if (DWORD Result = readFolderHeader(Folders))
    return Result;
  std::string Directory;
  if (DWORD Result = folderPath(Folders.DefaultFolder, Directory))
    return Result;
  return figuresOf(Directory.empty() ? 0 : Directory[0], Info);
}

DWORD KavoGetTotalMediaInfo(HWND Window, MediaInfo *Info, DWORD *Time0, DWORD *Time1, DWORD *Time2) {
  if (!Info)
    return KAVO_E_MISSING;
  if (DWORD Result = defaultFolderFigures(*Info))
    return Result;
  DWORD *Times[3] = {Time0, Time1, Time2};
  for (DWORD Quality = 0; Quality < 3; ++Quality)
    if (Times[Quality])
      timeAt(Window, Info->FreeBytes, Quality, Times[Quality]);
  return KAVO_OK;
}

DWORD KavoGetTotalMediaInfo2(HWND Window, DWORD Quality, MediaInfo *Info, DWORD *Time) {
  if (!Info)
    return KAVO_E_MISSING;
  if (DWORD Result = defaultFolderFigures(*Info))
    return Result;
  return timeAt(Window, Info->FreeBytes, Quality, Time);
}

DWORD KavoGetTotalMediaInfo3(HWND Window, DWORD Quality, MediaInfo *Info, DWORD *Time, DWORD CabinetID) {
  if (!Info)
    return KAVO_E_MISSING;
  if (Time)
    *Time = 0;
  DWORD Folder = 0;
  if (KavoTapelibID2FolderID(Window, CabinetID, &Folder) != 0 || Folder == 0)
    return KAVO_OK;
  char Letter = 0;
  if (DWORD Result = usableFolderLetter(Folder, Letter))
    return Result;
  if (Letter) {
    if (DWORD Result = figuresOf(Letter, *Info))
      return Result;
  } else {
    Info->TotalBytes = Info->FreeBytes = 0;
  }
  return timeAt(Window, Info->FreeBytes, Quality, Time);
}

DWORD KavoGetTotalMediaInfo4(HWND Window, DWORD Quality, MediaInfo *Info, DWORD *Time) {
  if (!Info)
    return KAVO_E_MISSING;
  bool Marked[26] = {};
  DWORD Folder = 0;
  for (DWORD Result = KavoFirstFolder(Window, &Folder); Result == 0 && Folder;
       Result = KavoNextFolder(Window, &Folder, Folder)) {
    char Letter = 0;
    if (usableFolderLetter(Folder, Letter) == 0 && Letter >= 'A' && Letter <= 'Z')
      Marked[Letter - 'A'] = true;
  }
  // Each drive counts once, however many folders it holds.
  int64_t Total = 0, Free = 0;
  for (int L = 0; L < 26; ++L) {
    MediaInfo Figures{};
    if (!Marked[L] || figuresOf(char('A' + L), Figures) != 0)
      continue;
    Total += Figures.TotalBytes;
    Free += Figures.FreeBytes;
  }
  Info->TotalBytes = Total;
  Info->FreeBytes = Free;
  return timeAt(Window, Free, Quality, Time);
}

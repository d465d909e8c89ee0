// The medium's size and free space, and the cabinet view of a library.
#include "vaultdb/extmedia/ext_library_ops.h"

#include "vaultdb/catalogue/name_check.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/extmedia/ext_drive.h"
#include "vaultdb/extmedia/ext_library_file.h"
#include "vaultdb/extmedia/ext_media_lock.h"
#include "vaultdb/vaultdb.h"

#include <cstdlib>
#include <cstring>

using namespace vaultdb;

namespace {

// Fixed and network disks keep this much back for the system.
constexpr uint64_t FixedDiskReserve = 104857600ull;

// The drive letter of a library's cabinet ID; 0 when it is not one.
char libraryLetter(DWORD TapelibID) {
  // Tested before the subtraction, which would wrap around on an unsigned ID below the base. With
  // base 33000 and step 1000, ID 37000 gives offset 4000 and letter E, while 37500 leaves a
  // remainder and gives 0.
  if (TapelibID < KAVO_EXT_TAPELIB_BASE)
    return 0;
  DWORD Offset = TapelibID - KAVO_EXT_TAPELIB_BASE;
  if (Offset % KAVO_EXT_TAPELIB_STEP != 0 || Offset / KAVO_EXT_TAPELIB_STEP >= DWORD(ExtMediaLetters))
    return 0;
  return char('A' + Offset / KAVO_EXT_TAPELIB_STEP);
}

// Rehashes the library's drive and checks that it is mounted (under the lock).
DWORD mountedLibrary(HWND Window, ExtMediaTableInfo *Table, char Letter, ExtMediaTableInfo &Entry) {
  // A drive without a library still rehashes successfully and is then reported as not mounted;
  // KAVO_E_EXT_REHASH stands for the unexpected reading failures. Entry is a copy, so changes to
  // it do not reach the table.
  if (rehashExtDrive(Window, Table, Letter, &Entry, false))
    return KAVO_E_EXT_REHASH;
  return Entry.IsMounted ? DWORD(KAVO_OK) : DWORD(KAVO_E_EXT_NOT_MOUNTED);
}

} // namespace

namespace vaultdb {

// The rehash comes first because both the drive type and the mount state are taken from the fresh
// entry. Info is written after the last check that can fail, so on those errors it keeps its old
// content.
DWORD readExtMediaSpace(HWND Window, ExtMediaTableInfo *Table, char Letter, MediaInfo &Info) {
  ExtMediaTableInfo Entry{};
  if (rehashExtDrive(Window, Table, Letter, &Entry, false))
    return KAVO_E_EXT_REHASH;
  std::string Root = std::string(1, Letter) + ":\\";
  ULARGE_INTEGER Available{}, Total{}, Free{};
  if (!GetDiskFreeSpaceEx(Root.c_str(), &Available, &Total, &Free))
    return KAVO_E_EXT_FREE_SPACE_QUERY;
  // Available is what the calling user may still write, which disk quotas can make smaller than
  // Free.
  uint64_t Usable = Available.QuadPart;
  switch (Entry.DriveType) {
  case DRIVE_UNKNOWN:
  case DRIVE_REMOVABLE:
  case DRIVE_CDROM:
    break;
  case DRIVE_FIXED:
  case DRIVE_REMOTE:
    // With 150 MiB available 50 MiB are reported; with 80 MiB the result is 0, since the unsigned
    // subtraction would otherwise wrap to a huge number.
    Usable = Usable > FixedDiskReserve ? Usable - FixedDiskReserve : 0;
    break;
  default:
    return KAVO_E_EXT_DRIVE_TYPE;
  }
  Info = MediaInfo{};
  Info.DriveLetter = Letter;
  Info.TotalBytes = int64_t(Total.QuadPart);
  Info.FreeBytes = int64_t(Usable);
  return Entry.IsMounted ? DWORD(KAVO_OK) : DWORD(KAVO_E_EXT_NOT_MOUNTED);
}

} // namespace vaultdb

DWORD KavoGetExtMediaInfo(HWND Window, const char *Drive, MediaInfo **Info) {
  if (!Info)
    return KAVO_E_MISSING;
  *Info = nullptr;
  char Letter = extDriveLetter(Drive);
  if (!Letter)
    return KAVO_E_EXT_NO_DRIVE;
  return withExtMediaTable(Window, [&](ExtMediaTableInfo *Table) -> DWORD {
    MediaInfo Space{};
    DWORD Result = readExtMediaSpace(Window, Table, Letter, Space);
    // Not mounted is no obstacle here: the figures are handed out and the code is returned with
    // them, so a caller may get a nonzero result together with a record it owns.
    if (Result != 0 && Result != KAVO_E_EXT_NOT_MOUNTED)
      return Result;
    auto *Out = static_cast<MediaInfo *>(std::calloc(1, sizeof(MediaInfo)));
    if (!Out)
      return KAVO_E_NO_MEMORY;
    *Out = Space;
    *Info = Out;
    return Result;
  });
}

DWORD _KavoGetExtTapelibInfo(HWND Window, DWORD TapelibID, TapelibInfo **Info) {
  if (!Info)
    return KAVO_E_MISSING;
  *Info = nullptr;
  char Letter = libraryLetter(TapelibID);
  if (!Letter)
    return KAVO_E_BAD_TAPELIB_ID;
  return withExtMediaTable(Window, [&](ExtMediaTableInfo *Table) -> DWORD {
    ExtMediaTableInfo Entry{};
    // Fails before anything is allocated, so these returns have nothing to free.
    if (DWORD Result = mountedLibrary(Window, Table, Letter, Entry))
      return Result;
    auto *Out = static_cast<TapelibInfo *>(std::calloc(1, sizeof(TapelibInfo)));
    if (!Out)
      return KAVO_E_NO_MEMORY;
    Out->TapelibName = static_cast<char *>(std::calloc(sizeof(Entry.ExtTapelibName), 1));
    if (!Out->TapelibName) {
      // The outer record is not yet visible to the caller, so it must be freed here; *Info is set
      // once everything is filled and stays null on every error.
      std::free(Out);
      return KAVO_E_NO_MEMORY;
    }
    // One byte less than the zeroed buffer is copied, so the name ends in a zero whatever the
    // entry holds.
    std::memcpy(Out->TapelibName, Entry.ExtTapelibName, sizeof(Entry.ExtTapelibName) - 1);
    Out->TapelibID = TapelibID;
    Out->CreateDate = Entry.InitializedDate;
    Out->LastModifiedDate = Entry.InitializedDate;
    Out->IsSystemTapelib = 0;
    static_assert(sizeof(Out->KeyCode) >= sizeof(Entry.KeyCode));
    std::memcpy(Out->KeyCode, Entry.KeyCode, sizeof(Entry.KeyCode));
    Out->ExtMediaMajor = Entry.Version.Major;
    Out->ExtMediaMinor = Entry.Version.Minor;
    Out->ExtMediaBuild = Entry.Version.Build;
    static_assert(sizeof(Out->ExtMediaVersionText) == sizeof(Entry.Version.Date));
    std::memcpy(Out->ExtMediaVersionText, Entry.Version.Date, sizeof(Entry.Version.Date));
    *Info = Out;
    return KAVO_OK;
  });
}

DWORD _KavoRenameExtTapelib(HWND Window, DWORD TapelibID, const char *Name) {
  char Letter = libraryLetter(TapelibID);
  if (!Letter)
    return KAVO_E_BAD_TAPELIB_ID;
  if (!Name)
    return KAVO_E_NAME_EMPTY;
  // The name is checked before the lock is taken and the drive is read, so a bad name costs no
  // access to the medium.
  if (DWORD Result = checkName(Name, ExtLibraryNameMax, false, DWORD(NameKind::Cabinet)))
    return Result;
  return withExtMediaTable(Window, [&](ExtMediaTableInfo *Table) -> DWORD {
    ExtMediaTableInfo Entry{};
    if (DWORD Result = mountedLibrary(Window, Table, Letter, Entry))
      return Result;
    // The version must match exactly; an older library is refused just as a newer one is, because
    // the record is rewritten in this release's layout.
    if (compareExtVersion(Entry.Version, ExtLibraryVersion) != 0)
      return KAVO_E_EXT_VERSION;
    std::string Path = std::string(1, Letter) + ":\\" + ExtLibraryFileName;
    auto File = openDbFile(Path, OpenReadWrite);
    std::string Record(ExtLibraryRecordSize, '\0');
    if (!File || !File->readExact(ExtLibraryHeaderSize, Record.data(), ExtLibraryRecordSize))
      return KAVO_E_EXT_LIBRARY_FILE_WRITE;
    ExtLibraryRecord Library;
    // Parsing first makes sure the file still holds a well-formed record before part of it is
    // overwritten.
    if (parseExtLibraryRecord(Record, Library))
      return KAVO_E_EXT_LIBRARY_FILE_WRITE;
    // Only the name and its length (bytes 0 to 260) change; the rest of the
    // record stays as the medium has it.
    Library.Name = Name;
    std::string Renamed = buildExtLibraryRecord(Library);
    // The 261 bytes are the three length digits, a ':', the 256-byte name field and its ':'. The
    // write stops just before the date, so a date or Keycode rebuilt differently does not reach
    // the medium.
    if (!File->write(ExtLibraryHeaderSize, Renamed.data(), 261))
      return KAVO_E_EXT_LIBRARY_FILE_WRITE;
    ExtMediaTableInfo &Shared = extEntry(Table, Letter);
    // The shared name follows the medium once the write has succeeded. Rehashing compares names,
    // so a stale one here would make the next rehash take the medium for another and unmount it.
    std::memset(Shared.ExtTapelibName, 0, sizeof(Shared.ExtTapelibName));
    std::strncpy(Shared.ExtTapelibName, Name, sizeof(Shared.ExtTapelibName) - 1);
    return KAVO_OK;
  });
}

/*
 * Probes a drive letter in stages (letter present, drive type, library header, record, tape
 * directory) and turns the findings into an entry of the shared table. readExtDrive fills a
 * separate record and changes the table only by unmounting a replaced medium; rehashExtDrive runs
 * it and then stores the record. Unmounting clears IsMounted, so a second attempt on the same
 * entry posts no further notice. The table is shared state, so the lock must be held across the
 * whole read, compare and store.
 */
#include "vaultdb/extmedia/ext_drive.h"

#include "vaultdb/core/kavo_report.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/extmedia/ext_cache.h"
#include "vaultdb/extmedia/ext_library_file.h"
#include "vaultdb/extmedia/ext_media_table.h"
#include "vaultdb/vaultdb.h"

#include <cstring>
#include <string>

namespace vaultdb {

namespace {

// The platform's drive strings, read into a buffer of the size the library
// has always used: 26 letters of "X:\" and their terminators.
constexpr DWORD DriveStringsBuffer = 105;

// A and B are refused before the system is asked. For the other letters the list is walked string
// by string, "C:\" then "E:\", up to the empty string that ends it.
bool isLogicalDrive(char Letter) {
  if (Letter == 'A' || Letter == 'B')
    return false;
  char Buffer[DriveStringsBuffer] = {};
  DWORD Length = GetLogicalDriveStrings(sizeof(Buffer), Buffer);
  // A result as large as the buffer is the size the call would need, not a filled length, so the
  // buffer must not be walked then.
  if (Length == 0 || Length >= sizeof(Buffer)) {
    reportError("ドライブ名の取得に失敗しました。\n");
    return false;
  }
  for (const char *Root = Buffer; *Root && Root < Buffer + Length; Root += std::strlen(Root) + 1) {
    char Found = Root[0];
    if (Found >= 'a' && Found <= 'z')
      Found = char(Found - 'a' + 'A');
    if (Found == Letter)
      return true;
  }
  return false;
}

std::string rootPath(char Letter, const char *Name) { return std::string(1, Letter) + ":\\" + Name; }

// Cuts Text to leave room for the terminator: a field of 4 bytes takes "abc" from "abcde". Bytes
// after the terminator keep their old content.
void copyText(char *Field, size_t FieldSize, const std::string &Text) {
  size_t Length = Text.size() < FieldSize - 1 ? Text.size() : FieldSize - 1;
  std::memcpy(Field, Text.data(), Length);
  Field[Length] = '\0';
}

// Another medium than the mounted one: compared as the library always has,
// by name, drive type, key and version.
bool sameMedium(const ExtMediaTableInfo &A, const ExtMediaTableInfo &B) {
  return std::strncmp(A.ExtTapelibName, B.ExtTapelibName, sizeof(A.ExtTapelibName)) == 0 &&
         A.DriveType == B.DriveType && std::strncmp(A.KeyCode, B.KeyCode, sizeof(A.KeyCode)) == 0 &&
         A.Version.Major == B.Version.Major && A.Version.Minor == B.Version.Minor &&
         A.Version.Build == B.Version.Build;
}

// These results describe a state the table can hold, such as a drive without a library. With any
// other result rehashExtDrive leaves the shared entry alone.
bool isNormalReading(DWORD Result) {
  return Result == KAVO_OK || Result == KAVO_E_EXT_NO_LIBRARY || Result == KAVO_E_EXT_NO_TAPE_DIRECTORY ||
         Result == KAVO_E_EXT_NO_DRIVE;
}

} // namespace

DWORD readExtDrive(HWND Window, ExtMediaTableInfo *Table, char Letter, std::optional<ExtMediaTableInfo> *Out,
                   bool ReadLibrary, bool KeepMounted) {
  ExtMediaTableInfo Record = blankExtEntry(Letter);
  // keep hands out the record as far as it is filled, even with an error code; drop hands out
  // none. Callers therefore test Out, not the code, to learn whether there is a record.
  auto keep = [&](DWORD Result) {
    if (Out)
      *Out = Record;
    return Result;
  };
  auto drop = [&](DWORD Result) {
    if (Out)
      Out->reset();
    return Result;
  };

  if (!isLogicalDrive(Letter))
    return keep(KAVO_E_EXT_NO_DRIVE);
  UINT Type = GetDriveType(rootPath(Letter, "").c_str());
  if (Type == DRIVE_NO_ROOT_DIR)
    return drop(KAVO_E_EXT_NO_DRIVE);
  // Types 2 to 5 pass: removable, fixed, network and CD-ROM. A RAM disk, type 6, is refused.
  if (Type == DRIVE_UNKNOWN || Type > DRIVE_CDROM)
    return drop(KAVO_E_EXT_DRIVE_TYPE);
  Record.DriveType = Type;
  if (!ReadLibrary)
    return keep(KAVO_OK);

  auto File = openDbFile(rootPath(Letter, ExtLibraryFileName), OpenRead);
  std::string Header(ExtLibraryHeaderSize, '\0');
  if (!File || !File->readExact(0, Header.data(), ExtLibraryHeaderSize))
    return keep(KAVO_E_EXT_NO_LIBRARY);
  ExtMediaTableInfo &Entry = extEntry(Table, Letter);
  // Carried over because rehashExtDrive later overwrites the whole shared entry with this record.
  Record.Reserved = Entry.Reserved;
  if (DWORD Result = parseExtLibraryHeader(Header, Record.Version))
    return keep(Result);

  std::string Bytes(ExtLibraryRecordSize, '\0');
  ExtLibraryRecord Library;
  if (!File->readExact(ExtLibraryHeaderSize, Bytes.data(), ExtLibraryRecordSize) ||
      parseExtLibraryRecord(Bytes, Library) != 0)
    return drop(KAVO_E_EXT_LIBRARY_DAMAGED);
  File.reset();
  copyText(Record.ExtTapelibName, sizeof(Record.ExtTapelibName), Library.Name);
  copyText(Record.KeyCode, sizeof(Record.KeyCode), Library.Keycode);
  Record.InitializedDate = Library.InitializedDate;

  if (Entry.IsMounted) {
    // The Keycode alone decides here whether the medium is still the mounted one. On a match the
    // record takes over the mounted state, which storing the record would otherwise lose.
    if (std::strncmp(Entry.KeyCode, Record.KeyCode, sizeof(Record.KeyCode)) != 0) {
      // Another medium is in the drive.
      if (!KeepMounted)
        unmountExtEntry(Window, Table, Letter);
    } else {
      Record.IsMounted = 1;
      Record.IsMountable = 0;
    }
  }

  std::string Directory = rootPath(Letter, ExtTapeDirectoryName);
  if (tableStore().isDirectory(Directory))
    return keep(KAVO_OK);
  if (tableStore().exists(Directory))
    return drop(KAVO_E_EXT_NO_TAPE_DIRECTORY);
  return keep(KAVO_E_EXT_NO_TAPE_DIRECTORY);
}

DWORD rehashExtDrive(HWND Window, ExtMediaTableInfo *Table, char Letter, ExtMediaTableInfo *Out, bool KeepMounted) {
  std::optional<ExtMediaTableInfo> Record;
  DWORD Result = readExtDrive(Window, Table, Letter, &Record, true, KeepMounted);
  if (!isNormalReading(Result)) {
    reportError("rehash中に予期せぬエラー(%d)が起きました\n", int(Result));
    return Result;
  }
  ExtMediaTableInfo New = Record ? *Record : blankExtEntry(Letter);
  ExtMediaTableInfo &Entry = extEntry(Table, Letter);
  // If readExtDrive has already unmounted the entry over a changed Keycode, IsMounted is 0 here
  // and the second comparison is skipped, which keeps it to one notice.
  if (Entry.IsMounted) {
    if (KeepMounted) {
      // The caller (an unmount) changes the mount state itself.
      New.IsMounted = 1;
      New.IsMountable = 0;
    } else if (!sameMedium(Entry, New)) {
      // Unmounted while the entry still describes the medium that was
      // mounted, so its one notice goes out before the entry changes.
      if (DWORD Unmounted = unmountExtEntry(Window, Table, Letter))
        return Unmounted;
    }
  }
  Entry = New;
  if (Out)
    *Out = Entry;
  return KAVO_OK;
}

DWORD rehashAllExtDrives(HWND Window, ExtMediaTableInfo *Table, bool OnlyMounted) {
  for (char Letter = 'A'; Letter <= 'Z'; ++Letter) {
    if (OnlyMounted && !extEntry(Table, Letter).IsMounted)
      continue;
    if (DWORD Result = rehashExtDrive(Window, Table, Letter, nullptr, false)) {
      reportError("RehashAllが途中(%c ドライブ)で失敗した\n", Letter);
      return Result;
    }
  }
  return KAVO_OK;
}

DWORD unmountExtEntry(HWND Window, ExtMediaTableInfo *Table, char Letter) {
  // Cache files are deleted before the mount state is looked at, so leftovers go even when the
  // entry is not mounted.
  deleteExtCacheFiles(Letter);
  ExtMediaTableInfo &Entry = extEntry(Table, Letter);
  if (!Entry.IsMounted)
    return KAVO_E_EXT_NOT_MOUNTED;
  Entry.IsMounted = 0;
  // The notice carries the letter's character code, 69 for E.
  _KavoBroadcast(Window, KAVO_BC_EXTMEDIA_UNMOUNTED, DWORD(uint8_t(Letter)));
  return KAVO_OK;
}

} // namespace vaultdb

// The exports that initialise, check, mount, unmount and re-read removable
// libraries. Each holds the external-media lock for its whole run.
#include "vaultdb/catalogue/name_check.h"
#include "vaultdb/core/kavo_date.h"
#include "vaultdb/core/kavo_registry.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/extmedia/ext_cache.h"
#include "vaultdb/extmedia/ext_drive.h"
#include "vaultdb/extmedia/ext_library_file.h"
#include "vaultdb/extmedia/ext_media_lock.h"
#include "vaultdb/vaultdb.h"

#include <chrono>
#include <cstring>
#include <vector>

using namespace vaultdb;

namespace {

// Hands a record out when the caller asked for one; 10001 when out of memory.
DWORD handOut(ExtMediaTableInfo **Info, const ExtMediaTableInfo &Record) {
  // A caller that passes no Info still gets success; otherwise it receives its own copy, not a
  // pointer into the shared table.
  if (!Info)
    return KAVO_OK;
  *Info = copyExtEntry(Record);
  return *Info ? KAVO_OK : KAVO_E_NO_MEMORY;
}

std::string rootPath(char Letter, const std::string &Name) { return std::string(1, Letter) + ":\\" + Name; }

// Mixes the clock since an arbitrary start with the wall clock, so libraries made in the same
// second, whose keys share the time stamp, still get different random tails.
uint64_t keycodeSeed() {
  return uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
         uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
}

DWORD writeLibraryFile(char Letter, const std::string &Name) {
  std::string Path = rootPath(Letter, ExtLibraryFileName);
  ExtLibraryRecord Record;
  Record.Name = Name;
  Record.InitializedDate = nowDateParts();
  // The key uses the same time as the record's date. A fresh key on each initialisation is also
  // what lets readExtDrive tell the new library from the one it replaced.
  Record.Keycode = makeExtKeycode(Record.InitializedDate, Path, keycodeSeed());
  // Header and record are joined to 4096 bytes and written in one call, with the record landing at
  // offset 3072.
  std::string Bytes = buildExtLibraryHeader() + buildExtLibraryRecord(Record);
  auto File = openDbFile(Path, CreateWrite);
  if (!File || !File->write(0, Bytes.data(), uint32_t(Bytes.size())))
    return KAVO_E_EXT_LIBRARY_WRITE;
  return KAVO_OK;
}

DWORD makeTapeDirectory(char Letter) {
  std::string Directory = rootPath(Letter, ExtTapeDirectoryName);
  if (tableStore().isDirectory(Directory))
    return KAVO_OK;
  if (tableStore().exists(Directory))
    return KAVO_E_EXT_TAPE_DIRECTORY_FILE;
  // A failed creation still counts as success if the directory exists by then, for example because
  // another program made it after the first test.
  if (!tableStore().createDirectory(Directory) && !tableStore().isDirectory(Directory))
    return KAVO_E_EXT_TAPE_DIRECTORY_CREATE;
  return KAVO_OK;
}

// Copies Source to Destination in blocks of 1024 bytes: 13027 when either
// cannot be opened, 13028 when a write fails.
DWORD copyCompanionFile(const std::string &Source, const std::string &Destination) {
  auto In = openDbFile(Source, OpenRead);
  if (!In)
    return KAVO_E_EXT_COPY_OPEN;
  auto Out = openDbFile(Destination, CreateWrite);
  if (!Out)
    return KAVO_E_EXT_COPY_OPEN;
  char Block[1024];
  // The loop ends through its returns. A file of 2500 bytes is copied as 1024, 1024 and 452, and
  // the next read of 0 bytes ends it; an empty source gives an empty destination.
  for (uint64_t Offset = 0;;) {
    uint32_t Got = 0;
    // A failed read shares the code of a failed open; the other code is kept for writes to the
    // medium.
    if (!In->read(Offset, Block, sizeof(Block), Got))
      return KAVO_E_EXT_COPY_OPEN;
    if (Got == 0)
      return KAVO_OK;
    if (!Out->write(Offset, Block, Got))
      return KAVO_E_EXT_COPY_WRITE;
    Offset += Got;
  }
}

// The two companion files an initialised medium gets. Their sources and
// names on the medium are settings of the suite key that no part of the
// suite writes; a pair that is not fully set is not copied.
DWORD copyCompanionFiles(char Letter) {
  CKavoRegistryKey Key;
  Key.SetKey("Corvane Corporation", "Tavisk", "");
  static constexpr const char *Settings[2][2] = {{"ExtMediaFile1Source", "ExtMediaFile1Name"},
                                                 {"ExtMediaFile2Source", "ExtMediaFile2Name"}};
  for (const auto &Pair : Settings) {
    std::string Source, Name;
    // The two pairs are independent: an incomplete first pair is skipped and the second is still
    // tried, whereas a failed copy ends the loop.
    if (!Key.QueryString(Pair[0], Source) || !Key.QueryString(Pair[1], Name) || Source.empty() || Name.empty())
      continue;
    if (DWORD Result = copyCompanionFile(Source, rootPath(Letter, Name)))
      return Result;
  }
  return KAVO_OK;
}

} // namespace

DWORD KavoInitializeExtMedia(HWND Window, const char *Drive, const char *Name, DWORD Force) {
  if (!Name)
    return KAVO_E_NAME_EMPTY;
  if (DWORD Result = checkName(Name, ExtLibraryNameMax, false, DWORD(NameKind::Cabinet)))
    return Result;
  char Letter = extDriveLetter(Drive);
  if (!Letter)
    return KAVO_E_EXT_NO_DRIVE;
  return withExtMediaTable(Window, [&](ExtMediaTableInfo *Table) -> DWORD {
    ExtMediaTableInfo Before{};
    if (rehashExtDrive(Window, Table, Letter, &Before, false))
      return KAVO_E_EXT_REHASH;
    // The version rules apply where a library version was read. A 2.0.0 library is overwritten
    // without Force, an older one needs Force, and a newer one is refused even with it.
    if (Before.Version.Major != 0) {
      int Order = compareExtVersion(Before.Version, ExtLibraryVersion);
      if (Order < 0 && !Force)
        return KAVO_E_EXT_LIBRARY_OLDER;
      if (Order > 0)
        return KAVO_E_EXT_LIBRARY_NEWER;
    }
    // Unmounted before the file is overwritten, so the notice and the removal of the cache belong
    // to the old library. The table is asked, not Before, because it holds the current mount
    // state.
    if (extEntry(Table, Letter).IsMounted && unmountExtEntry(Window, Table, Letter))
      return KAVO_E_EXT_REHASH;
    if (DWORD Result = writeLibraryFile(Letter, Name))
      return Result;
    if (DWORD Result = makeTapeDirectory(Letter))
      return Result;
    if (DWORD Result = copyCompanionFiles(Letter))
      return Result;
    // Brings the new name, Keycode and version into the shared entry, which still describes the
    // medium as it was before the write.
    if (rehashExtDrive(Window, Table, Letter, nullptr, false))
      return KAVO_E_EXT_REHASH;
    return KAVO_OK;
  });
}

DWORD KavoCheckExtMedia(HWND Window, const char *Drive, ExtMediaTableInfo **Info, DWORD ReadLibrary) {
  if (Info)
    *Info = nullptr;
  char Letter = extDriveLetter(Drive);
  if (!Letter)
    return KAVO_E_EXT_NO_DRIVE;
  return withExtMediaTable(Window, [&](ExtMediaTableInfo *Table) -> DWORD {
    std::optional<ExtMediaTableInfo> Record;
    // The record goes to the caller and is not stored in the table. With ReadLibrary set, a
    // mounted entry whose Keycode no longer matches is still unmounted on the way.
    DWORD Result = readExtDrive(Window, Table, Letter, &Record, ReadLibrary != 0, false);
    // A record can come with an error code, for instance for a drive without a library, and both
    // reach the caller. Running out of memory replaces that code.
    if (Record) {
      if (DWORD Copied = handOut(Info, *Record))
        return Copied;
    }
    return Result;
  });
}

DWORD KavoMountExtMedia(HWND Window, const char *Drive, ExtMediaTableInfo **Info) {
  if (Info)
    *Info = nullptr;
  char Letter = extDriveLetter(Drive);
  if (!Letter)
    return KAVO_E_EXT_NO_DRIVE;
  return withExtMediaTable(Window, [&](ExtMediaTableInfo *Table) -> DWORD {
    // Brings the shared entry up to date and unmounts a replaced medium. It reports success for a
    // missing drive or library too, so the reading below is needed to return those codes.
    if (DWORD Result = rehashExtDrive(Window, Table, Letter, nullptr, false))
      return Result;
    std::optional<ExtMediaTableInfo> Record;
    if (DWORD Result = readExtDrive(Window, Table, Letter, &Record, true, false))
      return Result;
    ExtMediaTableInfo &Entry = extEntry(Table, Letter);
    // Still set after the rehash means that the same medium is mounted already; Info then stays
    // null.
    if (Entry.IsMounted)
      return KAVO_E_EXT_MOUNTED;
    // The entry must be marked first, because buildExtIndexCache refuses one that is not mounted.
    // Record is a separate copy and is marked alongside; it has a value here, as a reading that
    // returns 0 hands one out.
    Entry.IsMounted = 1;
    Entry.IsMountable = 0;
    Record->IsMounted = 1;
    Record->IsMountable = 0;
    // Old cache files must go before the build, which leaves existing files as they are and would
    // keep the index data of an earlier medium.
    DWORD Cached = deleteExtCacheFiles(Letter);
    if (Cached == 0)
      Cached = buildExtIndexCache(Entry, Letter, 0);
    if (Cached) {
      // Takes the mark back when the cache fails. The mounted notice has not been sent yet, so
      // there is nothing to revoke.
      Entry.IsMounted = 0;
      Entry.IsMountable = 1;
      return Cached;
    }
    _KavoBroadcast(Window, KAVO_BC_EXTMEDIA_MOUNTED, DWORD(uint8_t(Letter)));
    // From here on the medium is mounted whatever is returned: running out of memory and the older
    // or newer version codes below do not undo it.
    if (DWORD Copied = handOut(Info, *Record))
      return Copied;
    int Order = compareExtVersion(Record->Version, ExtLibraryVersion);
    if (Order < 0)
      return KAVO_E_EXT_MOUNTED_OLDER;
    if (Order > 0)
      return KAVO_E_EXT_MOUNTED_NEWER;
    return KAVO_OK;
  });
}

DWORD KavoUmountExtMedia(HWND Window, const char *Drive) {
  char Letter = extDriveLetter(Drive);
  if (!Letter)
    return KAVO_E_EXT_NO_DRIVE;
  return withExtMediaTable(Window, [&](ExtMediaTableInfo *Table) -> DWORD {
    // KeepMounted leaves the mark standing even if another medium is found, so that
    // unmountExtEntry below still finds the entry mounted and posts the notice itself.
    if (DWORD Result = rehashExtDrive(Window, Table, Letter, nullptr, true))
      return Result;
    return unmountExtEntry(Window, Table, Letter);
  });
}

DWORD KavoRehashExtMediaTable(HWND Window, const char *Drive, DWORD, ExtMediaTableInfo **Info) {
  if (Info)
    *Info = nullptr;
  char Letter = extDriveLetter(Drive);
  if (!Letter)
    return KAVO_E_EXT_NO_DRIVE;
  return withExtMediaTable(Window, [&](ExtMediaTableInfo *Table) -> DWORD {
    ExtMediaTableInfo Entry{};
    // A drive without a library gives 0 and a record that says so, because the rehash counts that
    // as a normal reading.
    if (DWORD Result = rehashExtDrive(Window, Table, Letter, &Entry, false))
      return Result;
    return handOut(Info, Entry);
  });
}

DWORD KavoRehashAllExtMediaTable(HWND Window) {
  // Passing false includes the letters that are not mounted, so newly inserted media are noticed
  // too.
  return withExtMediaTable(Window,
                           [&](ExtMediaTableInfo *Table) { return rehashAllExtDrives(Window, Table, false); });
}

DWORD KavoGetExtMediaTableInfo(HWND Window, const char *Drive, ExtMediaTableInfo **Info) {
  if (!Info)
    return KAVO_E_MISSING;
  *Info = nullptr;
  char Letter = extDriveLetter(Drive);
  if (!Letter)
    return KAVO_E_EXT_NO_DRIVE;
  return withExtMediaTable(Window, [&](ExtMediaTableInfo *Table) -> DWORD {
    ExtMediaTableInfo &Entry = extEntry(Table, Letter);
    // Only whether the medium carries a readable library is wanted here; the
    // reading must not change the mount state.
    std::optional<ExtMediaTableInfo> Fresh;
    // Fresh is thrown away: the caller gets the stored entry with its name and Keycode from the
    // last rehash, and only IsMountable is renewed.
    bool Readable = readExtDrive(Window, Table, Letter, &Fresh, true, true) == 0;
    // A mounted entry is not mountable, however readable its medium is; an unmounted one is
    // mountable exactly when the reading returned 0, which includes finding the tape directory.
    Entry.IsMountable = Readable && !Entry.IsMounted ? 1 : 0;
    return handOut(Info, Entry);
  });
}

// Reading a drive into the table of mounted media, and the mount state of
// its entry. Every function here runs under the external-media lock, which
// the export that calls it holds, and takes no lock of its own.
#pragma once

#include "vaultdb/kavo_records.h"

#include <optional>

namespace vaultdb {

// Reads the drive of Letter afresh. Out (when given) receives the new record
// or is left empty where the reading yields none (no root directory, a drive
// of an unsupported type, an unreadable library record, "QvxExt" a file).
// Without ReadLibrary only the drive and its type are read. A mounted entry
// whose medium now carries another Keycode is unmounted (notice 37) unless
// KeepMounted. 0, 10020, 10021, 13003, 13004, 13005, 11007.
DWORD readExtDrive(HWND Window, ExtMediaTableInfo *Table, char Letter, std::optional<ExtMediaTableInfo> *Out,
                   bool ReadLibrary, bool KeepMounted);

// Re-reads one drive into its shared entry. A mounted entry found replaced
// by another medium (name, type, Keycode or version) is unmounted with one
// notice 37, unless KeepMounted, which keeps the entry's mount state for the
// caller to change. Out (when given) gets a copy of the new entry. 0, or the
// unexpected failure of the reading (the entry then stays as it was).
DWORD rehashExtDrive(HWND Window, ExtMediaTableInfo *Table, char Letter, ExtMediaTableInfo *Out, bool KeepMounted);

// Re-reads every letter (or only the mounted ones); the first failure stops
// the pass.
DWORD rehashAllExtDrives(HWND Window, ExtMediaTableInfo *Table, bool OnlyMounted);

// Marks the entry unmounted, drops its index cache and posts notice 37;
// 13016 when it was not mounted.
DWORD unmountExtEntry(HWND Window, ExtMediaTableInfo *Table, char Letter);

} // namespace vaultdb

// What the cabinet exports need of removable libraries: a library's cabinet
// information and its renaming. KavoGetTapelibInfo and KavoSetTapelibName
// hand IDs of removable drives (33000 + n * 1000) to these.
#pragma once

#include "vaultdb/kavo_records.h"

namespace vaultdb {
// Size and free space of the medium under Letter (re-read first; fixed and
// network disks keep 100 MiB back), under the external-media lock. 0 when
// mounted, 13016 (Info filled all the same) when not; 13009, 5002, 10021.
DWORD readExtMediaSpace(HWND Window, ExtMediaTableInfo *Table, char Letter, MediaInfo &Info);
} // namespace vaultdb

// A new TapelibInfo (freed with KavoFreeTapelib) for the mounted library
// whose cabinet ID is TapelibID: its name, its initialisation date as both
// dates, its Keycode and version. 3006 not a library's ID, 13009 the drive
// cannot be re-read, 13016 not mounted, 10001.
DWORD _KavoGetExtTapelibInfo(HWND Window, DWORD TapelibID, TapelibInfo **Info);

// Renames the library on its medium and in the shared table. 3006; 11001,
// 3005, 11003 for the name; the codes of _KavoGetExtTapelibInfo; 13017 a
// library of another version than 2.0.0; 7018 the library file cannot be
// rewritten.
DWORD _KavoRenameExtTapelib(HWND Window, DWORD TapelibID, const char *Name);

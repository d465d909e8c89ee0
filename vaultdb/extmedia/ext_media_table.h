// The table of mounted media: the named mapping "VAULTDBExtMediaTable" on the
// paging file, 26 ExtMediaTableInfo entries, one per drive letter, shared by
// every process that uses the database. It is read and written only under
// "Global\VAULTDBExtMedia"; nothing in it is atomic by itself.
//
// The operations of this area call each other while holding that lock; the
// inner calls take no lock of their own. Functions below whose comment says
// "under the lock" expect the caller to hold it.
#pragma once

#include "vaultdb/kavo_codes.h"
#include "vaultdb/kavo_records.h"

namespace vaultdb {

inline constexpr const char *ExtMediaTableName = "VAULTDBExtMediaTable";
inline constexpr int ExtMediaLetters = 26;

// The cabinet ID of a drive letter ('A' to 'Z').
inline DWORD extTapelibID(char Letter) {
  return KAVO_EXT_TAPELIB_BASE + DWORD(Letter - 'A') * KAVO_EXT_TAPELIB_STEP;
}

// An entry holding only its TapelibID.
ExtMediaTableInfo blankExtEntry(char Letter);

// The process's view of the table, made once (under the lock). The first
// process of the machine to make the mapping finds every entry blank, clears
// the index cache and re-reads every drive; 13001 or 13002 when the mapping
// cannot be made or mapped. Later calls return the same view.
DWORD openExtMediaTable(HWND Window, ExtMediaTableInfo *&Table);

// The entry of Letter in this process's view (under the lock; the table must
// be open).
ExtMediaTableInfo &extEntry(ExtMediaTableInfo *Table, char Letter);

// The drive letter of a drive text: its first character in upper case, or 0
// when it is missing or not a letter.
char extDriveLetter(const char *Drive);

// A heap copy of a record for a caller (freed with KavoFreeExtMediaTableInfo);
// null when out of memory.
ExtMediaTableInfo *copyExtEntry(const ExtMediaTableInfo &Entry);

} // namespace vaultdb

// Opens the shared table for this process at database set-up, under the
// external-media lock, after making sure the index cache directory exists;
// 0, 10016 when the lock timed out, 10017 when the directory or the table
// could not be made.
DWORD _KavoOpenExtMediaTable(HWND Window);

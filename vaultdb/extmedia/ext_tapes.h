// The tape operations of the library hand tapes of removable media (IDs
// 33001 to 59000) to these. An external tape is a set of files in "QvxExt"
// on its medium; its record file NNNN.SDB is the only place its attributes
// live (vaultdb/tapes/record_file.h writes and reads it).
#pragma once

#include "vaultdb/kavo_records.h"

#include <cstdint>

// A new TapeInfo of the external tape (freed with KavoFreeTape): the record
// file read with the library's cabinet ID, IsLocal 0, Status 9 when its
// record, companion, index or movie file is missing. 1008 not a tape of a
// removable drive; the record file codes (7021, 7024, 13023, 11007, 7022).
DWORD _KavoReadExtTapeInfo(HWND Window, DWORD TapeID, TapeInfo **Out);

// Opens an external tape on a mounted medium (13016 otherwise). Mode 1
// (write) takes the tape's pending record, which only the process that
// created the tape holds (13022 for any other), 1002 for a list tape, and
// creates NNNN.MPG and NNNN.SSX. Other modes read a recorded tape (Status
// 0, else 1013), from its pieces, with the index from the index cache when
// CacheFlag is set (built first when missing); 7021 no record file, 7022 a
// listed piece missing, 7016 a piece that cannot be opened, 11008.
DWORD _KavoOpenExtTape(HWND Window, DWORD TapeID, DWORD Mode, DWORD CacheFlag, TapeInfo **Out);

// Closes an open external tape and frees it. After writing: the data files
// are cut to what was written, NNNN.SDB is written and the placeholder
// deleted (10018); 1002 for a list tape.
DWORD _KavoCloseExtTape(HWND Window, TapeInfo *Tape);

// Deletes the tape's files; notice 2. 1008, the reading codes, 13017 a
// record of another version than 2.0.0, 10018 the record file stays.
DWORD _KavoDeleteExtTape(HWND Window, DWORD TapeID);

// Rewrite one field of the tape's record file in place (LastModifiedDate
// becomes now). 1008, 13017, the reading codes; name: 11001, 11002, 11003;
// memo: 1014 longer than 4096 bytes; 7021, 7022, 7023, 7024.
DWORD _KavoSetExtTapeName(HWND Window, DWORD TapeID, const char *Name);
DWORD _KavoSetExtTapeMemo(HWND Window, DWORD TapeID, const char *Memo);
DWORD _KavoSetExtTapeLength(HWND Window, DWORD TapeID, DWORD Length);

// The free bytes of the removable medium under Letter, as
// KavoGetExtMediaInfo reports them; 0 or its codes.
DWORD _KavoExtMediumFree(HWND Window, char Letter, int64_t &FreeBytes);

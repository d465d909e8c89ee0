// Handing out tape IDs from the tape table's index.
#pragma once

#include "vaultdb/tapes/tape_table.h"

#include <cstdint>

namespace vaultdb {

// Takes a free tape ID in Header (the caller writes the header back): the
// first free slot from the one after PrevCreated to the end, then from tape
// ID 2 up to PrevCreated, so that tape ID 1 is handed out only by the first
// search of a new table or when asked for. With WantIdOne (a movie tape
// registered again under the ID its record file names), ID 1 is taken when
// its slot is free; when it is not, the tape keeps the slot the search found
// rather than overwriting tape 1. Marks the slot 'N' (Type 0) or 'L',
// raises CurrentCount and, unless ID 1 was forced, sets PrevCreated (wrapping
// to 1 after 8000). 0, or 1005 when all 8000 IDs are used.
DWORD takeTapeSlot(TapeTableHeader &Header, uint32_t Type, bool WantIdOne, uint32_t &TapeID);

} // namespace vaultdb

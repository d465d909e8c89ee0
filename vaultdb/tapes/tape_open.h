// Opening and closing tapes: the cores behind the four open exports and the
// two close exports, which other operations of the library call directly.
#pragma once

#include "vaultdb/kavo_records.h"

#include "platform/kernel/types.h"

#include <cstdint>

namespace vaultdb {

inline constexpr DWORD OpenForReading = 0;
inline constexpr DWORD OpenForWriting = 1;

// The record keeps PlayCounter in four decimal digits: the high byte counts
// read handles, the low byte the players among them. 9999 = 39 * 256 + 15.
inline constexpr uint32_t PlayCounterMax = 9999;
inline constexpr uint32_t ReadCounterMax = 9999;

// The notice of an open or a close, by mode and tape type.
DWORD openNoticeCode(uint32_t Type, DWORD Mode);
DWORD closeNoticeCode(uint32_t Type, DWORD Mode);

} // namespace vaultdb

// Internal opens skip the moving-marker check and the refusals meant for
// callers (a movie tape recorded before may be written again, a password is
// not asked for); KeepListData keeps a list tape's leftovers and references.
// Password is the clear text given by the caller, or null.
DWORD _KavoOpenTapeCore(HWND Window, TapeInfo **Tape, DWORD TapeID, DWORD Mode, DWORD Notice, DWORD KeepListData,
                        const char *Password, DWORD Internal);
// Closes the tape, updates its record and frees the handle.
DWORD _KavoCloseTapeCore(HWND Window, TapeInfo *Tape, DWORD Notice);

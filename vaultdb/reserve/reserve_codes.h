// Result codes that the reservation operations share with other areas of the
// library (tape states, the date check) or that only the reservation file
// gives. Kept here, apart from the public list, under names of their own.
#pragma once

#include "platform/kernel/types.h"

namespace vaultdb {

// The tape a reservation is asked for.
inline constexpr DWORD ReserveTapeDataDeleted = 1012; // Status 5
inline constexpr DWORD ReserveTapeBadStatus = 1013;   // a status no reservation takes
inline constexpr DWORD ReserveBadDate = 1016;         // a date part out of range
inline constexpr DWORD ReserveTapeRecorded = 1023;    // Status 0 or 2
inline constexpr DWORD ReserveTapePreallocated = 1024; // Status 4: reserved already
inline constexpr DWORD ReserveTapeDamaged = 1030;     // Status 9

// The reservation file of a folder.
inline constexpr DWORD ReserveFileOpen = 7010;   // missing or not openable
inline constexpr DWORD ReserveFileRead = 7011;
inline constexpr DWORD ReserveFileWrite = 7012;
inline constexpr DWORD ReserveFileFormat = 7015; // seek, header format or rename
inline constexpr DWORD ReserveFileNewer = 7027;  // written by a newer library

} // namespace vaultdb

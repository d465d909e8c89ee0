// Reservations on a network server: created with the server's reservation
// command and kept in the server's reservation cache, read from there.
#pragma once

#include "vaultdb/kavo_records.h"

#include "platform/kernel/types.h"

// ReserveType, DayField and AllowImminent are not part of the server's
// command and are not used. The new ID carries the server number.
DWORD _KavoNetCreateReserve(HWND Window, DWORD *ReserveID, KavoDateParts Start, KavoDateParts End, DWORD TapeID,
                            DWORD ReserveType, DWORD DayField, DWORD Channel, const char *Caption,
                            DWORD AllowImminent);
// A new record (calloc, freed with KavoFreeReserve) from the cache; 16017,
// 16005, 16012, 16022.
DWORD _KavoNetGetReserveInfo(HWND Window, DWORD ReserveID, ReserveInfo **Info);

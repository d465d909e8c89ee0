// Reservations on a network server (an ID with a server number in its upper
// 16 bits): created with the server's reservation command and read from the
// server's reservation cache, both the network client's.
#pragma once

#include "vaultdb/kavo_records.h"

#include "platform/kernel/types.h"

namespace vaultdb {

DWORD remoteCreateReserve(HWND Window, DWORD *ReserveID, KavoDateParts Start, KavoDateParts End, DWORD TapeID,
                          DWORD ReserveType, DWORD DayField, DWORD Channel, const char *Caption,
                          DWORD AllowImminent);
DWORD remoteReadReserve(HWND Window, DWORD ReserveID, ReserveInfo **Info);

} // namespace vaultdb

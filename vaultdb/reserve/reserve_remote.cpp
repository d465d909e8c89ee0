/*
 * Forwards creating and reading a reservation to the network client, arguments and result code
 * unchanged; nothing is checked here, and a read passes the ID on with its server number still in
 * it.
 */
#include "vaultdb/reserve/reserve_remote.h"

#include "vaultdb/network/remote_reserves.h"

namespace vaultdb {

DWORD remoteCreateReserve(HWND Window, DWORD *ReserveID, KavoDateParts Start, KavoDateParts End, DWORD TapeID,
                          DWORD ReserveType, DWORD DayField, DWORD Channel, const char *Caption,
                          DWORD AllowImminent) {
  return _KavoNetCreateReserve(Window, ReserveID, Start, End, TapeID, ReserveType, DayField, Channel, Caption,
                               AllowImminent);
}

DWORD remoteReadReserve(HWND Window, DWORD ReserveID, ReserveInfo **Info) {
  return _KavoNetGetReserveInfo(Window, ReserveID, Info);
}

} // namespace vaultdb

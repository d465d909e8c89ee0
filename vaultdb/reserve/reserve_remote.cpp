#include "vaultdb/reserve/reserve_remote.h"

#include "vaultdb/kavo_codes.h"

namespace vaultdb {

DWORD remoteCreateReserve(HWND, DWORD *, KavoDateParts, KavoDateParts, DWORD, DWORD, DWORD, DWORD, const char *,
                          DWORD) {
  return KAVO_E_MISSING;
}

DWORD remoteReadReserve(HWND, DWORD, ReserveInfo **) { return KAVO_E_MISSING; }

} // namespace vaultdb

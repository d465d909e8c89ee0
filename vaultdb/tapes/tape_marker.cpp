#include "vaultdb/tapes/tape_marker.h"

#include "vaultdb/core/kavo_sync.h"
#include "vaultdb/kavo_codes.h"

#include <cstdio>

namespace vaultdb {

static HANDLE createMarker(DWORD TapeID, bool &Existed) {
  char Name[64];
  std::snprintf(Name, sizeof Name, "%s-%lu", "VAULTDBTapeMoving-", (unsigned long)TapeID);
  CKavoSecurityAttributes Everyone(KavoFileAccessMask);
  SetLastError(0);
  HANDLE Mapping = CreateFileMapping(INVALID_HANDLE_VALUE, Everyone.Get(), PAGE_READWRITE, 0, 1, Name);
  Existed = Mapping && GetLastError() == ERROR_ALREADY_EXISTS;
  return Mapping;
}

DWORD TapeMovingMarker::hold(DWORD TapeID, bool &AlreadyHeld) {
  release();
  Mapping = createMarker(TapeID, AlreadyHeld);
  return Mapping ? DWORD(KAVO_OK) : DWORD(KAVO_E_MOVING_MARKER);
}

void TapeMovingMarker::release() {
  if (Mapping && Mapping != INVALID_HANDLE_VALUE)
    CloseHandle(Mapping);
  Mapping = nullptr;
}

DWORD checkTapeMovingMarker(DWORD TapeID, bool &Held) {
  HANDLE Mapping = createMarker(TapeID, Held);
  if (!Mapping)
    return KAVO_E_MOVING_MARKER;
  CloseHandle(Mapping);
  return KAVO_OK;
}

} // namespace vaultdb

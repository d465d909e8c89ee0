#include "vaultdb/tapes/tape_marker.h"

#include "vaultdb/core/kavo_sync.h"
#include "vaultdb/kavo_codes.h"

#include <cstdio>

namespace vaultdb {

static void markerName(DWORD TapeID, char (&Name)[64]) {
  std::snprintf(Name, sizeof Name, "%s-%lu", "VAULTDBTapeMoving-", (unsigned long)TapeID);
}

static HANDLE createMarker(DWORD TapeID, bool &Existed) {
  char Name[64];
  markerName(TapeID, Name);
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

// The check only looks for the marker: one made to look would, for as long
// as it lived, show every other opener of the tape (and a mover) a tape
// being moved, and concurrent openers of one tape would refuse each other.
DWORD checkTapeMovingMarker(DWORD TapeID, bool &Held) {
  char Name[64];
  markerName(TapeID, Name);
  Held = false;
  HANDLE Mapping = OpenFileMapping(FILE_MAP_READ, FALSE, Name);
  if (Mapping) {
    Held = true;
    CloseHandle(Mapping);
    return KAVO_OK;
  }
  return GetLastError() == ERROR_FILE_NOT_FOUND ? DWORD(KAVO_OK) : DWORD(KAVO_E_MOVING_MARKER);
}

} // namespace vaultdb

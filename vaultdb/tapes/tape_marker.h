// The moving marker of a tape: while a capsule's files move to another
// cabinet, the mover holds a one-byte named mapping "VAULTDBTapeMoving--ID",
// and every open of the tape from elsewhere is refused (1009).
#pragma once

#include "platform/kernel/types.h"

namespace vaultdb {

class TapeMovingMarker {
public:
  TapeMovingMarker() = default;
  ~TapeMovingMarker() { release(); }
  TapeMovingMarker(const TapeMovingMarker &) = delete;
  TapeMovingMarker &operator=(const TapeMovingMarker &) = delete;
  // Creates the marker and keeps it: 0, or 13001 when it cannot be made.
  // AlreadyHeld tells whether another holder had it already.
  DWORD hold(DWORD TapeID, bool &AlreadyHeld);
  void release();

private:
  HANDLE Mapping = nullptr;
};

// Whether some process holds the tape's marker: 0 with Held set, or 13001.
DWORD checkTapeMovingMarker(DWORD TapeID, bool &Held);

} // namespace vaultdb

// The ID spaces of tapes and cabinets, and which removable drive owns an ID.
#pragma once

#include "platform/kernel/types.h"

// 1 when TapeID is valid, with the letter of its removable drive or 0 for a
// local tape; 0 (and the letter 0) for an invalid ID, after a report.
int _KavoTapeIDToDrive(DWORD TapeID, char *Letter);

// The same for cabinet IDs.
int _KavoTapelibIDToDrive(DWORD TapelibID, char *Letter);

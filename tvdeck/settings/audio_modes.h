// How the stored sound-channel numbers map to TV audio modes. Regions 81 and
// 1 store the language choice (1 A, 2 B, 3 C); other regions store mono and
// stereo too (1 mono, 2 stereo, 3 A, 4 B).
#pragma once

#include "platform/kernel/types.h"

namespace tvdeck {

DWORD audioModeFromStored(DWORD Stored, int Region);
DWORD storedFromAudioMode(DWORD Mode, int Region);

} // namespace tvdeck

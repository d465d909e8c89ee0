// The playback decoder's level word (its property 1030): how much of each
// picture type it decodes, from the decode level 0 to 8 that the quality
// table gives for a tape.
#pragma once

#include "platform/kernel/kernel.h"

namespace capgraph {

inline DWORD decoderLevelWord(int Level) {
  static constexpr DWORD Words[] = {0x11111111, 0x33333333, 0x33333337, 0x33373337, 0x33373737,
                                    0x37373737, 0x37373777, 0x37773777, 0x37777777};
  return Level >= 0 && Level <= 8 ? Words[Level] : 0x77777777;
}

} // namespace capgraph

// The coefficient codes of up to eight bits together with the sign bit after
// them, looked up by the next nine bits: the common coefficient comes out of
// one load as run, magnitude, sign and the bits to step over.
#pragma once

#include <cstdint>

namespace mvdec {

struct SignedDctEntry {
  uint8_t Run;     // 0-63, or a marker of vlc.h (kDctEob, kDctMedium, ...)
  uint8_t Level;   // magnitude
  uint8_t Length;  // code and sign bit; for a marker, as the short table has it
  int8_t Sign;     // 0, or -1 for a negative level
};

// Built from the shared tables on first use: coefficient table zero or one.
const SignedDctEntry *signedDctTable(int Table);

}  // namespace mvdec

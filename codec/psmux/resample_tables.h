// Polyphase filters of the sample-rate converter: 8 Q15 taps per phase, each
// phase summing to 32768 (unity gain).
#pragma once

#include <cstdint>

namespace psmux {

enum class ResampleTable : uint8_t {
  T3To2,     // 48000 -> 32000
  T441To320, // 44100 -> 32000
  T160To147, // 48000 -> 44100
  T320To441, // 32000 -> 44100
  T147To160, // 44100 -> 48000
  T2To3,     // 32000 -> 48000
  T2,        // up 2 (both phases), down 2 (phase 0)
  T4,        // up 4 (all phases), down 4 (phase 0)
  Count
};

constexpr int TapsPerPhase = 8;

struct PhaseTable {
  const int16_t *Taps;  // Phases x 8
  uint32_t Phases;
};

// Built once on first use; the pointers stay valid for the process.
PhaseTable resampleTable(ResampleTable Id);

} // namespace psmux

// What Load reads of a capsule's program stream: the kind and mux rate of
// its first pack, and whether its packs carry a video sequence header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace capsource {

inline constexpr size_t kPackBytes = 2048;
inline constexpr size_t kFirstPackBytes = 14;

// True when the bytes begin an MPEG-2 pack header (00 00 01 BA, then the
// '01' marker and the first marker bit of the clock).
bool isMpeg2Pack(const uint8_t First[kFirstPackBytes]);

// The mux rate in bit/s (400 x the 22-bit field) of the first pack.
uint64_t muxRateOf(const uint8_t First[kFirstPackBytes], bool Mpeg2);

// True when one of the packs in [Data, Data + Size), taken 2048 bytes at a
// time from Data, holds a video packet (stream E0 to EF) whose payload
// begins with a sequence header (00 00 01 B3). Each pack's walk stays inside
// that pack and the bytes given: a stuffing, header or packet length that
// runs past them ends the walk of that pack.
bool packsHoldSequenceHeader(const uint8_t *Data, size_t Size);

}  // namespace capsource

// The inverse quantisation of one coefficient, shared by every kernel set:
// the block layer applies it as it decodes each run/level pair.
#pragma once

#include <cstdint>

namespace vdec {

// The reconstructed magnitude (0-2047) of a level of Magnitude with
// quantiser matrix entry Weight and quantiser scale Scale. MPEG-1 makes it
// odd; a zero level (a forbidden escape) stays zero. Magnitudes come from
// the bitstream (at most 2048), weights are 8-bit and scales at most 112,
// so 32 bits hold every product.
template <bool Intra, bool Mpeg2>
inline int32_t dequantMagnitude(int32_t Magnitude, int32_t Weight, int32_t Scale) {
  int32_t V;
  if constexpr (Intra)
    V = (Magnitude * Weight * Scale) >> 4;
  else
    V = Magnitude == 0 ? 0 : ((2 * Magnitude + 1) * Weight * Scale) >> 5;
  if constexpr (!Mpeg2)
    if (V != 0 && (V & 1) == 0)
      V -= 1;
  return V > 2047 ? 2047 : V;
}

}  // namespace vdec

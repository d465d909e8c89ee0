// The inverse quantisation of one coefficient, shared by every kernel set:
// the block layer applies it as it decodes each run/level pair.
#pragma once

#include <cstdint>

namespace vdec {

// The reconstructed magnitude (0-2047) of a level of Magnitude with
// Factor, the quantiser matrix entry times the quantiser scale. MPEG-1 makes
// it odd; a zero level (a forbidden escape) stays zero. Magnitudes come from
// the bitstream (at most 2048), weights are 8-bit and scales at most 112,
// so 32 bits hold every product.
// MaybeZero false promises a level of at least 1 (every table code's).
template <bool Intra, bool Mpeg2, bool MaybeZero = true>
inline int32_t dequantScaled(int32_t Magnitude, int32_t Factor) {
  int32_t V;
  if constexpr (Intra)
    V = (Magnitude * Factor) >> 4;
  else if constexpr (MaybeZero)
    V = Magnitude == 0 ? 0 : ((2 * Magnitude + 1) * Factor) >> 5;
  else
    V = ((2 * Magnitude + 1) * Factor) >> 5;
  if constexpr (!Mpeg2)
    if (V != 0 && (V & 1) == 0)
      V -= 1;
  return V > 2047 ? 2047 : V;
}

// The same with the matrix entry Weight and quantiser scale Scale apart.
template <bool Intra, bool Mpeg2>
inline int32_t dequantMagnitude(int32_t Magnitude, int32_t Weight, int32_t Scale) {
  return dequantScaled<Intra, Mpeg2>(Magnitude, Weight * Scale);
}

}  // namespace vdec

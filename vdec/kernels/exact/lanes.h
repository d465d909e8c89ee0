// 16-bit lane arithmetic of the packed-integer kernels, one lane at a time.
#pragma once

#include <cstdint>

namespace vdec::lanes {

// Signed saturating addition and subtraction.
inline int16_t adds(int A, int B) {
  int S = A + B;
  return static_cast<int16_t>(S > 32767 ? 32767 : (S < -32768 ? -32768 : S));
}
inline int16_t subs(int A, int B) { return adds(A, -B); }

// Unsigned saturating subtraction of 16-bit lanes.
inline uint16_t subus(uint16_t A, uint16_t B) { return A > B ? static_cast<uint16_t>(A - B) : 0; }

// Modular doubling.
inline int16_t dbl(int A) { return static_cast<int16_t>(static_cast<uint16_t>(A) << 1); }

// Upper 16 bits of the signed 32-bit product: floor(A * K / 65536).
inline int16_t mulhi(int A, int K) { return static_cast<int16_t>((A * K) >> 16); }

inline uint8_t clampByte(int V) { return static_cast<uint8_t>(V < 0 ? 0 : (V > 255 ? 255 : V)); }

}  // namespace vdec::lanes

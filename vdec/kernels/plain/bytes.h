// Eight samples at a time in one 64-bit integer: the plain builds' averages
// without per-byte loops. Each form is exact, byte by byte, for every input.
#pragma once

#include <cstdint>
#include <cstring>

namespace vdec::plain {

inline uint64_t load8(const uint8_t *P) {
  uint64_t V;
  std::memcpy(&V, P, 8);
  return V;
}
inline void store8(uint8_t *P, uint64_t V) { std::memcpy(P, &V, 8); }

constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;

// (a + b + 1) >> 1 in every byte: a + b = 2 (a | b) - (a ^ b).
inline uint64_t averageUp(uint64_t A, uint64_t B) { return (A | B) - (((A ^ B) >> 1) & kLow7); }

// (a + b + c + d + 2) >> 2 in every byte: the sum of the upper six bits of
// each, plus the rounded sum of the lower two bits; neither overflows a byte.
inline uint64_t average4(uint64_t A, uint64_t B, uint64_t C, uint64_t D) {
  constexpr uint64_t High = 0x3F3F3F3F3F3F3F3Full, Low = 0x0303030303030303ull;
  const uint64_t Upper = ((A >> 2) & High) + ((B >> 2) & High) + ((C >> 2) & High) + ((D >> 2) & High);
  const uint64_t Lower = (A & Low) + (B & Low) + (C & Low) + (D & Low) + 0x0202020202020202ull;
  return Upper + ((Lower >> 2) & Low);
}

}  // namespace vdec::plain

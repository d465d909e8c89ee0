// A motion vector component: its motion code, sign and residual read from
// one 32-bit look at the bits, added to its predictor and kept in range.
#pragma once

#include <algorithm>
#include <cstdint>

#include "recoder/decoder/vlc.h"

namespace mvdec {

struct MotionComponent {
  int Value;
  int Length;  // bits used; 0 when no motion code starts the look
};

// Out of range, wrapped once and then clamped: a predictor carried over
// from field vectors (twice their value) can lie outside the range too.
// Rare, so kept out of the readers' way.
[[gnu::cold, gnu::noinline]] inline int wrapMotionComponent(int V, int RSize) {
  const int Low = -(16 << RSize), High = (16 << RSize) - 1, Range = 32 << RSize;
  if (V < Low)
    V += Range;
  else if (V > High)
    V -= Range;
  return std::clamp(V, Low, High);
}

// Look holds the next 32 bits; Codes is the 11-bit motion code table. RSize
// (f_code minus one, 0 to 14) keeps a component within 11 + 1 + 14 bits.
// The codes of up to four bits ("1", "01", "001", "0001"), most of a
// stream's, are their own count of leading zeros, so the table is read
// only for the longer ones, all in its first 128 entries: a small part of
// it to keep in the cache. A zero motion code, about half of them, takes
// the same steps as the others with its difference masked off, rather
// than a branch that would go either way.
inline MotionComponent readMotionComponent(const VlcEntry *Codes, uint32_t Look, int Pred, int RSize) {
  int Code, Length;
  if (Look >= 1u << 28) [[likely]] {
    Code = __builtin_clz(Look);
    Length = Code + 1;
  } else {
    const VlcEntry &E = Codes[Look >> 21];
    if (E.Length == 0) [[unlikely]]
      return {Pred, 0};
    Code = E.Value;
    Length = E.Length;
  }
  const uint32_t After = Look << Length;  // the sign bit, then the residual
  const int Sign = -static_cast<int>(After >> 31);
  // The residual's RSize bits; the top bit cleared first, so that RSize 0
  // shifts it all out rather than by 32.
  const uint32_t Residual = ((After << 1) >> 1) >> (31 - RSize);
  const int Delta = static_cast<int>((static_cast<uint32_t>(Code - 1) << RSize) + Residual + 1);
  const int Coded = -static_cast<int>(Code != 0);  // all ones for a non-zero code
  int V = Pred + (((Delta ^ Sign) - Sign) & Coded);
  const int Used = Length + ((1 + RSize) & Coded);
  // In range in a sound stream; one unsigned test for that.
  const int Half = 16 << RSize;
  if (static_cast<unsigned>(V + Half) >= static_cast<unsigned>(2 * Half)) [[unlikely]]
    V = wrapMotionComponent(V, RSize);
  return {V, Used};
}

}  // namespace mvdec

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
inline MotionComponent readMotionComponent(const VlcEntry *Codes, uint32_t Look, int Pred, int RSize) {
  const VlcEntry &E = Codes[Look >> 21];
  if (E.Length == 0) [[unlikely]]
    return {Pred, 0};
  int V = Pred;
  int Used = E.Length;
  if (E.Value) {
    const uint32_t After = Look << E.Length;  // the sign bit, then the residual
    const int Sign = -static_cast<int>(After >> 31);
    // The residual's RSize bits; the top bit cleared first, so that RSize 0
    // shifts it all out rather than by 32.
    const int Residual = static_cast<int>(((After << 1) >> 1) >> (31 - RSize));
    const int Delta = ((E.Value - 1) << RSize) + Residual + 1;
    V += (Delta ^ Sign) - Sign;
    Used += 1 + RSize;
  }
  // In range in a sound stream; one unsigned test for that.
  const int Half = 16 << RSize;
  if (static_cast<unsigned>(V + Half) >= static_cast<unsigned>(2 * Half)) [[unlikely]]
    V = wrapMotionComponent(V, RSize);
  return {V, Used};
}

}  // namespace mvdec

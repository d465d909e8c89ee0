#include "filters/progscan/kernel_tables.h"

#include <algorithm>
#include <utility>

namespace progscan {

// (Outer, Self) = (8, 0) replaces the pixel with the mean of its neighbours;
// the later rules blend more of the pixel back as the comb gets shallower:
//   > 32: ((a + b) x 8 + 15) >> 4
//   > 24: (4e + 6a + 6b + 15) >> 4
//   > 16: ((a + 2e + b) x 4 + 15) >> 4
//   >  8: ((a + b + 5) x 3 + 10e) >> 4, which is (3a + 3b + 10e + 15) >> 4
const AdaptiveRule kAdaptiveRules[kAdaptiveRuleCount] = {
    {32, 8, 0},
    {24, 6, 4},
    {16, 4, 8},
    {8, 3, 10},
};

namespace {
// The high 16 bits of a signed 16 x 16 product, as the SSE2 multiply keeps them.
constexpr int highHalf(int A, int B) { return (A * B) >> 16; }

// The terms of one byte value as the SSE2 form computes them: scaled by 64
// first, so every operand fits 16 bits. The luma term carries the rounding
// and the bias.
constexpr int lumaTerm(const ColourCoefficients &K, int Y) {
  return highHalf((Y > 16 ? Y - 16 : 0) * 64, K.Luma) + K.Rounding + kTermBias;
}
constexpr int chromaTerm(int Coefficient, int C) { return highHalf((C - 128) * 64, Coefficient); }

constexpr uint64_t pack(int64_t R, int64_t G, int64_t B) {
  return uint64_t(R * (int64_t(1) << (2 * kTermBits)) + G * (int64_t(1) << kTermBits) + B);
}

constexpr ColourTerms makeTerms(const ColourCoefficients &K) {
  ColourTerms T{};
  for (int V = 0; V < 256; ++V) {
    const int L = lumaTerm(K, V);
    T.Luma[V] = pack(L, L, L);
    T.Cb[V] = pack(0, chromaTerm(K.CbToG, V), chromaTerm(K.CbToB, V));
    T.Cr[V] = pack(chromaTerm(K.CrToR, V), chromaTerm(K.CrToG, V), 0);
  }
  for (int I = 0; I < kLimitSize; ++I) {
    const int V = I - kTermBias / 8;
    const unsigned C = unsigned(V < 0 ? 0 : V > 255 ? 255 : V);
    T.Limit[I] = uint8_t(C);
    T.Red565[I] = uint16_t((C >> 3) << 11);
    T.Green565[I] = uint16_t((C >> 2) << 5);
    T.Red555[I] = uint16_t((C >> 3) << 10);
    T.Green555[I] = uint16_t((C >> 3) << 5);
    T.Blue5[I] = uint16_t(C >> 3);
  }
  return T;
}

// Every channel's sum stays inside its field (0..65535) for every pixel, so
// the fields never borrow from or carry into each other, and its >> 3 stays
// inside the look-up tables.
constexpr bool fieldsHold(const ColourCoefficients &K) {
  auto Range = [](auto Term) {
    int Low = Term(0), High = Low;
    for (int V = 1; V < 256; ++V) {
      Low = Term(V) < Low ? Term(V) : Low;
      High = Term(V) > High ? Term(V) : High;
    }
    return std::pair{Low, High};
  };
  auto Chroma = [](int Coefficient) { return [Coefficient](int C) { return chromaTerm(Coefficient, C); }; };
  const auto L = Range([&K](int Y) { return lumaTerm(K, Y); });
  const auto R = Range(Chroma(K.CrToR)), Gb = Range(Chroma(K.CbToG)), Gr = Range(Chroma(K.CrToG)),
             B = Range(Chroma(K.CbToB));
  const int Low = std::min({L.first + R.first, L.first + Gb.first + Gr.first, L.first + B.first});
  const int High = std::max({L.second + R.second, L.second + Gb.second + Gr.second, L.second + B.second});
  return Low >= 0 && High < 8 * kLimitSize && 8 * kLimitSize <= (1 << kTermBits);
}
static_assert(fieldsHold(kBt601));
}  // namespace

constinit const ColourTerms kBt601Terms = makeTerms(kBt601);

}  // namespace progscan

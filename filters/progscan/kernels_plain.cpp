// The plain forms of the picture kernels and the line plans that drive both
// forms. Each rule is written as the SSE2 form computes it, truncations
// included, so the two give the same bytes.
#include "filters/progscan/kernels.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "filters/progscan/kernel_tables.h"

namespace progscan {

void processNone(const uint8_t *Src, uint8_t *Dst, int TargetStride, int Height, int Width) {
  const size_t LineBytes = size_t(2) * Width;
  for (int K = 0; K < Height; ++K)
    std::memcpy(Dst + size_t(2) * TargetStride * K, Src + LineBytes * K, LineBytes);
}

void processFiltered(LineFilter Filter, const uint8_t *Src, uint8_t *Dst, int TargetStride, int Height, int Width) {
  if (Height < 2) {
    processNone(Src, Dst, TargetStride, Height, Width);
    return;
  }
  const size_t LineBytes = size_t(2) * Width;
  const size_t TargetBytes = size_t(2) * TargetStride;
  auto SrcLine = [&](int K) { return Src + LineBytes * K; };
  auto DstLine = [&](int K) { return Dst + TargetBytes * K; };
  // Only whole groups of four pixels are filtered; the rest of an odd line
  // keeps what the target held.
  const int FilteredBytes = Width > 3 ? 8 * (Width / 4) : 0;
  const int Pairs = Height / 2;

  std::memcpy(DstLine(0), SrcLine(0), LineBytes);
  for (int K = 0; K + 2 <= Pairs; ++K) {
    std::memcpy(DstLine(2 * K + 2), SrcLine(2 * K + 2), LineBytes);
    if (FilteredBytes)
      Filter(SrcLine(2 * K), SrcLine(2 * K + 1), SrcLine(2 * K + 2), DstLine(2 * K + 1), FilteredBytes);
  }
  // The last odd line of the pairs has no even line below it.
  std::memcpy(DstLine(2 * Pairs - 1), SrcLine(2 * Pairs - 1), LineBytes);
}

void averageLinePlain(const uint8_t *Above, const uint8_t *, const uint8_t *Below, uint8_t *Out, int Bytes) {
  for (int I = 0; I < Bytes; ++I)
    Out[I] = uint8_t((Above[I] + Below[I] + 1) >> 1);
}

// The rule that a luma triple falls under, or kAdaptiveRuleCount for none.
static int adaptiveRuleOf(int A, int E, int B) {
  const int D1 = A - E, D2 = E - B;
  // A comb point lies above both neighbours or below both; equal neighbours
  // (a zero difference) never comb.
  if (!((D1 > 0 && D2 < 0) || (D1 < 0 && D2 > 0)))
    return kAdaptiveRuleCount;
  const int Smaller = std::min(std::abs(D1), std::abs(D2));
  for (int R = 0; R < kAdaptiveRuleCount; ++R)
    if (Smaller > kAdaptiveRules[R].Threshold)
      return R;
  return kAdaptiveRuleCount;
}

static uint8_t blend(const AdaptiveRule &Rule, int A, int E, int B) {
  const int V = (Rule.Outer * (A + B) + Rule.Self * E + kAdaptiveRounding) >> kAdaptiveShift;
  return uint8_t(std::clamp(V, 0, 255));
}

void adaptiveLinePlain(const uint8_t *Above, const uint8_t *Self, const uint8_t *Below, uint8_t *Out, int Bytes) {
  // Two bytes per pixel: its luma, then its chroma (U for even pixels, V for
  // odd ones). The luma alone decides; the chroma follows with the same weights.
  for (int I = 0; I < Bytes; I += 2) {
    const int Rule = adaptiveRuleOf(Above[I], Self[I], Below[I]);
    if (Rule == kAdaptiveRuleCount) {
      Out[I] = Self[I];
      Out[I + 1] = Self[I + 1];
      continue;
    }
    Out[I] = blend(kAdaptiveRules[Rule], Above[I], Self[I], Below[I]);
    Out[I + 1] = blend(kAdaptiveRules[Rule], Above[I + 1], Self[I + 1], Below[I + 1]);
  }
}

// One pixel's packed channel sums from its luma and the chroma it takes:
// three looked-up words and two additions, in place of five multiplies.
static inline uint64_t pixelSum(const ColourTerms &T, unsigned Y, unsigned U, unsigned V) {
  return T.Luma[Y] + T.Cb[U] + T.Cr[V];
}

// Calls Put(pixel index, packed sum) for pixels [First, Width) of a YUY2
// line. An odd pixel takes the rounded mean of its group's chroma and the
// next group's; the last group of the line has no next and uses its own.
// The loop runs over whole groups, so the choice between a group's own
// chroma and the mean is made by position, not tested per pixel, and each
// group's bytes are read before anything is written.
template <typename PutFn> static inline void forEachPixel(const uint8_t *Src, int First, int Width, PutFn Put) {
  const ColourTerms &T = kBt601Terms;
  int P = First;
  if (P >= Width)
    return;
  const int LastGroupStart = Width - 2;  // Width is even
  if (P & 1) {  // a line started on a group's second pixel
    const uint8_t *G = Src + 2 * (P - 1);
    const bool HasNext = P - 1 < LastGroupStart;
    const unsigned U = HasNext ? (G[1] + G[5] + 1) >> 1 : G[1];
    const unsigned V = HasNext ? (G[3] + G[7] + 1) >> 1 : G[3];
    Put(P, pixelSum(T, G[2], U, V));
    ++P;
  }
  for (; P < LastGroupStart; P += 2) {
    const uint8_t *G = Src + 2 * P;
    const unsigned Y0 = G[0], U = G[1], Y1 = G[2], V = G[3];
    const unsigned MeanU = (U + G[5] + 1) >> 1, MeanV = (V + G[7] + 1) >> 1;
    const uint64_t Even = pixelSum(T, Y0, U, V), Odd = pixelSum(T, Y1, MeanU, MeanV);
    Put(P, Even);
    Put(P + 1, Odd);
  }
  if (P < Width) {  // the last group
    const uint8_t *G = Src + 2 * P;
    const unsigned Y0 = G[0], U = G[1], Y1 = G[2], V = G[3];
    const uint64_t Even = pixelSum(T, Y0, U, V), Odd = pixelSum(T, Y1, U, V);
    Put(P, Even);
    Put(P + 1, Odd);
  }
}

void rgb24LinePlain(const uint8_t *Src, uint8_t *Dst, int First, int Width) {
  const ColourTerms &T = kBt601Terms;
  forEachPixel(Src, First, Width, [Dst, &T](int P, uint64_t Sum) {
    Dst[3 * P] = T.Limit[limitIndex(Sum, kBlueShift)];
    Dst[3 * P + 1] = T.Limit[limitIndex(Sum, kGreenShift)];
    Dst[3 * P + 2] = T.Limit[limitIndex(Sum, kRedShift)];
  });
}

// Stores a 16-bit pixel low byte first, as one store where the processor
// keeps words that way.
static inline void putWord(uint8_t *Dst, int P, uint16_t Word) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(Dst + 2 * P, &Word, 2);
  } else {
    Dst[2 * P] = uint8_t(Word);
    Dst[2 * P + 1] = uint8_t(Word >> 8);
  }
}

void rgb565LinePlain(const uint8_t *Src, uint8_t *Dst, int First, int Width) {
  const ColourTerms &T = kBt601Terms;
  forEachPixel(Src, First, Width, [Dst, &T](int P, uint64_t Sum) {
    putWord(Dst, P,
            uint16_t(T.Red565[limitIndex(Sum, kRedShift)] | T.Green565[limitIndex(Sum, kGreenShift)] |
                     T.Blue5[limitIndex(Sum, kBlueShift)]));
  });
}

void rgb555LinePlain(const uint8_t *Src, uint8_t *Dst, int First, int Width) {
  const ColourTerms &T = kBt601Terms;
  forEachPixel(Src, First, Width, [Dst, &T](int P, uint64_t Sum) {
    putWord(Dst, P,
            uint16_t(T.Red555[limitIndex(Sum, kRedShift)] | T.Green555[limitIndex(Sum, kGreenShift)] |
                     T.Blue5[limitIndex(Sum, kBlueShift)]));
  });
}

void convertPicture(RgbLine Line, int BytesPerPixel, const uint8_t *Src, uint8_t *Dst, int Width, int Height) {
  const size_t SrcBytes = size_t(2) * Width;
  const size_t DstBytes = size_t(BytesPerPixel) * Width;
  for (int K = 0; K < Height; ++K)
    Line(Src + SrcBytes * K, Dst + DstBytes * (Height - 1 - K), 0, Width);
}

Kernels makeKernels(bool UseSse2) {
  if (UseSse2)
    return {averageLineSse2, adaptiveLineSse2, rgb24LineSse2, rgb565LineSse2, rgb555LineSse2};
  return {averageLinePlain, adaptiveLinePlain, rgb24LinePlain, rgb565LinePlain, rgb555LinePlain};
}

bool forcePlainSetting() { return std::getenv("TAVISK_FORCE_PLAIN") != nullptr; }

}  // namespace progscan

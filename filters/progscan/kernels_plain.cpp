// The plain forms of the picture kernels and the line plans that drive both
// forms. Each rule is written as the SSE2 form computes it, truncations
// included, so the two give the same bytes.
#include "filters/progscan/kernels.h"

#include <algorithm>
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

namespace {
struct Rgb {
  uint8_t R, G, B;
};

// The coefficients as locals of the line loop, so that they stay in
// registers across the pixels.
struct Coefficients {
  int Luma, CrToR, CbToG, CrToG, CbToB, Rounding;
  Coefficients()
      : Luma(kBt601.Luma), CrToR(kBt601.CrToR), CbToG(kBt601.CbToG), CrToG(kBt601.CrToG), CbToB(kBt601.CbToB),
        Rounding(kBt601.Rounding) {}
};

inline uint8_t limit(int V) { return uint8_t(V < 0 ? 0 : V > 255 ? 255 : V); }
}  // namespace

// One pixel: every product truncated on its own (the high half of a signed
// 16 x 16 multiply), the rounding added before the final shift, the result
// limited to 0..255.
static inline Rgb pixelRgb(const Coefficients &K, int Y, int U, int V) {
  const int Yt = (std::max(Y - 16, 0) * 64 * K.Luma) >> 16;
  const int Cb = (U - 128) * 64, Cr = (V - 128) * 64;
  const int R = (Yt + K.Rounding + ((Cr * K.CrToR) >> 16)) >> 3;
  const int G = (Yt + K.Rounding + ((Cb * K.CbToG) >> 16) + ((Cr * K.CrToG) >> 16)) >> 3;
  const int B = (Yt + K.Rounding + ((Cb * K.CbToB) >> 16)) >> 3;
  return {limit(R), limit(G), limit(B)};
}

// Calls Put(pixel index, colour) for pixels [First, Width) of a YUY2 line.
// An odd pixel takes the rounded mean of its group's chroma and the next
// group's; the last group of the line has no next and uses its own.
template <typename PutFn> static inline void forEachPixel(const uint8_t *Src, int First, int Width, PutFn Put) {
  const Coefficients K;
  const int Groups = Width / 2;
  for (int P = First; P < Width; ++P) {
    const int J = P / 2;
    const uint8_t *G = Src + 4 * J;
    int U = G[1], V = G[3];
    if ((P & 1) && J + 1 < Groups) {
      U = (U + G[5] + 1) >> 1;
      V = (V + G[7] + 1) >> 1;
    }
    Put(P, pixelRgb(K, G[(P & 1) * 2], U, V));
  }
}

void rgb24LinePlain(const uint8_t *Src, uint8_t *Dst, int First, int Width) {
  forEachPixel(Src, First, Width, [Dst](int P, Rgb C) {
    Dst[3 * P] = C.B;
    Dst[3 * P + 1] = C.G;
    Dst[3 * P + 2] = C.R;
  });
}

static void putWord(uint8_t *Dst, int P, unsigned Word) {
  Dst[2 * P] = uint8_t(Word);
  Dst[2 * P + 1] = uint8_t(Word >> 8);
}

void rgb565LinePlain(const uint8_t *Src, uint8_t *Dst, int First, int Width) {
  forEachPixel(Src, First, Width, [Dst](int P, Rgb C) {
    putWord(Dst, P, unsigned(C.R >> 3) << 11 | unsigned(C.G >> 2) << 5 | unsigned(C.B >> 3));
  });
}

void rgb555LinePlain(const uint8_t *Src, uint8_t *Dst, int First, int Width) {
  forEachPixel(Src, First, Width, [Dst](int P, Rgb C) {
    putWord(Dst, P, unsigned(C.R >> 3) << 10 | unsigned(C.G >> 3) << 5 | unsigned(C.B >> 3));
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

// Quarter-sample prediction and block copies of vdecpenq.
#include "vdec/kernels/quarter/quarter.h"

#include <cstring>

namespace vdec::quarter {

// The weighting of samples a and b at fraction F (quarters) of the way to b.
template <int F>
static inline int interp(int A, int B) {
  // The added constant makes exact halves round up. With A = 10 and B = 20, F = 1 gives (30 + 20 +
  // 2) >> 2 = 13, F = 2 gives 15 and F = 3 gives (10 + 60 + 2) >> 2 = 18.
  if constexpr (F == 0)
    return A;
  else if constexpr (F == 1)
    return (3 * A + B + 2) >> 2;
  else if constexpr (F == 2)
    return (A + B + 1) >> 1;
  else
    return (A + 3 * B + 2) >> 2;
}

// The horizontal step of one source row of W samples (sample W read only
// when Fx is not 0).
template <int Fx, int W>
static inline void horizontal(const uint8_t *Src, int Out[W]) {
  for (int X = 0; X < W; ++X)
    Out[X] = interp<Fx>(Src[X], Fx ? Src[X + 1] : 0);
}

// A block W samples wide with both fractions fixed: each source row is
// interpolated across once, and each output row blends two of those.
// Columns never depend on each other, so a block 8 wide is two of 4.
template <int Fx, int Fy, int W>
static void predictFixed(const uint8_t *Src, ptrdiff_t SrcStride, uint8_t *Dst,
                         ptrdiff_t DstStride, int H, bool LastRow) {
  // With both fractions zero no neighbour is needed, so LastRow has no effect here and exactly H
  // source rows are read.
  if constexpr (Fx == 0 && Fy == 0) {
    for (int Y = 0; Y < H; ++Y, Src += SrcStride, Dst += DstStride)
      std::memcpy(Dst, Src, W);
    return;
  }
  // Below stays zero when H is 1 and the row stands alone, since no second source row is read
  // then.
  int Above[W], Below[W] = {};
  horizontal<Fx, W>(Src, Above);
  for (int Y = 0; Y < H; ++Y, Src += SrcStride, Dst += DstStride) {
    // A row of its own takes no vertical blend. With H = 4, Fy = 2 and LastRow set, rows 0 to 2
    // blend source rows 0/1, 1/2 and 2/3, while row 3 is source row 3 alone. Without LastRow it
    // would blend rows 3 and 4, so source row 4 must be readable.
    const bool OwnRow = Fy == 0 || (LastRow && Y == H - 1);
    // The next source row is needed either for this blend or as the next output row's Above. Only
    // a final row that stands alone skips it, which keeps the read inside the H source rows.
    if (Y + 1 < H || !OwnRow)
      horizontal<Fx, W>(Src + SrcStride, Below);
    for (int X = 0; X < W; ++X)
      Dst[X] = static_cast<uint8_t>(OwnRow ? Above[X] : interp<Fy>(Above[X], Below[X]));
    if (Y + 1 < H)
      for (int X = 0; X < W; ++X)
        Above[X] = Below[X];
  }
}

using Predictor = void (*)(const uint8_t *, ptrdiff_t, uint8_t *, ptrdiff_t, int, bool);

// Fy is an ordinary argument here, so the choice among the four instantiations is made while the
// constant table is built, not for each block.
template <int Fx, int W>
static constexpr Predictor predictorRow(int Fy) {
  return Fy == 0   ? predictFixed<Fx, 0, W>
         : Fy == 1 ? predictFixed<Fx, 1, W>
         : Fy == 2 ? predictFixed<Fx, 2, W>
                   : predictFixed<Fx, 3, W>;
}

template <int W>
static void predictWidth(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
                         ptrdiff_t DstStride, int H, bool LastRow) {
  static constexpr Predictor kTable[4][4] = {
      {predictorRow<0, W>(0), predictorRow<0, W>(1), predictorRow<0, W>(2), predictorRow<0, W>(3)},
      {predictorRow<1, W>(0), predictorRow<1, W>(1), predictorRow<1, W>(2), predictorRow<1, W>(3)},
      {predictorRow<2, W>(0), predictorRow<2, W>(1), predictorRow<2, W>(2), predictorRow<2, W>(3)},
      {predictorRow<3, W>(0), predictorRow<3, W>(1), predictorRow<3, W>(2), predictorRow<3, W>(3)},
  };
  // The masks keep both indices inside the table and drop any whole-sample part: a fraction of 5
  // acts as 1. Whole-sample displacement must therefore already be in Src.
  kTable[Fx & 3][Fy & 3](Src, SrcStride, Dst, DstStride, H, LastRow);
}

void predictPlain(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
                  ptrdiff_t DstStride, int H, bool LastRow) {
  predictWidth<4>(Src, SrcStride, Fx, Fy, Dst, DstStride, H, LastRow);
}

void predict8Plain(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
                   ptrdiff_t DstStride, int H, bool LastRow) {
  predictWidth<8>(Src, SrcStride, Fx, Fy, Dst, DstStride, H, LastRow);
}

// Read on every prediction; set only by tests and speed comparisons.
#if defined(__SSE2__)
static bool gPlain = false;
#else
static constexpr bool gPlain = true;
#endif

void setPlainKernels(bool Plain) {
#if defined(__SSE2__)
  // One flag serves the whole process, not one decoder, and it is a plain bool without
  // synchronisation, so change it only while no other thread is predicting or converting.
  gPlain = Plain;
#else
  (void)Plain;
#endif
}

// The packed-YUV converter asks this too, so one switch governs prediction and conversion
// together.
bool usePlainKernels() { return gPlain; }

void predict(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
             ptrdiff_t DstStride, int H, bool LastRow) {
#if defined(__SSE2__)
  if (!gPlain)
    return predictSse2(Src, SrcStride, Fx, Fy, Dst, DstStride, H, LastRow);
#endif
  predictPlain(Src, SrcStride, Fx, Fy, Dst, DstStride, H, LastRow);
}

void predict8(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
              ptrdiff_t DstStride, int H, bool LastRow) {
#if defined(__SSE2__)
  if (!gPlain)
    return predict8Sse2(Src, SrcStride, Fx, Fy, Dst, DstStride, H, LastRow);
#endif
  predict8Plain(Src, SrcStride, Fx, Fy, Dst, DstStride, H, LastRow);
}

// Predicted apart, then averaged in row by row.
void predictAveragePlain(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
                         ptrdiff_t DstStride, int W, int H, bool LastRow) {
  // Room for 8 rows of 8, so H must not exceed 8. Rows lie W bytes apart, which is why the strides
  // passed below are 8 and 4 and the averaging loop indexes R * W + I.
  uint8_t Own[8 * 8];
  if (W == 8)
    predict8Plain(Src, SrcStride, Fx, Fy, Own, 8, H, LastRow);
  else
    predictPlain(Src, SrcStride, Fx, Fy, Own, 4, H, LastRow);
  for (int R = 0; R < H; ++R, Dst += DstStride)
    for (int I = 0; I < W; ++I)
      Dst[I] = static_cast<uint8_t>((Dst[I] + Own[R * W + I] + 1) >> 1);
}

void predictAverage(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
                    ptrdiff_t DstStride, int W, int H, bool LastRow) {
#if defined(__SSE2__)
  if (!gPlain)
    return predictAverageSse2(Src, SrcStride, Fx, Fy, Dst, DstStride, W, H, LastRow);
#endif
  predictAveragePlain(Src, SrcStride, Fx, Fy, Dst, DstStride, W, H, LastRow);
}

void predictChromaPairPlain(const uint8_t *Cb, const uint8_t *Cr, ptrdiff_t SrcStride, int Fx,
                            int Fy, uint8_t *DstCb, uint8_t *DstCr, ptrdiff_t DstStride, int H,
                            bool Average) {
  // LastRow is false for both planes, so with a nonzero Fy source row H of each is read and must
  // exist.
  if (Average) {
    predictAveragePlain(Cb, SrcStride, Fx, Fy, DstCb, DstStride, 4, H, false);
    predictAveragePlain(Cr, SrcStride, Fx, Fy, DstCr, DstStride, 4, H, false);
    return;
  }
  predictPlain(Cb, SrcStride, Fx, Fy, DstCb, DstStride, H, false);
  predictPlain(Cr, SrcStride, Fx, Fy, DstCr, DstStride, H, false);
}

void predictChromaPair(const uint8_t *Cb, const uint8_t *Cr, ptrdiff_t SrcStride, int Fx, int Fy,
                       uint8_t *DstCb, uint8_t *DstCr, ptrdiff_t DstStride, int H, bool Average) {
#if defined(__SSE2__)
  if (!gPlain)
    return predictChromaPairSse2(Cb, Cr, SrcStride, Fx, Fy, DstCb, DstCr, DstStride, H, Average);
#endif
  predictChromaPairPlain(Cb, Cr, SrcStride, Fx, Fy, DstCb, DstCr, DstStride, H, Average);
}

void copyBlock(const uint8_t *Src, uint8_t *Dst, ptrdiff_t Stride) {
  // Source rows are packed 4 bytes apart; Stride applies to Dst alone.
  for (int R = 0; R < 4; ++R, Src += 4, Dst += Stride)
    std::memcpy(Dst, Src, 4);
}

}  // namespace vdec::quarter

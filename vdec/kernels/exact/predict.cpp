// Half-sample prediction, averaging and block copies.
#include "vdec/kernels/kernels.h"

#include <cstring>

#include "vdec/kernels/exact/dispatch.h"

namespace vdec {

// Builds 8-bit predictions from reference samples at whole or half positions, and averages or
// copies finished blocks. One scalar template does the plain filtering. Its instances for widths 8
// and 16 fill two tables of function pointers, while other widths call it directly with a run-time
// width. A bidirectional prediction takes two steps in order: the first is stored, then the second
// is averaged into what the destination holds. The averaging functions at the end switch to SSE2
// twins unless the plain kernels are forced.
void averageBlocksSse2(uint8_t *First, const uint8_t *Second, int Count);
void averageBlock8Sse2(uint8_t *Dst, ptrdiff_t Stride, const uint8_t *Src);

// With Average the result is rounded up with what Dst holds.
template <int Width, bool Average = false>
static void interpolate(const uint8_t *Src, ptrdiff_t SrcStride, int Hx, int Hy, uint8_t *Dst,
                        ptrdiff_t DstStride, int W, int H) {
  // A nonzero Width replaces W with a compile-time constant; interpolate<0> keeps the caller's W.
  if (Width)
    W = Width;
  for (int J = 0; J < H; ++J, Src += SrcStride, Dst += DstStride) {
    // Row B is read only when Hy is set, so a vertical fraction needs H + 1 source rows, and a
    // horizontal one W + 1 samples per row.
    const uint8_t *A = Src, *B = Src + SrcStride;
    for (int I = 0; I < W; ++I) {
      int V = A[I];
      // The four samples are summed before the single rounding: 0, 1, 0, 0 gives (1 + 2) >> 2 = 0,
      // where averaging rounded pairs would give 1.
      if (Hx && Hy)
        V = (A[I] + A[I + 1] + B[I] + B[I + 1] + 2) >> 2;
      else if (Hx)
        V = (A[I] + A[I + 1] + 1) >> 1;
      else if (Hy)
        V = (A[I] + B[I] + 1) >> 1;
      // The prediction is already rounded here, so averaging rounds a second time: Dst 10 and V 13
      // give 24 >> 1 = 12.
      Dst[I] = static_cast<uint8_t>(Average ? (Dst[I] + V + 1) >> 1 : V);
    }
  }
}

// The plain kernels of the table, a width and pair of fractions each.
template <int Width, bool Hx, bool Hy, bool Average>
static void interpolateRows(const uint8_t *Src, ptrdiff_t SrcStride, uint8_t *Dst,
                            ptrdiff_t DstStride, int H) {
  interpolate<Width, Average>(Src, SrcStride, Hx, Hy, Dst, DstStride, Width, H);
}

// Indexed [Average][Wide][Hx + 2 * Hy]: a 16-wide averaging prediction with only the vertical
// fraction is [1][1][2]. A const at namespace scope is otherwise local to its file, hence the
// extern.
extern const InterpolateRows kInterpolatePlain[2][2][4] = {
    {{interpolateRows<8, false, false, false>, interpolateRows<8, true, false, false>,
      interpolateRows<8, false, true, false>, interpolateRows<8, true, true, false>},
     {interpolateRows<16, false, false, false>, interpolateRows<16, true, false, false>,
      interpolateRows<16, false, true, false>, interpolateRows<16, true, true, false>}},
    {{interpolateRows<8, false, false, true>, interpolateRows<8, true, false, true>,
      interpolateRows<8, false, true, true>, interpolateRows<8, true, true, true>},
     {interpolateRows<16, false, false, true>, interpolateRows<16, true, false, true>,
      interpolateRows<16, false, true, true>, interpolateRows<16, true, true, true>}}};

// The plain pair kernels: the two blocks one after the other.
template <bool Hx, bool Hy, bool Average>
static void interpolatePairRows(const uint8_t *Cb, const uint8_t *Cr, ptrdiff_t SrcStride,
                                uint8_t *DstCb, uint8_t *DstCr, ptrdiff_t DstStride, int H) {
  interpolateRows<8, Hx, Hy, Average>(Cb, SrcStride, DstCb, DstStride, H);
  interpolateRows<8, Hx, Hy, Average>(Cr, SrcStride, DstCr, DstStride, H);
}

// Indexed [Average][Hx + 2 * Hy]; the width is always 8.
extern const InterpolatePair kInterpolatePairPlain[2][4] = {
    {interpolatePairRows<false, false, false>, interpolatePairRows<true, false, false>,
     interpolatePairRows<false, true, false>, interpolatePairRows<true, true, false>},
    {interpolatePairRows<false, false, true>, interpolatePairRows<true, false, true>,
     interpolatePairRows<false, true, true>, interpolatePairRows<true, true, true>}};

void InterpolateChromaPair(const uint8_t *SrcCb, const uint8_t *SrcCr, ptrdiff_t SrcStride, int Hx,
                           int Hy, uint8_t *DstCb, uint8_t *DstCr, ptrdiff_t DstStride, int H,
                           bool Average) {
  interpolatePair(Hx, Hy, Average)(SrcCb, SrcCr, SrcStride, DstCb, DstCr, DstStride, H);
}

void InterpolateBlock(const uint8_t *Src, ptrdiff_t SrcStride, int Hx, int Hy, uint8_t *Dst,
                      ptrdiff_t DstStride, int W, int H) {
  // The tables hold only these two widths.
  if (W == 8 || W == 16)
    interpolateRows(W, Hx, Hy)(Src, SrcStride, Dst, DstStride, H);
  else
    interpolate<0>(Src, SrcStride, Hx, Hy, Dst, DstStride, W, H);
}

void InterpolateAverageBlock(const uint8_t *Src, ptrdiff_t SrcStride, int Hx, int Hy, uint8_t *Dst,
                             ptrdiff_t DstStride, int W, int H) {
  if (W == 8 || W == 16)
    interpolateRows(W, Hx, Hy, true)(Src, SrcStride, Dst, DstStride, H);
  else
    interpolate<0, true>(Src, SrcStride, Hx, Hy, Dst, DstStride, W, H);
}

void AverageBlocks(uint8_t *First, const uint8_t *Second, int Count) {
#if defined(__SSE2__)
  // Both paths give identical bytes, since pavgb also computes (a + b + 1) >> 1.
  if (!usePlainKernels())
    return averageBlocksSse2(First, Second, Count);
#endif
  for (int I = 0; I < Count; ++I)
    First[I] = static_cast<uint8_t>((First[I] + Second[I] + 1) >> 1);
}

void AverageBlock8(uint8_t *Dst, ptrdiff_t Stride, const uint8_t *Src) {
#if defined(__SSE2__)
  if (!usePlainKernels())
    return averageBlock8Sse2(Dst, Stride, Src);
#endif
  for (int R = 0; R < 8; ++R, Dst += Stride, Src += 8)
    for (int I = 0; I < 8; ++I)
      Dst[I] = static_cast<uint8_t>((Dst[I] + Src[I] + 1) >> 1);
}

void StoreBlock8(const uint8_t *Src, ptrdiff_t SrcStride, uint8_t *Dst, ptrdiff_t Stride) {
  for (int R = 0; R < 8; ++R, Src += SrcStride, Dst += Stride)
    std::memcpy(Dst, Src, 8);
}

}  // namespace vdec

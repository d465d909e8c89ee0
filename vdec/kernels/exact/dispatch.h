// Which kernels run where an SSE2 twin exists.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vdec {

// Set by setPlainKernels (kernels.h); read on every kernel call, so inline.
extern bool gPlainKernels;

// True when setPlainKernels(true) asked for the plain C++ kernels, or the
// processor has no SSE2 (only possible off x86-64).
inline bool usePlainKernels() { return gPlainKernels; }

// Half-sample interpolation of a block 8 or 16 samples wide, one kernel per
// width and pair of fractions, so a prediction costs one call. The
// averaging kernels round the result up with what the destination holds
// (the second direction of a bidirectional prediction), as averaging a
// separate prediction in would.
using InterpolateRows = void (*)(const uint8_t *Src, ptrdiff_t SrcStride, uint8_t *Dst,
                                 ptrdiff_t DstStride, int H);
// By [Average][Wide][Hx + 2 Hy]: the plain forms and, on x86-64, their SSE2
// twins.
extern const InterpolateRows kInterpolatePlain[2][2][4];
#if defined(__SSE2__)
extern const InterpolateRows kInterpolateSse2[2][2][4];
#endif

// Both chroma blocks of a macroblock (8 wide, H rows) from one place in the
// two planes, with one pair of fractions: what two InterpolateRows kernels
// give, in one call. By [Average][Hx + 2 Hy].
using InterpolatePair = void (*)(const uint8_t *SrcCb, const uint8_t *SrcCr, ptrdiff_t SrcStride,
                                 uint8_t *DstCb, uint8_t *DstCr, ptrdiff_t DstStride, int H);
extern const InterpolatePair kInterpolatePairPlain[2][4];
#if defined(__SSE2__)
extern const InterpolatePair kInterpolatePairSse2[2][4];
#endif

inline InterpolatePair interpolatePair(int Hx, int Hy, bool Average = false) {
  const int Case = (Hx ? 1 : 0) | (Hy ? 2 : 0);
#if defined(__SSE2__)
  if (!usePlainKernels())
    return kInterpolatePairSse2[Average][Case];
#endif
  return kInterpolatePairPlain[Average][Case];
}

// The kernel for width W (8 or 16) and fractions Hx, Hy (0 or 1).
inline InterpolateRows interpolateRows(int W, int Hx, int Hy, bool Average = false) {
  const int Wide = W == 16, Case = (Hx ? 1 : 0) | (Hy ? 2 : 0);
#if defined(__SSE2__)
  if (!usePlainKernels())
    return kInterpolateSse2[Average][Wide][Case];
#endif
  return kInterpolatePlain[Average][Wide][Case];
}

}  // namespace vdec

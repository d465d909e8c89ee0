// The kernel set of vdecmmx, as the decoder core sees it (see
// kernels/kernel_set.h): coefficients x 8 in 16-bit lanes in the transform
// layout, with occupancy masks, and post-processing.
#pragma once

#include "vdec/kernels/exact/dispatch.h"
#include "vdec/kernels/exact/idct_impl.h"
#include "vdec/kernels/kernels.h"

#define VDEC_HAS_SIMD_TWINS 1
#define VDEC_HAS_POST_PROCESSING 1

namespace vdec {

struct ExactKernels {
  using Coef = int16_t;
  static constexpr int kCoefsPerBlock = 64;
  static constexpr int kScaleShift = 0;
  static constexpr uint8_t kClearChroma = 128;
  static constexpr bool kProgressiveOutputOnly = false;
  static constexpr bool kOddSizes = false;

  static int position(int Raster) { return transformIndex(Raster >> 3, Raster & 7); }

  // Coefficients as the block layer dequantises them: x 8 in the transform
  // layout, with one occupancy bit per group of four entries.
  static void store(Coef *B, int Position, int32_t Value) {
    B[Position] = static_cast<int16_t>(8 * Value);
  }
  static uint16_t occupancy(int Position) { return static_cast<uint16_t>(1u << (Position >> 2)); }
  // The intra DC (eight times the coefficient); answers its parity.
  static int storeDc(Coef *B, int32_t Dc, uint16_t &Mask) {
    B[0] = static_cast<int16_t>(Dc);
    Mask |= 1;
    return (Dc >> 3) & 1;
  }
  static constexpr bool kMismatchControl = true;
  // Makes the sum of the coefficients odd by moving F[7][7] by one.
  static void mismatch(Coef *B, uint16_t &Mask) {
    B[63] = static_cast<int16_t>(B[63] ^ 8);
    Mask |= 0x8000;
  }

  // A block of more than its DC goes to the SSE2 transform here, without
  // the kernels' own dispatch (which takes the same path).
  static void idctIntraStore(Coef *B, uint8_t *Dst, ptrdiff_t Stride, uint16_t Mask) {
#if defined(__SSE2__)
    if (Mask != 1 && !usePlainKernels())
      return idctStoreSse2(B, Dst, Stride);
#endif
    IdctIntraStore(B, Dst, Stride, Mask);
  }

  // Fractions are half samples; the last-row flag is the quarter set's.
  static void predict(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
                      ptrdiff_t DstStride, int W, int H, bool /*LastRow*/) {
    // The core predicts blocks 8 wide and luma areas 16 wide.
    interpolateRows(W, Fx, Fy)(Src, SrcStride, Dst, DstStride, H);
  }
  // The same, averaged into what Dst holds (rounding up).
  static void predictAverage(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
                             ptrdiff_t DstStride, int W, int H, bool /*LastRow*/) {
    interpolateRows(W, Fx, Fy, true)(Src, SrcStride, Dst, DstStride, H);
  }
  // Both chroma blocks of one prediction (8 wide) in one kernel call.
  static void predictChromaPair(const uint8_t *Cb, const uint8_t *Cr, ptrdiff_t SrcStride, int Fx,
                                int Fy, uint8_t *DstCb, uint8_t *DstCr, ptrdiff_t DstStride, int H,
                                bool Average) {
    interpolatePair(Fx, Fy, Average)(Cb, Cr, SrcStride, DstCb, DstCr, DstStride, H);
  }
  static void idctAddInPlace(Coef *B, uint8_t *Dst, ptrdiff_t Stride, uint16_t Mask) {
#if defined(__SSE2__)
    if (Mask != 1 && !usePlainKernels())
      return idctAddInPlaceSse2(B, Dst, Stride);
#endif
    IdctAddInPlace(B, Dst, Stride, Mask);
  }
  static void averageInto(uint8_t *Dst, ptrdiff_t Stride, const uint8_t *Src) {
    AverageBlock8(Dst, Stride, Src);
  }
  // Forces the plain twins of the SIMD kernels (tests and comparisons).
  static void setPlainKernels(bool Plain) { vdec::setPlainKernels(Plain); }
  static const ConverterRow *converters(int32_t Code) { return exactConverters(Code); }
  static const BandConverterRow *bandConverters(int32_t Code) { return exactBandConverters(Code); }
};

using KernelSet = ExactKernels;

}  // namespace vdec

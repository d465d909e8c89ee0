// The kernel set of vdecpenq, as the decoder core sees it (see
// kernels/kernel_set.h): pictures at half width and height, 4 x 4 blocks
// from the sixteen lowest-frequency coefficients, quarter-sample
// prediction, and the plain progressive conversions.
#pragma once

#include "vdec/kernels/plain/plain.h"
#include "vdec/kernels/quarter/quarter.h"

#define VDEC_HAS_SIMD_TWINS 1
#define VDEC_HAS_POST_PROCESSING 0

namespace vdec {

struct QuarterKernels {
  using Coef = int32_t;
  static constexpr int kCoefsPerBlock = 16;
  static constexpr int kScaleShift = 1;
  static constexpr uint8_t kClearChroma = 0;
  static constexpr bool kProgressiveOutputOnly = true;
  static constexpr bool kOddSizes = true;

  static int position(int Raster) { return quarter::setPosition(Raster); }

  // The kept coefficients as the block layer dequantises them; mismatch
  // control would move position 63, which this set drops.
  static void store(Coef *B, int Position, int32_t Value) { B[Position & 15] = Value; }
  static uint16_t occupancy(int) { return 0; }
  static int storeDc(Coef *B, int32_t Dc, uint16_t &) {
    B[0] = Dc >> 3;
    return 0;
  }
  static constexpr bool kMismatchControl = false;
  static void mismatch(Coef *, uint16_t &) {}

  static void idctIntraStore(Coef *B, uint8_t *Dst, ptrdiff_t Stride, uint16_t) {
    quarter::idctIntraStore(B, Dst, Stride);
  }

  // Fractions are quarter samples; blocks 4 or 8 samples wide.
  static void predict(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
                      ptrdiff_t DstStride, int W, int H, bool LastRow) {
    if (W == 8)
      quarter::predict8(Src, SrcStride, Fx, Fy, Dst, DstStride, H, LastRow);
    else
      quarter::predict(Src, SrcStride, Fx, Fy, Dst, DstStride, H, LastRow);
  }
  // The same, averaged into what Dst holds (rounding up).
  static void predictAverage(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
                             ptrdiff_t DstStride, int W, int H, bool LastRow) {
    quarter::predictAverage(Src, SrcStride, Fx, Fy, Dst, DstStride, W, H, LastRow);
  }
  // Both chroma blocks (4 wide) of a prediction inside the reference, which
  // the core never asks for in the last row, in one kernel call.
  static void predictChromaPair(const uint8_t *Cb, const uint8_t *Cr, ptrdiff_t SrcStride, int Fx,
                                int Fy, uint8_t *DstCb, uint8_t *DstCr, ptrdiff_t DstStride, int H,
                                bool Average) {
    quarter::predictChromaPair(Cb, Cr, SrcStride, Fx, Fy, DstCb, DstCr, DstStride, H, Average);
  }
  static void idctAddInPlace(Coef *B, uint8_t *Dst, ptrdiff_t Stride, uint16_t) {
    quarter::idctAddInPlace(B, Dst, Stride);
  }
  static void averageInto(uint8_t *Dst, ptrdiff_t Stride, const uint8_t *Src) {
    plain::averageInto(Dst, Stride, Src, 4);
  }
  // Forces the plain twins of the SIMD kernels (tests and comparisons).
  static void setPlainKernels(bool Plain) { quarter::setPlainKernels(Plain); }
  static const ConverterRow *converters(int32_t Code) { return quarter::converters(Code); }
};

using KernelSet = QuarterKernels;

}  // namespace vdec

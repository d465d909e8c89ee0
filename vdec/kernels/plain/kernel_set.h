// The kernel set of vdecpen, as the decoder core sees it (see
// kernels/kernel_set.h): 32-bit coefficients in raster order, pictures at
// coded size, no post-processing.
#pragma once

#include "vdec/kernels/plain/plain.h"

#define VDEC_HAS_SIMD_TWINS 0
#define VDEC_HAS_POST_PROCESSING 0

namespace vdec {

struct PlainKernels {
  using Coef = int32_t;
  static constexpr int kCoefsPerBlock = 64;
  static constexpr int kScaleShift = 0;
  static constexpr uint8_t kClearChroma = 0;
  static constexpr bool kProgressiveOutputOnly = false;
  static constexpr bool kOddSizes = true;

  static int position(int Raster) { return Raster; }

  // Coefficients in raster order as the block layer dequantises them, with
  // the rows and columns they occupy.
  static void store(Coef *B, int Position, int32_t Value) { B[Position & 63] = Value; }
  static uint16_t occupancy(int Position) { return plain::occupancyBits(Position); }
  static int storeDc(Coef *B, int32_t Dc, uint16_t &Mask) {
    B[0] = Dc >> 3;  // the block layer keeps eight times the DC coefficient
    Mask |= plain::occupancyBits(0);
    return B[0] & 1;
  }
  static constexpr bool kMismatchControl = true;
  // Row 7 is marked, column 7 only as the coefficients already stored
  // marked it: where none lies in column 7, position 63 now holds a lone +1,
  // which the transform reads from the block itself (its corner case)
  // without searching the column.
  static void mismatch(Coef *B, uint16_t &Mask) {
    B[63] ^= 1;  // 0 <-> 1, -1 <-> -2
    Mask |= plain::occupancyBits(63) & 0xFF;
  }

  static void idctIntraStore(Coef *B, uint8_t *Dst, ptrdiff_t Stride, uint16_t Mask) {
    plain::idctIntraStore(B, Dst, Stride, Mask);
  }

  // Fractions are half samples; the last-row flag is the quarter set's.
  static void predict(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
                      ptrdiff_t DstStride, int W, int H, bool /*LastRow*/) {
    plain::predict(Src, SrcStride, Fx, Fy, Dst, DstStride, W, H);
  }
  // The same, averaged into what Dst holds (rounding up).
  static void predictAverage(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
                             ptrdiff_t DstStride, int W, int H, bool /*LastRow*/) {
    plain::predictAverage(Src, SrcStride, Fx, Fy, Dst, DstStride, W, H);
  }
  static void idctAddInPlace(Coef *B, uint8_t *Dst, ptrdiff_t Stride, uint16_t Mask) {
    plain::idctAddInPlace(B, Dst, Stride, Mask);
  }
  static void averageInto(uint8_t *Dst, ptrdiff_t Stride, const uint8_t *Src) {
    plain::averageInto(Dst, Stride, Src, 8);
  }
  static const ConverterRow *converters(int32_t Code) { return plain::converters(Code); }
};

using KernelSet = PlainKernels;

}  // namespace vdec

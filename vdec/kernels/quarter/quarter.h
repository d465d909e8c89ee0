// The kernels of vdecpenq, which reconstructs every picture at half its
// width and height straight from the bitstream: each 8 x 8 block becomes
// 4 x 4 samples from its sixteen lowest-frequency coefficients, and motion
// vectors in half samples of the full picture are quarter samples of the
// half-size references. Colour conversion is the plain set's progressive
// family.
//
// Every kernel keeps its working values on the stack.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vdec/kernels/coef_list.h"
#include "vdec/kernels/converter.h"

namespace vdec::quarter {

// A coefficient set: 16 values, index 4 x row + column of the 8 x 8 DCT's
// top-left corner. Position of a raster position in it, or -1 (dropped).
constexpr int setPosition(int Raster) {
  return (Raster >> 3) < 4 && (Raster & 7) < 4 ? 4 * (Raster >> 3) + (Raster & 7) : -1;
}

// Inverse quantisation of the kept coefficients into a cleared set, limited
// to -2047..2047; no mismatch control (position 63 is never kept).
void dequantIntraMpeg1(int32_t *Set, const CoefList &List, int QuantiserScale);
void dequantNonIntraMpeg1(int32_t *Set, const CoefList &List, int QuantiserScale);
void dequantIntraMpeg2(int32_t *Set, const CoefList &List, int QuantiserScale);
void dequantNonIntraMpeg2(int32_t *Set, const CoefList &List, int QuantiserScale);

// The 4-point two-dimensional inverse DCT of Set (left cleared), with
// the full-size transform's DC gain: stored limited to 0..255; added to a
// 4 x 4 prediction block (rows 4 bytes apart); added to prediction rows at
// 0, 8, 32 and 40 from Pred (field-DCT order).
void idctIntraStore(int32_t *Set, uint8_t *Dst, ptrdiff_t Stride);
void idctAdd(int32_t *Set, uint8_t *Dst, ptrdiff_t Stride, const uint8_t *Pred);
void idctAddField(int32_t *Set, uint8_t *Dst, ptrdiff_t Stride, const uint8_t *Pred);
// The transform added to the prediction already in Dst (rows Stride apart).
void idctAddInPlace(int32_t *Set, uint8_t *Dst, ptrdiff_t Stride);
// The plain forms of idctIntraStore and idctAddInPlace and, on x86-64, their
// SSE2 twins (equal byte for byte), which the two above take unless
// setPlainKernels(true) asked for the plain forms.
void idctIntraStorePlain(int32_t *Set, uint8_t *Dst, ptrdiff_t Stride);
void idctAddInPlacePlain(int32_t *Set, uint8_t *Dst, ptrdiff_t Stride);
#if defined(__SSE2__)
void idctIntraStoreSse2(int32_t *Set, uint8_t *Dst, ptrdiff_t Stride);
void idctAddInPlaceSse2(int32_t *Set, uint8_t *Dst, ptrdiff_t Stride);
#endif

// Quarter-sample prediction of a 4 x H block (H 4 or 2) from Src (rows
// SrcStride apart) with fractions Fx, Fy of 0-3: horizontal interpolation
// first, then vertical on the rounded results. With LastRow set the block's
// last row is the horizontally interpolated source row itself, so nothing
// below the block is read.
void predict(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
             ptrdiff_t DstStride, int H, bool LastRow);
// The same for a block 8 samples wide (a macroblock's luminance).
void predict8(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
              ptrdiff_t DstStride, int H, bool LastRow);
// The plain forms of the two above and, on x86-64, their SSE2 twins (equal
// byte for byte); predict and predict8 take the twins unless
// setPlainKernels(true) asked for the plain forms.
void predictPlain(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
                  ptrdiff_t DstStride, int H, bool LastRow);
void predict8Plain(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
                   ptrdiff_t DstStride, int H, bool LastRow);
// A prediction W (4 or 8) wide rounded up with what Dst holds:
// Dst := (Dst + prediction + 1) >> 1, as the second direction of a
// bidirectional prediction is averaged in; and its plain form.
void predictAverage(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
                    ptrdiff_t DstStride, int W, int H, bool LastRow);
void predictAveragePlain(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
                         ptrdiff_t DstStride, int W, int H, bool LastRow);
#if defined(__SSE2__)
void predictAverageSse2(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
                        ptrdiff_t DstStride, int W, int H, bool LastRow);
void predictSse2(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
                 ptrdiff_t DstStride, int H, bool LastRow);
void predict8Sse2(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
                  ptrdiff_t DstStride, int H, bool LastRow);
#endif
// Both chroma blocks of one prediction, 4 x H each, from the same place in
// planes Cb and Cr (rows SrcStride apart) into DstCb and DstCr (rows
// DstStride apart), predicted or, with Average, averaged in as
// predictAverage does; never in a picture's last row, so the row below
// each block is read when Fy is not 0. Its plain form is predict (or
// predictAverage) on each plane; on x86-64 an SSE2 twin carries both
// planes in one register, which predictChromaPair takes unless
// setPlainKernels(true) asked for the plain form.
void predictChromaPair(const uint8_t *Cb, const uint8_t *Cr, ptrdiff_t SrcStride, int Fx, int Fy,
                       uint8_t *DstCb, uint8_t *DstCr, ptrdiff_t DstStride, int H, bool Average);
void predictChromaPairPlain(const uint8_t *Cb, const uint8_t *Cr, ptrdiff_t SrcStride, int Fx,
                            int Fy, uint8_t *DstCb, uint8_t *DstCr, ptrdiff_t DstStride, int H,
                            bool Average);
#if defined(__SSE2__)
void predictChromaPairSse2(const uint8_t *Cb, const uint8_t *Cr, ptrdiff_t SrcStride, int Fx,
                           int Fy, uint8_t *DstCb, uint8_t *DstCr, ptrdiff_t DstStride, int H,
                           bool Average);
#endif
void setPlainKernels(bool Plain);
bool usePlainKernels();

// The plain set's converters (plain::converters), with the progressive
// packed-YUV member an SSE2 twin of the plain one where the processor has
// it and the plain kernels are not forced.
const ConverterRow *converters(int32_t OutputCode);
#if defined(__SSE2__)
void yuyvProgressiveSse2(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, uint8_t *Dst,
                         int Width, int Rows, int Pitch);
#endif

// Copies a 4 x 4 prediction block (rows 4 bytes apart) to Dst.
void copyBlock(const uint8_t *Src, uint8_t *Dst, ptrdiff_t Stride);

}  // namespace vdec::quarter

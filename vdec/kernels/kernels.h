// The kernels of vdecmmx: dequantisation, inverse transform, prediction,
// block stores, colour conversion and post-processing filters.
//
// The decoder core reaches them through kernels/exact/kernel_set.h; each
// build of the library links one kernel set (see kernels/kernel_set.h), so
// the choice is made when the library is built, not while it runs. This
// set, kernels/exact, reproduces the 16-bit lane arithmetic of the
// packed-integer kernels in portable C++ (saturating sums, modular doubling,
// multiply-high), so its results are the same on every machine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vdec/kernels/coef_list.h"
#include "vdec/kernels/converter.h"

namespace vdec {

// Transform layout: coefficient (row v, column u) of a block lives at entry
// 32 * (v / 4) + 4 * (u / 4) + 8 * (u % 4) + (v % 4).
constexpr int transformIndex(int Row, int Column) {
  return 32 * (Row >> 2) + 4 * (Column >> 2) + 8 * (Column & 3) + (Row & 3);
}

// Forces the plain C++ kernels where an SSE2 twin exists (for equality
// tests and speed comparisons); the default takes the SSE2 twins.
void setPlainKernels(bool Plain);

// Dequantisers: write 8 x the reconstructed coefficients into Block (which
// must be zero outside the listed positions) and return the occupancy mask
// (bit g set when one of entries 4g to 4g + 3 was written).
uint16_t DequantIntraMpeg1(int16_t *Block, const CoefList &List, int QuantiserScale);
uint16_t DequantNonIntraMpeg1(int16_t *Block, const CoefList &List, int QuantiserScale);
uint16_t DequantIntraMpeg2(int16_t *Block, const CoefList &List, int QuantiserScale);
uint16_t DequantNonIntraMpeg2(int16_t *Block, const CoefList &List, int QuantiserScale);

// Inverse transform of a CoefBlock (left cleared), clamped to 0-255. Mask
// is the dequantisers' occupancy (any superset will do); a block of mask 1
// holding only its DC is filled without the transform.
// The prediction is an 8 x 8 block of the macroblock buffer (rows 8 bytes
// apart); the field form reads rows 16 bytes apart, rows 4-7 from +128.
void IdctIntraStore(int16_t *Block, uint8_t *Dst, ptrdiff_t Stride, uint16_t Mask);
void IdctAddPrediction(int16_t *Block, uint8_t *Dst, ptrdiff_t Stride, const uint8_t *Pred,
                       uint16_t Mask);
void IdctAddFieldPrediction(int16_t *Block, uint8_t *Dst, ptrdiff_t Stride, const uint8_t *Pred,
                            uint16_t Mask);
// The transform added to the prediction already in Dst (rows Stride apart).
void IdctAddInPlace(int16_t *Block, uint8_t *Dst, ptrdiff_t Stride, uint16_t Mask);

// Half-sample interpolation of a W x H block from Src (rows SrcStride
// apart) into Dst (rows DstStride apart); Hx, Hy select the averaging.
void InterpolateBlock(const uint8_t *Src, ptrdiff_t SrcStride, int Hx, int Hy, uint8_t *Dst,
                      ptrdiff_t DstStride, int W, int H);
// The same, rounded up with what Dst holds: Dst := (Dst + prediction + 1) >> 1,
// as the second direction of a bidirectional prediction is averaged in.
void InterpolateAverageBlock(const uint8_t *Src, ptrdiff_t SrcStride, int Hx, int Hy, uint8_t *Dst,
                             ptrdiff_t DstStride, int W, int H);

// Both chroma blocks (8 wide, H rows) from one place in two planes: what
// InterpolateBlock (with Average, InterpolateAverageBlock) gives for each.
void InterpolateChromaPair(const uint8_t *SrcCb, const uint8_t *SrcCr, ptrdiff_t SrcStride, int Hx,
                           int Hy, uint8_t *DstCb, uint8_t *DstCr, ptrdiff_t DstStride, int H,
                           bool Average);

// First = rounded-up average of First and Second over Count bytes.
void AverageBlocks(uint8_t *First, const uint8_t *Second, int Count);
// The same for an 8 x 8 block: Dst (rows Stride apart) with Src (rows 8
// apart).
void AverageBlock8(uint8_t *Dst, ptrdiff_t Stride, const uint8_t *Src);

// Copies an 8 x 8 block (rows SrcStride apart) to Dst (rows Stride apart).
void StoreBlock8(const uint8_t *Src, ptrdiff_t SrcStride, uint8_t *Dst, ptrdiff_t Stride);

// Colour converters (see converter.h). RGB rows are written bottom-up,
// packed YUV top-down. Width even, Rows even; any such size is handled
// without reading outside the planes.
void yuv420_rgb24_frame_progressive_exact(const uint8_t *, const uint8_t *, const uint8_t *,
                                          uint8_t *, int, int, int);
void yuv420_rgb24_frame_interlaced_exact(const uint8_t *, const uint8_t *, const uint8_t *,
                                         uint8_t *, int, int, int);
void yuv420_rgb24_frame_de_interlaced(const uint8_t *, const uint8_t *, const uint8_t *, uint8_t *,
                                      int, int, int);
void yuv420_rgb565_frame_progressive(const uint8_t *, const uint8_t *, const uint8_t *, uint8_t *,
                                     int, int, int);
void yuv420_rgb565_frame_interlaced(const uint8_t *, const uint8_t *, const uint8_t *, uint8_t *,
                                    int, int, int);
void yuv420_rgb565_frame_de_interlaced(const uint8_t *, const uint8_t *, const uint8_t *, uint8_t *,
                                       int, int, int);
void yuv420_rgb555_frame_progressive(const uint8_t *, const uint8_t *, const uint8_t *, uint8_t *,
                                     int, int, int);
void yuv420_rgb555_frame_interlaced(const uint8_t *, const uint8_t *, const uint8_t *, uint8_t *,
                                    int, int, int);
void yuv420_rgb555_frame_de_interlaced(const uint8_t *, const uint8_t *, const uint8_t *, uint8_t *,
                                       int, int, int);
void yuv420_yuy2_frame_progressive(const uint8_t *, const uint8_t *, const uint8_t *, uint8_t *,
                                   int, int, int);
void yuv420_yuy2_frame_interlaced(const uint8_t *, const uint8_t *, const uint8_t *, uint8_t *, int,
                                  int, int);
void yuv420_yuy2_frame_de_interlaced(const uint8_t *, const uint8_t *, const uint8_t *, uint8_t *,
                                     int, int, int);
// The converters of an output format code (1, 3-8), or null.
const ConverterRow *exactConverters(int32_t OutputCode);
// The same converters a band of rows at a time, or null.
const BandConverterRow *exactBandConverters(int32_t OutputCode);

// The post-processing parameter block: seventeen entries of four equal
// 16-bit lanes (entries 0 and 16 are the filters' scratch).
struct PostParamBlock {
  uint16_t Entry[17][4];
};
void SetPostParams(PostParamBlock &Block, int IIRMode, int DBmode, int Divisor, int EdgeThr,
                   int CorrThr);

// The temporal filter's correction rows, one per IIRMode 0-2.
extern const int32_t kIirCoef[3][26];

// Luminance post-processing of a whole plane (Width, Height multiples of 8;
// Width is also the stride): deblocking of the chosen strength (1 strong,
// 2 medium, 3 weak) and the temporal filter against Dst's previous content,
// written into Dst limited to 16-240.
void PostFilterPlane(const uint8_t *Src, uint8_t *Dst, int Width, int Height,
                     const PostParamBlock &Params, int Strength, int IIRMode, bool VerticalDeblock,
                     bool HorizontalDeblock, bool TemporalIIR);

}  // namespace vdec

// The kernels of vdecpen: inverse quantisation into 32-bit coefficients in
// raster order, a fixed-point 8 x 8 inverse DCT in three output forms,
// half-sample prediction, averaging, copies, and the plain colour
// conversions (five lookup tables added in fixed point), which vdecpenq
// shares.
//
// Every kernel keeps its working values on the stack: any number of
// decoders (and threads) may run them at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vdec/kernels/coef_list.h"
#include "vdec/kernels/converter.h"

namespace vdec::plain {

// Inverse quantisation of a run/level list into a cleared block of 64
// coefficients in raster order (index 8 x row + column), limited to
// -2047..2047. The MPEG-2 forms apply mismatch control at position 63.
void dequantIntraMpeg1(int32_t *Block, const CoefList &List, int QuantiserScale);
void dequantNonIntraMpeg1(int32_t *Block, const CoefList &List, int QuantiserScale);
void dequantIntraMpeg2(int32_t *Block, const CoefList &List, int QuantiserScale);
void dequantNonIntraMpeg2(int32_t *Block, const CoefList &List, int QuantiserScale);

// The inverse transform of Block (left cleared), in three output forms:
// stored limited to 0..255; added to an 8 x 8 prediction block (rows 8
// bytes apart); added to prediction rows in field-DCT order (rows at 0, 16,
// 32, 48, then 128, 144, 160, 176 from Pred).
void idctIntraStore(int32_t *Block, uint8_t *Dst, ptrdiff_t Stride);
void idctAdd(int32_t *Block, uint8_t *Dst, ptrdiff_t Stride, const uint8_t *Pred);
void idctAddField(int32_t *Block, uint8_t *Dst, ptrdiff_t Stride, const uint8_t *Pred);
// The same, with the occupancy the block layer gathered (occupancyBits for
// every stored position, except that a +1 at position 63 with nothing else
// in column 7 may leave that column's bit out): stored, or added to the
// prediction already in Dst (rows Stride apart).
void idctIntraStore(int32_t *Block, uint8_t *Dst, ptrdiff_t Stride, uint16_t Occupancy);
void idctAddInPlace(int32_t *Block, uint8_t *Dst, ptrdiff_t Stride, uint16_t Occupancy);
// Row (bits 0-7) and column (bits 8-15) of a raster position.
constexpr uint16_t occupancyBits(int Position) {
  return static_cast<uint16_t>((1u << ((Position >> 3) & 7)) | (1u << (8 + (Position & 7))));
}

// The sums the row pass gives row v, column u of a block whose only
// coefficient is +1 at position 63: the transform adds these instead of
// transforming that lone coefficient, which mismatch control often leaves.
extern const int8_t kCornerTable[8][8];

// Half-sample prediction of a W x H block (W 8 or 16, H 16, 8 or 4) from Src (rows
// SrcStride apart) into Dst (rows DstStride apart); Hx, Hy are the vector's
// half-sample bits. Reads one column and one row beyond when they are set.
void predict(const uint8_t *Src, ptrdiff_t SrcStride, int Hx, int Hy, uint8_t *Dst,
             ptrdiff_t DstStride, int W, int H);
// The same, rounded up with what Dst holds: Dst := (Dst + prediction + 1) >> 1,
// as the second direction of a bidirectional prediction is averaged in.
void predictAverage(const uint8_t *Src, ptrdiff_t SrcStride, int Hx, int Hy, uint8_t *Dst,
                    ptrdiff_t DstStride, int W, int H);

// First := (First + Second + 1) >> 1, byte by byte, over Count bytes.
void averageBlocks(uint8_t *First, const uint8_t *Second, int Count);
// The same for a W x W block (W 8 or 4): Dst rows Stride apart, Src rows W
// apart.
void averageInto(uint8_t *Dst, ptrdiff_t Stride, const uint8_t *Src, int W);

// Copies an 8 x 8 prediction block (rows 8 bytes apart) to Dst.
void copyBlock(const uint8_t *Src, uint8_t *Dst, ptrdiff_t Stride);

// The five conversion tables: 256 entries each, contributions to a colour
// component with 20 fractional bits.
struct ColourTables {
  int32_t Luma[256], RedFromCr[256], GreenFromCb[256], GreenFromCr[256], BlueFromCb[256];
};
extern const ColourTables kColourTables;

// The twelve conversions (see converter.h for the arguments). They take any
// width and row count of at least 1 and never write outside the rows'
// width x bytes-per-pixel runs; RGB rows go bottom-up, packed YUV top-down.
// Every row is written; the interlaced and de-interlacing members follow
// their pattern of four rows down to 4 x (Rows / 4) and close the picture
// with the fields' nearest chroma rows, and convert pictures under 8 rows as
// progressive ones.
#define VDEC_PLAIN_CONVERSION_DECL(Name)                                                      \
  void Name(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, uint8_t *Dst, int Width, \
            int Rows, int Pitch)
VDEC_PLAIN_CONVERSION_DECL(yuyvProgressive);
VDEC_PLAIN_CONVERSION_DECL(yuyvInterlaced);
VDEC_PLAIN_CONVERSION_DECL(yuyvDeInterlaced);
VDEC_PLAIN_CONVERSION_DECL(rgb24Progressive);
VDEC_PLAIN_CONVERSION_DECL(rgb24Interlaced);
VDEC_PLAIN_CONVERSION_DECL(rgb24DeInterlaced);
VDEC_PLAIN_CONVERSION_DECL(rgb565Progressive);
VDEC_PLAIN_CONVERSION_DECL(rgb565Interlaced);
VDEC_PLAIN_CONVERSION_DECL(rgb565DeInterlaced);
VDEC_PLAIN_CONVERSION_DECL(rgb555Progressive);
VDEC_PLAIN_CONVERSION_DECL(rgb555Interlaced);
VDEC_PLAIN_CONVERSION_DECL(rgb555DeInterlaced);
#undef VDEC_PLAIN_CONVERSION_DECL

// One packed YUV row of Width pixels (any width of at least 1) into O: luma
// from Luma, chroma from rows CbA and CrA, or the rounded average of those
// and CbB, CrB when Blend is set (the B rows are read only then). An odd
// width's last pixel gets its luma and Cb bytes only.
void packYuyvRow(const uint8_t *Luma, const uint8_t *CbA, const uint8_t *CbB, const uint8_t *CrA,
                 const uint8_t *CrB, bool Blend, int Width, uint8_t *O);
// Two packed YUV rows that share their chroma rows Cb and Cr: Luma into O
// and Luma2 into O2, as packYuyvRow gives each.
void packYuyvRowPair(const uint8_t *Luma, const uint8_t *Luma2, const uint8_t *Cb,
                     const uint8_t *Cr, int Width, uint8_t *O, uint8_t *O2);

// The members of an output format code (1, 3-8), or null.
const ConverterRow *converters(int32_t OutputCode);

}  // namespace vdec::plain

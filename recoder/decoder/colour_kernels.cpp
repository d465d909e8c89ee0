/*
 * Plain C++ loops that turn planar luma and chroma into packed RGB or YUV rows. For RGB, chroma is
 * first brought to one sample per pixel by the up-sampling at the end, then each pixel is
 * converted and stored by its packing type; packed YUV takes chroma at half width directly.
 * Nothing is kept between calls.
 */
#include "recoder/decoder/colour_kernels.h"

#include "recoder/decoder/output_routines.h"

namespace mvdec {

template <class Pack>
void convertRow_c(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, int Width, uint8_t *Dst) {
  for (int X = 0; X < Width; ++X, Dst += Pack::Bytes) {
    Rgb P = convertPixel(Y[X], Cb[X], Cr[X]);
    Pack::put(Dst, P.R, P.G, P.B);
  }
}

// The template body is visible only in this file, so a packing used elsewhere needs its
// instantiation here to link.
template void convertRow_c<Pack24>(const uint8_t *, const uint8_t *, const uint8_t *, int, uint8_t *);
template void convertRow_c<Pack32>(const uint8_t *, const uint8_t *, const uint8_t *, int, uint8_t *);
template void convertRow_c<Pack32R>(const uint8_t *, const uint8_t *, const uint8_t *, int, uint8_t *);
template void convertRow_c<Pack565>(const uint8_t *, const uint8_t *, const uint8_t *, int, uint8_t *);
template void convertRow_c<Pack555>(const uint8_t *, const uint8_t *, const uint8_t *, int, uint8_t *);

void yuy2Row_c(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, int Width, uint8_t *Dst) {
  // An odd last pixel is not written: Width 5 gives two pairs, eight bytes.
  for (int I = 0; I < Width / 2; ++I, Dst += 4) {
    Dst[0] = Y[2 * I];
    Dst[1] = Cb[I];
    Dst[2] = Y[2 * I + 1];
    Dst[3] = Cr[I];
  }
}

void yuy2BlendRow_c(const uint8_t *YA, const uint8_t *YB, const uint8_t *CbA, const uint8_t *CbB, const uint8_t *CrA,
                    const uint8_t *CrB, int Width, uint8_t *Dst) {
  // Each plane goes by its own B pointer, so luma can blend while chroma is copied; 10 and 13 give
  // 12.
  auto pick = [](const uint8_t *A, const uint8_t *B, int I) { return B ? uint8_t((A[I] + B[I] + 1) >> 1) : A[I]; };
  for (int I = 0; I < Width / 2; ++I, Dst += 4) {
    Dst[0] = pick(YA, YB, 2 * I);
    Dst[1] = pick(CbA, CbB, I);
    Dst[2] = pick(YA, YB, 2 * I + 1);
    Dst[3] = pick(CrA, CrB, I);
  }
}

void averageRow_c(uint8_t *Dst, const uint8_t *A, const uint8_t *B, int Count) {
  for (int I = 0; I < Count; ++I)
    Dst[I] = uint8_t((A[I] + B[I] + 1) >> 1);
}

void yuy2Row16_c(const uint8_t *YA, const uint8_t *YB, const uint8_t *CbA, const uint8_t *CbB, const uint8_t *CrA,
                 const uint8_t *CrB, uint8_t *Dst) {
  auto pick = [](const uint8_t *A, const uint8_t *B, int I) { return B ? uint8_t((A[I] + B[I] + 1) >> 1) : A[I]; };
  for (int I = 0; I < 8; ++I, Dst += 4) {
    Dst[0] = pick(YA, YB, 2 * I);
    Dst[1] = pick(CbA, CbB, I);
    Dst[2] = pick(YA, YB, 2 * I + 1);
    Dst[3] = pick(CrA, CrB, I);
  }
}

}  // namespace mvdec

#include "recoder/decoder/chroma_blend.h"

namespace mvdec {

template <bool ByteAverage>
void upsampleChroma_c(const ChromaRows &Rows, int X0, int Count, uint8_t *Out) {
  const int Last = Rows.Columns - 1;
  for (int N = 0; N < Count; ++N) {
    const int X = X0 + N;
    // Pixels past the last column repeat it: with four columns, pixel 5 takes column 2 and pixel 9
    // column 3.
    const int I = (X >> 1) < Last ? X >> 1 : Last;
    if (!(X & 1)) {
      // Row B is read even when WB is 0, so its pointer must be valid then too.
      Out[N] = uint8_t(blendEven<ByteAverage>(Rows.A[I], Rows.B[I], Rows.WA, Rows.WB));
    } else {
      const int M = I + 1 < Last ? I + 1 : Last;
      Out[N] = uint8_t(blendOdd<ByteAverage>(Rows.A[I], Rows.B[I], Rows.A[M], Rows.B[M], Rows.WA, Rows.WB));
    }
  }
}

// The two forms round differently and can't replace each other: 0 and 1 weighted 3 to 1 give 0
// here and 1 with byte averages.
template void upsampleChroma_c<false>(const ChromaRows &, int, int, uint8_t *);
template void upsampleChroma_c<true>(const ChromaRows &, int, int, uint8_t *);

}  // namespace mvdec

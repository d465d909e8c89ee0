// 80x60 index thumbnails in 24-bit or 12-bit RGB, bottom row first.
#include <cstring>

#include "codec/mvenc/stages.h"

namespace mvenc {

namespace {
// Samples a 352-wide planar picture at 80 by 60 points, converts each to RGB and writes the rows
// from the bottom up. makeThumbnail adds two neighbouring samples of each plane and passes the
// sums to toRgb, whose constants include the halving. A size that is not accepted gives all zeros,
// which is black.
struct Rgb {
  int R, G, B;
};
}  // namespace

static int clampByte(int V) { return V < 0 ? 0 : V > 255 ? 255 : V; }

// BT.601 in fixed point: sums of two samples in, 8-bit RGB out.
static Rgb toRgb(int Ysum, int Cbsum, int Crsum) {
  // Two samples of 16 make Ysum 32: the product shifts to 596 and doubles to 1192, and subtracting
  // 1160 leaves 32, half of the final divisor 64. Black therefore gives 0 and later results are
  // rounded.
  int L = ((Ysum * 1220864) >> 16) * 2 - 1160;
  int Cb = Cbsum * 128 - 32768, Cr = Crsum * 128 - 32768;
  int B = (L + ((Cb * 16531) >> 16) * 2) >> 6;
  int R = (L + ((Cr * 13074) >> 16) * 2) >> 6;
  int G = (L + ((32768 - Cr * 6660 - Cb * 3203) >> 16) * 2) >> 6;
  return {clampByte(R), clampByte(G), clampByte(B)};
}

void makeThumbnail(int Kind, uint8_t *Out, const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, int LumaStride,
                   int Height, int ChromaStride) {
  const bool Rgb24 = Kind == MVENC_THUMB_RGB24;
  const int RowBytes = Rgb24 ? 240 : 120;
  bool Accepted = LumaStride == 352 && (Height == 240 || Height == 480 || (!Rgb24 && (Height == 288 || Height == 576)));
  if (!Accepted) {
    std::memset(Out, 0, size_t(RowBytes) * 60);
    return;
  }
  int F = Height >= 480 ? 2 : 1;
  int Top = Height == 288 ? 24 : Height == 576 ? 48 : 0;
  int CTop = Height == 288 ? 6 : Height == 576 ? 12 : 0;
  for (int Row = 0; Row < 60; ++Row) {
    const uint8_t *Yl = Y + ptrdiff_t(Top + 4 * F * Row) * LumaStride;
    const uint8_t *Cbl = Cb + ptrdiff_t(CTop + 2 * F * Row) * ChromaStride;
    const uint8_t *Crl = Cr + ptrdiff_t(CTop + 2 * F * Row) * ChromaStride;
    uint8_t *O = Out + (59 - Row) * RowBytes;
    Rgb Px[80];
    for (int K = 0; K < 80; ++K)
      Px[K] = toRgb(Yl[16 + 4 * K] + Yl[18 + 4 * K], Cbl[8 + 2 * K] + Cbl[9 + 2 * K], Crl[8 + 2 * K] + Crl[9 + 2 * K]);
    if (Rgb24) {
      for (int K = 0; K < 80; ++K) {
        O[3 * K] = uint8_t(Px[K].B);
        O[3 * K + 1] = uint8_t(Px[K].G);
        O[3 * K + 2] = uint8_t(Px[K].R);
      }
      continue;
    }
    // Two pixels share three bytes, in the order B, G, R: hex R, G, B of 12, 34, 56 and 78, 9A, BC
    // become 53, 1B, 97.
    for (int K = 0; K < 80; K += 2) {
      const Rgb &A = Px[K], &B = Px[K + 1];
      uint8_t *T = O + 3 * (K / 2);
      T[0] = uint8_t((A.B & 0xF0) | (A.G >> 4));
      T[1] = uint8_t((A.R & 0xF0) | (B.B >> 4));
      T[2] = uint8_t((B.G & 0xF0) | (B.R >> 4));
    }
  }
}

}  // namespace mvenc

// Colour conversion of 4:2:0 pictures into packed YUV and RGB.
//
// Each converter is one row scheme (which chroma rows, blended how, feed a
// picture row; which luminance row) and one pixel format. The schemes clamp
// every row index into the planes, so any even width and row count is
// converted without reading outside them.
#include "vdec/kernels/kernels.h"

#include <algorithm>
#include <cstring>

#include "vdec/kernels/exact/dispatch.h"
#include "vdec/kernels/exact/lanes.h"

namespace vdec {

void averageRowSse2(const uint8_t *A, const uint8_t *B, int N, uint8_t *Out);
void packYuy2RowSse2(const uint8_t *L, const uint8_t *U, const uint8_t *V, int Pairs, uint8_t *O);
void packYuy2AverageRowSse2(const uint8_t *L, const uint8_t *Ua, const uint8_t *Ub,
                            const uint8_t *Va, const uint8_t *Vb, int Pairs, uint8_t *O);
void packYuy2RowAvx2(const uint8_t *L, const uint8_t *U, const uint8_t *V, int Pairs, uint8_t *O);
void packYuy2AverageRowAvx2(const uint8_t *L, const uint8_t *Ua, const uint8_t *Ub,
                            const uint8_t *Va, const uint8_t *Vb, int Pairs, uint8_t *O);

namespace {

// Chroma of one picture row: Wa x C[A] + Wb x C[B] over 2^S (S 0: C[A]).
struct Blend {
  // A and B may point past the plane, so they are clamped where the rows are fetched; with Rows 6,
  // for instance, ExactField asks for chroma row 3 of a plane that has rows 0 to 2. Wa + Wb equals
  // 1 << S in each blend built here, so the shift by S brings the sum back to the sample range.
  int A, B, Wa, Wb, S;
};

// The two Exact schemes use weights in quarters or eighths; the other three take one chroma row or
// an even average of two, which is what lets packed YUV use the byte kernels.
enum class Scheme { ExactFrame, ExactField, RowRepeat, FieldAverage, TopFieldDoubling };
enum class Format { Rgb24, Rgb565, Rgb555, Yuy2 };

}  // namespace

static Blend single(int A) { return {A, A, 1, 0, 0}; }
static Blend average(int A, int B) { return {A, B, 1, 1, 1}; }

// Picks the chroma rows for picture row R. R counts from the top of the whole picture and Rows is
// its full height even when only a band is converted, because the edge cases depend on both.
static Blend chromaFor(Scheme K, int R, int Rows) {
  int Ch = Rows / 2;
  switch (K) {
  case Scheme::ExactFrame: {
    if (R == 0)
      return single(0);
    // The first and last rows have a chroma row on one side only, so they take it unblended.
    if (R == Rows - 1)
      return single(Ch - 1);
    // The nearer chroma row weighs 3 and the further one 1. Row 5 gives Kk = 2 and (3 x C[2] +
    // C[3]) / 4; row 6 also gives Kk = 2 but (C[2] + 3 x C[3]) / 4.
    int Kk = (R - 1) / 2;
    return (R & 1) ? Blend{Kk, Kk + 1, 3, 1, 2} : Blend{Kk, Kk + 1, 1, 3, 2};
  }
  case Scheme::ExactField: {
    if (R < 2)
      return single(R);
    // The last two rows take the last two chroma rows unblended: with Rows 8, row 6 takes chroma
    // row 2 and row 7 takes row 3.
    if (R >= Rows - 2)
      return single(Ch - 2 + (R - (Rows - 2)));
    // Even picture rows blend even chroma rows and odd rows blend odd ones, so the two fields do
    // not mix. Row 4 gives M = 0, P = 2 and (C[0] + 7 x C[2]) / 8; row 5 gives P = 3 and (3 x C[1]
    // + 5 x C[3]) / 8.
    int M = (R - 2) / 4, P = (R - 2) % 4;
    switch (P) {
    case 0: return {2 * M, 2 * M + 2, 5, 3, 3};
    // Row 3 reads chroma row 3, which is R / 2 + 2. No scheme looks further ahead, and the band
    // converters' promise about which rows must be final rests on this limit.
    case 1: return {2 * M + 1, 2 * M + 3, 7, 1, 3};
    case 2: return {2 * M, 2 * M + 2, 1, 7, 3};
    default: return {2 * M + 1, 2 * M + 3, 3, 5, 3};
    }
  }
  case Scheme::RowRepeat:
    return single(R / 2);
  // Field parity is kept here too, with plain averages. Row 5 averages chroma rows 1 and 3, row 6
  // averages rows 2 and 4, and rows 4 and 7 take rows 2 and 3 alone. Where one of the two rows
  // would fall outside the picture at the top or bottom, the other is used alone.
  case Scheme::FieldAverage: {
    int M = R / 4, P = R % 4;
    if (P == 0)
      return single(2 * M);
    if (P == 1)
      return M == 0 ? single(1) : average(2 * M - 1, 2 * M + 1);
    if (P == 2)
      return 2 * M + 2 >= Ch ? single(2 * M) : average(2 * M, 2 * M + 2);
    return single(2 * M + 1);
  }
  // Only even chroma rows are used, each pair of picture rows sharing one result: rows 0 and 1
  // take row 0, rows 2 and 3 the average of rows 0 and 2. This goes with the Deinterlace
  // luminance, which is also built from even rows only.
  case Scheme::TopFieldDoubling: {
    int M = R / 4, P = R % 4;
    if (P < 2 || 2 * M + 2 >= Ch)
      return single(2 * M);
    return average(2 * M, 2 * M + 2);
  }
  }
  return single(0);
}

// Blended chroma row in v-units (see the horizontal rule below).
static void blendRow(const uint8_t *Plane, int Cw, int Ch, Blend B, int32_t *V) {
  // Ch must be at least 1 for this clamp to have a valid range; convert() ensures it by refusing
  // fewer than two rows.
  int A = std::clamp(B.A, 0, Ch - 1), Bi = std::clamp(B.B, 0, Ch - 1);
  const uint8_t *Ra = Plane + static_cast<ptrdiff_t>(A) * Cw;
  const uint8_t *Rb = Plane + static_cast<ptrdiff_t>(Bi) * Cw;
  // Half the divisor is added now, and the values stay scaled by 1 << S until the caller shifts
  // them. Samples 10 and 12 with weights 3 and 1 give 30 + 12 + 2 = 44, and 44 >> 2 is 11.
  int Round = B.S > 0 ? 1 << (B.S - 1) : 0;
  for (int I = 0; I < Cw; ++I)
    V[I] = B.Wa * Ra[I] + B.Wb * Rb[I] + Round;
}

struct Rgb {
  int B, G, R;
};

// The studio-range colour matrix in the packed kernels' fixed point: each
// product keeps the upper 16 bits, the sums are eighths.
static Rgb colourMatrix(int Y, int Cb, int Cr) {
  // Luminance below 16 counts as black. The factor 64 keeps each operand within 16 signed bits
  // while leaving the products in eighths: Y 235 gives 14016, the product's upper half is 2039,
  // and (2039 + 4) >> 3 is 255. The 4 is half of an eighth-scaled unit, for rounding.
  int Yv = std::max(Y - 16, 0) * 64, Bv = (Cb - 128) * 64, Rv = (Cr - 128) * 64;
  int Ty = lanes::mulhi(Yv, 9535) + 4;
  int Tb = lanes::mulhi(Bv, 16531), Tgb = lanes::mulhi(Bv, -3203);
  int Tr = lanes::mulhi(Rv, 13074), Tgr = lanes::mulhi(Rv, -6660);
  // The sums stay within a few thousand, so the casts to 16 bits lose nothing; results outside
  // 0-255 are left to the clamp.
  return {lanes::clampByte(static_cast<int16_t>(Ty + Tb) >> 3),
          lanes::clampByte(static_cast<int16_t>(Ty + Tgb + Tgr) >> 3),
          lanes::clampByte(static_cast<int16_t>(Ty + Tr) >> 3)};
}

// Row kernels of the packed YUV path, with SSE2 twins of equal results.
void averageRowPlain(const uint8_t *A, const uint8_t *B, int N, uint8_t *Out) {
  for (int I = 0; I < N; ++I)
    Out[I] = static_cast<uint8_t>((A[I] + B[I] + 1) >> 1);
}

void packYuy2RowPlain(const uint8_t *L, const uint8_t *U, const uint8_t *V, int Pairs, uint8_t *O) {
  // Two pixels share one U and one V, so each pair takes two luminance bytes and writes four bytes
  // in the order Y, U, Y, V.
  for (int I = 0; I < Pairs; ++I) {
    O[4 * I] = L[2 * I];
    O[4 * I + 1] = U[I];
    O[4 * I + 2] = L[2 * I + 1];
    O[4 * I + 3] = V[I];
  }
}

// The same with each chroma sample the rounded-up average of two rows:
// blending while packing spares a pass over a separate chroma row.
void packYuy2AverageRowPlain(const uint8_t *L, const uint8_t *Ua, const uint8_t *Ub,
                             const uint8_t *Va, const uint8_t *Vb, int Pairs, uint8_t *O) {
  for (int I = 0; I < Pairs; ++I) {
    O[4 * I] = L[2 * I];
    O[4 * I + 1] = static_cast<uint8_t>((Ua[I] + Ub[I] + 1) >> 1);
    O[4 * I + 2] = L[2 * I + 1];
    O[4 * I + 3] = static_cast<uint8_t>((Va[I] + Vb[I] + 1) >> 1);
  }
}

#if defined(__SSE2__)
// Asked once, while the library loads (hence the explicit probe, which may
// not have run yet): the AVX2 rows write the same bytes as the SSE2 ones,
// in steps of twice the width.
static const bool kHasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// The kernel is chosen on each call, so all variants must give identical bytes, or bands of one
// picture could differ. Averaging has no AVX2 variant; the packing rows below do.
static void averageRow(const uint8_t *A, const uint8_t *B, int N, uint8_t *Out) {
#if defined(__SSE2__)
  if (!usePlainKernels())
    return averageRowSse2(A, B, N, Out);
#endif
  averageRowPlain(A, B, N, Out);
}

static void packYuy2Row(const uint8_t *L, const uint8_t *U, const uint8_t *V, int Pairs,
                        uint8_t *O) {
#if defined(__SSE2__)
  if (!usePlainKernels())
    return kHasAvx2 ? packYuy2RowAvx2(L, U, V, Pairs, O) : packYuy2RowSse2(L, U, V, Pairs, O);
#endif
  packYuy2RowPlain(L, U, V, Pairs, O);
}

static void packYuy2AverageRow(const uint8_t *L, const uint8_t *Ua, const uint8_t *Ub,
                               const uint8_t *Va, const uint8_t *Vb, int Pairs, uint8_t *O) {
#if defined(__SSE2__)
  if (!usePlainKernels())
    return kHasAvx2 ? packYuy2AverageRowAvx2(L, Ua, Ub, Va, Vb, Pairs, O)
                    : packYuy2AverageRowSse2(L, Ua, Ub, Va, Vb, Pairs, O);
#endif
  packYuy2AverageRowPlain(L, Ua, Ub, Va, Vb, Pairs, O);
}

// Packed YUV: the row schemes of this format take a chroma row or the
// rounded-up average of two, which the byte kernels form directly. Rows
// First to Last - 1 of a picture of Rows rows.
static void convertYuy2(Scheme K, bool Deinterlace, const uint8_t *Y, const uint8_t *Cb,
                        const uint8_t *Cr, uint8_t *Dst, int Width, int Rows, int Pitch,
                        int First, int Last) {
  // Cw serves as the chroma width, the chroma stride and the number of pixel pairs per row.
  const int Cw = Width / 2, Ch = Rows / 2;
  uint8_t Luma[4096];
  for (int R = First; R < Last; ++R) {
    const Blend B = chromaFor(K, R, Rows);
    const int A = std::clamp(B.A, 0, Ch - 1), Bi = std::clamp(B.B, 0, Ch - 1);
    const uint8_t *CbA = Cb + static_cast<ptrdiff_t>(A) * Cw, *CrA = Cr + static_cast<ptrdiff_t>(A) * Cw;
    const uint8_t *L = Y + static_cast<ptrdiff_t>(R) * Width;
    // Odd luminance rows are discarded and rebuilt from the even rows around them: row 5 becomes
    // the average of rows 4 and 6. With an even row count the last row has nothing below it and
    // repeats the row above.
    if (Deinterlace && (R & 1)) {
      if (R == Rows - 1) {
        L = Y + static_cast<ptrdiff_t>(Rows - 2) * Width;
      } else {
        const uint8_t *Up = Y + static_cast<ptrdiff_t>(R - 1) * Width;
        averageRow(Up, Up + 2 * Width, Width, Luma);
        L = Luma;
      }
    }
    // Packed YUV is written top row first, unlike the RGB formats in convert(), which start from
    // the bottom.
    uint8_t *O = Dst + static_cast<ptrdiff_t>(Pitch) * R;
    // The only blend these schemes use: (a + b + 1) >> 1.
    if (B.S != 0)
      packYuy2AverageRow(L, CbA, Cb + static_cast<ptrdiff_t>(Bi) * Cw, CrA,
                         Cr + static_cast<ptrdiff_t>(Bi) * Cw, Cw, O);
    else
      packYuy2Row(L, CbA, CrA, Cw, O);
  }
}

// Rows First to Last - 1 of a picture of Rows rows: each row depends only
// on the planes, so a picture converted in bands equals one converted whole.
static void convert(Scheme K, bool Deinterlace, Format F, const uint8_t *Y, const uint8_t *Cb,
                    const uint8_t *Cr, uint8_t *Dst, int Width, int Rows, int Pitch, int First,
                    int Last) {
  // Vb and Vr hold 2048 chroma samples each, hence the width limit. A refused picture leaves the
  // destination untouched, and the caller gets no sign of it.
  if (Width < 2 || Rows < 2 || Width / 2 > 2048)
    return;
  // A band reaching outside the picture is cut to it; an empty or reversed band writes nothing.
  First = std::max(First, 0);
  Last = std::min(Last, Rows);
  // convertYuy2() can only form a single row or a 1:1 average, so schemes with other weights must
  // not be sent there.
  if (F == Format::Yuy2 && K != Scheme::ExactFrame && K != Scheme::ExactField)
    return convertYuy2(K, Deinterlace, Y, Cb, Cr, Dst, Width, Rows, Pitch, First, Last);
  int Cw = Width / 2, Ch = Rows / 2;
  int32_t Vb[2048], Vr[2048];
  uint8_t Luma[4096];
  if (Cw > 2048)
    return;
  for (int R = First; R < Last; ++R) {
    Blend B = chromaFor(K, R, Rows);
    blendRow(Cb, Cw, Ch, B, Vb);
    blendRow(Cr, Cw, Ch, B, Vr);
    const uint8_t *L = Y + static_cast<ptrdiff_t>(R) * Width;
    if (Deinterlace && (R & 1)) {
      if (R == Rows - 1) {
        L = Y + static_cast<ptrdiff_t>(Rows - 2) * Width;
      } else {
        const uint8_t *Up = Y + static_cast<ptrdiff_t>(R - 1) * Width, *Dn = Up + 2 * Width;
        for (int I = 0; I < Width; ++I)
          Luma[I] = static_cast<uint8_t>((Up[I] + Dn[I] + 1) >> 1);
        L = Luma;
      }
    }
    if (F == Format::Yuy2) {
      uint8_t *O = Dst + static_cast<ptrdiff_t>(Pitch) * R;
      for (int I = 0; I < Cw; ++I) {
        O[4 * I] = L[2 * I];
        O[4 * I + 1] = static_cast<uint8_t>(Vb[I] >> B.S);
        O[4 * I + 2] = L[2 * I + 1];
        O[4 * I + 3] = static_cast<uint8_t>(Vr[I] >> B.S);
      }
      continue;
    }
    uint8_t *O = Dst + static_cast<ptrdiff_t>(Pitch) * (Rows - 1 - R);
    // When B.S is above 0, each chroma value already carries half a unit, and two of them add up
    // to the rounding the wider shift needs. With B.S 0 they carry none, so 1 is added here: 10
    // and 11 give 22 >> 1 = 11.
    int Odd = B.S == 0 ? 1 : 0;  // rounding of the in-between columns
    for (int X = 0; X < Width; ++X) {
      int I = X >> 1, U, V;
      // Even columns take their chroma sample directly and odd ones the mean of two neighbours.
      // The last column has no sample to its right, and Vb[I + 1] would be an entry blendRow()
      // never filled.
      if (!(X & 1) || X == Width - 1) {
        U = Vb[I] >> B.S;
        V = Vr[I] >> B.S;
      } else {
        U = (Vb[I] + Vb[I + 1] + Odd) >> (B.S + 1);
        V = (Vr[I] + Vr[I + 1] + Odd) >> (B.S + 1);
      }
      Rgb P = colourMatrix(L[X], U, V);
      switch (F) {
      case Format::Rgb24:
        O[3 * X] = static_cast<uint8_t>(P.B);
        O[3 * X + 1] = static_cast<uint8_t>(P.G);
        O[3 * X + 2] = static_cast<uint8_t>(P.R);
        break;
      case Format::Rgb565: {
        // The word is written low byte first whatever the host's byte order: pure red is 0xF800,
        // stored as 00 F8.
        uint16_t W = static_cast<uint16_t>(((P.R >> 3) << 11) | ((P.G >> 2) << 5) | (P.B >> 3));
        O[2 * X] = static_cast<uint8_t>(W);
        O[2 * X + 1] = static_cast<uint8_t>(W >> 8);
        break;
      }
      case Format::Rgb555: {
        // Green drops to five bits and the top bit stays 0, so pure red is 0x7C00.
        uint16_t W = static_cast<uint16_t>(((P.R >> 3) << 10) | ((P.G >> 3) << 5) | (P.B >> 3));
        O[2 * X] = static_cast<uint8_t>(W);
        O[2 * X + 1] = static_cast<uint8_t>(W >> 8);
        break;
      }
      case Format::Yuy2:
        break;
      }
    }
  }
}

// Defines a whole-picture converter and its _band twin from the same arguments, so the two cannot
// drift apart in scheme or format. The whole-picture form is simply the band 0 to Rows.
#define VDEC_CONVERTER(NAME, SCHEME, DEINT, FORMAT)                                          \
  void NAME(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, uint8_t *Dst, int Width, \
            int Rows, int Pitch) {                                                           \
    convert(Scheme::SCHEME, DEINT, Format::FORMAT, Y, Cb, Cr, Dst, Width, Rows, Pitch, 0,    \
            Rows);                                                                           \
  }                                                                                          \
  static void NAME##_band(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr,            \
                          uint8_t *Dst, int Width, int Rows, int Pitch, int First,           \
                          int Last) {                                                        \
    convert(Scheme::SCHEME, DEINT, Format::FORMAT, Y, Cb, Cr, Dst, Width, Rows, Pitch, First, \
            Last);                                                                           \
  }

// TopFieldDoubling and a true DEINT belong together: one without the other would pair chroma from
// even rows with luminance from both fields, or the reverse.
VDEC_CONVERTER(yuv420_rgb24_frame_progressive_exact, ExactFrame, false, Rgb24)
VDEC_CONVERTER(yuv420_rgb24_frame_interlaced_exact, ExactField, false, Rgb24)
VDEC_CONVERTER(yuv420_rgb24_frame_de_interlaced, TopFieldDoubling, true, Rgb24)
VDEC_CONVERTER(yuv420_rgb565_frame_progressive, RowRepeat, false, Rgb565)
VDEC_CONVERTER(yuv420_rgb565_frame_interlaced, FieldAverage, false, Rgb565)
VDEC_CONVERTER(yuv420_rgb565_frame_de_interlaced, TopFieldDoubling, true, Rgb565)
VDEC_CONVERTER(yuv420_rgb555_frame_progressive, RowRepeat, false, Rgb555)
VDEC_CONVERTER(yuv420_rgb555_frame_interlaced, FieldAverage, false, Rgb555)
VDEC_CONVERTER(yuv420_rgb555_frame_de_interlaced, TopFieldDoubling, true, Rgb555)
VDEC_CONVERTER(yuv420_yuy2_frame_progressive, RowRepeat, false, Yuy2)
VDEC_CONVERTER(yuv420_yuy2_frame_interlaced, FieldAverage, false, Yuy2)
VDEC_CONVERTER(yuv420_yuy2_frame_de_interlaced, TopFieldDoubling, true, Yuy2)

#undef VDEC_CONVERTER

const ConverterRow *exactConverters(int32_t Code) {
  // The order follows ConverterRow: progressive, de-interlaced, interlaced. All three have the
  // same type, so the compiler would not notice a swap.
  static const ConverterRow Yuy2{2, yuv420_yuy2_frame_progressive, yuv420_yuy2_frame_de_interlaced,
                                 yuv420_yuy2_frame_interlaced};
  static const ConverterRow Rgb24{3, yuv420_rgb24_frame_progressive_exact,
                                  yuv420_rgb24_frame_de_interlaced,
                                  yuv420_rgb24_frame_interlaced_exact};
  static const ConverterRow Rgb565{2, yuv420_rgb565_frame_progressive,
                                   yuv420_rgb565_frame_de_interlaced,
                                   yuv420_rgb565_frame_interlaced};
  static const ConverterRow Rgb555{2, yuv420_rgb555_frame_progressive,
                                   yuv420_rgb555_frame_de_interlaced,
                                   yuv420_rgb555_frame_interlaced};
  // Codes 3 to 8 come in pairs sharing one row. Code 2 and values outside 1-8 give nullptr, which
  // the caller has to check for.
  switch (Code) {
  case 1: return &Yuy2;
  case 3: case 4: return &Rgb24;
  case 5: case 6: return &Rgb565;
  case 7: case 8: return &Rgb555;
  default: return nullptr;
  }
}

// The codes must map exactly as in exactConverters(), since a caller may use either form for the
// same output format and expect equal bytes.
const BandConverterRow *exactBandConverters(int32_t Code) {
  static const BandConverterRow Yuy2{yuv420_yuy2_frame_progressive_band,
                                     yuv420_yuy2_frame_de_interlaced_band,
                                     yuv420_yuy2_frame_interlaced_band};
  static const BandConverterRow Rgb24{yuv420_rgb24_frame_progressive_exact_band,
                                      yuv420_rgb24_frame_de_interlaced_band,
                                      yuv420_rgb24_frame_interlaced_exact_band};
  static const BandConverterRow Rgb565{yuv420_rgb565_frame_progressive_band,
                                       yuv420_rgb565_frame_de_interlaced_band,
                                       yuv420_rgb565_frame_interlaced_band};
  static const BandConverterRow Rgb555{yuv420_rgb555_frame_progressive_band,
                                       yuv420_rgb555_frame_de_interlaced_band,
                                       yuv420_rgb555_frame_interlaced_band};
  switch (Code) {
  case 1: return &Yuy2;
  case 3: case 4: return &Rgb24;
  case 5: case 6: return &Rgb565;
  case 7: case 8: return &Rgb555;
  default: return nullptr;
  }
}

}  // namespace vdec

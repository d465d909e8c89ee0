// The plain colour conversions of vdecpen and vdecpenq: 4:2:0 planes into
// packed YUV or RGB through five lookup tables, no multiplication at run
// time, no dithering.
//
// Each conversion is one vertical mode (which luma row and which chroma
// row, or blend of two, feed a picture row) and one pixel format. RGB takes
// pixel 2j's chroma from column j and pixel 2j + 1's from the rounded
// average of columns j and j + 1 (its own column in the row's last pair);
// packed YUV keeps one chroma sample per pair.
#include "vdec/kernels/plain/plain.h"

#include "vdec/kernels/plain/bytes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vdec::plain {

namespace {

enum class Mode { Progressive, Interlaced, DeInterlaced };
enum class Format { Yuyv, Rgb24, Rgb565, Rgb555 };

// The chroma of one picture row: row A, or the rounded average of A and B.
struct ChromaRows {
  int A, B;
  bool Blend;
};

}  // namespace

// Entry (Index limited to [Lo, Hi] - Centre) x Factor x 2^20, truncated
// toward zero, worked out in double precision when the library is built.
static constexpr int32_t tableEntry(int Index, int Lo, int Hi, int Centre, double Factor) {
  const int C = Index < Lo ? Lo : (Index > Hi ? Hi : Index);
  return static_cast<int32_t>((C - Centre) * Factor * 1048576.0);
}

static constexpr ColourTables makeTables() {
  ColourTables T{};
  for (int I = 0; I < 256; ++I) {
    T.Luma[I] = tableEntry(I, 16, 235, 16, 1.1644);
    T.RedFromCr[I] = tableEntry(I, 16, 240, 128, 1.5966);
    T.GreenFromCb[I] = tableEntry(I, 16, 240, 128, -0.3920);
    T.GreenFromCr[I] = tableEntry(I, 16, 240, 128, -0.8132);
    T.BlueFromCb[I] = tableEntry(I, 16, 240, 128, 2.0184);
  }
  return T;
}

constexpr ColourTables kColourTables = makeTables();

static ChromaRows single(int A) { return {A, A, false}; }
static ChromaRows blend(int A, int B) { return {A, B, true}; }

// Rows that the interlaced and de-interlacing modes fill by their pattern of
// four: whole groups of four (16 of a picture 18 rows high, 484 of 486).
static int patternRows(Mode M, int Rows) { return M == Mode::Progressive ? Rows : Rows & ~3; }

// The chroma of picture row R; Pattern rows follow the mode's pattern of
// four, the one to three rows below them close the picture.
static ChromaRows chromaFor(Mode M, int R, int Pattern) {
  if (M != Mode::Progressive && R >= Pattern) {
    // Closing rows: the nearest chroma row of the row's own field (of the
    // top field when de-interlacing), never a blend across the bottom.
    const int C = R / 2;
    if (M == Mode::DeInterlaced)
      return single(C & ~1);
    return single((C & 1) == (R & 1) ? C : C - 1);
  }
  switch (M) {
  case Mode::Progressive:
    return single(R / 2);
  case Mode::Interlaced: {
    // Chroma stretched within each field; the first and last two rows take
    // their field's outermost chroma row alone.
    if (R < 2)
      return single(R);
    if (R >= Pattern - 2)
      return single(Pattern / 2 - 2 + (R - (Pattern - 2)));
    const int K = (R - 2) / 4;
    switch ((R - 2) % 4) {
    case 0: return blend(2 * K, 2 * K + 2);
    case 1: return single(2 * K + 1);
    case 2: return single(2 * K + 2);
    default: return blend(2 * K + 1, 2 * K + 3);
    }
  }
  case Mode::DeInterlaced: {
    // The top field's chroma alone, doubled: rows 4k and 4k + 1 take chroma
    // row 2k, rows 4k + 2 and 4k + 3 the average of rows 2k and 2k + 2;
    // the closing group of four repeats its first chroma row.
    if (R >= Pattern - 4)
      return single(Pattern / 2 - 2);
    const int K = R / 4;
    return (R % 4) < 2 ? single(2 * K) : blend(2 * K, 2 * K + 2);
  }
  }
  return single(0);
}

static uint8_t clampByte(int32_t V) { return static_cast<uint8_t>(std::clamp(V, 0, 255)); }

// Packed YUV, bytes Y0 Cb Y1 Cr per pixel pair: each output byte is one
// input byte (or the rounded average of two chroma bytes), so the loops are
// written sample by sample, with nothing carried from one pair to the next,
// and compile to whatever wide moves the target has. The output never
// overlaps the planes it is made from.
template <bool Blend>
static uint8_t chromaSample(const uint8_t *A, const uint8_t *B, int J) {
  return static_cast<uint8_t>(Blend ? (A[J] + B[J] + 1) >> 1 : A[J]);
}

// One packed YUV row from Luma into O or, with Pair, two rows that share
// their chroma (a progressive picture's rows 2k and 2k + 1): Luma2 into O2
// as well.
template <bool Blend, bool Pair>
static void packYuyv(const uint8_t *Luma, const uint8_t *Luma2, const uint8_t *CbA,
                     const uint8_t *CbB, const uint8_t *CrA, const uint8_t *CrB, int Width,
                     uint8_t *__restrict O, uint8_t *__restrict O2) {
  const int Pairs = Width / 2;
  for (int J = 0; J < Pairs; ++J) {
    const uint8_t U = chromaSample<Blend>(CbA, CbB, J), V = chromaSample<Blend>(CrA, CrB, J);
    O[4 * J] = Luma[2 * J];
    O[4 * J + 1] = U;
    O[4 * J + 2] = Luma[2 * J + 1];
    O[4 * J + 3] = V;
    if constexpr (Pair) {
      O2[4 * J] = Luma2[2 * J];
      O2[4 * J + 1] = U;
      O2[4 * J + 2] = Luma2[2 * J + 1];
      O2[4 * J + 3] = V;
    }
  }
  if (Width & 1) {
    // An odd width's last pixel: luma and Cb only.
    const uint8_t U = chromaSample<Blend>(CbA, CbB, Pairs);
    O[4 * Pairs] = Luma[2 * Pairs];
    O[4 * Pairs + 1] = U;
    if constexpr (Pair) {
      O2[4 * Pairs] = Luma2[2 * Pairs];
      O2[4 * Pairs + 1] = U;
    }
  }
}

void packYuyvRow(const uint8_t *Luma, const uint8_t *CbA, const uint8_t *CbB, const uint8_t *CrA,
                 const uint8_t *CrB, bool Blend, int Width, uint8_t *O) {
  if (Blend)
    packYuyv<true, false>(Luma, nullptr, CbA, CbB, CrA, CrB, Width, O, nullptr);
  else
    packYuyv<false, false>(Luma, nullptr, CbA, CbB, CrA, CrB, Width, O, nullptr);
}

void packYuyvRowPair(const uint8_t *Luma, const uint8_t *Luma2, const uint8_t *Cb,
                     const uint8_t *Cr, int Width, uint8_t *O, uint8_t *O2) {
  packYuyv<false, true>(Luma, Luma2, Cb, Cb, Cr, Cr, Width, O, O2);
}

template <Format F>
static void storePixel(uint8_t *O, int Y, int U, int V) {
  const ColourTables &T = kColourTables;
  const int32_t L = T.Luma[Y];
  const int R = clampByte((L + T.RedFromCr[V]) >> 20);
  const int G = clampByte((L + T.GreenFromCb[U] + T.GreenFromCr[V]) >> 20);
  const int B = clampByte((L + T.BlueFromCb[U]) >> 20);
  if constexpr (F == Format::Rgb24) {
    O[0] = static_cast<uint8_t>(B);
    O[1] = static_cast<uint8_t>(G);
    O[2] = static_cast<uint8_t>(R);
  } else {
    const int W = F == Format::Rgb565 ? ((R >> 3) << 11) | ((G >> 2) << 5) | (B >> 3)
                                      : ((R >> 3) << 10) | ((G >> 3) << 5) | (B >> 3);
    O[0] = static_cast<uint8_t>(W);
    O[1] = static_cast<uint8_t>(W >> 8);
  }
}

// One picture row: Luma (Width samples), chroma rows A and B of each plane
// (B read only when blending), written to O.
template <Format F>
static void convertRow(const uint8_t *Luma, const uint8_t *CbA, const uint8_t *CbB,
                       const uint8_t *CrA, const uint8_t *CrB, bool Blend, int Width, uint8_t *O) {
  const int Pairs = Width / 2, ChromaWidth = (Width + 1) / 2;
  if constexpr (F == Format::Yuyv) {
    packYuyvRow(Luma, CbA, CbB, CrA, CrB, Blend, Width, O);
  } else {
    constexpr int Bytes = F == Format::Rgb24 ? 3 : 2;
    for (int J = 0; J < ChromaWidth; ++J) {
      const int U0 = Blend ? (CbA[J] + CbB[J] + 1) >> 1 : CbA[J];
      const int V0 = Blend ? (CrA[J] + CrB[J] + 1) >> 1 : CrA[J];
      storePixel<F>(O + Bytes * 2 * J, Luma[2 * J], U0, V0);
      if (J == Pairs)
        break;  // an odd width's last pixel
      int U1 = U0, V1 = V0;
      if (J + 1 < ChromaWidth) {
        U1 = Blend ? (CbA[J] + CbB[J] + CbA[J + 1] + CbB[J + 1] + 2) >> 2
                   : (CbA[J] + CbA[J + 1] + 1) >> 1;
        V1 = Blend ? (CrA[J] + CrB[J] + CrA[J + 1] + CrB[J + 1] + 2) >> 2
                   : (CrA[J] + CrA[J + 1] + 1) >> 1;
      }
      storePixel<F>(O + Bytes * (2 * J + 1), Luma[2 * J + 1], U1, V1);
    }
  }
}

template <Format F>
static void convert(Mode M, const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, uint8_t *Dst,
                    int Width, int Rows, int Pitch) {
  if (Width < 1 || Rows < 1)
    return;
  if (Rows < 8)
    M = Mode::Progressive;  // too few rows for two fields of chroma
  const ptrdiff_t ChromaWidth = (Width + 1) / 2;
  const int Pattern = patternRows(M, Rows);
  if (F == Format::Yuyv && M == Mode::Progressive) {
    // Rows 2k and 2k + 1 take chroma row k: packed two at a time.
    for (int R = 0; R + 1 < Rows; R += 2) {
      const uint8_t *Luma = Y + static_cast<ptrdiff_t>(R) * Width;
      uint8_t *Out = Dst + static_cast<ptrdiff_t>(R) * Pitch;
      const ptrdiff_t C = (R / 2) * ChromaWidth;
      packYuyvRowPair(Luma, Luma + Width, Cb + C, Cr + C, Width, Out, Out + Pitch);
    }
    if (Rows & 1) {
      const ptrdiff_t R = Rows - 1, C = (R / 2) * ChromaWidth;
      packYuyvRow(Y + R * Width, Cb + C, Cb + C, Cr + C, Cr + C, false, Width, Dst + R * Pitch);
    }
    return;
  }
  std::vector<uint8_t> Average;
  if (M == Mode::DeInterlaced)
    Average.resize(static_cast<size_t>(Width));
  for (int R = 0; R < Rows; ++R) {
    const uint8_t *Luma = Y + static_cast<ptrdiff_t>(R) * Width;
    if (M == Mode::DeInterlaced && (R & 1)) {
      // Bottom-field rows are rebuilt from the top field's rows around them.
      const uint8_t *Up = Luma - Width;
      if (R == Pattern - 1 || R == Rows - 1) {
        Luma = Up;
      } else {
        const uint8_t *Down = Luma + Width;
        int I = 0;
        for (; I + 8 <= Width; I += 8)
          store8(Average.data() + I, averageUp(load8(Up + I), load8(Down + I)));
        for (; I < Width; ++I)
          Average[static_cast<size_t>(I)] = static_cast<uint8_t>((Up[I] + Down[I] + 1) >> 1);
        Luma = Average.data();
      }
    }
    const ChromaRows C = chromaFor(M, R, Pattern);
    const ptrdiff_t A = C.A * ChromaWidth, B = C.B * ChromaWidth;
    const ptrdiff_t Row = F == Format::Yuyv ? R : Rows - 1 - R;
    convertRow<F>(Luma, Cb + A, Cb + B, Cr + A, Cr + B, C.Blend, Width,
                  Dst + Row * static_cast<ptrdiff_t>(Pitch));
  }
}

#define VDEC_PLAIN_CONVERSION(NAME, MODE, FORMAT)                                          \
  void NAME(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, uint8_t *Dst, int Width, \
            int Rows, int Pitch) {                                                         \
    convert<Format::FORMAT>(Mode::MODE, Y, Cb, Cr, Dst, Width, Rows, Pitch);               \
  }

VDEC_PLAIN_CONVERSION(yuyvProgressive, Progressive, Yuyv)
VDEC_PLAIN_CONVERSION(yuyvInterlaced, Interlaced, Yuyv)
VDEC_PLAIN_CONVERSION(yuyvDeInterlaced, DeInterlaced, Yuyv)
VDEC_PLAIN_CONVERSION(rgb24Progressive, Progressive, Rgb24)
VDEC_PLAIN_CONVERSION(rgb24Interlaced, Interlaced, Rgb24)
VDEC_PLAIN_CONVERSION(rgb24DeInterlaced, DeInterlaced, Rgb24)
VDEC_PLAIN_CONVERSION(rgb565Progressive, Progressive, Rgb565)
VDEC_PLAIN_CONVERSION(rgb565Interlaced, Interlaced, Rgb565)
VDEC_PLAIN_CONVERSION(rgb565DeInterlaced, DeInterlaced, Rgb565)
VDEC_PLAIN_CONVERSION(rgb555Progressive, Progressive, Rgb555)
VDEC_PLAIN_CONVERSION(rgb555Interlaced, Interlaced, Rgb555)
VDEC_PLAIN_CONVERSION(rgb555DeInterlaced, DeInterlaced, Rgb555)

#undef VDEC_PLAIN_CONVERSION

const ConverterRow *converters(int32_t Code) {
  static const ConverterRow Yuyv{2, yuyvProgressive, yuyvDeInterlaced, yuyvInterlaced};
  static const ConverterRow Rgb24{3, rgb24Progressive, rgb24DeInterlaced, rgb24Interlaced};
  static const ConverterRow Rgb565{2, rgb565Progressive, rgb565DeInterlaced, rgb565Interlaced};
  static const ConverterRow Rgb555{2, rgb555Progressive, rgb555DeInterlaced, rgb555Interlaced};
  switch (Code) {
  case 1: return &Yuyv;
  case 3: case 4: return &Rgb24;
  case 5: case 6: return &Rgb565;
  case 7: case 8: return &Rgb555;
  default: return nullptr;
  }
}

}  // namespace vdec::plain

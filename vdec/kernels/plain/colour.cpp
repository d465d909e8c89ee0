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
#include <bit>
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

// Chroma samples blended at a time (the widest picture's row is 2048).
constexpr int kChromaRun = 2048;

static uint8_t clampByte(int32_t V) { return static_cast<uint8_t>(std::clamp(V, 0, 255)); }

// Pairs of pixels into packed YUV: Y0 Cb Y1 Cr, two pairs a 64-bit word
// where the byte order allows it.
static void packPairs(const uint8_t *L, const uint8_t *U, const uint8_t *V, int Pairs,
                      uint8_t *O) {
  int J = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; J + 2 <= Pairs; J += 2) {
      uint32_t Luma;
      std::memcpy(&Luma, L + 2 * J, 4);
      const uint64_t Word = uint64_t{Luma & 0xFF} | uint64_t{U[J]} << 8 |
                            uint64_t{(Luma >> 8) & 0xFF} << 16 | uint64_t{V[J]} << 24 |
                            uint64_t{(Luma >> 16) & 0xFF} << 32 | uint64_t{U[J + 1]} << 40 |
                            uint64_t{Luma >> 24} << 48 | uint64_t{V[J + 1]} << 56;
      std::memcpy(O + 4 * J, &Word, 8);
    }
  }
  for (; J < Pairs; ++J) {
    O[4 * J] = L[2 * J];
    O[4 * J + 1] = U[J];
    O[4 * J + 2] = L[2 * J + 1];
    O[4 * J + 3] = V[J];
  }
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
    // Blended chroma first, eight samples at a time, in runs of at most
    // kChromaRun samples; then the pairs of pixels.
    uint8_t BlendCb[kChromaRun], BlendCr[kChromaRun];
    for (int Start = 0; Start < ChromaWidth; Start += kChromaRun) {
      const int Count = std::min(kChromaRun, ChromaWidth - Start);
      const uint8_t *U = CbA + Start, *V = CrA + Start;
      if (Blend) {
        int J = 0;
        for (; J + 8 <= Count; J += 8) {
          store8(BlendCb + J, averageUp(load8(U + J), load8(CbB + Start + J)));
          store8(BlendCr + J, averageUp(load8(V + J), load8(CrB + Start + J)));
        }
        for (; J < Count; ++J) {
          BlendCb[J] = static_cast<uint8_t>((U[J] + CbB[Start + J] + 1) >> 1);
          BlendCr[J] = static_cast<uint8_t>((V[J] + CrB[Start + J] + 1) >> 1);
        }
        U = BlendCb;
        V = BlendCr;
      }
      const uint8_t *L = Luma + 2 * Start;
      uint8_t *Out = O + 4 * Start;
      const int RunPairs = std::min(Count, Pairs - Start);
      packPairs(L, U, V, RunPairs, Out);
      if (RunPairs < Count) {
        // An odd width's last pixel: luma and Cb only.
        Out[4 * RunPairs] = L[2 * RunPairs];
        Out[4 * RunPairs + 1] = U[RunPairs];
      }
    }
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

// The output routines of the routine table, in plain C++. Each routine is a
// loop over output rows; a row is fully described by the luma row(s) it
// shows and, per chroma plane, the chroma row(s) and weights it blends
// (the vertical rules below). The frame and the macroblock routines share
// the row converters, so a picture converted macroblock by macroblock is
// identical to the same picture converted as a frame.
#include "recoder/decoder/output_routines.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "recoder/decoder/chroma_blend.h"
#include "recoder/decoder/colour_kernels.h"
#include "recoder/decoder/cpu_features.h"
#include "recoder/decoder/dsp.h"

namespace mvdec {

// ---------------------------------------------------------------------------
// Colour conversion of one pixel (ITU-R BT.601 studio range, fixed point
// times 8192; each product keeps the high half of a signed 16 x 16 multiply).

namespace {
constexpr int kLumaGain = 9535;  // 1.164 * 8192
constexpr int kCrToR = 13074;    // 1.596 * 8192
constexpr int kCbToG = -3203;    // -0.391 * 8192
constexpr int kCrToG = -6660;    // -0.813 * 8192
constexpr int kCbToB = 16531;    // 2.018 * 8192
}  // namespace

static inline int mulHigh(int A, int K) { return (A * K) >> 16; }
static inline uint8_t sat8(int V) { return static_cast<uint8_t>(std::clamp(V, 0, 255)); }

Rgb convertPixel(int Y, int Cb, int Cr) {
  int L = mulHigh(std::max(Y - 16, 0) * 64, kLumaGain) + 4;  // luma in eighths, plus rounding
  int CbS = (Cb - 128) * 64, CrS = (Cr - 128) * 64;
  int R = (L + mulHigh(CrS, kCrToR)) >> 3;
  int G = (L + mulHigh(CbS, kCbToG) + mulHigh(CrS, kCrToG)) >> 3;
  int B = (L + mulHigh(CbS, kCbToB)) >> 3;
  return Rgb{sat8(R), sat8(G), sat8(B)};
}

// ---------------------------------------------------------------------------
// Vertical chroma rules. A row blends chroma row A and row B with weights
// WA : WB; WB = 0 takes row A alone.

namespace {
struct VRows {
  int A, B, WA, WB;
};
enum class Rule { Nearest, ProgressiveExact, InterlacedExact, Interlaced, DeInterlaced };

inline VRows single(int A) { return VRows{A, A, 1, 0}; }
inline VRows pair(int A, int B, int WA, int WB, int Count) {
  return B < Count ? VRows{A, B, WA, WB} : single(A);
}
}  // namespace

// Chroma rows for output row Y of a picture whose chroma has Count rows.
static VRows chromaRows(Rule R, int Y, int Count) {
  switch (R) {
  case Rule::Nearest:
    return single(Y / 2);
  case Rule::ProgressiveExact: {
    if (Y == 0)
      return single(0);
    int J = (Y - 1) / 2;
    if (J + 1 >= Count)
      return single(Count - 1);
    return (Y & 1) ? VRows{J, J + 1, 3, 1} : VRows{J, J + 1, 1, 3};
  }
  case Rule::InterlacedExact: {
    int F = Y & 1, K = Y >> 1;
    int FieldRows = (Count - F + 1) / 2;  // rows 2m + F below Count
    if (K == 0)
      return single(F);
    int M = (K - 1) / 2;
    if (M + 1 >= FieldRows)
      return single(2 * (FieldRows - 1) + F);
    int A = 2 * M + F, B = 2 * (M + 1) + F;
    if (F == 0)
      return (K & 1) ? VRows{A, B, 5, 3} : VRows{A, B, 1, 7};
    return (K & 1) ? VRows{A, B, 7, 1} : VRows{A, B, 3, 5};
  }
  case Rule::Interlaced: {
    int F = Y & 1, K = Y >> 1;
    auto Field = [F](int M) { return 2 * M + F; };
    if (F == 0) {
      if (!(K & 1))
        return single(Field(K / 2));
      return pair(Field((K - 1) / 2), Field((K + 1) / 2), 1, 1, Count);
    }
    if (K == 0)
      return single(Field(0));
    if (K & 1)
      return single(Field((K - 1) / 2));
    return pair(Field(K / 2 - 1), Field(K / 2), 1, 1, Count);
  }
  case Rule::DeInterlaced: {
    int P = Y / 2;
    if (!(P & 1))
      return single(P);
    return pair(P - 1, P + 1, 1, 1, Count);
  }
  }
  return single(0);
}

// Luma rows for output row Y: the decoded row, or for de-interlaced odd rows
// the rounded-up average of the rows around it (the last row repeats the row
// above it).
static VRows lumaRows(Rule R, int Y, int Height) {
  if (R != Rule::DeInterlaced || !(Y & 1))
    return single(Y);
  if (Y + 1 >= Height)
    return single(Y - 1);
  return VRows{Y - 1, Y + 1, 1, 1};
}

// ---------------------------------------------------------------------------
// Blending in the two sets.

// The blends themselves are in chroma_blend.h, shared with the kernels.
template <RoutineSet S>
constexpr bool kByteAverage = S == RoutineSet::ByteAverage;

// ---------------------------------------------------------------------------
// Row converters. A row source gives pointers to the luma and chroma rows.

namespace {
struct RowSource {
  const uint8_t *YA, *YB;  // YB null: YA alone
  const uint8_t *CbA, *CbB, *CrA, *CrB;
  int WA, WB;              // chroma weights (WB 0: A alone)
};

}  // namespace

// Rows are converted in segments of at most this many pixels, so the
// up-sampled chroma fits on the stack.
constexpr int kSegment = 1024;

// The luma of a row: the decoded row, or the average of two rows.
template <class K>
static const uint8_t *lumaRow(const RowSource &Src, int X0, int Count, uint8_t *Tmp) {
  if (!Src.YB)
    return Src.YA + X0;
  K::average(Tmp, Src.YA + X0, Src.YB + X0, Count);
  return Tmp;
}

template <RoutineSet S, class Pack, class K>
static void rgbRow(const RowSource &Src, int Width, uint8_t *Dst) {
  const int Columns = std::max(Width / 2, 1);
  const ChromaRows CbRows{Src.CbA, Src.CbB, Src.WA, Src.WB, Columns};
  const ChromaRows CrRows{Src.CrA, Src.CrB, Src.WA, Src.WB, Columns};
  alignas(16) uint8_t Luma[kSegment], Cb[kSegment], Cr[kSegment];
  const int Done = K::template upsampleConvert<Pack, kByteAverage<S>>(Src.YA, Src.YB, CbRows, CrRows, Width, Dst);
  for (int X0 = Done; X0 < Width; X0 += kSegment) {
    int Count = std::min(kSegment, Width - X0);
    K::template upsample<kByteAverage<S>>(CbRows, X0, Count, Cb);
    K::template upsample<kByteAverage<S>>(CrRows, X0, Count, Cr);
    K::template convert<Pack>(lumaRow<K>(Src, X0, Count, Luma), Cb, Cr, Count, Dst + X0 * Pack::Bytes);
  }
}

// Packed YUV keeps one chroma sample per pixel pair: the vertical value of the
// column (only 1:1 pairs occur, which both sets round alike).
template <class K>
static void yuy2Row(const RowSource &Src, int Width, uint8_t *Dst) {
  // The rules' blends are all 1:1 (rounded-up averages), which one pass
  // forms as it interleaves.
  if (Src.WB == 0 || (Src.WA == 1 && Src.WB == 1)) {
    const bool Pair = Src.WB != 0;
    K::yuy2Blend(Src.YA, Src.YB, Src.CbA, Pair ? Src.CbB : nullptr, Src.CrA, Pair ? Src.CrB : nullptr, Width, Dst);
    return;
  }
  alignas(16) uint8_t Luma[kSegment], Cb[kSegment / 2], Cr[kSegment / 2];
  for (int X0 = 0; X0 < Width; X0 += kSegment) {
    int Count = std::min(kSegment, Width - X0) & ~1;
    const uint8_t *CbRow = Src.CbA + X0 / 2, *CrRow = Src.CrA + X0 / 2;
    if (Src.WB) {
      if (Src.WA == 1 && Src.WB == 1) {
        K::average(Cb, Src.CbA + X0 / 2, Src.CbB + X0 / 2, Count / 2);
        K::average(Cr, Src.CrA + X0 / 2, Src.CrB + X0 / 2, Count / 2);
      } else {
        for (int I = 0; I < Count / 2; ++I) {
          Cb[I] = uint8_t(blendEven<false>(Src.CbA[X0 / 2 + I], Src.CbB[X0 / 2 + I], Src.WA, Src.WB));
          Cr[I] = uint8_t(blendEven<false>(Src.CrA[X0 / 2 + I], Src.CrB[X0 / 2 + I], Src.WA, Src.WB));
        }
      }
      CbRow = Cb;
      CrRow = Cr;
    }
    K::yuy2(lumaRow<K>(Src, X0, Count, Luma), CbRow, CrRow, Count, Dst + 2 * X0);
  }
}

// ---------------------------------------------------------------------------
// Frame routines.

static constexpr bool isProgressive(Rule R) { return R == Rule::Nearest || R == Rule::ProgressiveExact; }

// Progressive routines convert rows in pairs, the others in groups of four;
// rows after the last complete group are left as they were.
static int convertedRows(Rule R, int Height) {
  if (Height <= 0)
    return 0;
  return isProgressive(R) ? (Height & ~1) : (Height & ~3);
}

static RowSource frameRowSource(Rule R, int Y, int Height, int ChromaCount, const uint8_t *Yp, const uint8_t *Cb,
                                const uint8_t *Cr, ptrdiff_t YStride) {
  ptrdiff_t CStride = YStride / 2;
  VRows L = lumaRows(R, Y, Height);
  VRows C = chromaRows(R, Y, ChromaCount);
  RowSource Src;
  Src.YA = Yp + L.A * YStride;
  Src.YB = L.WB ? Yp + L.B * YStride : nullptr;
  Src.CbA = Cb + C.A * CStride;
  Src.CbB = Cb + C.B * CStride;
  Src.CrA = Cr + C.A * CStride;
  Src.CrB = Cr + C.B * CStride;
  Src.WA = C.WA;
  Src.WB = C.WB;
  return Src;
}

template <RoutineSet S, class Pack, Rule R, class K>
static void rgbFrame(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, uint8_t *Dst, int Width,
                     int Height, ptrdiff_t Pitch, ptrdiff_t YStride) {
  int Rows = convertedRows(R, Height);
  uint8_t *Out = Dst + static_cast<ptrdiff_t>(Height - 1) * Pitch;
  for (int Row = 0; Row < Rows; ++Row, Out -= Pitch)
    rgbRow<S, Pack, K>(frameRowSource(R, Row, Height, Height / 2, Y, Cb, Cr, YStride), Width, Out);
}

template <Rule R, class K>
static void yuy2Frame(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, uint8_t *Dst, int Width,
                      int Height, ptrdiff_t Pitch, ptrdiff_t YStride) {
  int Rows = convertedRows(R, Height);
  uint8_t *Out = Dst;
  for (int Row = 0; Row < Rows; ++Row, Out += Pitch)
    yuy2Row<K>(frameRowSource(R, Row, Height, Height / 2, Y, Cb, Cr, YStride), Width, Out);
}

template <class K>
static void yuy2FrameInterlaced(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, uint8_t *Dst,
                                int Width, int Height, ptrdiff_t Pitch, ptrdiff_t YStride, uint8_t *Scratch) {
  (void)Scratch;  // the rows are formed on the fly
  yuy2Frame<Rule::Interlaced, K>(Y, Cb, Cr, Dst, Width, Height, Pitch, YStride);
}

// Rows First to Last - 1 as the frame routine (rows before its last whole
// group) and the tail routine (the rows after) write them: the same row
// converters with the vertical rules of the whole picture. A picture of odd
// height has one more chroma row than Height / 2 (the coded picture's),
// which only the tail's rows take.
template <RoutineSet S, class Pack, Rule R, class K>
static void rgbRows(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, uint8_t *Dst, int Width, int Height,
                    ptrdiff_t Pitch, ptrdiff_t YStride, int First, int Last) {
  const int Whole = convertedRows(R, Height);
  for (int Row = First; Row < Last; ++Row)
    rgbRow<S, Pack, K>(frameRowSource(R, Row, Height, Row < Whole ? Height / 2 : (Height + 1) / 2, Y, Cb, Cr, YStride),
                       Width, Dst + static_cast<ptrdiff_t>(Height - 1 - Row) * Pitch);
}

template <Rule R, class K>
static void yuy2Rows(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, uint8_t *Dst, int Width, int Height,
                     ptrdiff_t Pitch, ptrdiff_t YStride, int First, int Last) {
  const int Whole = convertedRows(R, Height);
  for (int Row = First; Row < Last; ++Row)
    yuy2Row<K>(frameRowSource(R, Row, Height, Row < Whole ? Height / 2 : (Height + 1) / 2, Y, Cb, Cr, YStride), Width,
               Dst + static_cast<ptrdiff_t>(Row) * Pitch);
}

// The rule of each format and mode, as the routine table's frame routines
// use them; Whole: the rows of the frame routine are left out.
template <RoutineSet S, class K>
static void convertRows(OutputKind Kind, ScanMode Mode, const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr,
                        uint8_t *Dst, int Width, int Height, ptrdiff_t Pitch, ptrdiff_t YStride, int First, int Last,
                        bool TailOnly) {
  if (Width <= 0 || Height <= 0)
    return;
  const bool Prog = Mode == ScanMode::Progressive, Deint = Mode == ScanMode::DeInterlaced;
  auto range = [&](Rule R) {
    if (TailOnly) {
      First = convertedRows(R, Height);
      Last = Height;
    }
    First = std::max(First, 0);
    Last = std::min(Last, Height);
  };
  auto rgb = [&](auto Pack, bool Exact) {
    using P = decltype(Pack);
    if (Prog) {
      if (Exact) {
        range(Rule::ProgressiveExact);
        return rgbRows<S, P, Rule::ProgressiveExact, K>(Y, Cb, Cr, Dst, Width, Height, Pitch, YStride, First, Last);
      }
      range(Rule::Nearest);
      return rgbRows<S, P, Rule::Nearest, K>(Y, Cb, Cr, Dst, Width, Height, Pitch, YStride, First, Last);
    }
    if (Deint) {
      range(Rule::DeInterlaced);
      return rgbRows<S, P, Rule::DeInterlaced, K>(Y, Cb, Cr, Dst, Width, Height, Pitch, YStride, First, Last);
    }
    if (Exact) {
      range(Rule::InterlacedExact);
      return rgbRows<S, P, Rule::InterlacedExact, K>(Y, Cb, Cr, Dst, Width, Height, Pitch, YStride, First, Last);
    }
    range(Rule::Interlaced);
    return rgbRows<S, P, Rule::Interlaced, K>(Y, Cb, Cr, Dst, Width, Height, Pitch, YStride, First, Last);
  };
  switch (Kind) {
  case OutputKind::Yuy2:
    if (Prog) {
      range(Rule::Nearest);
      return yuy2Rows<Rule::Nearest, K>(Y, Cb, Cr, Dst, Width, Height, Pitch, YStride, First, Last);
    }
    if (Deint) {
      range(Rule::DeInterlaced);
      return yuy2Rows<Rule::DeInterlaced, K>(Y, Cb, Cr, Dst, Width, Height, Pitch, YStride, First, Last);
    }
    range(Rule::Interlaced);
    return yuy2Rows<Rule::Interlaced, K>(Y, Cb, Cr, Dst, Width, Height, Pitch, YStride, First, Last);
  case OutputKind::Rgb24: return rgb(Pack24{}, true);
  case OutputKind::Rgb565: return rgb(Pack565{}, false);
  case OutputKind::Rgb555: return rgb(Pack555{}, false);
  // The 32-bit formats have only their progressive routine.
  case OutputKind::Rgb32:
    range(Rule::ProgressiveExact);
    return rgbRows<S, Pack32, Rule::ProgressiveExact, K>(Y, Cb, Cr, Dst, Width, Height, Pitch, YStride, First, Last);
  case OutputKind::Rgb32R:
    range(Rule::ProgressiveExact);
    return rgbRows<S, Pack32R, Rule::ProgressiveExact, K>(Y, Cb, Cr, Dst, Width, Height, Pitch, YStride, First, Last);
  }
}

template <RoutineSet S, class K>
static void convertTail(OutputKind Kind, ScanMode Mode, const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr,
                        uint8_t *Dst, int Width, int Height, ptrdiff_t Pitch, ptrdiff_t YStride) {
  convertRows<S, K>(Kind, Mode, Y, Cb, Cr, Dst, Width, Height, Pitch, YStride, 0, 0, true);
}

template <RoutineSet S, class K>
static void convertBand(OutputKind Kind, ScanMode Mode, const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr,
                        uint8_t *Dst, int Width, int Height, ptrdiff_t Pitch, ptrdiff_t YStride, int First, int Last) {
  convertRows<S, K>(Kind, Mode, Y, Cb, Cr, Dst, Width, Height, Pitch, YStride, First, Last, false);
}

// ---------------------------------------------------------------------------
// Macroblock routines (packed YUV, for B pictures output straight from
// reconstruction).

template <class K>
static void yuy2Progressive16x16(uint8_t *Dst, const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr,
                                 ptrdiff_t Pitch) {
  if constexpr (K::kMbBody) {
    K::template yuy2MbBody<MbRule::Progressive>(Y, Cb, Cr, nullptr, nullptr, Dst, Pitch);
    return;
  }
  for (int R = 0; R < 16; ++R, Dst += Pitch)
    K::yuy2Mb(Y + 16 * R, nullptr, Cb + 8 * (R / 2), nullptr, Cr + 8 * (R / 2), nullptr, Dst);
}

// The interlaced and de-interlaced rules within one macroblock, row by row:
// the luma row (or two to average) and the chroma row (or two to average),
// in the macroblock's own rows. Index -1 is chroma row 7 of the macroblock
// above (kept in the line buffer); a row that needs the macroblock below
// (-2) is written by that macroblock's call.
namespace {
struct MbRowRule {
  int8_t LumaA, LumaB, ChromaA, ChromaB;  // B < 0: A alone (chroma -1 excepted: a row above)
};
constexpr int8_t kNone = -9;
constexpr int8_t kAbove = -1;
constexpr int8_t kDeferred = -2;

// Interlaced: a top-field row 4g + 2 mixes its field's chroma rows around
// it; a bottom-field row 4g + 1 likewise; the others take one row. Row 14
// needs chroma row 0 of the macroblock below.
constexpr MbRowRule kInterlacedRows[16] = {
    {0, kNone, 0, kNone},      {1, kNone, kAbove, 1}, {2, kNone, 0, 2},  {3, kNone, 1, kNone},
    {4, kNone, 2, kNone},      {5, kNone, 1, 3},      {6, kNone, 2, 4},  {7, kNone, 3, kNone},
    {8, kNone, 4, kNone},      {9, kNone, 3, 5},      {10, kNone, 4, 6}, {11, kNone, 5, kNone},
    {12, kNone, 6, kNone},     {13, kNone, 5, 7},     {kDeferred, kNone, kDeferred, kNone},
    {15, kNone, 7, kNone},
};
// De-interlaced: the top field alone; odd rows average the luma rows around
// them, and rows 4g + 2, 4g + 3 mix chroma rows 2g and 2g + 2. Rows 14 and
// 15 need row 0 of the macroblock below.
constexpr MbRowRule kDeInterlacedRows[16] = {
    {0, kNone, 0, kNone},  {0, 2, 0, kNone},   {2, kNone, 0, 2},   {2, 4, 0, 2},
    {4, kNone, 2, kNone},  {4, 6, 2, kNone},   {6, kNone, 2, 4},   {6, 8, 2, 4},
    {8, kNone, 4, kNone},  {8, 10, 4, kNone},  {10, kNone, 4, 6},  {10, 12, 4, 6},
    {12, kNone, 6, kNone}, {12, 14, 6, kNone}, {kDeferred, kNone, kDeferred, kNone},
    {kDeferred, kNone, kDeferred, kNone},
};
}  // namespace

// Line-buffer layout of the deferred macroblock routines: 48 bytes per
// macroblock of the row above, at 3 * X: its luma row 14, then its chroma rows
// 6 and 7 of Cb, then those of Cr. 3 x width bytes in all, whatever the pitch.
template <bool Interlaced, class K>
static void yuy2Deferred16x16(uint8_t *Dst, const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr,
                              ptrdiff_t Pitch, int X, int Yp, uint8_t *LineBuf, int LastRowY) {
  if constexpr (K::kMbBody) {
    return K::template yuy2MbDeferred<Interlaced ? MbRule::Interlaced : MbRule::DeInterlaced>(Dst, Y, Cb, Cr, Pitch, X,
                                                                                             Yp, LineBuf, LastRowY);
  }
  uint8_t *SavedY = LineBuf + 3 * X;
  uint8_t *SavedCb = SavedY + 16, *SavedCr = SavedY + 32;
  constexpr const MbRowRule *Rules = Interlaced ? kInterlacedRows : kDeInterlacedRows;
  const bool First = Yp == 0, Last = Yp == LastRowY;

  // The rows of the macroblock above that waited for this one: row 14 (and
  // for de-interlacing row 15) with chroma mixed from its row 6 and this
  // macroblock's row 0.
  if (!First) {
    K::yuy2Mb(SavedY, nullptr, SavedCb, Cb, SavedCr, Cr, Dst - 2 * Pitch);
    if (!Interlaced)
      K::yuy2Mb(SavedY, Y, SavedCb, Cb, SavedCr, Cr, Dst - Pitch);
  }
  // Unrolled, each row's rule is a constant and its branches fold away.
#pragma GCC unroll 16
  for (int R = 0; R < 16; ++R) {
    const MbRowRule &Rule = Rules[R];
    if (Rule.LumaA == kDeferred)
      continue;
    const uint8_t *YA = Y + 16 * Rule.LumaA;
    const uint8_t *YB = Rule.LumaB >= 0 ? Y + 16 * Rule.LumaB : nullptr;
    const uint8_t *CbA, *CrA, *CbB = nullptr, *CrB = nullptr;
    if (Rule.ChromaA == kAbove) {
      // Row 1 of the picture's first macroblock row has no field row above.
      CbA = First ? Cb + 8 : SavedCb + 8;
      CrA = First ? Cr + 8 : SavedCr + 8;
      if (!First) {
        CbB = Cb + 8 * Rule.ChromaB;
        CrB = Cr + 8 * Rule.ChromaB;
      }
    } else {
      CbA = Cb + 8 * Rule.ChromaA;
      CrA = Cr + 8 * Rule.ChromaA;
      if (Rule.ChromaB >= 0) {
        CbB = Cb + 8 * Rule.ChromaB;
        CrB = Cr + 8 * Rule.ChromaB;
      }
    }
    K::yuy2Mb(YA, YB, CbA, CbB, CrA, CrB, Dst + R * Pitch);
  }
  if (Last) {
    // No macroblock below: its rows repeat the last of their field.
    K::yuy2Mb(Y + 16 * 14, nullptr, Cb + 8 * 6, nullptr, Cr + 8 * 6, nullptr, Dst + 14 * Pitch);
    if (!Interlaced)
      K::yuy2Mb(Y + 16 * 14, nullptr, Cb + 8 * 6, nullptr, Cr + 8 * 6, nullptr, Dst + 15 * Pitch);
    return;
  }
  std::memcpy(SavedY, Y + 16 * 14, 16);
  std::memcpy(SavedCb, Cb + 8 * 6, 16);
  std::memcpy(SavedCr, Cr + 8 * 6, 16);
}

// ---------------------------------------------------------------------------
// Row scalers.

void scale_row_2to1(uint8_t *Dst, const uint8_t *Src, int Count) {
  for (int I = 0; I < Count; ++I)
    Dst[I] = static_cast<uint8_t>((Src[2 * I] + Src[2 * I + 1] + 1) >> 1);
}

void scale_row_4to3(uint8_t *Dst, const uint8_t *Src, int Count) {
  for (int I = 0; I < Count; ++I) {
    const uint8_t *G = Src + 4 * (I / 3);
    switch (I % 3) {
    case 0: Dst[I] = G[0]; break;
    case 1: Dst[I] = static_cast<uint8_t>((171 * G[1] + 85 * G[2]) >> 8); break;
    default: Dst[I] = static_cast<uint8_t>((85 * G[2] + 171 * G[3]) >> 8); break;
    }
  }
}

// ---------------------------------------------------------------------------
// The tables.

template <RoutineSet S, class K>
static constexpr RoutineTable makeSet() {
  RoutineTable T{};
  T.mccomb = mccomb_c;
  T.scaleRow4to3 = scale_row_4to3;
  T.scaleRow2to1 = K::scale2to1;
  T.yuy2DeInterlaced = yuy2Frame<Rule::DeInterlaced, K>;
  T.yuy2Interlaced = yuy2FrameInterlaced<K>;
  T.yuy2DeInterlaced16x16 = yuy2Deferred16x16<false, K>;
  T.yuy2Progressive = yuy2Frame<Rule::Nearest, K>;
  T.rgb32rProgressiveExact = rgbFrame<S, Pack32R, Rule::ProgressiveExact, K>;
  T.rgb24ProgressiveExact = rgbFrame<S, Pack24, Rule::ProgressiveExact, K>;
  T.yuy2Progressive16x16 = yuy2Progressive16x16<K>;
  T.rgb24DeInterlaced = rgbFrame<S, Pack24, Rule::DeInterlaced, K>;
  T.rgb555Progressive = rgbFrame<S, Pack555, Rule::Nearest, K>;
  T.rgb555DeInterlaced = rgbFrame<S, Pack555, Rule::DeInterlaced, K>;
  T.rgb565Interlaced = rgbFrame<S, Pack565, Rule::Interlaced, K>;
  T.rgb555Interlaced = rgbFrame<S, Pack555, Rule::Interlaced, K>;
  T.rgb565Progressive = rgbFrame<S, Pack565, Rule::Nearest, K>;
  T.yuy2Interlaced16x16 = yuy2Deferred16x16<true, K>;
  T.rgb565DeInterlaced = rgbFrame<S, Pack565, Rule::DeInterlaced, K>;
  T.rgb24InterlacedExact = rgbFrame<S, Pack24, Rule::InterlacedExact, K>;
  T.rgb32ProgressiveExact = rgbFrame<S, Pack32, Rule::ProgressiveExact, K>;
  T.convertTail = convertTail<S, K>;
  return T;
}

static const RoutineTable kPlainSets[2] = {makeSet<RoutineSet::Weighted, PlainKernels>(),
                                           makeSet<RoutineSet::ByteAverage, PlainKernels>()};
#if defined(__x86_64__)
static const RoutineTable kSse2Sets[2] = {makeSet<RoutineSet::Weighted, Sse2Kernels>(),
                                          makeSet<RoutineSet::ByteAverage, Sse2Kernels>()};
static const RoutineTable kAvx2Sets[2] = {makeSet<RoutineSet::Weighted, Avx2Kernels>(),
                                          makeSet<RoutineSet::ByteAverage, Avx2Kernels>()};
#endif

// The band routines beside the tables, in the same order.
static constexpr BandRoutine kPlainBands[2] = {convertBand<RoutineSet::Weighted, PlainKernels>,
                                               convertBand<RoutineSet::ByteAverage, PlainKernels>};
#if defined(__x86_64__)
static constexpr BandRoutine kSse2Bands[2] = {convertBand<RoutineSet::Weighted, Sse2Kernels>,
                                              convertBand<RoutineSet::ByteAverage, Sse2Kernels>};
static constexpr BandRoutine kAvx2Bands[2] = {convertBand<RoutineSet::Weighted, Avx2Kernels>,
                                              convertBand<RoutineSet::ByteAverage, Avx2Kernels>};
#endif

BandRoutine bandRoutine(const RoutineTable &T) {
  for (int I = 0; I < 2; ++I) {
    if (&T == &kPlainSets[I])
      return kPlainBands[I];
#if defined(__x86_64__)
    if (&T == &kSse2Sets[I])
      return kSse2Bands[I];
    if (&T == &kAvx2Sets[I])
      return kAvx2Bands[I];
#endif
  }
  return nullptr;
}

const RoutineTable &routineSet(RoutineSet Set, SimdLevel Level) {
  int I = Set == RoutineSet::Weighted ? 0 : 1;
#if defined(__x86_64__)
  if (Level >= SimdLevel::Avx2)
    return kAvx2Sets[I];
  if (Level >= SimdLevel::Sse2)
    return kSse2Sets[I];
#else
  (void)Level;
#endif
  return kPlainSets[I];
}

static std::atomic<const RoutineTable *> CurrentTable{nullptr};

void fillRoutineTable(uint32_t CpuFlags, SimdLevel Level) {
  const RoutineTable *Table =
      &routineSet((CpuFlags & CPU_INTEGER_SSE) ? RoutineSet::ByteAverage : RoutineSet::Weighted, Level);
  CurrentTable.store(Table, std::memory_order_release);
}

const RoutineTable *routineTable() { return CurrentTable.load(std::memory_order_acquire); }

}  // namespace mvdec

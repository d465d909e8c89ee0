// The fixed-point 8 x 8 inverse DCT of vdecpen: columns, then rows, each a
// butterfly with the constants of the 8-point transform in units of 1/4096
// (5793 ~ 4096 sqrt 2; 5352 and 2217 the even rotation, with 5351 on the
// second product; 3406, 1130, 5681 and 4017, 3218, 4816 the two odd
// rotations). Columns take their inputs x 64 (rows 0 and 4) or x 16 and
// round their rotations to 1/1024; rows round to 1/4096 and the samples are
// (s + 256) >> 9, the orthonormal transform within 1.
//
// Sums are formed in 64 bits: coefficients far outside what a conforming
// stream can give (samples hundreds outside 0..255) then still have a
// defined result, which the output limits.
#include "vdec/kernels/plain/plain.h"

#include <algorithm>
#include <bit>

#include "vdec/kernels/plain/bytes.h"

namespace vdec::plain {

// Entry (v, u): the row pass's sum for row v, column u, of a lone +1 at
// row 7, column 7 (the tests derive it from the passes themselves).
const int8_t kCornerTable[8][8] = {
    {5, -14, 21, -25, 25, -21, 14, -5},      {-14, 39, -59, 69, -69, 59, -39, 14},
    {21, -59, 88, -104, 104, -88, 59, -21},  {-25, 70, -105, 123, -123, 105, -70, 25},
    {25, -70, 105, -123, 123, -105, 70, -25}, {-21, 59, -88, 104, -104, 88, -59, 21},
    {14, -39, 59, -69, 69, -59, 39, -14},    {-5, 14, -21, 25, -25, 21, -14, 5},
};

// One 1-D pass over X[0..7] (already scaled), rotations rounded to 1/2^Shift.
// Without High, X[4..7] are known to be zero and are not read: the pass is
// the same arithmetic with those terms folded away.
template <int Shift, bool High = true>
[[gnu::always_inline]] static inline void pass(const int64_t X[8], int64_t Out[8]) {
  constexpr int64_t Round = int64_t{1} << (Shift - 1);
  const int64_t X4 = High ? X[4] : 0, X5 = High ? X[5] : 0;
  const int64_t X6 = High ? X[6] : 0, X7 = High ? X[7] : 0;
  const int64_t T3 = (5793 * X[3] + 2048) >> 12, T5 = (5793 * X5 + 2048) >> 12;
  const int64_t E2 = (5352 * X[2] + 2217 * X6 + Round) >> Shift;
  const int64_t E3 = (2217 * X[2] - 5351 * X6 + Round) >> Shift;
  const int64_t A0 = X[0] + X4 + E2, A3 = X[0] + X4 - E2;
  const int64_t A1 = X[0] - X4 + E3, A2 = X[0] - X4 - E3;
  const int64_t P = X[1] + X7, Q = X[1] - X7;
  const int64_t A = P + T3, C = P - T3, B = Q + T5, D = Q - T5;
  const int64_t O0 = (3406 * (A + B) - 1130 * B + Round) >> Shift;
  const int64_t O3 = (3406 * (A + B) - 5681 * A + Round) >> Shift;
  const int64_t O1 = (4017 * (C + D) - 3218 * C + Round) >> Shift;
  const int64_t O2 = (4017 * (C + D) - 4816 * D + Round) >> Shift;
  Out[0] = A0 + O0;
  Out[1] = A1 + O1;
  Out[2] = A2 + O2;
  Out[3] = A3 + O3;
  Out[4] = A3 - O3;
  Out[5] = A2 - O2;
  Out[6] = A1 - O1;
  Out[7] = A0 - O0;
}

static int64_t clampInt32(int64_t V) { return std::clamp<int64_t>(V, INT32_MIN, INT32_MAX); }

// Which rows and columns hold a coefficient: bit v of Rows, bit u of
// Columns; Column7, whether column 7 holds one above position 63, is only
// read where position 63 holds +1.
struct Occupancy {
  unsigned Rows = 0, Columns = 0;
  bool Column7 = false;
};

static Occupancy occupancy(const int32_t *Block) {
  Occupancy O;
  int32_t Column[8] = {};
  for (int V = 0; V < 8; ++V) {
    const int32_t *Row = Block + 8 * V;
    int32_t Any = 0;
    for (int U = 0; U < 8; ++U) {
      Any |= Row[U];
      Column[U] |= Row[U];
    }
    if (Any)
      O.Rows |= 1u << V;
    if (V == 6)
      O.Column7 = Column[7] != 0;
  }
  for (int U = 0; U < 8; ++U)
    if (Column[U])
      O.Columns |= 1u << U;
  return O;
}

// The occupancy the block layer gathered as it stored the coefficients
// (rows in bits 0-7, columns in bits 8-15; a superset of the occupied ones,
// but for a lone +1 at position 63, which may leave column 7 out). Column 7
// is searched only where the mask marks it and position 63 holds +1:
// mismatch control's +1 into an empty column leaves it unmarked.
static Occupancy occupancy(const int32_t *Block, uint16_t Mask) {
  Occupancy O;
  O.Rows = Mask & 0xFF;
  O.Columns = Mask >> 8;
  if ((O.Columns & 0x80) && Block[63] == 1)
    for (int V = 0; V < 7; ++V)
      O.Column7 = O.Column7 || Block[8 * V + 7] != 0;
  return O;
}

// The column pass of column U. High: rows 4-7 may hold a coefficient.
template <bool High>
static void columnPass(int32_t *Block, int U) {
  int32_t Rest = Block[8 + U] | Block[16 + U] | Block[24 + U];
  if (High)
    Rest |= Block[32 + U] | Block[40 + U] | Block[48 + U] | Block[56 + U];
  if (Rest == 0) {
    // Only the first row: every rotation of the pass rounds a zero to zero,
    // so each sample is the scaled coefficient itself.
    const int32_t V = static_cast<int32_t>(clampInt32(int64_t{Block[U]} * 64));
    for (int R = 0; R < 8; ++R)
      Block[8 * R + U] = V;
    return;
  }
  int64_t X[8], Out[8];
#pragma GCC unroll 8
  for (int V = 0; V < (High ? 8 : 4); ++V)
    X[V] = int64_t{Block[8 * V + U]} * (V == 0 || V == 4 ? 64 : 16);
  pass<10, High>(X, Out);
  // Each output is limited to 32 bits only when one of them needs it:
  // X + 2^31 of an output that fits has nothing above its lowest 32 bits.
  uint64_t Wide = 0;
#pragma GCC unroll 8
  for (int V = 0; V < 8; ++V)
    Wide |= static_cast<uint64_t>(Out[V]) + 0x80000000u;
  if (Wide >> 32)
    for (int V = 0; V < 8; ++V)
      Out[V] = clampInt32(Out[V]);
#pragma GCC unroll 8
  for (int V = 0; V < 8; ++V)
    Block[8 * V + U] = static_cast<int32_t>(Out[V]);
}

// Transforms the columns in place; true when the lone +1 at position 63 was
// taken out for the corner table. Columns is set to the columns that hold a
// value afterwards (a transformed column fills every row).
static bool transformColumns(int32_t *Block, const Occupancy &O, unsigned &Columns) {
  Columns = O.Columns;
  const bool Corner = Block[63] == 1 && !O.Column7;
  if (Corner) {
    Block[63] = 0;
    Columns &= 0x7F;
  }
  auto Each = [&](auto Pass) {
    for (unsigned Rest = Columns; Rest; Rest &= Rest - 1)
      Pass(Block, __builtin_ctz(Rest));
  };
  if (O.Rows & 0xF0)
    Each(columnPass<true>);
  else
    Each(columnPass<false>);
  return Corner;
}

static uint8_t toByte(int64_t V) { return static_cast<uint8_t>(std::clamp<int64_t>(V, 0, 255)); }

// The rounding of a sample, (s + 256) >> 9, taken into the row pass's sums
// at the start: every output of a pass holds its input 0 once, added, and
// nothing else depends on it, so input 0 plus 256 gives every sum plus 256.
constexpr int64_t kRowBias = 256;

// Where the transform goes: stored, or added to the prediction rows found
// at Offset(v) from Pred. A prediction sample plus the residual limited to
// -256..255 is limited to 0..255 just as the unlimited sum is, so the
// residual is added as it comes.
template <bool Add, class RowOffset>
struct Writer {
  uint8_t *Dst;
  ptrdiff_t Stride;
  const uint8_t *Pred;
  RowOffset Offset;

  // The row's samples are limited one by one only when one of them is
  // outside 0..255 (their OR then has a bit above the lowest eight); the
  // common row, all inside, is gathered into one word and stored at once.
  // S holds the sums with the samples' rounding, kRowBias, already in.
  void row(int V, const int64_t S[8]) const {
    uint8_t *D = Dst + V * Stride;
    if constexpr (std::endian::native == std::endian::little) {
      const uint8_t *P = Add ? Pred + Offset(V) : nullptr;
      uint64_t Word = 0;
      int64_t Any = 0;
#pragma GCC unroll 8
      for (int U = 0; U < 8; ++U) {
        const int64_t Sample = (Add ? P[U] : 0) + (S[U] >> 9);
        Any |= Sample;
        Word |= static_cast<uint64_t>(Sample) << (8 * U);
      }
      if ((Any & ~int64_t{255}) == 0) {
        store8(D, Word);
        return;
      }
    }
    int64_t Sample[8], Any = 0;
    if constexpr (Add) {
      const uint8_t *P = Pred + Offset(V);
      for (int U = 0; U < 8; ++U)
        Any |= Sample[U] = P[U] + (S[U] >> 9);
    } else {
      for (int U = 0; U < 8; ++U)
        Any |= Sample[U] = S[U] >> 9;
    }
    if ((Any & ~int64_t{255}) == 0) {
      for (int U = 0; U < 8; ++U)
        D[U] = static_cast<uint8_t>(Sample[U]);
      return;
    }
    for (int U = 0; U < 8; ++U)
      D[U] = toByte(Sample[U]);
  }
  // A row whose sums are all zero (or round to nothing).
  void zeroRow(int V) const {
    uint8_t *D = Dst + V * Stride;
    if constexpr (Add) {
      const uint8_t *P = Pred + Offset(V);
      if (P != D)
        std::copy_n(P, 8, D);
    } else {
      std::fill_n(D, 8, uint8_t{0});
    }
  }
};

// The row pass over every row of the column-transformed block, with the
// corner table added where the lone +1 was taken out. Columns tells which
// inputs can be non-zero: column 0 alone gives its value in every column
// (every rotation rounds a zero to zero), columns 0-3 fold the others away.
template <unsigned Kind, bool Corner, class Out>
static void rows(const int32_t *Block, const Out &W) {
  for (int V = 0; V < 8; ++V) {
    const int32_t *Row = Block + 8 * V;
    int64_t S[8];
    if constexpr (Kind == 0) {
#pragma GCC unroll 8
      for (int U = 0; U < 8; ++U)
        S[U] = Row[0] + kRowBias;
    } else {
      int64_t X[8];
#pragma GCC unroll 8
      for (int U = 0; U < (Kind == 1 ? 4 : 8); ++U)
        X[U] = Row[U];
      X[0] += kRowBias;
      pass<12, Kind == 2>(X, S);
    }
    if constexpr (Corner)
#pragma GCC unroll 8
      for (int U = 0; U < 8; ++U)
        S[U] += kCornerTable[V][U];
    W.row(V, S);
  }
}

template <bool Corner, class Out>
static void rowsOf(const int32_t *Block, unsigned Columns, const Out &W) {
  if (Columns == 1)
    rows<0, Corner>(Block, W);
  else if (!(Columns & 0xF0))
    rows<1, Corner>(Block, W);
  else
    rows<2, Corner>(Block, W);
}

// A block that holds at most its DC coefficient and mismatch control's lone
// +1 at position 63: every row's sums are then the DC column's value (Dc),
// plus the corner table where the +1 was; a zero DC leaves every row zero.
static bool dcOnly(const int32_t *Block, const Occupancy &O, int64_t &Dc, bool &Corner) {
  if ((O.Rows & ~0x81u) || (O.Columns & ~0x81u) || Block[7] != 0 || Block[56] != 0)
    return false;
  if (Block[63] != 0 && Block[63] != 1)
    return false;
  Corner = Block[63] == 1;
  Dc = clampInt32(int64_t{Block[0]} * 64);
  return true;
}

// The transform of a block with occupancy O into W. Leaves the block
// cleared. A row of zero sums and a row whose sums round to nothing write
// the same samples, so rows are not told apart by what they hold.
template <class Out>
static void reconstruct(int32_t *Block, const Occupancy &O, const Out &W) {
  int64_t Dc;
  bool Corner;
  if (dcOnly(Block, O, Dc, Corner)) {
    Block[0] = Block[63] = 0;
    for (int V = 0; V < 8; ++V) {
      if (Dc == 0) {
        W.zeroRow(V);
        continue;
      }
      int64_t S[8];
      for (int U = 0; U < 8; ++U)
        S[U] = Dc + kRowBias + (Corner ? kCornerTable[V][U] : 0);
      W.row(V, S);
    }
    return;
  }
  unsigned Columns;
  Corner = transformColumns(Block, O, Columns);
  if (!Columns) {
    for (int V = 0; V < 8; ++V)
      W.zeroRow(V);
  } else if (Corner) {
    rowsOf<true>(Block, Columns, W);
  } else {
    rowsOf<false>(Block, Columns, W);
  }
  std::fill_n(Block, 64, 0);
}

static int noOffset(int) { return 0; }

static void intraStore(int32_t *Block, const Occupancy &O, uint8_t *Dst, ptrdiff_t Stride) {
  reconstruct(Block, O, Writer<false, int (*)(int)>{Dst, Stride, nullptr, noOffset});
}

// Adds the transform to prediction rows found at RowOffset(v) from Pred.
template <class RowOffset>
static void addRows(int32_t *Block, const Occupancy &O, uint8_t *Dst, ptrdiff_t Stride,
                    const uint8_t *Pred, RowOffset Offset) {
  reconstruct(Block, O, Writer<true, RowOffset>{Dst, Stride, Pred, Offset});
}

void idctIntraStore(int32_t *Block, uint8_t *Dst, ptrdiff_t Stride) {
  intraStore(Block, occupancy(Block), Dst, Stride);
}

void idctIntraStore(int32_t *Block, uint8_t *Dst, ptrdiff_t Stride, uint16_t Mask) {
  intraStore(Block, occupancy(Block, Mask), Dst, Stride);
}

void idctAdd(int32_t *Block, uint8_t *Dst, ptrdiff_t Stride, const uint8_t *Pred) {
  addRows(Block, occupancy(Block), Dst, Stride, Pred, [](int V) { return 8 * V; });
}

void idctAddInPlace(int32_t *Block, uint8_t *Dst, ptrdiff_t Stride, uint16_t Mask) {
  addRows(Block, occupancy(Block, Mask), Dst, Stride, Dst, [Stride](int V) { return V * Stride; });
}

void idctAddField(int32_t *Block, uint8_t *Dst, ptrdiff_t Stride, const uint8_t *Pred) {
  // Rows 0, 2, 4, 6 of one prediction block, then of the block below it.
  addRows(Block, occupancy(Block), Dst, Stride, Pred,
          [](int V) { return 16 * (V & 3) + 128 * (V >> 2); });
}

}  // namespace vdec::plain

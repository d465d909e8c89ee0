/*
 * Builds the quantiser matrices and quantises and reconstructs macroblocks in place, six blocks at
 * a time. buildMatrices must run before buildDerivedTables, which turns the matrices and
 * DctScaleTable into the 16-bit tables of the fast class. The reference functions divide by scale
 * and matrix weight, while the fast ones multiply by table entries and take the scale's reciprocal
 * by its code. The non-intra quantisers also return the coded block pattern, and the scan helpers
 * tell which scan positions hold a level.
 */
#include "codec/mvenc/quant.h"

#include <bit>
#include <cstdio>
#include <cstdlib>

#include "codec/common/mpeg12_tables.h"
#include "codec/mvenc/context.h"
#include "codec/mvenc/dct.h"
#include "codec/mvenc/stages.h"

namespace mvenc {

// Symmetric about its diagonal, so the transposition in buildMatrices leaves its values in the
// same places.
const uint8_t kNonIntraMatrixSet1[64] = {
    16, 17, 18, 19, 20, 21, 22, 23,  //
    17, 18, 19, 20, 21, 22, 23, 24,  //
    18, 19, 20, 21, 22, 23, 24, 25,  //
    19, 20, 21, 22, 23, 24, 26, 27,  //
    20, 21, 22, 23, 25, 26, 27, 28,  //
    21, 22, 23, 24, 26, 27, 28, 30,  //
    22, 23, 24, 26, 27, 28, 30, 31,  //
    23, 24, 25, 27, 28, 30, 31, 33,  //
};

// Yields -1, 0 or 1, so a magnitude multiplied by it gets its sign back and zero stays zero.
static inline int sign(int V) { return (V > 0) - (V < 0); }

// Levels that the syntax can carry: MPEG-1 escapes hold -255..255, MPEG-2
// escapes -2047..2047. Clipping here keeps the coded level and the level that
// the encoder's own reconstruction uses the same.
static inline int clipLevel(int Level, bool Mpeg1) {
  int Max = Mpeg1 ? 255 : 2047;
  return Level > Max ? Max : Level < -Max ? -Max : Level;
}

// The range is not symmetric: the lower limit is -2048.
static inline int clip2047(int V) { return V < -2048 ? -2048 : V > 2047 ? 2047 : V; }

// Each set takes 64 consecutive entries, so Set must be below the number of sets held.
static const int32_t *matrix(const std::vector<int32_t> &Sets, int Set) { return Sets.data() + 64 * Set; }

// ---------------------------------------------------------------------------
// Set-up.
// ---------------------------------------------------------------------------

void buildMatrices(Gv &G) {
  if (G.NumOfQmatrix != 2 && G.NumOfQmatrix != 3) {
    std::snprintf(G.Message, sizeof G.Message, "iNumOfQmatrix = %d\n", G.NumOfQmatrix);
    raiseError(MVENC_E_QMATRIX_SETS);
  }
  // The header writer and the quantisers index the tables by these numbers:
  // one outside the sets held would read past them.
  static const char *const kSetNames[4] = {"iIntraYQmatrix", "iNonIntraYQmatrix", "iIntraCQmatrix",
                                           "iNonIntraCQmatrix"};
  for (int K = 0; K < 4; ++K)
    if (G.QSet[K] < 0 || G.QSet[K] >= G.NumOfQmatrix) {
      std::snprintf(G.Message, sizeof G.Message, "%s = %d\n", kSetNames[K], G.QSet[K]);
      raiseError(MVENC_E_QMATRIX_SETS);
    }
  size_t Size = size_t(64) * G.NumOfQmatrix;
  for (auto *V : {&G.YIq, &G.YNiq, &G.CIq, &G.CNiq})
    V->assign(Size, 16);
  // Sets 0 and 1 share the default intra matrix; non-intra is flat in set 0
  // and sloped in set 1. A third set, when asked for, repeats set 0.
  for (int Set = 0; Set < G.NumOfQmatrix; ++Set)
    for (int Row = 0; Row < 8; ++Row)
      for (int Col = 0; Col < 8; ++Col) {
        // Swaps row and column to match the transposed storage of the blocks: row 0, column 1 of
        // set 1 lands at 64 + 8 = 72.
        int Dst = 64 * Set + Col * 8 + Row;
        int Intra = mpeg12::kDefaultIntraMatrix[Row * 8 + Col];
        int NonIntra = Set == 1 ? kNonIntraMatrixSet1[Row * 8 + Col] : 16;
        G.YIq[Dst] = G.CIq[Dst] = Intra;
        G.YNiq[Dst] = G.CNiq[Dst] = NonIntra;
      }
}

// The linear scale is twice the code, so code 5 gives 10; the other type looks the scale up.
int quantiserScale(int Code, int QScaleType) {
  return QScaleType ? mpeg12::kNonLinearQuantiserScale[Code] : 2 * Code;
}

void buildDerivedTables(Gv &G) {
  for (int Code = 1; Code < 32; ++Code) {
    int Scale = quantiserScale(Code, G.QScaleType);
    // A rounded 32768 / Scale: 10 gives 3277. Scale 1 would give 32768, one more than int16_t
    // holds, so it is set to 32767.
    G.ScaleReciprocal[Code] = Scale == 1 ? 32767 : int16_t(int32_t(0.5 + 32768.0 / Scale));
  }
  size_t Size = size_t(64) * G.NumOfQmatrix;
  // The three arrays run in parallel: entry K of each names the same kind of matrix, and their
  // order must stay matched.
  const std::vector<int32_t> *Src[4] = {&G.YIq, &G.YNiq, &G.CIq, &G.CNiq};
  std::vector<int16_t> *TabI[4] = {&G.YIqI, &G.YNiqI, &G.CIqI, &G.CNiqI};
  std::vector<int16_t> *TabII[4] = {&G.YIqII, &G.YNiqII, &G.CIqII, &G.CNiqII};
  for (int K = 0; K < 4; ++K) {
    TabI[K]->assign(Size, 0);
    TabII[K]->assign(Size, 0);
    for (int Set = 0; Set < G.NumOfQmatrix; ++Set)
      for (int I = 0; I < 64; ++I) {
        int Base = 64 * Set;
        int R = I / 8, C = I % 8;
        double Wm = (*Src[K])[Base + I];
        (*TabII[K])[Base + I] = int16_t(int32_t(0.5 + double(G.DctScaleTable[I]) * Wm));
        double F = G.DctScaleTable[C * 8 + R];
        (*TabI[K])[Base + I] = int16_t(int32_t(0.5 + 32768.0 * (16.0 * F) / Wm));
      }
  }
}

int nonLinearCode(int32_t Value) {
  if (Value < 1)
    return 1;
  if (Value > 104)
    return 31;
  // Takes the first code whose scale is not below Value, so a value between two table entries
  // rounds up to the coarser one.
  for (int Code = 1; Code < 32; ++Code)
    if (mpeg12::kNonLinearQuantiserScale[Code] >= Value)
      return Code;
  raiseError(MVENC_E_NLQ_SCALE);  // unreachable: 112 covers every value that got here
}

// ---------------------------------------------------------------------------
// Reference class.
// ---------------------------------------------------------------------------

int quantIntraAc(int X, int Q, int W) {
  // Computes 16 * |X| / (Q * W) rounded to nearest, halves up. For X = 100, Q = 8, W = 16: 25600 /
  // 128 = 200, 200 >> 3 = 25, and (25 + 1) >> 1 = 13. Working on the magnitude makes -100 give
  // -13.
  int A = std::abs(X);
  return sign(X) * (((((A * 256) / (Q * W)) >> 3) + 1) >> 1);
}

int quantNonIntraValue(int X, int Q, int W) {
  // Same ratio as the intra form but truncated, which widens the zone around zero: with Q = 8 and
  // W = 16, 100 gives 200 >> 4 = 12, and magnitudes below 8 give 0.
  int A = std::abs(X);
  return sign(X) * (((A * 256) / (Q * W)) >> 4);
}

int inverseQuantIntraAc(int Level, int Q, int W) {
  if (Level == 0)
    return 0;
  return clip2047(2 * Level * Q * W / 32);
}

int inverseQuantNonIntraValue(int Level, int Q, int W) {
  if (Level == 0)
    return 0;
  // The added sign places the result inside the interval that truncation left: level 12 with Q =
  // 8, W = 16 gives 25 * 128 / 32 = 100.
  return clip2047((2 * Level + sign(Level)) * W * Q / 32);
}

static int dcDivisor(int Precision) {
  if (Precision < 0 || Precision > 3)
    raiseError(MVENC_E_DC_PRECISION);
  // Precision 0, 1, 2, 3 gives 8, 4, 2, 1; the check keeps the shift in range.
  return 8 >> Precision;
}

void quantIntraRef(Gv &G, int16_t *Blocks, int Scale, int, const int32_t *P) {
  int Div = dcDivisor(P[kPwDcPrecision]);
  bool Mpeg1 = G.mpeg1();
  for (int B = 0; B < 6; ++B) {
    int16_t *Blk = Blocks + 64 * B;
    const int32_t *W = matrix(B < 4 ? G.YIq : G.CIq, P[B < 4 ? kPwMatrixSet : kPwMatrixSet + 2]);
    // The DC value uses neither matrix nor scale. Half the divisor is added first: 100 with
    // divisor 8 gives 104 / 8 = 13.
    Blk[0] = int16_t((Blk[0] + Div / 2) / Div);
    for (int I = 1; I < 64; ++I)
      Blk[I] = int16_t(clipLevel(quantIntraAc(Blk[I], Scale, W[I]), Mpeg1));
  }
}

int quantNonIntraRef(Gv &G, int16_t *Blocks, int Scale, int, const int32_t *P) {
  bool Mpeg1 = G.mpeg1();
  const int32_t *W = matrix(G.YNiq, P[kPwMatrixSet + 1]);
  int Cbp = 0;
  for (int B = 0; B < 6; ++B) {
    int16_t *Blk = Blocks + 64 * B;
    bool Any = false;
    for (int I = 0; I < 64; ++I) {
      Blk[I] = int16_t(clipLevel(quantNonIntraValue(Blk[I], Scale, W[I]), Mpeg1));
      Any |= Blk[I] != 0;
    }
    // Block 0 sets bit 5 and block 5 sets bit 0, so levels in blocks 1 and 4 alone give 16 + 2 =
    // 18.
    if (Any)
      Cbp |= 32 >> B;
  }
  return Cbp;
}

// A decoder makes every reconstructed coefficient of MPEG-1 odd and, in
// MPEG-2, toggles the last coefficient when the block's sum is even. The
// encoder's own reconstruction does the same, so its reference pictures stay
// those of a decoder.
static void mpeg1Oddify(int &V) {
  // Moves an even value one step towards zero: 104 becomes 103 and -6 becomes -5. The smallest
  // even magnitude is 2, so nothing turns into zero.
  if (V != 0 && (V & 1) == 0)
    V -= sign(V);
}

static void mpeg2Mismatch(int16_t *Blk) {
  int Sum = 0;
  for (int I = 0; I < 64; ++I)
    Sum += Blk[I];
  // Flipping the lowest bit changes the sum by one and so makes it odd. It needs the final,
  // clipped coefficients.
  if ((Sum & 1) == 0)
    Blk[63] = int16_t(Blk[63] ^ 1);
}

// The stream carries only the luminance matrices, and a 4:2:0 decoder applies
// them to chrominance as well; reconstruction uses the same.
void inverseQuantIntraRef(Gv &G, int16_t *Blocks, int Scale, const int32_t *P) {
  int Mul = dcDivisor(P[kPwDcPrecision]);
  bool Mpeg1 = G.mpeg1();
  const int32_t *W = matrix(G.YIq, P[kPwMatrixSet]);
  for (int B = 0; B < 6; ++B) {
    int16_t *Blk = Blocks + 64 * B;
    Blk[0] = int16_t(Blk[0] * Mul);
    for (int I = 1; I < 64; ++I) {
      if (Blk[I] == 0)
        continue;
      // Written out instead of calling inverseQuantIntraAc because the MPEG-1 step has to come
      // between the division and the clipping.
      int V = 2 * Blk[I] * Scale * W[I] / 32;
      if (Mpeg1)
        mpeg1Oddify(V);
      Blk[I] = int16_t(clip2047(V));
    }
    if (!Mpeg1)
      mpeg2Mismatch(Blk);
  }
}

void inverseQuantNonIntraRef(Gv &G, int16_t *Blocks, int Scale, const int32_t *P) {
  bool Mpeg1 = G.mpeg1();
  const int32_t *W = matrix(G.YNiq, P[kPwMatrixSet + 1]);
  for (int B = 0; B < 6; ++B) {
    int16_t *Blk = Blocks + 64 * B;
    // Without this flag an empty MPEG-2 block, whose sum 0 is even, would gain a last coefficient
    // of 1.
    bool Coded = false;
    for (int I = 0; I < 64; ++I) {
      if (Blk[I] == 0)
        continue;
      Coded = true;
      int V = (2 * Blk[I] + sign(Blk[I])) * W[I] * Scale / 32;
      if (Mpeg1)
        mpeg1Oddify(V);
      Blk[I] = int16_t(clip2047(V));
    }
    // A block without levels is not coded: the decoder adds nothing.
    if (Coded && !Mpeg1)
      mpeg2Mismatch(Blk);
  }
}

uint64_t nonzeroMask(const int16_t Block[64]) {
  uint64_t Mask = 0;
  for (int I = 0; I < 64; ++I)
    if (Block[I] != 0)
      Mask |= uint64_t(1) << I;
  return Mask;
}

uint64_t scanOrderOf(uint64_t Stored, bool Alternate) {
  const uint64_t(*Bits)[16] = Alternate ? AlternateScanNibbleBits : ZigzagScanNibbleBits;
  uint64_t Mask = 0;
  while (Stored) {
    // The lowest set bit picks the nibble, whose table entry holds the scan bits for its four
    // positions. Stored 0x30 looks up nibble 1 with value 3. Clearing the nibble afterwards ends
    // the loop after at most 16 steps.
    const int Nibble = std::countr_zero(Stored) >> 2;
    Mask |= Bits[Nibble][(Stored >> (4 * Nibble)) & 15];
    Stored &= ~(uint64_t(15) << (4 * Nibble));
  }
  return Mask;
}

uint64_t scanMask(const int16_t Block[64], bool Alternate) { return scanOrderOf(nonzeroMask(Block), Alternate); }

// ---------------------------------------------------------------------------
// Fast class: 16-bit reciprocals, no division per coefficient.
// ---------------------------------------------------------------------------

static inline int16_t mulhi(int16_t A, int16_t B) { return int16_t((int32_t(A) * int32_t(B)) >> 16); }
// Keeps the low 16 bits, so 32768 becomes -32768; abs16 therefore leaves -32768 unchanged.
static inline int16_t w16(int32_t V) { return int16_t(uint16_t(uint32_t(V))); }
static inline int16_t abs16(int16_t V) { return w16(V < 0 ? -V : V); }

static const int16_t *tableOf(const std::vector<int16_t> &T, int Set) { return T.data() + 64 * Set; }

void quantIntraFast(Gv &G, int16_t *Blocks, int, int Code, const int32_t *P) {
  int Precision = P[kPwDcPrecision];
  if (Precision < 0 || Precision > 3)
    raiseError(MVENC_E_DC_PRECISION);
  int S = 3 - Precision;
  bool Mpeg1 = G.mpeg1();
  int16_t R = G.ScaleReciprocal[Code];
  for (int B = 0; B < 6; ++B) {
    int16_t *Blk = Blocks + 64 * B;
    const int16_t *T = tableOf(B < 4 ? G.YIqI : G.CIqI, P[B < 4 ? kPwMatrixSet : kPwMatrixSet + 2]);
    int Dc = w16(Blk[0] + 8) >> 4;
    // Adds half the divisor before shifting. With precision 0, 1608 gives Dc = 101 and (101 + 4)
    // >> 3 = 13. S = 0 is handled apart because 1 << (S - 1) would shift by -1.
    Blk[0] = S ? int16_t(uint16_t(w16(Dc + (1 << (S - 1)))) >> S) : int16_t(Dc);
    for (int I = 1; I < 64; ++I) {
      int16_t X = Blk[I];
      // Joins the two reciprocals into one multiplier, rounded to an even value. With T[I] and R
      // both 16384 it is 4096, so X = 1010 gives 63 and then (63 + 1) >> 1 = 32.
      int16_t M = w16(2 * (w16(mulhi(T[I], R) + 1) >> 1));
      int Level = w16(mulhi(abs16(X), M) + 1) >> 1;
      Blk[I] = int16_t(clipLevel(X < 0 ? -Level : X > 0 ? Level : 0, Mpeg1));
    }
  }
}

int quantNonIntraFast(Gv &G, int16_t *Blocks, int, int Code, const int32_t *P) {
  bool Mpeg1 = G.mpeg1();
  int16_t R = G.ScaleReciprocal[Code];
  int Cbp = 0;
  for (int B = 0; B < 6; ++B) {
    int16_t *Blk = Blocks + 64 * B;
    const int16_t *T = tableOf(B < 4 ? G.YNiqI : G.CNiqI, P[B < 4 ? kPwMatrixSet + 1 : kPwMatrixSet + 3]);
    bool Any = false;
    for (int I = 0; I < 64; ++I) {
      int16_t X = Blk[I];
      // Half the intra multiplier and no rounding of the level: T[I] and R of 16384 give 2048, and
      // X = 1010 becomes 31 where the intra form gives 32.
      int16_t M = w16(mulhi(T[I], R) + 1) >> 1;
      int Level = mulhi(abs16(X), M);
      Blk[I] = int16_t(clipLevel(X < 0 ? -Level : X > 0 ? Level : 0, Mpeg1));
      Any |= Blk[I] != 0;
    }
    if (Any)
      Cbp |= 32 >> B;
  }
  return Cbp;
}

void inverseQuantIntraFast(Gv &G, int16_t *Blocks, int Scale, const int32_t *P) {
  // The DC factor is 64 >> precision, eight times that of the reference class: level 13 at
  // precision 0 becomes 832.
  int Shift = 6 - P[kPwDcPrecision];
  for (int B = 0; B < 6; ++B) {
    int16_t *Blk = Blocks + 64 * B;
    const int16_t *II = tableOf(G.YIqII, P[kPwMatrixSet]);
    Blk[0] = w16(uint16_t(Blk[0]) << Shift);
    // Table II already contains the matrix weight, so one multiplier per coefficient is enough;
    // the products wrap at 16 bits.
    for (int I = 1; I < 64; ++I)
      Blk[I] = w16(Blk[I] * w16(II[I] * Scale));
  }
}

void inverseQuantNonIntraFast(Gv &G, int16_t *Blocks, int Scale, const int32_t *P) {
  for (int B = 0; B < 6; ++B) {
    int16_t *Blk = Blocks + 64 * B;
    const int16_t *II = tableOf(G.YNiqII, P[kPwMatrixSet + 1]);
    for (int I = 0; I < 64; ++I) {
      int16_t M = w16(II[I] * Scale);
      int16_t Prod = w16(Blk[I] * M);
      // A zero level has to stop here, or the half step added below would make it nonzero.
      if (Prod == 0) {
        Blk[I] = 0;
        continue;
      }
      // Half a multiplier is added away from zero: with M = 100, level 3 gives 300 + 50 = 350 and
      // level -3 gives -350.
      int16_t H = Blk[I] >= 0 ? M : w16(-M);
      Blk[I] = w16(Prod + (H >> 1));
    }
  }
}

}  // namespace mvenc

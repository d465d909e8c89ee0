/*
 * Holds plain C++ forward and inverse 8x8 DCTs for an MPEG-style encoder, together with the
 * coefficient scan tables that go with their transposed storage. The tables are process-wide and
 * built once, and the block transforms read them without checking, so an init function has to run
 * first. The reference pair multiplies by an integer cosine matrix, while the fast pair runs
 * 16-bit butterflies that leave a scale factor in each coefficient. The macroblock wrappers apply
 * either pair to four luminance and two chrominance blocks; the forward wrapper leaves the
 * luminance layout in the context, where the inverse wrapper picks it up.
 */
#include "codec/mvenc/dct.h"

#include <cmath>
#include <mutex>

#include "codec/common/mpeg12_tables.h"
#include "codec/mvenc/context.h"

namespace mvenc {

int32_t DctMatrix[8][8];
FastDctConstants DctFast;
uint8_t ZigzagScanTransposed[64];
uint8_t AlternateScanTransposed[64];
uint8_t ZigzagScanPosition[64];
uint8_t AlternateScanPosition[64];
uint64_t ZigzagScanNibbleBits[16][16];
uint64_t AlternateScanNibbleBits[16][16];
uint8_t ScanShuffle[2][2][4][32];

static std::once_flag TablesOnce;

static void buildProcessTables() {
  const double Pi = 3.14159265358979323846;
  for (int U = 0; U < 8; ++U)
    for (int X = 0; X < 8; ++X) {
      double Cu = U == 0 ? 1.0 / std::sqrt(2.0) : 1.0;
      DctMatrix[U][X] = int32_t(std::lround(4096.0 * std::sqrt(2.0) * Cu * std::cos((2 * X + 1) * U * Pi / 16.0)));
    }
  // Units of 1/32768 of twice the fraction; + 0.5 or - 0.5 before truncation.
  auto Up = [](double V) { return int16_t(int32_t(V * 32768.0 + 0.5)); };
  // Multipliers are signed 16-bit fractions of 65536, so a factor of one half or more does not
  // fit. Such a factor is stored less one and the input is added back at the point of use: T3
  // stands for tan(3*Pi/16), about 0.668, and is stored as -21746, about -0.332.
  auto Down = [](double V) { return int16_t(int32_t(V * 32768.0 - 0.5)); };
  DctFast.T1 = Up(2.0 / std::tan(7 * Pi / 16));
  DctFast.T2 = Up(2.0 * std::tan(Pi / 8));
  DctFast.T3 = Down(2.0 / std::tan(5 * Pi / 16) - 2.0);
  DctFast.C4 = Down(2.0 * std::cos(Pi / 4) - 2.0);
  DctFast.R2 = Up(4.0 * std::cos(Pi / 4) - 2.0);
  DctFast.K1 = Up(4.0 / std::tan(7 * Pi / 16));
  DctFast.K2 = Up(4.0 * std::tan(Pi / 8) - 2.0);
  DctFast.K3 = Up(4.0 / std::tan(5 * Pi / 16) - 2.0);
  for (int K = 0; K < 64; ++K) {
    int Z = mpeg12::kZigzagScan[K], A = mpeg12::kAlternateScan[K];
    // The scan entry is split into row Z / 8 and column Z % 8, then the two are swapped: entry 1
    // (row 0, column 1) becomes storage index 8.
    ZigzagScanTransposed[K] = uint8_t((Z % 8) * 8 + Z / 8);
    AlternateScanTransposed[K] = uint8_t((A % 8) * 8 + A / 8);
  }
  // Inverts the two permutations, so it has to follow the loop that fills them; the nibble tables
  // below in turn read these positions.
  for (int K = 0; K < 64; ++K) {
    ZigzagScanPosition[ZigzagScanTransposed[K]] = uint8_t(K);
    AlternateScanPosition[AlternateScanTransposed[K]] = uint8_t(K);
  }
  for (int Nibble = 0; Nibble < 16; ++Nibble)
    for (int Value = 0; Value < 16; ++Value) {
      uint64_t Zigzag = 0, Alternate = 0;
      // Value 5 in nibble 2 marks storage indices 8 and 10 and yields their two scan bits. OR-ing
      // the lookups of all 16 nibbles turns a 64-bit storage mask into a scan-order mask.
      for (int B = 0; B < 4; ++B)
        if (Value & (1 << B)) {
          Zigzag |= uint64_t(1) << ZigzagScanPosition[4 * Nibble + B];
          Alternate |= uint64_t(1) << AlternateScanPosition[4 * Nibble + B];
        }
      ZigzagScanNibbleBits[Nibble][Value] = Zigzag;
      AlternateScanNibbleBits[Nibble][Value] = Alternate;
    }
  for (int Alternate = 0; Alternate < 2; ++Alternate)
    for (int K = 0; K < 64; ++K) {
      const int Stored = (Alternate ? AlternateScanTransposed : ZigzagScanTransposed)[K];
      // Stored index 37 gives 5 in quarter 2 and 0x80 in the other three. A packed byte shuffle
      // writes zero for 0x80, so the four shuffled quarters can simply be OR-ed.
      for (int Q = 0; Q < 4; ++Q)
        ScanShuffle[Alternate][K / 32][Q][K % 32] = Stored / 16 == Q ? uint8_t(Stored % 16) : 0x80;
    }
}

// Concurrent first callers wait here until the tables are complete; later calls do nothing more.
void initDctMatrix() { std::call_once(TablesOnce, buildProcessTables); }

void initFastDctTables(float ScaleTable[64]) {
  initDctMatrix();
  const double Pi = 3.14159265358979323846;
  float V[8] = {float(std::cos(Pi / 4)),     float(std::sin(7 * Pi / 16)), float(std::cos(Pi / 8)),
                float(std::sin(5 * Pi / 16)), float(std::cos(Pi / 4)),     float(std::sin(5 * Pi / 16)),
                float(std::cos(Pi / 8)),     float(std::sin(7 * Pi / 16))};
  for (int I = 0; I < 8; ++I)
    for (int J = 0; J < 8; ++J)
      ScaleTable[I * 8 + J] = V[I] * V[J];
}

const uint8_t *scanTransposed(bool Alternate) {
  initDctMatrix();
  return Alternate ? AlternateScanTransposed : ZigzagScanTransposed;
}

// ---------------------------------------------------------------------------
// Reference class. Sums are formed in 64 bits: identical to 32-bit sums for
// every input the encoder produces, and still defined for any other.
// ---------------------------------------------------------------------------

void forwardDctBlockRef(const int16_t *Src, int Pitch, int16_t Dst[64]) {
  // T is indexed by row, then horizontal frequency. For a flat block of 100, T[Y][0] is 8 * 100 *
  // 4096 >> 8 = 12800, and the second pass gives 8 * 4096 * 12800 >> 19 = 800.
  int64_t T[8][8];
  for (int Y = 0; Y < 8; ++Y)
    for (int U = 0; U < 8; ++U) {
      int64_t Sum = 0;
      for (int X = 0; X < 8; ++X)
        Sum += int64_t(Src[Y * Pitch + X]) * DctMatrix[U][X];
      T[Y][U] = (Sum + 128) >> 8;
    }
  for (int U = 0; U < 8; ++U)
    for (int V = 0; V < 8; ++V) {
      int64_t Sum = 0;
      for (int Y = 0; Y < 8; ++Y)
        Sum += DctMatrix[V][Y] * T[Y][U];
      // The matrix scale enters twice, making 2^27, and the shifts by 8 and 19 remove exactly
      // that. Changing one shift means changing the other and both rounding terms.
      Dst[8 * U + V] = int16_t((Sum + (1 << 18)) >> 19);
    }
}

// Horizontal frequencies are resolved first, then vertical ones. Unlike the fast inverse, the
// result is not limited to -256..255; it is only narrowed to 16 bits.
void inverseDctBlockRef(const int16_t Src[64], int16_t *Dst, int Pitch) {
  int64_t T[8][8];
  for (int V = 0; V < 8; ++V)
    for (int X = 0; X < 8; ++X) {
      int64_t Sum = 0;
      for (int U = 0; U < 8; ++U)
        Sum += int64_t(Src[8 * U + V]) * DctMatrix[U][X];
      T[V][X] = (Sum + 128) >> 8;
    }
  for (int Y = 0; Y < 8; ++Y)
    for (int X = 0; X < 8; ++X) {
      int64_t Sum = 0;
      for (int V = 0; V < 8; ++V)
        Sum += DctMatrix[V][Y] * T[V][X];
      Dst[Y * Pitch + X] = int16_t((Sum + (1 << 18)) >> 19);
    }
}

// ---------------------------------------------------------------------------
// Fast class: 16-bit values that wrap, products through the upper half.
// ---------------------------------------------------------------------------

static inline int16_t w16(int32_t V) { return int16_t(uint16_t(uint32_t(V))); }
// The shift rounds toward minus infinity, as the packed multiply does, so a tiny negative product
// gives -1 and not 0.
static inline int16_t mulhi(int16_t A, int16_t K) { return int16_t((int32_t(A) * int32_t(K)) >> 16); }
// Arithmetic shift of the wrapped 16-bit value, as a packed shift would do.
static inline int16_t sar1(int32_t V) { return int16_t(w16(V) >> 1); }
static inline int16_t sat16(int32_t V) { return int16_t(V < -32768 ? -32768 : V > 32767 ? 32767 : V); }

// One butterfly of the forward transform. First pass: inputs doubled, the
// even half doubled again and rounded, the odd half scaled by sqrt(2) - 1.
static void forwardPass(const int16_t X[8], int16_t Y[8], bool First) {
  const FastDctConstants &K = DctFast;
  // The doubling gains one bit of precision and still fits: a flat block of 255 reaches 255 * 8 *
  // 2 * 8 = 32640 in the DC after both passes, just inside 16 bits.
  int Sh = First ? 1 : 0;
  int16_t S07 = w16((X[0] + X[7]) << Sh), D07 = w16((X[0] - X[7]) << Sh);
  int16_t S16 = w16((X[1] + X[6]) << Sh), D16 = w16((X[1] - X[6]) << Sh);
  int16_t S25 = w16((X[2] + X[5]) << Sh), D25 = w16((X[2] - X[5]) << Sh);
  int16_t S34 = w16((X[3] + X[4]) << Sh), D34 = w16((X[3] - X[4]) << Sh);
  int16_t A0 = w16(S07 + S34), A1 = w16((S07 - S34) << Sh);
  int16_t A2 = w16(S16 + S25), A3 = w16((S16 - S25) << Sh);
  Y[0] = w16(A0 + A2);
  Y[4] = w16(A0 - A2);
  int16_t E = w16(D16 - D25), F = w16(D16 + D25), B1, B2;
  if (First) {
    Y[2] = sar1(mulhi(A3, K.T2) + A1 + 1);
    Y[6] = sar1(mulhi(A1, K.T2) - A3 + 1);
    // E plus its product is E * sqrt(2), and the rounded halving makes that E / sqrt(2): 100 gives
    // (100 + 1 + 41) >> 1 = 71. The second pass reaches the same factor through C4 without
    // rounding, and gives 70.
    B1 = sar1(E + 1 + mulhi(E, K.R2));
    B2 = sar1(F + 1 + mulhi(F, K.R2));
  } else {
    Y[2] = w16(A1 + mulhi(A3, K.T2));
    Y[6] = w16(mulhi(A1, K.T2) - A3);
    B1 = w16(E + mulhi(E, K.C4));
    B2 = w16(F + mulhi(F, K.C4));
  }
  int16_t C1 = w16(D34 + B1), C2 = w16(D34 - B1), C3 = w16(D07 - B2), C4 = w16(D07 + B2);
  Y[1] = w16(C4 + mulhi(C1, K.T1));
  Y[7] = w16(mulhi(C4, K.T1) - C1);
  // T3 is stored less one, hence the separate C2 and C3 terms here and in the next line.
  Y[3] = w16(C3 - C2 - mulhi(C2, K.T3));
  Y[5] = w16(C3 + C2 + mulhi(C3, K.T3));
}

// Columns go first, then rows, the opposite of the reference. The passes round differently, so
// swapping them would change results and break equality with the packed versions.
void forwardDctBlockFast(const int16_t *Src, int Pitch, int16_t Dst[64]) {
  int16_t Scratch[8][8];
  for (int C = 0; C < 8; ++C) {
    int16_t X[8];
    for (int Y = 0; Y < 8; ++Y)
      X[Y] = Src[Y * Pitch + C];
    forwardPass(X, Scratch[C], true);
  }
  for (int K = 0; K < 8; ++K) {
    int16_t X[8], Y[8];
    for (int R = 0; R < 8; ++R)
      X[R] = Scratch[R][K];
    forwardPass(X, Y, false);
    for (int U = 0; U < 8; ++U)
      Dst[8 * U + K] = Y[U];
  }
}

// One pass of the inverse transform; the second pass rounds the even part
// before the final shift.
static void inversePass(const int16_t X[8], int16_t Z[8], bool Second) {
  const FastDctConstants &K = DctFast;
  // K1 holds twice the wanted factor, tan(Pi/16), so that the halving can round; K2 and K3 work
  // likewise, less one.
  int16_t P17 = w16(X[1] + sar1(mulhi(X[7], K.K1) + 1));
  int16_t Q17 = w16(sar1(mulhi(X[1], K.K1) + 1) - X[7]);
  int16_t P35 = w16(X[3] + sar1(X[5] + mulhi(X[5], K.K3) + 1));
  int16_t Q35 = w16(X[5] - sar1(X[3] + mulhi(X[3], K.K3) + 1));
  int16_t B0 = w16(P17 + P35), B3 = w16(Q17 + Q35);
  int16_t Dp = w16(P17 - P35), Dq = w16(Q17 - Q35);
  int16_t Gd = w16(Dp - Dq), Hd = w16(Dp + Dq);
  int16_t B1 = sar1(Hd + mulhi(Hd, K.R2) + 1);
  int16_t B2 = sar1(Gd + mulhi(Gd, K.R2) + 1);
  int16_t R26 = w16(X[2] + sar1(X[6] + mulhi(X[6], K.K2) + 1));
  int16_t S26 = w16(sar1(X[2] + mulhi(X[2], K.K2) + 1) - X[6]);
  int16_t S = w16(X[0] + X[4]), D = w16(X[0] - X[4]);
  if (Second) {
    // Adds 32 to values from zero up and 31 to negative ones, so that with the final shift by 6
    // halves round away from zero: 32 gives 1 and -32 gives -1. Each output takes exactly one of S
    // and D, so it is rounded once. Saturation keeps large values from wrapping to the other sign.
    S = sat16(sat16(S + 32) - (S < 0 ? 1 : 0));
    D = sat16(sat16(D + 32) - (D < 0 ? 1 : 0));
  }
  int16_t E0 = w16(S + R26), E3 = w16(S - R26), E1 = w16(D + S26), E2 = w16(D - S26);
  Z[0] = w16(E0 + B0);
  Z[1] = w16(E1 + B1);
  Z[2] = w16(E2 + B2);
  Z[3] = w16(E3 + B3);
  Z[4] = w16(E3 - B3);
  Z[5] = w16(E2 - B2);
  Z[6] = w16(E1 - B1);
  Z[7] = w16(E0 - B0);
}

void inverseDctBlockFast(const int16_t Src[64], int16_t *Dst, int Pitch) {
  int16_t Scratch[8][8];
  for (int V = 0; V < 8; ++V) {
    int16_t X[8];
    for (int U = 0; U < 8; ++U)
      X[U] = Src[8 * U + V];
    inversePass(X, Scratch[V], false);
  }
  for (int Col = 0; Col < 8; ++Col) {
    int16_t X[8], Z[8];
    for (int V = 0; V < 8; ++V)
      X[V] = Scratch[V][Col];
    inversePass(X, Z, true);
    for (int Y = 0; Y < 8; ++Y) {
      // Removes the scale of 64 carried by the input: a lone DC of 6400 becomes (6400 + 32) >> 6 =
      // 100 in every sample.
      int V = Z[Y] >> 6;
      Dst[Y * Pitch + Col] = int16_t(V < -256 ? -256 : V > 255 ? 255 : V);
    }
  }
}

// ---------------------------------------------------------------------------
// Macroblock level.
// ---------------------------------------------------------------------------

void setDctAddressing(Gv &G, uint8_t DctType) {
  // Type 1 splits the 16 luminance lines by field: the lower blocks start one line down and every
  // block steps two lines. Type 0 starts them eight lines down (8 * 16 = 128) and steps one.
  G.DctLowerOffset = DctType ? 16 : 128;
  G.DctRowPitch = DctType ? 32 : 16;
}

template <void (*Block)(const int16_t *, int, int16_t *)>
static void forwardMacroblock(Gv &G, const int16_t *Src, int16_t *Dst, uint8_t DctType) {
  setDctAddressing(G, DctType);
  for (int K = 0; K < 4; ++K)
    Block(Src + (K % 2) * 8 + (K / 2) * G.DctLowerOffset, G.DctRowPitch, Dst + 64 * K);
  // Chrominance blocks are stored contiguously after the 256 luminance values, so the DCT type
  // does not affect them.
  Block(Src + 256, 8, Dst + 256);
  Block(Src + 320, 8, Dst + 320);
}

// Takes no DCT type: the addressing in G must still be that of this macroblock. A caller that
// skips the forward transform has to call setDctAddressing itself, or the luminance rows land in
// the wrong lines.
template <void (*Block)(const int16_t *, int16_t *, int)>
static void inverseMacroblock(Gv &G, const int16_t *Src, int16_t *Dst) {
  for (int K = 0; K < 4; ++K)
    Block(Src + 64 * K, Dst + (K % 2) * 8 + (K / 2) * G.DctLowerOffset, G.DctRowPitch);
  Block(Src + 256, Dst + 256, 8);
  Block(Src + 320, Dst + 320, 8);
}

void forwardDctRef(Gv &G, const int16_t *Src, int16_t *Dst, uint8_t DctType) {
  forwardMacroblock<forwardDctBlockRef>(G, Src, Dst, DctType);
}
void inverseDctRef(Gv &G, const int16_t *Src, int16_t *Dst) { inverseMacroblock<inverseDctBlockRef>(G, Src, Dst); }
void forwardDctFast(Gv &G, const int16_t *Src, int16_t *Dst, uint8_t DctType) {
  forwardMacroblock<forwardDctBlockFast>(G, Src, Dst, DctType);
}
void inverseDctFast(Gv &G, const int16_t *Src, int16_t *Dst) { inverseMacroblock<inverseDctBlockFast>(G, Src, Dst); }

// Also builds the shared tables, so running it once before any transform covers both classes.
void initDctTables(Gv &G) { initFastDctTables(G.DctScaleTable); }

}  // namespace mvenc

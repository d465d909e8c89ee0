// Dequantisation and inverse transform kernels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <algorithm>
#include <array>
#include <vector>

#include "vdec/kernels/kernels.h"

namespace {

using vdec::CoefList;
using vdec::transformIndex;

CoefList listOf(std::initializer_list<std::array<int, 3>> Entries, int Dc = 0) {
  CoefList L{};
  for (auto &E : Entries) {
    L.Positions[L.Count] = E[0];
    L.Levels[L.Count] = E[1];
    L.Weights[L.Count] = E[2];
    ++L.Count;
  }
  L.Dc = Dc;
  return L;
}

// Reference: the separable inverse DCT in double precision.
void referenceIdct(const double F[8][8], double Out[8][8]) {
  for (int Y = 0; Y < 8; ++Y)
    for (int X = 0; X < 8; ++X) {
      double Sum = 0;
      for (int V = 0; V < 8; ++V)
        for (int U = 0; U < 8; ++U) {
          double Cu = U ? 1 : std::sqrt(0.5), Cv = V ? 1 : std::sqrt(0.5);
          Sum += Cu * Cv * F[V][U] * std::cos((2 * X + 1) * U * M_PI / 16) *
                 std::cos((2 * Y + 1) * V * M_PI / 16);
        }
      Out[Y][X] = Sum / 4;
    }
}

TEST(Idct, DcOnlyBlockGivesFlatSamples) {
  int16_t Block[64] = {};
  Block[0] = 8 * 800;  // F[0][0] = 800, x8
  uint8_t Out[8 * 8];
  vdec::IdctIntraStore(Block, Out, 8, 1);
  for (uint8_t V : Out)
    EXPECT_EQ(V, 100);
}

// A block holding only its DC (mask 1) is not transformed: for every DC
// value the samples stored and added must be the full transform's.
TEST(Idct, DcOnlyShortcutEqualsTheTransformForEveryDc) {
  for (int Dc = INT16_MIN; Dc <= INT16_MAX; ++Dc) {
    uint8_t Pred[64];
    for (int I = 0; I < 64; ++I)
      Pred[I] = static_cast<uint8_t>(I * 4 + (Dc & 3));
    int16_t Short[64] = {}, Full[64] = {};
    Short[0] = Full[0] = static_cast<int16_t>(Dc);
    uint8_t StoredShort[64], StoredFull[64];
    vdec::IdctIntraStore(Short, StoredShort, 8, 1);
    vdec::IdctIntraStore(Full, StoredFull, 8, 0xFFFF);
    ASSERT_EQ(0, std::memcmp(StoredShort, StoredFull, 64)) << Dc;
    ASSERT_EQ(Short[0], 0) << Dc;
    Short[0] = Full[0] = static_cast<int16_t>(Dc);
    uint8_t AddedShort[64], AddedFull[64];
    std::memcpy(AddedShort, Pred, 64);
    std::memcpy(AddedFull, Pred, 64);
    vdec::IdctAddInPlace(Short, AddedShort, 8, 1);
    vdec::IdctAddInPlace(Full, AddedFull, 8, 0xFFFF);
    ASSERT_EQ(0, std::memcmp(AddedShort, AddedFull, 64)) << Dc;
    ASSERT_EQ(Short[0], 0) << Dc;
  }
}

// Random sparse and dense blocks: every sample within 1 of the rounded
// double-precision transform, through the intra store and the prediction
// adders alike.
TEST(Idct, WithinOneOfDoublePrecision) {
  std::mt19937 Rng(12345);
  for (int Trial = 0; Trial < 3000; ++Trial) {
    double F[8][8] = {};
    int16_t Block[64] = {};
    int Count = 1 + static_cast<int>(Rng() % (Trial % 3 == 0 ? 64 : 6));
    int Range = Trial % 2 ? 300 : 60;
    for (int K = 0; K < Count; ++K) {
      int V = Rng() % 8, U = Rng() % 8;
      int C = static_cast<int>(Rng() % (2 * Range + 1)) - Range;
      F[V][U] = C;
      Block[transformIndex(V, U)] = static_cast<int16_t>(8 * C);
    }
    F[0][0] += 1024;  // keep samples mostly inside 0-255
    Block[0] = static_cast<int16_t>(Block[0] + 8 * 1024);
    double Ref[8][8];
    referenceIdct(F, Ref);
    uint8_t Pred[64];
    for (auto &P : Pred)
      P = static_cast<uint8_t>(Rng() % 16);
    int16_t Copy[64];
    std::memcpy(Copy, Block, sizeof Copy);
    uint8_t Intra[64], Added[64];
    vdec::IdctIntraStore(Block, Intra, 8, 0xFFFF);
    vdec::IdctAddPrediction(Copy, Added, 8, Pred, 0xFFFF);
    for (int Y = 0; Y < 8; ++Y)
      for (int X = 0; X < 8; ++X) {
        double R = std::clamp(std::round(Ref[Y][X]), 0.0, 255.0);
        ASSERT_NEAR(Intra[8 * Y + X], R, 1.0) << "trial " << Trial << " at " << Y << "," << X;
        double RA = std::clamp(std::round(Ref[Y][X]) + Pred[8 * Y + X], 0.0, 255.0);
        ASSERT_NEAR(Added[8 * Y + X], RA, 1.0) << "trial " << Trial;
      }
  }
}

TEST(Idct, FieldPredictionReadsEveryOtherRow) {
  int16_t Block[64] = {};
  uint8_t Buffer[256];
  for (int I = 0; I < 256; ++I)
    Buffer[I] = static_cast<uint8_t>(I / 16);  // row r of the 16-row half holds r
  uint8_t Out[64];
  vdec::IdctAddFieldPrediction(Block, Out, 8, Buffer, 0);
  // Rows 0-3 from Buffer + 16 r (rows 0, 2, 4, 6 of 16-wide rows = values
  // 0, 1, 2, 3), rows 4-7 from Buffer + 128 + 16 (r - 4).
  const int Expected[8] = {0, 1, 2, 3, 8, 9, 10, 11};
  for (int R = 0; R < 8; ++R)
    EXPECT_EQ(Out[8 * R], Expected[R]) << R;
}

struct DequantCase {
  const char *Name;
  uint16_t (*Kernel)(int16_t *, const CoefList &, int);
  CoefList List;
  int Quant;
  int Position;   // a position to check
  int Expected;   // its stored value (x8)
  uint16_t Mask;  // expected occupancy mask
};

TEST(Dequant, Rules) {
  const int P77 = transformIndex(7, 7), P12 = transformIndex(1, 2);
  const DequantCase Cases[] = {
      // Non-intra F[0][0] = 4 is even: F[7][7] becomes 1 and bit 15 is set.
      {"mismatch_even", vdec::DequantNonIntraMpeg2, listOf({{0, 2, 16}}), 3, P77, 8, 0x8001},
      // An odd sum leaves F[7][7] alone.
      {"mismatch_odd", vdec::DequantNonIntraMpeg2, listOf({{0, 2, 16}}), 2, P77, 0, 0x0001},
      // MPEG-2 intra magnitudes stop at 2047, and the parity is taken over
      // the limited value (2047 + DC 129 is even, so F[7][7] moves).
      {"mpeg2_intra_limit", vdec::DequantIntraMpeg2, listOf({{P12, 2 * 2000, 255}}, 8 * 129), 62,
       P12, 8 * 2047, 0x8001 | (1 << (P12 >> 2))},
      {"mpeg2_intra_negative", vdec::DequantIntraMpeg2, listOf({{P12, 2 * 3 + 1, 16}}, 8 * 129), 8,
       P12, -8 * 24, 0x0001 | (1 << (P12 >> 2))},
      // MPEG-1: even results move one towards zero; 2048 or more is 2047.
      {"mpeg1_even_to_odd", vdec::DequantIntraMpeg1, listOf({{P12, 2 * 1, 16}}), 2, P12, 8 * 1,
       0x0001 | (1 << (P12 >> 2))},
      {"mpeg1_limit", vdec::DequantNonIntraMpeg1, listOf({{P12, 2 * 255, 255}}), 62, P12,
       8 * 2047, 1 << (P12 >> 2)},
      {"mpeg1_nonintra", vdec::DequantNonIntraMpeg1, listOf({{P12, 2 * 2 + 1, 16}}), 8, P12,
       -8 * 19, 1 << (P12 >> 2)},
  };
  for (const DequantCase &C : Cases) {
    int16_t Block[64] = {};
    uint16_t Mask = C.Kernel(Block, C.List, C.Quant);
    EXPECT_EQ(Block[C.Position], C.Expected) << C.Name;
    EXPECT_EQ(Mask, C.Mask) << C.Name;
  }
}

}  // namespace

#if defined(__SSE2__)
#include "vdec/kernels/exact/idct_impl.h"

namespace {

// The SSE2 transform equals the plain one on random blocks, including
// extreme coefficients that saturate the 16-bit sums.
TEST(IdctSse2, EqualsPlain) {
  const unsigned Seed = 20261216;
  std::mt19937 Rng(Seed);
  for (int Trial = 0; Trial < 20000; ++Trial) {
    int16_t Block[64] = {};
    int Kind = Trial % 4;
    for (int I = 0; I < 64; ++I) {
      if (Kind == 0 && Rng() % 8)
        continue;  // sparse
      int V = Kind == 3 ? (Rng() % 2 ? 32767 : -32768) : static_cast<int>(Rng() % 65536) - 32768;
      if (Kind == 1)
        V /= 64;
      Block[I] = static_cast<int16_t>(V);
    }
    int16_t Plain[64];
    vdec::idct2dPlain(Block, Plain);
    // Both encodings of the SSE2 transform (the VEX one where the processor
    // has AVX).
    for (bool Vex : {false, true}) {
      if (vdec::setVexTransforms(Vex) != Vex)
        continue;
      int16_t Sse2[64];
      vdec::idct2dSse2(Block, Sse2);
      ASSERT_EQ(0, std::memcmp(Plain, Sse2, sizeof Plain))
          << "seed " << Seed << " trial " << Trial << " vex " << Vex;
    }
  }
}

}  // namespace
#endif

namespace {

// Prediction through the SSE2 kernels equals the plain kernels, for every
// half-sample case, odd strides and unaligned rows.
TEST(PredictSse2, EqualsPlain) {
  std::mt19937 Rng(777);
  std::vector<uint8_t> Src(64 * 40);
  for (auto &B : Src)
    B = static_cast<uint8_t>(Rng());
  Src[5] = 255;
  Src[6] = 0;
  for (int Case = 0; Case < 400; ++Case) {
    int Hx = Case & 1, Hy = (Case >> 1) & 1, H = 4 + 4 * ((Case >> 2) & 1);
    ptrdiff_t Stride = 37 + (Case % 7);
    const uint8_t *S = Src.data() + Case % 13;
    uint8_t Plain[16 * 8], Fast[16 * 8];
    vdec::setPlainKernels(true);
    vdec::InterpolateBlock(S, Stride, Hx, Hy, Plain, 16, 8, H);
    vdec::setPlainKernels(false);
    vdec::InterpolateBlock(S, Stride, Hx, Hy, Fast, 16, 8, H);
    for (int R = 0; R < H; ++R)
      ASSERT_EQ(0, std::memcmp(Plain + 16 * R, Fast + 16 * R, 8)) << "case " << Case;
  }
}

}  // namespace

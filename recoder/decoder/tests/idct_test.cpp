#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "recoder/decoder/dsp.h"

namespace mvdec {
namespace {

// Raster coefficients (unscaled) into the inverse DCT's internal order,
// scaled by 8, with the mask of non-zero groups.
uint32_t toInternal(const int Raster[64], int16_t Block[64]) {
  uint32_t Mask = 0;
  std::memset(Block, 0, 64 * sizeof(int16_t));
  for (int R = 0; R < 8; ++R)
    for (int C = 0; C < 8; ++C) {
      int V = Raster[8 * R + C];
      if (!V)
        continue;
      int I = idctIndex(R, C);
      Block[I] = static_cast<int16_t>(V * 8);
      Mask |= 1u << (I >> 2);
    }
  return Mask;
}

// The inverse DCT of the standards, in double precision.
void referenceIdct(const int Raster[64], double Out[64]) {
  for (int Y = 0; Y < 8; ++Y)
    for (int X = 0; X < 8; ++X) {
      double S = 0;
      for (int V = 0; V < 8; ++V)
        for (int U = 0; U < 8; ++U) {
          double Cu = U ? 1 : std::sqrt(0.5), Cv = V ? 1 : std::sqrt(0.5);
          S += Cu * Cv * Raster[8 * V + U] * std::cos((2 * X + 1) * U * M_PI / 16) *
               std::cos((2 * Y + 1) * V * M_PI / 16);
        }
      Out[8 * Y + X] = S / 4;
    }
}

struct Twin {
  const char *Name;
  PixelDsp Dsp;
};

std::vector<Twin> variants() {
  std::vector<Twin> V;
  for (SimdLevel L : availableSimdLevels())
    V.push_back({L == SimdLevel::Plain ? "plain" : L == SimdLevel::Sse2 ? "sse2" : "avx2", makePixelDsp(L)});
  return V;
}

// Random blocks of the IEEE 1180 kind: coefficients of a random picture
// block in [-L, H], transformed forward and rounded.
void randomBlock(std::mt19937 &Rng, int Low, int High, int Raster[64]) {
  std::uniform_int_distribution<int> Pix(Low, High);
  double P[64];
  for (double &V : P)
    V = Pix(Rng);
  for (int V = 0; V < 8; ++V)
    for (int U = 0; U < 8; ++U) {
      double S = 0;
      for (int Y = 0; Y < 8; ++Y)
        for (int X = 0; X < 8; ++X)
          S += P[8 * Y + X] * std::cos((2 * X + 1) * U * M_PI / 16) * std::cos((2 * Y + 1) * V * M_PI / 16);
      double Cu = U ? 1 : std::sqrt(0.5), Cv = V ? 1 : std::sqrt(0.5);
      Raster[8 * V + U] = std::clamp(static_cast<int>(std::lround(S * Cu * Cv / 4)), -2048, 2047);
    }
}

TEST(Idct, EverySampleWithinOneOfTheExactTransformAndUnbiased) {
  std::mt19937 Rng(1180);
  for (const Twin &T : variants()) {
    long Sum = 0, Count = 0, Off = 0;
    for (int N = 0; N < 2000; ++N) {
      int Raster[64];
      randomBlock(Rng, N % 2 ? -5 : -256, N % 2 ? 5 : 255, Raster);
      double Exact[64];
      referenceIdct(Raster, Exact);
      int16_t Block[64];
      uint32_t Mask = toInternal(Raster, Block);
      // Inter: prediction 128, so every sample lands inside 0..255.
      uint8_t Pred[64], Out[64];
      std::memset(Pred, 128, 64);
      T.Dsp.idctAdd(Block, Mask, Pred, 8, Out, 8);
      for (int I = 0; I < 64; ++I) {
        long Want = std::clamp(std::lround(Exact[I]) + 128, 0L, 255L);
        long Err = long(Out[I]) - Want;
        ASSERT_LE(std::labs(Err), 1) << T.Name << " block " << N << " sample " << I;
        Sum += Err;
        Off += Err != 0;
        ++Count;
      }
      for (int I = 0; I < 64; ++I)
        ASSERT_EQ(Block[I], 0) << "the block is cleared after use";
    }
    EXPECT_LT(std::fabs(double(Sum) / Count), 0.015) << T.Name;
    EXPECT_LT(double(Off) / Count, 0.1) << T.Name;
  }
}

// The accuracy test of IEEE 1180: blocks of random samples in [-L, H] (and
// the same blocks negated), transformed forward in double precision, rounded
// and limited to -2048..2047; the decoder's inverse transform against the
// exact one, both rounded and limited. The decoder hands out residuals only
// added to a prediction, so they are read back through predictions 0 and
// 255, which reaches -255..255 rather than the standard's -256..255.
struct AccuracyRun {
  int Low, High, Sign;
};

class ExactTransform {
public:
  ExactTransform() {
    for (int U = 0; U < 8; ++U)
      for (int X = 0; X < 8; ++X)
        Basis[U][X] = (U ? 0.5 : std::sqrt(0.125)) * std::cos((2 * X + 1) * U * M_PI / 16);
  }
  // Raster samples to raster coefficients, and back.
  void forward(const double In[64], double Out[64]) const { separable(In, Out, true); }
  void inverse(const double In[64], double Out[64]) const { separable(In, Out, false); }

private:
  void separable(const double In[64], double Out[64], bool Forward) const {
    double Tmp[64];
    for (int R = 0; R < 8; ++R)
      for (int K = 0; K < 8; ++K) {
        double S = 0;
        for (int I = 0; I < 8; ++I)
          S += In[8 * R + I] * (Forward ? Basis[K][I] : Basis[I][K]);
        Tmp[8 * R + K] = S;
      }
    for (int C = 0; C < 8; ++C)
      for (int K = 0; K < 8; ++K) {
        double S = 0;
        for (int I = 0; I < 8; ++I)
          S += Tmp[8 * I + C] * (Forward ? Basis[K][I] : Basis[I][K]);
        Out[8 * K + C] = S;
      }
  }
  double Basis[8][8];
};

TEST(Idct, MeetsTheIeee1180AccuracyLimits) {
  const AccuracyRun Runs[] = {{-256, 255, 1}, {-256, 255, -1}, {-5, 5, 1}, {-5, 5, -1}, {-300, 300, 1}, {-300, 300, -1}};
  const int Blocks = 10000;
  const ExactTransform Exact;
  for (const Twin &T : variants())
    for (const AccuracyRun &Run : Runs) {
      std::mt19937 Rng(1180);
      std::uniform_int_distribution<int> Pix(Run.Low, Run.High);
      long Sum[64] = {}, Square[64] = {};
      int Peak = 0;
      for (int N = 0; N < Blocks; ++N) {
        double Picture[64], Coef[64], Back[64];
        for (double &V : Picture)
          V = Run.Sign * Pix(Rng);
        Exact.forward(Picture, Coef);
        int Raster[64];
        for (int I = 0; I < 64; ++I) {
          Raster[I] = std::clamp(static_cast<int>(std::lround(Coef[I])), -2048, 2047);
          Coef[I] = Raster[I];
        }
        Exact.inverse(Coef, Back);
        int16_t Block[2][64];
        uint32_t Mask = toInternal(Raster, Block[0]);
        toInternal(Raster, Block[1]);
        uint8_t Black[64] = {}, White[64], Low[64], High[64];
        std::memset(White, 255, 64);
        T.Dsp.idctAdd(Block[0], Mask, Black, 8, Low, 8);
        T.Dsp.idctAdd(Block[1], Mask, White, 8, High, 8);
        for (int I = 0; I < 64; ++I) {
          int Got = Low[I] ? Low[I] : High[I] - 255;
          int Want = std::clamp(static_cast<int>(std::floor(Back[I] + 0.5)), -255, 255);
          int Err = Got - Want;
          Peak = std::max(Peak, std::abs(Err));
          Sum[I] += Err;
          Square[I] += Err * Err;
        }
      }
      double WorstMean = 0, WorstSquare = 0, AllMean = 0, AllSquare = 0;
      for (int I = 0; I < 64; ++I) {
        WorstMean = std::max(WorstMean, std::fabs(double(Sum[I]) / Blocks));
        WorstSquare = std::max(WorstSquare, double(Square[I]) / Blocks);
        AllMean += double(Sum[I]) / (64.0 * Blocks);
        AllSquare += double(Square[I]) / (64.0 * Blocks);
      }
      std::printf("%s [%d, %d] x %+d: peak %d, worst position mean %.4f, mean square %.4f; overall %.5f, %.4f\n",
                  T.Name, Run.Low, Run.High, Run.Sign, Peak, WorstMean, WorstSquare, AllMean, AllSquare);
      SCOPED_TRACE(::testing::Message() << T.Name << " [" << Run.Low << ", " << Run.High << "] x " << Run.Sign);
      EXPECT_LE(Peak, 1);
      EXPECT_LE(WorstSquare, 0.06);
      EXPECT_LE(AllSquare, 0.02);
      EXPECT_LE(WorstMean, 0.015);
      EXPECT_LE(std::fabs(AllMean), 0.0015);
    }
}

// A block of zero coefficients must give exactly zero residual, whatever the
// mask says (an all-zero block with mask bits set reaches the full path).
TEST(Idct, ZeroCoefficientsGiveZeroResidual) {
  for (const Twin &T : variants())
    for (uint32_t Mask : {0u, 1u, 0xFFu, 0xFF00u, 0xFFFFu}) {
      int16_t Block[64] = {};
      uint8_t Pred[64], Out[64];
      for (int I = 0; I < 64; ++I)
        Pred[I] = static_cast<uint8_t>(I * 4);
      T.Dsp.idctAdd(Block, Mask, Pred, 8, Out, 8);
      EXPECT_EQ(std::memcmp(Pred, Out, 64), 0) << T.Name << " mask " << Mask;
    }
}

TEST(Idct, DcAloneAndCornerCoefficientReconstruct) {
  for (const Twin &T : variants()) {
    int Raster[64] = {};
    Raster[0] = 1024;  // dequantised intra DC of a mid-grey block
    int16_t Block[64];
    uint8_t Out[64];
    T.Dsp.idctPut(Block, toInternal(Raster, Block), Out, 8);
    for (uint8_t V : Out)
      EXPECT_EQ(V, 128) << T.Name;

    // Only coefficient (7, 7), as mismatch control leaves it: the lower
    // half of the block must be transformed too.
    std::memset(Raster, 0, sizeof(Raster));
    Raster[63] = 255;
    double Exact[64];
    referenceIdct(Raster, Exact);
    uint8_t Pred[64];
    std::memset(Pred, 100, 64);
    T.Dsp.idctAdd(Block, toInternal(Raster, Block), Pred, 8, Out, 8);
    for (int I = 0; I < 64; ++I)
      EXPECT_LE(std::labs(long(Out[I]) - (std::lround(Exact[I]) + 100)), 1) << T.Name << " sample " << I;
  }
}

// Raster coefficients of one of seven kinds (Kind 0 to 6) that reach every
// path of the transforms; Variant picks between the two forms of kind 2.
void kindOfBlock(int Kind, int Variant, std::mt19937 &Rng, int Raster[64]) {
  std::uniform_int_distribution<int> Coef(-2048, 2047), Sparse(0, 7);
  for (int I = 0; I < 64; ++I) {
    switch (Kind) {
    case 5: Raster[I] = ((I & 7) < 4 && Sparse(Rng) < 3) ? Coef(Rng) / 4 : 0; break;  // left columns only
    case 6: Raster[I] = ((I & 7) < 4 && I < 32) ? Coef(Rng) / 8 : 0; break;           // top-left quarter
    case 4: Raster[I] = I == 0 ? Coef(Rng) : 0; break;                 // DC alone: the short way
    case 0: Raster[I] = Coef(Rng); break;                              // saturating everywhere
    case 1: Raster[I] = Sparse(Rng) == 0 ? Coef(Rng) : 0; break;        // sparse
    case 2:
      if (Variant)
        Raster[I] = (I & 1) ? 2047 : -2048;  // extremes
      else  // rows 0 and 4 nearly equal: first-pass values past 16 bits, while
            // output rows 1, 2, 5 and 6 (their difference) stay in range
        Raster[I] = I < 8 ? Coef(Rng) : (I >= 32 && I < 40) ? Raster[I - 32] + Sparse(Rng) - 4 : 0;
      break;
    default: Raster[I] = (I < 32 && Sparse(Rng) == 0) ? Coef(Rng) / 16 : 0; break;  // upper rows only
    }
  }
}

// Every SIMD twin against the plain code.
TEST(Idct, SimdTwinsMatchPlainOnRandomAndExtremeBlocks) {
  PixelDsp Plain = makePixelDsp(SimdLevel::Plain);
  for (const Twin &Simd : variants()) {
  const unsigned Seed = 20261216;
  std::mt19937 Rng(Seed);
  std::uniform_int_distribution<int> Byte(0, 255);
  for (int N = 0; N < 20000; ++N) {
    int Raster[64];
    kindOfBlock(N % 7, N % 14 == 2, Rng, Raster);
    int16_t A[64], B[64];
    uint32_t Mask = toInternal(Raster, A);
    std::memcpy(B, A, sizeof(A));
    alignas(16) uint8_t Pred[8 * 13];
    for (uint8_t &P : Pred)
      P = static_cast<uint8_t>(Byte(Rng));
    uint8_t OutA[8 * 11], OutB[8 * 11];
    // Odd stride, unaligned destination.
    Plain.idctAdd(A, Mask, Pred + 1, 12, OutA + 1, 10);
    Simd.Dsp.idctAdd(B, Mask, Pred + 1, 12, OutB + 1, 10);
    for (int R = 0; R < 8; ++R)
      ASSERT_EQ(std::memcmp(OutA + 1 + 10 * R, OutB + 1 + 10 * R, 8), 0) << Simd.Name << " seed " << Seed << " block " << N;
    // The prediction in the destination itself, as a macroblock predicted
    // in place adds its residual.
    toInternal(Raster, B);
    uint8_t InPlace[8 * 11];
    for (int R = 0; R < 8; ++R)
      std::memcpy(InPlace + 1 + 10 * R, Pred + 1 + 12 * R, 8);
    Simd.Dsp.idctAdd(B, Mask, InPlace + 1, 10, InPlace + 1, 10);
    for (int R = 0; R < 8; ++R)
      ASSERT_EQ(std::memcmp(OutA + 1 + 10 * R, InPlace + 1 + 10 * R, 8), 0)
          << Simd.Name << " in place, seed " << Seed << " block " << N;
    toInternal(Raster, A);
    std::memcpy(B, A, sizeof(A));
    Plain.idctPut(A, Mask | 1, OutA, 8);
    Simd.Dsp.idctPut(B, Mask | 1, OutB, 8);
    ASSERT_EQ(std::memcmp(OutA, OutB, 64), 0) << Simd.Name << " seed " << Seed << " block " << N;
    for (int I = 0; I < 64; ++I)
      ASSERT_EQ(B[I], 0) << Simd.Name << ": the block is cleared";
  }
  }
}

// Two blocks at once against the plain code one block at a time: every
// pair of block kinds (a DC-only block beside a full one, a block past 16
// bits in the first pass beside a small one), with the destinations side by
// side as a macroblock's luma blocks and apart as its chroma blocks, and the
// prediction in place. Whole buffers are compared, so a byte written outside
// either block shows too.
TEST(Idct, PairsMatchTwoSingleBlocks) {
  enum Layout { SideBySide, Apart, InPlaceSideBySide, InPlaceApart };
  constexpr ptrdiff_t Stride = 19, PredStride = 21;
  constexpr size_t DstBytes = 8 * Stride + 24, PredBytes = 8 * PredStride + 24;
  PixelDsp Plain = makePixelDsp(SimdLevel::Plain);
  for (const Twin &Simd : variants()) {
    std::mt19937 Rng(20261217);
    std::uniform_int_distribution<int> Byte(0, 255);
    for (int N = 0; N < 4 * 49 * 30; ++N) {
      const Layout How = Layout(N % 4);
      const bool Adjacent = How == SideBySide || How == InPlaceSideBySide;
      const bool InPlace = How == InPlaceSideBySide || How == InPlaceApart;
      const int KindA = (N / 4) % 7, KindB = (N / 28) % 7;
      int Raster[2][64];
      kindOfBlock(KindA, N % 8 < 4, Rng, Raster[0]);
      kindOfBlock(KindB, N % 16 < 8, Rng, Raster[1]);
      alignas(32) int16_t Want[2][64], Got[2][64];
      const uint32_t Masks[2] = {toInternal(Raster[0], Want[0]), toInternal(Raster[1], Want[1])};
      std::memcpy(Got, Want, sizeof(Want));

      // Buffer 0 holds block A (and block B beside it when Adjacent), buffer 1
      // block B otherwise; both start one byte past an alignment.
      uint8_t Pred[2][PredBytes], Expect[2][DstBytes], Out[2][DstBytes];
      for (auto &Buffer : Pred)
        for (uint8_t &P : Buffer)
          P = static_cast<uint8_t>(Byte(Rng));
      for (int K = 0; K < 2; ++K)
        for (size_t I = 0; I < DstBytes; ++I)
          Expect[K][I] = Out[K][I] = static_cast<uint8_t>(Byte(Rng));
      const size_t OffB = Adjacent ? 9 : 1;
      const int BufB = Adjacent ? 0 : 1;
      if (InPlace)
        for (int R = 0; R < 8; ++R) {
          std::memcpy(&Expect[0][1 + R * Stride], &Pred[0][1 + R * PredStride], 8);
          std::memcpy(&Expect[BufB][OffB + R * Stride], &Pred[BufB][OffB + R * PredStride], 8);
        }
      std::memcpy(Out, Expect, sizeof(Out));

      const uint8_t *PredA = InPlace ? &Out[0][1] : &Pred[0][1];
      const uint8_t *PredB = InPlace ? &Out[BufB][OffB] : &Pred[BufB][OffB];
      const ptrdiff_t AddStride = InPlace ? Stride : PredStride;
      Plain.idctAdd(Want[0], Masks[0], InPlace ? &Expect[0][1] : PredA, AddStride, &Expect[0][1], Stride);
      Plain.idctAdd(Want[1], Masks[1], InPlace ? &Expect[BufB][OffB] : PredB, AddStride, &Expect[BufB][OffB],
                    Stride);
      Simd.Dsp.idctAdd2(Got[0], Masks, PredA, PredB, AddStride, &Out[0][1], &Out[BufB][OffB], Stride);
      ASSERT_EQ(std::memcmp(Expect, Out, sizeof(Out)), 0)
          << Simd.Name << " add, kinds " << KindA << " and " << KindB << ", layout " << How << ", pair " << N;
      for (int K = 0; K < 2; ++K)
        for (int I = 0; I < 64; ++I)
          ASSERT_EQ(Got[K][I], 0) << Simd.Name << ": block " << K << " is cleared";

      // Intra blocks always count rows 0-3 as coded.
      toInternal(Raster[0], Want[0]);
      toInternal(Raster[1], Want[1]);
      std::memcpy(Got, Want, sizeof(Want));
      const uint32_t IntraMasks[2] = {Masks[0] | 1, Masks[1] | 1};
      Plain.idctPut(Want[0], IntraMasks[0], &Expect[0][1], Stride);
      Plain.idctPut(Want[1], IntraMasks[1], &Expect[BufB][OffB], Stride);
      Simd.Dsp.idctPut2(Got[0], IntraMasks, &Out[0][1], &Out[BufB][OffB], Stride);
      ASSERT_EQ(std::memcmp(Expect, Out, sizeof(Out)), 0)
          << Simd.Name << " put, kinds " << KindA << " and " << KindB << ", layout " << How << ", pair " << N;
      for (int K = 0; K < 2; ++K)
        for (int I = 0; I < 64; ++I)
          ASSERT_EQ(Got[K][I], 0) << Simd.Name << ": block " << K << " is cleared";
    }
  }
}

}  // namespace
}  // namespace mvdec

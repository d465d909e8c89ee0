// Every SIMD twin of the picture-coding kernels gives exactly what its plain
// form gives, on seeded random inputs (the seed is printed) and on extreme
// ones: transforms, quantisers and inverse quantisers in every mode,
// prediction in every half-sample case, prediction errors, the decisions, the
// coder's non-zero masks and the reconstruction. Forcing the plain forms
// changes no byte of a stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "codec/mvenc/codepath.h"
#include "codec/mvenc/dct.h"
#include "codec/mvenc/me_kernels.h"
#include "codec/mvenc/predict.h"
#include "codec/mvenc/quant.h"
#include "context_fixture.h"
#include "harness.h"

using namespace mvenc;

namespace {

const int32_t kSimdPaths[10] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7};

bool haveSimd() { return makeKernels(kSimdPaths).ForwardDct != forwardDctFast; }

unsigned freshSeed() {
  const unsigned Seed = std::random_device{}();
  std::printf("seed %u\n", Seed);
  return Seed;
}

// Fills V with values of one kind: random in [Lo, Hi], or the extremes of
// 16 bits, or alternating extremes.
enum class Fill { Range, Extremes, Alternating };
void fill(std::vector<int16_t> &V, std::mt19937 &Rng, Fill Kind, int Lo, int Hi) {
  std::uniform_int_distribution<int> D(Lo, Hi);
  for (size_t I = 0; I < V.size(); ++I) {
    switch (Kind) {
    case Fill::Range:
      V[I] = int16_t(D(Rng));
      break;
    case Fill::Extremes:
      V[I] = int16_t((Rng() & 1) ? 32767 : -32768);
      break;
    case Fill::Alternating:
      V[I] = int16_t(I % 2 ? Hi : Lo);
      break;
    }
  }
}

struct ValueRange {
  Fill Kind;
  int Lo, Hi;
};
// Prediction errors, intra samples, the transform's own coefficient range and
// values that wrap.
const ValueRange kRanges[] = {{Fill::Range, -255, 255},  {Fill::Range, 0, 255},          {Fill::Range, -2048, 2047},
                              {Fill::Range, -32768, 32767}, {Fill::Extremes, 0, 0},     {Fill::Alternating, -255, 255},
                              {Fill::Alternating, 0, 0}};

}  // namespace

TEST(SimdKernels, TransformsEqualTheirPlainTwins) {
  if (!haveSimd())
    GTEST_SKIP() << "no SIMD kernels on this processor";
  initDctMatrix();
  const unsigned Seed = freshSeed();
  std::mt19937 Rng(Seed);
  std::vector<int16_t> Src(8 * 32 + 8);
  for (const ValueRange &R : kRanges)
    for (int Round = 0; Round < 50; ++Round) {
      fill(Src, Rng, R.Kind, R.Lo, R.Hi);
      for (int Pitch : {8, 16, 32})
        for (int Offset : {0, 1, 3}) {
          int16_t A[64], B[64];
          forwardDctBlockFast(Src.data() + Offset, Pitch, A);
          forwardDctBlockFastSse2(Src.data() + Offset, Pitch, B);
          ASSERT_EQ(std::memcmp(A, B, sizeof A), 0) << "forward, seed " << Seed << " range " << R.Lo << ".." << R.Hi;
          std::vector<int16_t> OutA(8 * 32 + 8, 7), OutB(OutA);
          inverseDctBlockFast(Src.data() + Offset, OutA.data() + Offset, Pitch);
          inverseDctBlockFastSse2(Src.data() + Offset, OutB.data() + Offset, Pitch);
          ASSERT_EQ(OutA, OutB) << "inverse, seed " << Seed << " range " << R.Lo << ".." << R.Hi;
        }
    }
}

// The macroblock forms: the AVX2 twins take two blocks at a time, in both
// luminance arrangements (frame and field DCT).
TEST(SimdKernels, MacroblockTransformsEqualTheirPlainTwins) {
  if (!(processorSimd() & kSimdAvx2))
    GTEST_SKIP() << "no AVX2 on this processor";
  initDctMatrix();
  const unsigned Seed = freshSeed();
  std::mt19937 Rng(Seed);
  auto G = std::make_unique<Gv>();
  std::vector<int16_t> Src(384), A(384), B(384);
  for (const ValueRange &R : kRanges)
    for (int Round = 0; Round < 20; ++Round)
      for (uint8_t DctType : {0, 1}) {
        fill(Src, Rng, R.Kind, R.Lo, R.Hi);
        forwardDctFast(*G, Src.data(), A.data(), DctType);
        forwardDctFastAvx2(*G, Src.data(), B.data(), DctType);
        ASSERT_EQ(A, B) << "forward, seed " << Seed << " range " << R.Lo << ".." << R.Hi;
        std::vector<int16_t> OutA(384, 7), OutB(OutA);
        inverseDctFast(*G, Src.data(), OutA.data());
        inverseDctFastAvx2(*G, Src.data(), OutB.data());
        ASSERT_EQ(OutA, OutB) << "inverse, seed " << Seed << " range " << R.Lo << ".." << R.Hi;
      }
}

// The quantisers read the context's tables; they run on a context after
// set-param, for both syntaxes (their level limits differ), both matrix sets
// and every quantiser code and DC precision.
class SimdQuantisers : public mvenc_test::ContextTest {};

TEST_F(SimdQuantisers, EqualTheirPlainTwins) {
  if (!haveSimd())
    GTEST_SKIP() << "no SIMD kernels on this processor";
  const unsigned Seed = freshSeed();
  std::mt19937 Rng(Seed);
  for (bool Mpeg1 : {false, true}) {
    open(mvenc_test::baseParam(352, 240, Mpeg1, 1150000), 7);
    PicParam Pic = {};
    std::vector<int16_t> Blocks(384), A(384), B(384);
    for (int Set : {0, 1})
      for (int Precision = 0; Precision < 4; ++Precision)
        for (const ValueRange &R : kRanges)
          for (int Code = 1; Code <= 31; ++Code) {
            for (int K = 0; K < 4; ++K)
              Pic[kPwMatrixSet + K] = Set;
            Pic[kPwDcPrecision] = Precision;
            fill(Blocks, Rng, R.Kind, R.Lo, R.Hi);
            const int Scale = quantiserScale(Code, int(Rng() & 1));
            auto Where = [&] {
              return ::testing::Message() << "seed " << Seed << " mpeg1 " << Mpeg1 << " set " << Set << " dc "
                                          << Precision << " range " << R.Lo << ".." << R.Hi << " code " << Code;
            };
            A = B = Blocks;
            quantIntraFast(g(), A.data(), Scale, Code, Pic.W);
            quantIntraFastSse2(g(), B.data(), Scale, Code, Pic.W);
            ASSERT_EQ(A, B) << "intra " << Where();
            A = B = Blocks;
            ASSERT_EQ(quantNonIntraFast(g(), A.data(), Scale, Code, Pic.W),
                      quantNonIntraFastSse2(g(), B.data(), Scale, Code, Pic.W))
                << "pattern " << Where();
            ASSERT_EQ(A, B) << "non-intra " << Where();
            if (processorSimd() & kSimdAvx2) {
              A = B = Blocks;
              quantIntraFast(g(), A.data(), Scale, Code, Pic.W);
              quantIntraFastAvx2(g(), B.data(), Scale, Code, Pic.W);
              ASSERT_EQ(A, B) << "intra AVX2 " << Where();
              A = B = Blocks;
              ASSERT_EQ(quantNonIntraFast(g(), A.data(), Scale, Code, Pic.W),
                        quantNonIntraFastAvx2(g(), B.data(), Scale, Code, Pic.W))
                  << "pattern AVX2 " << Where();
              ASSERT_EQ(A, B) << "non-intra AVX2 " << Where();
            }
            A = B = Blocks;
            inverseQuantIntraFast(g(), A.data(), Scale, Pic.W);
            inverseQuantIntraFastSse2(g(), B.data(), Scale, Pic.W);
            ASSERT_EQ(A, B) << "inverse intra " << Where();
            A = B = Blocks;
            inverseQuantNonIntraFast(g(), A.data(), Scale, Pic.W);
            inverseQuantNonIntraFastSse2(g(), B.data(), Scale, Pic.W);
            ASSERT_EQ(A, B) << "inverse non-intra " << Where();
          }
  }
  // All-zero blocks: no coded block, and the inverse keeps zeros.
  PicParam Pic = {};
  std::vector<int16_t> Zero(384, 0);
  EXPECT_EQ(quantNonIntraFastSse2(g(), Zero.data(), 2, 1, Pic.W), 0);
  inverseQuantNonIntraFastSse2(g(), Zero.data(), 2, Pic.W);
  EXPECT_EQ(Zero, std::vector<int16_t>(384, 0));
}

TEST(SimdKernels, PredictionEqualsItsPlainTwin) {
  if (!haveSimd())
    GTEST_SKIP() << "no SIMD kernels on this processor";
  const Kernels K = makeKernels(kSimdPaths);
  const unsigned Seed = freshSeed();
  std::mt19937 Rng(Seed);
  const int Stride = 48;
  std::vector<uint8_t> Ref(Stride * 40);
  for (int Kind = 0; Kind < 3; ++Kind) {
    for (uint8_t &V : Ref)
      V = Kind == 0 ? uint8_t(Rng()) : Kind == 1 ? 255 : uint8_t((Rng() & 1) ? 255 : 0);
    for (int W : {16, 8, 4})
      for (int H : {16, 8, 4})
        for (int LineStep : {1, 2})
          for (int Mx = 0; Mx < 4; ++Mx)
            for (int My = 0; My < 4; ++My)
              for (int Pitch : {W, 2 * W}) {
                std::vector<uint8_t> A(size_t(Pitch) * H, 9), B(A);
                const uint8_t *At = Ref.data() + 3 * Stride + 5;
                predictBlock(At, Stride, LineStep, Mx - 1, My - 1, W, H, A.data(), Pitch);
                K.PredictBlock(At, Stride, LineStep, Mx - 1, My - 1, W, H, B.data(), Pitch);
                ASSERT_EQ(A, B) << "seed " << Seed << " w " << W << " h " << H << " vector " << Mx - 1 << ","
                                << My - 1 << " line step " << LineStep;
                std::vector<uint8_t> Other(A.size());
                for (uint8_t &V : Other)
                  V = uint8_t(Rng());
                averageBlocks(A.data(), Other.data(), W, H, Pitch);
                K.AverageBlocks(B.data(), Other.data(), W, H, Pitch);
                ASSERT_EQ(A, B) << "mean, seed " << Seed << " w " << W << " h " << H;
              }
  }
}

TEST(SimdKernels, PredictionErrorAndReconstructionEqualTheirPlainTwins) {
  if (!haveSimd())
    GTEST_SKIP() << "no SIMD kernels on this processor";
  const Kernels K = makeKernels(kSimdPaths);
  const unsigned Seed = freshSeed();
  std::mt19937 Rng(Seed);
  const int Stride = 40;
  std::vector<uint8_t> Src(Stride * 16 + 16), Pred(Stride * 16);
  std::vector<int16_t> Residual(16 * 32), PredStore(16 * 32);
  for (int Round = 0; Round < 200; ++Round) {
    const bool Extreme = Round % 4 == 3;
    for (uint8_t &V : Src)
      V = Extreme ? uint8_t((Rng() & 1) ? 255 : 0) : uint8_t(Rng());
    for (uint8_t &V : Pred)
      V = Extreme ? uint8_t((Rng() & 1) ? 255 : 0) : uint8_t(Rng());
    // Predictions in a buffer of their own width, or read in the reference.
    for (int W : {16, 8, 4})
      for (int PredPitch : {W, Stride})
        for (bool Intra : {false, true}) {
          const uint8_t *P = Intra ? nullptr : Pred.data();
          std::vector<int16_t> DiffA(256, 5), DiffB(DiffA), PredA(256, 6), PredB(PredA);
          predictionError(Src.data() + 1, Stride, P, PredPitch, W, 16, DiffA.data(), PredA.data());
          K.PredictionError(Src.data() + 1, Stride, P, PredPitch, W, 16, DiffB.data(), PredB.data());
          ASSERT_EQ(DiffA, DiffB) << "seed " << Seed << " w " << W << " pitch " << PredPitch << " intra " << Intra;
          ASSERT_EQ(PredA, PredB) << "seed " << Seed << " w " << W << " pitch " << PredPitch << " intra " << Intra;
        }
    const ValueRange &R = kRanges[size_t(Round) % std::size(kRanges)];
    fill(Residual, Rng, R.Kind, R.Lo, R.Hi);
    fill(PredStore, Rng, R.Kind, R.Lo, R.Hi);
    for (int W : {16, 8, 4})
      for (bool Intra : {false, true}) {
        std::vector<uint8_t> A(Stride * 16, 3), B(A);
        reconstructBlock(Residual.data(), 32, PredStore.data(), 16, Intra, A.data() + 2, Stride, W, 16);
        K.ReconstructBlock(Residual.data(), 32, PredStore.data(), 16, Intra, B.data() + 2, Stride, W, 16);
        ASSERT_EQ(A, B) << "seed " << Seed << " w " << W << " intra " << Intra << " range " << R.Lo << ".." << R.Hi;
      }
  }
}

TEST(SimdKernels, DecisionsEqualTheirPlainTwins) {
  if (!haveSimd())
    GTEST_SKIP() << "no SIMD kernels on this processor";
  const Kernels K = makeKernels(kSimdPaths);
  const unsigned Seed = freshSeed();
  std::mt19937 Rng(Seed);
  std::vector<int16_t> Diff(256);
  int Field = 0;
  for (const ValueRange &R : kRanges)
    for (int Round = 0; Round < 300; ++Round) {
      fill(Diff, Rng, R.Kind, R.Lo, R.Hi);
      if (Round % 3 == 1)  // lines of one field alike: field activity wins
        for (int Y = 2; Y < 16; ++Y)
          std::memcpy(&Diff[size_t(Y) * 16], &Diff[size_t(Y % 2) * 16], 32);
      ASSERT_EQ(K.SumAbsLumaError(Diff.data()), sumAbsLumaError(Diff.data()))
          << "seed " << Seed << " range " << R.Lo << ".." << R.Hi;
      for (int B = 0; B < 4; ++B)
        ASSERT_EQ(K.NonzeroMask(&Diff[size_t(B) * 64]), nonzeroMask(&Diff[size_t(B) * 64])) << "seed " << Seed;
      const int D = decideDctType(Diff.data());
      ASSERT_EQ(K.DecideDctType(Diff.data()), D) << "seed " << Seed << " range " << R.Lo << ".." << R.Hi;
      Field += D;
    }
  EXPECT_GT(Field, 0);  // both outcomes were reached
  // Sparse levels, as quantised blocks mostly are, and single levels at each
  // position.
  for (int Round = 0; Round < 200; ++Round) {
    std::fill(Diff.begin(), Diff.end(), int16_t(0));
    for (int I = 0; I < 5; ++I)
      Diff[Rng() % 64] = int16_t(int(Rng() % 4096) - 2048);
    ASSERT_EQ(K.NonzeroMask(Diff.data()), nonzeroMask(Diff.data())) << "seed " << Seed;
  }
  for (int I = 0; I < 64; ++I) {
    std::fill(Diff.begin(), Diff.end(), int16_t(0));
    Diff[size_t(I)] = int16_t(I % 2 ? -1 : 256);
    ASSERT_EQ(K.NonzeroMask(Diff.data()), uint64_t(1) << I);
  }
  std::fill(Diff.begin(), Diff.end(), int16_t(-32768));
  EXPECT_EQ(K.SumAbsLumaError(Diff.data()), sumAbsLumaError(Diff.data()));
  std::fill(Diff.begin(), Diff.end(), int16_t(0));
  EXPECT_EQ(K.DecideDctType(Diff.data()), 1);  // a flat block: a tie chooses field
}

// Forcing the plain forms keeps every plain kernel whatever the paths, and
// the stream of a whole encode with motion is the same either way.
TEST(SimdKernels, ForcedPlainKernelsWriteTheSameStream) {
  const Kernels P = makeKernels(kSimdPaths, true);
  EXPECT_EQ(P.ForwardDct, forwardDctFast);
  EXPECT_EQ(P.InverseDct, inverseDctFast);
  EXPECT_EQ(P.QuantNonIntra, quantNonIntraFast);
  EXPECT_EQ(P.InverseQuantNonIntra, inverseQuantNonIntraFast);
  EXPECT_EQ(P.PredictBlock, predictBlock);
  EXPECT_EQ(P.ReconstructBlock, reconstructBlock);
  EXPECT_EQ(P.DecideDctType, decideDctType);
  EXPECT_EQ(P.NonzeroMask, nonzeroMask);
  EXPECT_EQ(P.Sad8, sad8Plain);
  EXPECT_EQ(P.Search, SearchMember::Sse);  // the path still picks the search member
  if (!haveSimd())
    GTEST_SKIP() << "no SIMD kernels on this processor";
  for (bool Mpeg1 : {false, true}) {
    const MvencParam Param = mvenc_test::baseParam(352, 240, Mpeg1, Mpeg1 ? 1150000 : 3000000);
    setenv("TAVISK_FORCE_PLAIN", "1", 1);
    const mvenc_test::EncodeResult A = mvenc_test::encode(Param, 24, 7, 3, false);
    unsetenv("TAVISK_FORCE_PLAIN");
    const mvenc_test::EncodeResult B = mvenc_test::encode(Param, 24, 7, 3, false);
    ASSERT_FALSE(A.Stream.empty());
    EXPECT_EQ(A.Stream, B.Stream) << "mpeg1 " << Mpeg1;
  }
}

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

// Runs plain kernels and their SIMD twins on the same inputs and demands bit-equal results. A
// kernel test draws a printed seed, fills its inputs, lets both forms work on separate buffers
// that start alike, and compares whole buffers, so a stray write fails just as a wrong value does.
// Twins are reached either by name, behind a processor check, or through the table that
// makeKernels fills from these paths. The last test compares whole encoded streams, once with the
// plain forms forced and once without.
const int32_t kSimdPaths[10] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7};

// Asks the table instead of the processor: if these paths still yield the plain forward DCT, no
// SIMD form was chosen and the callers skip. The one entry stands for the whole table, so AVX2
// twins called by name need their own processorSimd check.
bool haveSimd() { return makeKernels(kSimdPaths).ForwardDct != forwardDctFast; }

// To replay a failure, return the printed number here. The standard fixes the output of mt19937
// but not that of uniform_int_distribution, so a seed repeats its values only with the same
// standard library.
unsigned freshSeed() {
  const unsigned Seed = std::random_device{}();
  std::printf("seed %u\n", Seed);
  return Seed;
}

// Fills V with values of one kind: random in [Lo, Hi], or the extremes of
// 16 bits, or alternating extremes.
enum class Fill { Range, Extremes, Alternating };
// Overwrites all of V and keeps its size. Extremes ignores Lo and Hi; Alternating puts Lo at even
// indexes and Hi at odd ones. The distribution is built for every kind, so Lo must not exceed Hi
// even where neither is used.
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

// What Lo and Hi mean depends on Kind: bounds for Range, the two values themselves for
// Alternating, and nothing for Extremes, where they only appear in failure messages.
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
  // This test opens no context, so it has to prepare the matrix itself before the first transform.
  initDctMatrix();
  const unsigned Seed = freshSeed();
  std::mt19937 Rng(Seed);
  // The farthest sample read is at offset 3, row 7, pitch 32, column 7, which is index 234 of 264.
  std::vector<int16_t> Src(8 * 32 + 8);
  for (const ValueRange &R : kRanges)
    for (int Round = 0; Round < 50; ++Round) {
      fill(Src, Rng, R.Kind, R.Lo, R.Hi);
      // Pitch 8 packs the rows together, 16 is a row of a 16-wide block, and 32 takes every second
      // such row. Offsets 1 and 3 move the data by 2 and 6 bytes, so a twin that assumed 16-byte
      // alignment would fault here.
      for (int Pitch : {8, 16, 32})
        for (int Offset : {0, 1, 3}) {
          int16_t A[64], B[64];
          forwardDctBlockFast(Src.data() + Offset, Pitch, A);
          forwardDctBlockFastSse2(Src.data() + Offset, Pitch, B);
          ASSERT_EQ(std::memcmp(A, B, sizeof A), 0) << "forward, seed " << Seed << " range " << R.Lo << ".." << R.Hi;
          // At pitches 16 and 32 the inverse leaves gaps between its rows of eight. The filler 7
          // must survive there and around the block, and comparing the full vectors checks that.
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
  // These twins are called by name and not through the table, so the check must be for AVX2
  // itself; running them on a lesser processor would stop the test with an illegal instruction.
  if (!(processorSimd() & kSimdAvx2))
    GTEST_SKIP() << "no AVX2 on this processor";
  initDctMatrix();
  const unsigned Seed = freshSeed();
  std::mt19937 Rng(Seed);
  // Both twins receive the same value-initialised context, and no set-param is run on it.
  auto G = std::make_unique<Gv>();
  // Six blocks of 64 values: four of luminance, then one for each chrominance plane.
  std::vector<int16_t> Src(384), A(384), B(384);
  for (const ValueRange &R : kRanges)
    for (int Round = 0; Round < 20; ++Round)
      for (uint8_t DctType : {0, 1}) {
        fill(Src, Rng, R.Kind, R.Lo, R.Hi);
        forwardDctFast(*G, Src.data(), A.data(), DctType);
        forwardDctFastAvx2(*G, Src.data(), B.data(), DctType);
        ASSERT_EQ(A, B) << "forward, seed " << Seed << " range " << R.Lo << ".." << R.Hi;
        // The inverse takes no DctType, so the two passes of that loop merely give it different
        // data. The filler shows a value that one twin writes and the other leaves alone.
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
    // Opening again for each syntax replaces the context behind g(), from which both twins read,
    // so the syntax is the outermost loop.
    open(mvenc_test::baseParam(352, 240, Mpeg1, 1150000), 7);
    PicParam Pic = {};
    std::vector<int16_t> Blocks(384), A(384), B(384);
    for (int Set : {0, 1})
      for (int Precision = 0; Precision < 4; ++Precision)
        for (const ValueRange &R : kRanges)
          for (int Code = 1; Code <= 31; ++Code) {
            // All four entries from kPwMatrixSet on get the same set, so the choice holds
            // whichever of them a quantiser looks at.
            for (int K = 0; K < 4; ++K)
              Pic[kPwMatrixSet + K] = Set;
            Pic[kPwDcPrecision] = Precision;
            fill(Blocks, Rng, R.Kind, R.Lo, R.Hi);
            // A random bit picks one of the two mappings from code to scale. Each code comes up
            // 112 times (2 syntaxes, 2 sets, 4 precisions, 7 ranges), so it meets both mappings
            // almost surely.
            const int Scale = quantiserScale(Code, int(Rng() & 1));
            // Googletest evaluates a streamed message only when the assertion fails, so the
            // passing iterations never build this text.
            auto Where = [&] {
              return ::testing::Message() << "seed " << Seed << " mpeg1 " << Mpeg1 << " set " << Set << " dc "
                                          << Precision << " range " << R.Lo << ".." << R.Hi << " code " << Code;
            };
            // The quantisers work in place, so both buffers are reloaded before every pair.
            // Without that, the next pair would start from levels already quantised and no longer
            // cover the chosen range.
            A = B = Blocks;
            quantIntraFast(g(), A.data(), Scale, Code, Pic.W);
            quantIntraFastSse2(g(), B.data(), Scale, Code, Pic.W);
            ASSERT_EQ(A, B) << "intra " << Where();
            A = B = Blocks;
            // The returned pattern of coded blocks is compared first and the levels after it. Both
            // calls may share one assertion, in whatever order they run, because they touch
            // different buffers.
            ASSERT_EQ(quantNonIntraFast(g(), A.data(), Scale, Code, Pic.W),
                      quantNonIntraFastSse2(g(), B.data(), Scale, Code, Pic.W))
                << "pattern " << Where();
            ASSERT_EQ(A, B) << "non-intra " << Where();
            // The AVX2 forms are checked in addition to the SSE2 ones, so a processor that has
            // both tests both against the plain form.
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
            // The inverse gets the raw input and not the levels just made, so it also meets values
            // that the quantisers need not produce.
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
  // Here the expected results are constants, not the plain twin's output. The block passes through
  // the quantiser and then the inverse in place, so the final comparison catches either of them
  // turning a zero into something else, such as a step that forces values odd.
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
  // Kind 1 is all 255, which overflows any sum kept in 8 bits. Kind 2 mixes 0 and 255 and exposes
  // wrong rounding: MPEG's mean of 255, 255, 255 and 0 is (765 + 2) >> 2 = 191, while rounding in
  // pairs gives 255 and 128, then 192.
  for (int Kind = 0; Kind < 3; ++Kind) {
    for (uint8_t &V : Ref)
      V = Kind == 0 ? uint8_t(Rng()) : Kind == 1 ? 255 : uint8_t((Rng() & 1) ? 255 : 0);
    for (int W : {16, 8, 4})
      for (int H : {16, 8, 4})
        for (int LineStep : {1, 2})
          for (int Mx = 0; Mx < 4; ++Mx)
            for (int My = 0; My < 4; ++My)
              for (int Pitch : {W, 2 * W}) {
                // With Pitch twice W, the right half of every row is a gap where the 9 must
                // survive in both buffers.
                std::vector<uint8_t> A(size_t(Pitch) * H, 9), B(A);
                const uint8_t *At = Ref.data() + 3 * Stride + 5;
                predictBlock(At, Stride, LineStep, Mx - 1, My - 1, W, H, A.data(), Pitch);
                K.PredictBlock(At, Stride, LineStep, Mx - 1, My - 1, W, H, B.data(), Pitch);
                ASSERT_EQ(A, B) << "seed " << Seed << " w " << W << " h " << H << " vector " << Mx - 1 << ","
                                << My - 1 << " line step " << LineStep;
                std::vector<uint8_t> Other(A.size());
                for (uint8_t &V : Other)
                  V = uint8_t(Rng());
                // The mean replaces the first argument. A and B are known to be equal at this
                // point, so a difference afterwards comes from the averaging alone.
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
  // Src is read from its second byte to make it unaligned, hence the spare 16 bytes; Pred has
  // none, so its last row ends exactly at the stride.
  std::vector<uint8_t> Src(Stride * 16 + 16), Pred(Stride * 16);
  std::vector<int16_t> Residual(16 * 32), PredStore(16 * 32);
  for (int Round = 0; Round < 200; ++Round) {
    // Every fourth round uses only 0 and 255, which drives the differences to -255, 0 and 255.
    const bool Extreme = Round % 4 == 3;
    for (uint8_t &V : Src)
      V = Extreme ? uint8_t((Rng() & 1) ? 255 : 0) : uint8_t(Rng());
    for (uint8_t &V : Pred)
      V = Extreme ? uint8_t((Rng() & 1) ? 255 : 0) : uint8_t(Rng());
    // Predictions in a buffer of their own width, or read in the reference.
    for (int W : {16, 8, 4})
      for (int PredPitch : {W, Stride})
        for (bool Intra : {false, true}) {
          // A null prediction selects the intra case. Neither twin may read through it, and they
          // must also agree on what the prediction buffer holds afterwards.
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
        // The three buffers have different pitches: 32, 16 and 40. Inputs can sum far outside 16
        // bits, as 32767 + 32767 does, and both forms must bring such sums to the same byte. The
        // 3s beside the block must stay.
        reconstructBlock(Residual.data(), 32, PredStore.data(), 16, Intra, A.data() + 2, Stride, W, 16);
        K.ReconstructBlock(Residual.data(), 32, PredStore.data(), 16, Intra, B.data() + 2, Stride, W, 16);
        ASSERT_EQ(A, B) << "seed " << Seed << " w " << W << " intra " << Intra << " range " << R.Lo << ".." << R.Hi;
      }
  }
}

// The macroblock error of every twin: a prediction equal to the source in all
// three planes writes nothing and says so; one differing sample anywhere
// gives the three planes' errors and predictions as predictionError forms
// them. Planes are read at pitches of their own, as from the reference.
TEST(SimdKernels, MacroblockErrorWritesNothingForAPredictionEqualToTheSource) {
  // Calling the twins by name checks all of them in one run, where the table would give just one.
  // The plain form is always run, so this test needs no skip; Runs keeps the others off processors
  // that lack the instructions.
  struct Twin {
    const char *Name;
    bool (*Error)(const MacroblockView &, const MacroblockView &, int16_t *, int16_t *);
    bool Runs;
  } Twins[] = {
      {"plain", macroblockError, true},
#if defined(__x86_64__) || defined(__i386__)
      {"SSE2", macroblockErrorSse2, (processorSimd() & kSimdSse2) != 0},
      {"AVX2", macroblockErrorAvx2, (processorSimd() & kSimdAvx2) != 0},
#endif
  };
  const unsigned Seed = freshSeed();
  std::mt19937 Rng(Seed);
  // Where each plane begins in the 384 values: 256 of luminance, then 64 for each chrominance
  // plane.
  static constexpr int kSize[3] = {16, 8, 8}, kOffset[3] = {0, 256, 320};
  const int SrcPitch[3] = {48, 24, 24}, PredPitch[3] = {16, 40, 8};
  std::vector<uint8_t> Src[3], Pred[3];
  for (int P = 0; P < 3; ++P) {
    Src[P].resize(size_t(SrcPitch[P]) * kSize[P]);
    Pred[P].resize(size_t(PredPitch[P]) * kSize[P]);
  }
  // The views keep raw pointers into the vectors, so later rounds may rewrite the samples but must
  // not resize the vectors.
  const MacroblockView SrcView{{Src[0].data(), Src[1].data(), Src[2].data()}, {SrcPitch[0], SrcPitch[1], SrcPitch[2]}};
  const MacroblockView PredView{{Pred[0].data(), Pred[1].data(), Pred[2].data()},
                                {PredPitch[0], PredPitch[1], PredPitch[2]}};
  for (int Round = 0; Round < 120; ++Round) {
    for (int P = 0; P < 3; ++P) {
      for (uint8_t &V : Src[P])
        V = uint8_t(Rng());
      for (uint8_t &V : Pred[P])
        V = uint8_t(Rng());
      // Only the visible columns are made equal. The gaps beyond them keep unrelated random bytes,
      // so a kernel that compares past the block's width would report a difference that is not
      // there.
      for (int Y = 0; Y < kSize[P]; ++Y)
        std::memcpy(&Pred[P][size_t(Y) * PredPitch[P]], &Src[P][size_t(Y) * SrcPitch[P]], size_t(kSize[P]));
    }
    // Rounds of three kinds: equal, one sample off (each plane in turn, the
    // row stepping down the block over the rounds, for the kernels look at
    // the first rows on their own), and wholly random.
    const int Kind = Round % 3;
    if (Kind == 1) {
      // Round 31, for example, gives plane (31 / 3) % 3 = 1 and row (31 / 9) % 8 = 3; only the
      // column is random.
      const int P = (Round / 3) % 3, Y = (Round / 9) % kSize[P], X = int(Rng() % unsigned(kSize[P]));
      // Flipping one bit always changes the sample, which writing a random value would not
      // guarantee, and the change may be as small as 1.
      Pred[P][size_t(Y) * PredPitch[P] + size_t(X)] ^= uint8_t(1 << (Rng() % 8));
    } else if (Kind == 2) {
      for (int P = 0; P < 3; ++P)
        for (uint8_t &V : Pred[P])
          V = uint8_t(Rng());
    }
    bool Equal = true;
    std::vector<int16_t> WantDiff(384, 7), WantPred(384, 7);
    for (int P = 0; P < 3; ++P) {
      for (int Y = 0; Y < kSize[P]; ++Y)
        Equal &= std::memcmp(&Pred[P][size_t(Y) * PredPitch[P]], &Src[P][size_t(Y) * SrcPitch[P]],
                             size_t(kSize[P])) == 0;
      predictionError(Src[P].data(), SrcPitch[P], Pred[P].data(), PredPitch[P], kSize[P], kSize[P],
                      WantDiff.data() + kOffset[P], WantPred.data() + kOffset[P]);
    }
    // Checks the inputs before any kernel runs, so a faulty fixture is not mistaken for a faulty
    // twin.
    ASSERT_EQ(Equal, Kind == 0) << "the round's fixture, seed " << Seed << " round " << Round;
    for (const Twin &T : Twins) {
      if (!T.Runs)
        continue;
      std::vector<int16_t> Diff(384, 7), PredOut(384, 7);
      const bool Any = T.Error(SrcView, PredView, Diff.data(), PredOut.data());
      EXPECT_EQ(Any, !Equal) << T.Name << ", seed " << Seed << " round " << Round;
      if (Equal) {
        // The 7s put there beforehand must all remain: when the planes are equal, the outputs are
        // not even written with zeros.
        EXPECT_EQ(Diff, std::vector<int16_t>(384, 7)) << T.Name << " wrote an error";
        EXPECT_EQ(PredOut, std::vector<int16_t>(384, 7)) << T.Name << " wrote a prediction";
      } else {
        EXPECT_EQ(Diff, WantDiff) << T.Name << ", seed " << Seed << " round " << Round;
        EXPECT_EQ(PredOut, WantPred) << T.Name << ", seed " << Seed << " round " << Round;
      }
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
      // Rows 0 and 1 are copied down over the rows of their own parity. Each field then has no
      // vertical change, while neighbouring frame lines still differ.
      if (Round % 3 == 1)  // lines of one field alike: field activity wins
        for (int Y = 2; Y < 16; ++Y)
          std::memcpy(&Diff[size_t(Y) * 16], &Diff[size_t(Y % 2) * 16], 32);
      ASSERT_EQ(K.SumAbsLumaError(Diff.data()), sumAbsLumaError(Diff.data()))
          << "seed " << Seed << " range " << R.Lo << ".." << R.Hi;
      // The 256 values serve as four blocks, each giving a 64-bit mask.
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
    // Positions may repeat and a drawn level may be 0, so five is the upper limit of non-zero
    // levels.
    for (int I = 0; I < 5; ++I)
      Diff[Rng() % 64] = int16_t(int(Rng() % 4096) - 2048);
    ASSERT_EQ(K.NonzeroMask(Diff.data()), nonzeroMask(Diff.data())) << "seed " << Seed;
  }
  for (int I = 0; I < 64; ++I) {
    std::fill(Diff.begin(), Diff.end(), int16_t(0));
    // 256 has a zero low byte, so a test of low bytes alone would miss it. The expected mask is
    // written out as bit I, which fixes the bit order independently of the plain form.
    Diff[size_t(I)] = int16_t(I % 2 ? -1 : 256);
    ASSERT_EQ(K.NonzeroMask(Diff.data()), uint64_t(1) << I);
  }
  // -32768 has no positive counterpart in 16 bits, and the true sum, 256 times 32768 = 8388608,
  // needs a wider total.
  std::fill(Diff.begin(), Diff.end(), int16_t(-32768));
  EXPECT_EQ(K.SumAbsLumaError(Diff.data()), sumAbsLumaError(Diff.data()));
  std::fill(Diff.begin(), Diff.end(), int16_t(0));
  EXPECT_EQ(K.DecideDctType(Diff.data()), 1);  // a flat block: a tie chooses field
}

// The scan-order masks of every twin against their meaning, position by
// position through the scan tables: sparse blocks as quantised ones mostly
// are, full ones, one level at each position, and levels that packing to
// bytes saturates.
TEST(SimdKernels, ScanMasksFollowBothScans) {
  // The expected mask is built from the scan table and not taken from the plain form, so the plain
  // form is itself under test here.
  struct Twin {
    const char *Name;
    uint64_t (*Mask)(const int16_t *, bool);
    bool Runs;
  } Twins[] = {
      {"plain", scanMask, true},
#if defined(__x86_64__) || defined(__i386__)
      {"SSE2", scanMaskSse2, (processorSimd() & kSimdSse2) != 0},
      {"AVX2", scanMaskAvx2, (processorSimd() & kSimdAvx2) != 0},
#endif
  };
  const unsigned Seed = freshSeed();
  std::mt19937 Rng(Seed);
  std::vector<std::vector<int16_t>> Blocks;
  for (int Round = 0; Round < 300; ++Round) {
    std::vector<int16_t> L(64, 0);
    // The first 200 rounds place up to 1 to 8 levels, the rest up to 64; repeated positions and
    // zero draws can leave fewer.
    const int Count = Round < 200 ? 1 + Round % 8 : 64;
    for (int I = 0; I < Count; ++I)
      L[Rng() % 64] = int16_t(int(Rng() % 4095) - 2047);
    Blocks.push_back(L);
  }
  for (int I = 0; I < 64; ++I) {
    // Signed packing turns 256 into 127 and -256 into -128, both still non-zero, whereas unsigned
    // packing would turn -1 into 0 and lose it.
    static const int16_t kLevels[] = {1, -1, 256, -256, 32767, -32768};
    std::vector<int16_t> L(64, 0);
    L[size_t(I)] = kLevels[size_t(I) % std::size(kLevels)];
    Blocks.push_back(L);
  }
  Blocks.push_back(std::vector<int16_t>(64, 0));
  for (bool Alternate : {false, true}) {
    const uint8_t *Scan = scanTransposed(Alternate);
    for (const std::vector<int16_t> &L : Blocks) {
      uint64_t Want = 0;
      // Bit K stands for scan position K, not for the index in the block: a level at index Scan[3]
      // sets bit 3, value 8.
      for (int K = 0; K < 64; ++K)
        if (L[Scan[K]] != 0)
          Want |= uint64_t(1) << K;
      for (const Twin &T : Twins) {
        if (!T.Runs)
          continue;
        ASSERT_EQ(T.Mask(L.data(), Alternate), Want) << T.Name << (Alternate ? " alternate" : " zigzag") << ", seed "
                                                     << Seed;
      }
    }
  }
}

// Forcing the plain forms keeps every plain kernel whatever the paths, and
// the stream of a whole encode with motion is the same either way.
TEST(SimdKernels, ForcedPlainKernelsWriteTheSameStream) {
  // These checks come before the skip, so they also run where there is no SIMD.
  const Kernels P = makeKernels(kSimdPaths, true);
  EXPECT_EQ(P.ForwardDct, forwardDctFast);
  EXPECT_EQ(P.InverseDct, inverseDctFast);
  EXPECT_EQ(P.QuantNonIntra, quantNonIntraFast);
  EXPECT_EQ(P.InverseQuantNonIntra, inverseQuantNonIntraFast);
  EXPECT_EQ(P.PredictBlock, predictBlock);
  EXPECT_EQ(P.ReconstructBlock, reconstructBlock);
  EXPECT_EQ(P.DecideDctType, decideDctType);
  EXPECT_EQ(P.NonzeroMask, nonzeroMask);
  EXPECT_EQ(P.ScanMask, scanMask);
  EXPECT_EQ(P.MacroblockError, macroblockError);
  EXPECT_EQ(P.Sad8, sad8Plain);
  EXPECT_EQ(P.Search, SearchMember::Sse);  // the path still picks the search member
  // Without SIMD both encodes below would use the plain kernels and their comparison would show
  // nothing.
  if (!haveSimd())
    GTEST_SKIP() << "no SIMD kernels on this processor";
  for (bool Mpeg1 : {false, true}) {
    const MvencParam Param = mvenc_test::baseParam(352, 240, Mpeg1, Mpeg1 ? 1150000 : 3000000);
    // The variable belongs to the whole process, so it is removed before the second encode; left
    // set, it would make that one plain too. All other arguments are the same.
    setenv("TAVISK_FORCE_PLAIN", "1", 1);
    const mvenc_test::EncodeResult A = mvenc_test::encode(Param, 24, 7, 3, false);
    unsetenv("TAVISK_FORCE_PLAIN");
    const mvenc_test::EncodeResult B = mvenc_test::encode(Param, 24, 7, 3, false);
    // Two empty streams would compare equal, so a failed encode must be ruled out first.
    ASSERT_FALSE(A.Stream.empty());
    EXPECT_EQ(A.Stream, B.Stream) << "mpeg1 " << Mpeg1;
  }
}

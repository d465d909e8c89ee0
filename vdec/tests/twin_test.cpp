// The SSE2 kernels of vdecmmx added for speed equal their plain twins on
// random inputs: the transform stored and added (in place, to a prediction
// block and in field order), 8- and 16-sample prediction (the four-sample
// average also on edge values against its definition, both chroma blocks
// in one call against two predictions), the averages, and
// the packed YUV conversions of every vertical mode (whose rows take AVX2
// where the processor has it).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "vdec/kernels/exact/idct_impl.h"
#include "vdec/kernels/kernels.h"

namespace {

std::vector<uint8_t> randomBytes(std::mt19937 &Rng, size_t N) {
  std::vector<uint8_t> V(N);
  for (auto &B : V)
    B = static_cast<uint8_t>(Rng());
  return V;
}

// A block as the block layer leaves it: sparse, dense, or extreme.
void randomBlock(std::mt19937 &Rng, int Kind, int16_t Block[64]) {
  for (int I = 0; I < 64; ++I) {
    Block[I] = 0;
    if (Kind == 0 && Rng() % 8)
      continue;
    int V = Kind == 2 ? (Rng() % 2 ? 32767 : -32768) : static_cast<int>(Rng() % 2048) - 1024;
    Block[I] = static_cast<int16_t>(Kind == 1 ? V * 8 : V);
  }
}

// The transform kernels' forms: the plain twin, and the SSE2 one in the
// SSE2 and (where the processor has AVX) the VEX encoding.
enum class TransformForm { Plain, Sse2, Vex };

// Selects Form; false when the processor cannot run it.
bool selectForm(TransformForm Form) {
  vdec::setPlainKernels(Form == TransformForm::Plain);
#if defined(__SSE2__)
  return vdec::setVexTransforms(Form == TransformForm::Vex) == (Form == TransformForm::Vex);
#else
  return Form == TransformForm::Plain;
#endif
}

// Runs Kernel with every form on equal copies of the block and of the
// destination; all must write the same bytes and leave the block cleared.
template <class Kernel>
void expectTwinsEqual(const int16_t Block[64], const std::vector<uint8_t> &Frame, Kernel K,
                      const char *Name, int Trial) {
  std::vector<uint8_t> Plain;
  for (TransformForm Form : {TransformForm::Plain, TransformForm::Sse2, TransformForm::Vex}) {
    if (!selectForm(Form))
      continue;
    std::vector<uint8_t> Out = Frame;
    alignas(16) int16_t Copy[64];
    std::memcpy(Copy, Block, sizeof Copy);
    K(Copy, Out.data());
    for (int16_t C : Copy)
      ASSERT_EQ(C, 0) << Name << " form " << static_cast<int>(Form) << " trial " << Trial;
    if (Form == TransformForm::Plain)
      Plain = std::move(Out);
    else
      ASSERT_EQ(Out, Plain) << Name << " form " << static_cast<int>(Form) << " trial " << Trial;
  }
  selectForm(TransformForm::Vex);  // back to the default
}

TEST(Twins, TransformStoresAndAdds) {
  std::mt19937 Rng(4501);
  const ptrdiff_t Stride = 41;
  for (int Trial = 0; Trial < 3000; ++Trial) {
    int16_t Block[64];
    randomBlock(Rng, Trial % 3, Block);
    const std::vector<uint8_t> Frame = randomBytes(Rng, Stride * 16 + 256);
    const std::vector<uint8_t> Pred = randomBytes(Rng, 256);
    expectTwinsEqual(Block, Frame, [&](int16_t *B, uint8_t *F) {
      vdec::IdctIntraStore(B, F + 3, Stride, 0xFFFF);
    }, "store", Trial);
    expectTwinsEqual(Block, Frame, [&](int16_t *B, uint8_t *F) {
      vdec::IdctAddInPlace(B, F + 5, 2 * Stride, 0xFFFF);
    }, "in place", Trial);
    expectTwinsEqual(Block, Frame, [&](int16_t *B, uint8_t *F) {
      vdec::IdctAddPrediction(B, F, Stride, Pred.data(), 0xFFFF);
    }, "prediction", Trial);
    expectTwinsEqual(Block, Frame, [&](int16_t *B, uint8_t *F) {
      vdec::IdctAddFieldPrediction(B, F, Stride, Pred.data(), 0xFFFF);
    }, "field", Trial);
  }
}

TEST(Twins, PredictionAndAverages) {
  std::mt19937 Rng(4502);
  const std::vector<uint8_t> Src = randomBytes(Rng, 64 * 40);
  for (int Case = 0; Case < 800; ++Case) {
    const int Hx = Case & 1, Hy = (Case >> 1) & 1, H = 4 << ((Case >> 2) % 3);
    const int W = Case % 5 == 0 ? 8 : 16;  // the core predicts blocks and whole luma areas
    const ptrdiff_t Stride = 37 + Case % 7;
    const uint8_t *S = Src.data() + Case % 13;
    std::vector<uint8_t> Out[2];
    for (int Plain = 0; Plain < 2; ++Plain) {
      vdec::setPlainKernels(Plain != 0);
      Out[Plain].assign(40 * 16 + 64, 0);
      vdec::InterpolateBlock(S, Stride, Hx, Hy, Out[Plain].data(), 40, W, H);
      // The second direction of a bidirectional prediction, averaged in.
      vdec::InterpolateAverageBlock(S + 2 * Stride + 3, Stride, Hy, Hx, Out[Plain].data() + 2, 40,
                                    W, H);
      std::vector<uint8_t> Second(Src.begin() + 100, Src.begin() + 100 + 384);
      vdec::AverageBlocks(Out[Plain].data() + 1, Second.data(), 383);
      vdec::AverageBlock8(Out[Plain].data() + 7, 40, Second.data() + 3);
    }
    vdec::setPlainKernels(false);
    ASSERT_EQ(Out[0], Out[1]) << "case " << Case;
  }
}

// Both chroma blocks in one call give, in both twins, what two 8-sample
// predictions (or averagings) from the same place in the two planes give.
TEST(Twins, ChromaPairEqualsTwoBlocks) {
  std::mt19937 Rng(4503);
  const std::vector<uint8_t> Cb = randomBytes(Rng, 64 * 20), Cr = randomBytes(Rng, 64 * 20);
  for (int Case = 0; Case < 320; ++Case) {
    const int Hx = Case & 1, Hy = (Case >> 1) & 1, H = 4 << ((Case >> 2) & 1);
    const bool Average = (Case >> 3) & 1;
    const ptrdiff_t Stride = 29 + Case % 7, DstStride = 24;
    const size_t At = Case % 11;
    std::vector<uint8_t> Expected[2], Paired[2];
    for (int Plane = 0; Plane < 2; ++Plane)
      Expected[Plane] = Paired[Plane] = randomBytes(Rng, DstStride * 8);
    for (int Plain = 0; Plain < 2; ++Plain) {
      vdec::setPlainKernels(Plain != 0);
      std::vector<uint8_t> Out[2] = {Paired[0], Paired[1]};
      vdec::InterpolateChromaPair(Cb.data() + At, Cr.data() + At, Stride, Hx, Hy, Out[0].data(),
                                  Out[1].data(), DstStride, H, Average);
      std::vector<uint8_t> Want[2] = {Expected[0], Expected[1]};
      const uint8_t *Src[2] = {Cb.data() + At, Cr.data() + At};
      for (int Plane = 0; Plane < 2; ++Plane) {
        if (Average)
          vdec::InterpolateAverageBlock(Src[Plane], Stride, Hx, Hy, Want[Plane].data(), DstStride,
                                        8, H);
        else
          vdec::InterpolateBlock(Src[Plane], Stride, Hx, Hy, Want[Plane].data(), DstStride, 8, H);
        ASSERT_EQ(Out[Plane], Want[Plane])
            << "case " << Case << (Plain ? " plain" : " SSE2") << " plane " << Plane;
      }
    }
    vdec::setPlainKernels(false);
  }
}

// The four-sample average (both fractions) of every quadruple of bytes near
// the ends of the range and around the middle, where the parity of the pair
// sums decides the rounding, in both widths and both twins. Even output
// samples read disjoint quadruples, so one row holds W / 2 cases.
TEST(Twins, FourSampleAverageOfEdgeQuadruples) {
  const uint8_t Values[] = {0, 1, 2, 3, 127, 128, 129, 252, 253, 254, 255};
  std::vector<std::array<uint8_t, 4>> Cases;
  for (uint8_t A : Values)
    for (uint8_t B : Values)
      for (uint8_t C : Values)
        for (uint8_t D : Values)
          Cases.push_back({A, B, C, D});
  for (int W : {8, 16})
    for (int Plain = 0; Plain < 2; ++Plain) {
      vdec::setPlainKernels(Plain != 0);
      for (size_t First = 0; First < Cases.size(); First += W / 2) {
        uint8_t Src[2][32] = {};
        for (int K = 0; K < W / 2 && First + K < Cases.size(); ++K) {
          const auto &Q = Cases[First + K];
          Src[0][2 * K] = Q[0], Src[0][2 * K + 1] = Q[1];
          Src[1][2 * K] = Q[2], Src[1][2 * K + 1] = Q[3];
        }
        uint8_t Out[16];
        vdec::InterpolateBlock(Src[0], 32, 1, 1, Out, 16, W, 1);
        for (int K = 0; K < W / 2 && First + K < Cases.size(); ++K) {
          const auto &Q = Cases[First + K];
          ASSERT_EQ(Out[2 * K], (Q[0] + Q[1] + Q[2] + Q[3] + 2) >> 2)
              << "width " << W << (Plain ? " plain" : " SSE2") << " case " << First + K;
        }
      }
    }
  vdec::setPlainKernels(false);
}

TEST(Twins, PackedYuvConversions) {
  std::mt19937 Rng(4503);
  const vdec::ConverterRow *Row = vdec::exactConverters(1);
  ASSERT_NE(Row, nullptr);
  // Widths first whose chroma rows end in each kind of step the SIMD rows
  // take (groups of 32 where the processor has AVX2, of 16, one of 8,
  // leftovers below 8), then random ones.
  const int Fixed[] = {720, 158, 128, 48, 46, 30, 16, 14};
  for (int Case = 0; Case < 68; ++Case) {
    const int W = Case < 8 ? Fixed[Case] : 2 + 2 * static_cast<int>(Rng() % 60);
    const int H = 2 + 2 * static_cast<int>(Rng() % 30);
    const std::vector<uint8_t> Y = randomBytes(Rng, size_t(W) * H);
    const std::vector<uint8_t> Cb = randomBytes(Rng, size_t(W / 2) * (H / 2));
    const std::vector<uint8_t> Cr = randomBytes(Rng, size_t(W / 2) * (H / 2));
    for (vdec::Converter C : {Row->Progressive, Row->Interlaced, Row->DeInterlaced}) {
      std::vector<uint8_t> Out[2];
      for (int Plain = 0; Plain < 2; ++Plain) {
        vdec::setPlainKernels(Plain != 0);
        Out[Plain].assign(size_t(W * 2 + 3) * H, 0xEE);
        C(Y.data(), Cb.data(), Cr.data(), Out[Plain].data(), W, H, W * 2 + 3);
      }
      vdec::setPlainKernels(false);
      ASSERT_EQ(Out[0], Out[1]) << W << "x" << H;
    }
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "recoder/decoder/dsp.h"

namespace mvdec {
namespace {

TEST(MotionComp, HalfPelsRoundUpExactly) {
  for (SimdLevel L : availableSimdLevels()) {
    PixelDsp Dsp = makePixelDsp(L);
    // A ramp: a + b + c + d + 2 over 4 is not what two chained averages give.
    uint8_t Src[17 * 17];
    for (int R = 0; R < 17; ++R)
      for (int C = 0; C < 17; ++C)
        Src[17 * R + C] = static_cast<uint8_t>(R * 3 + C * 5 + (R * C) % 2);
    for (int Size = 0; Size < 2; ++Size) {
      const int Width = Size ? 8 : 16;
      uint8_t Out[16 * 16];
      Dsp.predict[Size][3](Out, Width, Src, 17, 16 / (Size + 1));
      for (int R = 0; R < 16 / (Size + 1); ++R)
        for (int C = 0; C < Width; ++C) {
          int A = Src[17 * R + C], B = Src[17 * R + C + 1], Cc = Src[17 * (R + 1) + C],
              D = Src[17 * (R + 1) + C + 1];
          ASSERT_EQ(Out[Width * R + C], (A + B + Cc + D + 2) >> 2) << "level " << int(L) << " width " << Width;
        }
    }
    uint8_t Out[16 * 16];
    std::memset(Src, 77, sizeof(Src));
    for (int Phase = 0; Phase < 4; ++Phase) {
      Dsp.predict[0][Phase](Out, 16, Src, 17, 16);
      for (uint8_t V : Out)
        ASSERT_EQ(V, 77) << "phase " << Phase << " of a flat reference";
    }
  }
}

TEST(MotionComp, McCombAveragesRoundingUp) {
  for (SimdLevel L : {SimdLevel::Plain, SimdLevel::Sse2}) {
    PixelDsp Dsp = makePixelDsp(L);
    uint8_t A[kPredBytes], B[kPredBytes];
    std::memset(A, 0, sizeof(A));
    std::memset(B, 255, sizeof(B));
    Dsp.mccomb(A, B);
    EXPECT_EQ(A[0], 128);
    EXPECT_EQ(A[kPredBytes - 1], 128);
    std::memset(A, 1, sizeof(A));
    std::memset(B, 2, sizeof(B));
    Dsp.mccomb(A, B);
    EXPECT_EQ(A[200], 2);
  }
}

// Every SIMD level's kernels against the plain ones.
TEST(MotionComp, SimdTwinsMatchPlain) {
#if defined(__x86_64__)
  PixelDsp Plain = makePixelDsp(SimdLevel::Plain);
  for (SimdLevel Level : availableSimdLevels()) {
    if (Level == SimdLevel::Plain)
      continue;
    PixelDsp Simd = makePixelDsp(Level);
    const unsigned Seed = 4242;
    std::mt19937 Rng(Seed);
    std::uniform_int_distribution<int> Byte(0, 255);
    for (int Stride : {17, 32, 45}) {
      // A source exactly as large as the widest read, so ASan sees overreads.
      std::vector<uint8_t> Src(size_t(Stride) * 17 + 17 + 3);
      for (int Trial = 0; Trial < 50; ++Trial) {
        for (uint8_t &V : Src)
          V = static_cast<uint8_t>(Trial % 3 == 0 ? (Byte(Rng) & 1) * 255 : Byte(Rng));
        for (int Size = 0; Size < 2; ++Size)
          for (int Phase = 0; Phase < 4; ++Phase)
            for (int Rows : {4, 8, 16}) {
              if (Size == 1 && Rows == 16)
                continue;
              uint8_t A[16 * 33] = {}, B[16 * 33] = {};
              const uint8_t *S = Src.data() + 3;
              Plain.predict[Size][Phase](A + 1, 33, S, Stride, Rows);
              Simd.predict[Size][Phase](B + 1, 33, S, Stride, Rows);
              ASSERT_EQ(std::memcmp(A, B, sizeof(A)), 0) << "level " << int(Level) << " seed " << Seed << " stride "
                                                         << Stride << " size " << Size << " phase " << Phase;
            }
        uint8_t A[kPredBytes], B[kPredBytes], C[kPredBytes];
        for (int I = 0; I < kPredBytes; ++I) {
          A[I] = B[I] = static_cast<uint8_t>(Byte(Rng));
          C[I] = static_cast<uint8_t>(Byte(Rng));
        }
        Plain.mccomb(A, C);
        Simd.mccomb(B, C);
        ASSERT_EQ(std::memcmp(A, B, sizeof(A)), 0);
      }
    }
  }
#else
  GTEST_SKIP() << "no SSE2 variant in this build";
#endif
}

// Both chroma blocks at once against the plain 8-wide prediction of each,
// on every level, phase and row count a macroblock uses, with Cb and Cr at
// unrelated places. The sources end at the last byte read (ASan sees an
// overread) and whole destinations are compared (a stray write shows).
TEST(MotionComp, ChromaPairsMatchEachBlockAlone) {
  PixelDsp Plain = makePixelDsp(SimdLevel::Plain);
  std::mt19937 Rng(5151);
  std::uniform_int_distribution<int> Byte(0, 255);
  for (SimdLevel L : availableSimdLevels()) {
    PixelDsp Dsp = makePixelDsp(L);
    for (int Stride : {9, 24, 45}) {
      std::vector<uint8_t> Cb(size_t(Stride) * 8 + 9), Cr(size_t(Stride) * 8 + 11);
      for (int Trial = 0; Trial < 20; ++Trial) {
        for (uint8_t &V : Cb)
          V = static_cast<uint8_t>(Byte(Rng));
        for (uint8_t &V : Cr)
          V = static_cast<uint8_t>(Trial % 2 ? (Byte(Rng) & 1) * 255 : Byte(Rng));
        for (int Phase = 0; Phase < 4; ++Phase)
          for (int Rows : {4, 8}) {
            uint8_t Want[2][8 * 21], Got[2][8 * 21];
            for (size_t I = 0; I < sizeof(Want); ++I)
              (&Want[0][0])[I] = (&Got[0][0])[I] = static_cast<uint8_t>(Byte(Rng));
            const uint8_t *SrcCb = Cb.data(), *SrcCr = Cr.data() + 2;
            Plain.predict[1][Phase](Want[0] + 3, 20, SrcCb, Stride, Rows);
            Plain.predict[1][Phase](Want[1] + 1, 20, SrcCr, Stride, Rows);
            Dsp.predictChroma[Phase](Got[0] + 3, Got[1] + 1, 20, SrcCb, SrcCr, Stride, Rows);
            ASSERT_EQ(std::memcmp(Want, Got, sizeof(Want)), 0)
                << "level " << int(L) << " stride " << Stride << " phase " << Phase << " rows " << Rows;
          }
      }
    }
  }
}

// Averaging a prediction into a destination equals predicting it apart and
// averaging the two with rounding up, as a bidirectional macroblock's two
// predictions are combined; every level, phase and row count, luma and both
// chroma blocks, whole destinations compared.
TEST(MotionComp, AveragingIntoADestinationEqualsPredictingThenCombining) {
  PixelDsp Plain = makePixelDsp(SimdLevel::Plain);
  std::mt19937 Rng(6262);
  std::uniform_int_distribution<int> Byte(0, 255);
  const int Stride = 37;
  std::vector<uint8_t> Src(size_t(Stride) * 17 + 17), Cr(size_t(Stride) * 8 + 9);
  for (SimdLevel L : availableSimdLevels()) {
    PixelDsp Dsp = makePixelDsp(L);
    for (int Trial = 0; Trial < 10; ++Trial) {
      for (uint8_t &V : Src)
        V = static_cast<uint8_t>(Byte(Rng));
      for (uint8_t &V : Cr)
        V = static_cast<uint8_t>(Byte(Rng));
      for (int Phase = 0; Phase < 4; ++Phase)
        for (int Rows : {8, 16}) {
          uint8_t Before[3][16 * 24], Got[3][16 * 24], Apart[3][16 * 24];
          for (auto &Plane : Before)
            for (uint8_t &V : Plane)
              V = static_cast<uint8_t>(Byte(Rng));
          std::memcpy(Got, Before, sizeof(Got));
          std::memcpy(Apart, Before, sizeof(Apart));
          // Luma 16 wide at stride 24, chroma 8 wide at stride 12.
          Plain.predict[0][Phase](Apart[0] + 2, 24, Src.data(), Stride, Rows);
          Plain.predict[1][Phase](Apart[1] + 1, 12, Src.data() + 3, Stride, Rows / 2);
          Plain.predict[1][Phase](Apart[2] + 1, 12, Cr.data(), Stride, Rows / 2);
          uint8_t Want[3][16 * 24];
          for (int K = 0; K < 3; ++K)
            for (int I = 0; I < 16 * 24; ++I)
              Want[K][I] = static_cast<uint8_t>((Before[K][I] + Apart[K][I] + 1) >> 1);
          Dsp.averageLuma[Phase](Got[0] + 2, 24, Src.data(), Stride, Rows);
          Dsp.averageChroma[Phase](Got[1] + 1, Got[2] + 1, 12, Src.data() + 3, Cr.data(), Stride, Rows / 2);
          ASSERT_EQ(std::memcmp(Want, Got, sizeof(Got)), 0) << "level " << int(L) << " phase " << Phase << " rows " << Rows;
        }
    }
  }
}

}  // namespace
}  // namespace mvdec

// Both builds of the audio encoder stand-in: the context words they accept,
// the frames they write and that the two builds agree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/outside/maenca/maenca.h"
#include "platform/outside/maencb/maencb.h"

namespace {

struct Setting {
  uint32_t BitRate, Frequency, Mode;
};

std::vector<uint8_t> zeroedContext(size_t Size, const Setting &S) {
  std::vector<uint8_t> C(Size, 0);
  MaencParams P{};
  P.dwWord7 = 1;
  P.dwLayer = 2;
  P.dwBitRate = S.BitRate;
  P.dwFrequency = S.Frequency;
  P.dwMode = S.Mode;
  P.fGain = 1.0f;
  std::memcpy(C.data(), &P, sizeof P);
  return C;
}

void tone(int16_t *L, int16_t *R, size_t Frame, uint32_t Frequency) {
  for (size_t I = 0; I < MAENC_FRAME_SAMPLES; ++I) {
    const double T = double(Frame * MAENC_FRAME_SAMPLES + I) / Frequency;
    L[I] = int16_t(12000 * std::sin(2 * M_PI * 440 * T));
    R[I] = int16_t(8000 * std::sin(2 * M_PI * 660 * T));
  }
}

TEST(Maenc, ParameterWordsAcceptedOrRefused) {
  const struct {
    Setting S;
    uint32_t Layer;
    bool Accepted;
  } Cases[] = {
      {{224000, 48000, MAENC_MODE_STEREO}, 2, true},
      {{192000, 44100, MAENC_MODE_JOINT_STEREO}, 2, true},
      {{64000, 32000, MAENC_MODE_SINGLE_CHANNEL}, 2, true},
      {{384000, 48000, MAENC_MODE_DUAL_CHANNEL}, 2, true},
      {{224000, 48000, MAENC_MODE_SINGLE_CHANNEL}, 2, false},  // above 192 for one channel
      {{48000, 48000, MAENC_MODE_STEREO}, 2, false},           // below 64 for two
      {{225000, 48000, MAENC_MODE_STEREO}, 2, false},
      {{224000, 22050, MAENC_MODE_STEREO}, 2, false},
      {{224000, 48000, 4}, 2, false},
      {{224000, 48000, MAENC_MODE_STEREO}, 1, false},          // only Layer II is coded
  };
  for (const auto &C : Cases) {
    std::vector<uint8_t> Ctx = zeroedContext(MAENCA_CONTEXT_SIZE, C.S);
    reinterpret_cast<MaencParams *>(Ctx.data())->dwLayer = C.Layer;
    ASSERT_NE(AENCEntry(Ctx.data()), 0);
    EXPECT_EQ(AENCCheckParameters(Ctx.data()) != 0, C.Accepted) << C.S.BitRate << " " << C.S.Frequency << " " << C.S.Mode;
    int Bytes = -1;
    uint8_t Out[MAENC_MAX_FRAME_BYTES];
    AENCClose(Ctx.data(), Out, &Bytes);
    EXPECT_GE(Bytes, 0);
  }
}

// One frame per call, each a valid Layer II header whose length follows
// 144 x rate / frequency + padding; at 44.1 kHz padding keeps the mean rate.
TEST(Maenc, OneFramePerCallBothBuildsAgree) {
  for (const Setting S : {Setting{224000, 44100, MAENC_MODE_STEREO}, Setting{192000, 48000, MAENC_MODE_JOINT_STEREO},
                          Setting{96000, 32000, MAENC_MODE_SINGLE_CHANNEL}}) {
    std::vector<uint8_t> A = zeroedContext(MAENCA_CONTEXT_SIZE, S);
    std::vector<uint8_t> B = zeroedContext(MAENCB_CONTEXT_SIZE, S);
    ASSERT_NE(AENCEntry(A.data()), 0);
    ASSERT_NE(AENCEntry_C(B.data()), 0);
    ASSERT_NE(AENCCheckParameters(A.data()), 0);
    ASSERT_NE(AENCCheckParameters_C(B.data()), 0);
    size_t Total = 0;
    const size_t Frames = 49;
    for (size_t F = 0; F < Frames; ++F) {
      int16_t L[MAENC_FRAME_SAMPLES], R[MAENC_FRAME_SAMPLES];
      int32_t L32[MAENC_FRAME_SAMPLES], R32[MAENC_FRAME_SAMPLES];
      tone(L, R, F, S.Frequency);
      for (size_t I = 0; I < MAENC_FRAME_SAMPLES; ++I) {
        L32[I] = L[I];
        R32[I] = R[I];
      }
      uint8_t OutA[MAENC_MAX_FRAME_BYTES], OutB[MAENC_MAX_FRAME_BYTES];
      const int NA = AENCFrameEncode(A.data(), L, R, 0, OutA);
      const int NB = AENCFrameEncode_C(B.data(), L32, R32, 0, OutB);
      ASSERT_GT(NA, 0);
      ASSERT_EQ(NA, NB);
      EXPECT_EQ(std::memcmp(OutA, OutB, size_t(NA)), 0);
      EXPECT_EQ(OutA[0], 0xFF);
      EXPECT_EQ(OutA[1] & 0xFE, 0xFC);  // MPEG-1 Layer II
      const uint32_t Padding = (OutA[2] >> 1) & 1;
      EXPECT_EQ(uint32_t(NA), 144 * S.BitRate / S.Frequency + Padding);
      // Joint stereo frames may be coded as plain stereo when no band is joined.
      if (S.Mode != MAENC_MODE_JOINT_STEREO) {
        EXPECT_EQ(OutA[3] >> 6, S.Mode);
      }
      Total += size_t(NA);
    }
    // 49 frames last 49 x 1152 samples: the bytes match the rate within one.
    const double Exact = double(S.BitRate) / 8 * double(Frames * MAENC_FRAME_SAMPLES) / S.Frequency;
    EXPECT_NEAR(double(Total), Exact, 1.0);
    uint8_t Out[MAENC_MAX_FRAME_BYTES];
    int Bytes = 0;
    AENCClose(A.data(), Out, &Bytes);
    AENCClose_C(B.data(), Out, &Bytes);
  }
}

} // namespace

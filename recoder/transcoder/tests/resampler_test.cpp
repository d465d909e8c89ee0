// The audio resampler and its sample rings.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "recoder/transcoder/audio_resampler.h"

namespace {

std::vector<int16_t> drain(SampleRing &Ring) {
  std::vector<int16_t> Out(Ring.held() / 2);
  Ring.read(Out.data(), Out.size() * 2);
  return Out;
}

std::unique_ptr<AudioResampler> openOk(int32_t Source, int32_t Target, int32_t Channels) {
  std::unique_ptr<AudioResampler> R;
  EXPECT_EQ(AudioResampler::open(192000, Source, Target, Channels, 16, 22, R), RESAMPLE_OK);
  return R;
}

TEST(SampleRing, WrapsAroundAndKeepsAFullRingFull) {
  SampleRing Ring(4);  // 16 bytes
  uint8_t In[16], Out[16];
  for (int I = 0; I < 16; ++I)
    In[I] = static_cast<uint8_t>(I + 1);
  EXPECT_EQ(Ring.write(In, 10), 10u);
  EXPECT_EQ(Ring.read(Out, 8), 8u);
  EXPECT_EQ(Ring.write(In, 16), 14u);  // only the room; this write wraps
  EXPECT_EQ(Ring.held(), 16u);
  EXPECT_EQ(Ring.room(), 0u);
  EXPECT_EQ(Ring.read(Out, 2), 2u);
  EXPECT_EQ(Out[0], 9);
  EXPECT_EQ(Out[1], 10);
  EXPECT_EQ(Ring.read(Out, 16), 14u);
  for (int I = 0; I < 14; ++I)
    EXPECT_EQ(Out[I], I + 1) << I;
  EXPECT_EQ(Ring.read(Out, 4), 0u);
}

TEST(Resampler, OpensOnlySupportedRatePairsAndChannelCounts) {
  struct Case {
    int32_t Source, Target, Channels, Bits, Result;
  };
  const Case Cases[] = {
      {48000, 44100, 2, 16, RESAMPLE_OK},          {44100, 44100, 2, 16, RESAMPLE_OK},
      {32000, 44100, 1, 16, RESAMPLE_OK},          {11025, 44100, 2, 8, RESAMPLE_OK},
      {44100, 48000, 2, 16, RESAMPLE_OK},          {48000, 22050, 2, 16, RESAMPLE_UNSUPPORTED},
      {22050, 22050, 2, 16, RESAMPLE_UNSUPPORTED}, {48000, 44100, 3, 16, RESAMPLE_UNSUPPORTED},
      {48000, 44100, 0, 16, RESAMPLE_UNSUPPORTED}, {48000, 44100, 2, 12, RESAMPLE_UNSUPPORTED},
  };
  for (const Case &C : Cases) {
    std::unique_ptr<AudioResampler> R;
    EXPECT_EQ(AudioResampler::open(192000, C.Source, C.Target, C.Channels, C.Bits, 20, R), C.Result)
        << C.Source << " -> " << C.Target << ", " << C.Channels << " channels, " << C.Bits << " bits";
    EXPECT_EQ(R != nullptr, C.Result == RESAMPLE_OK);
  }
}

TEST(Resampler, FilterRowsHaveUnityGain) {
  for (int32_t Source : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000})
    for (int32_t Target : {32000, 44100, 48000}) {
      const RatePair *Pair = findRatePair(Source, Target);
      if (!Pair)
        continue;
      const std::vector<int16_t> Table = buildFilterTable(*Pair);
      ASSERT_EQ(Table.size(), static_cast<size_t>(Pair->Q) * 8);
      for (int32_t Row = 0; Row < Pair->Q; ++Row) {
        int Sum = 0;
        for (int T = 0; T < 8; ++T)
          Sum += Table[static_cast<size_t>(Row) * 8 + T];
        EXPECT_NEAR(Sum, 32768, 1) << Source << " -> " << Target << " row " << Row;
      }
    }
  const std::vector<int16_t> Half = buildFilterTable(*findRatePair(22050, 44100));
  const std::vector<int16_t> Want = {-362, 1285, -3190, 9459, 29424, -5015, 1884, -716,
                                     -716, 1884, -5015, 29424, 9459, -3190, 1285, -362};
  EXPECT_EQ(Half, Want);
}

TEST(Resampler, OneBlockOf160FramesAt48kGives147At44k) {
  auto R = openOk(48000, 44100, 2);
  std::vector<int16_t> In(2 * 1000, 100);
  ASSERT_EQ(R->process(In.data(), 1000), RESAMPLE_OK);
  const size_t Before = R->left().held();
  ASSERT_EQ(R->process(In.data(), 160), RESAMPLE_OK);
  EXPECT_EQ(R->left().held() - Before, 147u * 2);
  EXPECT_EQ(R->right().held(), R->left().held());
  // A call with no frames changes nothing.
  EXPECT_EQ(R->process(In.data(), 0), RESAMPLE_OK);
  EXPECT_EQ(R->left().held() - Before, 147u * 2);
  EXPECT_EQ(R->process(In.data(), AudioResampler::kMaxFramesPerCall + 1), RESAMPLE_UNSUPPORTED);
}

TEST(Resampler, MonoLandsIdenticallyInBothRings) {
  for (int32_t Source : {48000, 44100}) {
    auto R = openOk(Source, 44100, 1);
    std::vector<int16_t> In(5000);
    for (size_t I = 0; I < In.size(); ++I)
      In[I] = static_cast<int16_t>(I * 37 % 20000 - 10000);
    ASSERT_EQ(R->process(In.data(), 5000), RESAMPLE_OK);
    const std::vector<int16_t> L = drain(R->left()), Rt = drain(R->right());
    EXPECT_FALSE(L.empty());
    EXPECT_EQ(L, Rt);
  }
}

// A full-scale step overshoots in the filter; the overshoot must clamp, not
// wrap to the opposite sign.
TEST(Resampler, FullScaleInputIsClampedNotWrapped) {
  auto R = openOk(48000, 44100, 2);
  std::vector<int16_t> In;
  for (int I = 0; I < 4000; ++I) {
    const int16_t V = (I / 400) % 2 ? int16_t{32767} : int16_t{-32768};
    In.push_back(V);
    In.push_back(static_cast<int16_t>(-1 - V));
  }
  ASSERT_EQ(R->process(In.data(), 4000), RESAMPLE_OK);
  const std::vector<int16_t> L = drain(R->left());
  ASSERT_GT(L.size(), 3000u);
  bool Clamped = false;
  for (size_t I = 20; I + 20 < L.size(); ++I) {
    // Output i lies near input 160 i / 147 (4 frames of delay): away from the
    // edges of each 400-frame half wave, it must carry the half wave's sign.
    const double InputPos = double(I) * 160.0 / 147.0 - 4.0;
    const int Phase = static_cast<int>(InputPos) % 400;
    if (Phase < 10 || Phase > 390)
      continue;
    const bool High = (static_cast<int>(InputPos) / 400) % 2;
    EXPECT_EQ(L[I] > 0, High) << "output " << I << " = " << L[I];
    Clamped |= L[I] == 32767 || L[I] == -32768;
  }
  EXPECT_TRUE(Clamped);
}

// Opened with the source's own rate, every source reaches the encoder's
// 44100 Hz with its speed (sample count) and pitch (tone frequency) intact.
TEST(Resampler, SourcesKeepSpeedAndPitchAtTheirRealRate) {
  for (int32_t Source : {48000, 44100, 32000}) {
    SCOPED_TRACE(Source);
    auto R = openOk(Source, 44100, 2);
    const int32_t Frames = Source;  // one second, fed in 1152-frame pieces as the decoder delivers it
    std::vector<int16_t> In(static_cast<size_t>(Frames) * 2);
    for (int32_t I = 0; I < Frames; ++I)
      In[2 * I] = In[2 * I + 1] = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * 1000.0 * I / Source)));
    for (int32_t At = 0; At < Frames; At += 1152)
      ASSERT_EQ(R->process(&In[static_cast<size_t>(At) * 2], std::min(1152, Frames - At)), RESAMPLE_OK);
    const std::vector<int16_t> L = drain(R->left());
    // Up to one filter block (441 frames at 32 kHz) waits for more input.
    EXPECT_LE(L.size(), 44100u);
    EXPECT_GE(L.size(), 44100u - 450u);
    // 1 kHz: two upward zero crossings per millisecond, counted over 0.9 s.
    int Crossings = 0;
    for (size_t I = 1000; I < 1000 + 39690 && I < L.size(); ++I)
      Crossings += L[I - 1] < 0 && L[I] >= 0;
    EXPECT_NEAR(Crossings, 900, 2);
  }
}

}  // namespace

/*
 * Checks the 16-bit resampler from the inside out: first the filter tables, then the weighted-sum
 * kernels, then the whole converter and last the byte ring. The converter tests fix the output
 * rate and layout with setUp, feed blocks with put and take the result back with held and read.
 * Where an exact total is wanted they call flush first, because the filter otherwise keeps back
 * the end of the input. Expected values come from arithmetic, from the input itself or from a
 * second converter fed differently.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "codec/psmux/sample_rate_converter.h"

using psmux::ResampleTable;
using psmux::SampleRateConverter;

namespace {

// The channel number is added to the phase in radians, so left and right carry different samples
// and a swapped or doubled channel shows up in a comparison.
std::vector<int16_t> sine(uint32_t Rate, uint32_t Frames, uint32_t Channels, double Hz, double Amplitude) {
  std::vector<int16_t> S(size_t(Frames) * Channels);
  for (uint32_t I = 0; I < Frames; ++I)
    for (uint32_t C = 0; C < Channels; ++C)
      S[size_t(I) * Channels + C] = int16_t(std::lround(Amplitude * std::sin(2 * M_PI * Hz * I / Rate + C)));
  return S;
}

// Works for separate left and right output only: there held() counts two bytes per frame, while
// interleaved output counts four. Everything held is read, so the converter is empty afterwards.
std::vector<int16_t> drainLeft(SampleRateConverter &Src, std::vector<int16_t> *Right = nullptr) {
  std::vector<int16_t> L(Src.held() / 2), R(L.size());
  const uint32_t N = Src.read(uint32_t(L.size()), L.data(), R.data());
  L.resize(N);
  R.resize(N);
  if (Right)
    *Right = R;
  return L;
}

TEST(ResampleTables, PhasesHaveUnityGainAndCannotOverflow) {
  // One phase count per table, in the order of the enum. The loop runs up to Count, so a new table
  // needs its entry here too.
  const uint32_t Phases[] = {2, 320, 147, 441, 160, 3, 2, 4};
  for (int T = 0; T < int(ResampleTable::Count); ++T) {
    const psmux::PhaseTable P = psmux::resampleTable(ResampleTable(T));
    ASSERT_EQ(P.Phases, Phases[T]) << "table " << T;
    for (uint32_t Ph = 0; Ph < P.Phases; ++Ph) {
      int Sum = 0, Abs = 0;
      for (int K = 0; K < 8; ++K) {
        Sum += P.Taps[Ph * 8 + K];
        Abs += std::abs(P.Taps[Ph * 8 + K]);
      }
      // The taps are scaled so that 32768 means a gain of one. Phase 0 of T2, listed below, sums
      // to 32769 and its absolute values to 51335. With at most 65535 the largest sum is 65535 x
      // 32768 = 2147450880, just under 2^31.
      EXPECT_NEAR(Sum, 32768, 4) << "table " << T << " phase " << Ph;
      // Eight full-scale products then stay inside 32 bits.
      EXPECT_LT(Abs, 65536) << "table " << T << " phase " << Ph;
    }
  }
  const psmux::PhaseTable T2 = psmux::resampleTable(ResampleTable::T2);
  const int16_t Phase0[8] = {-362, 1285, -3190, 9459, 29424, -5015, 1884, -716};
  for (int K = 0; K < 8; ++K) {
    EXPECT_EQ(T2.Taps[K], Phase0[K]);
    EXPECT_EQ(T2.Taps[8 + K], Phase0[7 - K]);  // phase 1 mirrors phase 0
  }
  EXPECT_EQ(psmux::resampleTable(ResampleTable::T4).Taps[4], 31826);
  EXPECT_EQ(psmux::resampleTable(ResampleTable::T3To2).Taps[8], -1261);
}

// A weighted sum at or beyond 2^30 saturates instead of wrapping.
TEST(ResampleKernels, SaturateAtFullScale) {
  const int16_t *T4 = psmux::resampleTable(ResampleTable::T4).Taps;
  int16_t Up[8], Down[8];
  // Each sample takes the sign of its tap, or the opposite one, so that all eight products add up
  // in the same direction and give the largest possible sum.
  for (int K = 0; K < 8; ++K) {
    Up[K] = T4[K] >= 0 ? 32767 : -32768;
    Down[K] = T4[K] >= 0 ? -32768 : 32767;
  }
  const psmux::ResampleKernels K = psmux::plainResampleKernels();
  EXPECT_EQ(K.Mono(Up, T4), 32767);
  EXPECT_EQ(K.Mono(Down, T4), -32768);
  int16_t L = 0, R = 0;
  int16_t Pairs[16];
  // Left gets the rising case and right the falling one, so a stereo kernel that mixes up its
  // channels fails as well.
  for (int I = 0; I < 8; ++I) {
    Pairs[2 * I] = Up[I];
    Pairs[2 * I + 1] = Down[I];
  }
  K.Stereo(Pairs, T4, &L, &R);
  EXPECT_EQ(L, 32767);
  EXPECT_EQ(R, -32768);
}

TEST(SampleRateConverter, SameRatePassesSamplesThrough) {
  SampleRateConverter Src;
  ASSERT_EQ(Src.setUp(96000, 44100, 2, 0, 16, false, false), 0);
  const std::vector<int16_t> In = sine(44100, 1000, 2, 440, 20000);
  ASSERT_EQ(Src.put(In.data(), 1000, 44100, 2), 0);
  std::vector<int16_t> R;
  const std::vector<int16_t> L = drainLeft(Src, &R);
  ASSERT_EQ(L.size(), 1000u);
  for (size_t I = 0; I < 1000; ++I) {
    EXPECT_EQ(L[I], In[2 * I]);
    EXPECT_EQ(R[I], In[2 * I + 1]);
  }
}

TEST(SampleRateConverter, RefusalsLeaveStateAlone) {
  SampleRateConverter Src;
  ASSERT_EQ(Src.setUp(96000, 48000, 2, 0, 16, false, false), 0);
  // One frame more than the 96000 given to setUp, and large enough for the three-channel call
  // below, which must be refused.
  std::vector<int16_t> Big(96001 * 2, 0);
  EXPECT_EQ(Src.put(Big.data(), 96001, 48000, 2), SampleRateConverter::PutTooLong);
  EXPECT_EQ(Src.put(Big.data(), 100, 22000, 2), SampleRateConverter::PutBadFormat);
  EXPECT_EQ(Src.put(Big.data(), 100, 48000, 3), SampleRateConverter::PutBadFormat);
  // An empty block is accepted even at 22000, the rate refused just above with 100 frames.
  EXPECT_EQ(Src.put(Big.data(), 0, 22000, 2), SampleRateConverter::PutOk);
  EXPECT_EQ(Src.held(), 0u);
  SampleRateConverter Low;
  ASSERT_EQ(Low.setUp(96000, 22050, 2, 0, 16, false, false), 0);
  EXPECT_EQ(Low.put(Big.data(), 100, 8000, 2), SampleRateConverter::PutBadFormat);  // no filter held
}

// Every conversion to the three encoder rates keeps a 1 kHz tone's level and
// produces truncate((frames + 4) x C / E) samples per stage, the 4 being the
// silent frames the filter starts from.
TEST(SampleRateConverter, ToneKeepsLevelAndLengthForEveryRate) {
  const uint32_t Ins[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
  for (uint32_t Out : {32000u, 44100u, 48000u}) {
    for (uint32_t In : Ins) {
      SampleRateConverter Src;
      ASSERT_EQ(Src.setUp(96000, Out, 2, 0, 20, false, false), 0);
      const uint32_t Frames = In / 2;
      const std::vector<int16_t> Tone = sine(In, Frames, 1, 1000, 10000);
      ASSERT_EQ(Src.put(Tone.data(), Frames, In, 1), 0);
      Src.flush();
      // The mono tone is read from the left output alone. At 8000 -> 48000 the length may be off
      // by 4 x 6 + 8 = 32 samples; at equal rates it must match exactly.
      const std::vector<int16_t> L = drainLeft(Src);
      // Plus the four silent start frames of each stage, at most 4 x Out / In + 8.
      EXPECT_NEAR(double(L.size()), Frames * double(Out) / In, In == Out ? 0.0 : 4.0 * Out / In + 8) << In << " -> " << Out;
      double Sum = 0;
      // Leaves out 10 ms at each end, where the filter runs in from silence and out through the
      // flush. The rest of a full-level tone has an RMS of 10000 / sqrt(2) = 7071, and 6 percent
      // allows about 424 either way.
      const size_t Skip = Out / 100;
      for (size_t I = Skip; I + Skip < L.size(); ++I)
        Sum += double(L[I]) * L[I];
      const double Rms = std::sqrt(Sum / double(L.size() - 2 * Skip));
      EXPECT_NEAR(Rms, 10000 / std::sqrt(2.0), 0.06 * 10000 / std::sqrt(2.0)) << In << " -> " << Out;
    }
  }
}

TEST(SampleRateConverter, SampleCountsFollowTheStages) {
  const struct {
    uint32_t In, Out, Frames, Want;
  } Cases[] = {
      {44100, 48000, 44100, 48004},  // 147:160: (44100 + 4) x 160 / 147
      {48000, 44100, 48000, 44103},  // 160:147: (48000 + 4) x 147 / 160
      {16000, 48000, 16000, 48018},  // up 2: 32008, then 2:3: (32008 + 4) x 3 / 2
      {12000, 48000, 12000, 48016},  // up 4: (12000 + 4) x 4
  };
  for (const auto &C : Cases) {
    SampleRateConverter Src;
    ASSERT_EQ(Src.setUp(96000, C.Out, 2, 0, 20, false, false), 0);
    const std::vector<int16_t> In = sine(C.In, C.Frames, 2, 500, 8000);
    ASSERT_EQ(Src.put(In.data(), C.Frames, C.In, 2), 0);
    // Without the flush the last input frames would still sit in the filter and the counts would
    // fall short. The first case then gives 44104 x 160 / 147 = 48004.35, cut to 48004.
    Src.flush();
    EXPECT_EQ(Src.held() / 2, C.Want) << C.In << " -> " << C.Out;
  }
}

// A block of the longest length up-sampled by 4 gives the same samples as the
// same input in small blocks: nothing is lost or overwritten in between.
TEST(SampleRateConverter, LongBlocksConvertInPieces) {
  const std::vector<int16_t> In = sine(12000, 96000, 2, 300, 15000);
  SampleRateConverter Whole, Parts;
  ASSERT_EQ(Whole.setUp(96000, 48000, 2, 0, 21, false, false), 0);
  ASSERT_EQ(Parts.setUp(96000, 48000, 2, 0, 21, false, false), 0);
  ASSERT_EQ(Whole.put(In.data(), 96000, 12000, 2), 0);
  for (uint32_t Done = 0; Done < 96000; Done += 1000)
    ASSERT_EQ(Parts.put(In.data() + 2 * Done, 1000, 12000, 2), 0);
  std::vector<int16_t> Wr, Pr;
  const std::vector<int16_t> Wl = drainLeft(Whole, &Wr), Pl = drainLeft(Parts, &Pr);
  // Neither converter is flushed, so both keep back the same tail. The lower bound is needed
  // because two equally short outputs would still compare equal.
  EXPECT_GT(Wl.size(), 4u * 96000 - 64);
  EXPECT_EQ(Wl, Pl);
  EXPECT_EQ(Wr, Pr);
}

// Mono then stereo at the same input rate: the mono rest comes out first
// (flushed), then stereo starts again from four silent frames.
TEST(SampleRateConverter, ChannelChangeFlushesTheRest) {
  SampleRateConverter A;
  ASSERT_EQ(A.setUp(96000, 48000, 2, 0, 20, false, false), 0);
  const std::vector<int16_t> Mono = sine(44100, 4410, 1, 700, 9000);
  const std::vector<int16_t> Stereo = sine(44100, 4410, 2, 700, 9000);
  ASSERT_EQ(A.put(Mono.data(), 4410, 44100, 1), 0);
  const uint32_t BeforeChange = A.held() / 2;
  ASSERT_EQ(A.put(Stereo.data(), 4410, 44100, 2), 0);
  // The flush made all (4410 + 4) x 160 / 147 mono samples.
  SampleRateConverter B;
  ASSERT_EQ(B.setUp(96000, 48000, 2, 0, 20, false, false), 0);
  ASSERT_EQ(B.put(Mono.data(), 4410, 44100, 1), 0);
  B.flush();
  const uint32_t MonoTotal = B.held() / 2;
  EXPECT_EQ(MonoTotal, (4410u + 4) * 160 / 147);
  // Shows that part of the mono block was still in the filter before the format changed; otherwise
  // the test would prove nothing about flushing.
  EXPECT_LT(BeforeChange, MonoTotal);
  std::vector<int16_t> Ar, Br;
  const std::vector<int16_t> Al = drainLeft(A, &Ar), Bl = drainLeft(B, &Br);
  // Must stay an ASSERT: std::equal below reads as many samples from Al as Bl holds.
  ASSERT_GT(Al.size(), Bl.size());
  EXPECT_TRUE(std::equal(Bl.begin(), Bl.end(), Al.begin()));
}

// Interleaved output keeps one ring of stereo frames; mono input fills both
// halves of each frame.
TEST(SampleRateConverter, InterleavedOutput) {
  SampleRateConverter Src;
  ASSERT_EQ(Src.setUp(96000, 48000, 2, 0, 16, true, false), 0);
  const std::vector<int16_t> Mono = {1, -2, 3, -4};
  ASSERT_EQ(Src.put(Mono.data(), 4, 48000, 1), 0);
  const std::vector<int16_t> Stereo = {10, 20, 30, 40};
  ASSERT_EQ(Src.put(Stereo.data(), 2, 48000, 2), 0);
  // Four mono and two stereo frames at four bytes each. At equal rates the channel change adds no
  // silent frames.
  EXPECT_EQ(Src.held(), 24u);
  std::vector<int16_t> Out(12);
  EXPECT_EQ(Src.read(6, Out.data(), nullptr), 6u);
  EXPECT_EQ(Out, (std::vector<int16_t>{1, 1, -2, -2, 3, 3, -4, -4, 10, 20, 30, 40}));
}

TEST(PcmRing, FullIsNotEmptyAndExcessIsDropped) {
  psmux::PcmRing R;
  ASSERT_TRUE(R.allocate(4));
  uint8_t In[20], Out[20];
  for (int I = 0; I < 20; ++I)
    In[I] = uint8_t(I);
  EXPECT_EQ(R.write(In, 10), 10u);
  EXPECT_EQ(R.read(Out, 6), 6u);
  // Bytes 6 to 9 are still held, so these ten bring the count to 14. After two more the write
  // position is 22, which is 6 modulo 16 and equal to the read position: positions alone could not
  // tell this full ring from an empty one.
  EXPECT_EQ(R.write(In + 10, 10), 10u);  // wraps
  EXPECT_EQ(R.held(), 14u);
  EXPECT_EQ(R.write(In, 5), 2u);  // full at 16: three dropped
  EXPECT_EQ(R.held(), 16u);
  EXPECT_EQ(R.read(Out, 20), 16u);
  const uint8_t Want[16] = {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 1};
  EXPECT_EQ(std::memcmp(Out, Want, 16), 0);
  EXPECT_EQ(R.held(), 0u);
}

} // namespace

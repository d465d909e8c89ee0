// Twenty seconds of video: the stream carries the requested bit rate and the
// buffer model never runs dry.
#include <gtest/gtest.h>

#include <cstdio>

#include "codec/common/mpeg12_tables.h"
#include "harness.h"

using namespace mvenc_test;

namespace {

// One run of the encoder. BitRate is in bits per second, and FrameRateCode indexes
// mpeg12::kFrameRates, so it must be a valid index there.
struct RateCase {
  const char *Name;
  int Width, Height;
  bool Mpeg1;
  int BitRate;
  int FrameRateCode;
  int Speed;
};

// A decoder's buffer fed at the constant rate, emptied by each picture in
// coding order; returns the lowest fullness seen just after a removal.
int64_t lowestVbvFullness(const MvencParam &P, const std::vector<MvencPictureEntry> &Entries) {
  const mpeg12::FrameRate &R = mpeg12::kFrameRates[P.iFrameRateCode];
  double PerPicture = double(P.iBitRate) * R.Denominator / R.Numerator;
  // The delay counts 90 kHz ticks, so this is the number of bits that arrive before the first
  // picture is removed.
  double F = double(P.iStartVbvDelay) * P.iBitRate / 90000;
  double Low = F;
  for (const MvencPictureEntry &E : Entries) {
    F -= 8.0 * E.iBytes;
    // The low point is taken before the refill; taken after it, a dip below zero could be hidden
    // by the bits that arrive next.
    Low = std::min(Low, F);
    F = std::min(F + PerPicture, double(P.iVbvBufferSize));
  }
  return int64_t(Low);
}

class Rate : public ::testing::TestWithParam<RateCase> {};

}  // namespace

TEST_P(Rate, TwentySecondsHoldTheBitRate) {
  const RateCase &C = GetParam();
  MvencParam P = baseParam(C.Width, C.Height, C.Mpeg1, C.BitRate);
  P.iFrameRateCode = C.FrameRateCode;
  // Starts the buffer about three quarters full: lowestVbvFullness turns these ticks back into
  // bits.
  P.iStartVbvDelay = int32_t(0.75 * P.iVbvBufferSize / C.BitRate * 90000);
  const mpeg12::FrameRate &Fr = mpeg12::kFrameRates[C.FrameRateCode];
  // Rounds down to whole pictures: at 30000/1001 pictures per second, 599.4 becomes 599.
  const int Frames = int(20.0 * Fr.Numerator / Fr.Denominator);
  EncodeResult R = encode(P, Frames, 0, C.Speed, false);
  ASSERT_EQ(R.SetParamResult, 0u);
  int Warnings = 0;
  for (uint32_t Result : R.Results) {
    ASSERT_EQ(Result & MVENC_SEVERITY_ERROR, 0u) << std::hex << Result;
    Warnings += Result != 0;
  }
  ASSERT_EQ(R.Entries.size(), size_t(Frames));
  // Taken from the rounded picture count, not from 20, so that the cut fraction does not skew the
  // rate: 599 pictures last about 19.987 s.
  const double Seconds = Frames * double(Fr.Denominator) / Fr.Numerator;
  const double Rate = R.Stream.size() * 8.0 / Seconds;
  const int64_t Low = lowestVbvFullness(P, R.Entries);
  std::printf("%s: %d pictures, %.0f bit/s for %d requested (%+.2f%%), lowest VBV fullness %lld bits, "
              "engine underflows %d\n",
              C.Name, Frames, Rate, C.BitRate, (Rate / C.BitRate - 1) * 100, (long long)Low, R.Underflows);
  EXPECT_NEAR(Rate / C.BitRate, 1.0, 0.03);
  EXPECT_EQ(R.Underflows, 0);
  EXPECT_EQ(Warnings, 0);
  EXPECT_GE(Low, 0);
}

INSTANTIATE_TEST_SUITE_P(Streams, Rate,
                         ::testing::Values(RateCase{"Mpeg1Cif_1150k", 352, 240, true, 1150000, 4, 2},
                                           RateCase{"Mpeg2Small_3M", 352, 240, false, 3000000, 3, 3}),
                         [](const ::testing::TestParamInfo<RateCase> &I) { return std::string(I.param.Name); });

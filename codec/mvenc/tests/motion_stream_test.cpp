// Motion estimation through the whole encoder: on a picture that translates
// by a known step per frame, the vectors of most macroblocks must be the
// true displacement, in P- and B-pictures, frame and field prediction, every
// vector inside the range its f_code allows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "codec/mvenc/context.h"
#include "motion_harness.h"

using namespace mvenc_test;

namespace {

struct MotionCase {
  const char *Name;
  int Format;   // MVENC_FORMAT_* bits
  int Sx, Sy;   // half samples per frame
  int Range[2]; // first search range (h, v); negative: the default
  double MinShare;
};

class TrueVectors : public ::testing::TestWithParam<MotionCase> {};

}  // namespace

TEST_P(TrueVectors, MostMacroblocksFollowTheShift) {
  const MotionCase &C = GetParam();
  const int W = 352, H = 288, Frames = 19;
  const bool Mpeg1 = (C.Format & MVENC_FORMAT_MPEG1) != 0;
  MvencParam P = baseParam(W, H, Mpeg1, Mpeg1 ? 1800000 : 4000000);
  P.iFormat = C.Format;
  if (C.Range[0] >= 0) {
    P.iSearchRange[2] = C.Range[0];
    P.iSearchRange[3] = C.Range[1];
  }
  Tally T;
  T.Sx = C.Sx;
  T.Sy = C.Sy;
  encodeTranslating(P, Frames, T);
  ASSERT_EQ(T.Pictures[mvenc::kTypeI] + T.Pictures[mvenc::kTypeP] + T.Pictures[mvenc::kTypeB], Frames);
  ASSERT_GE(T.Pictures[mvenc::kTypeP], 4);
  ASSERT_GE(T.Pictures[mvenc::kTypeB], 10);
  const double Share = double(T.True) / T.Macroblocks;
  std::printf("%s: %d of %d macroblocks (%.1f%%) carry the true vector, %d field-predicted\n", C.Name, T.True,
              T.Macroblocks, 100 * Share, T.Field);
  EXPECT_GE(Share, C.MinShare);
  EXPECT_EQ(T.OutOfRange, 0);
}

// The half-pel estimate moves a vector along one axis at a time (the
// horizontal pair has the last word), so a shift that is a half sample in
// both directions is found only where its distance makes it whole.
static const MotionCase kMotionCases[] = {
    {"Mpeg2Progressive_Right1", MVENC_FORMAT_PROGRESSIVE, 2, 0, {-1, -1}, 0.9},
    {"Mpeg2Progressive_LeftDown", MVENC_FORMAT_PROGRESSIVE, -2, 2, {-1, -1}, 0.9},
    {"Mpeg2Progressive_HalfPel", MVENC_FORMAT_PROGRESSIVE, 1, 0, {-1, -1}, 0.8},
    {"Mpeg2Progressive_HalfPelBothAxes", MVENC_FORMAT_PROGRESSIVE, 1, -1, {-1, -1}, 0.55},
    {"Mpeg2Progressive_Still", MVENC_FORMAT_PROGRESSIVE, 0, 0, {-1, -1}, 0.99},
    {"Mpeg2Progressive_WideRange", MVENC_FORMAT_PROGRESSIVE, 6, -4, {12, 8}, 0.9},
    {"Mpeg1_Default", MVENC_FORMAT_PROGRESSIVE | MVENC_FORMAT_MPEG1, 4, 2, {-1, -1}, 0.9},
    {"Mpeg1_HalfPel", MVENC_FORMAT_PROGRESSIVE | MVENC_FORMAT_MPEG1, -3, 2, {-1, -1}, 0.75},
    {"Mpeg2Progressive_FastPan", MVENC_FORMAT_PROGRESSIVE, 12, -8, {-1, -1}, 0.8},
    {"Mpeg1_FastPan", MVENC_FORMAT_PROGRESSIVE | MVENC_FORMAT_MPEG1, -12, 8, {-1, -1}, 0.8},
    {"Mpeg2Interlaced_FastPan", 0, 14, 8, {-1, -1}, 0.8},
    {"Mpeg2Interlaced_Right", 0, 3, 0, {-1, -1}, 0.8},
    {"Mpeg2Interlaced_Down", 0, -2, 4, {-1, -1}, 0.85},
};

INSTANTIATE_TEST_SUITE_P(Shifts, TrueVectors, ::testing::ValuesIn(kMotionCases),
                         [](const ::testing::TestParamInfo<MotionCase> &I) { return std::string(I.param.Name); });

// A search range that needs an f_code above 9 is refused when the first
// picture is estimated.
TEST(MotionStage, SearchRangeBeyondTheLargestFCodeIsAnError) {
  MvencParam P = baseParam(720, 480, false, 4000000);
  P.iSearchRange[2] = P.iSearchRange[4] = 720;
  HMVENC E = nullptr;
  ASSERT_EQ(iInitCorvaneMpegEncoderQvxo(0, &E), 0u);
  ASSERT_EQ(iSetParamCorvaneMpegEncoderQvxo(&P, E), 0u);
  std::vector<uint8_t> Out(size_t(P.iOutBufferSize) + 64);
  fillFrame(*P.pprFrameRing[0], translating(720, 480, 0, 0, 0), P);
  int32_t Bytes = 0;
  const uint32_t R = iEncodeCorvaneMpegEncoderQvxo(Out.data(), 0, &Bytes, E);
  EXPECT_EQ(R, uint32_t(MVENC_E_SEARCH_RANGE) | MVENC_SEVERITY_ERROR);
  iFinalizeCorvaneMpegEncoderQvxo(E);
  iExitCorvaneMpegEncoderQvxo(&E);
}


// The SIMD block matching is exact: forcing the plain kernels
// (TAVISK_FORCE_PLAIN) under the SSE search member changes no byte of the
// stream.
TEST(MotionStage, PlainAndSimdSearchesWriteTheSameStream) {
  std::vector<uint8_t> Streams[2];
  for (int Simd = 0; Simd < 2; ++Simd) {
    if (Simd)
      unsetenv("TAVISK_FORCE_PLAIN");
    else
      setenv("TAVISK_FORCE_PLAIN", "1", 1);
    MvencParam P = baseParam(352, 288, false, 3000000);
    P.iUseCodePaths = 1;
    for (int32_t &Path : P.iCodePath)
      Path = 0;
    P.iCodePath[0] = 7;
    Tally T;
    T.Sx = 5;
    T.Sy = -2;
    Streams[Simd] = encodeTranslating(P, 12, T);
    ASSERT_GT(T.Moving, T.Macroblocks / 2);
  }
  unsetenv("TAVISK_FORCE_PLAIN");
  ASSERT_FALSE(Streams[0].empty());
  EXPECT_TRUE(Streams[0] == Streams[1]);
}

// Streams of every kind the encoder writes, checked by two outside decoders:
// they must decode cleanly, with the right number, types and order of
// pictures, and give back the encoder's own reconstruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "harness.h"

using namespace mvenc_test;

namespace {

struct StreamCase {
  const char *Name;
  int Width, Height;
  bool Mpeg1;
  bool IntraOnly;
  int BitRate;
  int Frames;
  int CodePath;
};

const StreamCase kCases[] = {
    {"Mpeg1Cif_IPB", 352, 240, true, false, 1150000, 36, 0},
    {"Mpeg1Cif_Intra", 352, 240, true, true, 1150000, 24, 0},
    {"Mpeg1Sd_IPB", 720, 480, true, false, 6000000, 24, 0},
    {"Mpeg2Cif_IPB", 352, 240, false, false, 2500000, 36, 0},
    {"Mpeg2Cif_Intra", 352, 240, false, true, 4000000, 24, 0},
    {"Mpeg2Sd_IPB", 720, 480, false, false, 6000000, 36, 0},
    {"Mpeg2Sd_Intra", 720, 480, false, true, 8000000, 18, 0},
    {"Mpeg2Sd_IPB_FastClass", 720, 480, false, false, 6000000, 24, 7},
    {"Mpeg2Sd_IPB_FastForwardOnly", 720, 480, false, false, 6000000, 24, 107},
};

// How far a decoder's pictures may lie from the encoder's reconstruction.
// Decoders are free to use any inverse DCT within the IEEE 1180 accuracy
// bounds, so single samples may differ by the rounding of their transform;
// the two outside decoders differ from each other by as much.
struct Closeness {
  int MaxAbs = 0;
  double DiffFraction = 0;
  double Psnr = 99;
};

Closeness compare(const Picture &A, const Picture &B) {
  Closeness C;
  size_t Diffs = 0;
  for (size_t I = 0; I < A.Data.size(); ++I) {
    int D = std::abs(int(A.Data[I]) - int(B.Data[I]));
    C.MaxAbs = std::max(C.MaxAbs, D);
    Diffs += D != 0;
  }
  C.DiffFraction = double(Diffs) / double(A.Data.size());
  C.Psnr = psnr(A, B);
  return C;
}

class StreamPeer : public ::testing::TestWithParam<StreamCase> {};

}  // namespace

TEST_P(StreamPeer, DecodersAgreeWithTheEncoder) {
  const StreamCase &C = GetParam();
  if (!haveTool("ffmpeg") || !haveTool("ffprobe") || !haveTool("mpeg2dec"))
    GTEST_SKIP() << "ffmpeg, ffprobe or mpeg2dec missing";
  MvencParam P = baseParam(C.Width, C.Height, C.Mpeg1, C.BitRate);
  P.iIntraOnly = C.IntraOnly ? 1 : 0;
  int CodePath = C.CodePath;
  if (CodePath > 100) {
    // Fast forward transform and quantisers, reference inverse ones.
    CodePath -= 100;
    P.iUseCodePaths = 1;
    for (int I = 0; I < MVENC_NUM_CODE_PATHS; ++I)
      P.iCodePath[I] = I == 2 || I == 5 ? 0 : CodePath;
  }
  EncodeResult R = encode(P, C.Frames, CodePath);
  ASSERT_EQ(R.SetParamResult, 0u);
  for (uint32_t Result : R.Results)
    ASSERT_EQ(Result & MVENC_SEVERITY_ERROR, 0u) << std::hex << Result;
  ASSERT_EQ(R.Entries.size(), size_t(C.Frames));

  // Display order from the entries: a permutation, B-pictures after the
  // reference that follows them.
  std::string Types = displayTypes(R.Entries);
  ASSERT_EQ(Types.find('?'), std::string::npos) << Types;
  if (C.IntraOnly) {
    EXPECT_EQ(Types, std::string(size_t(C.Frames), 'I'));
    for (size_t I = 0; I < R.Entries.size(); ++I)
      EXPECT_EQ(R.Entries[I].iDisplayIndex, int(I));
  }
  EXPECT_EQ(R.Entries.front().iStatus, MVENC_STATUS_FIRST);
  EXPECT_EQ(R.Entries.front().iSeqHeaderOffset, 0);

  TempDir Dir;
  ASSERT_FALSE(Dir.path().empty());
  std::string File = Dir.path() + (C.Mpeg1 ? "/stream.m1v" : "/stream.m2v");
  ASSERT_TRUE(writeFile(File, R.Stream));
  EXPECT_EQ(pictureTypesWithFfprobe(File), Types);

  auto Ffmpeg = decodeWithFfmpeg(File, C.Width, C.Height);
  auto Libmpeg2 = decodeWithMpeg2dec(File, C.Width, C.Height);
  ASSERT_EQ(Ffmpeg.size(), size_t(C.Frames));
  ASSERT_EQ(Libmpeg2.size(), size_t(C.Frames));

  double SourcePsnr = 0, WorstDecoderPsnr = 99;
  int WorstAbs = 0;
  double WorstFraction = 0;
  for (int I = 0; I < C.Frames; ++I) {
    ASSERT_TRUE(R.Reconstruction.count(I)) << I;
    const Picture &Rec = R.Reconstruction[I];
    SourcePsnr += psnr(Rec, movingPattern(C.Width, C.Height, I));
    for (const Picture *Decoded : {&Ffmpeg[size_t(I)], &Libmpeg2[size_t(I)]}) {
      Closeness K = compare(Rec, *Decoded);
      WorstAbs = std::max(WorstAbs, K.MaxAbs);
      WorstFraction = std::max(WorstFraction, K.DiffFraction);
      WorstDecoderPsnr = std::min(WorstDecoderPsnr, K.Psnr);
    }
  }
  SourcePsnr /= C.Frames;
  double Seconds = C.Frames / 29.97;
  std::printf("%s: %zu bytes, %.0f bit/s, PSNR vs source %.2f dB; decoders vs reconstruction: "
              "max |d| %d, worst %.3f%% samples differ, worst PSNR %.2f dB\n",
              C.Name, R.Stream.size(), R.Stream.size() * 8 / Seconds, SourcePsnr, WorstAbs,
              WorstFraction * 100, WorstDecoderPsnr);
  // The reference class stays within transform rounding of both decoders;
  // the fast class (16-bit transforms, no mismatch control) drifts further
  // between I-pictures but stays close.
  const bool Fast = C.CodePath >= 4 && C.CodePath < 100;
  EXPECT_LE(WorstAbs, Fast ? 16 : 4);
  EXPECT_LE(WorstFraction, Fast ? 0.5 : 0.08);
  EXPECT_GE(WorstDecoderPsnr, Fast ? 35.0 : 45.0);
  EXPECT_GE(SourcePsnr, 30.0);
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamPeer, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StreamCase> &I) { return std::string(I.param.Name); });

// Repeated pictures (copies before and after frames) are B-pictures that
// repeat a neighbour; caption blocks ride after the GOP headers. Both
// decoders must show every copy, equal to the encoder's reconstruction.
TEST(StreamPeerExtras, RepeatedPicturesAndCaptions) {
  if (!haveTool("ffmpeg") || !haveTool("mpeg2dec"))
    GTEST_SKIP() << "ffmpeg or mpeg2dec missing";
  for (bool Mpeg1 : {true, false}) {
    MvencParam P = baseParam(352, 240, Mpeg1, Mpeg1 ? 1150000 : 3000000);
    P.iOptions |= MVENC_OPT_CAPTIONS;
    const int Frames = 30;
    EncodeResult R = encodeWithRepeats(P, Frames, RepeatPlan{5, true});
    ASSERT_EQ(R.SetParamResult, 0u);
    for (uint32_t Result : R.Results)
      ASSERT_EQ(Result & MVENC_SEVERITY_ERROR, 0u) << std::hex << Result;
    const size_t Pictures = size_t(Frames + 2 * (Frames / 5));
    ASSERT_EQ(R.Entries.size(), Pictures);
    std::string Types = displayTypes(R.Entries);
    // Every copy is a B-picture.
    for (int N = 0, D = 0; N < Frames; ++N) {
      if (N % 5 == 3) {
        EXPECT_EQ(Types[size_t(D++)], 'B') << N;
      }
      ++D;
      if (N % 5 == 1) {
        EXPECT_EQ(Types[size_t(D++)], 'B') << N;
      }
    }
    // Caption user data follows the GOP headers: "CC" 01 F8.
    const uint8_t Tag[] = {0x00, 0x00, 0x01, 0xB2, 0x43, 0x43, 0x01, 0xF8};
    auto It = std::search(R.Stream.begin(), R.Stream.end(), std::begin(Tag), std::end(Tag));
    EXPECT_NE(It, R.Stream.end());

    TempDir Dir;
    std::string File = Dir.path() + (Mpeg1 ? "/repeats.m1v" : "/repeats.m2v");
    ASSERT_TRUE(writeFile(File, R.Stream));
    for (const auto &Decoded : {decodeWithFfmpeg(File, 352, 240), decodeWithMpeg2dec(File, 352, 240)}) {
      ASSERT_EQ(Decoded.size(), Pictures);
      int WorstAbs = 0;
      for (size_t I = 0; I < Pictures; ++I)
        WorstAbs = std::max(WorstAbs, compare(R.Reconstruction[int(I)], Decoded[I]).MaxAbs);
      EXPECT_LE(WorstAbs, 4);
    }
  }
}

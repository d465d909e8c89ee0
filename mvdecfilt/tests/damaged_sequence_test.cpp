// Sequence headers where they do not belong: a 720 x 480 interlaced stream
// with 00 00 01 B3 and a header of some size written over the slice data of
// one picture. Whatever the header claims, nothing is written past an
// output sample, every delivered picture has the negotiated size, and the
// next group decodes whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "mvdecfilt/tests/harness.h"
#include "mvdecfilt/tests/streams.h"

namespace mvdecfilt::test {
namespace {

constexpr REFERENCE_TIME F = 400000;
constexpr int kWidth = 720, kHeight = 480;

// Coding order of a closed group shown as I0 B1 B2 P3 B4 B5 P6.
const TestPicture kGroup[] = {{0, 1, 60}, {3, 2, 0}, {1, 3, 0}, {2, 3, 0}, {6, 2, 0}, {4, 3, 0}, {5, 3, 0}};
constexpr int kGroupLength = 7;

// Three groups of an interlaced MPEG-2 stream, each behind its own sequence
// header, ending in a sequence end code.
std::vector<uint8_t> threeGroups() {
  TestStream S(kWidth, kHeight);
  for (int G = 0; G < 3; ++G) {
    S.sequenceHeader(kWidth, kHeight);
    S.sequenceExtension(false);
    S.gop(true);
    for (const TestPicture &P : kGroup) {
      S.picture(P.TemporalRef, P.Type);
      S.pictureCodingExtension(false);
      for (int R = 0; R < kHeight / 16; ++R) {
        S.slice(R + 1, 8);
        for (int C = 0; C < kWidth / 16; ++C) {
          if (P.Type == 1)
            S.intraMacroblock(1, C == 0 ? P.Level - 128 + 20 * G : 0, 0);
          else
            S.predictedMacroblock(1, P.Type);
        }
      }
    }
  }
  S.sequenceEnd();
  S.align();
  return S.Bytes;
}

// Where, inside the second group, the header is written: a picture (its
// index in coding order) and a slice row, a few bytes into the slice.
struct Spot {
  const char *Name;
  int Picture;
  int Row;
};
const Spot kSpots[] = {{"IFirstSlice", 0, 1}, {"IMiddleSlice", 0, 15}, {"ILastSlice", 0, 30},
                       {"PMiddleSlice", 1, 15}, {"BFirstSlice", 2, 1},  {"BLastSlice", 3, 30}};

struct Size {
  int Width, Height;
};
const Size kSizes[] = {{720, 480}, {352, 240}, {1920, 1088}, {720, 576}, {768, 480}, {4095, 4095}};

// The stream with a sequence header of Claimed size written over the bytes
// of the slice at At.
std::vector<uint8_t> damaged(const Spot &At, const Size &Claimed) {
  std::vector<uint8_t> Bytes = threeGroups();
  const std::vector<size_t> Pictures = pictureStarts(Bytes);
  size_t P = Pictures[size_t(kGroupLength + At.Picture)];
  const uint8_t Slice[4] = {0, 0, 1, uint8_t(At.Row)};
  auto It = std::search(Bytes.begin() + ptrdiff_t(P), Bytes.end(), Slice, Slice + 4);
  EXPECT_NE(It, Bytes.end());
  mvdec::testing::StreamBuilder Header;
  Header.sequenceHeader(Claimed.Width, Claimed.Height);
  const size_t Offset = size_t(It - Bytes.begin()) + 6;
  std::copy(Header.Bytes.begin(), Header.Bytes.end(), Bytes.begin() + ptrdiff_t(Offset));
  return Bytes;
}

// One sample per picture; the first also holds the headers in front.
std::vector<std::vector<uint8_t>> samplesOf(const std::vector<uint8_t> &Bytes) {
  std::vector<size_t> Starts = pictureStarts(Bytes);
  std::vector<std::vector<uint8_t>> Samples;
  for (size_t I = 0; I < Starts.size(); ++I) {
    const size_t From = I == 0 ? 0 : Starts[I];
    const size_t To = I + 1 < Starts.size() ? Starts[I + 1] : Bytes.size();
    Samples.emplace_back(Bytes.begin() + ptrdiff_t(From), Bytes.begin() + ptrdiff_t(To));
  }
  return Samples;
}

struct Output {
  const char *Name;
  const GUID *Subtype;
  int BytesPerPixel;
};
const Output kOutputs[] = {{"Yuy2", &MEDIASUBTYPE_YUY2, 2}, {"Rgb565", &MEDIASUBTYPE_RGB565, 2}};

void PrintTo(const Spot &S, std::ostream *Os) { *Os << S.Name; }
void PrintTo(const Size &S, std::ostream *Os) { *Os << S.Width << "x" << S.Height; }
void PrintTo(const Output &O, std::ostream *Os) { *Os << O.Name; }

using Case = std::tuple<Spot, Size, Output>;

class HeaderInsidePicture : public FilterTest, public ::testing::WithParamInterface<Case> {};

TEST_P(HeaderInsidePicture, NeverWritesPastTheSampleAndRecoversAtTheNextGroup) {
  const auto &[At, Claimed, Out] = GetParam();
  connect(inputType(kWidth, kHeight, true, MEDIASUBTYPE_MPEG2_VIDEO), *Out.Subtype);
  const std::vector<std::vector<uint8_t>> Samples = samplesOf(damaged(At, Claimed));
  ASSERT_EQ(Samples.size(), size_t(3 * kGroupLength));
  size_t ThirdGroupFrom = 0;
  for (size_t I = 0; I < Samples.size(); ++I) {
    if (I == size_t(2 * kGroupLength))
      ThirdGroupFrom = kept().size();
    // Each picture stamped with its display time.
    const REFERENCE_TIME Time = REFERENCE_TIME(I / kGroupLength * kGroupLength + kGroup[I % kGroupLength].TemporalRef) * F;
    ASSERT_EQ(send(Samples[I], Time, true, I == 0), S_OK) << "sample " << I;
    ASSERT_FALSE(outputOverrun()) << "written past the output sample at sample " << I;
  }
  ASSERT_EQ(endOfStream(), S_OK);
  EXPECT_FALSE(outputOverrun());

  const size_t Image = size_t(kWidth) * kHeight * size_t(Out.BytesPerPixel);
  for (const KeptSample &K : kept())
    EXPECT_EQ(K.Bytes.size(), Image);
  // The third group has its own good sequence header: all of it is shown,
  // in order. (The last reference of the second group may come first.)
  ASSERT_GE(kept().size(), ThirdGroupFrom + kGroupLength);
  std::vector<REFERENCE_TIME> Last;
  for (size_t I = kept().size() - kGroupLength; I < kept().size(); ++I)
    Last.push_back(kept()[I].Start);
  for (int I = 0; I < kGroupLength; ++I)
    EXPECT_EQ(Last[size_t(I)], REFERENCE_TIME(2 * kGroupLength + I) * F);
  if (Out.Subtype == &MEDIASUBTYPE_YUY2) {
    EXPECT_EQ(lumaAt(kept()[kept().size() - kGroupLength], 2 * kWidth, 5, 5), 100);
  }
}

std::string caseName(const ::testing::TestParamInfo<Case> &Info) {
  const auto &[At, Claimed, Out] = Info.param;
  return std::string(At.Name) + "_" + std::to_string(Claimed.Width) + "x" + std::to_string(Claimed.Height) + "_" +
         Out.Name;
}

INSTANTIATE_TEST_SUITE_P(All, HeaderInsidePicture,
                         ::testing::Combine(::testing::ValuesIn(kSpots), ::testing::ValuesIn(kSizes),
                                            ::testing::ValuesIn(kOutputs)),
                         caseName);

}  // namespace
}  // namespace mvdecfilt::test

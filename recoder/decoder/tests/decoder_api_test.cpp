#include "recoder/decoder/mpeg3dec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "recoder/decoder/tests/stream_builder.h"

namespace mvdec {
namespace {

using testing::StreamBuilder;

// A decoder bound to a buffer of the test, as a caller binds it.
struct Session {
  std::vector<uint8_t> Data;
  const uint8_t *Cur = nullptr, *End = nullptr;
  int32_t Bit = 0;
  DecoderInstance *D = nullptr;
  DecodeFrameDesc Desc{};
  std::vector<uint8_t> Picture;

  explicit Session(std::vector<uint8_t> Bytes) : Data(std::move(Bytes)) {
    rebind(0);
    EXPECT_EQ(Mpeg3DecInit(&D, &Cur, &End, &Bit), 0);
    Desc.decodeMask = 7;
    Desc.outputFormat = DOC_PLANAR;
    Picture.resize(64 * 64 * 2);
    Desc.outputBuffer = Picture.data();
  }
  ~Session() { Mpeg3DecExit(D); }
  void rebind(size_t Offset) {
    Cur = Data.data() + Offset;
    End = Data.data() + Data.size();
  }
  void append(std::initializer_list<uint8_t> Bytes) {
    size_t Offset = size_t(Cur - Data.data());
    Data.insert(Data.end(), Bytes);
    rebind(Offset);
  }
  int step() { return Mpeg3DecAFrame(D, &Desc); }
};

TEST(DecoderApi, NullHandlesAreRefused) {
  DecodeFrameDesc Desc{};
  EXPECT_EQ(Mpeg3DecAFrame(nullptr, &Desc), 2);
  EXPECT_EQ(Mpeg3DecDiscon(nullptr), 2);
  EXPECT_EQ(Mpeg3DecExit(nullptr), 2);
}

TEST(DecoderApi, EverythingBeforeTheFirstSequenceHeaderIsSteppedOver) {
  StreamBuilder S;
  S.bits(0x12345678, 32);
  S.gop(true);
  S.picture(0, 1);
  S.slice(1, 8);
  S.intraMacroblock(1, 0, 0);
  size_t HeaderAt = S.Bytes.size();
  S.sequenceHeader(16, 16);
  S.sequenceEnd();
  Session T(S.Bytes);
  EXPECT_EQ(T.step(), 0);
  EXPECT_EQ(T.Desc.skipped, 1);
  EXPECT_EQ(T.Cur - T.Data.data(), ptrdiff_t(HeaderAt)) << "left on the sequence header";
}

TEST(DecoderApi, BufferEndingInsideAPrefixIsRetriedAfterAppending) {
  Session T({0x55, 0x00, 0x00});
  EXPECT_EQ(T.step(), 2);
  EXPECT_EQ(T.Cur - T.Data.data(), 1) << "cursor on the first 00";
  T.append({0x01, 0xB3});
  EXPECT_EQ(T.step(), 2) << "the header is cut short: a start code must follow";
  StreamBuilder S;
  S.sequenceHeader(16, 16);
  S.sequenceEnd();
  Session U(S.Bytes);
  EXPECT_EQ(U.step(), 0);
}

TEST(DecoderApi, SequenceErrorCodeStopsWithoutBeingSteppedOver) {
  Session T({0x00, 0x00, 0x01, 0xB4, 0x00, 0x00, 0x01, 0xB7});
  EXPECT_EQ(T.step(), 2);
  EXPECT_EQ(T.Cur - T.Data.data(), 0);
  EXPECT_EQ(T.step(), 2);
}

TEST(DecoderApi, StartCodeWhoseLastByteIsPastTheEndIsNotFound) {
  // 00 00 01 with the end pointer right after it: the code byte would lie
  // past the end, so it is not read.
  std::vector<uint8_t> Bytes = {0x00, 0x00, 0x01, 0xB3};
  const uint8_t *Cur = Bytes.data(), *End = Bytes.data() + 3;
  int32_t Bit = 0;
  DecoderInstance *D = nullptr;
  ASSERT_EQ(Mpeg3DecInit(&D, &Cur, &End, &Bit), 0);
  DecodeFrameDesc Desc{};
  EXPECT_EQ(Mpeg3DecAFrame(D, &Desc), 2);
  EXPECT_EQ(Cur, Bytes.data());
  Mpeg3DecExit(D);
}

TEST(DecoderApi, SequenceHeaderAmongThePicturesSlicesIsNotTakenAndTheStepGoesOnToThePicture) {
  // 32 x 32: I0 with a 64 x 48 sequence header between its two slices (its
  // second slice then follows the header), I1, the end code.
  StreamBuilder S;
  S.sequenceHeader(32, 32);
  S.gop(true);
  for (int Tr = 0; Tr < 2; ++Tr) {
    S.picture(Tr, 1);
    for (int Row = 1; Row <= 2; ++Row) {
      if (Tr == 0 && Row == 2)
        S.sequenceHeader(64, 48);
      S.slice(Row, 8);
      S.intraMacroblock(1, 10, 0);
      S.intraMacroblock(1, 0, 0);
    }
  }
  S.sequenceEnd();
  Session T(S.Bytes);
  ASSERT_EQ(T.step(), 0);
  EXPECT_EQ(T.Desc.temporalReference, 0);
  // One step per picture: the next step is I1's, at the size in force.
  ASSERT_EQ(T.step(), 0);
  EXPECT_EQ(T.Desc.pictureType, 1);
  EXPECT_EQ(T.Desc.temporalReference, 1);
  EXPECT_EQ(T.Desc.skipped, 0);
  EXPECT_EQ(T.Desc.width, 32);
  EXPECT_EQ(T.Desc.height, 32);
  ASSERT_EQ(T.step(), 0);
  EXPECT_EQ(T.Desc.pictureType, 0) << "the end code";
}

TEST(DecoderApi, NothingIsConvertedIntoABufferMadeForAnotherSize) {
  StreamBuilder S;
  S.sequenceHeader(16, 16);
  S.gop(true);
  S.picture(0, 1);
  S.slice(1, 8);
  S.intraMacroblock(1, 20, 0);
  S.sequenceEnd();
  struct Case {
    int Width, Height;
    bool Converted;
  };
  const Case Cases[] = {{0, 0, true}, {16, 16, true}, {32, 32, false}, {16, 32, false}, {8, 16, false}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.Width << "x" << C.Height);
    for (int Format : {int(DOC_PLANAR), int(DOC_YUY2), int(DOC_RGB565)}) {
      Session T(S.Bytes);
      T.Desc.outputFormat = Format;
      T.Desc.outputPitch = Format == DOC_PLANAR ? 0 : 32;
      T.Desc.outputWidth = C.Width;
      T.Desc.outputHeight = C.Height;
      std::fill(T.Picture.begin(), T.Picture.end(), uint8_t(0xEE));
      ASSERT_EQ(T.step(), 0);
      EXPECT_EQ(T.Desc.skipped, 0);
      const bool Written = std::any_of(T.Picture.begin(), T.Picture.end(), [](uint8_t B) { return B != 0xEE; });
      EXPECT_EQ(Written, C.Converted) << "format " << Format;
    }
  }
}

// A closed GOP I0 P3 B1 B2 P6 B4 B5 of 16 x 16 pictures with distinct DC
// levels, then a sequence end code.
std::vector<uint8_t> closedGop(std::vector<int> &LevelOfTr) {
  StreamBuilder S;
  S.sequenceHeader(16, 16);
  S.gop(true);
  LevelOfTr.assign(7, -1);
  S.picture(0, 1);
  S.slice(1, 8);
  S.intraMacroblock(1, 20, 0);  // luma DC 128 + 20 in block 0
  LevelOfTr[0] = 0;
  const int Order[][2] = {{3, 2}, {1, 3}, {2, 3}, {6, 2}, {4, 3}, {5, 3}};
  for (auto [Tr, Type] : Order) {
    S.picture(Tr, Type);
    S.slice(1, 8);
    S.predictedMacroblock(1, Type);
  }
  S.sequenceEnd();
  return S.Bytes;
}

TEST(DecoderApi, PicturesComeOutInDisplayOrderWithFrameGaps) {
  std::vector<int> Levels;
  struct Expect {
    int Type, Tr, Skipped, FrameGap;
  };
  struct Case {
    int Mask;
    std::vector<Expect> Calls;
  };
  const Case Cases[] = {
      {7, {{1, 0, 0, 0}, {2, 3, 1, 0}, {3, 1, 0, 0}, {3, 2, 0, 0}, {2, 6, 0, 3}, {3, 4, 0, 0}, {3, 5, 0, 0}, {0, 7, 0, 3}}},
      {3, {{1, 0, 0, 0}, {2, 3, 1, 0}, {3, 1, 1, 0}, {3, 2, 1, 0}, {2, 6, 0, 3}, {3, 4, 1, 0}, {3, 5, 1, 0}, {0, 7, 0, 3}}},
  };
  for (const Case &C : Cases) {
    Session T(closedGop(Levels));
    T.Desc.decodeMask = C.Mask;
    int Count = 0;
    for (const Expect &E : C.Calls) {
      T.Desc.frameGap = -1;
      int R = T.step();
      EXPECT_EQ(R, 0) << "call " << Count;
      EXPECT_EQ(T.Desc.pictureType, E.Type) << "mask " << C.Mask << " call " << Count;
      EXPECT_EQ(T.Desc.temporalReference, E.Tr) << "mask " << C.Mask << " call " << Count;
      EXPECT_EQ(T.Desc.skipped, E.Skipped) << "mask " << C.Mask << " call " << Count;
      if (!E.Skipped) {
        EXPECT_EQ(T.Desc.frameGap, E.FrameGap) << "mask " << C.Mask << " call " << Count;
      }
      EXPECT_EQ(T.Desc.pictureCount, ++Count);
    }
    EXPECT_EQ(T.step(), 2) << "nothing after the sequence end code";
  }
}

TEST(DecoderApi, AfterDisconPicturesWaitForAnIPicture) {
  std::vector<int> Levels;
  Session T(closedGop(Levels));
  EXPECT_EQ(T.step(), 0);  // I0
  EXPECT_EQ(T.step(), 0);  // P3, held
  EXPECT_EQ(Mpeg3DecDiscon(T.D), 0);
  EXPECT_EQ(T.step(), 0);  // B1: backward prediction from P3 is fine, forward is not
  EXPECT_EQ(T.Desc.skipped, 1) << "B1 predicts from both directions";
  T.step();  // B2
  EXPECT_EQ(T.step(), 0);  // P6: skipped, the chain lost its I picture
  EXPECT_EQ(T.Desc.pictureType, 2);
  EXPECT_EQ(T.Desc.skipped, 1);
}

TEST(DecoderApi, DecodedPicturesHoldTheCodedLevels) {
  std::vector<int> Levels;
  Session T(closedGop(Levels));
  ASSERT_EQ(T.step(), 0);
  ASSERT_EQ(T.Desc.skipped, 0);
  // Block 0 holds 128 + 20 * 8 / 8 = 148; the other luma blocks carry the
  // predictor on (148); chroma stays 128.
  EXPECT_EQ(T.Picture[0], 148);
  EXPECT_EQ(T.Picture[15 * 16 + 15], 148);
  EXPECT_EQ(T.Picture[256], 128);
  T.step();
  ASSERT_EQ(T.step(), 0);  // B1 copies I0 and P3 (both the I picture)
  EXPECT_EQ(T.Picture[0], 148);
}

// Every prefix of a stream, in a buffer of exactly its size: no read may
// leave it (the address sanitizer build checks), and every call ends.
TEST(DecoderApi, StreamsCutAnywhereAreReadOnlyInsideTheBuffer) {
  std::vector<int> Levels;
  std::vector<uint8_t> Whole = closedGop(Levels);
  for (size_t Cut = 0; Cut <= Whole.size(); ++Cut) {
    std::unique_ptr<uint8_t[]> Exact(new uint8_t[Cut ? Cut : 1]);
    std::copy(Whole.begin(), Whole.begin() + ptrdiff_t(Cut), Exact.get());
    const uint8_t *Cur = Exact.get(), *End = Exact.get() + Cut;
    int32_t Bit = 0;
    DecoderInstance *D = nullptr;
    ASSERT_EQ(Mpeg3DecInit(&D, &Cur, &End, &Bit), 0);
    std::vector<uint8_t> Picture(64 * 16);
    DecodeFrameDesc Desc{};
    Desc.decodeMask = 7;
    Desc.outputFormat = DOC_RGB32;
    Desc.outputPitch = 64;
    Desc.outputBuffer = Picture.data();
    int Steps = 0;
    while (Mpeg3DecAFrame(D, &Desc) == 0 && Steps < 20)
      ++Steps;
    EXPECT_LT(Steps, 20) << "cut at " << Cut;
    EXPECT_GE(Cur, Exact.get());
    EXPECT_LE(Cur, End);
    Mpeg3DecExit(D);
  }
}

}  // namespace
}  // namespace mvdec

// The streaming path in a headless graph: samples of elementary video with
// chosen stamps, sync points and discontinuities go in; the keeper holds
// every picture delivered with its times.
#include <gtest/gtest.h>

#include <cstring>

#include "mvdecfilt/tests/harness.h"
#include "mvdecfilt/tests/streams.h"

namespace mvdecfilt::test {
namespace {

constexpr REFERENCE_TIME F = 400000;  // 25 frames a second

// Coding order of a closed group shown as I0 B1 B2 P3 B4 B5 P6.
const std::vector<TestPicture> kGroup = {{0, 1, 60}, {3, 2, 0}, {1, 3, 0}, {2, 3, 0},
                                         {6, 2, 0},  {4, 3, 0}, {5, 3, 0}};

// One sample per picture: the first also holds the sequence and group
// headers, the last the sequence end code when asked.
std::vector<std::vector<uint8_t>> pictureSamples(const std::vector<TestPicture> &Pictures, bool EndCode = true,
                                                 int Width = 16, int Height = 16, bool Mpeg2 = false) {
  TestStream S(Width, Height);
  S.sequence(Mpeg2);
  S.gop(true);
  for (const TestPicture &P : Pictures)
    S.add(P, Mpeg2);
  if (EndCode)
    S.sequenceEnd();
  S.align();
  std::vector<size_t> Starts = pictureStarts(S.Bytes);
  std::vector<std::vector<uint8_t>> Samples;
  for (size_t I = 0; I < Starts.size(); ++I) {
    const size_t From = I == 0 ? 0 : Starts[I];
    const size_t To = I + 1 < Starts.size() ? Starts[I + 1] : S.Bytes.size();
    Samples.emplace_back(S.Bytes.begin() + ptrdiff_t(From), S.Bytes.begin() + ptrdiff_t(To));
  }
  return Samples;
}

std::vector<REFERENCE_TIME> starts(const std::vector<KeptSample> &Kept) {
  std::vector<REFERENCE_TIME> Times;
  for (const KeptSample &K : Kept)
    Times.push_back(K.Start);
  return Times;
}

class Streaming : public FilterTest {};

TEST_F(Streaming, StampsFollowThePicturesIntoDisplayOrder) {
  struct Case {
    const char *Name;
    std::vector<std::optional<REFERENCE_TIME>> Stamps;  // per picture, coding order
    std::vector<REFERENCE_TIME> Expected;               // delivered starts
  };
  const REFERENCE_TIME T = 40 * F;
  // The first picture after streaming starts is shown with its own stamp;
  // each decode call moves the extrapolated time on by one frame, the call
  // that only takes in P3 too.
  const Case Cases[] = {
      {"stamp on the I picture only",
       {T, {}, {}, {}, {}, {}, {}},
       {T, T + 2 * F, T + 3 * F, T + 4 * F, T + 5 * F, T + 6 * F, T + 7 * F}},
      {"a B picture with a stamp of its own keeps it",
       {T, {}, T + F + 777, {}, {}, {}, {}},
       {T, T + F + 777, T + 2 * F + 777, T + 3 * F + 777, T + 4 * F + 777, T + 5 * F + 777, T + 6 * F + 777}},
      {"every picture stamped",
       {T, T + 3 * F, T + F, T + 2 * F, T + 6 * F, T + 4 * F, T + 5 * F},
       {T, T + F, T + 2 * F, T + 3 * F, T + 4 * F, T + 5 * F, T + 6 * F}},
  };
  connect(inputType(16, 16));
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    clearKept();
    std::vector<std::vector<uint8_t>> Samples = pictureSamples(kGroup);
    for (size_t I = 0; I < Samples.size(); ++I)
      ASSERT_EQ(send(Samples[I], C.Stamps[I], C.Stamps[I].has_value(), I == 0), S_OK);
    ASSERT_EQ(starts(kept()), C.Expected);
    for (const KeptSample &K : kept()) {
      EXPECT_TRUE(K.Sync);
      EXPECT_EQ(K.Stop, K.Start + F);
      ASSERT_EQ(K.Bytes.size(), 16u * 16 * 2);
      EXPECT_EQ(lumaAt(K, 32, 5, 5), 60);
    }
  }
}

TEST_F(Streaming, NegativeTimesAreDecodedButNotDelivered) {
  // After a seek the source starts before the wanted point: I pictures only,
  // stamped from -3F on.
  std::vector<TestPicture> Pictures;
  for (int I = 0; I < 8; ++I)
    Pictures.push_back({0, 1, 40 + 10 * I});
  connect(inputType(16, 16));
  std::vector<std::vector<uint8_t>> Samples = pictureSamples(Pictures);
  for (size_t I = 0; I < Samples.size(); ++I)
    ASSERT_EQ(send(Samples[I], REFERENCE_TIME(I) * F - 3 * F, true, I == 0), S_OK);
  ASSERT_FALSE(kept().empty());
  for (const KeptSample &K : kept())
    EXPECT_GT(K.Stop, 0) << K.Start;
  EXPECT_EQ(kept().front().Start, 0) << "the picture stamped -F ends at 0 and is not delivered";
}

TEST_F(Streaming, QualityMessagesChooseThePictureTypes) {
  struct Case {
    REFERENCE_TIME Late;
    int32_t Mask;
    uint32_t Budget;
  };
  const Case Cases[] = {
      {-10000, 7, 0}, {0, 7, 0}, {1000000, 3, 1000000}, {3000000, 1, 3000000}, {2310000, 3, 2310000},
  };
  for (const Case &C : Cases) {
    Quality Q{};
    Q.Late = C.Late;
    EXPECT_EQ(Filter->AlterQuality(Q), S_OK);
    EXPECT_EQ(Filter->latenessBudget(), C.Budget) << C.Late;
  }

  // 300 ms late: only I pictures until the budget has come down below 75 ms,
  // one frame period per picture passed over.
  connect(inputType(16, 16));
  std::vector<std::vector<uint8_t>> Samples = pictureSamples(kGroup, false);
  for (size_t I = 0; I < 2; ++I)
    ASSERT_EQ(send(Samples[I], I == 0 ? std::optional<REFERENCE_TIME>(0) : std::nullopt, I == 0, I == 0), S_OK);
  Quality Late{};
  Late.Late = 3000000;
  Filter->AlterQuality(Late);
  for (size_t I = 2; I < Samples.size(); ++I)
    ASSERT_EQ(send(Samples[I]), S_OK);
  EXPECT_EQ(Filter->frameDesc().decodeMask, 1);
  EXPECT_EQ(Filter->latenessBudget(), 3000000u - 5 * F) << "P3, B1, B2, P6 and B4 passed over";
  EXPECT_EQ(kept().size(), 1u) << "I0 only";

  // The next group: its I picture is decoded, one more picture passed over
  // brings the budget below 75 ms, and from then on every type is decoded.
  std::vector<std::vector<uint8_t>> Next = pictureSamples(kGroup, true);
  for (const std::vector<uint8_t> &Sample : Next)
    ASSERT_EQ(send(Sample), S_OK);
  EXPECT_EQ(Filter->frameDesc().decodeMask, 7);
  EXPECT_LT(Filter->latenessBudget(), 750000u);
  EXPECT_GE(kept().size(), 4u) << "the B pictures of the second half are shown";
}

TEST_F(Streaming, TimeScaleDividesMpeg2TimesBySegmentRate) {
  struct Case {
    const char *Name;
    bool Mpeg2;
    int Scale;
    double Rate;
    REFERENCE_TIME Expected;
  };
  const REFERENCE_TIME T = 100 * F;  // 4 s
  const Case Cases[] = {
      {"MPEG-2 at twice the speed", true, 1, 2.0, T / 2},
      {"MPEG-1 is never rescaled", false, 1, 2.0, T},
      {"flag off", true, 0, 2.0, T},
      {"a rate of 0 leaves the times", true, 1, 0.0, T},
      {"a negative rate leaves the times", true, 1, -1.0, T},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    TearDown();
    SetUp();
    Filter->SetTimeScale(C.Scale);
    int On = -1;
    Filter->GetTimeScale(&On);
    EXPECT_EQ(On, C.Scale);
    connect(inputType(16, 16, C.Mpeg2));
    newSegment(C.Rate);
    // I pictures stamped T - 2F, T - F, T, T + F: the third is shown at T.
    std::vector<TestPicture> Pictures(5, TestPicture{0, 1, 80});
    std::vector<std::vector<uint8_t>> Samples = pictureSamples(Pictures, false, 16, 16, C.Mpeg2);
    for (size_t I = 0; I < Samples.size(); ++I)
      ASSERT_EQ(send(Samples[I], T + (REFERENCE_TIME(I) - 2) * F, true, I == 0), S_OK);
    bool Found = false;
    for (const KeptSample &K : kept())
      Found |= K.Start == C.Expected;
    EXPECT_TRUE(Found);
  }
}

TEST_F(Streaming, EndOfRangeStopsDeliveryAtTheRemainingTime) {
  struct Case {
    const char *Name;
    std::optional<std::pair<LONGLONG, LONGLONG>> Positions;
    size_t Delivered;
  };
  const Case Cases[] = {
      {"no upstream positions: every picture", std::nullopt, 8},
      {"three frames left: the pictures at 0, F, 2F and 3F", std::make_pair(LONGLONG(0), LONGLONG(3 * F)), 4},
      // The remaining time minus a stop long before 0 would overflow.
      {"a stop near the end of time", std::make_pair(LONGLONG(0), LONGLONG(0x7FFFFFFFFFFFFFF0LL)), 8},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    TearDown();
    SetUp();
    connect(inputType(16, 16));
    setUpstreamPositions(C.Positions);
    std::vector<TestPicture> Pictures(8, TestPicture{0, 1, 80});
    std::vector<std::vector<uint8_t>> Samples = pictureSamples(Pictures);
    for (size_t I = 0; I < Samples.size(); ++I)
      ASSERT_EQ(send(Samples[I], REFERENCE_TIME(I) * F, true, I == 0), S_OK);
    EXPECT_EQ(kept().size(), C.Delivered);
    if (C.Positions && C.Positions->second < 100 * F) {
      EXPECT_EQ(Filter->remainingPlayTime(), C.Positions->second - C.Positions->first);
      for (const KeptSample &K : kept())
        EXPECT_LE(K.Start, Filter->remainingPlayTime());
    }
  }
}

TEST_F(Streaming, EndOfStreamDeliversTheLastReferenceAndPassesOn) {
  connect(inputType(16, 16));
  std::vector<std::vector<uint8_t>> Samples = pictureSamples(kGroup);
  for (size_t I = 0; I < Samples.size(); ++I)
    ASSERT_EQ(send(Samples[I], REFERENCE_TIME(I) * F, true, I == 0), S_OK);
  EXPECT_EQ(kept().size(), 7u) << "I0 to P6, the last released by the end code";
  EXPECT_EQ(endOfStream(), S_OK);
  EXPECT_EQ(endsOfStream(), 1);
}

TEST_F(Streaming, EndOfStreamWithoutEndCodeShowsTheLastPictures) {
  // Many streams stop after their last picture: it and the newest reference
  // are shown all the same, once.
  connect(inputType(16, 16));
  std::vector<std::vector<uint8_t>> Samples = pictureSamples(kGroup, false);
  for (size_t I = 0; I < Samples.size(); ++I)
    ASSERT_EQ(send(Samples[I], REFERENCE_TIME(I) * F, true, I == 0), S_OK);
  EXPECT_EQ(kept().size(), 5u) << "B5 and P6 wait for what follows";
  EXPECT_EQ(endOfStream(), S_OK);
  ASSERT_EQ(kept().size(), 7u);
  EXPECT_EQ(kept()[6].Start, 4 * F) << "P6, stamped as the fifth sample";
  EXPECT_EQ(endsOfStream(), 1);
  EXPECT_EQ(endOfStream(), S_OK);
  EXPECT_EQ(kept().size(), 7u) << "a second end shows nothing again";
}

TEST_F(Streaming, StampRingKeepsSixteenPictures) {
  StampRing Ring;
  for (int I = 0; I < 18; ++I)
    Ring.put(1000 + I, I);
  int64_t Time = 0;
  EXPECT_FALSE(Ring.take(0, Time)) << "overwritten by picture 16";
  EXPECT_FALSE(Ring.take(16, Time)) << "the slot was emptied by the failed take";
  EXPECT_TRUE(Ring.take(2, Time));
  EXPECT_EQ(Time, 1002);
  EXPECT_FALSE(Ring.take(2, Time)) << "taken once";
  EXPECT_TRUE(Ring.take(17, Time));
  EXPECT_TRUE(Ring.last(Time));
  EXPECT_EQ(Time, 1017) << "the last stamp stays readable after it was taken";
  Ring.reset();
  EXPECT_FALSE(Ring.last(Time));
}

TEST_F(Streaming, ManyPicturesInOneSampleStopAfter65536Calls) {
  // Header-only pictures of a type that is never decoded: each costs one
  // call and shows nothing.
  TestStream S(16, 16);
  S.sequence();
  S.gop(true);
  for (int I = 0; I < CMpegVideoDecoder::kMaxDecodesPerReceive + 2; ++I)
    S.picture(0, 4);
  S.align();
  // A buffer big enough: the largest VBV size.
  mvdec::testing::StreamBuilder H;
  H.startCode(0xB3);
  H.bits(16, 12);
  H.bits(16, 12);
  H.bits(1, 4);
  H.bits(3, 4);
  H.bits(0x3FFFF, 18);
  H.bits(1, 1);
  H.bits(1023, 10);
  H.bits(0, 3);
  connect(mpeg1Type(H.Bytes));
  ASSERT_GE(Filter->bufferCapacity(), S.Bytes.size());
  EXPECT_EQ(send(S.Bytes, 0, true, true), HRESULT(2));
  EXPECT_EQ(Filter->frameDesc().pictureCount, CMpegVideoDecoder::kMaxDecodesPerReceive);
}

TEST_F(Streaming, FlushAndStopWhileStreamingStartAgainCleanly) {
  connect(inputType(16, 16));
  std::vector<std::vector<uint8_t>> Samples = pictureSamples(kGroup);
  for (size_t I = 0; I < 3; ++I)
    ASSERT_EQ(send(Samples[I], REFERENCE_TIME(I) * F, true, I == 0), S_OK);
  ASSERT_EQ(flush(), S_OK);
  clearKept();
  // After the flush decoding starts at the next picture that is not a
  // slice, with the kept sequence header in front.
  for (size_t I = 0; I < Samples.size(); ++I)
    ASSERT_EQ(send(Samples[I], REFERENCE_TIME(I) * F, true, I == 0), S_OK);
  EXPECT_EQ(kept().size(), 7u);

  stop();
  EXPECT_TRUE(FAILED(send(Samples[0]))) << "stopped";
  pause();
  clearKept();
  for (size_t I = 0; I < Samples.size(); ++I)
    ASSERT_EQ(send(Samples[I], REFERENCE_TIME(I) * F, true, I == 0), S_OK);
  EXPECT_EQ(kept().size(), 7u);
}

TEST_F(Streaming, DamagedInputResetsAndGoesOn) {
  connect(inputType(16, 16));
  std::vector<std::vector<uint8_t>> Samples = pictureSamples(kGroup);
  uint32_t Seed = 12345;
  for (int Round = 0; Round < 40; ++Round) {
    for (size_t I = 0; I < Samples.size(); ++I) {
      std::vector<uint8_t> Bytes = Samples[I];
      // Truncate, fill with garbage or flip bits, by round.
      Seed = Seed * 1103515245 + 12345;
      if (Round % 3 == 0)
        Bytes.resize(Bytes.size() * (Seed % 100) / 100);
      else if (Round % 3 == 1)
        for (uint8_t &B : Bytes)
          B = uint8_t((Seed = Seed * 1103515245 + 12345) >> 16);
      else
        Bytes[(Seed >> 8) % Bytes.size()] ^= uint8_t(1 << (Seed % 8));
      ASSERT_EQ(send(Bytes, REFERENCE_TIME(I) * F, true, I == 0), S_OK);
    }
  }
  // A whole group afterwards decodes as ever.
  clearKept();
  for (size_t I = 0; I < Samples.size(); ++I)
    ASSERT_EQ(send(Samples[I], REFERENCE_TIME(I) * F, true, I == 0), S_OK);
  EXPECT_EQ(kept().size(), 7u);
}

TEST_F(Streaming, PictureDecodedWithoutConversionIsNotDelivered) {
  // I pictures only, each shown at once. The third is decoded for reference
  // only, as the second ended long before 0, but its own stamp jumps past 0:
  // nothing was converted into its sample, so it must not be delivered.
  connect(inputType(16, 16));
  std::vector<TestPicture> Pictures = {{0, 1, 50}, {1, 1, 90}, {2, 1, 130}, {3, 1, 170}};
  std::vector<std::vector<uint8_t>> Samples = pictureSamples(Pictures);
  const REFERENCE_TIME Stamps[] = {-4 * F, -3 * F, 2 * F, 3 * F};
  for (size_t I = 0; I < Samples.size(); ++I)
    ASSERT_EQ(send(Samples[I], Stamps[I], true, I == 0), S_OK);
  ASSERT_EQ(kept().size(), 1u);
  EXPECT_EQ(kept()[0].Start, 3 * F);
  EXPECT_EQ(lumaAt(kept()[0], 32, 0, 0), 170);
}

TEST_F(Streaming, TypeChangesFromDownstream) {
  connect(inputType(16, 16));
  // I pictures in display order: each is shown as soon as it is decoded.
  std::vector<TestPicture> Pictures;
  for (int I = 0; I < 6; ++I)
    Pictures.push_back({I, 1, 100});
  std::vector<std::vector<uint8_t>> Samples = pictureSamples(Pictures, false);
  for (size_t I = 0; I < 3; ++I)
    ASSERT_EQ(send(Samples[I], REFERENCE_TIME(I) * F, true, I == 0), S_OK);
  const size_t Before = kept().size();
  ASSERT_GT(Before, 0u);

  // A format the filter can write into the same buffers: adopted.
  CMediaType Rgb565;
  ASSERT_EQ(Filter->GetMediaType(4, &Rgb565), S_OK);
  offerTypeChange(Rgb565);
  ASSERT_EQ(send(Samples[3], 3 * F, true), S_OK);
  ASSERT_EQ(kept().size(), Before + 1);
  EXPECT_EQ(Filter->frameDesc().outputFormat, 5);
  ASSERT_EQ(kept().back().Bytes.size(), 16u * 16 * 2);
  const uint16_t Pixel = uint16_t(kept().back().Bytes[0] | kept().back().Bytes[1] << 8);
  EXPECT_NEAR(Pixel >> 11, 12, 1) << "grey 100 as 5-6-5";
  EXPECT_NEAR((Pixel >> 5) & 63, 24, 1);

  // Ones it cannot: RGB24 needs more than the buffer holds, and top-down
  // RGB565 is not a type it accepts. The sample goes back unused, nothing is
  // delivered, and the type in use stays.
  CMediaType Rgb24;
  ASSERT_EQ(Filter->GetMediaType(3, &Rgb24), S_OK);
  CMediaType TopDown = Rgb565;
  reinterpret_cast<VIDEOINFOHEADER *>(TopDown.pbFormat)->bmiHeader.biHeight = -16;
  int Next = 4;
  for (const CMediaType *Refused : {&Rgb24, &TopDown}) {
    offerTypeChange(*Refused);
    ASSERT_EQ(send(Samples[Next], Next * F, true), S_OK);
    ++Next;
    EXPECT_EQ(kept().size(), Before + 1);
    EXPECT_EQ(Filter->frameDesc().outputFormat, 5);
  }
}


TEST_F(Streaming, PicturesOfASizeTheRendererRefusesAreNotConverted) {
  connect(inputType(16, 16));
  keepOnlyConnectedSize();
  // The stream changes to 32 x 32 without a new input type, and the
  // renderer takes no other size: its pictures would not fit the
  // negotiated buffers.
  std::vector<TestPicture> Pictures;
  for (int I = 0; I < 4; ++I)
    Pictures.push_back({I, 1, 70});
  std::vector<std::vector<uint8_t>> Large = pictureSamples(Pictures, true, 32, 32);
  for (size_t I = 0; I < Large.size(); ++I)
    ASSERT_EQ(send(Large[I], REFERENCE_TIME(I) * F, true, I == 0), S_OK);
  EXPECT_TRUE(kept().empty());
  // Back at the negotiated size, pictures flow again.
  std::vector<std::vector<uint8_t>> Small = pictureSamples(Pictures, true, 16, 16);
  for (size_t I = 0; I < Small.size(); ++I)
    ASSERT_EQ(send(Small[I], REFERENCE_TIME(I + 10) * F, true, I == 0), S_OK);
  EXPECT_EQ(kept().size(), 4u);
}

TEST_F(Streaming, SizeChangeRenegotiatesTheOutput) {
  // One stream of three sequences, 16 x 16, 32 x 32 and 16 x 16 again, each
  // with its group of four I pictures of a level of its own.
  struct Sequence {
    int Width, Height, Level;
  };
  const Sequence Sequences[] = {{16, 16, 50}, {32, 32, 110}, {16, 16, 170}};
  for (const GUID *Subtype : {&MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_RGB565}) {
    SCOPED_TRACE(Subtype == &MEDIASUBTYPE_YUY2 ? "YUY2" : "RGB565");
    TearDown();
    SetUp();
    connect(inputType(16, 16), *Subtype);
    TestStream S(16, 16);
    for (const Sequence &Q : Sequences) {
      S.Width = Q.Width;
      S.Height = Q.Height;
      S.sequence();
      S.gop(true);
      for (int I = 0; I < 4; ++I)
        S.add({I, 1, Q.Level});
    }
    S.sequenceEnd();
    S.align();
    const std::vector<size_t> Starts = pictureStarts(S.Bytes);
    for (size_t I = 0; I < Starts.size(); ++I) {
      const size_t From = I == 0 ? 0 : Starts[I];
      const size_t To = I + 1 < Starts.size() ? Starts[I + 1] : S.Bytes.size();
      const std::vector<uint8_t> Sample(S.Bytes.begin() + ptrdiff_t(From), S.Bytes.begin() + ptrdiff_t(To));
      ASSERT_EQ(send(Sample, REFERENCE_TIME(I) * F, true, I == 0), S_OK);
    }
    ASSERT_EQ(endOfStream(), S_OK);
    EXPECT_FALSE(outputOverrun());

    ASSERT_EQ(kept().size(), 12u) << "every picture of every size is shown";
    for (size_t I = 0; I < kept().size(); ++I) {
      SCOPED_TRACE(I);
      const Sequence &Q = Sequences[I / 4];
      const KeptSample &K = kept()[I];
      EXPECT_EQ(K.Start, REFERENCE_TIME(I) * F);
      EXPECT_EQ(K.Bytes.size(), size_t(Q.Width) * Q.Height * 2);
      // The first picture of each new size carries the new type.
      const bool Changed = I == 4 || I == 8;
      EXPECT_EQ(K.TypeWidth, Changed ? Q.Width : 0);
      EXPECT_EQ(std::abs(K.TypeHeight), Changed ? Q.Height : 0);
      if (Subtype == &MEDIASUBTYPE_YUY2) {
        EXPECT_EQ(lumaAt(K, 2 * Q.Width, Q.Width - 1, Q.Height - 1), Q.Level);
      }
    }
  }
}

TEST_F(Streaming, ParameterChangesTakeEffectFromTheNextPicture) {
  connect(inputType(16, 16));
  // I pictures in display order alternating by a small step: the temporal
  // filter, once on, pulls each towards the one before.
  std::vector<TestPicture> Pictures;
  for (int I = 0; I < 8; ++I)
    Pictures.push_back({I, 1, I % 2 ? 106 : 100});
  std::vector<std::vector<uint8_t>> Samples = pictureSamples(Pictures, false);
  for (size_t I = 0; I < 4; ++I)
    ASSERT_EQ(send(Samples[I], REFERENCE_TIME(I) * F, true, I == 0), S_OK);
  ASSERT_EQ(kept().size(), 3u);
  EXPECT_EQ(lumaAt(kept()[0], 32, 7, 7), 100);
  EXPECT_EQ(lumaAt(kept()[1], 32, 7, 7), 106);
  EXPECT_EQ(lumaAt(kept()[2], 32, 7, 7), 100);

  Filter->putProperty(MPEGPOSTSWITCH, 1);
  Filter->putProperty(TEMPORALIIR, 1);
  for (size_t I = 4; I < 8; ++I)
    ASSERT_EQ(send(Samples[I], REFERENCE_TIME(I) * F, true), S_OK);
  ASSERT_EQ(kept().size(), 7u);
  int Changed = 0;
  for (size_t I = 3; I < 7; ++I) {
    const int Luma = lumaAt(kept()[I], 32, 7, 7);
    const int Level = I % 2 ? 106 : 100;
    Changed += Luma != Level;
  }
  EXPECT_GT(Changed, 0) << "post-processing on from the next picture";
}


TEST_F(Streaming, FieldPicturesAdvanceHalfAFramePeriodEach) {
  // A 16 x 32 interlaced sequence of I frames coded as field pairs, one
  // field per sample, stamped on the first only.
  TestStream S(16, 32);
  S.sequenceHeader(16, 32);
  S.sequenceExtension(false);
  S.gop(true);
  for (int Frame = 0; Frame < 6; ++Frame) {
    for (int Structure : {1, 2}) {
      S.picture(Frame, 1);
      S.startCode(0xB5);
      S.bits(8, 4);
      S.bits(0xFFFF, 16);  // f_codes unused
      S.bits(0, 2);        // intra DC precision 8 bits
      S.bits(Structure, 2);
      S.bits(1, 1);        // top field first
      S.bits(0, 1);        // field prediction and DCT
      S.bits(0, 6);
      S.bits(0, 1);        // not a progressive frame
      S.bits(0, 1);
      S.slice(1, 8);
      S.intraMacroblock(1, 40 + 10 * Frame - 128, 0);
    }
  }
  S.sequenceEnd();
  S.align();
  std::vector<size_t> Starts = pictureStarts(S.Bytes);
  connect(inputType(16, 32, true));
  for (size_t I = 0; I < Starts.size(); ++I) {
    const size_t From = I == 0 ? 0 : Starts[I];
    const size_t To = I + 1 < Starts.size() ? Starts[I + 1] : S.Bytes.size();
    std::vector<uint8_t> Sample(S.Bytes.begin() + ptrdiff_t(From), S.Bytes.begin() + ptrdiff_t(To));
    ASSERT_EQ(send(Sample, I == 0 ? std::optional<REFERENCE_TIME>(10 * F) : std::nullopt, I == 0, I == 0), S_OK);
  }
  ASSERT_GE(kept().size(), 4u);
  for (size_t I = 1; I < kept().size(); ++I)
    EXPECT_EQ(kept()[I].Start - kept()[I - 1].Start, F) << I;
  for (size_t I = 0; I < kept().size(); ++I)
    EXPECT_EQ(kept()[I].Stop - kept()[I].Start, F);
}


TEST_F(Streaming, SyncSampleWithOnlyAPictureTail) {
  struct Case {
    const char *Name;
    bool StampEarlierPictures;
    int Level;                // the picture looked at
    REFERENCE_TIME Expected;  // its start
  };
  const Case Cases[] = {
      // Once a picture's own stamp was found, a stamp without a picture
      // start in its sample is dropped.
      {"after a picture's own stamp", true, 90, 2 * F},
      // Before, it is the best time there is: the picture it came with is
      // still decoded for reference only (its time was unknown), and the
      // next one is shown from it.
      {"before any picture's own stamp", false, 110, 99 * F},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    TearDown();
    SetUp();
    connect(inputType(16, 16));
    std::vector<TestPicture> Pictures;
    for (int I = 0; I < 5; ++I)
      Pictures.push_back({I, 1, 50 + 20 * I});
    std::vector<std::vector<uint8_t>> Samples = pictureSamples(Pictures, false);
    auto stamp = [&](REFERENCE_TIME T) {
      return C.StampEarlierPictures ? std::optional<REFERENCE_TIME>(T) : std::nullopt;
    };
    ASSERT_EQ(send(Samples[0], stamp(0), C.StampEarlierPictures, true), S_OK);
    ASSERT_EQ(send(Samples[1], stamp(F), C.StampEarlierPictures), S_OK);
    // Picture 2 in two samples: its start unstamped, its tail a sync point.
    const std::vector<uint8_t> &Two = Samples[2];
    const size_t Half = Two.size() / 2;
    ASSERT_EQ(send(Two.data(), Half), S_OK);
    ASSERT_EQ(send(Two.data() + Half, Two.size() - Half, 99 * F, true), S_OK);
    ASSERT_EQ(send(Samples[3]), S_OK);
    ASSERT_EQ(send(Samples[4]), S_OK);
    bool Found = false;
    for (const KeptSample &K : kept()) {
      if (lumaAt(K, 32, 3, 3) != C.Level)
        continue;
      Found = true;
      EXPECT_EQ(K.Start, C.Expected);
    }
    EXPECT_TRUE(Found);
  }
}

}  // namespace
}  // namespace mvdecfilt::test

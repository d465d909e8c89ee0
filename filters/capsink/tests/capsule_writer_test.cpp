// The writer's handling of tagged samples against an in-memory store: what
// reaches the movie and index data, which failures are noted and told, and
// how a tape is opened and closed.
#include "filters/capsink/capsule_writer.h"

#include "fake_store.h"

#include "codec/psmux/psmux.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace capsink;
using namespace tavisk::capsule;
using capsink::test::FakeStore;

namespace {

using Bytes = std::vector<uint8_t>;

// Lays a sample out as the writer reads it: tag in bytes 0 and 1, sub tag in bytes 2 and 3,
// payload from byte 4. An empty payload still gives a four-byte sample.
Bytes tagged(uint16_t Tag, uint16_t Sub, const Bytes &Payload) {
  Bytes B(4 + Payload.size());
  std::memcpy(B.data(), &Tag, 2);
  std::memcpy(B.data() + 2, &Sub, 2);
  std::memcpy(B.data() + 4, Payload.data(), Payload.size());
  return B;
}

// MPEG-2 packs of 2048 bytes; the pack at EndPack holds the end code.
Bytes packs(size_t Count, size_t EndPack = 99, uint8_t Fill = 0xAA) {
  Bytes B(Count * 2048, Fill);
  for (size_t P = 0; P < Count; ++P) {
    // The fifth byte, 0x44, passes the pack scanner's MPEG-2 test, since 0x44 & 0xC4 is 0x44. With
    // the default EndPack of 99 none of the short streams here gets an end code.
    const uint8_t Head[] = {0, 0, 1, uint8_t(P == EndPack ? 0xB9 : 0xBA), 0x44};
    std::memcpy(B.data() + P * 2048, Head, 5);
  }
  return B;
}

// A four-byte mode word followed by the picture, every byte of which is Fill, so one byte is
// enough to tell two thumbnails apart.
Bytes thumbnailPayload(uint32_t Mode, uint8_t Fill) {
  Bytes B(4 + ThumbnailSize, Fill);
  std::memcpy(B.data(), &Mode, 4);
  return B;
}

// The defaulted comparison lets a test compare whole lists, which checks the number and order of
// notices along with their values.
struct Notice {
  WPARAM Code;
  LPARAM Value;
  bool operator==(const Notice &) const = default;
};

// Joins a writer to an in-memory store and collects the notices it sends. Store and Trace have to
// stay declared before Writer, which is constructed from both.
struct WriterFixture : ::testing::Test {
  FakeStore Store;
  CapsinkTrace Trace;
  CapsuleWriter Writer{Store, Trace};
  std::vector<Notice> Notices;

  WriterFixture() {
    // Stands in for the window that would get the notices; the message number has to be the one
    // handed to setTape() below.
    Writer.setNoticeSink([this](HWND, UINT Message, WPARAM Code, LPARAM Value) {
      EXPECT_EQ(Message, 0x775u);
      Notices.push_back({Code, Value});
    });
    Writer.setTape(HWND(7), 12, 0x775);
  }
  void give(const Bytes &Sample) { Writer.takeSample(Sample.data(), Sample.size(), true); }
  DWORD close() {
    return Writer.closeTape([] {});
  }
  CapsuleHeader header() const {
    CapsuleHeader H;
    EXPECT_GE(Store.Index.size(), HeaderSize);
    std::memcpy(&H, Store.Index.data(), HeaderSize);
    return H;
  }
  // Records follow the header back to back, so record 1 starts at HeaderSize + RecordSize. Nothing
  // checks that record N exists: a test has to check the index size first.
  CapsuleIndexRecord record(size_t N) const {
    CapsuleIndexRecord R;
    std::memcpy(&R, Store.Index.data() + HeaderSize + N * RecordSize, RecordSize);
    return R;
  }
};

TEST_F(WriterFixture, OpenTapeWritesAnEmptyHeaderAndClearsTheBookmark) {
  // Wider than a byte on purpose: the header keeps only the low eight bits, so 0x305 is expected
  // back as 0x05.
  Store.SsxQuality = 0x305;
  ASSERT_EQ(Writer.openTape(), 0u);
  ASSERT_EQ(Store.Index.size(), HeaderSize);
  HeaderFields Fields;
  Fields.SsxQuality = 0x305;
  CapsuleHeader Want = buildHeader(Fields);
  EXPECT_EQ(std::memcmp(Store.Index.data(), &Want, HeaderSize), 0);
  EXPECT_EQ(header().SsxQuality, 0x05);
  EXPECT_EQ(Store.Bookmark, 0xFFFFFFFFu);
}

TEST_F(WriterFixture, ARecordingGoesToMovieAndIndexAndTheHeaderIsRewrittenAtClose) {
  PsmuxThumbDesc Thumb{80, 60, 5};
  PsmuxVideoParam Video{};
  Video.dwDisplayWidth = 720;
  Video.dwDisplayHeight = 480;
  Video.dwBitRate = 4000000;
  Video.pThumbDesc = &Thumb;
  PsmuxAudioParam Audio{48000, 2, 16, 0, 256000, 1, 0};
  PsmuxVideoParam *VideoList[] = {&Video};
  PsmuxAudioParam *AudioList[] = {&Audio};
  PsmuxSetup Setup{};
  Setup.dwMuxRate = 4800000;
  Setup.ppVideoParam = VideoList;
  Setup.ppAudioParam = AudioList;
  // The record holds a pointer to Setup, which points on to the parameter lists. Copying the
  // record into a sample copies only that pointer, so all of these have to outlive the give() that
  // delivers it.
  CapsinkStartRecord Start{{2026, 12, 3, 16, 9, 30, 15, 0}, &Setup};
  Bytes StartBytes(sizeof Start);
  std::memcpy(StartBytes.data(), &Start, sizeof Start);

  ASSERT_EQ(Writer.openTape(), 0u);
  // Six packs with the end code at the head of the last, so the movie has to end after 5 * 2048 +
  // 4 = 10244 bytes.
  Bytes Stream = packs(6, 5);
  give(tagged(CAPSINK_TAG_START, 0, StartBytes));
  // The stream arrives as one, two and three packs. The thumbnail after the second piece has to
  // carry position 3 * 2048 = 6144, the bytes written by then.
  give(tagged(CAPSINK_TAG_STREAM, 0, Bytes(Stream.begin(), Stream.begin() + 2048)));
  give(tagged(CAPSINK_TAG_STREAM, 0, Bytes(Stream.begin() + 2048, Stream.begin() + 3 * 2048)));
  give(tagged(CAPSINK_TAG_THUMBNAIL, 0, thumbnailPayload(TVAUDIO_STEREO, 0x11)));
  give(tagged(CAPSINK_TAG_STREAM, 0, Bytes(Stream.begin() + 3 * 2048, Stream.end())));
  // Past the end code: dropped; the thumbnail still becomes a record.
  give(tagged(CAPSINK_TAG_STREAM, 0, packs(1)));
  give(tagged(CAPSINK_TAG_THUMBNAIL, 0, thumbnailPayload(TVAUDIO_LANG_B, 0x22)));
  // A sample with tag 3 must change neither the movie nor the index, and must not raise a notice.
  give(tagged(3, 0, packs(1)));
  EXPECT_TRUE(Notices.empty());

  EXPECT_EQ(Store.Movie, Bytes(Stream.begin(), Stream.begin() + 5 * 2048 + 4));
  EXPECT_TRUE(Writer.stopped());
  ASSERT_EQ(Store.Index.size(), HeaderSize + 2 * RecordSize);
  EXPECT_EQ(record(0).RecordNumber, 0u);
  EXPECT_EQ(recordPosition(record(0)), 3u * 2048);
  EXPECT_EQ(record(0).AudioKind, 1);
  EXPECT_EQ(record(0).Thumbnail[0], 0x11);
  EXPECT_EQ(record(1).RecordNumber, 1u);
  // The pack given after the end code is not counted, so the second record points at the very end
  // of the movie, 10244.
  EXPECT_EQ(recordPosition(record(1)), 5u * 2048 + 4);
  EXPECT_EQ(record(1).AudioKind, 2);

  ASSERT_EQ(close(), 0u);
  SYSTEMTIME StartTime = Start.Start;
  // The close puts a new header over the empty one from openTape(), now with two records, the
  // start time and the setup. The comparison covers every byte of it.
  CapsuleHeader Want = buildHeader({2, &StartTime, Store.SsxQuality, &Setup});
  EXPECT_EQ(std::memcmp(Store.Index.data(), &Want, HeaderSize), 0);
  EXPECT_EQ(header().Width, 720);
  EXPECT_EQ(Store.Closes, 1);
}

TEST_F(WriterFixture, WholeHeaderAndWholeRecordAreStoredAsGiven) {
  ASSERT_EQ(Writer.openTape(), 0u);
  Bytes Whole(HeaderSize);
  // Neighbouring bytes differ, so a header stored shifted or in part would fail the comparison.
  for (size_t I = 0; I < Whole.size(); ++I)
    Whole[I] = uint8_t(I + 3);
  give(tagged(CAPSINK_TAG_START, CAPSINK_SUB_WHOLE, Whole));
  // The four bytes ahead of the record are not stored, which is why the comparison below starts at
  // offset 4.
  Bytes GivenRecord(4 + RecordSize);
  for (size_t I = 0; I < GivenRecord.size(); ++I)
    GivenRecord[I] = uint8_t(I * 5);
  give(tagged(CAPSINK_TAG_THUMBNAIL, CAPSINK_SUB_WHOLE, GivenRecord));
  ASSERT_EQ(Store.Index.size(), HeaderSize + RecordSize);
  EXPECT_EQ(std::memcmp(Store.Index.data() + HeaderSize, GivenRecord.data() + 4, RecordSize), 0);

  ASSERT_EQ(close(), 0u);
  CapsuleHeader Received;
  std::memcpy(&Received, Whole.data(), HeaderSize);
  // The close changes only the record count of a header that was given whole; it does not build
  // one from fields.
  CapsuleHeader Want = withRecordCount(Received, 1);
  EXPECT_EQ(std::memcmp(Store.Index.data(), &Want, HeaderSize), 0);
}

TEST_F(WriterFixture, ShortSamplesAreIgnoredNeverReadPast) {
  ASSERT_EQ(Writer.openTape(), 0u);
  // Every sample but the last is exactly one byte short of what its kind needs, to catch a length
  // check that is off by one. The last ends inside the thumbnail's mode word.
  struct Case {
    const char *What;
    Bytes Sample;
  } Cases[] = {
      {"no tag", Bytes(3, 0)},
      {"start record", tagged(CAPSINK_TAG_START, 0, Bytes(sizeof(CapsinkStartRecord) - 1, 0x55))},
      {"whole header", tagged(CAPSINK_TAG_START, CAPSINK_SUB_WHOLE, Bytes(HeaderSize - 1, 0x55))},
      {"thumbnail", tagged(CAPSINK_TAG_THUMBNAIL, 0, Bytes(4 + ThumbnailSize - 1, 0x55))},
      {"whole record", tagged(CAPSINK_TAG_THUMBNAIL, CAPSINK_SUB_WHOLE, Bytes(4 + RecordSize - 1, 0x55))},
      {"thumbnail without its word", tagged(CAPSINK_TAG_THUMBNAIL, 0, Bytes(2, 0x55))},
  };
  for (const Case &C : Cases) {
    // Exactly the sample's bytes, so a read past them is seen by the
    // sanitizers.
    auto Owned = std::make_unique<uint8_t[]>(C.Sample.size());
    std::memcpy(Owned.get(), C.Sample.data(), C.Sample.size());
    Writer.takeSample(Owned.get(), C.Sample.size(), true);
    EXPECT_EQ(Store.Index.size(), HeaderSize) << C.What;
  }
  EXPECT_TRUE(Notices.empty());
  EXPECT_EQ(Writer.lastError(), 0u);
  ASSERT_EQ(close(), 0u);
  // Neither a start time nor a setup: the 0x55 bytes of the short start samples must not have
  // reached the header.
  CapsuleHeader Want = buildHeader({0, nullptr, Store.SsxQuality, nullptr});
  EXPECT_EQ(std::memcmp(Store.Index.data(), &Want, HeaderSize), 0) << "no start record was taken";
}

TEST_F(WriterFixture, AFullMediumIsToldOnceAndWritingGoesOn) {
  ASSERT_EQ(Writer.openTape(), 0u);
  // One answer for each movie write: the first and third report 2012, the second and fourth
  // succeed.
  Store.Fail["movie"] = {2012, 0, 2012};
  for (int I = 0; I < 4; ++I)
    give(tagged(CAPSINK_TAG_STREAM, 0, packs(1)));
  give(tagged(CAPSINK_TAG_THUMBNAIL, 0, thumbnailPayload(0, 0)));
  // Two full-medium answers give one notice, and the code does not become the writer's last error,
  // which would stop the writing.
  EXPECT_EQ((std::vector<Notice>{{1, 2012}}), Notices);
  EXPECT_EQ(Store.Movie.size(), 4u * 2048);
  EXPECT_EQ(Writer.byteCount(), 4u * 2048);
  EXPECT_EQ(recordPosition(record(0)), 4u * 2048) << "bytes the full medium took are counted";
  EXPECT_EQ(Writer.lastError(), 0u);

  // Once in the writer's life, even across tapes.
  ASSERT_EQ(close(), 0u);
  Writer.setTape(HWND(7), 13, 0x775);
  ASSERT_EQ(Writer.openTape(), 0u);
  // The first tape has used up the one notice, so the count stays at 1 although this write reports
  // 2012 again.
  Store.Fail["movie"] = {2012};
  give(tagged(CAPSINK_TAG_STREAM, 0, packs(1)));
  EXPECT_EQ(Notices.size(), 1u);
}

TEST_F(WriterFixture, AFailedWriteStopsWritingUntilTheNextOpenTape) {
  struct Case {
    const char *Kind;
    DWORD Code;
    int CallsMade; // the header's index write, then the samples up to the failure
  } Cases[] = {{"movie", 10005, 2}, {"index", 2003, 3}};
  for (const Case &C : Cases) {
    FakeStore Fresh;
    CapsuleWriter W(Fresh, Trace);
    std::vector<Notice> Told;
    W.setNoticeSink([&](HWND, UINT, WPARAM Code, LPARAM Value) { Told.push_back({Code, Value}); });
    W.setTape(HWND(7), 12, 0x775);
    ASSERT_EQ(W.openTape(), 0u);
    // The pair is the first call that fails and its code. Index call 1 is the header from
    // openTape(), so an index failure starts at call 2, the first thumbnail. That makes 1 header +
    // 1 movie write = 2 calls for "movie", and 1 header + 1 movie write + 1 record = 3 for
    // "index".
    Fresh.FailFrom[C.Kind] = {C.Kind == std::string("index") ? 2 : 1, C.Code};
    auto Give = [&](const Bytes &S) { W.takeSample(S.data(), S.size(), true); };
    Give(tagged(CAPSINK_TAG_STREAM, 0, packs(1)));
    Give(tagged(CAPSINK_TAG_THUMBNAIL, 0, thumbnailPayload(0, 0)));
    Give(tagged(CAPSINK_TAG_STREAM, 0, packs(1)));
    Give(tagged(CAPSINK_TAG_THUMBNAIL, 0, thumbnailPayload(0, 0)));
    EXPECT_EQ((std::vector<Notice>{{1, LPARAM(C.Code)}}), Told) << C.Kind;
    EXPECT_EQ(W.lastError(), C.Code) << C.Kind;
    int CallsAfterFailure = Fresh.Calls["movie"] + Fresh.Calls["index"];
    EXPECT_EQ(CallsAfterFailure, C.CallsMade) << C.Kind << ": nothing is handled after the failure";

    // A reused writer starts clean: the next capsule is written.
    Fresh.FailFrom.clear();
    // The failed write does not make the close fail: the error was already told and is not
    // reported twice.
    ASSERT_EQ(W.closeTape([] {}), 0u);
    W.setTape(HWND(7), 14, 0x775);
    ASSERT_EQ(W.openTape(), 0u) << C.Kind;
    EXPECT_EQ(W.lastError(), 0u);
    Give(tagged(CAPSINK_TAG_STREAM, 0, packs(2)));
    Give(tagged(CAPSINK_TAG_THUMBNAIL, 0, thumbnailPayload(0, 0)));
    // The sizes cover the second capsule alone; the pack stored before the index failure is not
    // part of it.
    EXPECT_EQ(Fresh.Movie.size(), 2u * 2048) << C.Kind;
    EXPECT_EQ(Fresh.Index.size(), HeaderSize + RecordSize) << C.Kind;
  }
}

TEST_F(WriterFixture, ABufferThatCannotBeHadIsToldAsASampleFailure) {
  ASSERT_EQ(Writer.openTape(), 0u);
  // The last argument says that the sample's buffer could not be had, so there are no bytes to
  // look at. Such a failure is told with notice code 2, where a failed write uses 1, and it stops
  // the writing just the same.
  Writer.takeSample(nullptr, 0, false);
  give(tagged(CAPSINK_TAG_STREAM, 0, packs(1)));
  EXPECT_EQ((std::vector<Notice>{{2, LPARAM(0x01010101)}}), Notices);
  EXPECT_EQ(Writer.lastError(), 0x01010101u);
  EXPECT_TRUE(Store.Movie.empty());
}

TEST_F(WriterFixture, TapeLengthIsInWholeSecondsOfTheMuxRate) {
  // The length is bytes * 8 / rate, cut to whole seconds: 59999 * 8 / 8000 is 59.999, which gives
  // 59000 ms, and 4000 * 8 / 16000 gives 2000 ms. In the last row 999 bytes come to less than a
  // second, so a length of 0 is still written; the header's rate of 1 would have given 7992
  // seconds, so the quality's rate goes first.
  struct Case {
    int QualityRate;
    uint32_t HeaderRate;
    size_t Bytes;
    int Calls;
    DWORD Ms;
  } Cases[] = {
      {8000, 0, 59999, 1, 59000},
      {0, 8000, 59999, 1, 59000},    // the quality has no rate: the header's
      {-1, 16000, 4000, 1, 2000},
      {0, 0, 59999, 0, 0},           // no rate at all: the length is left
      {8000, 1, 999, 1, 0},
  };
  for (const Case &C : Cases) {
    FakeStore S;
    S.MuxBitrate = C.QualityRate;
    CapsuleWriter W(S, Trace);
    W.setNoticeSink([](HWND, UINT, WPARAM, LPARAM) {});
    W.setTape(HWND(7), 12, 0x775);
    ASSERT_EQ(W.openTape(), 0u);
    // Giving a whole header is the direct way to set its mux rate without describing a setup.
    CapsuleHeader Whole = buildHeader({});
    Whole.MuxRate = C.HeaderRate;
    Bytes WholeBytes(HeaderSize);
    std::memcpy(WholeBytes.data(), &Whole, HeaderSize);
    Bytes Sample = tagged(CAPSINK_TAG_START, CAPSINK_SUB_WHOLE, WholeBytes);
    W.takeSample(Sample.data(), Sample.size(), true);
    // These bytes contain no end code, so all of them count towards the length.
    Bytes Stream(C.Bytes, 0xEE);
    Sample = tagged(CAPSINK_TAG_STREAM, 0, Stream);
    W.takeSample(Sample.data(), Sample.size(), true);
    ASSERT_EQ(W.closeTape([] {}), 0u);
    EXPECT_EQ(S.LengthCalls, C.Calls) << C.Bytes;
    EXPECT_EQ(S.LengthMs, C.Ms) << C.Bytes;
  }
}

TEST_F(WriterFixture, OpenAndCloseReportTheDatabaseCode) {
  EXPECT_EQ(close(), 0u) << "no open tape: nothing to do";
  EXPECT_EQ(Store.Calls["rewind"], 0);

  // "index" appears twice because both openTape() and closeTape() write the header.
  struct Case {
    const char *Kind;
    DWORD Code;
    bool AtOpen;
  } Cases[] = {
      {"open", 1009, true}, {"index", 2003, true}, {"bookmark", 1009, true},
      {"rewind", 2009, false}, {"index", 2003, false}, {"close", 10005, false},
      {"length", 7008, false}, // the last step: the tape is closed, its length not written
  };
  for (const Case &C : Cases) {
    FakeStore S;
    S.MuxBitrate = 8000; // a rate, so that the close writes a length
    CapsuleWriter W(S, Trace);
    W.setNoticeSink([](HWND, UINT, WPARAM, LPARAM) {});
    W.setTape(HWND(7), 12, 0x775);
    if (C.AtOpen) {
      S.Fail[C.Kind] = {C.Code};
      EXPECT_EQ(W.openTape(), C.Code) << C.Kind;
      continue;
    }
    ASSERT_EQ(W.openTape(), 0u);
    // Set only after openTape() has succeeded; otherwise the "index" failure would be used up by
    // the header written there.
    S.Fail[C.Kind] = {C.Code};
    EXPECT_EQ(W.closeTape([] {}), C.Code) << C.Kind;
    // A failure at an earlier step keeps the length from being written, and for "length" itself
    // the refused call is not counted.
    EXPECT_EQ(S.LengthCalls, 0) << C.Kind;
    // The database frees its open tape whatever the close answers, and a
    // header that could not be rewritten still closes the tape: the writer
    // never keeps, or comes back to, a tape handle that is gone.
    EXPECT_EQ(S.Calls["close"], 1) << C.Kind;
    EXPECT_FALSE(W.hasOpenTape()) << C.Kind;
    // A second close finds no open tape, answers 0 and does not reach the store, so the count of
    // closes stays at 1.
    EXPECT_EQ(W.closeTape([] {}), 0u) << C.Kind;
    EXPECT_EQ(S.Calls["close"], 1) << C.Kind;
  }
}

} // namespace

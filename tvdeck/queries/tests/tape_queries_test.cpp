// The tape queries on tapes of the recordings database: lengths of packs
// stamped where the cases want them, byte positions to times, decoder
// levels from the quality tables, and the record facts.
#include "tvdeck/queries/tests/queries_fixture.h"

#include "lookup/qualtab/qualtab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace tvdeck::test {
namespace {

constexpr int64_t Wrap = int64_t(1) << 33;

// Milliseconds between the stamps of the first and the last of Blocks packs.
DWORD spanOf(size_t Blocks) { return DWORD((int64_t(Blocks) - 1) * FrameTicks / 90); }

TEST_F(TapeQueriesTest, LengthFromTheFirstAndTheLastStamps) {
  struct Row {
    const char *Name;
    size_t Blocks;
    int64_t FirstStamp;
    size_t UnstampedFrom, UnstampedTo;
    BOOL Result;
    DWORD Length;
  };
  const Row Rows[] = {
      {"every block stamped", 300, 90000, 0, 0, TRUE, spanOf(300)},
      {"exactly one window", 100, 90000, 0, 0, TRUE, spanOf(100)},
      {"the last stamp 150 blocks from the end", 400, 90000, 250, 400, TRUE, spanOf(250)},
      {"the last stamp 550 blocks from the end", 800, 90000, 250, 800, TRUE, spanOf(250)},
      // The first stamp is then 0, and the length the last stamp's time.
      {"no stamp in the first 100 blocks", 300, 90000, 0, 100, TRUE, DWORD((90000 + 299 * FrameTicks) / 90)},
      {"the stamps wrap past 2^33 on the way", 300, Wrap - 100 * FrameTicks, 0, 0, TRUE, spanOf(300)},
      {"the first stamp a frame before the wrap", 300, Wrap - FrameTicks, 0, 0, TRUE, spanOf(300)},
      // Neither end holds a stamp: what the scan gives, no time.
      {"no stamp anywhere", 800, 90000, 0, 800, TRUE, 0},
      // Only the first 100 blocks' stamp: the end's 600 blocks hold none.
      {"no stamp in the last 600 blocks", 800, 90000, 100, 800, FALSE, 0},
      // Shorter than a window: the end's scan runs into the end of the data.
      {"fewer than 100 blocks", 99, 90000, 0, 0, FALSE, 0},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    std::vector<uint8_t> Data = stampedPacks(R.Blocks, R.FirstStamp);
    unstamp(Data, R.UnstampedFrom, R.UnstampedTo);
    const DWORD Tape = tapeWith(Data);
    DWORD Length = 12345;
    Queries->m_bLengthExact = !R.Result;
    EXPECT_EQ(Queries->GetPTSLength(Tape, Window, &Length), R.Result);
    EXPECT_EQ(Length, R.Length);
    EXPECT_EQ(Queries->m_bLengthExact, R.Result);
  }
}

// The end's scan of a tape without stamps reads six windows back from the
// end and gives up: 100 blocks at the start and 600 at the end, whatever
// the size.
TEST_F(TapeQueriesTest, AScanReadsAtMostSevenHundredBlocks) {
  for (size_t Blocks : {size_t(800), size_t(20000)}) {
    std::vector<uint8_t> Data = stampedPacks(Blocks, 90000);
    unstamp(Data, 0, Blocks);
    const DWORD Tape = tapeWith(Data);
    const uint64_t Before = Queries->blocksRead();
    DWORD Length = 1;
    EXPECT_TRUE(Queries->GetPTSLength(Tape, Window, &Length));
    EXPECT_EQ(Length, 0u);
    EXPECT_EQ(Queries->blocksRead() - Before, 700u) << Blocks << " blocks";
  }
}

// Which stamp the scans take: the first stamped block, and the last one of
// the end's window.
TEST_F(TapeQueriesTest, FirstAndLastStamps) {
  std::vector<uint8_t> Data = stampedPacks(500, 7000);
  unstamp(Data, 0, 3);
  unstamp(Data, 480, 500);
  const DWORD Tape = tapeWith(Data);
  EXPECT_EQ(Queries->Get1stPts(Tape, Window), 7000 + 3 * FrameTicks);
  EXPECT_EQ(Queries->GetLastPts(Tape, Window), 7000 + 479 * FrameTicks);
  EXPECT_EQ(Queries->Get1stPts(9999, Window), -1) << "no such tape";
  EXPECT_EQ(Queries->GetLastPts(9999, Window), -1);
  TapeInfo *Open = nullptr;
  ASSERT_EQ(KavoOpenTape(Window, &Open, Tape, 0), 0u);
  EXPECT_EQ(Queries->getLastPtsSub(Open), 7000 + 479 * FrameTicks);
  KavoCloseTape(Window, Open);
}

TEST_F(TapeQueriesTest, AQualityTwoTapeGivesItsStoredLengthWithoutOpening) {
  // No movie data at all: opening it would fail.
  const DWORD Tape = tapeWith({}, 2);
  ASSERT_EQ(KavoSetTapeLength(Window, Tape, 4321), 0u);
  DWORD Length = 0;
  Queries->m_bLengthExact = FALSE;
  EXPECT_TRUE(Queries->GetPTSLength(Tape, Window, &Length));
  EXPECT_EQ(Length, 4321u);
  EXPECT_TRUE(Queries->m_bLengthExact);
  EXPECT_EQ(std::count(Host.Trace.begin(), Host.Trace.end(), "★CRerarApp::Get1stPts()\n"), 0);
}

// Bad tapes: no length and no crash, the flag telling that none was found.
TEST_F(TapeQueriesTest, BadTapesGiveNoLength) {
  const DWORD Empty = tapeWith({});
  std::vector<uint8_t> Cut = stampedPacks(1, 90000);
  Cut.resize(1000);
  const DWORD Truncated = tapeWith(Cut);
  const DWORD Missing = tapeWith(stampedPacks(300, 90000));
  const std::string File = movieFile(Missing);
  ASSERT_FALSE(File.empty());
  ASSERT_TRUE(std::filesystem::remove(File));
  const DWORD Shortened = tapeWith(stampedPacks(300, 90000));
  std::filesystem::resize_file(movieFile(Shortened), 1000);

  for (DWORD Tape : {Empty, Truncated, Missing, Shortened, DWORD(7999)}) {
    SCOPED_TRACE(Tape);
    DWORD Length = 77;
    Queries->m_bLengthExact = TRUE;
    EXPECT_FALSE(Queries->GetPTSLength(Tape, Window, &Length));
    EXPECT_EQ(Length, 0u);
    EXPECT_FALSE(Queries->m_bLengthExact);
    EXPECT_EQ(Queries->Byte2Time(Window, Tape, 348600), 0u);
  }
}

TEST_F(TapeQueriesTest, ByteToTimeInWholeSeconds) {
  const DWORD Mpeg1 = tapeWith(mpeg1Packs(200, 3486));
  // 25200 x 50 = 1,260,000 bytes a second.
  const DWORD Mpeg2 = tapeWith(stampedPacks(200, 90000));
  struct Row {
    DWORD Tape;
    uint64_t Position;
    DWORD Ms;
  };
  const Row Rows[] = {
      {Mpeg1, 348600, 2000}, {Mpeg1, 348599, 1000}, {Mpeg1, 0, 0},           {Mpeg1, 174300ull * 5000, 5000000},
      {Mpeg2, 1260000, 1000}, {Mpeg2, 1259999, 0},  {Mpeg2, 3 * 1260000 + 5, 3000}, {Mpeg1, 348600, 2000},
  };
  for (const Row &R : Rows)
    EXPECT_EQ(Queries->Byte2Time(Window, R.Tape, R.Position), R.Ms) << R.Tape << " at " << R.Position;
  EXPECT_EQ(Queries->Byte2Time(Window, 7999, 348600), 0u);
  EXPECT_EQ(Host.Trace.back(), "UnKnown Tape ID!\n");
}

// The cache keeps what it learnt of the tape while the tape stays the same,
// even when its movie data goes; a cleared cache asks again.
TEST_F(TapeQueriesTest, ByteToTimeAsksOncePerTape) {
  const DWORD Tape = tapeWith(mpeg1Packs(200, 3486));
  EXPECT_EQ(Queries->Byte2Time(Window, Tape, 348600), 2000u);
  ASSERT_TRUE(std::filesystem::remove(movieFile(Tape)));
  EXPECT_EQ(Queries->Byte2Time(Window, Tape, 348600), 2000u);
  Queries->apClearByte2TimeCache();
  EXPECT_EQ(Queries->Byte2Time(Window, Tape, 348600), 0u);
}

TEST_F(TapeQueriesTest, DecoderLevelOfTheTapesQuality) {
  const DWORD Tape = tapeWith(stampedPacks(10, 0), 1);
  Host.DefaultQuality = QualtabGetDefaultTapeQuality();
  const int Idle = QualtabGetDecordLv(1);
  const int Busy = QualtabGetDecordLvWhenRecording(1, Host.DefaultQuality);
  ASSERT_GE(Idle, 0);
  ASSERT_GE(Busy, 0);
  const uint32_t Words[10] = {0x33333333, 0x33333337, 0x33373337, 0x33373737, 0x37373737,
                              0x37373777, 0x37773777, 0x37777777, 0x77777777, 0x11111111};
  EXPECT_EQ(Queries->apGetDecoderLV(Window, Tape), Idle > 9 ? 0x77777777u : Words[Idle]);
  Host.Recording = true;
  EXPECT_EQ(Queries->apGetDecoderLV(Window, Tape), Busy > 9 ? 0x33333333u : Words[Busy]);
  EXPECT_EQ(Queries->apGetDecoderLV(Window, 7999), 0x33333333u) << "no such tape";
  // A recording quality the tables do not know gives no level.
  Host.DefaultQuality = 9999;
  ASSERT_LT(QualtabGetDecordLvWhenRecording(1, 9999), 0);
  EXPECT_EQ(Queries->apGetDecoderLV(Window, Tape), 0x33333333u);
}

TEST_F(TapeQueriesTest, RecordFacts) {
  const DWORD Tape = tapeWith(stampedPacks(10, 0));
  ASSERT_EQ(KavoSetTapeBookmark(Window, Tape, 17), 0u);
  ASSERT_EQ(KavoSetTapeSource(Window, Tape, 205, "Channel five"), 0u);

  Queries->apWriteLastPlayedPos(nullptr, Tape, 65000);
  TapeInfo *Info = nullptr;
  ASSERT_EQ(KavoGetTapeInfo(Window, Tape, &Info), 0u);
  EXPECT_EQ(Info->LastPlayedPoint, 65000u);
  KavoFreeTape(Window, Info);
  Queries->apWriteLastPlayedPos(nullptr, 7999, 1);
  EXPECT_EQ(Host.Trace.back().rfind("KavoSetTapeLastPlayedPoint(", 0), 0u) << Host.Trace.back();

  EXPECT_EQ(Queries->apGetBookmark(Tape), 17u);
  EXPECT_EQ(Queries->apGetBookmark(7999), 0xFFFFFFFFu);
  BOOL HasText = FALSE;
  EXPECT_EQ(Queries->apGetSource(Window, Tape, &HasText), 205u);
  EXPECT_TRUE(HasText);
  EXPECT_EQ(Queries->apGetSource(Window, 7999, &HasText), 0u);
  EXPECT_FALSE(HasText);

  EXPECT_EQ(Queries->apGetValidTapeID(Tape), Tape);
  DWORD First = 0;
  ASSERT_EQ(KavoFirstTape(Window, &First, 0), 0u);
  EXPECT_EQ(Queries->apGetValidTapeID(7999), First);

  EXPECT_FALSE(Queries->apIsRemoteTape(Tape));
  EXPECT_FALSE(Queries->apIsRemoteRecordingTape(Window, Tape));
  DWORD Server = 99;
  EXPECT_TRUE(Queries->apGetServerID(Tape, &Server));
  EXPECT_EQ(Server, 0u);
  // A server's tape carries the server's number in its upper 16 bits.
  EXPECT_TRUE(Queries->apIsRemoteTape(0x30005));
  EXPECT_TRUE(Queries->apGetServerID(0x30005, &Server));
  EXPECT_EQ(Server, 3u);
  EXPECT_FALSE(Queries->apIsRemoteRecordingTape(Window, 0x30005)) << "no record of it to read";

  DWORD Time = 0;
  EXPECT_TRUE(Queries->apGetRecordableTime(nullptr, &Time));
  EXPECT_GT(Time, 0u);

  DWORD Parts[3] = {};
  // A notice of a registered viewer (type 1): code 12 about tape 345.
  EXPECT_TRUE(Queries->apEvalNotice(345, LPARAM(((1u << 10) + 12u) << 16), Parts));
  EXPECT_EQ(Parts[0], 1u);
  EXPECT_EQ(Parts[1], 12u);
  EXPECT_EQ(Parts[2], 345u);

  char Caption[64] = {};
  ASSERT_GE(QualtabGetCaptionFromTQ(Caption, 1), 0);
  EXPECT_EQ(Queries->apGetTapeQualityCaption(1), Caption);
  EXPECT_EQ(Queries->apGetTapeQualityCaption(-5), "UnKnown");
}

} // namespace
} // namespace tvdeck::test

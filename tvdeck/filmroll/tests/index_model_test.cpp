// The film-roll index model over index data in memory: the two loaders'
// pacing, the lookups and conversions, the marks and totals, and index data
// that is cut short, lies about its size, fails or grows while it is read.
#include "tvdeck/filmroll/index_model.h"
#include "tvdeck/filmroll/tests/fake_index_store.h"
#include "tvdeck/filmroll/tests/model_host.h"

#include <gtest/gtest.h>

namespace tvdeck::filmroll::test {
namespace {

// Calls the index model directly, without windows: the fake store serves the index bytes and
// totals and can be told to fail, and the recording host notes the timers and notifications the
// model asks for. A test fills the store first, because SetTape reads from it at once. It then
// plays the timer itself by calling LoadCompleteIndex, which returns 1 while there is more to do
// and 0 when loading is over. The store's count of open tapes shows whether the loader has let go
// of its tape.
constexpr DWORD kModelTape = 42;
constexpr int64_t kModelStep = 1'000'000; // bytes between records

class IndexModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    Host.Viewer.m_bPlaybackDeck = true;
    // Matches finishedCapsule(): a step of 1,000,000 bytes at 1000 bytes a millisecond is one
    // second a record.
    Host.BytesPerMs = 1000;
  }

  // A finished capsule of Count records, Step bytes apart, one second each.
  void finishedCapsule(uint32_t Count, int64_t Step = kModelStep) {
    Store.setIndex(indexData(Count, Step));
    TapeTotals Totals;
    Totals.MovieSize = int64_t(Count) * Step;
    Totals.Length = DWORD(Count) * 1000;
    // A header of 328 bytes and 7220 bytes a record: 10 records make 72,528 bytes.
    Totals.IndexInfoSize = int64_t(328 + size_t(Count) * 7220);
    Store.setTotals(Totals);
  }
  // Runs the complete-index timer until it stops; the ticks it took.
  int ticksToComplete(int Limit) {
    for (int Tick = 1; Tick <= Limit; ++Tick) {
      // The call that returns 0 counts as a tick, since it may have loaded the last records. If
      // the limit is reached first the result is -1, which no expected count can match.
      if (Model.LoadCompleteIndex() == 0)
        return Tick;
    }
    return -1;
  }

  // Model is built on Store and Host and must stay below them, as members are initialised in the
  // order they are declared. Tests change both after that and the model sees it.
  FakeIndexStore Store;
  RecordingModelHost Host;
  CFilmrollIndex Model{Store, Host};
};

TEST_F(IndexModelTest, LocalCapsuleLoadsAHundredRecordsATick) {
  finishedCapsule(2500);
  ASSERT_EQ(Model.SetTape(kModelTape), TRUE);
  EXPECT_EQ(Model.recordCount(), 100u);
  EXPECT_TRUE(Host.Timers.count(TimerCompleteIndex));
  EXPECT_EQ(Host.ThumbnailStarts, 1);

  // SetTape has taken 100 of the 2500 records, which leaves 2400, or 24 ticks. The tick that loads
  // the last record also reports the end; no empty tick follows.
  EXPECT_EQ(ticksToComplete(100), 24);
  EXPECT_EQ(Model.recordCount(), 2500u);
  EXPECT_EQ(Host.Viewer.m_nIndexCount, 2500);
  EXPECT_EQ(Host.LastCount, 2500u);
  EXPECT_EQ(Model.GetLastRecordPosition(), 2499 * kModelStep);
  EXPECT_FALSE(Host.Timers.count(TimerCompleteIndex));
  EXPECT_EQ(Store.openNow(), 0);
}

TEST_F(IndexModelTest, ServerCapsuleLoadsTenATickAndOnlyWhileARecordingIsShown) {
  finishedCapsule(2500);
  Store.setServer(3);
  ASSERT_EQ(Model.SetTape(kModelTape), TRUE);
  EXPECT_EQ(Model.recordCount(), 0u) << "a server's tape is not loaded by SetTape itself";
  EXPECT_TRUE(Host.Timers.count(TimerCompleteIndex));

  // Without the recording lock a tick asks to be called again but does not even open the tape.
  EXPECT_EQ(Model.LoadCompleteIndex(), 1);
  EXPECT_EQ(Model.recordCount(), 0u);
  EXPECT_EQ(Store.openNow(), 0);

  Host.Viewer.m_bRecLock = true;
  // Ten records a tick, and none from SetTape: 2500 / 10 = 250.
  EXPECT_EQ(ticksToComplete(1000), 250);
  EXPECT_EQ(Model.recordCount(), 2500u);

  // Losing the lock half way closes the tape; the next ticks go on where
  // the loaded records end.
  CFilmrollIndex Second{Store, Host};
  Second.SetTape(kModelTape);
  // Five ticks load 50 records. The tick without the lock adds none, and the one after it brings
  // the count to 60.
  for (int Tick = 0; Tick < 5; ++Tick)
    Second.LoadCompleteIndex();
  Host.Viewer.m_bRecLock = false;
  EXPECT_EQ(Second.LoadCompleteIndex(), 1);
  EXPECT_EQ(Store.openNow(), 0);
  Host.Viewer.m_bRecLock = true;
  Second.LoadCompleteIndex();
  ASSERT_EQ(Second.recordCount(), 60u);
  for (DWORD N = 0; N < 60; ++N)
    ASSERT_EQ(Second.GetRecordPosition(N), int64_t(N) * kModelStep);
}

TEST_F(IndexModelTest, SettingTheSameTapeAgainChangesNothing) {
  finishedCapsule(150);
  Model.SetTape(kModelTape);
  Model.SetPosition(5000);
  // Only 100 of the 150 records are loaded at this point, so a second SetTape that started afresh
  // would show up as another open.
  const int Opens = Store.opens();
  EXPECT_EQ(Model.SetTape(kModelTape), TRUE);
  EXPECT_EQ(Store.opens(), Opens);
  EXPECT_EQ(Model.recordCount(), 100u);
  EXPECT_EQ(Model.GetPosition(), 5000u);
  EXPECT_EQ(Host.ThumbnailStarts, 1);
}

TEST_F(IndexModelTest, ANewTapeDropsTheLoaderOfTheTapeBefore) {
  finishedCapsule(150);
  Model.SetTape(kModelTape);
  ASSERT_TRUE(Model.loaderOpen());
  // With 50 records still to come the first tape is open. The new one has another spacing, so a
  // record left over from the old tape would give a wrong position.
  finishedCapsule(30, 7);
  Model.SetTape(kModelTape + 1);
  EXPECT_EQ(Model.recordCount(), 30u);
  EXPECT_EQ(Model.GetRecordPosition(29), 29 * 7);
  EXPECT_EQ(Store.openNow(), 0);
}

TEST_F(IndexModelTest, ATapeWithoutAServerIsNotSet) {
  finishedCapsule(10);
  Store.failServer(true);
  EXPECT_EQ(Model.SetTape(kModelTape), FALSE);
  EXPECT_EQ(Model.tapeID(), 0u);
  EXPECT_EQ(Model.recordCount(), 0u);
  EXPECT_TRUE(Host.Timers.empty());
}

TEST_F(IndexModelTest, IndexAtTimeFindsTheRecordWhosePictureShowsTheTime) {
  // Records at 0, 1, 2 ... 9 MB of a 10 s, 10 MB capsule: one a second.
  finishedCapsule(10);
  Model.SetTape(kModelTape);
  ASSERT_EQ(Model.length(), 10000u);
  struct Case {
    DWORD Ms;
    int Record;
  } Cases[] = {
      {0, 0}, {999, 0}, {1000, 1}, {1001, 1}, {8999, 8}, {9000, 9}, {9999, 9}, {10000, 9},
  };
  // The time is turned into bytes and the last record at or before it is taken: 1001 ms is
  // 1,001,000 bytes, still record 1. The capsule's end at 10000 belongs to record 9.
  for (const Case &C : Cases)
    EXPECT_EQ(Model.IndexAtTime(C.Ms), C.Record) << C.Ms << " ms";

  // Outside the marks.
  Model.SetInOutTime(2000, 5000);
  EXPECT_EQ(Model.IndexAtTime(1999), -1);
  EXPECT_EQ(Model.IndexAtTime(2000), 2);
  EXPECT_EQ(Model.IndexAtTime(5000), 5);
  EXPECT_EQ(Model.IndexAtTime(5001), -1);
}

TEST_F(IndexModelTest, IndexAtTimeOfOneRecordOrNone) {
  finishedCapsule(1);
  Model.SetTape(kModelTape);
  EXPECT_EQ(Model.IndexAtTime(0), 0);
  EXPECT_EQ(Model.IndexAtTime(1000), 0);
  EXPECT_EQ(Model.IndexAtTime(1001), -1) << "beyond the out mark";

  CFilmrollIndex Empty{Store, Host};
  EXPECT_EQ(Empty.IndexAtTime(0), -1);
}

TEST_F(IndexModelTest, ATimeBeforeTheFirstPictureShowsTheFirstRecord) {
  std::vector<uint8_t> Bytes = indexHeader(3);
  for (int64_t Position : {5'000'000, 6'000'000, 7'000'000}) {
    const std::vector<uint8_t> Record = indexRecord(uint64_t(Position), 0, 0);
    Bytes.insert(Bytes.end(), Record.begin(), Record.end());
  }
  Store.setIndex(Bytes);
  TapeTotals Totals;
  Totals.MovieSize = 10'000'000;
  Totals.Length = 10000;
  Store.setTotals(Totals);
  Model.SetTape(kModelTape);
  // 1000 ms is byte 1,000,000, before the first record at 5,000,000; the lookup settles on record
  // 0 instead of -1.
  EXPECT_EQ(Model.IndexAtTime(1000), 0);
  EXPECT_EQ(Model.IndexAtTime(6500), 1);
  EXPECT_EQ(Model.IndexAtTime(9000), 2);
}

TEST_F(IndexModelTest, AudioKindFollowsTheLastChangeAtOrBeforeAPosition) {
  const uint8_t Kinds[] = {0, 0, 1, 1, 2, 0};
  std::vector<uint8_t> Bytes = indexHeader(6);
  for (int N = 0; N < 6; ++N) {
    const std::vector<uint8_t> Record = indexRecord(uint64_t(N) * 100, Kinds[N], 0);
    Bytes.insert(Bytes.end(), Record.begin(), Record.end());
  }
  Store.setIndex(Bytes);
  // No totals are set here: the audio kind is looked up by byte position and needs no length.
  Model.SetTape(kModelTape);
  struct Case {
    int64_t Bytes;
    DWORD Kind;
  } Cases[] = {{-1, 0}, {0, 0}, {199, 0}, {200, 1}, {399, 1}, {400, 2}, {499, 2}, {500, 0}, {1 << 30, 0}};
  // Records are 100 bytes apart: byte 199 still belongs to record 1, kind 0, and byte 200 is
  // record 2, kind 1. A position before the first record gives 0.
  for (const Case &C : Cases)
    EXPECT_EQ(Model.AudioKindAt(C.Bytes), C.Kind) << C.Bytes;

  CFilmrollIndex Empty{Store, Host};
  EXPECT_EQ(Empty.AudioKindAt(1000), 0u);
}

TEST_F(IndexModelTest, InAndOutMarks) {
  finishedCapsule(10);
  Model.SetTape(kModelTape);
  EXPECT_EQ(Model.outTime(), 10000u) << "SetTape sets the defaults";

  // The marks are given as record numbers; bytes and times follow from the records' positions.
  EXPECT_EQ(Model.SetInOut(2, 7), TRUE);
  EXPECT_EQ(Model.inBytes(), 2 * kModelStep);
  EXPECT_EQ(Model.outBytes(), 7 * kModelStep);
  EXPECT_EQ(Model.inTime(), 2000u);
  EXPECT_EQ(Model.outTime(), 7000u);

  struct Case {
    bool ListPlay, Growing;
    DWORD Out;
    DWORD OutTime;
  } Defaults[] = {
      {false, false, 10, 10000},
      {false, false, 0xFFFFFFFF, 10000},
      {true, false, 10, NoOutLimit},
      {false, true, 10, NoOutLimit},
  };
  for (const Case &C : Defaults) {
    Host.Viewer.m_bListPlay = C.ListPlay;
    Host.Viewer.m_bGrowing = C.Growing;
    // The last record is 9, so an out mark of 10 is refused, and the valid in mark goes with it:
    // both return to the defaults. For a list or a growing capsule the default out mark is no
    // limit, not the present length.
    EXPECT_EQ(Model.SetInOut(1, C.Out), FALSE);
    EXPECT_EQ(Model.inTime(), 0u);
    EXPECT_EQ(Model.outTime(), C.OutTime) << C.ListPlay << C.Growing;
  }
}

TEST_F(IndexModelTest, ConversionsBetweenTimeBytesAndScroll) {
  finishedCapsule(10);
  Model.SetTape(kModelTape);
  EXPECT_EQ(Model.bytesPerSecond(), 1'000'000u);
  EXPECT_EQ(Model.scrollOfTime(0), 0u);
  // Half of 32767 is 16383.5, truncated to 16383. A time beyond the length is held at 32767.
  EXPECT_EQ(Model.scrollOfTime(5000), 16383u);
  EXPECT_EQ(Model.scrollOfTime(10000), 32767u);
  EXPECT_EQ(Model.scrollOfTime(20000), 32767u);
  EXPECT_EQ(Model.timeOfScroll(32767), 10000u);
  // 16384 / 32767 of 10000 ms is 5000.15, which gives 5000.
  EXPECT_EQ(Model.timeOfScroll(16384), 5000u);
  EXPECT_EQ(Model.timeOfRecord(3), 3000u);
  EXPECT_EQ(Model.bytesOfTime(2500), 2'500'000);
  EXPECT_EQ(Model.SetPositionBytes(4'000'000), TRUE);
  EXPECT_EQ(Model.GetPosition(), 4000u);
}

TEST_F(IndexModelTest, ACapsuleWithoutLengthOrSizeHasNoTimeline) {
  // A failed recording: records, but length and size 0.
  finishedCapsule(5);
  // Replaces the totals but leaves the five records in the index, so the conversions meet a length
  // and size of zero with records loaded.
  Store.setTotals(TapeTotals{});
  Model.SetTape(kModelTape);
  ASSERT_EQ(Model.recordCount(), 5u);
  EXPECT_EQ(Model.bytesPerSecond(), 0u);
  EXPECT_EQ(Model.timeOfRecord(4), 0u);
  EXPECT_EQ(Model.scrollOfTime(1000), 0u);
  EXPECT_EQ(Model.timeOfScroll(32767), 0u);
  EXPECT_EQ(Model.bytesOfTime(1000), 0);
  EXPECT_EQ(Model.IndexAtTime(0), -1);
  // The call is accepted although bytes cannot be turned into time here; the position stays 0.
  EXPECT_EQ(Model.SetPositionBytes(1000), TRUE);
  EXPECT_EQ(Model.GetPosition(), 0u);
  EXPECT_EQ(Model.SetInOut(1, 3), TRUE);
  EXPECT_EQ(Model.outTime(), 0u);

  // Length known, size not (and the other way round).
  TapeTotals Totals;
  Totals.Length = 5000;
  Store.setTotals(Totals);
  CFilmrollIndex NoSize{Store, Host};
  NoSize.SetTape(kModelTape);
  EXPECT_EQ(NoSize.bytesPerSecond(), 0u);
  EXPECT_EQ(NoSize.IndexAtTime(100), -1);
  EXPECT_EQ(NoSize.bytesOfTime(100), 0);
}

TEST_F(IndexModelTest, PositionStaysWhileTheScrollBoxIsDragged) {
  finishedCapsule(10);
  Model.SetTape(kModelTape);
  Model.setScrollDragging(true);
  // All three setters refuse and leave the position alone, so playback cannot pull the box away
  // from the user's hand.
  EXPECT_EQ(Model.SetPosition(3000), FALSE);
  EXPECT_EQ(Model.SetPositionBytes(3000), FALSE);
  EXPECT_EQ(Model.SetPositionAndScroll(3000), FALSE);
  EXPECT_EQ(Model.GetPosition(), 0u);
  Model.setScrollDragging(false);
  EXPECT_EQ(Model.SetPositionAndScroll(5000), TRUE);
  EXPECT_EQ(Model.GetPosition(), 5000u);
  EXPECT_EQ(Model.scrollPos(), 16383u);
}

TEST_F(IndexModelTest, ReleaseForgetsTheTapeButKeepsTheMarks) {
  // 500 records leave the loader open with its timer running, so the release has both to clean up.
  finishedCapsule(500);
  Model.SetTape(kModelTape);
  Model.SetInOut(2, 7);
  Model.SetPosition(4000);
  Model.SetSpan(30000);
  Model.ReleaseFilmroll();
  EXPECT_EQ(Model.tapeID(), 0u);
  EXPECT_EQ(Model.recordCount(), 0u);
  EXPECT_EQ(Host.Viewer.m_nIndexCount, 0);
  EXPECT_EQ(Model.GetPosition(), 0u);
  // The span of 30000 set above falls back to 60000.
  EXPECT_EQ(Model.span(), 60000u);
  EXPECT_EQ(Model.length(), 0u);
  EXPECT_EQ(Model.inTime(), 2000u);
  EXPECT_EQ(Store.openNow(), 0);
  EXPECT_TRUE(Host.Timers.empty());
}

// ---- Faults ---------------------------------------------------------------------

TEST_F(IndexModelTest, FailedOpenSeekOrReadIsRetriedWithoutLosingOrRepeatingRecords) {
  finishedCapsule(250);
  // Each failure is armed for one call. A failed tick returns 1 and keeps the 100 records already
  // loaded, so the remaining 150 still take two ticks.
  Store.failOpens(1);
  Model.SetTape(kModelTape);
  EXPECT_EQ(Model.recordCount(), 0u);
  Model.LoadCompleteIndex(); // header + 100
  Store.failReads(1);
  EXPECT_EQ(Model.LoadCompleteIndex(), 1);
  EXPECT_EQ(Model.recordCount(), 100u);
  Store.failSeeks(1);
  EXPECT_EQ(Model.LoadCompleteIndex(), 1);
  EXPECT_EQ(Model.recordCount(), 100u);
  EXPECT_EQ(ticksToComplete(10), 2);
  ASSERT_EQ(Model.recordCount(), 250u);
  for (DWORD N = 0; N < 250; ++N)
    ASSERT_EQ(Model.GetRecordPosition(N), int64_t(N) * kModelStep) << N;
}

TEST_F(IndexModelTest, ACountBeyondTheDataLoadsWhatIsWholeAndStops) {
  struct Case {
    const char *Name;
    uint32_t HeaderCount;
    size_t Bytes; // of index data kept
    size_t Whole;
  } Cases[] = {
      {"cut mid-record", 10, 328 + 7 * 7220 + 3000, 7},
      {"count larger than the file", 0xFFFFFFFF, 328 + 3 * 7220, 3},
      {"header only", 5, 328, 0},
      {"cut in the header", 5, 100, 0},
  };
  for (const Case &C : Cases) {
    std::vector<uint8_t> Bytes = indexData(10, kModelStep);
    const std::vector<uint8_t> Header = indexHeader(C.HeaderCount);
    std::copy(Header.begin(), Header.end(), Bytes.begin());
    // Cuts the data of ten records to the length of the case after the header has been given its
    // false count.
    Bytes.resize(C.Bytes);
    Store.setIndex(Bytes);
    // A fresh host for each case, so that a timer left by one cannot be taken for a timer of the
    // next.
    RecordingModelHost CaseHost;
    CaseHost.Viewer.m_bPlaybackDeck = true;
    CFilmrollIndex CaseModel{Store, CaseHost};
    CaseModel.SetTape(kModelTape);
    int Ticks = 0;
    // The limit on ticks ends the loop even if the loader keeps asking for more.
    while (CaseModel.LoadCompleteIndex() != 0 && Ticks < 5)
      ++Ticks;
    EXPECT_EQ(CaseModel.recordCount(), C.Whole) << C.Name;
    if (C.Bytes >= 328) {
      EXPECT_FALSE(CaseHost.Timers.count(TimerCompleteIndex)) << C.Name << ": the timer runs on";
    }
    // With 100 bytes the 328-byte header cannot be read whole. That case expects the tape to stay
    // open, and its timer is not checked.
    EXPECT_EQ(Store.openNow(), C.Bytes >= 328 ? 0 : 1) << C.Name;
  }
}

TEST_F(IndexModelTest, GarbageRecordsGivePositionsOfTheLayoutsFortyBitsAndNoCrash) {
  std::vector<uint8_t> Bytes = indexHeader(4);
  // Each record is one repeated byte, so the positions are huge and not in ascending order, unlike
  // those of a real index.
  for (uint8_t Fill : {0xFF, 0x80, 0x00, 0xA5}) {
    std::vector<uint8_t> Record(7220, Fill);
    Bytes.insert(Bytes.end(), Record.begin(), Record.end());
  }
  Store.setIndex(Bytes);
  TapeTotals Totals;
  Totals.MovieSize = 1 << 10;
  Totals.Length = 1000;
  Store.setTotals(Totals);
  Model.SetTape(kModelTape);
  ASSERT_EQ(Model.recordCount(), 4u);
  EXPECT_EQ(Model.GetRecordPosition(0), (int64_t(1) << 40) - 1);
  for (DWORD N = 0; N < 4; ++N)
    EXPECT_GE(Model.GetRecordPosition(N), 0);
  // 2 to the power 41 lies beyond any 40-bit position, so the lookup ends at the last record.
  EXPECT_EQ(Model.AudioKindAt(int64_t(1) << 41), 0xA5u) << "the last record's kind byte, whatever it holds";
  // The position is about 2 to the power 40 in a movie of 1024 bytes and 1000 ms, some 10 to the
  // power 12 ms, which does not fit 32 bits.
  EXPECT_EQ(Model.timeOfRecord(0), 0xFFFFFFFFu) << "a position far beyond the movie saturates";
  for (DWORD Ms = 0; Ms <= 1000; Ms += 100)
    EXPECT_GE(Model.IndexAtTime(Ms), 0);
}

} // namespace
} // namespace tvdeck::filmroll::test

// The strip's model: which loader reads the positions for each source kind,
// 100 records a second or once a second from a growing index, the lookups
// of records and sound modes by time, and the gestures' arithmetic.
#include "roamview/panel/filmroll_index.h"

#include "roamview/panel/tests/fake_index_opener.h"

#include <gtest/gtest.h>

#include <map>

namespace roamview::panel {
namespace {

using test::FakeIndexOpener;
using test::makeIndex;

// Drives the strip's model without a window, a real clock or a real index. The fixture's load()
// feeds the model its state and then its source, the fake opener supplies the index bytes, and
// this host records the timers and prefetch calls that the model makes. No timer fires by itself:
// a test calls onTimer for the next step and reads the Timers map to see whether the model wants
// another. The shared scale is one byte a millisecond, so record n, at byte 1000 x n, also starts
// at n seconds.
class StripHostRecorder : public IFilmRollHost {
public:
  void setTimer(unsigned Id, unsigned Ms) override { Timers[Id] = Ms; }
  void killTimer(unsigned Id) override { Timers.erase(Id); }
  bool timerRunning(unsigned Id) const override { return Timers.count(Id) != 0; }
  // Quality 2 gives 1,000,000 bytes a second, quality 9 less than one whole byte, and the others
  // no rate at all.
  uint32_t muxBitrate(int TapeQuality) override { return TapeQuality == 2 ? 8'000'000 : TapeQuality == 9 ? 7 : 0; }
  void startPrefetch(uint32_t Count) override { PrefetchStarts.push_back(Count); }
  void prefetchCount(uint32_t Count) override { LastPrefetchCount = Count; }

  std::map<unsigned, unsigned> Timers;
  std::vector<uint32_t> PrefetchStarts;
  uint32_t LastPrefetchCount = 0;
};

class FilmRollIndexTest : public ::testing::Test {
protected:
  // A capsule of Records records 1000 bytes apart, 1000 bytes a second.
  void load(int Kind, uint32_t Records, bool GrowingNow = false, uint64_t MovieSize = 0) {
    // A finished capsule keeps the first length it was given, so without the reset a second load
    // in one test would go on with the times of the first.
    Model.Reset();
    Model.SetGrowing(GrowingNow);
    const uint64_t Size = MovieSize ? MovieSize : uint64_t(Records) * 1000;
    // The size in bytes is also the length in milliseconds, cut to whole seconds. Growing state,
    // times and kind must be in place before SetSource, which starts loading at once.
    Model.SetTimes({Size, uint32_t(Size / 1000 * 1000), 2});
    Model.SetSourceKind(Kind);
    Model.SetSource(Kind == KindDatabase ? "4711" : "C:\\Capsules\\A");
  }

  FakeIndexOpener Opener;
  StripHostRecorder Host;
  FilmRollIndex Model{Opener, Host};
};

TEST_F(FilmRollIndexTest, ADatabaseCapsuleLoadsAHundredRecordsATick) {
  Opener.setData(makeIndex(250));
  load(KindDatabase, 250);
  EXPECT_EQ(Opener.LastName, "4711");
  EXPECT_EQ(Model.recordCount(), 100u);
  EXPECT_TRUE(Host.timerRunning(TimerLoadMore));
  EXPECT_EQ(Host.PrefetchStarts, std::vector<uint32_t>{100});
  Model.onTimer(TimerLoadMore);
  EXPECT_EQ(Model.recordCount(), 200u);
  EXPECT_TRUE(Host.timerRunning(TimerLoadMore));
  Model.onTimer(TimerLoadMore);
  EXPECT_EQ(Model.recordCount(), 250u);
  EXPECT_FALSE(Host.timerRunning(TimerLoadMore));
  EXPECT_EQ(Host.LastPrefetchCount, 250u);
  for (size_t I = 0; I < 250; ++I)
    ASSERT_EQ(Model.position(I), I * 1000);
}

TEST_F(FilmRollIndexTest, LocalFilesLoadAllAtOnceUnlessTheMovieIsFourGigabytesOrMore) {
  Opener.setData(makeIndex(250));
  load(KindLocalFiles, 250);
  EXPECT_EQ(Model.recordCount(), 250u);
  EXPECT_FALSE(Host.timerRunning(TimerLoadMore));
  Opener.setData(makeIndex(250, uint64_t(1) << 25));
  // The movie's size alone decides here: the record count and the kind are those of the first
  // load, yet only 100 records arrive before a tick is needed.
  load(KindLocalFiles, 250, false, LargeMovie);
  EXPECT_EQ(Model.recordCount(), 100u);
  EXPECT_TRUE(Host.timerRunning(TimerLoadMore));
}

TEST_F(FilmRollIndexTest, AGrowingIndexIsFollowedOnceASecondUntilItsCountIsReached) {
  // The local copy of a server's index is still empty.
  Opener.setRefuse(true);
  // The refused open must not end the following, since the file may become readable later; the
  // timer is the only thing that tries again.
  load(KindServerRecording, 0, true);
  EXPECT_EQ(Model.recordCount(), 0u);
  EXPECT_TRUE(Host.timerRunning(TimerGrowing));
  Opener.setRefuse(false);
  // The header claims 0 records while 5 are there: while the index grows, its count does not limit
  // what is loaded.
  Opener.setData(makeIndex(0, 5, 1000, [](uint32_t) { return 0; }));
  Model.onTimer(TimerGrowing);
  EXPECT_EQ(Model.recordCount(), 5u);
  Opener.setData(makeIndex(0, 12, 1000, [](uint32_t) { return 0; }));
  // Forgets the reads of records 0 to 4, so that the front of the list is the first record read by
  // the next tick.
  Opener.clearReads();
  Model.onTimer(TimerGrowing);
  EXPECT_EQ(Model.recordCount(), 12u);
  EXPECT_EQ(Opener.recordReads().front(), 5u) << "reading goes on where it stopped";
  EXPECT_EQ(Host.LastPrefetchCount, 12u);
  EXPECT_TRUE(Host.timerRunning(TimerGrowing));
  // The recording ended: the header's count is reached and the timer stops.
  Model.SetGrowing(false);
  Opener.setData(makeIndex(14));
  Model.onTimer(TimerGrowing);
  EXPECT_EQ(Model.recordCount(), 14u);
  EXPECT_FALSE(Host.timerRunning(TimerGrowing));
  for (size_t I = 0; I < 14; ++I)
    ASSERT_EQ(Model.position(I), I * 1000) << "no record twice";
}

TEST_F(FilmRollIndexTest, AGrowingCapsulesDurationComesFromItsMultiplexRate) {
  Model.SetGrowing(true);
  // 8,000,000 bits are 1,000,000 bytes a second, so 3,000,000 bytes last 3 s. The length of 999
  // passed along is ignored while the capsule grows.
  Model.SetTimes({3'000'000, 999, 2}); // 1,000,000 bytes a second
  EXPECT_EQ(Model.duration(), 3000u);
  // 7 / 8 is 0 in whole bytes, so the rate must be tested after that division and not before it.
  Model.SetTimes({3'000'000, 999, 9}); // a rate below 8 bits a second
  EXPECT_EQ(Model.duration(), 0u);
  Model.SetTimes({3'000'000, 999, 5}); // an unknown quality
  EXPECT_EQ(Model.duration(), 0u);
  // A finished capsule takes its length once and keeps it.
  Model.Reset();
  Model.SetGrowing(false);
  Model.SetTimes({3'000'000, 2500, 2});
  Model.SetTimes({6'000'000, 5000, 2});
  EXPECT_EQ(Model.duration(), 2500u);
}

TEST_F(FilmRollIndexTest, ACountPastTheDataOrGarbageLoadsWhatIsWhole) {
  std::vector<uint8_t> Data = makeIndex(250);
  // Leaves 30 whole records and 5 bytes of the next one, while the header still claims 250.
  Data.resize(tavisk::filmroll::HeaderBytes + 30 * tavisk::filmroll::RecordBytes + 5);
  Opener.setData(Data);
  load(KindDatabase, 250);
  EXPECT_EQ(Model.recordCount(), 30u);
  EXPECT_FALSE(Host.timerRunning(TimerLoadMore)) << "the data ended before its count";
  // Read as a header, these bytes claim 0xA5A5A5A5 records, so the count cannot be relied on for
  // the number of records to expect.
  Opener.setData(std::vector<uint8_t>(100, 0xA5));
  load(KindLocalFiles, 10);
  EXPECT_EQ(Model.recordCount(), 0u);
  EXPECT_EQ(Model.RecordAt(500), -1);
}

TEST_F(FilmRollIndexTest, SoundModesAreLookedUpByTime) {
  // Modes 0 0 1 1 1 2 2 0 ...: changes at records 2, 5 and 7.
  Opener.setData(makeIndex(10, 10, 1000, [](uint32_t N) { return N < 2 ? 0 : N < 5 ? 1 : N < 7 ? 2 : 0; }));
  load(KindLocalFiles, 10);
  // Each change is tried on both sides: record 2 starts at 2000 ms, so 1999 still has mode 0 and
  // 2000 has mode 1. 9999 lies after the start of the last record and takes that record's mode.
  const struct {
    uint32_t Ms, Mode;
  } Cases[] = {{0, 0}, {1999, 0}, {2000, 1}, {4999, 1}, {5000, 2}, {6999, 2}, {7000, 0}, {9999, 0}};
  for (const auto &C : Cases)
    EXPECT_EQ(Model.ModeAt(C.Ms), C.Mode) << C.Ms;
}

TEST_F(FilmRollIndexTest, RecordsAreFoundByTimeWithinTheBounds) {
  // Records at 500, 1500, ... bytes: the first one starts after time 0.
  std::vector<uint8_t> Data = makeIndex(10);
  // Overwrites only the position, the 8 bytes at offset 8 of each record, and leaves the rest as
  // makeIndex wrote it.
  for (uint32_t N = 0; N < 10; ++N) {
    const uint64_t Position = 500 + 1000 * N;
    std::memcpy(Data.data() + tavisk::filmroll::HeaderBytes + N * tavisk::filmroll::RecordBytes + 8, &Position, 8);
  }
  Opener.setData(Data);
  load(KindLocalFiles, 10);
  Model.setBounds(1000, 8000);
  // The record found is the last one that starts at or before the time: 1499 lies between 500 and
  // 1500 and gives record 0. Both bounds belong to the range, and a time outside them gives -1
  // even where a record exists.
  const struct {
    uint32_t Ms;
    int Record;
  } Cases[] = {{999, -1}, {1000, 0}, {1499, 0}, {1500, 1}, {7999, 7}, {8000, 7}, {8001, -1}};
  for (const auto &C : Cases)
    EXPECT_EQ(Model.RecordAt(C.Ms), C.Record) << C.Ms;
  Model.ResetRange();
  EXPECT_EQ(Model.RecordAt(0), 0) << "before the first record: the first, not the last";
  EXPECT_EQ(Model.RecordAt(9999), 9);
  EXPECT_EQ(Model.timeOfRecord(3), 3500u);
}

TEST_F(FilmRollIndexTest, WithoutATimelineEveryConversionIsZero) {
  // Neither times nor a source were set, so the length is 0 and there are no records; each
  // conversion has to answer before it would divide by that length or look at a first record.
  EXPECT_EQ(Model.sliderOfTime(1000), 0u);
  EXPECT_EQ(Model.timeOfSlider(32767), 0u);
  EXPECT_EQ(Model.positionOfTime(1000), 0u);
  EXPECT_EQ(Model.timeOfRecord(0), 0u);
  EXPECT_EQ(Model.ModeAt(1000), 0u);
}

TEST_F(FilmRollIndexTest, GesturesMoveTheCentreWithinTheirLimits) {
  Opener.setData(makeIndex(100));
  load(KindLocalFiles, 100); // 100 s
  // With 30 s across 640 pixels, a pixel is 46.875 ms and each half of the strip shows 15 s.
  Model.SetSpan(30000);
  ASSERT_TRUE(Model.SetCentre(2000));
  EXPECT_EQ(Model.Wheel(120), 0u) << "a notch back, never below 0";
  ASSERT_TRUE(Model.SetCentre(50000));
  // One notch is 3000 ms here, and the centre moves with it: the next call starts from 47000 and
  // adds two notches to reach 53000.
  EXPECT_EQ(Model.Wheel(120), 47000u);
  EXPECT_EQ(Model.Wheel(-240), 53000u);
  ASSERT_TRUE(Model.SetCentre(99000));
  EXPECT_EQ(Model.Wheel(-360), 100000u) << "never past the upper bound";
  // A double click left of time 0 reports 0, beyond the end the duration.
  ASSERT_TRUE(Model.SetCentre(1000));
  // The left edge is 1000 - 15000 = -14000 ms, which has to be limited before it becomes an
  // unsigned time.
  EXPECT_EQ(Model.doubleClickTime(0, 640), 0u);
  EXPECT_EQ(Model.doubleClickTime(320, 640), 1000u);
  ASSERT_TRUE(Model.SetCentre(99000));
  EXPECT_EQ(Model.doubleClickTime(639, 640), 100000u);
  // A press reports the record under it; a drag moves the centre the other
  // way, never below 0.
  ASSERT_TRUE(Model.SetCentre(50000));
  EXPECT_EQ(Model.pressRecord(320, 640), 50);
  EXPECT_EQ(Model.pressRecord(0, 640), 35);
  // The pointer goes 320 pixels to the left, so the centre moves 15 s later, from 50000 to 65000.
  Model.dragTo(320, 0, 640);
  EXPECT_EQ(Model.GetCentre(), 65000u);
  ASSERT_TRUE(Model.SetCentre(1000));
  Model.dragTo(0, 320, 640);
  EXPECT_EQ(Model.GetCentre(), 0u);
}

TEST_F(FilmRollIndexTest, TheSliderStepsInsideItsRangeAndHoldsTheStripWhileTracked) {
  Opener.setData(makeIndex(100));
  load(KindLocalFiles, 100);
  const struct {
    uint32_t From;
    int Code;
    uint32_t To;
  } Steps[] = {
      {32500, 3, 32500}, // page right: 32500 is not below 32767 - 327
      {32400, 3, 32727}, {32740, 1, 32740}, // line right: not below 32767 - 32
      {32734, 1, 32766}, {327, 2, 327},     {328, 2, 1},
      {32, 0, 32},       {33, 0, 1},
  };
  for (const auto &S : Steps) {
    // Code 5, the thumb being tracked, puts the slider at the starting position; the steps that
    // follow ignore their position argument, here 0.
    Model.sliderScroll(5, S.From);
    EXPECT_EQ(Model.sliderScroll(S.Code, 0), SliderPost::None);
    EXPECT_EQ(Model.sliderPos(), S.To) << "from " << S.From << " code " << S.Code;
  }
  EXPECT_EQ(Model.sliderScroll(5, 16384), SliderPost::Track);
  EXPECT_EQ(Model.GetCentre(), 50001u); // 16384 / 32767 x 100000, truncated
  EXPECT_TRUE(Model.sliderHold());
  EXPECT_FALSE(Model.SetCentre(10)) << "refused while the slider holds the strip";
  EXPECT_EQ(Model.sliderScroll(8, 0), SliderPost::End);
  Model.AllowFollow();
  EXPECT_TRUE(Model.SetCentre(10));
  // Bounds limit where the slider can take the centre.
  Model.setBounds(0, 40000);
  // The slider's end asks for 100000 ms. The centre stops at the bound of 40000, and the slider is
  // put back to match: 40000 / 100000 x 32767 is 13106 after truncation.
  Model.sliderScroll(5, 32767);
  EXPECT_EQ(Model.GetCentre(), 40000u);
  EXPECT_EQ(Model.sliderPos(), 13106u);
}

} // namespace
} // namespace roamview::panel

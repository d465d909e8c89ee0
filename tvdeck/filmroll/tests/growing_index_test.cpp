// The loader of a capsule that is still being recorded (or a list): it
// follows the sizes the tape record grants readers, reads whole records
// only, and stops once the recording has ended and every record is known.
#include "tvdeck/filmroll/index_model.h"
#include "tvdeck/filmroll/tests/fake_index_store.h"
#include "tvdeck/filmroll/tests/model_host.h"

#include <gtest/gtest.h>

namespace tvdeck::filmroll::test {
namespace {

constexpr DWORD kGrowingTape = 7;
constexpr int64_t kGrowStep = 2'000'000;

class GrowingIndexTest : public ::testing::Test {
protected:
  void SetUp() override {
    Host.Viewer.m_bPlaybackDeck = true;
    Host.Viewer.m_bGrowing = true;
    Host.BytesPerMs = 2000; // one record a second
  }
  // The recorder has written Records whole records and Extra bytes of the
  // next; the tape record grants readers the whole ones.
  void recorded(uint32_t Records, size_t Extra = 0, bool Ended = false) {
    std::vector<uint8_t> Bytes = indexData(Records + 1, kGrowStep);
    // The recorder stamps the header's count when it closes the capsule.
    const std::vector<uint8_t> Header = indexHeader(Ended ? Records : 0);
    std::copy(Header.begin(), Header.end(), Bytes.begin());
    Bytes.resize(328 + size_t(Records) * 7220 + Extra);
    Store.setIndex(Bytes);
    TapeTotals Totals;
    Totals.Status = Ended ? 0 : 2;
    Totals.AssignedMovieSize = int64_t(Records) * kGrowStep;
    Totals.AssignedIndexInfoSize = int64_t(328 + size_t(Records) * 7220 + Extra);
    Totals.IndexInfoSize = Ended ? Totals.AssignedIndexInfoSize : 0;
    Totals.MovieSize = Ended ? Totals.AssignedMovieSize : 0;
    Totals.Length = Ended ? Records * 1000 : 0;
    Store.setTotals(Totals);
  }

  FakeIndexStore Store;
  RecordingModelHost Host;
  CFilmrollIndex Model{Store, Host};
};

TEST_F(GrowingIndexTest, FollowsTheRecordingAndStopsWhenItEnds) {
  recorded(150, 3000);
  ASSERT_EQ(Model.SetTape(kGrowingTape), TRUE);
  EXPECT_TRUE(Host.Timers.count(TimerGrowingIndex));
  EXPECT_EQ(Model.recordCount(), 100u);
  EXPECT_EQ(Host.SentLengths, std::vector<DWORD>{150000});
  EXPECT_EQ(Model.length(), 150000u) << "the length of the bytes granted so far";
  EXPECT_EQ(Model.outTime(), NoOutLimit) << "the defaults of a capsule that grows";
  Model.RefreshTapeTotals(); // as every strip tick does
  EXPECT_EQ(Model.outTime(), 150000u);

  Model.LoadGrowingIndex();
  EXPECT_EQ(Model.recordCount(), 150u) << "whole records only";
  Model.LoadGrowingIndex();
  EXPECT_EQ(Model.recordCount(), 150u);

  // The half-written record is finished and more follow.
  recorded(180, 100);
  Model.LoadGrowingIndex();
  EXPECT_EQ(Model.recordCount(), 180u);
  for (DWORD N = 0; N < 180; ++N)
    ASSERT_EQ(Model.GetRecordPosition(N), int64_t(N) * kGrowStep) << N;
  EXPECT_TRUE(Host.Timers.count(TimerGrowingIndex));
  EXPECT_TRUE(Model.loaderOpen());

  // The recording ends: the count comes from the final index size.
  recorded(320, 0, true);
  Model.LoadGrowingIndex();
  EXPECT_EQ(Model.recordCount(), 280u);
  EXPECT_EQ(Host.SentLengths.back(), 320000u) << "the stored length once the recording has ended";
  EXPECT_TRUE(Host.Timers.count(TimerGrowingIndex));
  Model.LoadGrowingIndex();
  EXPECT_EQ(Model.recordCount(), 320u);
  EXPECT_FALSE(Host.Timers.count(TimerGrowingIndex));
  EXPECT_FALSE(Model.loaderOpen());
  EXPECT_EQ(Store.openNow(), 0);
}

TEST_F(GrowingIndexTest, ARecordWithoutBytesYetIsNoTimeline) {
  recorded(0);
  Model.SetTape(kGrowingTape);
  EXPECT_EQ(Model.length(), 0u);
  EXPECT_EQ(Model.bytesPerSecond(), 0u);
  EXPECT_EQ(Model.IndexAtTime(0), -1);
  EXPECT_EQ(Model.scrollOfTime(500), 0u);
  EXPECT_EQ(Model.outTime(), NoOutLimit);
}

TEST_F(GrowingIndexTest, AnEndedRecordingWhoseIndexIsShortStopsAtWhatIsWhole) {
  recorded(20, 0, true);
  TapeTotals Totals;
  Totals.IndexInfoSize = 328 + 50 * 7220; // claims 50 records; 20 are there
  Totals.Length = 20000;
  Store.setTotals(Totals);
  Model.SetTape(kGrowingTape);
  EXPECT_EQ(Model.recordCount(), 20u);
  Model.LoadGrowingIndex();
  EXPECT_FALSE(Host.Timers.count(TimerGrowingIndex));
  EXPECT_EQ(Store.openNow(), 0);
}

TEST_F(GrowingIndexTest, AFailedTapeRecordSkipsTheTick) {
  recorded(30);
  Store.failTotals(true);
  Model.SetTape(kGrowingTape);
  EXPECT_EQ(Model.recordCount(), 0u);
  EXPECT_TRUE(Host.SentLengths.empty());
  Store.failTotals(false);
  Model.LoadGrowingIndex();
  EXPECT_EQ(Model.recordCount(), 30u);
}

TEST_F(GrowingIndexTest, AServerListLoadsOnlyWhileARecordingIsShown) {
  Host.Viewer.m_bGrowing = false;
  Host.Viewer.m_bListPlay = true;
  Host.Viewer.m_qwListMovieSize = 60 * kGrowStep;
  Host.Viewer.m_dwListLength = 60000;
  recorded(60, 0, true);
  Store.setServer(9);
  Model.SetTape(kGrowingTape);
  EXPECT_EQ(Model.recordCount(), 0u);
  EXPECT_EQ(Model.length(), 60000u);
  EXPECT_EQ(Model.bytesPerSecond(), 2'000'000u);
  Model.LoadGrowingIndex();
  EXPECT_EQ(Model.recordCount(), 0u);
  Host.Viewer.m_bRecLock = true;
  for (int Tick = 0; Tick < 6; ++Tick)
    Model.LoadGrowingIndex();
  EXPECT_EQ(Model.recordCount(), 60u);
  EXPECT_FALSE(Host.Timers.count(TimerGrowingIndex));
}

TEST_F(GrowingIndexTest, ListLengthIsRefreshedNearItsEnd) {
  Host.Viewer.m_bGrowing = false;
  Host.Viewer.m_bListPlay = true;
  Host.Viewer.m_bListLengthPending = true;
  Host.Viewer.m_qwListMovieSize = 60 * kGrowStep;
  Host.Viewer.m_dwListLength = 50000;
  recorded(60, 0, true);
  Model.SetTape(kGrowingTape);
  EXPECT_EQ(Host.Viewer.m_dwListLength, 50000u) << "far from the end";
  Host.Viewer.m_dPlaySeconds = 49.0;
  Model.RefreshTapeTotals();
  EXPECT_EQ(Host.Viewer.m_dwListLength, 60000u);
  EXPECT_EQ(Model.length(), 60000u);
  EXPECT_EQ(Model.outTime(), 60000u);
}

} // namespace
} // namespace tvdeck::filmroll::test

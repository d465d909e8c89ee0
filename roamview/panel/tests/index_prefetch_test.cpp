// The prefetch keeps the window of 100 records from the base in its slots,
// refilling exactly the slots whose records left the window, never reading
// past the count, and never handing out a torn picture.
#include "roamview/panel/index_prefetch.h"

#include "roamview/panel/tests/fake_index_opener.h"

#include "platform/kernel/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace roamview::panel {
namespace {

using test::FakeIndexOpener;
using test::makeIndex;
using test::pictureByte;

// The picture of record N as the strip must see it: the stored bytes widened.
Picture widenedPicture(uint32_t N) {
  // Built from the byte pattern and not from the opener's data, so a picture read at a wrong
  // offset, or from another record, compares unequal.
  uint8_t Stored[tavisk::filmroll::PictureBytes];
  for (size_t I = 0; I < sizeof Stored; ++I)
    Stored[I] = pictureByte(N, I);
  Picture Out;
  tavisk::filmroll::expandThumbnail(Stored, Out.data());
  return Out;
}

// The result is in slot order, entry J for slot J, so that tests can also check which slots kept
// their records when the window moved.
std::vector<uint32_t> slotRecords(const PrefetchBlock &Block) {
  std::vector<uint32_t> Out;
  for (const ThumbnailSlot &Slot : Block.Slots)
    Out.push_back(Slot.record());
  return Out;
}

// Calls the worker's rounds directly on the test's own thread, so a test can change the base, the
// data or the play state between two rounds and see exactly what the next one does.
class PrefetchRoundTest : public ::testing::Test {
protected:
  PrefetchWorker &worker(uint32_t Count) {
    // The block's count has 16 bits, so Count must stay below 65536.
    Block.Count = uint16_t(Count);
    Worker = std::make_unique<PrefetchWorker>(Block, Opener, "C:\\Capsules\\A", PlayState);
    return *Worker;
  }

  PrefetchBlock Block;
  FakeIndexOpener Opener;
  std::atomic<int> PlayState{1}; // paused
  // Declared last so that it is destroyed first: the worker may still hold a reader, whose
  // destructor counts itself out in the opener.
  std::unique_ptr<PrefetchWorker> Worker;
};

TEST_F(PrefetchRoundTest, FewerRecordsThanSlotsFillOnlyTheCountsSlotsAndNeverReadPastIt) {
  Opener.setData(makeIndex(30));
  PrefetchWorker &W = worker(30);
  ASSERT_TRUE(W.begin());
  EXPECT_EQ(W.round(), RoundPause);
  const auto Held = slotRecords(Block);
  for (uint32_t J = 0; J < PrefetchSlots; ++J)
    EXPECT_EQ(Held[J], J < 30 ? J : EmptySlot) << "slot " << J;
  // The opener lists only reads of a whole record at a record's offset; 30 entries, with 29 as the
  // largest, mean that each record was read once.
  const auto Reads = Opener.recordReads();
  EXPECT_EQ(Reads.size(), 30u);
  EXPECT_LT(*std::max_element(Reads.begin(), Reads.end()), 30u);
  // A second round on the same window reads nothing again.
  Opener.clearReads();
  W.round();
  EXPECT_TRUE(Opener.recordReads().empty());
}

TEST_F(PrefetchRoundTest, MovingTheBaseReplacesExactlyTheSlotsThatLeftTheWindow) {
  Opener.setData(makeIndex(300));
  PrefetchWorker &W = worker(300);
  ASSERT_TRUE(W.begin());
  W.round();
  Opener.clearReads();
  // The window becomes 10 to 109. Records 0 to 9 left it, so their slots take 100 to 109, and the
  // other 90 slots stay untouched.
  Block.Base = 10;
  W.round();
  EXPECT_EQ(Opener.recordReads(), (std::vector<uint32_t>{100, 101, 102, 103, 104, 105, 106, 107, 108, 109}));
  const auto Held = slotRecords(Block);
  for (uint32_t J = 0; J < PrefetchSlots; ++J)
    EXPECT_EQ(Held[J], J < 10 ? 100 + J : J) << "slot " << J;
  // Back by 5: the five slots of records 105..109 take records 5..9.
  Opener.clearReads();
  Block.Base = 5;
  W.round();
  EXPECT_EQ(Opener.recordReads(), (std::vector<uint32_t>{5, 6, 7, 8, 9}));
  for (uint32_t J = 5; J < 10; ++J)
    EXPECT_EQ(Block.Slots[J].record(), J);
}

TEST_F(PrefetchRoundTest, PicturesEqualTheStoredPicturesWidened) {
  Opener.setData(makeIndex(120));
  PrefetchWorker &W = worker(120);
  ASSERT_TRUE(W.begin());
  // Set before the first round, so the window starts out as 20 to 119; the pictures checked are
  // its first, one inside, and its last, which is also the last of the index.
  Block.Base = 20;
  W.round();
  for (uint32_t N : {20u, 77u, 119u}) {
    // Looks the slot up by its record number, since which slot holds a record is no part of this
    // test.
    const auto It = std::find_if(Block.Slots.begin(), Block.Slots.end(),
                                 [&](const ThumbnailSlot &S) { return S.record() == N; });
    ASSERT_NE(It, Block.Slots.end()) << N;
    Picture Copy;
    ASSERT_TRUE(It->copyIf(N, Copy));
    EXPECT_EQ(Copy, widenedPicture(N)) << N;
  }
}

TEST_F(PrefetchRoundTest, ACountPastTheDataLeavesTheMissingRecordsEmptyAndTriesThemAgain) {
  std::vector<uint8_t> Data = makeIndex(50);
  Data.resize(tavisk::filmroll::HeaderBytes + 20 * tavisk::filmroll::RecordBytes + 100); // 20 whole records
  Opener.setData(Data);
  PrefetchWorker &W = worker(50);
  ASSERT_TRUE(W.begin());
  W.round();
  const auto Held = slotRecords(Block);
  EXPECT_EQ(std::count_if(Held.begin(), Held.end(), [](uint32_t R) { return R != EmptySlot; }), 20);
  EXPECT_EQ(Held[19], 19u);
  EXPECT_EQ(Held[20], EmptySlot) << "a record cut short is never published";
  // The index grows: the next round reads what is now whole.
  Opener.setData(makeIndex(50));
  // Base and count are as before, but slots of the window are still empty, so the round has to
  // read again and may not take the unchanged window as done.
  W.round();
  EXPECT_EQ(slotRecords(Block)[49], 49u);
}

TEST_F(PrefetchRoundTest, PlayingClosesTheSourceBetweenRoundsAndPausingKeepsIt) {
  Opener.setData(makeIndex(10));
  PrefetchWorker &W = worker(10);
  ASSERT_TRUE(W.begin());
  W.round();
  EXPECT_TRUE(W.sourceOpen()) << "paused: kept open";
  PlayState = PlayStatePlaying;
  const int Before = Opener.opens();
  W.round();
  EXPECT_EQ(Opener.opens(), Before + 1) << "closed and reopened for the round";
  // Paused again after a round closed it: with the window unchanged nothing
  // is opened; a moved base opens it.
  PlayState = 1;
  Opener.setRefuse(true);
  W.round(); // the source stays open while paused
  PlayState = PlayStatePlaying;
  EXPECT_EQ(W.round(), ReopenPause) << "closed, and the reopen was refused";
  PlayState = 1;
  // The opener counts refused tries as well, so an unchanged number proves that no open was even
  // attempted.
  const int Refused = Opener.opens();
  EXPECT_EQ(W.round(), ReopenPause);
  EXPECT_EQ(Opener.opens(), Refused) << "paused on the last window: no reopen tried";
  Opener.setRefuse(false);
  Block.Base = 3;
  EXPECT_EQ(W.round(), RoundPause);
  EXPECT_TRUE(W.sourceOpen());
}

TEST_F(PrefetchRoundTest, AFailingSourceOrAnUnopenableIndexEndsTheWork) {
  Opener.setRefuse(true);
  EXPECT_FALSE(worker(10).begin());
  Opener.setRefuse(false);
  Opener.setData(makeIndex(10));
  PrefetchWorker &W = worker(10);
  ASSERT_TRUE(W.begin());
  Opener.setFailReads(true);
  // 0 is not a pause but the sign to end, and a further round must give it again.
  EXPECT_EQ(W.round(), 0u);
  EXPECT_EQ(W.round(), 0u);
}

// ---- The thread -------------------------------------------------------------------

class PrefetchThreadTest : public ::testing::Test {
protected:
  // At rate 0 the clock moves only when a test steps it, so no pause of the thread can run out
  // unnoticed.
  void SetUp() override { tavisk::kernel::setMonotonicClockRate(0); }
  void TearDown() override {
    // The prefetch goes first, while the test's clock is still in place.
    Prefetch.reset();
    tavisk::kernel::clearTestMonotonicClock();
  }
  // The limit is a number of tries and not a time, because the clock stands still. Done runs once
  // for each try, so a condition that steps the clock moves it on every time.
  template <typename F> bool until(F Done) {
    for (int Spin = 0; Spin < 2'000'000; ++Spin) {
      if (Done())
        return true;
      std::this_thread::yield();
    }
    return Done();
  }
  // End is exclusive. Counting is enough because no two slots hold the same record: 100 slots
  // within 150 to 249 mean that the whole window is there.
  bool holds(uint32_t First, uint32_t End) {
    size_t Held = 0;
    for (const ThumbnailSlot &Slot : Prefetch->block()->Slots)
      Held += Slot.record() >= First && Slot.record() < End ? 1 : 0;
    return Held == End - First;
  }

  std::shared_ptr<FakeIndexOpener> Opener = std::make_shared<FakeIndexOpener>();
  std::shared_ptr<std::atomic<int>> PlayState = std::make_shared<std::atomic<int>>(1);
  std::unique_ptr<CIndexPrefetch> Prefetch = std::make_unique<CIndexPrefetch>(Opener, PlayState);
};

TEST_F(PrefetchThreadTest, FillsAtOnceThenFollowsTheBaseAfterItsPauseAndStopsAtOnce) {
  Opener->setData(makeIndex(300));
  Prefetch->StartPrefetch("C:\\Capsules\\A", KindLocalFiles, 300);
  // Nothing steps the clock here, so the first fill must come without waiting for a pause.
  ASSERT_TRUE(until([&] { return holds(0, 100); }));
  EXPECT_EQ(Opener->LastKind, KindLocalFiles);
  Picture Copy;
  EXPECT_TRUE(Prefetch->picture(99, Copy));
  EXPECT_EQ(Copy, widenedPicture(99));
  EXPECT_FALSE(Prefetch->picture(100, Copy));
  Prefetch->setBase(150);
  // The thread may already be in its pause when the base changes, so each try steps the clock
  // until the pause is over and the new window has been read.
  ASSERT_TRUE(until([&] {
    tavisk::kernel::stepMonotonicClock(10'000'000);
    return holds(150, 250);
  }));
  const ULONGLONG Before = GetTickCount64();
  Prefetch->StopPrefetch();
  EXPECT_EQ(GetTickCount64(), Before) << "ended without a pause passing";
  EXPECT_FALSE(Prefetch->running());
  EXPECT_EQ(Opener->openNow(), 0);
}

TEST_F(PrefetchThreadTest, StoppingEndsAThreadThatWaitsToReopen) {
  Opener->setData(makeIndex(20));
  *PlayState = PlayStatePlaying;
  Prefetch->StartPrefetch("C:\\Capsules\\A", KindLocalFiles, 20);
  ASSERT_TRUE(until([&] { return holds(0, 20); }));
  Opener->setRefuse(true);
  // While playing, the source is closed between rounds. With opening refused it cannot come back,
  // so no open reader means that the thread has reached its wait for a reopen.
  ASSERT_TRUE(until([&] {
    tavisk::kernel::stepMonotonicClock(1'000'000);
    return Opener->openNow() == 0;
  }));
  const ULONGLONG Before = GetTickCount64();
  Prefetch->StopPrefetch();
  EXPECT_EQ(GetTickCount64(), Before);
  EXPECT_FALSE(Prefetch->running());
}

TEST_F(PrefetchThreadTest, AnIndexThatCannotBeOpenedEndsTheThreadWithEmptySlots) {
  Opener->setRefuse(true);
  Prefetch->StartPrefetch("C:\\Capsules\\Missing", KindLocalFiles, 20);
  // StopPrefetch is not called: the thread has to end by itself when its first open fails.
  ASSERT_TRUE(until([&] { return !Prefetch->running(); }));
  for (const ThumbnailSlot &Slot : Prefetch->block()->Slots)
    EXPECT_EQ(Slot.record(), EmptySlot);
}

// The strip copies pictures while the thread refills the same slots back and
// forth between two windows: every copy it keeps is the whole picture of the
// record it asked for (a ThreadSanitizer build checks the sharing itself).
TEST_F(PrefetchThreadTest, CopiesTakenWhileSlotsAreRefilledAreNeverTorn) {
  Opener->setData(makeIndex(400));
  Prefetch->StartPrefetch("C:\\Capsules\\A", KindLocalFiles, 400);
  ASSERT_TRUE(until([&] { return holds(0, 100); }));
  std::atomic<bool> Done{false};
  // Keeps the clock running from a second thread, so that the prefetch's pauses pass while the
  // main thread copies pictures.
  std::thread Clock([&] {
    while (!Done) {
      tavisk::kernel::stepMonotonicClock(200'000'000);
      std::this_thread::yield();
    }
  });
  int Kept = 0;
  Picture Copy;
  for (int I = 0; I < 400; ++I) {
    Prefetch->setBase(I % 2 ? 200 : 0);
    // Asks for the window that is just being left: with the base at 200 it copies records 0, 7,
    // ... 98, whose slots are the ones about to be refilled.
    for (uint32_t N = (I % 2 ? 0 : 200); N < (I % 2 ? 100u : 300u); N += 7) {
      // A miss is normal, as the slot may already hold another record or be in the middle of a
      // refill; only a copy reported as good is compared.
      if (!Prefetch->picture(N, Copy))
        continue;
      ++Kept;
      ASSERT_EQ(Copy, widenedPicture(N)) << "record " << N;
    }
  }
  Done = true;
  Clock.join();
  Prefetch->StopPrefetch();
  // How many copies succeed depends on how the threads are scheduled, so the number is recorded
  // and not tested.
  RecordProperty("kept", Kept);
}

} // namespace
} // namespace roamview::panel

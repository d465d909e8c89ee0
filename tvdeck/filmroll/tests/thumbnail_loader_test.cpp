// The thumbnail loader: which records each cycle loads (window, hysteresis,
// server window, record count, index data that ends early), and the thread
// itself on a stopped test clock: its first cycle, its pauses and its stop.
#include "tvdeck/filmroll/thumbnail_loader.h"
#include "tvdeck/filmroll/tests/fake_index_store.h"

#include "platform/kernel/testing.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tvdeck::filmroll::test {
namespace {

// Drives the thumbnail loading at two levels. The cycle tests call LoaderWorker directly: they set
// the wanted first record and the record count in a LoaderBlock, run one cycle at a time, and
// compare the slots with the reads the fake store logged. The thread tests run a CThumbnailLoader
// on a clock that moves only when a test steps it, so they poll for a state instead of sleeping. A
// store that blocks in open covers a thread that cannot be stopped in time.
constexpr DWORD kLoaderTape = 5;

// The records the slots hold, in slot order (EmptySlot for an empty one).
std::vector<uint32_t> slotRecords(const LoaderBlock &Block) {
  std::vector<uint32_t> Records;
  for (const ThumbnailSlot &Slot : Block.Slots)
    Records.push_back(Slot.record());
  return Records;
}

size_t heldCount(const LoaderBlock &Block) {
  const std::vector<uint32_t> Records = slotRecords(Block);
  return size_t(std::count_if(Records.begin(), Records.end(), [](uint32_t R) { return R != EmptySlot; }));
}

// The range is half open, First up to but without End, and the records may sit in any slots, since
// a moved window reuses slots out of order.
bool holds(const LoaderBlock &Block, uint32_t First, uint32_t End) {
  const std::vector<uint32_t> Records = slotRecords(Block);
  for (uint32_t R = First; R < End; ++R) {
    if (std::find(Records.begin(), Records.end(), R) == Records.end())
      return false;
  }
  return true;
}

class LoaderCycleTest : public ::testing::Test {
protected:
  // The index and the block are filled before begin. The ASSERT leaves only this helper, so a test
  // goes on after a failed begin.
  void start(uint32_t Records, uint32_t Count) {
    Store.setIndex(indexData(Records, 1000));
    Block.TapeID = kLoaderTape;
    Block.RecordCount = uint16_t(Count);
    ASSERT_TRUE(Worker.begin());
  }
  void moveTo(uint32_t First) { Block.WantedFirst = uint16_t(First); }

  FakeIndexStore Store;
  std::atomic<bool> RecLock{false};
  LoaderBlock Block;
  // Declared last because members are initialized in order of declaration and the worker is built
  // from the three above.
  LoaderWorker Worker{Block, Store, RecLock};
};

TEST_F(LoaderCycleTest, FewerRecordsThanSlotsAllLoadInTheFirstCycle) {
  start(30, 30);
  EXPECT_EQ(Worker.cycle(), LocalPause);
  // A single read starting at record 0 brings in all 30 records.
  EXPECT_EQ(Store.recordReads(), std::vector<uint64_t>{0});
  EXPECT_EQ(heldCount(Block), 30u);
  EXPECT_TRUE(holds(Block, 0, 30));
  for (size_t S = 30; S < SlotCount; ++S)
    EXPECT_EQ(Block.Slots[S].record(), EmptySlot) << S;
  // Nothing changes: no reading.
  Worker.cycle();
  EXPECT_EQ(Store.recordReads().size(), 1u);
}

TEST_F(LoaderCycleTest, TheWindowFollowsTheFirstVisibleRecordWithAHysteresisOfTwenty) {
  start(1000, 1000);
  Worker.cycle();
  EXPECT_TRUE(holds(Block, 0, 140));
  // A window starting at W stays while the first visible record lies in W to W + 20 and otherwise
  // moves to that record. From 0, 20 stays and 21 moves; back at 20, 40 stays and 41 moves; from
  // 299, 319 is just 20 ahead and stays.
  struct Step {
    uint32_t First;
    bool Reads;
  } Steps[] = {
      {20, false}, // forward by 20
      {21, true},  // by 21
      {20, true},  // back by 1
      {40, false}, {41, true}, {300, true}, {299, true}, {319, false},
  };
  size_t Reads = Store.recordReads().size();
  for (const Step &S : Steps) {
    moveTo(S.First);
    Worker.cycle();
    const size_t Now = Store.recordReads().size();
    EXPECT_EQ(Now > Reads, S.Reads) << "first visible " << S.First;
    if (S.Reads) {
      // The read starts at the first visible record even when the old window already held it: at
      // 21, records 21 to 139 were loaded before.
      EXPECT_EQ(Store.recordReads().back(), S.First) << "one read from the first visible record";
      EXPECT_TRUE(holds(Block, S.First, S.First + 140)) << S.First;
    }
    Reads = Now;
  }
  EXPECT_EQ(heldCount(Block), 140u);
}

TEST_F(LoaderCycleTest, AServerTapeUsesFiftySlotsAndPausesHalfASecond) {
  // Set before start, so that the worker already finds the server when it begins.
  Store.setServer(2);
  start(400, 400);
  EXPECT_EQ(Worker.window(), ServerWindow);
  EXPECT_EQ(Worker.cycle(), ServerPause);
  EXPECT_TRUE(holds(Block, 0, 50));
  EXPECT_EQ(heldCount(Block), 50u);
  moveTo(20);
  Worker.cycle();
  EXPECT_EQ(Store.recordReads().size(), 1u) << "forward by the hysteresis";
  moveTo(21);
  Worker.cycle();
  EXPECT_TRUE(holds(Block, 21, 71));
  // Still 50 after the move: records 0 to 20 gave up their slots to 50 to 70.
  EXPECT_EQ(heldCount(Block), 50u);
}

TEST_F(LoaderCycleTest, RecordsAtOrBeyondTheCountAreNeverLoaded) {
  // The index holds 200 records, so only the count of 60 can be what limits the loading.
  start(200, 60);
  Worker.cycle();
  EXPECT_TRUE(holds(Block, 0, 60));
  EXPECT_EQ(heldCount(Block), 60u);
  // The count of a growing capsule moves the window's end: more are loaded.
  Block.RecordCount = 90;
  Worker.cycle();
  EXPECT_TRUE(holds(Block, 0, 90));
  EXPECT_EQ(heldCount(Block), 90u);
}

TEST_F(LoaderCycleTest, RecordsTheIndexDidNotYetHoldAreLoadedOnceItDoes) {
  std::vector<uint8_t> Bytes = indexData(40, 1000);
  // 25 whole records and 100 bytes of the next, while the block's count already says 40.
  Bytes.resize(328 + 25 * 7220 + 100);
  Store.setIndex(Bytes);
  Block.TapeID = kLoaderTape;
  Block.RecordCount = 40;
  ASSERT_TRUE(Worker.begin());
  Worker.cycle();
  EXPECT_EQ(heldCount(Block), 25u);
  // A further cycle over the short index must not leave records 25 to 39 marked as done, or the
  // full index set next would go unread.
  Worker.cycle();
  Store.setIndex(indexData(40, 1000));
  Worker.cycle();
  EXPECT_TRUE(holds(Block, 0, 40));
}

TEST_F(LoaderCycleTest, FailedOpenOrReadIsRetriedAndTheTapeStaysOpenOnlyWhileLocked) {
  start(50, 50);
  Store.failOpens(1);
  EXPECT_EQ(Worker.cycle(), IdlePause);
  EXPECT_EQ(heldCount(Block), 0u);
  Store.failReads(1);
  Worker.cycle();
  EXPECT_EQ(heldCount(Block), 0u);
  Worker.cycle();
  EXPECT_EQ(heldCount(Block), 50u);
  EXPECT_TRUE(Worker.tapeOpen());
  // All records are loaded by now, so this cycle has nothing to read and closes the tape. With
  // RecLock set, the next one opens it again although no record is missing.
  Worker.cycle();
  EXPECT_FALSE(Worker.tapeOpen()) << "closed while no recording is shown";
  RecLock = true;
  Worker.cycle();
  EXPECT_TRUE(Worker.tapeOpen());
  RecLock = false;
  Worker.cycle();
  EXPECT_FALSE(Worker.tapeOpen());
}

TEST_F(LoaderCycleTest, GarbagePicturesLoadAsTheyAre) {
  std::vector<uint8_t> Bytes = indexHeader(3);
  // Each value fills a whole record, the bytes ahead of the picture included. For record 2, 0x9E
  // widens to 0x90 and 0xE0 in the picture but stays 0x9E in the head.
  for (uint8_t Fill : {0xFF, 0x00, 0x9E}) {
    std::vector<uint8_t> Record(7220, Fill);
    Bytes.insert(Bytes.end(), Record.begin(), Record.end());
  }
  Store.setIndex(Bytes);
  Block.TapeID = kLoaderTape;
  Block.RecordCount = 3;
  ASSERT_TRUE(Worker.begin());
  Worker.cycle();
  Picture Copy;
  ASSERT_TRUE(Block.Slots[2].copyIf(2, Copy));
  EXPECT_EQ(Copy[0], 0x90);
  EXPECT_EQ(Copy[1], 0xE0);
  EXPECT_EQ(Block.Slots[2].head()[2], 0x9E) << "the audio kind byte as read";
}

// ---- The thread -------------------------------------------------------------------

class LoaderThreadTest : public ::testing::Test {
protected:
  // At rate 0 the clock stands still, so a pause of the thread ends only when a test steps the
  // clock or stops the thread.
  void SetUp() override { tavisk::kernel::setMonotonicClockRate(0); }
  void TearDown() override {
    // The loader goes while the test clock is still in place, so its thread is not left pausing on
    // a clock that is taken away.
    Loader.reset();
    tavisk::kernel::clearTestMonotonicClock();
  }
  // Lets the thread run until Done holds; the clock does not move.
  template <typename F> bool until(F Done) {
    for (int Spin = 0; Spin < 2'000'000; ++Spin) {
      if (Done())
        return true;
      std::this_thread::yield();
    }
    return Done();
  }

  std::shared_ptr<FakeIndexStore> Store = std::make_shared<FakeIndexStore>();
  std::atomic<bool> RecLock{false};
  std::unique_ptr<CThumbnailLoader> Loader = std::make_unique<CThumbnailLoader>(Store, RecLock);
};

TEST_F(LoaderThreadTest, LoadsAtOnceThenFollowsTheStripAfterItsPause) {
  Store->setIndex(indexData(300, 1000));
  Loader->PrepareBitmap(kLoaderTape, 300);
  ASSERT_TRUE(until([&] { return heldCount(*Loader->block()) == 140; }));
  Picture Copy;
  EXPECT_TRUE(Loader->GetSlotPicture(139, 60, Copy));
  // 139 is 0x8B, whose high nibble gives 0x80.
  EXPECT_EQ(Copy[0], 139 & 0xF0);
  EXPECT_FALSE(Loader->GetSlotPicture(140, 60, Copy));
  // The strip now shows record 60 first: the next cycle, one pause later,
  // moves the window there.
  ASSERT_EQ(Store->recordReads().size(), 1u);
  // The thread pauses on the test clock: moving it lets the next cycle run.
  ASSERT_TRUE(until([&] {
    // Stepping inside the condition spares the test from knowing the length of the pause. Record
    // 60 is more than 20 ahead of 0, so the window becomes 60 to 199.
    tavisk::kernel::stepMonotonicClock(10'000'000);
    return holds(*Loader->block(), 60, 200);
  }));
  EXPECT_TRUE(Loader->running());
}

TEST_F(LoaderThreadTest, StoppingEndsThePausingThreadAtOnceAndClosesItsTape) {
  Store->setIndex(indexData(20, 1000));
  RecLock = true; // keeps the tape open
  Loader->PrepareBitmap(kLoaderTape, 20);
  ASSERT_TRUE(until([&] { return heldCount(*Loader->block()) == 20; }));
  ASSERT_EQ(Store->openNow(), 1);
  const ULONGLONG Before = GetTickCount64();
  Loader->DeleteThread();
  EXPECT_EQ(GetTickCount64(), Before) << "ended without a pause passing";
  EXPECT_FALSE(Loader->running());
  EXPECT_EQ(Store->openNow(), 0);
}

TEST_F(LoaderThreadTest, ANewTapeStartsWithEmptySlots) {
  Store->setIndex(indexData(20, 1000));
  Loader->PrepareBitmap(kLoaderTape, 20);
  ASSERT_TRUE(until([&] { return heldCount(*Loader->block()) == 20; }));
  // With opens failing, the new tape cannot fill any slot, so a record found afterwards could only
  // be left over from the old tape.
  Store->failOpens(1'000'000);
  Loader->PrepareBitmap(kLoaderTape + 1, 20);
  EXPECT_EQ(heldCount(*Loader->block()), 0u);
  Picture Copy;
  EXPECT_FALSE(Loader->GetSlotPicture(3, 0, Copy));
}

TEST_F(LoaderThreadTest, AThreadWithoutAServerEndsAtOnce) {
  Store->failServer(true);
  Loader->PrepareBitmap(kLoaderTape, 20);
  ASSERT_TRUE(until([&] { return !Loader->running(); }));
  EXPECT_EQ(Store->opens(), 0);
  // Stopping must also work when the thread has already ended by itself.
  Loader->DeleteThread();
}

// A store whose opens wait until the test lets them through: a database call
// that hangs.
class HangingStore : public IIndexStore {
public:
  explicit HangingStore(std::shared_ptr<FakeIndexStore> Inner) : Inner(std::move(Inner)) {}
  bool serverOf(DWORD T, uint16_t &S) override { return Inner->serverOf(T, S); }
  bool tapeTotals(DWORD T, TapeTotals &O) override { return Inner->tapeTotals(T, O); }
  Handle open(DWORD T) override {
    std::unique_lock<std::mutex> Guard(Lock);
    Entered = true;
    // Waiting gives up the lock, so entered and release can get in meanwhile. Released stays true,
    // so later opens pass straight through.
    Changed.wait(Guard, [&] { return Released; });
    return Inner->open(T);
  }
  bool seek(Handle H, uint64_t O) override { return Inner->seek(H, O); }
  ReadResult read(Handle H, uint8_t *B, size_t C, size_t &G) override { return Inner->read(H, B, C, G); }
  void close(Handle H) override { Inner->close(H); }
  bool entered() {
    std::lock_guard<std::mutex> Guard(Lock);
    return Entered;
  }
  void release() {
    std::lock_guard<std::mutex> Guard(Lock);
    Released = true;
    Changed.notify_all();
  }

private:
  std::shared_ptr<FakeIndexStore> Inner;
  std::mutex Lock;
  std::condition_variable Changed;
  bool Entered = false, Released = false;
};

TEST_F(LoaderThreadTest, AThreadThatOutlivesItsTenWaitsEndsByItselfOnItsOwnState) {
  Store->setIndex(indexData(20, 1000));
  auto Hanging = std::make_shared<HangingStore>(Store);
  std::vector<std::string> Trace;
  auto Own = std::make_unique<CThumbnailLoader>(Hanging, RecLock);
  Own->setTrace([&](const std::string &Line) { Trace.push_back(Line); });
  Own->PrepareBitmap(kLoaderTape, 20);
  ASSERT_TRUE(until([&] { return Hanging->entered(); }));
  // The ten waits of a second each pass on the test clock.
  std::atomic<bool> Returned{false};
  // DeleteThread blocks the test's own thread in waits on the stopped clock, so another thread has
  // to step it until the call returns.
  std::thread Stepper([&] {
    while (!Returned) {
      tavisk::kernel::stepMonotonicClock(100'000'000);
      std::this_thread::yield();
    }
  });
  Own->DeleteThread();
  Returned = true;
  Stepper.join();
  ASSERT_EQ(Trace.size(), 1u);
  // The strip goes on and goes away; the thread still holds what it uses.
  Own.reset();
  // More than the test's own reference remains although the loader is gone: the hanging thread
  // keeps the store alive.
  EXPECT_GT(Hanging.use_count(), 1);
  Hanging->release();
  ASSERT_TRUE(until([&] { return Hanging.use_count() == 1; })) << "the thread ended and let go of the store";
  EXPECT_EQ(Store->openNow(), 0) << "and closed the tape it had opened";
  EXPECT_EQ(Store->opens(), 1);
}

} // namespace
} // namespace tvdeck::filmroll::test

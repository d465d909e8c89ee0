// A capsule of the local database read through the database access server:
// the strip loads its positions 100 a tick and the prefetch fills its
// slots with the stored pictures.
#include "roamview/panel/database_index.h"
#include "roamview/panel/filmroll_index.h"
#include "roamview/panel/index_prefetch.h"

#include "dbaccess/tests/dbaccess_fixture.h"
#include "roamview/panel/tests/fake_index_opener.h"

#include <gtest/gtest.h>

#include <map>

namespace roamview::panel {
namespace {

// Runs the strip's model and the prefetch on a capsule that the database fixture stores, not on a
// reader faked in memory. One opener serves both: the model reads positions in SetSource and again
// on each load tick, and the worker then reads pictures into the slots of its block. The host
// keeps nothing but which timers are set, so the test plays the timer by calling onTimer itself.
class DatabaseStripHost : public IFilmRollHost {
public:
  void setTimer(unsigned Id, unsigned) override { Running[Id] = true; }
  void killTimer(unsigned Id) override { Running.erase(Id); }
  bool timerRunning(unsigned Id) const override { return Running.count(Id) != 0; }
  uint32_t muxBitrate(int) override { return 0; }
  void startPrefetch(uint32_t) override {}
  void prefetchCount(uint32_t) override {}
  std::map<unsigned, bool> Running;
};

class DatabaseIndexTest : public dbaccess::test::DbaccessTest {};

TEST_F(DatabaseIndexTest, ACapsuleOfTheDatabaseLoadsItsPositionsAndPictures) {
  const std::vector<uint8_t> Index = test::makeIndex(150);
  // The movie's 150,000 bytes give each of the 150 records 1000 bytes, the same step that
  // makeIndex puts between positions.
  const DWORD Tape = makeTape("Roll", std::string(150 * 1000, 'm'), std::string(Index.begin(), Index.end()));
  LocalIndexOpener Local;
  DatabaseIndexOpener Opener(Local);
  EXPECT_EQ(Opener.open("no number", KindDatabase), nullptr);
  EXPECT_EQ(Opener.open("999999", KindDatabase), nullptr) << "no such capsule";

  DatabaseStripHost Host;
  FilmRollIndex Model(Opener, Host);
  // Times and kind come before the source, because SetSource already loads the first 100 records.
  Model.SetTimes({150 * 1000, 150 * 1000, 2});
  Model.SetSourceKind(KindDatabase);
  Model.SetSource(std::to_string(Tape));
  EXPECT_EQ(Model.recordCount(), 100u);
  Model.onTimer(TimerLoadMore);
  EXPECT_EQ(Model.recordCount(), 150u);
  EXPECT_FALSE(Host.timerRunning(TimerLoadMore));
  EXPECT_EQ(Model.position(149), 149u * 1000);

  PrefetchBlock Block;
  Block.Count = 150;
  // The window becomes records 50 to 149, so the two pictures compared below are its first and its
  // last.
  Block.Base = 50;
  Block.SourceKind = KindDatabase;
  std::atomic<int> Paused{1};
  PrefetchWorker Worker(Block, Opener, std::to_string(Tape), Paused);
  ASSERT_TRUE(Worker.begin());
  Worker.round();
  Picture Copy, Expected;
  for (uint32_t N : {50u, 149u}) {
    bool Found = false;
    for (const ThumbnailSlot &Slot : Block.Slots)
      Found = Found || Slot.copyIf(N, Copy);
    ASSERT_TRUE(Found) << N;
    tavisk::filmroll::expandThumbnail(Index.data() + tavisk::filmroll::HeaderBytes +
                                          size_t(N) * tavisk::filmroll::RecordBytes + tavisk::filmroll::PictureAt,
                                      Expected.data());
    EXPECT_EQ(Copy, Expected) << N;
  }
}

} // namespace
} // namespace roamview::panel

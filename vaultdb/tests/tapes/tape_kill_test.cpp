// A recording process killed (SIGKILL) at random moments while it writes,
// alone and while another client of the database lives on. Afterwards the
// database opens, the tape is marked damaged and reads to its last whole
// pack, its index ends with it, another tape still reads in full, and the
// tape can be deleted without force. VAULTDB_KILL_ROUNDS asks for more
// rounds than the 24 of a normal run (a stress run of the same test).
#include "support/tape_client.h"
#include "support/temp_root.h"

#include "vaultdb/core/platform.h"

#include "platform/kernel/machine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>

using namespace vaultdb::test;

namespace {

constexpr uint64_t PackBytes = 2048;
constexpr uint64_t IndexHeaderBytes = 328, IndexRecordBytes = 7220;
constexpr uint64_t PacksPerIndexRecord = 12;
// The second half of the rounds runs with another client alive.
int roundsToRun() {
  const char *Asked = std::getenv("VAULTDB_KILL_ROUNDS");
  int Rounds = Asked ? std::atoi(Asked) : 0;
  return Rounds > 24 ? Rounds : 24;
}

class KilledRecordings : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(writeHelperSettings(TAVISK_BIN_DIR)); }

  // Runs a helper to its end; its report.
  std::unique_ptr<TapeClient> run(const std::string &Name, const std::string &Arguments) {
    auto Client = std::make_unique<TapeClient>(Temp.path(), Name, Arguments);
    EXPECT_TRUE(Client->started()) << Name;
    EXPECT_TRUE(Client->finished(30000)) << Name;
    return Client;
  }

  TempRoot Temp;
};

TEST_F(KilledRecordings, EveryKillLeavesAWholeReadableDeletableTape) {
  // A finished recording that every round reads in full.
  auto Creator = run("create", "create");
  std::vector<unsigned long long> Created = Creator->line("created");
  ASSERT_EQ(Created.size(), 2u);
  ASSERT_EQ(Created[1], 0u);
  const std::string Other = std::to_string(Created[0]);
  const uint64_t OtherBytes = 5 * 65536 + 77;
  auto Writer = run("write", "write " + Other + " " + std::to_string(OtherBytes));
  ASSERT_EQ(Writer->line("closed").at(0), 0u);

  std::mt19937 Random(20261216);
  std::unique_ptr<TapeClient> Holder;
  const int Rounds = roundsToRun();
  for (int Round = 0; Round < Rounds; ++Round) {
    const std::string R = "round " + std::to_string(Round);
    if (Round == Rounds / 2) {
      Holder = std::make_unique<TapeClient>(Temp.path(), "holder", "hold");
      ASSERT_EQ(Holder->waitFor("held"), 0) << R;
    }
    std::string Tape;
    // Some rounds beside the other client have a viewer following the
    // recording: it must reach the end when the recorder dies.
    std::unique_ptr<TapeClient> Follower;
    {
      TapeClient Recorder(Temp.path(), "record" + std::to_string(Round), "record");
      ASSERT_TRUE(Recorder.started()) << R;
      ASSERT_EQ(Recorder.waitFor("opened"), 0) << R;
      Tape = std::to_string(Recorder.line("created").at(0));
      if (Holder && Round % 4 == 0)
        Follower = std::make_unique<TapeClient>(Temp.path(), "follow" + std::to_string(Round), "follow " + Tape);
      std::this_thread::sleep_for(std::chrono::milliseconds(Random() % 700));
    } // killed here, wherever it is
    std::vector<unsigned long long> Followed;
    if (Follower) {
      ASSERT_TRUE(Follower->finished(40000)) << R;
      Followed = Follower->line("followed");
      ASSERT_EQ(Followed.size(), 3u) << R;
      EXPECT_EQ(Followed[2], 1u) << R << ": the viewer learnt that the recording ended";
      EXPECT_EQ(Followed[1], 0u) << R << ": and read whole packs only";
    }

    auto Checker = run("check" + std::to_string(Round), "check " + Tape + " " + Other);
    std::vector<unsigned long long> Status = Checker->line("status"), Sizes = Checker->line("sizes"),
                                    Files = Checker->line("files"), Read = Checker->line("read"),
                                    OtherRead = Checker->line("other"), Deleted = Checker->line("deleted");
    ASSERT_EQ(Status.size(), 2u) << R;
    EXPECT_EQ(Status[0], 9u) << R << ": the cut recording is marked damaged";
    EXPECT_NE(Status[1], unsigned('W')) << R;
    ASSERT_EQ(Sizes.size(), 2u) << R;
    ASSERT_EQ(Files.size(), 2u) << R;
    const uint64_t WholeMovie = Files[0] / PackBytes * PackBytes;
    EXPECT_EQ(Sizes[0], WholeMovie) << R << ": readable to the last whole pack of " << Files[0];
    uint64_t RecordsInFile = Files[1] >= IndexHeaderBytes ? (Files[1] - IndexHeaderBytes) / IndexRecordBytes : 0;
    uint64_t RecordsIntoMovie = (WholeMovie / PackBytes + PacksPerIndexRecord - 1) / PacksPerIndexRecord;
    EXPECT_EQ(Sizes[1], IndexHeaderBytes + std::min(RecordsInFile, RecordsIntoMovie) * IndexRecordBytes) << R;
    // The viewer reads what the writer's last stamp vouched for; a stamp
    // that fell inside the pack the kill then cut let it see part of it.
    if (!Followed.empty()) {
      EXPECT_GE(Followed[0], WholeMovie) << R << ": the viewer read to the last whole pack";
      EXPECT_LT(Followed[0], WholeMovie + PackBytes) << R;
    }
    ASSERT_EQ(Read.size(), 3u) << R;
    EXPECT_EQ(Read[0], 0u) << R;
    EXPECT_EQ(Read[1], WholeMovie) << R;
    EXPECT_EQ(Read[2], 0u) << R << ": every pack read is the pack written";
    ASSERT_EQ(OtherRead.size(), 2u) << R;
    EXPECT_EQ(OtherRead[0], 0u) << R;
    EXPECT_EQ(OtherRead[1], OtherBytes) << R;
    ASSERT_EQ(Deleted.size(), 1u) << R;
    EXPECT_EQ(Deleted[0], 0u) << R << ": deleted without force";
  }
}

} // namespace

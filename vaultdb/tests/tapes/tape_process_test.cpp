// A recording process writes a tape while a viewing process reads it and
// follows its growth; each is a vaultdb_tape_client linking the library.
#include "support/tape_client.h"
#include "support/temp_root.h"

#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/core/db_paths.h"
#include "vaultdb/core/platform.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/tapes/capsule_uid.h"
#include "vaultdb/tapes/tape_update.h"
#include "vaultdb/vaultdb.h"

#include "platform/kernel/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

class RecordingProcesses : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(writeHelperSettings(TAVISK_BIN_DIR)); }
  TempRoot Temp;
};

TEST_F(RecordingProcesses, AViewerFollowsARecordingAndTheCloseStampsTheTape) {
  TapeClient Creator(Temp.path(), "create", "create");
  ASSERT_TRUE(Creator.started());
  ASSERT_TRUE(Creator.finished(30000));
  std::vector<unsigned long long> Created = Creator.line("created");
  ASSERT_EQ(Created.size(), 2u);
  ASSERT_EQ(Created[1], 0u);
  std::string Id = std::to_string(Created[0]);

  // About four seconds of recording: the viewer sees the record stamped
  // while the recording runs and reads everything in the end.
  const uint64_t Bytes = 100 * 65536 + 1234;
  TapeClient Writer(Temp.path(), "writer", "write " + Id + " " + std::to_string(Bytes));
  TapeClient Reader(Temp.path(), "reader", "read " + Id + " " + std::to_string(Bytes));
  ASSERT_TRUE(Writer.started());
  ASSERT_TRUE(Reader.started());
  ASSERT_TRUE(Writer.finished(60000));
  ASSERT_TRUE(Reader.finished(70000));

  std::vector<unsigned long long> Closed = Writer.line("closed");
  ASSERT_EQ(Closed.size(), 3u);
  EXPECT_EQ(Closed[0], 0u);
  EXPECT_EQ(Closed[1], Bytes);
  std::vector<unsigned long long> Read = Reader.line("read");
  ASSERT_EQ(Read.size(), 2u);
  EXPECT_EQ(Read[0], Bytes);
  EXPECT_EQ(Read[1], 0u) << "every byte read is the byte written";
  std::vector<unsigned long long> First = Reader.line("first"), Closing = Writer.line("closing");
  ASSERT_EQ(First.size(), 1u);
  ASSERT_EQ(Closing.size(), 1u);
  EXPECT_LT(First[0], Closing[0]) << "the viewer read while the recording ran";

  // The record and the files as the close left them.
  resetDbPathsForTests();
  ASSERT_EQ(_KavoBuildDbPaths("C:\\TvDb"), 0u);
  ASSERT_TRUE(createTableLocks());
  TapeFields Record;
  ASSERT_EQ(readTapeFields(uint32_t(Created[0]), Record), 0u);
  EXPECT_EQ(uint64_t(Record.MovieSize), Bytes);
  EXPECT_EQ(uint64_t(Record.IndexSize), Closed[2]);
  EXPECT_EQ(uint64_t(Record.AssignedTotalMovieSize), Bytes);
  EXPECT_EQ(Record.Status, 0);
  EXPECT_NE(Record.cStatus, 'W');
  EXPECT_GE(Record.Length, 3000);
  std::string Uid;
  std::string Index, Movie;
  ASSERT_EQ(capsuleFilePath(uint32_t(Record.FolderID), uint32_t(Record.VideoCapsuleID), "SSX", Index), 0u);
  ASSERT_EQ(capsuleFilePath(uint32_t(Record.FolderID), uint32_t(Record.VideoCapsuleID), "MPG", Movie), 0u);
  ASSERT_EQ(readCapsuleHeaderUid(Index, Uid), 0u);
  EXPECT_EQ(Uid, std::string(Record.UID));
  EXPECT_EQ(std::filesystem::file_size(tavisk::kernel::hostPathFromSuitePath(Movie).value_or("")), Bytes);
}

// Several viewers opening one tape at the same moments, while it is being
// recorded, each get it: none is told the tape is being moved (1009), which
// an opener's look for a mover's marker once made the others see.
TEST_F(RecordingProcesses, ConcurrentReadOpensOfOneTapeAllSucceed) {
  TapeClient Creator(Temp.path(), "create", "create");
  ASSERT_TRUE(Creator.started());
  ASSERT_TRUE(Creator.finished(30000));
  std::vector<unsigned long long> Created = Creator.line("created");
  ASSERT_EQ(Created.size(), 2u);
  ASSERT_EQ(Created[1], 0u);
  const std::string Id = std::to_string(Created[0]);

  // About four seconds of recording, the openers running inside it.
  TapeClient Writer(Temp.path(), "writer", "write " + Id + " " + std::to_string(100 * 65536));
  ASSERT_TRUE(Writer.started());
  ASSERT_EQ(Writer.waitFor("opened"), 0);
  constexpr int Openers = 4;
  std::vector<std::unique_ptr<TapeClient>> Clients;
  for (int N = 0; N < Openers; ++N)
    Clients.push_back(std::make_unique<TapeClient>(Temp.path(), "opener" + std::to_string(N), "opens " + Id + " 150"));
  for (int N = 0; N < Openers; ++N) {
    ASSERT_TRUE(Clients[N]->started());
    ASSERT_TRUE(Clients[N]->finished(60000));
    std::vector<unsigned long long> Opens = Clients[N]->line("opens");
    ASSERT_EQ(Opens.size(), 2u);
    EXPECT_EQ(Opens[0], 0u) << "opener " << N << " failed " << Opens[0] << " times, first with " << Opens[1];
  }
  ASSERT_TRUE(Writer.finished(60000));
  std::vector<unsigned long long> Closed = Writer.line("closed");
  ASSERT_EQ(Closed.size(), 3u);
  EXPECT_EQ(Closed[0], 0u);
}

// A client keeps where a capsule lies between its look-ups; another process
// that rewrites the capsule's entry in between is seen by its next look-up.
TEST_F(RecordingProcesses, AnotherProcesssCatalogueChangeReachesAClientsNextLookUp) {
  TapeClient Creator(Temp.path(), "create", "create");
  ASSERT_TRUE(Creator.started());
  ASSERT_TRUE(Creator.finished(30000));
  std::vector<unsigned long long> Created = Creator.line("created");
  ASSERT_EQ(Created.size(), 2u);
  ASSERT_EQ(Created[1], 0u);

  const std::string Go = Temp.path() + "/go";
  TapeClient Looker(Temp.path(), "looker", "paths " + std::to_string(Created[0]) + " " + Go);
  ASSERT_TRUE(Looker.started());
  ASSERT_EQ(Looker.waitFor("first"), 0);

  resetDbPathsForTests();
  ASSERT_EQ(_KavoBuildDbPaths("C:\\TvDb"), 0u);
  ASSERT_TRUE(createTableLocks());
  TapeFields Record;
  ASSERT_EQ(readTapeFields(uint32_t(Created[0]), Record), 0u);
  CapsuleEntry Entry;
  ASSERT_EQ(readCapsuleEntry(uint32_t(Record.FolderID), uint32_t(Record.VideoCapsuleID), Entry), 0u);
  std::strcpy(Entry.FileName, "0066.SVD");
  ASSERT_EQ(writeCapsuleEntry(uint32_t(Record.FolderID), Entry), 0u);
  std::ofstream(Go) << "go\n";

  ASSERT_TRUE(Looker.finished(30000));
  std::ifstream Report(Temp.path() + "/looker.report");
  std::string First, Second;
  std::getline(Report, First);
  std::getline(Report, Second);
  EXPECT_NE(First.find("0001.MPG"), std::string::npos) << First;
  EXPECT_NE(Second.find("0066.MPG"), std::string::npos) << Second;
}

// A viewer that comes late, when the recording already vouches for some
// bytes, reads them at once and follows the rest.
TEST_F(RecordingProcesses, ALateViewerReadsWhatIsStampedAndFollowsTheRest) {
  TapeClient Creator(Temp.path(), "create", "create");
  ASSERT_TRUE(Creator.started());
  ASSERT_TRUE(Creator.finished(30000));
  std::vector<unsigned long long> Created = Creator.line("created");
  ASSERT_EQ(Created.size(), 2u);
  ASSERT_EQ(Created[1], 0u);
  std::string Id = std::to_string(Created[0]);

  const uint64_t Bytes = 120 * 65536;
  TapeClient Writer(Temp.path(), "writer", "write " + Id + " " + std::to_string(Bytes));
  TapeClient Reader(Temp.path(), "reader", "late " + Id + " " + std::to_string(Bytes) + " 10240");
  ASSERT_TRUE(Writer.started());
  ASSERT_TRUE(Reader.started());
  ASSERT_TRUE(Writer.finished(60000));
  ASSERT_TRUE(Reader.finished(70000));
  std::vector<unsigned long long> Stamped = Reader.line("stamped"), Start = Reader.line("start");
  ASSERT_EQ(Stamped.size(), 1u);
  ASSERT_EQ(Start.size(), 2u);
  EXPECT_GT(Start[1], 0u) << "the first read gives what the record vouched for (" << Stamped[0] << " bytes)";
  std::vector<unsigned long long> Opened = Reader.line("opened");
  ASSERT_EQ(Opened.size(), 1u);
  EXPECT_EQ(Opened[0], 0u);
  std::vector<unsigned long long> Read = Reader.line("read");
  ASSERT_EQ(Read.size(), 2u);
  EXPECT_EQ(Read[0], Bytes);
  EXPECT_EQ(Read[1], 0u);
  std::vector<unsigned long long> First = Reader.line("first"), Closing = Writer.line("closing");
  ASSERT_EQ(First.size(), 1u);
  ASSERT_EQ(Closing.size(), 1u);
  EXPECT_LT(First[0], Closing[0]) << "the viewer read while the recording ran";
}

} // namespace

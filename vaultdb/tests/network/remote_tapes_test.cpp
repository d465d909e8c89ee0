// The remote tape operations with the whole library: opening, reading,
// writing, closing, creating and deleting tapes of a server through its
// cache, with the password rule of local tapes.
#include "scripted_server.h"
#include "support/fake_windows.h"
#include "support/temp_root.h"
#include "tape_on_server.h"

#include "vaultdb/core/client_table.h"
#include "vaultdb/core/db_paths.h"
#include "vaultdb/core/password_digest.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/network/net_cache.h"
#include "vaultdb/network/net_objects.h"
#include "vaultdb/network/remote_tapes.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace vaultdb::test {
namespace {

class RemoteTapesTest : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("TAVISK_NET_TIME_SCALE", "0.1", 1);
    ::setenv("TAVISK_SERVER_PORT", std::to_string(Server.port()).c_str(), 1);
    vaultdb::resetDbPathsForTests();
    _KavoCreateDirectoryEveryone("D:\\Vidmora V5");
    ASSERT_EQ(_KavoBuildDbPaths("D:\\Vidmora V5"), 0u);
    Data.Content[0] = randomBytes(200000, 11);
    Server.on("GetLibList", [](ScriptedPeer &P, const std::string &) { P.reply({"lib-list:1 N=Default"}); });
    Server.on("GetLibInfo", [](ScriptedPeer &P, const std::string &) { P.reply({"libID:1"}); });
    Server.on("GetReserveList", [](ScriptedPeer &P, const std::string &) {
      P.reply({"reserve-list:5 1 S=2026/12/24,20:00 E=2026/12/24,21:00 N=a"});
    });
    Server.on("GetTapeList", [](ScriptedPeer &P, const std::string &) {
      P.reply({"tape-list:1 1 N N=Open", "tape-list:2 1 P N=Locked", "tape-list:3 1 * N=Live"});
    });
    Server.on("GetTapeInfo", [this](ScriptedPeer &P, const std::string &Line) {
      std::string Id = Line.substr(12);
      if (Id == "3")
        P.reply({"ID:3", "Name:Live", "libID:1", Recording ? "Status:2" : "Status:0"});
      else if (Id == "2")
        P.reply({"ID:2", "Name:Locked", "libID:1", "Password:" + vaultdb::tapePasswordDigest("sesame")});
      else
        P.reply({"ID:" + Id, "Name:tape " + Id, "libID:1"});
    });
    Server.on("GetMemo", [](ScriptedPeer &P, const std::string &) { P.reply({}); });
    Server.on("DeleteTape", [](ScriptedPeer &P, const std::string &Line) {
      P.reply({"Deleted:" + Line.substr(11)});
    });
    Server.on("CreateTape2", [](ScriptedPeer &P, const std::string &) { P.reply({"NewTapeID:9"}); });
    ASSERT_EQ(_KavoOpenNetworkCache(nullptr, 1), 0u);
    uint16_t N = 0;
    ASSERT_EQ(KavoConnectServer(nullptr, &N, "127.0.0.1", "secret"), 0u);
    ASSERT_EQ(N, 1);
    for (int I = 0; I < 5000 && net::serverObjects(1)->Idle.Wait(0) != WAIT_OBJECT_0; ++I)
      Sleep(2);
    NetTapeCacheRecord Record;
    ASSERT_EQ(net::findTapeRecord(1, S | 2, Record), 0u) << "the caches were built";
  }
  void TearDown() override {
    KavoDisconnectServer(nullptr, 0);
    _KavoCloseNetworkCache();
  }
  bool sent(const std::string &Prefix) {
    for (const std::string &L : Server.lines())
      if (L.rfind(Prefix, 0) == 0)
        return true;
    return false;
  }
  uint16_t playCounter(DWORD TapeID) {
    NetTapeCacheRecord Record{};
    net::findTapeRecord(1, TapeID, Record);
    return Record.PlayCounter;
  }

  static constexpr DWORD S = 1u << 16;
  std::atomic<bool> Recording{true};
  TempRoot Root;
  ScriptedServer Server;
  TapeOnServer Data{Server};
};

TEST_F(RemoteTapesTest, ReadingFollowsThePasswordRuleOfLocalTapes) {
  TapeInfo *Tape = nullptr;
  EXPECT_EQ(net::remoteOpenTape(nullptr, S | 2, 0, 1, nullptr, 0, &Tape), KAVO_E_TAPE_PASSWORD);
  EXPECT_EQ(net::remoteOpenTape(nullptr, S | 2, 0, 1, "wrong", 0, &Tape), KAVO_E_TAPE_PASSWORD);
  EXPECT_EQ(Tape, nullptr);
  EXPECT_FALSE(sent("ReadOpenTape")) << "nothing is opened on the server";
  ASSERT_EQ(net::remoteOpenTape(nullptr, S | 2, 0, 1, "sesame", 0, &Tape), 0u);
  EXPECT_EQ(net::remoteCloseTape(nullptr, Tape, 1), 0u);
  ASSERT_EQ(net::remoteOpenTape(nullptr, S | 2, 0, 0, nullptr, 1, &Tape), 0u) << "an internal open";
  EXPECT_EQ(net::remoteCloseTape(nullptr, Tape, 0), 0u);
}

TEST_F(RemoteTapesTest, ReadAndCloseKeepTheLocalCounters) {
  TapeInfo *Tape = nullptr;
  ASSERT_EQ(net::remoteOpenTape(nullptr, S | 1, 0, 1, nullptr, 0, &Tape), 0u);
  EXPECT_EQ(playCounter(S | 1), 0x101) << "one open reader that plays";
  EXPECT_EQ(net::remoteDeleteTape(nullptr, S | 1), 16030u) << "open here: not deleted";
  EXPECT_FALSE(sent("DeleteTape"));
  std::vector<uint8_t> All(300000);
  uint64_t Done = 0, Total = 0;
  DWORD R = 0;
  while ((R = net::remoteReadData(nullptr, false, All.data() + Total, 50000, &Done, Tape)) == 0)
    Total += Done;
  Total += Done;
  EXPECT_EQ(R, uint32_t(KAVO_E_END_OF_DATA));
  EXPECT_EQ(Total, Data.Content[0].size());
  EXPECT_TRUE(std::equal(Data.Content[0].begin(), Data.Content[0].end(), All.begin()));
  EXPECT_EQ(net::remoteCloseTape(nullptr, Tape, 1), 0u);
  EXPECT_EQ(playCounter(S | 1), 0);
  EXPECT_EQ(net::remoteDeleteTape(nullptr, S | 1), 0u);
  NetTapeCacheRecord Record;
  EXPECT_EQ(net::findTapeRecord(1, S | 1, Record), 16019u);
  NetReserveCacheRecord Reserve;
  EXPECT_EQ(net::findReserveRecord(1, S | 5, Reserve), 16022u) << "its reservation went with it";
}

// The caller of an open whose notice could not be posted gets no handle and
// so never closes the tape: the open gives it back to the server before it
// returns, and the cache forgets the reader.
TEST_F(RemoteTapesTest, AnOpenWhoseNoticeFailsClosesTheTapeOnTheServer) {
  FakeWindows Windows;
  ASSERT_EQ(KavoCreateClientDataFile(), 0u);
  Windows[10] = FakeWindow{};
  ASSERT_EQ(_KavoAddClient(windowFromId(10), windowFromId(10), KAVO_CLIENT_EXPLORER), 0u);
  Windows[10].QueueFull = true;
  TapeInfo *Tape = nullptr;
  EXPECT_EQ(KavoOpenTapeWithNotice(nullptr, &Tape, S | 1, 0), uint32_t(KAVO_E_NOTICE_POST));
  EXPECT_EQ(Tape, nullptr);
  EXPECT_TRUE(sent("ReadOpenTape 1"));
  EXPECT_TRUE(sent("CloseTape 7")) << "the handle the server gave is closed there";
  EXPECT_EQ(playCounter(S | 1), 0);

  // With the notice posted, the same open hands out the tape and closes
  // nothing.
  Windows[10].QueueFull = false;
  size_t Before = Server.lines().size();
  ASSERT_EQ(KavoOpenTapeWithNotice(nullptr, &Tape, S | 1, 0), 0u);
  ASSERT_NE(Tape, nullptr);
  std::vector<std::string> Lines = Server.lines();
  for (size_t I = Before; I < Lines.size(); ++I)
    EXPECT_NE(Lines[I].rfind("CloseTape", 0), 0u) << Lines[I];
  EXPECT_EQ(playCounter(S | 1), 0x101);
  EXPECT_FALSE(Windows.postsTo(10).empty());
  // Closed through the library's own close, which hands the handle to the
  // remote close and must not free it a second time.
  EXPECT_EQ(KavoCloseTapeWithNotice(nullptr, Tape), 0u);
  EXPECT_TRUE(sent("CloseTape 7"));
  EXPECT_EQ(playCounter(S | 1), 0);
}

// ReadCounter counts the readers whose window is registered with client
// type 2; each close takes back only what its own open added.
TEST_F(RemoteTapesTest, ReadsOfTypeTwoClientsAreCountedApart) {
  FakeWindows Windows;
  ASSERT_EQ(KavoCreateClientDataFile(), 0u);
  for (auto [Id, Type] : {std::pair{20u, 2u}, {21u, 2u}, {10u, DWORD(KAVO_CLIENT_EXPLORER)}}) {
    Windows[Id] = FakeWindow{};
    ASSERT_EQ(_KavoAddClient(windowFromId(Id), windowFromId(Id), Type), 0u);
  }
  auto readCounter = [](DWORD TapeID) {
    NetTapeCacheRecord Record{};
    net::findTapeRecord(1, TapeID, Record);
    return Record.ReadCounter;
  };
  TapeInfo *A = nullptr, *B = nullptr, *C = nullptr;
  ASSERT_EQ(net::remoteOpenTape(windowFromId(20), S | 1, 0, 1, nullptr, 0, &A), 0u);
  ASSERT_EQ(net::remoteOpenTape(windowFromId(21), S | 1, 0, 0, nullptr, 0, &B), 0u);
  ASSERT_EQ(net::remoteOpenTape(windowFromId(10), S | 1, 0, 1, nullptr, 0, &C), 0u);
  EXPECT_EQ(readCounter(S | 1), 2);
  EXPECT_EQ(playCounter(S | 1), 0x302);
  EXPECT_EQ(net::remoteCloseTape(windowFromId(10), C, 1), 0u);
  EXPECT_EQ(readCounter(S | 1), 2) << "not a counted read";
  EXPECT_EQ(net::remoteCloseTape(windowFromId(20), A, 1), 0u);
  EXPECT_EQ(readCounter(S | 1), 1);
  EXPECT_EQ(playCounter(S | 1), 0x100);
  EXPECT_EQ(net::remoteDeleteTape(nullptr, S | 1), 16030u) << "still read here";
  EXPECT_EQ(net::remoteCloseTape(windowFromId(21), B, 0), 0u);
  EXPECT_EQ(readCounter(S | 1), 0);
  EXPECT_EQ(playCounter(S | 1), 0);
}

TEST_F(RemoteTapesTest, WritingMarksTheRecordUntilClosed) {
  TapeInfo *Tape = nullptr;
  ASSERT_EQ(net::remoteOpenTape(nullptr, S | 1, 1, 0, nullptr, 0, &Tape), 0u);
  NetTapeCacheRecord Record;
  ASSERT_EQ(net::findTapeRecord(1, S | 1, Record), 0u);
  EXPECT_EQ(Record.Kind, 0x40u);
  EXPECT_EQ(Record.cStatus, 'W');
  std::vector<uint8_t> Bytes = randomBytes(700000, 12);
  uint64_t Done = 0;
  ASSERT_EQ(net::remoteWriteData(nullptr, false, Bytes.data(), Bytes.size(), &Done, Tape), 0u);
  ASSERT_EQ(net::remoteWriteData(nullptr, true, Bytes.data(), 328, &Done, Tape), 0u);
  EXPECT_EQ(net::remoteCloseTape(nullptr, Tape, 0), 0u);
  EXPECT_EQ(Data.CloseTotal, int64_t(Bytes.size() + 328));
  ASSERT_EQ(net::findTapeRecord(1, S | 1, Record), 0u);
  EXPECT_EQ(Record.Kind, 0x01u) << "rebuilt from the server after the close";
}

TEST_F(RemoteTapesTest, CreateAppendsToTheCache) {
  DWORD TapeID = 0;
  ASSERT_EQ(net::remoteCreateTape(nullptr, &TapeID, "New", S | 1, 2), 0u);
  EXPECT_EQ(TapeID, S | 9);
  NetTapeCacheRecord Record;
  ASSERT_EQ(net::findTapeRecord(1, S | 9, Record), 0u);
  EXPECT_STREQ(Record.Name, "tape 9");
  EXPECT_EQ(Record.Kind, 0x01u);
  DWORD Walked = 0;
  ASSERT_EQ(KavoFirstNetworkTape(nullptr, &Walked, 0, 1, 0), 0u);
  EXPECT_EQ(Walked, S | 1);
}

// A tape that the server still records: reads wait for more data instead of
// ending; once the watch learns that the recording ended, reads end at the
// end of the data.
TEST_F(RemoteTapesTest, ReadingARecordingFollowsItUntilItEnds) {
  TapeInfo *Tape = nullptr;
  ASSERT_EQ(net::remoteOpenTape(nullptr, S | 3, 0, 1, nullptr, 0, &Tape), 0u);
  std::vector<uint8_t> Buffer(400000);
  uint64_t Done = 0;
  ASSERT_EQ(net::remoteReadData(nullptr, false, Buffer.data(), 200000, &Done, Tape), 0u);
  // More arrives while the reader waits: the wait is not the end.
  std::vector<uint8_t> More = randomBytes(100000, 13);
  std::thread Grow([&] {
    Sleep(300);
    Data.append(More);
  });
  ASSERT_EQ(net::remoteReadData(nullptr, false, Buffer.data(), 50000, &Done, Tape), 0u);
  Grow.join();
  EXPECT_TRUE(std::equal(Buffer.begin(), Buffer.begin() + 50000, More.begin()));

  // The recording ends; the watch looks again at a read more than five
  // seconds after its last look, and the reads after that end at the end.
  Recording = false;
  Sleep(5200);
  ASSERT_EQ(net::remoteReadData(nullptr, false, Buffer.data(), 10000, &Done, Tape), 0u);
  DWORD R = 0;
  for (int I = 0; I < 200 && R == 0; ++I) {
    Sleep(20);
    R = net::remoteReadData(nullptr, false, Buffer.data(), 1000, &Done, Tape);
  }
  EXPECT_EQ(R, uint32_t(KAVO_E_END_OF_DATA));
  NetTapeCacheRecord Record;
  ASSERT_EQ(net::findTapeRecord(1, S | 3, Record), 0u);
  EXPECT_EQ(Record.Kind, 0x01u) << "the watch rebuilt the record";
  EXPECT_EQ(net::remoteCloseTape(nullptr, Tape, 1), 0u);
}


// A reader that caught up with a recording waits at its end. When the
// recording ends meanwhile, the waiting read learns it (the watch looks
// while it waits) and ends with the end of the data, not with a failure
// after the 64 s silence limit.
TEST_F(RemoteTapesTest, AReadWaitingAtTheEndOfARecordingEndsWithIt) {
  ::setenv("TAVISK_NET_TIME_SCALE", "1", 1); // the watch looks after 5 s, unscaled
  TapeInfo *Tape = nullptr;
  ASSERT_EQ(net::remoteOpenTape(nullptr, S | 3, 0, 1, nullptr, 0, &Tape), 0u);
  std::vector<uint8_t> Buffer(300000);
  uint64_t Done = 0;
  ASSERT_EQ(net::remoteReadData(nullptr, false, Buffer.data(), 200000, &Done, Tape), 0u);
  Recording = false; // what the server answers the watch from now on
  DWORD Start = GetTickCount();
  EXPECT_EQ(net::remoteReadData(nullptr, false, Buffer.data(), 1000, &Done, Tape), uint32_t(KAVO_E_END_OF_DATA));
  EXPECT_EQ(Done, 0u);
  EXPECT_LT(GetTickCount() - Start, 20000u) << "ended by the watch, not by the silence limit";
  EXPECT_EQ(net::remoteCloseTape(nullptr, Tape, 1), 0u);
}

} // namespace
} // namespace vaultdb::test

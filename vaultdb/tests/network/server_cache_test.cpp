// The server table, the registered servers and the server caches, with the
// scripted server playing the servers: connecting builds the caches, the
// catalogue walks read them, and no password is ever stored.
#include "scripted_server.h"
#include "support/temp_root.h"

#include "common/secret_digest.h"
#include "vaultdb/core/db_paths.h"
#include "vaultdb/network/net_cache.h"
#include "vaultdb/network/net_codes.h"
#include "vaultdb/network/net_objects.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace vaultdb::test {
namespace {

// Runs the client's calls against one scripted server per test. SetUp points the client at it,
// builds the database folder, gives the server its stock answers and opens the caches last.
// TearDown disconnects before it closes the caches, because connections fill them in the
// background. connect() and tapes() turn the background connection and the First/Next walk into
// plain results.
class ServerCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("TAVISK_NET_TIME_SCALE", "0.1", 1);
    ::setenv("TAVISK_SERVER_PORT", std::to_string(Server.port()).c_str(), 1);
    vaultdb::resetDbPathsForTests();
    _KavoCreateDirectoryEveryone("D:\\Vidmora V5");
    ASSERT_EQ(_KavoBuildDbPaths("D:\\Vidmora V5"), 0u);
    Server.on("GetLibList", [](ScriptedPeer &P, const std::string &) {
      P.reply({"lib-list:1 N=Default", "lib-list:2 N=Movies"});
    });
    // "GetLibInfo " is 11 characters long, so "GetLibInfo 2" is answered with "libID:2". The 12
    // for GetTapeInfo below works the same way.
    Server.on("GetLibInfo", [](ScriptedPeer &P, const std::string &Line) {
      P.reply({"libID:" + Line.substr(11), "CreateDate:2020/1/2 3:4:5.000"});
    });
    Server.on("GetReserveList", [](ScriptedPeer &P, const std::string &) {
      // Two at the same start, one earlier, listed out of order.
      P.reply({"reserve-list:5 1 S=2026/12/24,20:00 E=2026/12/24,21:00 N=a",
               "reserve-list:6 2 S=2026/12/24,20:00 E=2026/12/24,21:00 N=b",
               "reserve-list:7 3 S=2026/12/24,19:00 E=2026/12/24,19:30 N=c"});
    });
    Server.on("GetTapeList", [](ScriptedPeer &P, const std::string &) {
      P.reply({"tape-list:1 1 N N=News", "tape-list:2 2 * N=Live", "tape-list:3 2 I N=Index only",
               "tape-list:4 2 N NotThere"});
    });
    Server.on("GetTapeInfo", [](ScriptedPeer &P, const std::string &Line) {
      std::string Id = Line.substr(12);
      // Tape 4 stands in the list but its information fails, which gives the tests a tape that
      // must be missing from the cache.
      if (Id == "4") {
        P.reply({"Error (1008)"});
        return;
      }
      P.reply({"ID:" + Id, "Name:tape " + Id, "libID:" + std::string(Id == "1" ? "1" : "2"), "Status:0"});
    });
    Server.on("GetMemo", [](ScriptedPeer &P, const std::string &) { P.reply({"memo"}); });
    ASSERT_EQ(_KavoOpenNetworkCache(nullptr, 1), 0u);
  }
  void TearDown() override {
    KavoDisconnectServer(nullptr, 0);
    _KavoCloseNetworkCache();
  }
  // Connects Host and waits until its caches are built.
  uint16_t connect(const char *Host, const char *Password = "secret") {
    uint16_t N = 0;
    EXPECT_EQ(KavoConnectServer(nullptr, &N, Host, Password), 0u);
    // KavoConnectServer returns before the login is through, so the result is polled: at most 5000
    // rounds of 2 ms, about 10 s, and no round when N is 0.
    for (int I = 0; I < 5000 && N; ++I) {
      ServerInfo *Info = nullptr;
      if (KavoGetServerInfo(nullptr, N, &Info) == 0) {
        uint32_t State = Info->State;
        KavoFreeServer(nullptr, Info);
        // State 1 alone is not enough, because the caches may still be filling. The idle event
        // tells that the background work is done.
        if (State == 1 && net::serverObjects(N)->Idle.Wait(0) == WAIT_OBJECT_0)
          return N;
      }
      Sleep(2);
    }
    ADD_FAILURE() << "server " << Host << " did not connect";
    return N;
  }
  std::vector<DWORD> tapes(DWORD Tapelib, DWORD ServerID, DWORD Mask) {
    std::vector<DWORD> IDs;
    DWORD ID = 0;
    EXPECT_EQ(KavoFirstNetworkTape(nullptr, &ID, Tapelib, ServerID, Mask), 0u);
    // The ID from one call is the position for the next, and 0 ends the walk. The limit of 100
    // turns a walk that goes in circles into a failed comparison instead of a hang.
    while (ID && IDs.size() < 100) {
      IDs.push_back(ID);
      EXPECT_EQ(KavoNextNetworkTape(nullptr, &ID, ID, Tapelib, ServerID, Mask), 0u);
    }
    return IDs;
  }

  TempRoot Root;
  ScriptedServer Server;
};

TEST_F(ServerCacheTest, ConnectingBuildsTheCachesAndTheWalksReadThem) {
  uint16_t N = connect("127.0.0.1");
  ASSERT_EQ(N, 1);
  // Network IDs carry the server number in their upper 16 bits: tape 2 of server 1 is 0x10002.
  const DWORD S = DWORD(N) << 16;
  // Tape 4 could not be read and is left out.
  EXPECT_EQ(tapes(0, 0, 0), (std::vector<DWORD>{S | 1, S | 2, S | 3}));
  EXPECT_EQ(tapes(0, 0, 0x41), (std::vector<DWORD>{S | 1, S | 2})) << "N and * but not I";
  EXPECT_EQ(tapes(S | 2, 0, 0), (std::vector<DWORD>{S | 2, S | 3}));
  DWORD ID = 0;
  // The cabinet ID names server 3 while the server argument says 2. The contradiction is refused
  // instead of giving an empty walk.
  EXPECT_EQ(KavoFirstNetworkTape(nullptr, &ID, (3u << 16) | 2, 2, 0), NET_E_MISSING_ARGUMENT);

  DWORD Lib = 0;
  ASSERT_EQ(KavoFirstNetworkTapelib(nullptr, &Lib, 0), 0u);
  EXPECT_EQ(Lib, S | 1);
  ASSERT_EQ(KavoNextNetworkTapelib(nullptr, &Lib, Lib, 0), 0u);
  EXPECT_EQ(Lib, S | 2);
  ASSERT_EQ(KavoNextNetworkTapelib(nullptr, &Lib, Lib, 0), 0u);
  EXPECT_EQ(Lib, 0u);

  NetTapeCacheRecord Record;
  ASSERT_EQ(net::findTapeRecord(N, S | 2, Record), 0u);
  EXPECT_EQ(Record.Kind, 0x40u);
  // The name comes from the GetTapeInfo answer; the list called this tape "Live". The cabinet is
  // stored in its combined form, so the server's 2 becomes S | 2.
  EXPECT_STREQ(Record.Name, "tape 2");
  EXPECT_STREQ(Record.Memo, "memo");
  EXPECT_EQ(Record.libID, S | 2);
  EXPECT_EQ(net::findTapeRecord(N, S | 4, Record), 16019u);
}

// A cabinet of a server reads under "HOST - name", so that it stands apart
// from the local cabinets; a long name is cut to what its field holds.
TEST_F(ServerCacheTest, RepeatedAndKeylessTapesEndTheWalk) {
  // The list names tape 2 twice; tape 5's information says it is tape 1;
  // tape 6's has no key lines at all.
  Server.on("GetTapeList", [](ScriptedPeer &P, const std::string &) {
    P.reply({"tape-list:1 1 N N=a", "tape-list:2 2 N N=b", "tape-list:2 2 N N=b", "tape-list:5 2 N N=c",
             "tape-list:6 2 N N=d", "tape-list:3 2 N N=e"});
  });
  Server.on("GetTapeInfo", [](ScriptedPeer &P, const std::string &Line) {
    std::string Id = Line.substr(12);
    if (Id == "6") {
      P.reply({"no keys here"});
      return;
    }
    P.reply({"ID:" + std::string(Id == "5" ? "1" : Id), "Name:tape " + Id, "libID:2", "Status:0"});
  });
  // The new answers must be in place before this call, because connecting is what builds the
  // cache.
  uint16_t N = connect("127.0.0.1");
  ASSERT_EQ(N, 1);
  const DWORD S = DWORD(N) << 16;
  // The second 2 and tape 5, which claims ID 1, are repeats, and tape 6 has no ID. They are
  // dropped, yet tape 3 behind them is still read.
  EXPECT_EQ(tapes(0, 0, 0), (std::vector<DWORD>{S | 1, S | 2, S | 3}));

  // A cache that already holds a repeated and an ID-less record (written
  // before such replies were dropped) is walked to its end all the same.
  NetTapeCacheRecord Record;
  ASSERT_EQ(net::findTapeRecord(N, S | 2, Record), 0u);
  // A walk goes on from the last ID it returned. If it returned the second S | 2, the next step
  // could start from the first copy again and come round through S | 3 without end.
  ASSERT_EQ(net::appendTapeRecord(N, Record), 0u);
  Record.ID = S;
  ASSERT_EQ(net::appendTapeRecord(N, Record), 0u);
  // A good record behind the two bad ones shows that the walk passes over them and does not simply
  // stop there.
  Record.ID = S | 9;
  ASSERT_EQ(net::appendTapeRecord(N, Record), 0u);
  EXPECT_EQ(tapes(0, 0, 0), (std::vector<DWORD>{S | 1, S | 2, S | 3, S | 9}));
  EXPECT_EQ(tapes(0, N, 0), (std::vector<DWORD>{S | 1, S | 2, S | 3, S | 9}));
}

TEST_F(ServerCacheTest, AServerCabinetReadsUnderTheHostName) {
  const std::string Long(250, 'M');
  Server.on("GetLibList", [Long](ScriptedPeer &P, const std::string &) {
    P.reply({"lib-list:1 N=Default", "lib-list:2 N=" + Long});
  });
  Server.on("GetLibInfo", [](ScriptedPeer &P, const std::string &Line) {
    P.reply({"libID:" + Line.substr(11), "CreateDate:2020/1/2 3:4:5.000", "libIsSystemTapelib:1", "KeyCode:K7"});
  });
  uint16_t N = connect("127.0.0.1");
  ASSERT_EQ(N, 1);
  const DWORD S = DWORD(N) << 16;
  auto release = [](TapelibInfo *Info) {
    std::free(Info->TapelibName);
    std::free(Info);
  };

  TapelibInfo *Info = nullptr;
  ASSERT_EQ(_KavoNetReadTapelibRecord(nullptr, S | 1, N, &Info), 0u);
  EXPECT_EQ(Info->TapelibID, S | 1);
  EXPECT_STREQ(Info->TapelibName, "127.0.0.1 - Default");
  EXPECT_EQ(Info->CreateDate.Year, 2020);
  EXPECT_EQ(Info->CreateDate.Second, 5);
  EXPECT_EQ(Info->IsSystemTapelib, 1u);
  EXPECT_STREQ(Info->KeyCode, "K7");
  release(Info);

  ASSERT_EQ(_KavoNetReadTapelibRecord(nullptr, S | 2, N, &Info), 0u);
  EXPECT_EQ(std::strlen(Info->TapelibName), 256u);
  EXPECT_EQ(std::string(Info->TapelibName), ("127.0.0.1 - " + Long).substr(0, 256));
  release(Info);

  // Not null on purpose, so that the check after the failed call proves that the call clears the
  // pointer.
  Info = reinterpret_cast<TapelibInfo *>(1);
  EXPECT_EQ(_KavoNetReadTapelibRecord(nullptr, S | 3, N, &Info), 16021u);
  EXPECT_EQ(Info, nullptr);
  // 0 and 11 are both refused as server numbers with 16017, while an unknown cabinet of a known
  // server gives 16021.
  EXPECT_EQ(_KavoNetReadTapelibRecord(nullptr, S | 1, 0, &Info), 16017u);
  EXPECT_EQ(_KavoNetReadTapelibRecord(nullptr, S | 1, 11, &Info), 16017u);
  EXPECT_EQ(_KavoNetReadTapelibRecord(nullptr, S | 1, N, nullptr), uint32_t(NET_E_MISSING_ARGUMENT));
}

// Every reservation once, by start, then server, then place: two servers
// (two names of this computer) with two reservations at the same start.
TEST_F(ServerCacheTest, ReservationWalkVisitsEachOnceInStartServerPlaceOrder) {
  // Both names reach the same scripted server, so the two servers list the same three reservations
  // and their IDs differ in the upper half alone.
  uint16_t A = connect("127.0.0.1");
  uint16_t B = connect("localhost");
  ASSERT_EQ(A, 1);
  ASSERT_EQ(B, 2);
  std::vector<DWORD> Order;
  DWORD ID = 0;
  ASSERT_EQ(KavoFirstNetworkReserve(nullptr, &ID, nullptr, 0), 0u);
  while (ID && Order.size() < 20) {
    Order.push_back(ID);
    ASSERT_EQ(KavoNextNetworkReserve(nullptr, &ID, ID, 0), 0u);
  }
  const DWORD S1 = 1u << 16, S2 = 2u << 16;
  // Reservation 7 starts at 19:00 and comes first, from server 1 and then server 2. At 20:00 both
  // entries of server 1 come before those of server 2, because the server counts before the place
  // in the list.
  EXPECT_EQ(Order, (std::vector<DWORD>{S1 | 7, S2 | 7, S1 | 5, S1 | 6, S2 | 5, S2 | 6}));

  KavoDateParts After{2026, 12, 24, 19, 30, 0, 0};
  ASSERT_EQ(KavoFirstNetworkReserve(nullptr, &ID, &After, 2), 0u);
  // A start of 19:30 leaves out the 19:00 entry and the argument 2 leaves out server 1, so the
  // walk begins at reservation 5 of server 2.
  EXPECT_EQ(ID, S2 | 5);
}

TEST_F(ServerCacheTest, TheServerTableKeepsOnlyTheKey) {
  uint16_t N = connect("127.0.0.1");
  ServerInfo *Info = nullptr;
  ASSERT_EQ(KavoGetServerInfo(nullptr, N, &Info), 0u);
  EXPECT_STREQ(Info->HostName, "127.0.0.1");
  EXPECT_EQ(std::string(Info->Password), tavisk::deriveServerKey("secret"));
  KavoFreeServer(nullptr, Info);

  // The same host in another case with another password is refused; with
  // the same password (or its key) it is the same server.
  uint16_t Again = 0;
  EXPECT_EQ(KavoConnectServer(nullptr, &Again, "LOCALHOST", "x"), 0u) << "another host";
  uint16_t Same = 0;
  EXPECT_EQ(KavoConnectServer(nullptr, &Same, "127.0.0.1", "other"), 16001u);
  // A key passed as the password is recognised as such. Deriving it a second time would give
  // another value and a refusal like the one above.
  EXPECT_EQ(KavoConnectServer(nullptr, &Same, "127.0.0.1", tavisk::deriveServerKey("secret").c_str()), 0u);
  EXPECT_EQ(Same, N);

  uint16_t First = 0, Next = 0;
  ASSERT_EQ(KavoFirstServer(nullptr, &First), 0u);
  EXPECT_EQ(First, 1);
  ASSERT_EQ(KavoNextServer(nullptr, &Next, 10), 0u);
  EXPECT_EQ(Next, 0);
  uint16_t FromID = 9;
  // The upper half of 0x00030015 is 3. The ID 21 below has nothing in its upper half, so it
  // belongs to no server and gives 0.
  KavoGetServerIDFromTapeID(nullptr, &FromID, 0x00030015);
  EXPECT_EQ(FromID, 3);
  KavoGetServerIDFromReserveID(nullptr, &FromID, 21);
  EXPECT_EQ(FromID, 0);
}

TEST_F(ServerCacheTest, RegisteredServers) {
  RegServerInfo Entry{};
  std::strcpy(Entry.HostName, "living");
  std::strcpy(Entry.Password, "pw");
  Entry.AutoConnect = 0;
  ASSERT_EQ(KavoUpdateRegServer(nullptr, &Entry), 0u);
  EXPECT_STREQ(Entry.HostName, "LIVING");
  EXPECT_EQ(std::string(Entry.Password), tavisk::deriveServerKey("pw")) << "the caller's record holds the key";

  for (int I = 0; I < 20; ++I) {
    RegServerInfo More{};
    std::snprintf(More.HostName, sizeof(More.HostName), "host%d", I);
    std::strcpy(More.Password, "pw");
    ASSERT_EQ(KavoUpdateRegServer(nullptr, &More), 0u);
  }
  RegServerInfo *Got = nullptr;
  EXPECT_EQ(KavoGetRegServerInfo(nullptr, "living", &Got), 16008u) << "the 21st host dropped the oldest";
  char Host[33];
  ASSERT_EQ(KavoFirstRegServer(nullptr, Host), 0u);
  EXPECT_STREQ(Host, "HOST19");
  ASSERT_EQ(KavoNextRegServer(nullptr, Host, "host19"), 0u);
  EXPECT_STREQ(Host, "HOST18");
  // An unknown host ends the walk with an empty name and status 0, not with an error.
  ASSERT_EQ(KavoNextRegServer(nullptr, Host, "nowhere"), 0u);
  EXPECT_STREQ(Host, "");

  // A key read back and stored again stays the same key.
  ASSERT_EQ(KavoGetRegServerInfo(nullptr, "HOST3", &Got), 0u);
  std::string Key = Got->Password;
  ASSERT_EQ(KavoUpdateRegServer(nullptr, Got), 0u);
  EXPECT_EQ(std::string(Got->Password), Key);
  KavoFreeRegServer(nullptr, Got);
  ASSERT_EQ(KavoFirstRegServer(nullptr, Host), 0u);
  // Storing an entry again moves it to the front, so HOST3 now stands ahead of HOST19.
  EXPECT_STREQ(Host, "HOST3");

  ASSERT_EQ(KavoRemoveRegServer(nullptr, "host3"), 0u);
  EXPECT_EQ(KavoGetRegServerInfo(nullptr, "HOST3", &Got), 16008u);
  EXPECT_EQ(KavoRemoveRegServer(nullptr, "absent"), 0u);
}

TEST_F(ServerCacheTest, NoPasswordInTheSharedFiles) {
  Server.Password = "clear-text-secret";
  connect("127.0.0.1", "clear-text-secret");
  RegServerInfo Entry{};
  std::strcpy(Entry.HostName, "127.0.0.1");
  std::strcpy(Entry.Password, "clear-text-secret");
  ASSERT_EQ(KavoUpdateRegServer(nullptr, &Entry), 0u);
  for (const char *Name : {"\\VAULTDBServer.TRN", "\\VAULTDBRegServer.TRN"}) {
    std::string Path = net::networkObjects().Folder + Name;
    HANDLE F = CreateFile(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(F, INVALID_HANDLE_VALUE) << Path;
    std::string Bytes(4096, '\0');
    DWORD Got = 0;
    ReadFile(F, Bytes.data(), DWORD(Bytes.size()), &Got, nullptr);
    CloseHandle(F);
    Bytes.resize(Got);
    EXPECT_EQ(Bytes.find("clear-text-secret"), std::string::npos) << Name;
    // Finding the key proves that the record is among the bytes read. Without this, the check
    // above would also pass on an empty file.
    EXPECT_NE(Bytes.find(tavisk::deriveServerKey("clear-text-secret")), std::string::npos) << Name;
  }
}

TEST_F(ServerCacheTest, AWrongPasswordFailsTheConnectionInTheBackground) {
  uint16_t N = 0;
  // Succeeds in spite of the wrong password, because the login is tried later in the background.
  // The failure shows as State 0.
  ASSERT_EQ(KavoConnectServer(nullptr, &N, "127.0.0.1", "wrong"), 0u);
  ASSERT_EQ(N, 1);
  // connect() cannot be used here: it waits for State 1 and would report a failure.
  for (int I = 0; I < 5000 && net::serverObjects(N)->Idle.Wait(0) != WAIT_OBJECT_0; ++I)
    Sleep(2);
  ServerInfo *Info = nullptr;
  ASSERT_EQ(KavoGetServerInfo(nullptr, N, &Info), 0u);
  EXPECT_EQ(Info->State, 0u);
  KavoFreeServer(nullptr, Info);
  DWORD ID = 0;
  EXPECT_EQ(KavoFirstNetworkTape(nullptr, &ID, 0, 0, 0), 0u);
  EXPECT_EQ(ID, 0u);
  // A failed connection keeps its place in the table until it is disconnected. After that its
  // number is unknown and gives 16039.
  ASSERT_EQ(KavoDisconnectServer(nullptr, N), 0u);
  EXPECT_EQ(KavoGetServerInfo(nullptr, N, &Info), 16039u);
}

} // namespace
} // namespace vaultdb::test

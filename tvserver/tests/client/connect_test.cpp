// Login, discovery and the server caches of the network client against the
// real server: the token of the server key, a refused password, the
// discovery answer that only a server with a password gives, and the
// catalogue (cabinets, tapes, tape information, memo, reservations) as the
// caches mirror it, built at connecting and again at a refresh, seen by a
// second process, and the reservation walk over two servers.
#include "tvserver/tests/client/client_fixture.h"

#include "platform/kernel/kernel.h"
#include "platform/net/net.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

namespace tvserver::test {
namespace {

class ClientConnect : public ClientServerTest {
protected:
  ServerInfo server(uint16_t N) {
    ServerInfo Copy{};
    ServerInfo *Info = nullptr;
    EXPECT_EQ(KavoGetServerInfo(window(), N, &Info), 0u);
    if (Info) {
      Copy = *Info;
      KavoFreeServer(window(), Info);
    }
    return Copy;
  }
  std::vector<std::string> browse() {
    std::vector<std::string> Names;
    KavoServerNameList *List = nullptr;
    EXPECT_EQ(KavoBrowseServer(window(), &List), 0u);
    for (KavoServerNameNode *Node = List ? List->Head : nullptr; Node && Names.size() < 50; Node = Node->Next)
      Names.push_back(Node->Name ? Node->Name : "");
    return Names;
  }
  // The bytes of a file below the database root.
  std::string sharedFile(const std::string &Below) {
    std::string Path = installation().DataFolder + Below;
    HANDLE F = CreateFile(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(F, INVALID_HANDLE_VALUE) << Path;
    std::string Bytes(8192, '\0');
    DWORD Got = 0;
    if (F != INVALID_HANDLE_VALUE) {
      ReadFile(F, Bytes.data(), DWORD(Bytes.size()), &Got, nullptr);
      CloseHandle(F);
    }
    Bytes.resize(Got);
    return Bytes;
  }
  // The local tapes of the server's database, in ID order.
  std::vector<DWORD> localTapes() {
    std::vector<DWORD> IDs;
    DWORD ID = 0;
    EXPECT_EQ(KavoFirstTape(window(), &ID, 0), 0u);
    while (ID && IDs.size() < 1000) {
      IDs.push_back(ID);
      EXPECT_EQ(KavoNextTape(window(), &ID, ID, 0), 0u);
    }
    return IDs;
  }
};

TEST_F(ClientConnect, LogsInWithTheTokenOfTheKeyAndIsRefusedAWrongPassword) {
  createLocalTape("Evening news");
  startWithPassword();

  DWORD Notice = 0;
  uint16_t N = connectServer("not the password", &Notice);
  ASSERT_EQ(N, 1);
  EXPECT_EQ(Notice, DWORD(KAVO_BC_SERVER_CONNECT_FAILED));
  EXPECT_EQ(server(N).State, 0u);
  EXPECT_TRUE(networkTapes().empty()) << "a refused login builds no cache";
  ASSERT_EQ(KavoDisconnectServer(window(), N), 0u);

  clearNotices();
  N = connectServer(ServerPassword, &Notice);
  ASSERT_NE(N, 0) << "the next free number (the table's cursor moves on)";
  EXPECT_EQ(Notice, DWORD(KAVO_BC_SERVER_CONNECTED));
  ServerInfo Info = server(N);
  EXPECT_EQ(Info.State, 1u);
  EXPECT_EQ(std::string(Info.Password), Key) << "the table keeps the key, never the password";
  EXPECT_EQ(networkTapes().size(), 1u);
  std::string Table = sharedFile("\\VAULTDB\\Network\\VAULTDBServer.TRN");
  EXPECT_EQ(Table.find(ServerPassword), std::string::npos) << "no password in the shared server table";
  EXPECT_NE(Table.find(Key), std::string::npos);
  uint16_t Same = 0;
  EXPECT_EQ(KavoConnectServer(window(), &Same, "127.0.0.1", "another password"), 16001u)
      << "the same host with another password";
  ASSERT_EQ(KavoDisconnectServer(window(), N), 0u);

  // The key read back from the table logs in as the password does.
  clearNotices();
  N = connectServer(Key.c_str(), &Notice);
  EXPECT_EQ(Notice, DWORD(KAVO_BC_SERVER_CONNECTED));
}

TEST_F(ClientConnect, DiscoveryFindsTheServerOnlyWhileItHasAPassword) {
  char Name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD Size = sizeof(Name);
  ASSERT_TRUE(GetComputerName(Name, &Size));

  startWithPassword();
  // Each browse listens half a second for answers; a loaded machine may
  // need another question.
  bool Found = false;
  for (int Attempt = 0; Attempt < 5 && !Found; ++Attempt) {
    std::vector<std::string> Names = browse();
    Found = std::find(Names.begin(), Names.end(), std::string(Name)) != Names.end();
  }
  EXPECT_TRUE(Found) << "the server answers with the computer's name " << Name;
  ASSERT_EQ(stopServer(), 0);

  // Without a password the server listens on the loopback only and does
  // not answer discovery.
  setMachineText("PassWord", "");
  choosePort();
  ASSERT_TRUE(startServer());
  EXPECT_TRUE(browse().empty());
}

TEST_F(ClientConnect, TheCachesMirrorTheServersCatalogue) {
  DWORD Movies = 0;
  ASSERT_EQ(KavoCreateTapelib(window(), &Movies, "Movies"), 0u);
  std::vector<uint8_t> Movie = randomBytes(300000, 1);
  DWORD News = createLocalTape("Evening news", Movie);
  DWORD Film = createLocalTape("Film", {}, {}, Movies);
  DWORD Noted = createLocalTape("Noted");
  ASSERT_EQ(KavoSetTapeMemo(window(), Noted, "line one\r\nline two"), 0u);
  DWORD Locked = createLocalTape("Locked", randomBytes(1000, 2));
  ASSERT_EQ(KavoSetTapePassword(window(), Locked, "sesame"), 0u);
  KavoDateParts Start = localDateIn(3600), End = localDateIn(5400);
  DWORD Reserve = 0;
  ASSERT_EQ(KavoCreateReserve(window(), &Reserve, Start, End, Film, 0, 0, 5, "Five", 0), 0u);
  startWithPassword();

  DWORD Notice = 0;
  uint16_t N = connectServer(ServerPassword, &Notice);
  ASSERT_EQ(Notice, DWORD(KAVO_BC_SERVER_CONNECTED));

  // Every tape of the server, with the server number in its ID.
  std::vector<DWORD> Expected;
  for (DWORD ID : localTapes())
    Expected.push_back(onServer(N, ID));
  std::vector<DWORD> Tapes = networkTapes();
  std::sort(Tapes.begin(), Tapes.end());
  EXPECT_EQ(Tapes, Expected);
  EXPECT_EQ(networkTapes(onServer(N, Movies), N), std::vector<DWORD>{onServer(N, Film)});

  // Cabinets under "host - name".
  std::vector<DWORD> Cabinets = networkTapelibs(N);
  ASSERT_NE(std::find(Cabinets.begin(), Cabinets.end(), onServer(N, Movies)), Cabinets.end());
  TapelibInfo *Cabinet = nullptr, *Stored = nullptr;
  ASSERT_EQ(KavoGetTapelibInfo(window(), onServer(N, Movies), &Cabinet), 0u);
  ASSERT_EQ(KavoGetTapelibInfo(window(), Movies, &Stored), 0u);
  EXPECT_STREQ(Cabinet->TapelibName, "127.0.0.1 - Movies");
  EXPECT_EQ(Cabinet->TapelibID, onServer(N, Movies));
  EXPECT_EQ(std::memcmp(&Cabinet->CreateDate, &Stored->CreateDate, sizeof(KavoDateParts)), 0);
  EXPECT_EQ(Cabinet->IsSystemTapelib, Stored->IsSystemTapelib);
  KavoFreeTapelib(window(), Cabinet);
  KavoFreeTapelib(window(), Stored);

  // Tape information as the server's database holds it.
  TapeFacts Local = tapeFacts(News), Remote = tapeFacts(onServer(N, News));
  ASSERT_EQ(Remote.Result, 0u);
  EXPECT_EQ(Remote.Name, "Evening news");
  EXPECT_EQ(Remote.MovieSize, int64_t(Movie.size()));
  EXPECT_EQ(Remote.Status, Local.Status);
  EXPECT_EQ(std::memcmp(&Remote.RecordDate, &Local.RecordDate, sizeof(KavoDateParts)), 0);
  EXPECT_EQ(Remote.libID, onServer(N, Local.libID));
  EXPECT_EQ(tapeFacts(onServer(N, Noted)).Memo, "line one\r\nline two");
  // The password travels only as the stored digest.
  std::string Digest = tapeFacts(Locked).Password;
  ASSERT_FALSE(Digest.empty());
  EXPECT_NE(Digest, "sesame");
  EXPECT_EQ(tapeFacts(onServer(N, Locked)).Password, Digest);

  // The reservation, bound to the server's tape; the list carries minutes.
  EXPECT_EQ(networkReserves(), std::vector<DWORD>{onServer(N, Reserve)});
  ReserveInfo *Info = nullptr;
  ASSERT_EQ(KavoGetReserveInfo(window(), onServer(N, Reserve), &Info), 0u);
  EXPECT_EQ(Info->TapeID, onServer(N, Film));
  EXPECT_EQ(Info->StartDate.Year, Start.Year);
  EXPECT_EQ(Info->StartDate.Day, Start.Day);
  EXPECT_EQ(Info->StartDate.Hour, Start.Hour);
  EXPECT_EQ(Info->StartDate.Minute, Start.Minute);
  EXPECT_EQ(Info->EndDate.Minute, End.Minute);
  KavoFreeReserve(window(), Info);
}

TEST_F(ClientConnect, ARefreshBringsWhatChangedOnTheServer) {
  DWORD First = createLocalTape("First");
  startWithPassword();
  DWORD Notice = 0;
  uint16_t N = connectServer(ServerPassword, &Notice);
  ASSERT_EQ(Notice, DWORD(KAVO_BC_SERVER_CONNECTED));
  EXPECT_EQ(networkTapes(), std::vector<DWORD>{onServer(N, First)});

  DWORD Later = createLocalTape("Later");
  ASSERT_EQ(KavoSetTapeName(window(), First, "First, renamed"), 0u);
  clearNotices();
  ASSERT_EQ(KavoRefreshServer(window(), N), 0u);
  ASSERT_TRUE(waitForNotice(KAVO_BC_SERVER_CONNECTED, N));
  std::vector<DWORD> Tapes = networkTapes();
  std::sort(Tapes.begin(), Tapes.end());
  EXPECT_EQ(Tapes, (std::vector<DWORD>{onServer(N, First), onServer(N, Later)}));
  EXPECT_EQ(tapeFacts(onServer(N, First)).Name, "First, renamed");
}

// The reservation walk over two servers (the same server under two names):
// every reservation once, by start, then server number, then place.
TEST_F(ClientConnect, TheReservationWalkOrdersByStartThenServer) {
  DWORD Late = createLocalTape("Late"), Early = createLocalTape("Early");
  DWORD LateReserve = 0, EarlyReserve = 0;
  ASSERT_EQ(KavoCreateReserve(window(), &LateReserve, localDateIn(7200), localDateIn(9000), Late, 0, 0, 5, "Five", 0),
            0u);
  ASSERT_EQ(KavoCreateReserve(window(), &EarlyReserve, localDateIn(3600), localDateIn(5400), Early, 0, 0, 5, "Five",
                              0),
            0u);
  startWithPassword();
  DWORD Notice = 0;
  uint16_t A = connectServer(ServerPassword, &Notice);
  ASSERT_EQ(Notice, DWORD(KAVO_BC_SERVER_CONNECTED));
  uint16_t B = connectServer(ServerPassword, &Notice, "localhost");
  ASSERT_EQ(Notice, DWORD(KAVO_BC_SERVER_CONNECTED));
  ASSERT_LT(A, B);

  EXPECT_EQ(networkReserves(), (std::vector<DWORD>{onServer(A, EarlyReserve), onServer(B, EarlyReserve),
                                                   onServer(A, LateReserve), onServer(B, LateReserve)}));
  EXPECT_EQ(networkReserves(B), (std::vector<DWORD>{onServer(B, EarlyReserve), onServer(B, LateReserve)}));
}

#ifdef NETWORK_CACHE_LISTER
// The caches are files of the machine, not of this process: another process
// that opens the database's network part lists the same tapes.
TEST_F(ClientConnect, AnotherProcessListsTheSameCaches) {
  createLocalTape("One");
  createLocalTape("Two");
  startWithPassword();
  DWORD Notice = 0;
  uint16_t N = connectServer(ServerPassword, &Notice);
  ASSERT_EQ(Notice, DWORD(KAVO_BC_SERVER_CONNECTED));
  std::vector<DWORD> Here = networkTapes();
  ASSERT_EQ(Here.size(), 2u);

  std::string Report = rootHostPath() + "/lister.report";
  std::string Program = "Z:" + std::string(NETWORK_CACHE_LISTER);
  std::replace(Program.begin(), Program.end(), '/', '\\');
  std::string Line = "cache_lister \"" + installation().DataFolder + "\" " + Report;
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Info{};
  ASSERT_TRUE(CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup,
                            &Info));
  ASSERT_EQ(WaitForSingleObject(Info.hProcess, 30000), WAIT_OBJECT_0);
  DWORD ExitCode = 1;
  GetExitCodeProcess(Info.hProcess, &ExitCode);
  CloseHandle(Info.hThread);
  CloseHandle(Info.hProcess);
  ASSERT_EQ(ExitCode, 0u);

  std::ifstream Listed(Report);
  std::vector<DWORD> There;
  std::string Word;
  while (Listed >> Word && Word != "end")
    There.push_back(DWORD(std::stoul(Word)));
  EXPECT_EQ(There, Here);
  EXPECT_EQ(There.front() >> 16, N);
}
#endif

} // namespace
} // namespace tvserver::test

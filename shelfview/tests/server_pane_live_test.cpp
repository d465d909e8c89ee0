// The server pane against a real network server on the loopback network:
// the discovery, connecting, the server's tapes and cabinets in the index,
// its registration, disconnecting; a discovery that fails keeps the connected
// server listed, and a host name too long for its registered entry leaves
// the registered servers as they were.
#include "tvserver/tests/client/client_fixture.h"

#include "shelfview/lib/explorer_text.h"
#include "shelfview/lib/library_db.h"
#include "shelfview/lib/tape_api.h"

#include "platform/kernel/testing.h"
#include "platform/mfc/mfc.h"
#include "platform/net/net.h"
#include "platform/user/user.h"
#include "tools/testing/pump.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace shelfview::test {
namespace {

using tvserver::test::onServer;

// The real database with the names the discovery answered kept, and a
// discovery that can be made to fail as one with no network would.
class LiveBrowseDb : public LibraryDb {
public:
  bool BrowseFails = false;
  std::vector<std::string> Answered;
  DWORD BrowseServer(HWND W, KavoServerNameList **List) override {
    if (BrowseFails)
      return 0x2000090B;
    const DWORD Result = LibraryDb::BrowseServer(W, List);
    Answered.clear();
    for (const KavoServerNameNode *Node = Result == 0 && *List ? (*List)->Head : nullptr;
         Node && Answered.size() < 50; Node = Node->Next)
      Answered.push_back(Node->Name ? Node->Name : "");
    return Result;
  }
};

class LiveServerPaneTest : public tvserver::test::ClientServerTest {
protected:
  void SetUp() override {
    ClientServerTest::SetUp();
    if (HasFatalFailure())
      return;
    // The pane's messages are the explorer's texts.
    PaneTexts = LoadLibrary("shelfres.dll");
    ASSERT_NE(PaneTexts, nullptr);
    PreviousTexts = AfxGetResourceHandle();
    AfxSetResourceHandle(PaneTexts);
    tavisk::kernel::resetMessageBoxes();
    Pane = CreateWindowEx(0, "STATIC", "explorer", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetProp(Pane, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  }
  void TearDown() override {
    if (Api)
      Api->CloseClient();
    Api.reset();
    if (Pane)
      DestroyWindow(Pane);
    tavisk::kernel::resetMessageBoxes();
    if (PaneTexts) {
      AfxSetResourceHandle(PreviousTexts);
      FreeLibrary(PaneTexts);
    }
    ClientServerTest::TearDown();
  }
  void openPane() {
    Api = std::make_unique<CTapeApi>(Db);
    ASSERT_TRUE(Api->InitializeClient(Pane));
  }
  // The pane's connection finished building its caches: the server's record
  // says connected. The state of the record when the wait ended.
  DWORD waitConnected(uint16_t N) {
    DWORD State = 0;
    tavisk::testing::pumpUntil(30000, [&] {
      ServerInfo *Info = nullptr;
      if (KavoGetServerInfo(window(), N, &Info) != 0 || !Info)
        return false;
      State = Info->State;
      KavoFreeServer(window(), Info);
      return State == 1;
    });
    return State;
  }
  std::vector<std::string> listed() {
    std::vector<std::string> Names;
    std::string Name;
    for (int I = 0; Api->GetServerNameAt(I, Name); ++I)
      Names.push_back(Name + (Api->IsServerConnectedAt(I) ? " connected" : ""));
    return Names;
  }
  // The index's capsules that live on a server.
  std::vector<DWORD> serverCapsules() {
    Api->RebuildIndex();
    std::vector<DWORD> IDs;
    for (int I = 0; I < Api->GetCapsuleCount(); ++I)
      if (Api->IsServerCapsule(DWORD(Api->GetCapsuleIdAt(I))))
        IDs.push_back(DWORD(Api->GetCapsuleIdAt(I)));
    std::sort(IDs.begin(), IDs.end());
    return IDs;
  }
  std::vector<std::string> registeredHosts() {
    std::vector<std::string> Hosts;
    char Host[64] = "";
    if (KavoFirstRegServer(window(), Host) != 0)
      return Hosts;
    while (Host[0] && Hosts.size() < 50) {
      Hosts.push_back(Host);
      const std::string Previous = Host;
      Host[0] = 0;
      if (KavoNextRegServer(window(), Host, Previous.c_str()) != 0)
        break;
    }
    return Hosts;
  }
  HWND Pane = nullptr;
  HMODULE PaneTexts = nullptr;
  HINSTANCE PreviousTexts = nullptr;
  LiveBrowseDb Db;
  std::unique_ptr<CTapeApi> Api;
};

TEST_F(LiveServerPaneTest, AServerIsFoundConnectedShowsItsTapesAndIsDisconnected) {
  const DWORD News = createLocalTape("Evening news"), Film = createLocalTape("Film");
  startWithPassword();
  openPane();
  char Own[MAX_COMPUTERNAME_LENGTH + 1] = "";
  DWORD OwnSize = sizeof Own;
  ASSERT_TRUE(GetComputerName(Own, &OwnSize));

  // The server answers the discovery with this computer's name, which the
  // pane never offers: nothing is listed before the connection. Each
  // discovery listens half a second; a loaded machine may need another.
  for (int Attempt = 0; Attempt < 5 && Db.Answered.empty(); ++Attempt)
    EXPECT_EQ(Api->RebuildServerList(), 0);
  EXPECT_NE(std::find(Db.Answered.begin(), Db.Answered.end(), std::string(Own)), Db.Answered.end());
  EXPECT_TRUE(listed().empty());

  // Connected under the address the user typed, remembered to connect by
  // itself with the server key.
  ASSERT_TRUE(Api->ConnectServer("127.0.0.1", tvserver::test::ServerPassword));
  uint16_t N = 0;
  ASSERT_EQ(KavoFirstServer(window(), &N), 0u);
  ASSERT_NE(N, 0);
  ASSERT_EQ(waitConnected(N), 1u);
  ASSERT_TRUE(Api->UpdateRegServer("127.0.0.1", Key, true, true));
  EXPECT_EQ(Api->RebuildServerList(), 1);
  EXPECT_EQ(listed(), std::vector<std::string>{"127.0.0.1 connected"});
  EXPECT_EQ(Api->CountConnectedServers(), 1);
  EXPECT_EQ(Api->GetServerName(N), "127.0.0.1");
  EXPECT_EQ(serverCapsules(), (std::vector<DWORD>{onServer(N, News), onServer(N, Film)}));
  DWORD LocalDefault = 0;
  ASSERT_EQ(KavoGetDefaultCabinet(window(), &LocalDefault), 0u);
  EXPECT_EQ(Api->GetServerNameOfCabinet(onServer(N, LocalDefault)), "127.0.0.1");
  EXPECT_EQ(Api->GetServerNameOfCabinet(LocalDefault), "");
  EXPECT_EQ(Api->GetServerNameOfCabinet(onServer(N, 999)), "");
  std::string Password;
  bool Automatic = false;
  EXPECT_TRUE(Api->GetRegisteredServer("127.0.0.1", Password, Automatic));
  EXPECT_EQ(Password, Key);
  EXPECT_TRUE(Automatic);

  // Disconnected: its tapes leave the index, and it no longer connects by
  // itself though its key stays.
  EXPECT_TRUE(Api->DisconnectServerByName("127.0.0.1"));
  EXPECT_EQ(listed(), std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(Api->CountConnectedServers(), 0);
  EXPECT_TRUE(serverCapsules().empty());
  EXPECT_EQ(Api->GetServerNameOfCabinet(onServer(N, LocalDefault)), "");
  EXPECT_TRUE(Api->GetRegisteredServer("127.0.0.1", Password, Automatic));
  EXPECT_EQ(Password, Key);
  EXPECT_FALSE(Automatic);
  // A host the list does not hold says nothing of its registration.
  EXPECT_FALSE(Api->GetRegisteredServer("localhost", Password, Automatic));
  EXPECT_EQ(Password, "");
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
}

TEST_F(LiveServerPaneTest, AFailedDiscoveryKeepsTheConnectedServerAndALongHostNameChangesNothing) {
  const DWORD News = createLocalTape("Evening news");
  startWithPassword();
  openPane();
  ASSERT_TRUE(Api->ConnectServer("127.0.0.1", tvserver::test::ServerPassword));
  uint16_t N = 0;
  ASSERT_EQ(KavoFirstServer(window(), &N), 0u);
  ASSERT_EQ(waitConnected(N), 1u);
  ASSERT_TRUE(Api->UpdateRegServer("127.0.0.1", Key, true, false));

  Db.BrowseFails = true;
  EXPECT_EQ(Api->RebuildServerList(), 1);
  EXPECT_EQ(listed(), std::vector<std::string>{"127.0.0.1 connected"});
  EXPECT_EQ(Api->CountConnectedServers(), 1);
  EXPECT_EQ(serverCapsules(), std::vector<DWORD>{onServer(N, News)});

  const std::vector<std::string> Before = registeredHosts();
  ASSERT_EQ(Before, std::vector<std::string>{"127.0.0.1"});
  EXPECT_FALSE(Api->UpdateRegServer(std::string(40, 'h'), Key, true, true));
  const auto Shown = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_FALSE(resText(814).empty());
  EXPECT_EQ(Shown[0].Text, resText(814));
  EXPECT_EQ(registeredHosts(), Before);
  std::string Password;
  bool Automatic = true;
  EXPECT_TRUE(Api->GetRegisteredServer("127.0.0.1", Password, Automatic));
  EXPECT_EQ(Password, Key);
  EXPECT_FALSE(Automatic);
  // The connection itself is untouched by the refusal.
  EXPECT_TRUE(Api->IsServerConnectedAt(0));
}

} // namespace
} // namespace shelfview::test

// Connecting and disconnecting servers as the server pane does, with the
// database's registered servers real and the server side the test's own.
#include "library_machine.h"

#include "shelfview/lib/explorer_text.h"

#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace shelfview::test {
namespace {

class ServerPaneTest : public LibraryMachine {
protected:
  void SetUp() override {
    LibraryMachine::SetUp();
    Db.fakeServer.ServerID = 7;
    std::strcpy(Db.fakeServer.HostName, "ALPHA");
    Db.connectResult = [](const char *Host, uint16_t *Number) {
      if (std::string(Host) != "alpha")
        return DWORD(1016);
      *Number = 7;
      return DWORD(0);
    };
  }
  RegServerInfo registered(const char *Host) {
    RegServerInfo Copy{};
    RegServerInfo *Info = nullptr;
    if (KavoGetRegServerInfo(client(), Host, &Info) == 0 && Info) {
      Copy = *Info;
      KavoFreeRegServer(client(), Info);
    }
    return Copy;
  }
};

TEST_F(ServerPaneTest, AConnectedServerIsListedAndDisconnectingItEndsItsAutomaticConnection) {
  ASSERT_TRUE(Api->UpdateRegServer("alpha", "secret", true, true));
  const RegServerInfo Before = registered("alpha");
  ASSERT_EQ(Before.AutoConnect, 1u);

  ASSERT_TRUE(Api->ConnectServer("alpha", "secret"));
  EXPECT_EQ(Api->CountConnectedServers(), 1);
  std::string Name;
  ASSERT_TRUE(Api->GetServerNameAt(0, Name));
  EXPECT_EQ(Name, "alpha");
  EXPECT_TRUE(Api->IsServerConnectedAt(0));

  EXPECT_TRUE(Api->DisconnectServerByName("ALPHA"));
  EXPECT_EQ(Db.disconnects, std::vector<DWORD>{7});
  EXPECT_FALSE(Api->IsServerConnectedAt(0));
  const RegServerInfo After = registered("alpha");
  EXPECT_EQ(After.AutoConnect, 0u);
  EXPECT_STREQ(After.Password, Before.Password);  // the same key: the password still logs in

  // A position that is not connected goes nowhere near the database.
  EXPECT_FALSE(Api->DisconnectServer(0, true));
  EXPECT_EQ(Db.disconnects.size(), 1u);
  EXPECT_FALSE(Api->DisconnectServerByName("gamma"));
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
}

TEST_F(ServerPaneTest, ARefusedConnectionIsShownAndListsNothing) {
  EXPECT_FALSE(Api->ConnectServer("beta", "secret"));
  const auto Shown = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Text, formatText("Vidmora database error(%d)", {1016}));
  EXPECT_FALSE(Api->IsServerConnectedAt(0));
}

} // namespace
} // namespace shelfview::test

// The server with clients connected: one icon per logged-in user (ten at
// most), and suspend and log-off refused while any connection is open.
#include "server_process.h"
#include "tvserver/tests/support/command_client.h"

#include "common/secret_digest.h"

#include <gtest/gtest.h>

#include <memory>

namespace tvserver::test {
namespace {

constexpr DWORD StartMs = 20000;
#ifndef BROADCAST_QUERY_DENY
#define BROADCAST_QUERY_DENY 0x424D5144
#endif

class ServerWithClients : public ServerMachine {
protected:
  // The user icons (children 1005 to 1014) that are shown.
  static int shownIcons(HWND Window) {
    int Shown = 0;
    std::vector<std::pair<int, bool>> Icons;
    EnumChildWindows(
        Window,
        [](HWND Child, LPARAM Param) -> BOOL {
          reinterpret_cast<std::vector<std::pair<int, bool>> *>(Param)->emplace_back(
              GetDlgCtrlID(Child), (GetWindowLong(Child, GWL_STYLE) & WS_VISIBLE) != 0);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&Icons));
    for (auto [Id, Visible] : Icons)
      if (Id >= 1005 && Id <= 1014 && Visible)
        ++Shown;
    return Shown;
  }
  // Up to 15 s: eleven logins and the window's update can take a while on a
  // loaded machine.
  static bool waitForIcons(HWND Window, int Expected) {
    for (int I = 0; I < 750; ++I) {
      if (shownIcons(Window) == Expected)
        return true;
      Sleep(20);
    }
    return false;
  }
};

TEST_F(ServerWithClients, ElevenUsersShowTenIconsAndNineHideTheTenth) {
  setProgramText("PassWord", "secret");
  HANDLE Server = start("-hide");
  HWND Window = waitForServerWindow(StartMs);
  ASSERT_NE(Window, nullptr);
  EXPECT_EQ(shownIcons(Window), 0);

  // Users are counted per address: eleven computers, seen as 127.0.0.2 to
  // 127.0.0.12.
  const std::string Key = tavisk::deriveServerKey("secret");
  std::vector<std::unique_ptr<CommandClient>> Users;
  for (int I = 2; I <= 12; ++I) {
    auto User = std::make_unique<CommandClient>();
    ASSERT_TRUE(User->connect(uint16_t(port()), "127.0.0." + std::to_string(I)));
    ASSERT_TRUE(User->login(Key)) << I;
    Users.push_back(std::move(User));
  }
  EXPECT_TRUE(waitForIcons(Window, 10)) << shownIcons(Window);

  Users.pop_back();
  Users.pop_back();
  EXPECT_TRUE(waitForIcons(Window, 9)) << shownIcons(Window);
  Users.clear();
  EXPECT_TRUE(waitForIcons(Window, 0)) << shownIcons(Window);

  quit(Window);
  EXPECT_TRUE(ended(Server, StartMs));
}

TEST_F(ServerWithClients, AnOpenConnectionRefusesSuspendAndLogOff) {
  HANDLE Server = start("-hide");
  HWND Window = waitForServerWindow(StartMs);
  ASSERT_NE(Window, nullptr);
  EXPECT_EQ(SendMessage(Window, WM_POWERBROADCAST, 0, 0), TRUE);

  // Connected, not logged in: still an open connection.
  CommandClient Client;
  ASSERT_TRUE(Client.connect(uint16_t(port())));
  LRESULT Answer = TRUE;
  for (int I = 0; I < 250 && Answer == TRUE; ++I, Sleep(20))
    Answer = SendMessage(Window, WM_POWERBROADCAST, 0, 0);
  EXPECT_EQ(Answer, BROADCAST_QUERY_DENY);
  EXPECT_EQ(SendMessage(Window, WM_POWERBROADCAST, 7, 0), BROADCAST_QUERY_DENY);
  EXPECT_EQ(SendMessage(Window, WM_QUERYENDSESSION, 0, 0), FALSE);

  // The session ends anyway: the log is kept.
  EXPECT_FALSE(logFile().has_value());
  SendMessage(Window, WM_ENDSESSION, TRUE, 0);
  EXPECT_TRUE(logFile().has_value());

  Client.close();
  quit(Window);
  EXPECT_TRUE(ended(Server, StartMs));
}

} // namespace
} // namespace tvserver::test

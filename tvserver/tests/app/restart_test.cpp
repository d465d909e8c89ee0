// A password change while the server runs: the main window closes without
// asking and the program is set to start itself again at exit. Runs the
// start-up sequence in this process (the program's path is then the test's).
#include "tvserver/app/app_state.h"
#include "tvserver/app/srv_app.h"
#include "tools/testing/temp_machine_root.h"

#include "platform/kernel/testing.h"
#include "platform/net/net.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tvserver {
namespace {

class ServerRestart : public tavisk::testing::TempMachineRoot {};

// A port of its own for the server's listener and responder (any port the
// host hands out; a clash with another test's would show as a failure to
// bind, which the server survives).
UINT freePort() {
  WSADATA Data;
  WSAStartup(0x0101, &Data);
  SOCKET Probe = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  int Length = sizeof Address;
  bind(Probe, reinterpret_cast<sockaddr *>(&Address), sizeof Address);
  getsockname(Probe, reinterpret_cast<sockaddr *>(&Address), &Length);
  closesocket(Probe);
  return ntohs(Address.sin_port);
}

TEST_F(ServerRestart, ANewPasswordClosesWithoutAskingAndRestartsAtExit) {
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, SuiteKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &Key, nullptr),
            ERROR_SUCCESS);
  const char Table[] = "C:\\Vidmora\\CHANNEL.SDB";
  RegSetValueEx(Key, "ChannelDB", 0, REG_SZ, reinterpret_cast<const BYTE *>(Table), sizeof Table);
  RegCloseKey(Key);
  ::setenv("TAVISK_SERVER_PORT", std::to_string(freePort()).c_str(), 1);
  tavisk::kernel::resetMessageBoxes();
  // Were the quit question asked, it would refuse.
  tavisk::kernel::queueMessageBoxAnswer(IDNO);

  std::atomic<bool> Stored{false};
  std::thread Dialog([&] {
    for (int I = 0; I < 1000 && !mainWindow(); ++I)
      Sleep(10);
    Stored = writePassword("a new one");
  });
  CSrvApp App;
  App.InitInstance("tvserver -hide", false);
  Dialog.join();

  EXPECT_TRUE(Stored);
  EXPECT_TRUE(restartFlag());
  EXPECT_TRUE(App.restartAtExit());
  EXPECT_FALSE(App.restartPath().empty());
  for (const auto &Shown : tavisk::kernel::takeShownMessageBoxes())
    EXPECT_NE(Shown.Type & MB_TYPEMASK, MB_YESNO) << Shown.Text;
  App.ExitInstance();
}

} // namespace
} // namespace tvserver

// The main window's key path end to end in one process: a report of the fake
// receiver through the read thread, the entry points, the dispatcher and the
// viewer action to a stand-in viewer window; and its power and device
// notices.
#include "irremote/main_window.h"
#include "irremote/registry_read.h"
#include "irremote/startup.h"
#include "irremote/tests/fake_receiver.h"

#include "platform/hid/testing.h"
#include "platform/kernel/testing/temp_root.h"
#include "platform/shell/system_events.h"
#include "platform/user/user.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

namespace {

using namespace irremote;
namespace fakehid = tavisk::hid::testing;

MainWindow *MainUnderTest = nullptr;
std::vector<WPARAM> ViewerCommandsHeard;

LRESULT CALLBACK mainUnderTestProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  LRESULT Result = 0;
  if (MainUnderTest && MainUnderTest->handleMessage(Message, Wp, Lp, Result))
    return Result;
  return DefWindowProcA(W, Message, Wp, Lp);
}

LRESULT CALLBACK viewerHeardProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (Message == WM_COMMAND) {
    ViewerCommandsHeard.push_back(Wp);
    return 0;
  }
  return DefWindowProcA(W, Message, Wp, Lp);
}

class MainWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    fakehid::useFakeDevices();
    WNDCLASSA Class = {};
    Class.lpfnWndProc = mainUnderTestProc;
    Class.lpszClassName = "IrremoteMainUnderTest";
    RegisterClassA(&Class);
    UnregisterClassA(ViewerFrameClass, nullptr);
    Class.lpfnWndProc = viewerHeardProc;
    Class.lpszClassName = ViewerFrameClass;
    RegisterClassA(&Class);
    Window = CreateWindowExA(0, "IrremoteMainUnderTest", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                             nullptr);
    HKEY Key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "software\\Corvane Corporation\\Tavisk", 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &Key, nullptr);
    RegCloseKey(Key);
    ViewerCommandsHeard.clear();
  }
  void TearDown() override {
    MainUnderTest = nullptr;
    Main.reset();
    if (Viewer)
      DestroyWindow(Viewer);
    DestroyWindow(Window);
  }
  void start() {
    Main = std::make_unique<MainWindow>(Window, Log);
    Main->ListLine = [this](const std::string &L) { List.push_back(L); };
    MainUnderTest = Main.get();
    Main->initialise();
  }
  // Runs this thread's messages until the viewer heard Count commands.
  void awaitViewer(size_t Count) {
    MSG Msg;
    while (ViewerCommandsHeard.size() < Count && GetMessageA(&Msg, nullptr, 0, 0) > 0)
      DispatchMessageA(&Msg);
  }
  void pump() {
    MSG Msg;
    while (PeekMessageA(&Msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageA(&Msg);
  }
  bool logged(const std::string &Text) const {
    for (const auto &L : Log.lines())
      if (L.find(Text) != std::string::npos)
        return true;
    return false;
  }

  tavisk::kernel::test::TempRoot Root{"irremote-main"};
  IrremoteLog Log;
  std::vector<std::string> List;
  HWND Window = nullptr;
  HWND Viewer = nullptr;
  std::unique_ptr<MainWindow> Main;
};

TEST_F(MainWindowTest, ReceiverKeysReachTheViewerAsItsCommands) {
  fakehid::plugDevice("r", test::fakeReceiverInfo(0x0020), false);
  start();
  ASSERT_TRUE(Main->receiver().isOpen());
  Viewer = CreateWindowExA(0, ViewerFrameClass, "TV Viewer", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr);
  fakehid::feedInput("r", {1, 0, 37, 0x1A, 0xB2, 0}); // screen size
  awaitViewer(1);
  fakehid::feedInput("r", {1, 0, 29, 0x1A, 0xB2, 0}); // record
  fakehid::feedInput("r", {1, 0, 30, 0x1A, 0xB2, 0}); // stop
  awaitViewer(3);
  EXPECT_EQ(ViewerCommandsHeard, (std::vector<WPARAM>{32813, 32817, 32842}));
  EXPECT_NE(GetPropA(Window, MainWindowProperty), nullptr);
}

TEST_F(MainWindowTest, PowerNoticesFollowStandbyAndKeepDevice) {
  fakehid::plugDevice("r", test::fakeReceiverInfo(0x0020), false);
  start();
  ASSERT_TRUE(Main->targets().KeepDevice);
  SendMessageA(Window, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
  SendMessageA(Window, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
  EXPECT_TRUE(logged("### Came Standby Message while m_bNowStandby is TRUE."));
  EXPECT_TRUE(logged("KeepDevice"));
  EXPECT_TRUE(Main->receiver().isOpen()); // kept across the suspend, its transfer refused
  EXPECT_FALSE(Main->receiver().dataTransferAllowed());
  SendMessageA(Window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
  EXPECT_FALSE(Main->nowStandby());
  EXPECT_TRUE(Main->receiver().isOpen());
  EXPECT_TRUE(Main->receiver().threadRunning());
  EXPECT_TRUE(Main->receiver().dataTransferAllowed());
  SendMessageA(Window, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
  EXPECT_TRUE(logged("### Already Came Resume Message."));
}

TEST_F(MainWindowTest, WithoutKeepDeviceSuspendClosesAndResumeSearchesAgain) {
  HKEY Key = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, IrremoteProfileKey, 0, nullptr, 0, KEY_WRITE, nullptr, &Key, nullptr);
  const DWORD Zero = 0;
  RegSetValueExA(Key, "KeepDevice", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Zero), sizeof Zero);
  RegCloseKey(Key);
  fakehid::plugDevice("r", test::fakeReceiverInfo(0x0020), false);
  start();
  ASSERT_TRUE(Main->receiver().isOpen());
  SendMessageA(Window, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
  EXPECT_FALSE(Main->receiver().isOpen());
  EXPECT_FALSE(Main->receiver().hasThread());
  // A device notice while the machine sleeps leaves the receiver alone.
  SendMessageA(Window, WM_DEVICECHANGE, 0x7, 0);
  EXPECT_FALSE(Main->receiver().isOpen());
  SendMessageA(Window, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
  EXPECT_TRUE(Main->receiver().isOpen());
}

TEST_F(MainWindowTest, DeviceNoticeWithAHealthyReceiverLogsAndHasNothingToDo) {
  fakehid::plugDevice("r", test::fakeReceiverInfo(0x0020), false);
  start();
  List.clear();
  SendMessageA(Window, WM_DEVICECHANGE, 0x8000, 0);
  EXPECT_TRUE(logged("DeviceChange 0x8000, 0x0, "));
  EXPECT_NE(std::find(List.begin(), List.end(), "FindHid: nothing to do"), List.end());
}

// "KeepDevice" defaults to on for the whole window, the receiver included:
// allowing the transfer with no receiver open does not search for one.
TEST_F(MainWindowTest, KeepDeviceDefaultHoldsForTheReceiverToo) {
  start();
  ASSERT_FALSE(Main->receiver().isOpen());
  SendMessageA(Window, WM_COMMAND, 35209, 0);
  EXPECT_FALSE(logged("!!! Device is Closed"));
}

} // namespace

// The real program shown on a private Xvfb: its frame shows what the
// platform renders of it, and "Minimize to Task Tray" clicked with the X
// pointer leaves only the tray icon; a double click on that icon brings the
// frame back.
#include "platform/display/x11/testing/program_screen.h"
#include "platform/kernel/kernel.h"
#include "platform/shell/tray.h"
#include "platform/user/user.h"
#include "tools/testing/temp_machine_root.h"

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

extern char **environ;

namespace {

using tavisk::testing::ui::ProgramScreen;
using tavisk::testing::ui::Xvfb;

// The program runs in a process of its own, so the test knows its frame by this window property,
// not by a handle.
constexpr const char *kProperty = "VidmoraMpeg2to1ModuleTicket";
constexpr int kPanelMinimize = 1010;

class ConverterOnDisplay : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    if (!Xvfb::installed())
      GTEST_SKIP() << "Xvfb is not installed: nothing to show the converter on";
    // The server must be up before the test body spawns the program, which is to show its frame
    // there.
    ASSERT_TRUE(Screen.start(1280, 800));
    TempMachineRoot::SetUp();
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Corvane Corporation\\Tavisk\\MPEG2 to MPEG1 Converter\\Settings",
                             0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr),
              ERROR_SUCCESS);
    // Stored before the program is spawned, so the value is there from its start.
    const DWORD Off = 0;
    RegSetValueEx(Key, "BootMsg", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Off), sizeof Off);
    RegCloseKey(Key);
  }
  // GoogleTest calls this after a skipped or failed SetUp too; Pid is then still 0 and there is no
  // process to end. Otherwise the frame is asked to close and the process gets about 10 seconds
  // (200 waits of 50 ms) before it is killed.
  void TearDown() override {
    if (Pid) {
      if (HWND Frame = frame())
        PostMessage(Frame, WM_CLOSE, 0, 0);
      int Status = 0;
      for (int Tries = 0; Tries < 200 && ::waitpid(Pid, &Status, WNOHANG) == 0; ++Tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // Returns 0 only while the child still runs. If the loop above has already reaped it, this
      // call gives -1 and nothing is killed.
      if (::waitpid(Pid, &Status, WNOHANG) == 0) {
        ::kill(Pid, SIGKILL);
        ::waitpid(Pid, &Status, 0);
      }
    }
    // The program has ended by now, so the machine root and then the screen can go without it
    // still using them.
    TempMachineRoot::TearDown();
    Screen.stop();
  }
  // Looks through the desktop's direct children only; null while the frame does not exist yet or
  // is gone.
  static HWND frame() {
    for (HWND W = GetWindow(GetDesktopWindow(), GW_CHILD); W; W = GetWindow(W, GW_HWNDNEXT))
      if (GetProp(W, kProperty))
        return W;
    return nullptr;
  }

  ProgramScreen Screen;
  pid_t Pid = 0;
};

TEST_F(ConverterOnDisplay, TheFrameShowsOnTheServerAndHidesToTheTrayThere) {
  const std::string Program = std::string(TAVISK_BIN_DIR) + "/mpegdown";
  char *Argv[] = {const_cast<char *>(Program.c_str()), nullptr};
  ASSERT_EQ(posix_spawn(&Pid, Program.c_str(), nullptr, nullptr, Argv, environ), 0);
  HWND Frame = nullptr;
  // Looks the frame up again each round, since it may appear late or still be hidden, and gives up
  // after about 30 seconds (600 waits of 50 ms).
  for (int Tries = 0; Tries < 600 && !((Frame = frame()) && IsWindowVisible(Frame)); ++Tries)
    Sleep(50);
  ASSERT_NE(Frame, nullptr) << "the converter did not show";
  const unsigned long X = Screen.xWindowOf(Frame, 20000);
  ASSERT_NE(X, 0u) << "the converter is not shown on the server";
  EXPECT_TRUE(Screen.showsRender(Frame, X, "converter-frame"));

  // The full panel's button, found through the main window's children.
  const HWND Main = GetWindow(Frame, GW_CHILD);
  ASSERT_TRUE(Main);
  HWND Button = nullptr;
  // A hidden panel is passed over, so the button found is one the pointer can really click.
  for (HWND Panel = GetWindow(Main, GW_CHILD); Panel && !Button; Panel = GetWindow(Panel, GW_HWNDNEXT))
    if (IsWindowVisible(Panel))
      Button = GetDlgItem(Panel, kPanelMinimize);
  ASSERT_TRUE(Button);
  ASSERT_TRUE(Screen.click(Button, "Minimize to Task Tray"));
  // Hiding happens in the other process some time after the click, so the state is polled and
  // checked only afterwards.
  for (int Tries = 0; Tries < 200 && IsWindowVisible(Frame); ++Tries)
    Sleep(50);
  EXPECT_FALSE(IsWindowVisible(Frame)) << "the frame is still shown";

  ASSERT_TRUE(tavisk::shell::clickTrayIcon(Main, 1001, WM_LBUTTONDBLCLK));
  for (int Tries = 0; Tries < 200 && !IsWindowVisible(Frame); ++Tries)
    Sleep(50);
  EXPECT_TRUE(IsWindowVisible(Frame)) << "the tray icon's double click did not bring it back";
}

} // namespace

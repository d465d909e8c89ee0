// The player on a private Xvfb, used as a person at the screen uses it:
// started without live TV it asks for a server; the host and the password
// typed into the connect dialog with the X keyboard log it in to a scripted
// server (the recent list then holds the server with its key only);
// Ctrl+3 shows the full-screen window over the desktop and Escape brings
// the frame back, which X shows as the platform renders it.
#include "common/netline/testing/scripted_server.h"
#include "common/secret_digest.h"
#include "platform/display/x11/testing/program_screen.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "tools/testing/temp_machine_root.h"

#include <chrono>
#include <functional>
#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

extern char **environ;

namespace {

using tavisk::testing::ui::ProgramScreen;
using tavisk::testing::ui::Xvfb;

// frame() recognises the player's main window by this property, because the window's title changes
// with the connection state.
constexpr const char *PlayerProperty = "NimbelPlayer Mutex Ticket";
constexpr const char *SettingsKey = "Software\\Corvane Corporation\\Tavisk\\NimbelPlayer\\Settings";
// Upper limit for steps that depend on the other process starting or drawing. The polling waits
// end as soon as their condition holds, so a large value costs time only on failure.
constexpr DWORD StartMs = 30000;

class PlayerOnDisplay : public tavisk::testing::TempMachineRoot {
protected:
  // A skip or a failed assertion returns from here at once, but TearDown still runs. Pid is then
  // 0, so no process is looked for.
  void SetUp() override {
    if (!Xvfb::installed())
      GTEST_SKIP() << "Xvfb is not installed: nothing to show the player on";
    ASSERT_TRUE(Screen.start(1280, 800));
    TempMachineRoot::SetUp();
    // Both answers are registered before a test body can start the player, so they stand ready
    // when it connects.
    Server.on("GetNimbelVersion",
              [](netline::test::ScriptedPeer &P, const std::string &) { P.reply({"NimbelVersion:5.1.0.0"}); });
    Server.on("GetChannel", [](netline::test::ScriptedPeer &P, const std::string &) { P.reply({"CH-DB:1,NHK,Tokyo"}); });
  }
  void TearDown() override {
    // The player is asked to close first and gets about 10 seconds, 200 tries of 50 ms, to exit.
    // Once the loop has reaped it, the next waitpid returns -1 rather than 0, so SIGKILL is sent
    // only to a player that still runs.
    if (Pid) {
      if (HWND Frame = frame())
        PostMessage(Frame, WM_CLOSE, 0, 0);
      int Status = 0;
      for (int Tries = 0; Tries < 200 && ::waitpid(Pid, &Status, WNOHANG) == 0; ++Tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (::waitpid(Pid, &Status, WNOHANG) == 0) {
        ::kill(Pid, SIGKILL);
        ::waitpid(Pid, &Status, 0);
      }
    }
    // The process has ended by this point, so the root and the screen are not removed under a
    // running player.
    TempMachineRoot::TearDown();
    Screen.stop();
  }
  // Walks the top-level windows and gives null while none of them carries the property, which
  // callers use to poll for the frame.
  static HWND frame() {
    for (HWND W = GetWindow(GetDesktopWindow(), GW_CHILD); W; W = GetWindow(W, GW_HWNDNEXT))
      if (GetProp(W, PlayerProperty))
        return W;
    return nullptr;
  }
  static std::string titleOf(HWND W) {
    char Text[256] = "";
    GetWindowText(W, Text, sizeof Text);
    return Text;
  }
  // The condition is tested before the clock, so it is tried at least once, and once more after
  // the last sleep even if the limit passed meanwhile.
  static bool waitFor(DWORD Ms, const std::function<bool()> &Done) {
    const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    while (!Done()) {
      if (std::chrono::steady_clock::now() > Until)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return true;
  }
  // Arguments is taken by value because argv needs writable strings. The pointers in Argv refer
  // into it and into Program, so both must live until the spawn, and the list must end with a null
  // pointer.
  void startPlayer(std::vector<std::string> Arguments) {
    const std::string Program = std::string(TAVISK_BIN_DIR) + "/roamview";
    std::vector<char *> Argv{const_cast<char *>(Program.c_str())};
    for (std::string &A : Arguments)
      Argv.push_back(A.data());
    Argv.push_back(nullptr);
    ::setenv("TAVISK_SERVER_PORT", std::to_string(Server.port()).c_str(), 1);
    // The child copies the environment at this call, so the port has to be set before it. Removing
    // the variable afterwards does not reach the running player.
    ASSERT_EQ(posix_spawn(&Pid, Program.c_str(), nullptr, nullptr, Argv.data(), environ), 0);
    ::unsetenv("TAVISK_SERVER_PORT");
  }
  // A missing key and a missing value give different texts, so a failed comparison shows which of
  // the two was absent.
  static std::string setting(const char *Name) {
    HKEY Key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, SettingsKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
      return "<no key>";
    char Value[256] = "";
    DWORD Size = sizeof Value, Type = 0;
    const LONG Got = RegQueryValueEx(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(Value), &Size);
    RegCloseKey(Key);
    return Got == ERROR_SUCCESS ? std::string(Value) : "<none>";
  }

  ProgramScreen Screen;
  netline::test::ScriptedServer Server;
  pid_t Pid = 0;
};

TEST_F(PlayerOnDisplay, ConnectsThroughTheTypedDialogAndGoesFullScreenAndBack) {
  startPlayer({"-notstartlive"});
  HWND Dialog = nullptr;
  ASSERT_TRUE(waitFor(StartMs, [&] { return (Dialog = FindWindow(nullptr, "Connect to Vidmora Server")) != nullptr; }));
  const unsigned long DialogX = Screen.xWindowOf(Dialog, StartMs);
  ASSERT_NE(DialogX, 0u);
  EXPECT_TRUE(Screen.showsRender(Dialog, DialogX, "connect-dialog"));

  // xdotool types into whatever has the keyboard focus, so the order matters: the click focuses
  // the password field, and Shift+Tab then moves back to the computer name.
  ASSERT_TRUE(Screen.click(GetDlgItem(Dialog, 1067), "the password field"));
  ASSERT_TRUE(Screen.xdotool({"type", "--delay", "0", "secret"}, "typing the password"));
  ASSERT_TRUE(Screen.xdotool({"key", "--delay", "0", "shift+Tab"}, "back to the computer name"));
  ASSERT_TRUE(Screen.xdotool({"type", "--delay", "0", "127.0.0.1"}, "typing the computer"));
  char Computer[64] = "";
  // Keystrokes reach the player through X after xdotool has returned, so the text is polled. It is
  // read from the combo box's child window, where the typing lands.
  EXPECT_TRUE(waitFor(5000, [&] {
    GetWindowText(FindWindowEx(GetDlgItem(Dialog, 1000), nullptr, nullptr, nullptr), Computer, sizeof Computer);
    return std::string(Computer) == "127.0.0.1";
  })) << Computer;
  // The password field keeps its text to itself; the login below shows it was typed.
  char Typed[64] = "";
  GetDlgItemText(Dialog, 1067, Typed, sizeof Typed);
  EXPECT_EQ(std::string(Typed).find("secret"), std::string::npos);
  EXPECT_TRUE(Screen.showsRender(Dialog, DialogX, "connect-dialog-typed"));
  ASSERT_TRUE(Screen.click(GetDlgItem(Dialog, IDOK), "Connect"));

  HWND Frame = nullptr;
  // The frame is looked up again on each try, since it may not exist yet when the dialog closes.
  ASSERT_TRUE(waitFor(StartMs, [&] {
    Frame = frame();
    return Frame && titleOf(Frame).find("(Connecting 127.0.0.1)") != std::string::npos;
  })) << (Frame ? titleOf(Frame) : "no frame");
  EXPECT_EQ(setting("SERVER0"), "127.0.0.1");
  EXPECT_EQ(setting("PASSWD0"), tavisk::deriveServerKey("secret"));

  // Ctrl+3: the full screen over the whole desktop; Escape: back.
  const unsigned long FrameX = Screen.xWindowOf(Frame, StartMs);
  ASSERT_NE(FrameX, 0u);
  // The click gives the player the keyboard focus; without it Ctrl+3 could go to another window.
  ASSERT_TRUE(Screen.click(GetDlgItem(Frame, 0xE900), "the player view"));
  ASSERT_TRUE(Screen.xdotool({"key", "--delay", "0", "ctrl+3"}, "Ctrl+3"));
  HWND Full = nullptr;
  // The full-screen window is found by its size alone, so 1280 and 800 must match the values given
  // to Screen.start. The frame itself is excluded.
  ASSERT_TRUE(waitFor(10000, [&] {
    for (HWND W = GetWindow(GetDesktopWindow(), GW_CHILD); W; W = GetWindow(W, GW_HWNDNEXT)) {
      RECT R{};
      GetWindowRect(W, &R);
      if (W != Frame && IsWindowVisible(W) && R.right - R.left == 1280 && R.bottom - R.top == 800)
        Full = W;
    }
    return Full != nullptr;
  }));
  const unsigned long FullX = Screen.xWindowOf(Full, StartMs);
  ASSERT_NE(FullX, 0u);
  ASSERT_TRUE(Screen.xdotool({"key", "--delay", "0", "Escape"}, "Escape"));
  // Escape has to destroy the full-screen window; a merely hidden one would still satisfy IsWindow
  // and fail here.
  EXPECT_TRUE(waitFor(10000, [&] { return !IsWindow(Full); }));
  EXPECT_TRUE(Screen.showsRender(Frame, FrameX, "frame-connected"));
}

} // namespace

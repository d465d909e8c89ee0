// The server's windows on an X server (a private Xvfb), as a person at the
// screen meets them: the main window and the password dialog show on the
// server what the platform renders of them, a move on the X side moves the
// window, and a password typed and confirmed with the X server's keyboard
// and mouse restarts the server with it, as the same steps through window
// messages do.
#include "server_process.h"
#include "tvserver/tests/support/command_client.h"

#include "common/secret_digest.h"
#include "platform/display/x11/testing/xvfb.h"
#include "platform/user/render.h"
#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <xcb/xcb.h>

namespace tvserver::test {
namespace {

using tavisk::testing::ui::runXTool;
using tavisk::testing::ui::Xvfb;
using tavisk::ui::Image;

constexpr DWORD StartMs = 20000;
constexpr int PasswordEdit = 1002;
constexpr LPARAM TrayDoubleClick = 515;

class DisplayedServer : public ServerMachine {
protected:
  void SetUp() override {
    if (!Xvfb::installed())
      GTEST_SKIP() << "Xvfb is not installed: nothing to show the server's windows on";
    ASSERT_TRUE(Server.start(1280, 800));
    ServerMachine::SetUp();
    // The server started from here shows its windows there; dialogs wait
    // for the person at the screen.
    ::setenv("DISPLAY", Server.display().c_str(), 1);
    ::setenv("TAVISK_DISPLAY", "x11", 1);
    ::setenv("TAVISK_UI", "driven", 1);
  }
  void TearDown() override {
    for (int I = 0; I < 500; ++I) {
      bool Any = false;
      EnumWindows(
          [](HWND Window, LPARAM Param) -> BOOL {
            DWORD Process = 0;
            GetWindowThreadProcessId(Window, &Process);
            if (Process != GetCurrentProcessId())
              *reinterpret_cast<bool *>(Param) = true;
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&Any));
      if (!Any)
        break;
      if (I % 50 == 0)
        EnumWindows(
            [](HWND Window, LPARAM) -> BOOL {
              DWORD Process = 0;
              GetWindowThreadProcessId(Window, &Process);
              if (Process != GetCurrentProcessId())
                PostMessage(Window, WM_QUIT, 0, 0);
              return TRUE;
            },
            0);
      Sleep(20);
    }
    ::unsetenv("TAVISK_UI");
    ServerMachine::TearDown();
    Server.kill();
  }

  // The mapped X window whose title is the window's text, or 0 after Ms.
  xcb_window_t xWindowOf(HWND Window, DWORD Ms) {
    char Title[512] = "";
    for (DWORD Waited = 0; Waited <= Ms; Waited += 20, Sleep(20)) {
      GetWindowText(Window, Title, sizeof Title);
      // The title as a pattern that matches it alone.
      std::string Pattern = "^";
      for (const char *C = Title; *C; ++C) {
        if (std::strchr("\\^$.|?*+()[]{}", *C))
          Pattern += '\\';
        Pattern += *C;
      }
      std::optional<std::string> Found =
          runXTool(Server.display(), {"xdotool", "search", "--onlyvisible", "--name", Pattern + "$"});
      if (Found && !Found->empty())
        return static_cast<xcb_window_t>(std::strtoul(Found->c_str(), nullptr, 10));
    }
    return 0;
  }

  // Whether the X window shows exactly what the platform renders of the
  // window, within Ms; the pictures are kept as NAME-xwd.png and
  // NAME-render.png in the test's temporary folder.
  bool showsRender(HWND Window, xcb_window_t X, const std::string &Name, DWORD Ms = 10000) {
    Image Shot, Render;
    bool Same = false;
    for (DWORD Waited = 0; Waited <= Ms && !Same; Waited += 100) {
      std::optional<Image> R = tavisk::ui::renderWindow(Window);
      std::optional<Image> S = tavisk::testing::ui::xwdImage(Server.display(), X);
      RECT Where{};
      GetWindowRect(Window, &Where);
      if (R && S) {
        Render = tavisk::testing::ui::onScreenPart(*R, Where, 1280, 800);
        Shot = *S;
        Same = Shot.Width == Render.Width && Shot.Height == Render.Height && Shot.Pixels == Render.Pixels;
      }
      if (!Same)
        Sleep(100);
    }
    const std::string Folder = ::testing::TempDir();
    tavisk::testing::ui::savePng(Shot, Folder + Name + "-xwd.png");
    tavisk::testing::ui::savePng(Render, Folder + Name + "-render.png");
    return Same;
  }

  // Clicks the middle of a window (of any process) with the X pointer.
  void click(HWND Window) {
    RECT R{};
    GetWindowRect(Window, &R);
    ASSERT_TRUE(runXTool(Server.display(), {"xdotool", "mousemove", "--sync", std::to_string((R.left + R.right) / 2),
                                            std::to_string((R.top + R.bottom) / 2), "click", "1"}));
  }

  static HWND waitForVisible(const char *Title, DWORD Ms) {
    for (DWORD Waited = 0; Waited <= Ms; Waited += 20, Sleep(20)) {
      HWND Window = FindWindow(nullptr, Title);
      if (Window && IsWindowVisible(Window))
        return Window;
    }
    return nullptr;
  }

  bool logsIn(const std::string &Key) const {
    CommandClient Client;
    return Client.connect(uint16_t(port()), "127.0.0.2") && Client.login(Key);
  }

  Xvfb Server;
};

TEST_F(DisplayedServer, TheWindowsShowOnTheServerAndTakeAPasswordTypedThere) {
  setProgramText("PassWord", "secret");
  HANDLE Process = start("-hide");
  HWND Window = waitForServerWindow(StartMs);
  ASSERT_NE(Window, nullptr);
  ASSERT_TRUE(logsIn(tavisk::deriveServerKey("secret")));

  // The tray's double click shows the main window and the password dialog.
  SendMessage(Window, RegisterWindowMessage("TVSERVER_TrayIconNotify"), 0, TrayDoubleClick);
  HWND Dialog = waitForVisible("Set Password", StartMs);
  ASSERT_NE(Dialog, nullptr);
  const xcb_window_t MainX = xWindowOf(Window, StartMs);
  const xcb_window_t DialogX = xWindowOf(Dialog, StartMs);
  ASSERT_TRUE(MainX && DialogX);
  EXPECT_TRUE(showsRender(Dialog, DialogX, "password-dialog"));

  // The dialog takes the password from the keyboard and OK from the mouse.
  HWND Edit = GetDlgItem(Dialog, PasswordEdit);
  ASSERT_NE(Edit, nullptr);
  click(Edit);
  // What the edit held goes first, selected from its end to its start.
  ASSERT_TRUE(runXTool(Server.display(), {"xdotool", "key", "--delay", "0", "End", "shift+Home", "BackSpace"}));
  ASSERT_TRUE(runXTool(Server.display(), {"xdotool", "type", "--delay", "0", "n3w-Pass"}));
  EXPECT_TRUE(showsRender(Dialog, DialogX, "password-dialog-typed"));

  // Both follow moves on the server, to where neither covers the other,
  // and the main window shows there what it renders.
  auto moveTo = [&](HWND Moving, xcb_window_t MovingX, LONG X, LONG Y) {
    ASSERT_TRUE(runXTool(Server.display(), {"xdotool", "windowmove", std::to_string(MovingX),
                                            std::to_string(X), std::to_string(Y)}));
    RECT R{};
    for (int I = 0; I < 500 && !(R.left == X && R.top == Y); ++I, Sleep(20))
      GetWindowRect(Moving, &R);
    EXPECT_EQ(R.left, X);
    EXPECT_EQ(R.top, Y);
  };
  moveTo(Dialog, DialogX, 0, 0);
  moveTo(Window, MainX, 600, 300);
  RECT Moved{}, Box{};
  GetWindowRect(Window, &Moved);
  GetWindowRect(Dialog, &Box);
  RECT Overlap{};
  ASSERT_FALSE(IntersectRect(&Overlap, &Moved, &Box)) << "the dialog still covers the main window";
  EXPECT_TRUE(showsRender(Window, MainX, "main-window"));

  click(GetDlgItem(Dialog, IDOK));
  // As through the dialog's messages: this instance ends, the next serves
  // with the password typed.
  EXPECT_TRUE(ended(Process, StartMs));
  HWND Restarted = nullptr;
  for (int I = 0; I < 1000 && !Restarted; ++I, Sleep(20))
    for (HWND Each : serverWindows())
      if (Each != Window)
        Restarted = Each;
  ASSERT_NE(Restarted, nullptr);
  EXPECT_TRUE(logsIn(tavisk::deriveServerKey("n3w-Pass")));
  EXPECT_FALSE(logsIn(tavisk::deriveServerKey("secret")));
}

// The X server going away while the server's window shows: the server
// carries on headless, serving and keeping its window.
TEST_F(DisplayedServer, AServerWhoseDisplayGoesAwayCarriesOnHeadless) {
  // Questions take their defaults: nobody is at the screen that goes.
  ::unsetenv("TAVISK_UI");
  setProgramText("PassWord", "secret");
  HANDLE Process = start("-hide");
  HWND Window = waitForServerWindow(StartMs);
  ASSERT_NE(Window, nullptr);
  HANDLE Again = start("");
  ASSERT_TRUE(ended(Again, StartMs));
  ASSERT_TRUE(IsWindowVisible(Window));
  ASSERT_NE(xWindowOf(Window, StartMs), 0u);

  Server.kill();
  EXPECT_TRUE(logsIn(tavisk::deriveServerKey("secret")));
  EXPECT_FALSE(ended(Process, 500)) << "the server ended with its display";
  EXPECT_TRUE(IsWindowVisible(Window));
  std::optional<Image> Picture = tavisk::ui::renderWindow(Window);
  ASSERT_TRUE(Picture);
  RECT Frame{};
  GetWindowRect(Window, &Frame);
  EXPECT_EQ(Picture->Width, Frame.right - Frame.left);
  // It still takes its commands: the quit question's default ends it.
  quit(Window);
  EXPECT_TRUE(ended(Process, StartMs));
}

} // namespace
} // namespace tvserver::test

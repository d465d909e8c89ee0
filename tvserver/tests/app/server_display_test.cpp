// The server's windows on an X server (a private Xvfb), as a person at the
// screen meets them: the main window and the password dialog show on the
// server what the platform renders of them, a move on the X side moves the
// window, and a password typed and confirmed with the X server's keyboard
// and mouse restarts the server with it, as the same steps through window
// messages do.
#include "server_process.h"
#include "tvserver/tests/support/command_client.h"

#include "common/secret_digest.h"
#include "platform/display/x11/testing/program_screen.h"
#include "platform/user/render.h"

#include <gtest/gtest.h>

#include <string>

namespace tvserver::test {
namespace {

using tavisk::testing::ui::describe;
using tavisk::testing::ui::ProgramScreen;
using tavisk::testing::ui::textOf;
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
    ASSERT_TRUE(Screen.start(1280, 800));
    ServerMachine::SetUp();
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
    ServerMachine::TearDown();
    Screen.stop();
  }

  static HWND waitForVisible(const char *Title, DWORD Ms) {
    for (DWORD Waited = 0; Waited <= Ms; Waited += 20, Sleep(20)) {
      HWND Window = FindWindow(nullptr, Title);
      if (Window && IsWindowVisible(Window))
        return Window;
    }
    return nullptr;
  }

  // Whether the caret of the password edit stands after Length characters
  // within Ms, as it does once they are typed (what the edit holds is its
  // process's secret); where it stood when not.
  static ::testing::AssertionResult caretAfter(HWND Edit, WORD Length, DWORD Ms) {
    LRESULT Selection = 0;
    for (DWORD Waited = 0; Waited <= Ms; Waited += 20, Sleep(20))
      if ((Selection = SendMessage(Edit, EM_GETSEL, 0, 0)) == MAKELONG(Length, Length))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the password edit's selection runs from " << LOWORD(Selection)
                                         << " to " << HIWORD(Selection) << ", not from " << Length << " to "
                                         << Length;
  }

  // Whether the server logs in with Key; why not when it does not.
  ::testing::AssertionResult logsIn(const std::string &Key) const {
    CommandClient Client;
    if (!Client.connect(uint16_t(port()), "127.0.0.2"))
      return ::testing::AssertionFailure() << "no server answers on port " << port();
    if (!Client.login(Key))
      return ::testing::AssertionFailure() << "the server refuses the key";
    return ::testing::AssertionSuccess();
  }

  ProgramScreen Screen;
};

TEST_F(DisplayedServer, TheWindowsShowOnTheServerAndTakeAPasswordTypedThere) {
  setProgramText("PassWord", "secret");
  HANDLE Process = start("-hide");
  HWND Window = waitForServerWindow(StartMs);
  ASSERT_NE(Window, nullptr) << "the server's window did not appear";
  ASSERT_TRUE(logsIn(tavisk::deriveServerKey("secret")));

  // The tray's double click shows the main window and the password dialog.
  SendMessage(Window, RegisterWindowMessage("TVSERVER_TrayIconNotify"), 0, TrayDoubleClick);
  HWND Dialog = waitForVisible("Set Password", StartMs);
  ASSERT_NE(Dialog, nullptr) << "the password dialog did not show";
  const unsigned long MainX = Screen.xWindowOf(Window, StartMs);
  const unsigned long DialogX = Screen.xWindowOf(Dialog, StartMs);
  ASSERT_NE(MainX, 0u) << "\"" << textOf(Window) << "\" is not shown on the server";
  ASSERT_NE(DialogX, 0u) << "the password dialog is not shown on the server";
  EXPECT_TRUE(Screen.showsRender(Dialog, DialogX, "password-dialog"));

  // The dialog takes the password from the keyboard and OK from the mouse.
  HWND Edit = GetDlgItem(Dialog, PasswordEdit);
  ASSERT_NE(Edit, nullptr);
  ASSERT_TRUE(Screen.click(Edit, "the password edit"));
  // What the edit held goes first, selected from its end to its start.
  ASSERT_TRUE(Screen.xdotool({"key", "--delay", "0", "End", "shift+Home", "BackSpace"}, "emptying the edit"));
  ASSERT_TRUE(Screen.xdotool({"type", "--delay", "0", "n3w-Pass"}, "typing the password"));
  EXPECT_TRUE(caretAfter(Edit, 8, StartMs)) << "after typing \"n3w-Pass\"";
  EXPECT_TRUE(Screen.showsRender(Dialog, DialogX, "password-dialog-typed"));

  // Both follow moves on the server, to where neither covers the other,
  // and the main window shows there what it renders.
  auto moveTo = [&](HWND Moving, unsigned long MovingX, LONG X, LONG Y) {
    const std::string Step = "moving \"" + textOf(Moving) + "\"";
    ASSERT_TRUE(Screen.xdotool({"windowmove", std::to_string(MovingX), std::to_string(X), std::to_string(Y)}, Step));
    RECT R{};
    for (int I = 0; I < 500 && !(R.left == X && R.top == Y); ++I, Sleep(20))
      GetWindowRect(Moving, &R);
    EXPECT_TRUE(R.left == X && R.top == Y) << Step << " to (" << X << "," << Y << "): the platform has it at "
                                           << describe(R);
  };
  moveTo(Dialog, DialogX, 0, 0);
  moveTo(Window, MainX, 600, 300);
  RECT Moved{}, Box{};
  GetWindowRect(Window, &Moved);
  GetWindowRect(Dialog, &Box);
  RECT Overlap{};
  ASSERT_FALSE(IntersectRect(&Overlap, &Moved, &Box))
      << "the dialog at " << describe(Box) << " still covers the main window at " << describe(Moved);
  EXPECT_TRUE(Screen.showsRender(Window, MainX, "main-window"));

  ASSERT_TRUE(Screen.click(GetDlgItem(Dialog, IDOK), "the dialog's OK"));
  // As through the dialog's messages: this instance ends, the next serves
  // with the password typed.
  EXPECT_TRUE(ended(Process, StartMs)) << "the server did not end after OK; the dialog is "
                                       << (IsWindowVisible(Dialog) ? "still shown" : "gone");
  HWND Restarted = nullptr;
  for (int I = 0; I < 1000 && !Restarted; ++I, Sleep(20))
    for (HWND Each : serverWindows())
      if (Each != Window)
        Restarted = Each;
  ASSERT_NE(Restarted, nullptr) << "no server started again";
  EXPECT_TRUE(logsIn(tavisk::deriveServerKey("n3w-Pass"))) << "with the password typed";
  EXPECT_FALSE(logsIn(tavisk::deriveServerKey("secret"))) << "with the old password";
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
  ASSERT_NE(Screen.xWindowOf(Window, StartMs), 0u);

  Screen.server().kill();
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

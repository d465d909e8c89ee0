// The server program with its dialogs waiting for a user (TAVISK_UI=driven),
// driven from this process as another program of the desktop would: the
// tray's double click, the password typed into the dialog and OK, and the
// restarted instance serving by what was typed.
#include "server_process.h"
#include "tvserver/tests/support/command_client.h"

#include "common/secret_digest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tvserver::test {
namespace {

constexpr DWORD StartMs = 20000;
constexpr DWORD EndMs = 20000;
constexpr int PasswordEdit = 1002;
constexpr LPARAM TrayDoubleClick = 515;
const char *const PasswordTitle = "Set Password";
const char *const NoticeTitle = "No Password Set";

class DrivenServer : public ServerMachine {
protected:
  void SetUp() override {
    ServerMachine::SetUp();
    ::setenv("TAVISK_UI", "driven", 1);
  }

  void TearDown() override {
    // A restarted instance is no child of this test: every window of
    // another process in this test's machine root is a server's, and a quit
    // message ends its loop, a dialog's included.
    for (int I = 0; I < 500; ++I) {
      std::vector<HWND> Others = otherProcessesWindows();
      if (Others.empty())
        break;
      if (I % 50 == 0)
        for (HWND Window : Others)
          PostMessage(Window, WM_QUIT, 0, 0);
      Sleep(20);
    }
    ::unsetenv("TAVISK_UI");
    ServerMachine::TearDown();
  }

  static std::vector<HWND> otherProcessesWindows() {
    std::vector<HWND> Found;
    EnumWindows(
        [](HWND Window, LPARAM Param) -> BOOL {
          if (processOf(Window) != GetCurrentProcessId())
            reinterpret_cast<std::vector<HWND> *>(Param)->push_back(Window);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&Found));
    return Found;
  }

  static DWORD processOf(HWND Window) {
    DWORD Process = 0;
    GetWindowThreadProcessId(Window, &Process);
    return Process;
  }

  // A visible top-level window with Title; null after Ms.
  static HWND waitForVisible(const char *Title, DWORD Ms) {
    for (DWORD Waited = 0; Waited <= Ms; Waited += 20) {
      HWND Window = FindWindow(nullptr, Title);
      if (Window && IsWindowVisible(Window))
        return Window;
      Sleep(20);
    }
    return nullptr;
  }

  // The server window of another process than Old's; null after Ms.
  static HWND waitForNewInstance(DWORD OldProcess, DWORD Ms) {
    for (DWORD Waited = 0; Waited <= Ms; Waited += 20) {
      for (HWND Window : serverWindows())
        if (processOf(Window) != OldProcess)
          return Window;
      Sleep(20);
    }
    return nullptr;
  }

  // The running server's window, hidden as "-hide" leaves it.
  HWND startHidden(HANDLE *Process) {
    *Process = start("-hide");
    HWND Window = waitForServerWindow(StartMs);
    for (int I = 0; Window && I < 250 && IsWindowVisible(Window); ++I)
      Sleep(20);
    return Window;
  }

  // Opens the password dialog as the tray's double click does, replaces
  // what edit 1002 holds by Typed, key by key, and clicks OK.
  static bool typePasswordThroughTheTray(HWND Server, const std::string &Typed) {
    SendMessage(Server, RegisterWindowMessage("TVSERVER_TrayIconNotify"), 0, TrayDoubleClick);
    HWND Dialog = waitForVisible(PasswordTitle, StartMs);
    if (!Dialog)
      return false;
    EXPECT_TRUE(IsWindowVisible(Server));
    EXPECT_FALSE(IsIconic(Server));
    HWND Edit = GetDlgItem(Dialog, PasswordEdit);
    if (!Edit)
      return false;
    SendMessage(Edit, EM_SETSEL, 0, -1);
    // Backspace takes the selection away; the rest types over it.
    PostMessage(Edit, WM_CHAR, '\b', 1);
    for (char C : Typed)
      PostMessage(Edit, WM_CHAR, WPARAM(static_cast<unsigned char>(C)), 1);
    // Posted after the keys, so the dialog has taken them all first.
    PostMessage(GetDlgItem(Dialog, IDOK), BM_CLICK, 0, 0);
    return true;
  }

  // True when a client from 127.0.0.2 logs in with Key.
  bool logsIn(const std::string &Key) const {
    CommandClient Client;
    return Client.connect(uint16_t(port()), "127.0.0.2") && Client.login(Key);
  }

  // True when the command port takes a connection on 127.0.0.2, an address
  // of this computer that a listener on 127.0.0.1 alone does not hear.
  bool acceptsOnOtherAddress() const {
    CommandClient Client;
    return Client.connect(uint16_t(port()), "", "127.0.0.2", 2000);
  }
};

// A server asking for a password at its start is already the running
// server: a second start finds it, and "-exit" ends it there and then.
TEST_F(DrivenServer, ExitEndsAServerShowingItsPasswordNotice) {
  HANDLE Server = start("-hide");
  ASSERT_NE(waitForVisible(NoticeTitle, StartMs), nullptr);
  HANDLE Stop = start("-exit");
  ASSERT_TRUE(ended(Stop, EndMs));
  EXPECT_TRUE(ended(Server, EndMs)) << "the server showing its notice did not end";
}

TEST_F(DrivenServer, APasswordTypedThroughTheTrayRestartsTheServerWithItsKey) {
  setProgramText("PassWord", "secret");
  HANDLE Server = nullptr;
  HWND Window = startHidden(&Server);
  ASSERT_NE(Window, nullptr);
  ASSERT_TRUE(logsIn(tavisk::deriveServerKey("secret")));

  ASSERT_TRUE(typePasswordThroughTheTray(Window, "n3w-Pass"));
  // A changed password ends this instance without asking and starts the next.
  EXPECT_TRUE(ended(Server, EndMs));
  HWND Restarted = waitForNewInstance(GetProcessId(Server), StartMs);
  ASSERT_NE(Restarted, nullptr);
  EXPECT_TRUE(logsIn(tavisk::deriveServerKey("n3w-Pass")));
  EXPECT_FALSE(logsIn(tavisk::deriveServerKey("secret")));
  EXPECT_TRUE(acceptsOnOtherAddress());
}

TEST_F(DrivenServer, AnEmptiedPasswordRestartsTheServerOnLoopbackOnly) {
  setProgramText("PassWord", "secret");
  HANDLE Server = nullptr;
  HWND Window = startHidden(&Server);
  ASSERT_NE(Window, nullptr);
  ASSERT_TRUE(acceptsOnOtherAddress());

  ASSERT_TRUE(typePasswordThroughTheTray(Window, ""));
  // Without a password the next instance asks for one again; the user
  // declines.
  HWND Notice = waitForVisible(NoticeTitle, StartMs);
  ASSERT_NE(Notice, nullptr);
  EXPECT_NE(processOf(Notice), GetProcessId(Server));
  PostMessage(GetDlgItem(Notice, IDCANCEL), BM_CLICK, 0, 0);
  EXPECT_TRUE(ended(Server, EndMs));
  HWND Restarted = waitForNewInstance(GetProcessId(Server), StartMs);
  ASSERT_NE(Restarted, nullptr);
  CommandClient Local;
  EXPECT_TRUE(Local.connect(uint16_t(port())));
  EXPECT_FALSE(acceptsOnOtherAddress());
}

// What a user sees of a second start, and another program's view of the
// log, with the dialogs as on a desktop.
TEST_F(DrivenServer, ASecondStartCentresTheWindowInFrontAndTheLogReadsAcross) {
  setProgramText("PassWord", "secret");
  HANDLE Server = nullptr;
  HWND Window = startHidden(&Server);
  ASSERT_NE(Window, nullptr);
  ASSERT_FALSE(IsWindowVisible(Window));
  ASSERT_TRUE(logsIn(tavisk::deriveServerKey("secret")));

  HANDLE ByUser = start("");
  ASSERT_TRUE(ended(ByUser, EndMs));
  EXPECT_TRUE(IsWindowVisible(Window));
  RECT Work{}, Frame{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &Work, 0);
  GetWindowRect(Window, &Frame);
  EXPECT_LE(std::abs((Frame.left + Frame.right) - (Work.left + Work.right)), 2);
  EXPECT_LE(std::abs((Frame.top + Frame.bottom) - (Work.top + Work.bottom)), 2);
  EXPECT_EQ(GetForegroundWindow(), Window);

  // The login left a line in the list, read through the list's messages.
  HWND List = GetDlgItem(Window, 1000);
  ASSERT_NE(List, nullptr);
  int Count = 0;
  for (int Try = 0; Try < 250 && Count == 0; ++Try, Sleep(20))
    Count = int(SendMessage(List, LB_GETCOUNT, 0, 0));
  ASSERT_GT(Count, 0);
  char Text[512] = "";
  ASSERT_GT(SendMessage(List, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(Text)), 0);
  EXPECT_EQ(Text[0], '[') << Text;
}

} // namespace
} // namespace tvserver::test

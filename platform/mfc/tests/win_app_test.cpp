// The application object: profile values in the registry, the command
// line, message boxes and the wait cursor.
#include "platform/kernel/testing.h"
#include "platform/mfc/mfc.h"
#include "platform/mfc/tests/mfc_res.h"
#include "platform/user/testing.h"
#include "tools/testing/ui/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace kt = tavisk::kernel;

class TestApp : public CWinApp {
public:
  TestApp() : CWinApp("Profile Test") {}
};

struct ArgumentLog : CCommandLineInfo {
  std::vector<std::string> Seen;
  void ParseParam(const char *Param, BOOL Flag, BOOL Last) override {
    // Notes the argument as it was handed over, then lets the base class interpret it, which is
    // what fills m_strFileName.
    Seen.push_back(std::string(Flag ? "flag " : "plain ") + Param + (Last ? " last" : ""));
    CCommandLineInfo::ParseParam(Param, Flag, Last);
  }
};

TEST(WinAppTest, ProfileValuesLiveUnderTheMakersKeyInTheRegistry) {
  TestApp App;
  // Sends the profile calls to the registry; it must come before the first of them.
  App.SetRegistryKey("Tavisk Test Maker");
  EXPECT_STREQ(App.m_pszProfileName, "Profile Test");
  EXPECT_EQ(App.GetProfileInt("Settings", "Start", 7), 7u) << "missing: the default";
  EXPECT_TRUE(App.WriteProfileInt("Settings", "Start", 3));
  EXPECT_TRUE(App.WriteProfileString("Settings", "ServerName", "tuner-1"));
  EXPECT_EQ(App.GetProfileInt("Settings", "Start", 7), 3u);
  EXPECT_EQ(App.GetProfileString("Settings", "ServerName"), "tuner-1");
  // Another type reads as the default, as a missing value does.
  EXPECT_EQ(App.GetProfileInt("Settings", "ServerName", 9), 9u);
  EXPECT_EQ(App.GetProfileString("Settings", "Start", "none"), "none");

  // Where the values are, as another program would read them.
  HKEY Key = nullptr;
  // The path is built from the maker's key, the profile name and the section.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER,
                         "Software\\Tavisk Test Maker\\Profile Test\\Settings", 0, KEY_READ, &Key),
            ERROR_SUCCESS);
  DWORD Type = 0, Value = 0, Size = sizeof(Value);
  EXPECT_EQ(RegQueryValueEx(Key, "Start", nullptr, &Type, reinterpret_cast<LPBYTE>(&Value), &Size),
            ERROR_SUCCESS);
  // Integers are stored as REG_DWORD rather than text, which is why reading one as a string gave
  // the default above.
  EXPECT_EQ(Type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(Value, 3u);
  RegCloseKey(Key);

  // A null value deletes the entry, and a null entry name deletes the whole section. This also
  // clears away what the test wrote.
  EXPECT_TRUE(App.WriteProfileString("Settings", "ServerName", nullptr));
  EXPECT_EQ(App.GetProfileString("Settings", "ServerName", "gone"), "gone");
  EXPECT_TRUE(App.WriteProfileString("Settings", nullptr, nullptr));
  EXPECT_EQ(App.GetProfileInt("Settings", "Start", 7), 7u) << "the section went";
}

TEST(WinAppTest, TheCommandLineIsHandedOutArgumentByArgument) {
  TestApp App;
  // Writable arrays, because argv holds pointers to non-const char.
  char Program[] = "player", Flag[] = "-capsule", Id[] = "12", Slash[] = "/x";
  char *Argv[] = {Program, Flag, Id, Slash, nullptr};
  __argc = 4;
  __argv = Argv;
  ArgumentLog Info;
  App.ParseCommandLine(Info);
  // The program name is skipped, "-" and "/" both mark a flag and are stripped, and only the final
  // argument is reported as last.
  EXPECT_EQ(Info.Seen, (std::vector<std::string>{"flag capsule", "plain 12", "flag x last"}));
  EXPECT_EQ(Info.m_strFileName, "12");
  // Argv lives on this test's stack, so the globals must not keep pointing to it.
  __argc = 0;
  __argv = nullptr;
}

TEST(WinAppTest, MessageBoxesCarryTheApplicationsNameAndResourceTexts) {
  TestApp App;
  kt::resetMessageBoxes();
  // Only the first box has an answer queued; the second, a plain OK box, returns IDOK without one.
  kt::queueMessageBoxAnswer(IDNO);
  EXPECT_EQ(AfxMessageBox("Delete it?", MB_YESNO | MB_ICONQUESTION), IDNO);
  // The overload taking a number loads its text from the string resources.
  EXPECT_EQ(AfxMessageBox(200), IDOK);
  std::vector<kt::ShownMessageBox> Boxes = kt::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 2u);
  EXPECT_EQ(Boxes[0].Text, "Delete it?");
  EXPECT_EQ(Boxes[0].Caption, "Profile Test");
  EXPECT_EQ(Boxes[0].Type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(Boxes[1].Text, "A prompt from the resources");
}

class HelpApp : public CWinApp {
public:
  HelpApp() : CWinApp("Help Test") {}
  std::vector<DWORD_PTR> Asked;
  // Records the request instead of opening help.
  void WinHelp(DWORD_PTR dwData, UINT) override { Asked.push_back(dwData); }
};

TEST(WinAppTest, F1InAMessageBoxAsksForTheHelpItWasGiven) {
  HelpApp App;
  CWnd Main;
  ASSERT_TRUE(Main.CreateEx(0, nullptr, "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
  App.m_pMainWnd = &Main;
  // The box blocks until it is answered, so the keys are queued first under its caption, the
  // application's name. F1 asks for help and Return then closes the box.
  auto answerAfterF1 = [] {
    tavisk::user::testing::queueDialogDriver(AfxGetAppName(), [](HWND) {
      tavisk::testing::ui::pressKey(VK_F1);
      tavisk::testing::ui::pressKey(VK_RETURN);
    });
  };
  answerAfterF1();
  AfxMessageBox("Delete the recording?", MB_OK, 42);
  // The prompt's id is offset by HID_BASE_PROMPT before it reaches WinHelp.
  EXPECT_EQ(App.Asked, (std::vector<DWORD_PTR>{HID_BASE_PROMPT + 42}));
  EXPECT_EQ(App.m_dwPromptContext, 0u) << "only while the box is up";

  // Without a help id, F1 asks for nothing.
  App.Asked.clear();
  answerAfterF1();
  AfxMessageBox("No help here", MB_OK, 0);
  EXPECT_TRUE(App.Asked.empty());
  // Main is a local and its window is about to go, so the application must let go of it first.
  App.m_pMainWnd = nullptr;
  Main.DestroyWindow();
  // Empties the program-wide list, so later tests do not find these boxes in it.
  tavisk::user::testing::takeShownDialogs();
}

TEST(WinAppTest, WaitCursorsNestAndRestoreTheCursorBefore) {
  TestApp App;
  HCURSOR Arrow = LoadCursor(nullptr, IDC_ARROW);
  HCURSOR Wait = LoadCursor(nullptr, IDC_WAIT);
  // Sets a known cursor for the outermost object to bring back.
  SetCursor(Arrow);
  {
    CWaitCursor Outer;
    EXPECT_EQ(GetCursor(), Wait);
    {
      CWaitCursor Inner;
      SetCursor(Arrow); // a message box took it over
      // Sets the wait cursor again without adding a level of nesting.
      Inner.Restore();
      EXPECT_EQ(GetCursor(), Wait);
    }
    EXPECT_EQ(GetCursor(), Wait) << "the outer one still holds";
  }
  EXPECT_EQ(GetCursor(), Arrow);
}

// A program's application: InitInstance makes the main frame, the loop runs
// until it is gone, ExitInstance's result is the program's.
class RunningApp : public CWinApp {
public:
  // A member rather than a heap object, so the test can still look at its m_hWnd after the run.
  CFrameWnd Frame;
  BOOL Succeed = TRUE;
  std::string CommandLine;
  LONG IdleCalls = 0;

  BOOL InitInstance() override {
    CommandLine = m_lpCmdLine;
    if (!Succeed)
      return FALSE;
    if (!Frame.LoadFrame(IDR_MAINFRAME))
      return FALSE;
    // The message loop ends when this window is destroyed, so it must be set before InitInstance
    // returns.
    m_pMainWnd = &Frame;
    return TRUE;
  }
  // The user closes the window once the program has nothing else to do.
  BOOL OnIdle(LONG Count) override {
    // Posted once only, on the first idle call, so the message loop itself picks the close up.
    if (++IdleCalls == 1)
      Frame.PostMessage(WM_CLOSE);
    return CWinApp::OnIdle(Count);
  }
  // The offset tells this result from a plain 0: seeing 40 proves that AfxWinMain returned what
  // ExitInstance gave.
  int ExitInstance() override { return CWinApp::ExitInstance() + 40; }
};

TEST(WinAppTest, AfxWinMainRunsTheApplicationUntilItsMainWindowIsGone) {
  char Program[] = "mfc_unit_tests";
  char *Argv[] = {Program, nullptr};
  {
    RunningApp App;
    // Constructing the object is enough to make it the current application; its destructor clears
    // that again, as checked after the scope.
    EXPECT_EQ(AfxGetApp(), &App);
    EXPECT_EQ(AfxWinMain(1, Argv), 40);
    // RunningApp passes no name to its base, so AfxWinMain has to supply one.
    EXPECT_STREQ(App.m_pszAppName, "Class Library Tests") << "the title string of the program";
    EXPECT_STREQ(App.m_pszExeName, "mfc_unit_tests");
    EXPECT_EQ(App.m_hInstance, GetModuleHandle(nullptr));
    EXPECT_EQ(App.Frame.m_hWnd, nullptr);
    EXPECT_EQ(AfxGetThread(), nullptr) << "the thread is no longer the application's";
  }
  EXPECT_EQ(AfxGetApp(), nullptr);
  {
    RunningApp Failing;
    Failing.Succeed = FALSE;
    // InitInstance returns before the frame is made, so neither a window nor a message loop is
    // involved here.
    EXPECT_EQ(AfxWinMain(1, Argv), 40) << "a failed start still exits through ExitInstance";
  }
}

} // namespace

// The explorer as a real program on a machine set up by tavisk-setup: the
// requests of its command line, a second start handing its request to the
// running explorer, the removable libraries the settings name, and the
// starts it refuses.
#include "library_machine.h"


#include "shelfview/lib/suite_programs.h"

#include "platform/kernel/testing.h"
#include "tools/testing/pump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace shelfview::test {
namespace {

constexpr DWORD StartMs = 20000;
const char *const TraceTitle = "Library Explorer Trace";

class ExplorerProgram : public LibraryMachine {
protected:
  void SetUp() override {
    LibraryMachine::SetUp();
    if (HasFatalFailure())
      return;
    // A machine whose area was set up.
    setSuiteText("", "ChannelDB", "C:\\Vidmora\\CHANNEL.SDB");
  }
  void TearDown() override {
    for (HANDLE Process : Started) {
      if (WaitForSingleObject(Process, 0) != WAIT_OBJECT_0) {
        if (HWND Main = mainWindow())
          PostMessage(Main, WM_CLOSE, 0, 0);
        if (!tavisk::testing::pumpUntil(10000, [&] { return WaitForSingleObject(Process, 0) == WAIT_OBJECT_0; })) {
          TerminateProcess(Process, 1);
          WaitForSingleObject(Process, 10000);
        }
      }
      CloseHandle(Process);
    }
    LibraryMachine::TearDown();
  }

  static void setSuiteText(const std::string &SubKey, const char *Name, const std::string &Value) {
    const std::string Key = "Software\\Corvane Corporation\\Tavisk" + (SubKey.empty() ? "" : "\\" + SubKey);
    HKEY Handle = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Handle,
                             nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(Handle, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Value.c_str()), DWORD(Value.size() + 1));
    RegCloseKey(Handle);
  }

  // Starts Program (a host path; the build's by default) with Arguments;
  // its message boxes are noted in the messages file.
  HANDLE start(const std::string &Arguments, const std::string &Program = TAVISK_BIN_DIR "/shelfview") {
    const std::string Line =
        "sh -c \"exec '" + Program + "' " + Arguments + " 2>>'" + messagesFile() + "'\"";
    std::string Mutable = Line;
    STARTUPINFO Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Info{};
    if (!CreateProcess("Z:/bin/sh", Mutable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Info)) {
      ADD_FAILURE() << "cannot start " << Program;
      return nullptr;
    }
    CloseHandle(Info.hThread);
    Started.push_back(Info.hProcess);
    return Info.hProcess;
  }
  // Runs a second start to its end, serving what it sends meanwhile.
  bool runToEnd(HANDLE Process) {
    return tavisk::testing::pumpUntil(StartMs, [&] { return WaitForSingleObject(Process, 0) == WAIT_OBJECT_0; });
  }

  std::string messagesFile() const { return rootHostPath() + "/explorer-messages.txt"; }
  std::vector<std::string> shownMessages() const {
    std::vector<std::string> Texts;
    std::ifstream In(messagesFile());
    const std::string Mark = "[message box] ";
    for (std::string Line; std::getline(In, Line);)
      if (Line.rfind(Mark, 0) == 0)
        Texts.push_back(Line.substr(Mark.size()));
    return Texts;
  }

  static HWND mainWindow() {
    HWND Found = nullptr;
    EnumWindows(
        [](HWND Window, LPARAM Param) -> BOOL {
          if (!GetProp(Window, "shelfview"))
            return TRUE;
          *reinterpret_cast<HWND *>(Param) = Window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&Found));
    return Found;
  }

  // The lines of the running explorer's diagnostic log, without their
  // "[line:tick] " heads.
  static std::vector<std::string> traceLines() {
    std::vector<std::string> Lines;
    HWND Trace = FindWindow(nullptr, TraceTitle);
    HWND List = Trace ? FindWindowEx(Trace, nullptr, "ListBox", nullptr) : nullptr;
    if (!List)
      return Lines;
    const LRESULT Count = SendMessage(List, LB_GETCOUNT, 0, 0);
    for (LRESULT I = 0; I < Count; ++I) {
      char Text[512] = "";
      if (SendMessage(List, LB_GETTEXT, WPARAM(I), reinterpret_cast<LPARAM>(Text)) <= 0)
        continue;
      std::string Line = Text;
      const size_t Head = Line.find("] ");
      Lines.push_back(Head == std::string::npos ? Line : Line.substr(Head + 2));
    }
    return Lines;
  }
  // The requests the explorer received, in order.
  static std::vector<std::string> requests() {
    std::vector<std::string> Seen;
    for (const std::string &Line : traceLines())
      if (Line.rfind("WmSelectTape ", 0) == 0 || Line.rfind("WmMountCabinet ", 0) == 0)
        Seen.push_back(Line);
    return Seen;
  }
  static bool waitForRequests(size_t Count) {
    return tavisk::testing::pumpUntil(StartMs, [&] { return requests().size() >= Count; });
  }
  HANDLE startFirst(const std::string &Arguments) {
    HANDLE First = start(Arguments);
    EXPECT_TRUE(tavisk::testing::pumpUntil(StartMs, [] { return mainWindow() != nullptr; }))
        << std::ifstream(messagesFile()).rdbuf();
    return First;
  }

  std::vector<HANDLE> Started;
};

TEST_F(ExplorerProgram, AFirstStartSelectsWhatItsCommandLineNames) {
  const DWORD Tape = makeTape("Tagged");
  ASSERT_EQ(KavoSetTapeMarkvis(client(), Tape, 1234), 0u);
  struct Case {
    const char *Arguments;
    std::string Request;
  };
  const Case Cases[] = {
      {"", "WmSelectTape 0"},
      {"123", "WmSelectTape 123"},
      {"markvis 1234", "WmSelectTape " + std::to_string(Tape)},
      {"markvis 99", "WmSelectTape 0"},
      {"mount e", "WmMountCabinet E 0"},
  };
  for (const Case &C : Cases) {
    HANDLE First = startFirst(C.Arguments);
    ASSERT_TRUE(waitForRequests(1)) << C.Arguments;
    EXPECT_EQ(requests(), std::vector<std::string>{C.Request}) << C.Arguments;
    PostMessage(mainWindow(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(runToEnd(First)) << C.Arguments;
  }
}

TEST_F(ExplorerProgram, ASecondStartHandsItsRequestToTheRunningExplorerAndEnds) {
  startFirst("");
  ASSERT_TRUE(waitForRequests(1));
  struct Case {
    const char *Arguments;
    const char *Request;
  };
  const Case Cases[] = {
      {"123", "WmSelectTape 123"},
      {"123 456", "WmSelectTape 456"},
      {"", "WmSelectTape -3"},
      {"mount e", "WmMountCabinet E 0"},
      // The visual-tag code is not handed over.
      {"markvis 1234", "WmSelectTape -3"},
      {"ssfile 'C:\\Video\\0042-abc.mpg'", "WmSelectTape 42"},
      {"ssfile 'C:\\Video\\abc.mpg'", "WmSelectTape 0"},
  };
  size_t Seen = 1;
  for (const Case &C : Cases) {
    HANDLE Second = start(C.Arguments);
    ASSERT_TRUE(runToEnd(Second)) << C.Arguments;
    ASSERT_TRUE(waitForRequests(++Seen)) << C.Arguments;
    EXPECT_EQ(requests().back(), C.Request) << C.Arguments;
  }
  // Only one explorer ever ran.
  int Explorers = 0;
  EnumWindows(
      [](HWND Window, LPARAM Param) -> BOOL {
        if (GetProp(Window, "shelfview"))
          ++*reinterpret_cast<int *>(Param);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&Explorers));
  EXPECT_EQ(Explorers, 1);
}

TEST_F(ExplorerProgram, TheSettingsMountTheirRemovableDrives) {
  setSuiteText("Reelbrowse", "AutoMountDrive", "e,F, ,1g");
  startFirst("");
  ASSERT_TRUE(waitForRequests(3));
  EXPECT_EQ(requests(), (std::vector<std::string>{"WmSelectTape 0", "WmMountCabinet E 1", "WmMountCabinet F 1"}));
}

TEST_F(ExplorerProgram, AnotherTranscoderVersionIsRefused) {
  // The program beside its resource library, with a transcoder of another
  // interface version found first.
  const std::filesystem::path Folder = std::filesystem::path(rootHostPath()) / "prog";
  std::filesystem::create_directories(Folder);
  std::filesystem::copy_file(TAVISK_BIN_DIR "/shelfview", Folder / "shelfview");
  std::filesystem::copy_file(TAVISK_BIN_DIR "/shelfres.so", Folder / "shelfres.so");
  ::setenv("LD_LIBRARY_PATH", (std::string(SHELFVIEW_OLD_TRANSCODER_DIR) + ":" + TAVISK_BIN_DIR).c_str(), 1);
  HANDLE Explorer = start("123", (Folder / "shelfview").string());
  ::unsetenv("LD_LIBRARY_PATH");
  ASSERT_TRUE(runToEnd(Explorer));
  EXPECT_EQ(mainWindow(), nullptr);
  const std::vector<std::string> Shown = shownMessages();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_NE(Shown[0].find("does not match this program"), std::string::npos) << Shown[0];
}

TEST_F(ExplorerProgram, AStartInAnotherSessionIsRefused) {
  // A program of the suite runs in session 0; the explorer starts in 1.
  HANDLE OtherSession = CreateMutex(nullptr, FALSE, "Global\\VidmoraGlobalTicket");
  ASSERT_NE(OtherSession, nullptr);
  ::setenv("TAVISK_SESSION", "1", 1);
  HANDLE Explorer = start("");
  ::unsetenv("TAVISK_SESSION");
  ASSERT_TRUE(runToEnd(Explorer));
  CloseHandle(OtherSession);
  EXPECT_EQ(mainWindow(), nullptr);
  const std::vector<std::string> Shown = shownMessages();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_NE(Shown[0].find("another session"), std::string::npos) << Shown[0];
}

// The machine set-up names the explorer where the viewer looks for it.
TEST_F(ExplorerProgram, TheMachineNamesTheExplorersPath) {
  std::string Path;
  ASSERT_TRUE(ReadSuiteValue(2, Path));
  EXPECT_EQ(Path.substr(Path.size() - 10), "\\shelfview");
  EXPECT_NE(GetFileAttributes(Path.c_str()), INVALID_FILE_ATTRIBUTES);
}

// Without a channel table the area set-up runs first, and the explorer
// waits for it to end.
TEST_F(ExplorerProgram, WithoutAChannelTableTheAreaSetUpRunsFirst) {
  setSuiteText("", "ChannelDB", "");
  const std::string Marker = rootHostPath() + "/area-setup-ran";
  std::string Program = "Z:" + std::string(SHELFVIEW_AREASETUP_STANDIN);
  for (char &C : Program)
    if (C == '/')
      C = '\\';
  setSuiteText("AreaSetup", "ApplicationName", Program);
  ::setenv("SHELFVIEW_ARGS_REPORT", Marker.c_str(), 1);
  HANDLE First = startFirst("");
  ::unsetenv("SHELFVIEW_ARGS_REPORT");
  ASSERT_NE(mainWindow(), nullptr);
  // The stand-in had run to its end before the window came.
  EXPECT_TRUE(std::filesystem::exists(Marker));
  PostMessage(mainWindow(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(runToEnd(First));
}

} // namespace
} // namespace shelfview::test

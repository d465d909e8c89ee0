// The manager's log: nothing is written while the mode is off, and lines of
// two threads or two processes arrive whole.
#include "schedmgr/log_file.h"
#include "schedmgr/rec_signals.h"
#include "schedmgr/res_text.h"

#include "tools/testing/temp_machine_root.h"

#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace schedmgr {
namespace {

// CLogFile's mode is set through a static call and so outlives each log object. SetUp and TearDown
// both put it back to 0, so a test that wants lines must switch logging on itself and none
// inherits it from the test before.
class LogFileTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    // A fatal ASSERT in the base SetUp returns only from that function, so the failure has to be
    // asked for here before the machine root is used.
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(CreateDirectory("C:\\Manager", nullptr));
    // The folder named as the installation holds the lookup tables' data
    // files, as an installed one does: a manager process links the tables,
    // which refuse to load without them.
    for (const char *File : {"qualtab.tqi", "qualtab.mdi", "qualtab.str"})
      ASSERT_TRUE(CopyFile((installation().InstallFolder + "\\" + File).c_str(),
                           (std::string("C:\\Manager\\") + File).c_str(), FALSE))
          << File;
    setInstalledPath("C:\\Manager");
    CLogFile::SetLogMode(0);
  }
  void TearDown() override {
    CLogFile::SetLogMode(0);
    TempMachineRoot::TearDown();
  }

  // Creates the key when it is absent and otherwise opens it, so a test may call this again to
  // move the log's folder. Being static and void, it can use ASSERT, but a failure in it does not
  // stop the caller.
  static void setInstalledPath(const std::string &Folder) {
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &Key, nullptr),
              ERROR_SUCCESS);
    // The byte count of a REG_SZ includes the terminating zero: "C:\\Manager" has 10 characters
    // and is stored as 11 bytes.
    RegSetValueEx(Key, "InstalledPath", 0, REG_SZ, reinterpret_cast<const BYTE *>(Folder.c_str()),
                  DWORD(Folder.size() + 1));
    RegCloseKey(Key);
  }
  std::string logText() {
    // Sharing both read and write lets this open succeed while a writer still has the log open. A
    // log that cannot be opened reads as empty text.
    HANDLE File = CreateFile("C:\\Manager\\Rostrel.log", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE)
      return {};
    std::string Text(GetFileSize(File, nullptr), '\0');
    DWORD Read = 0;
    ReadFile(File, Text.data(), DWORD(Text.size()), &Read, nullptr);
    CloseHandle(File);
    // Read starts at 0, so a failed read gives an empty string instead of a buffer of zeros.
    Text.resize(Read);
    return Text;
  }
  // Every line: the time stamp, "<tag> <n> <300 tag letters>", CR LF.
  // Answers the number of lines of each tag, failing on any torn line.
  std::map<std::string, int> wholeLines(const std::string &Text) {
    // Only the length of this stamp matters: it is cut from the front of each line, so the format
    // must give every time the same width as time 0.
    const std::string Stamp = resTime(6012, 0);
    std::map<std::string, int> Count;
    size_t At = 0;
    while (At < Text.size()) {
      const size_t End = Text.find("\r\n", At);
      EXPECT_NE(End, std::string::npos) << "a line without its end";
      if (End == std::string::npos)
        break;
      std::istringstream Line(Text.substr(At + Stamp.size(), End - At - Stamp.size()));
      std::string Tag, Padding;
      int N = -1;
      Line >> Tag >> N >> Padding;
      // If two writers mixed within a line, its run of letters would have the wrong length or a
      // foreign letter. An empty tag is compared with 300 question marks, so a blank line fails
      // without Tag[0] being consulted.
      EXPECT_EQ(Padding, std::string(300, Tag.empty() ? '?' : Tag[0])) << Text.substr(At, End - At);
      ++Count[Tag];
      At = End + 2;
    }
    return Count;
  }
  // The caller owns both handles in the result and must close them. The command line is a writable
  // string because CreateProcess takes a non-const buffer.
  PROCESS_INFORMATION startPeer(const std::string &Args) {
    const std::string Program = std::string("Z:") + TAVISK_TEST_DIR + "/schedmgr_peer";
    std::string Line = "schedmgr_peer " + Args;
    STARTUPINFO Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Peer{};
    EXPECT_TRUE(CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup,
                              &Peer));
    return Peer;
  }
};

TEST_F(LogFileTest, ModeZeroWritesNoFile) {
  CLogFile Log;
  Log.LogText("nothing");
  Log.LogId(6072);
  Log.LogError(9003);
  EXPECT_EQ(GetFileAttributes("C:\\Manager\\Rostrel.log"), INVALID_FILE_ATTRIBUTES);
  // The same Log object made under mode 0 must write now, so the mode has to count at each call
  // and not at construction.
  CLogFile::SetLogMode(1);
  Log.LogError(9003);
  EXPECT_NE(logText().find(resFormat(6010, {int64_t(9003), int64_t(9003)}) + "\r\n"), std::string::npos);
}

// The start events' lines are fixed texts, not resource strings.
TEST_F(LogFileTest, StartEventsLogTheirFixedLines) {
  // The mode goes on before the events are made, because their creation lines are among those
  // expected below.
  CLogFile::SetLogMode(1);
  {
    CRecStartEvents Events;
    ASSERT_TRUE(Events.created());
    Events.set300();
    Events.set180();
    Events.reset180();
    Events.reset300();
    Events.setResumed();
  }
  const std::string Text = logText();
  for (const char *Line : {"●予約録画開始5分前のイベント作成\r\n", "●予約録画開始3分前のイベント作成\r\n",
                           "●ResumeCritical終了のイベント作成\r\n",
                           "●予約録画開始5分前のイベントをシグナル状態にしました\r\n",
                           "●予約録画開始3分前のイベントをシグナル状態にしました\r\n",
                           "●予約録画開始3分前のイベントを非シグナル状態にしました\r\n",
                           "●予約録画開始5分前のイベントを非シグナル状態にしました\r\n",
                           "●ResumeCritical終了のイベントをシグナル状態にしました\r\n"})
    EXPECT_NE(Text.find(Line), std::string::npos) << Line;
}

TEST_F(LogFileTest, OneSeparatorWithOrWithoutATrailingBackslash) {
  for (const char *Folder : {"C:\\Manager", "C:\\Manager\\"}) {
    setInstalledPath(Folder);
    EXPECT_EQ(CLogFile().path(), "C:\\Manager\\Rostrel.log") << Folder;
  }
}

TEST_F(LogFileTest, TwoThreadsWriteWholeLines) {
  CLogFile::SetLogMode(1);
  // Each thread has a CLogFile of its own, so whole lines depend on locking that works between
  // objects, not within one.
  auto write = [](const char *Tag) {
    CLogFile Log;
    for (int N = 0; N < 200; ++N)
      Log.LogText(std::string(Tag) + " " + std::to_string(N) + " " + std::string(300, Tag[0]));
  };
  std::thread A(write, "a"), B(write, "b");
  A.join();
  B.join();
  EXPECT_EQ(wholeLines(logText()), (std::map<std::string, int>{{"a", 200}, {"b", 200}}));
}

TEST_F(LogFileTest, TwoProcessesWriteWholeLines) {
  // Both peers are started before either is waited for, so that their writing can overlap.
  PROCESS_INFORMATION P = startPeer("log 200 p"), Q = startPeer("log 200 q");
  for (PROCESS_INFORMATION *Peer : {&P, &Q}) {
    ASSERT_EQ(WaitForSingleObject(Peer->hProcess, 60000), WAIT_OBJECT_0);
    // Starting from 1 makes a failed query of the exit code fail the check below.
    DWORD Code = 1;
    GetExitCodeProcess(Peer->hProcess, &Code);
    EXPECT_EQ(Code, 0u);
    CloseHandle(Peer->hThread);
    CloseHandle(Peer->hProcess);
  }
  EXPECT_EQ(wholeLines(logText()), (std::map<std::string, int>{{"p", 200}, {"q", 200}}));
}

} // namespace
} // namespace schedmgr

// The start-up's refusal rules and the manager's stop and restart, with
// real named objects and a stand-in manager that records how it was started.
#include "setup/areasetup/startup.h"

#include "setup/common/area_keys.h"
#include "setup/common/reg_values.h"
#include "setup/common/testing/suite_files.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/machine.h"
#include "tools/testing/temp_machine_root.h"

#include <string>
#include <vector>

namespace areasetup {
namespace {

const std::string Standin = tavisk::kernel::suitePathFromHostPath(MANAGER_STANDIN);

class Startup : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_FALSE(Standin.empty());
    // One program plays both the manager and the after-set-up program; the argument
    // /after-first-setup tells the two apart in the log.
    setSuite("ROSTRELPATH", Standin);
    setSuite("vdxsetuppath", "\"" + Standin + "\" /after-first-setup");
  }
  void TearDown() override {
    for (HANDLE H : Held)
      CloseHandle(H);
    // The process must be gone before the base class takes down the machine root it runs in. If
    // the exit event no longer exists, the wait alone remains, for 30 seconds at most.
    if (Manager) {
      // Let a manager that nobody asked to exit go, and wait for it.
      if (HANDLE Quit = OpenEvent(EVENT_MODIFY_STATE, FALSE, "TaviskManagerStandinExit")) {
        SetEvent(Quit);
        CloseHandle(Quit);
      }
      WaitForSingleObject(Manager, 30000);
      CloseHandle(Manager);
    }
    TempMachineRoot::TearDown();
  }

  static void setSuite(const char *Name, const std::string &Value) {
    areatables::RegKey K;
    ASSERT_TRUE(K.create(areatables::SuiteKey));
    ASSERT_TRUE(K.setString(Name, Value));
  }
  // Not a first set-up: a channel table exists.
  static void haveChannelTable() {
    // An empty file is enough, because the start-up's first set-up rule asks whether the table
    // exists.
    ASSERT_TRUE(areatables::testing::writeSuiteFile("C:\\CHANNEL.SDB", ""));
    setSuite("ChannelDB", "C:\\CHANNEL.SDB");
  }
  // The mutex is created unowned, since its existence under the name is what counts. The name
  // disappears when the last handle to it is closed.
  void hold(const char *Name) { Held.push_back(CreateMutex(nullptr, FALSE, Name)); }
  void runManager() {
    std::string Line = "\"" + Standin + "\" /serve";
    STARTUPINFO S{};
    S.cb = sizeof S;
    PROCESS_INFORMATION P{};
    ASSERT_TRUE(CreateProcess(Standin.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &S, &P));
    CloseHandle(P.hThread);
    // Stored before the wait below, so that TearDown can end the process even if the mutex does
    // not appear within 10 seconds.
    Manager = P.hProcess;
    for (int I = 0; I < 1000 && !namedObjectPresent("Kvl_R"); ++I)
      Sleep(10);
    ASSERT_TRUE(namedObjectPresent("Kvl_R"));
  }
  static void setRecording(DWORD Value) {
    HKEY K;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Corvane Corporation\\Tavisk\\Capgraph", 0, nullptr,
                             REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &K, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(K, "Recording Status", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Value), sizeof Value);
    RegCloseKey(K);
  }
  // The manager's log once it holds Lines lines (10 s at most).
  static std::vector<std::string> managerLog(size_t Lines) {
    std::vector<std::string> Out;
    for (int Try = 0; Try < 1000; ++Try) {
      // The whole file is read again on each try, so the lines of the previous try are dropped
      // first.
      Out.clear();
      std::string Text = areatables::testing::readSuiteFile("C:\\manager.log");
      // Counts lines that already end in a newline; a line still being written is left for the
      // next try. "serving\n" gives End = 7 and the entry "serving".
      for (size_t At = 0, End; (End = Text.find('\n', At)) != std::string::npos; At = End + 1)
        Out.push_back(Text.substr(At, End - At));
      // With Lines = 0 this returns on the first try, without waiting for anything to appear.
      if (Out.size() >= Lines)
        return Out;
      Sleep(10);
    }
    return Out;
  }

  std::vector<UINT> Shown;
  AreaSetupStartup::Notify Show = [this](UINT Id) { Shown.push_back(Id); };
  std::vector<HANDLE> Held;
  HANDLE Manager = nullptr;
};

TEST_F(Startup, RefusalRules) {
  struct Case {
    const char *What;
    int Region;
    bool FirstSetup, Viewer, ManagerRuns, Recording;
    bool Goes;
    std::vector<UINT> Messages;
  } Cases[] = {
      {"region 1, viewer running", 1, false, true, true, false, true, {}},
      {"region 81, viewer running", 81, false, true, false, false, true, {}},
      {"first set-up, viewer running", 49, true, true, true, true, true, {}},
      {"viewer running", 49, false, true, false, false, false, {MsgViewerRunning}},
      {"manager not running", 49, false, false, false, false, true, {MsgManagerNotStopped}},
      {"manager recording", 49, false, false, true, true, false, {MsgManagerRecording}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    Shown.clear();
    ASSERT_EQ(QualtabSetCountryCode(C.Region), 0);
    // ChannelDB is set in both branches because the registry carries over from case to case. A
    // path to a missing file is what makes a case a first set-up.
    if (!C.FirstSetup)
      haveChannelTable();
    else
      setSuite("ChannelDB", "C:\\NoSuch\\CHANNEL.SDB");
    if (C.Viewer)
      hold("tvdeck");
    // The mutex alone passes for a running manager here; no process is started.
    if (C.ManagerRuns)
      hold("Kvl_R");
    setRecording(C.Recording);
    AreaSetupStartup S(Show);
    EXPECT_EQ(S.begin(true), C.Goes);
    EXPECT_EQ(S.firstSetup(), C.FirstSetup);
    EXPECT_EQ(Shown, C.Messages);
    // Holds even where begin succeeds with the manager's mutex present: regions 1 and 81 and a
    // first set-up leave the manager alone.
    EXPECT_FALSE(S.managerStopped());
    for (HANDLE H : Held)
      CloseHandle(H);
    // The next case must not see this case's programs, and TearDown must not close the same
    // handles again.
    Held.clear();
  }
  EXPECT_EQ(managerLog(0), std::vector<std::string>{}) << "the manager was never started";
}

TEST_F(Startup, IdleManagerIsStoppedAndStartedAgainAfterTheMutexIsGone) {
  ASSERT_EQ(QualtabSetCountryCode(49), 0);
  haveChannelTable();
  runManager();
  {
    AreaSetupStartup S(Show);
    ASSERT_TRUE(S.begin(true));
    EXPECT_EQ(Shown, std::vector<UINT>{MsgManagerAskedToExit});
    EXPECT_TRUE(S.managerStopped());
    EXPECT_EQ(S.chooseWindow(49), SetupWindow::ScanWizard);
    S.finish();
    // Checked between finish and shutdown, so it is finish that gives up the program's own mutex.
    EXPECT_FALSE(namedObjectPresent("AREASETUP")) << "released before the restart";
    S.shutdown();
  }
  std::vector<std::string> Log = managerLog(4);
  ASSERT_EQ(Log.size(), 4u);
  // The log tells the sequence: the manager serving, a second run of it with /exit, then the
  // restart without arguments.
  EXPECT_EQ(Log[0], "serving");
  EXPECT_EQ(Log[1], "\"" + Standin + "\" /exit");
  EXPECT_EQ(Log[2], "\"" + Standin + "\"");
  EXPECT_EQ(Log[3], "started");
  EXPECT_EQ(Shown, std::vector<UINT>{MsgManagerAskedToExit}) << "no 4104";
}

TEST_F(Startup, FailedRestartIsReported) {
  ASSERT_EQ(QualtabSetCountryCode(49), 0);
  haveChannelTable();
  runManager();
  AreaSetupStartup S(Show);
  ASSERT_TRUE(S.begin(true));
  // Changed after the manager was stopped, so the restart in finish meets a path that does not
  // exist.
  setSuite("ROSTRELPATH", "C:\\Missing\\schedmgr.exe");
  S.finish();
  EXPECT_EQ(Shown, (std::vector<UINT>{MsgManagerAskedToExit, MsgManagerNotRestarted}));
}

TEST_F(Startup, FirstSetupStartsTheAfterSetupProgramEvenWhenCancelled) {
  setSuite("ChannelDB", "C:\\NoSuch\\CHANNEL.SDB");
  ASSERT_EQ(QualtabSetCountryCode(49), 0);
  // The viewer counts as running, which would end a normal set-up in region 49 but not a first
  // one.
  hold("tvdeck");
  AreaSetupStartup S(Show);
  ASSERT_TRUE(S.begin(true));
  EXPECT_TRUE(S.firstSetup());
  EXPECT_EQ(S.chooseWindow(49), SetupWindow::ScanWizard);
  // The wizard was cancelled: nothing to restart, the after-set-up program still runs.
  S.finish();
  S.shutdown();
  // The single line shows that the manager was not started as well, since begin had not stopped
  // one.
  EXPECT_EQ(managerLog(1), std::vector<std::string>{"\"" + Standin + "\" /after-first-setup"});
  EXPECT_TRUE(Shown.empty());
}

TEST_F(Startup, SecondInstanceAndOtherSessionEnd) {
  {
    AreaSetupStartup First(Show);
    ASSERT_TRUE(First.begin(true));
    AreaSetupStartup Second(Show);
    // First is still alive in this block and holds the name that marks a running instance, so
    // Second is turned away.
    EXPECT_FALSE(Second.begin(true));
    EXPECT_TRUE(Shown.empty()) << "a second instance ends silently";
  }
  AreaSetupStartup Other(Show);
  EXPECT_FALSE(Other.begin(false));
  EXPECT_EQ(Shown, std::vector<UINT>{MsgOtherSession});
}

// The outside event hook learns of the program once it is the only one and
// knows whether this is a first set-up, before the refusal rules may end
// it; a refused ticket or a second instance ends before the hook.
TEST_F(Startup, TheHookIsRegisteredBeforeTheRefusalRules) {
  ASSERT_EQ(QualtabSetCountryCode(49), 0);
  haveChannelTable();
  hold("tvdeck");
  // Recorded in the same list as the message ids, so the order of hook and messages can be
  // compared directly.
  static constexpr UINT Hooked = 0;
  auto Hook = [this] { Shown.push_back(Hooked); };

  AreaSetupStartup Other(Show);
  EXPECT_FALSE(Other.begin(false, Hook));
  EXPECT_EQ(Shown, std::vector<UINT>{MsgOtherSession});

  Shown.clear();
  {
    AreaSetupStartup Refused(Show);
    EXPECT_FALSE(Refused.begin(true, Hook));
    EXPECT_EQ(Shown, (std::vector<UINT>{Hooked, MsgViewerRunning}));
  }

  // A second instance beside a running one ends before the hook.
  Shown.clear();
  // With the viewer's mutex gone, First passes the viewer rule and gets as far as the warning that
  // no manager was running. Removing the handle from Held keeps TearDown from closing it twice.
  CloseHandle(Held.back());
  Held.pop_back();
  AreaSetupStartup First(Show);
  ASSERT_TRUE(First.begin(true, Hook));
  AreaSetupStartup Second(Show);
  EXPECT_FALSE(Second.begin(true, Hook));
  // Both entries come from First; Second adds neither a hook call nor a message.
  EXPECT_EQ(Shown, (std::vector<UINT>{Hooked, MsgManagerNotStopped}));
}

TEST_F(Startup, WindowByAutoScanAndRegion) {
  AreaSetupStartup S(Show);
  EXPECT_EQ(S.chooseWindow(1), SetupWindow::AreaDialog);
  EXPECT_EQ(S.chooseWindow(81), SetupWindow::AreaDialog);
  EXPECT_EQ(S.chooseWindow(44), SetupWindow::ScanWizard);
  areatables::RegKey K;
  ASSERT_TRUE(K.create(areatables::AreaSetupKey));
  ASSERT_TRUE(K.setDword("IsAutoScan", 1));
  // The same object now answers differently for region 81, so IsAutoScan is read at each call and
  // outweighs the region.
  EXPECT_EQ(S.chooseWindow(81), SetupWindow::ScanWizard);
}

} // namespace
} // namespace areasetup

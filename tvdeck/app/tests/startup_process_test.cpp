// The viewer as a process on a machine set up as tavisk-setup sets one up:
// the first start binds the real capture component, holds its mutexes and
// registers with the database; a second start hands its command to the
// running viewer and ends; each refusal says why and leaves no window.
#include "tvdeck/app/tests/deck_machine.h"

#include "tvdeck/app/command_line.h"
#include "tvdeck/capgraph/capgraph_binding.h"
#include "tvdeck/settings/viewer_settings.h"

#include "common/session_ticket.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/com/com.h"
#include "platform/shell/system_events.h"
#include "tools/setup/resident.h"
#include "tools/testing/library.h"
#include "tools/testing/pump.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using tvdeck::test::DeckMachine;

class DeckStartup : public DeckMachine {
protected:
  void TearDown() override {
    ::unsetenv("TAVISK_UI");
    ::unsetenv("TAVISK_SESSION");
    DeckMachine::TearDown();
  }
  static DWORD userDword(const char *Name, DWORD Missing) {
    HKEY Key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, tvdeck::ViewerKeyPath, 0, KEY_READ, &Key) != ERROR_SUCCESS)
      return Missing;
    DWORD Value = Missing, Size = sizeof Value, Type = 0;
    if (RegQueryValueEx(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size) != ERROR_SUCCESS)
      Value = Missing;
    RegCloseKey(Key);
    return Value;
  }
  static void setUserDword(const char *Name, DWORD Value) {
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, tvdeck::ViewerKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key,
                             nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(Key, Name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Value), sizeof Value);
    RegCloseKey(Key);
  }
  static std::string traceText() {
    HANDLE File = CreateFile(tvdeck::TraceFilePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE)
      return {};
    std::string Text(1 << 16, '\0');
    DWORD Read = 0;
    ReadFile(File, Text.data(), DWORD(Text.size()), &Read, nullptr);
    CloseHandle(File);
    Text.resize(Read);
    return Text;
  }
  // Whether the one message shown is string Id.
  static bool showsOnly(const std::vector<std::string> &Messages, UINT Id) {
    const std::string Want = text(Id);
    return Messages.size() == 1 && !Want.empty() && Messages[0].find(Want) != std::string::npos;
  }
};

TEST_F(DeckStartup, TheFirstViewerBindsTheComponentHoldsItsMutexesAndRegistersWithTheDatabase) {
  const pid_t Viewer = start({});
  const HWND Frame = viewerFrame(30000);
  ASSERT_NE(Frame, nullptr) << "no frame carries the property";
  DWORD Owner = 0;
  GetWindowThreadProcessId(Frame, &Owner);
  EXPECT_EQ(pid_t(Owner), Viewer);
  EXPECT_TRUE(messagesOf(Viewer).empty());

  for (const char *Name : {"tvdeck", "Global\\RidaZozuDudirur"}) {
    HANDLE Held = OpenMutex(SYNCHRONIZE, FALSE, Name);
    EXPECT_NE(Held, nullptr) << Name;
    if (Held)
      CloseHandle(Held);
  }

  // The capture component of the model knows the frame's view as the viewer's window.
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  {
    tvdeck::TraceWriter Trace;
    tvdeck::CapgraphBinding Component(Trace);
    ASSERT_TRUE(Component.bind());
    EXPECT_TRUE(Component.currentComponent());
    HWND Known = nullptr;
    EXPECT_EQ(Component.capgraph()->get_Hwnd(&Known, CAPGRAPH_CLIENT_VIEWER), S_OK);
    // The frame's view is the viewer's client window.
    EXPECT_EQ(Known, GetDlgItem(Frame, 0xE900));
    EXPECT_NE(Known, nullptr);
  }
  CoUninitialize();

  // And the database lists it among its clients.
  HWND Own = CreateWindowEx(0, "STATIC", "test client", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SetProp(Own, "Vidmora 1.0", reinterpret_cast<HANDLE>(1));
  ASSERT_EQ(KavoDBInitialize(Own, 10), 0u);
  bool Listed = false;
  HWND Client = nullptr;
  for (KavoFirstClient(Own, &Client); Client && !Listed; KavoNextClient(Own, &Client, Client))
    Listed = Client == Frame;
  EXPECT_TRUE(Listed);
  KavoDBClose(Own);
  DestroyWindow(Own);

  // Its first run wrote the settings' defaults.
  EXPECT_EQ(userDword("Tape ID", 0), 1u);
}

// The test plays the running viewer: it holds the viewer's mutex and a
// window with the property, and notes what reaches it.
TEST_F(DeckStartup, ASecondStartHandsItsCommandToTheRunningViewerAndEnds) {
  HANDLE Mutex = CreateMutex(nullptr, TRUE, "tvdeck");
  HWND Running = CreateWindowEx(0, "STATIC", "running viewer", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
  ASSERT_NE(Running, nullptr);
  SetProp(Running, "tvdeck", reinterpret_cast<HANDLE>(1));
  struct Case {
    std::vector<std::string> Arguments;
    bool Posts;
    WPARAM Code;
    LPARAM Tape;
    DWORD Offset;
  } Cases[] = {
      {{"play", "12", "3000"}, true, tvdeck::WM_PLAY_TAPE, 12, 3000},
      {{"PLAY", "12"}, true, tvdeck::WM_PLAY_TAPE, 12, 0},
      {{"rec", "7"}, true, tvdeck::WM_REC_TAPE, 7, 0},
      {{"play"}, false, 0, 0, 5},
      {{"play", "0"}, false, 0, 0, 5},
      {{"show", "12"}, false, 0, 0, 5},
  };
  for (const Case &C : Cases) {
    std::string Line;
    for (const std::string &A : C.Arguments)
      Line += A + " ";
    SCOPED_TRACE(Line);
    setUserDword("Last Play OffSet", 5);
    const Run Second = run(C.Arguments);
    ASSERT_TRUE(Second.Ended) << "the second viewer did not end";
    EXPECT_TRUE(Second.Messages.empty());
    std::vector<std::pair<WPARAM, LPARAM>> Seen;
    tavisk::testing::pumpUntil(
        C.Posts ? 5000 : 300, [&] { return !Seen.empty(); },
        [&](MSG &Msg) {
          if (Msg.hwnd != Running || Msg.message != tvdeck::WM_SECOND_INSTANCE_COMMAND)
            return false;
          Seen.emplace_back(Msg.wParam, Msg.lParam);
          return true;
        });
    if (C.Posts)
      EXPECT_EQ(Seen, (std::vector<std::pair<WPARAM, LPARAM>>{{C.Code, C.Tape}}));
    else
      EXPECT_TRUE(Seen.empty());
    EXPECT_EQ(userDword("Last Play OffSet", 0xFFFF), C.Offset);
  }
  DestroyWindow(Running);
  CloseHandle(Mutex);
}

// Both viewers real: the second's command reaches the first's frame, which
// notes it in the trace beside the second's own line.
TEST_F(DeckStartup, ARealSecondViewerReachesTheFirstAndLeavesNoFrameOfItsOwn) {
  setUserDword("Trace Enable", 0);
  start({});
  const HWND Frame = viewerFrame(30000);
  ASSERT_NE(Frame, nullptr);
  const Run Second = run({"play", "12", "3000"});
  ASSERT_TRUE(Second.Ended);
  EXPECT_TRUE(Second.Messages.empty());
  ASSERT_TRUE(tavisk::testing::pumpUntil(5000, [] {
    return traceText().find("OnSecondInstanceCommand(0x465, 12)") != std::string::npos;
  })) << traceText();
  // The start offset the second start left in the settings is taken (and
  // cleared) by the running viewer's frame.
  ASSERT_TRUE(tavisk::testing::pumpUntil(5000, [] { return traceText().find("start offset 3000\n") != std::string::npos; }))
      << traceText();
  EXPECT_EQ(userDword("Last Play OffSet", 1), 0u);
  const std::string Trace = traceText();
  EXPECT_NE(Trace.find(":ZQR:play 12 3000\n"), std::string::npos) << Trace;
  EXPECT_NE(Trace.find(":ZQR:多重起動の禁止\n"), std::string::npos) << Trace;
  int Frames = 0;
  for (HWND W = GetTopWindow(nullptr); W; W = GetWindow(W, GW_HWNDNEXT))
    Frames += GetProp(W, "tvdeck") ? 1 : 0;
  EXPECT_EQ(Frames, 1);
}

TEST_F(DeckStartup, EachRefusalSaysWhyAndLeavesNoWindow) {
  // Started in session 1 while the suite runs in session 0.
  {
    CSrvTicket Suite;
    ASSERT_TRUE(Suite.Granted());
    ::setenv("TAVISK_SESSION", "1", 1);
    const Run Refused = run({});
    ::unsetenv("TAVISK_SESSION");
    ASSERT_TRUE(Refused.Ended);
    EXPECT_TRUE(showsOnly(Refused.Messages, 63510)) << testing::PrintToString(Refused.Messages);
  }
  // The maker's DVD program runs.
  {
    HANDLE Dvd = CreateMutex(nullptr, FALSE, "Global\\GlobalBLDVDMutex");
    const Run Refused = run({});
    CloseHandle(Dvd);
    ASSERT_TRUE(Refused.Ended);
    EXPECT_TRUE(showsOnly(Refused.Messages, 63511)) << testing::PrintToString(Refused.Messages);
  }
  // The area set-up runs, outside region 81.
  {
    HANDLE Setup = CreateMutex(nullptr, FALSE, "AREASETUP");
    const Run Refused = run({});
    CloseHandle(Setup);
    ASSERT_TRUE(Refused.Ended);
    EXPECT_TRUE(showsOnly(Refused.Messages, 63535)) << testing::PrintToString(Refused.Messages);
  }
  EXPECT_EQ(viewerFrame(), nullptr);
  HANDLE Viewer = OpenMutex(SYNCHRONIZE, FALSE, "tvdeck");
  EXPECT_EQ(Viewer, nullptr) << "a refused viewer let go of its mutex";
  if (Viewer)
    CloseHandle(Viewer);
}

TEST_F(DeckStartup, InRegion81ARunningAreaSetupDoesNotStopTheViewer) {
  ASSERT_NO_FATAL_FAILURE(setRegion(81));
  HANDLE Setup = CreateMutex(nullptr, FALSE, "AREASETUP");
  const pid_t Viewer = start({});
  EXPECT_NE(viewerFrame(30000), nullptr);
  CloseHandle(Setup);
  EXPECT_TRUE(messagesOf(Viewer).empty());
}

// A model that names no component, or one the viewer does not know, ends
// the viewer quietly before any window.
TEST_F(DeckStartup, AMissingOrUnknownComponentClassEndsQuietlyWithCode0) {
  for (const char *Class : {"", "01234567-89ab-cdef-0123-456789abcdef"}) {
    SCOPED_TRACE(Class);
    ASSERT_NO_FATAL_FAILURE(setModelClass(Class));
    const Run Ended = run({});
    ASSERT_TRUE(Ended.Ended);
    EXPECT_EQ(Ended.ExitCode, 0);
    EXPECT_TRUE(Ended.Messages.empty()) << testing::PrintToString(Ended.Messages);
  }
  EXPECT_EQ(viewerFrame(), nullptr);
}

// A machine without a channel table: the viewer runs the real area set-up
// first, and starts when the person has chosen the area.
TEST_F(DeckStartup, WithoutAChannelTableTheAreaSetUpRunsFirst) {
  ASSERT_NO_FATAL_FAILURE(forgetChannelTable());
  ::setenv("TAVISK_UI", "driven", 1);
  const pid_t Viewer = start({});
  HWND Dialog = nullptr;
  for (int Tries = 0; Tries < 600 && !(Dialog = FindWindow("#32770", "TV Area")); ++Tries)
    Sleep(50);
  ASSERT_NE(Dialog, nullptr) << "the area dialog did not show";
  EXPECT_EQ(viewerFrame(), nullptr) << "the viewer waits for the set-up";
  PostMessage(Dialog, WM_COMMAND, MAKEWPARAM(4108, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(Dialog, 4108)));
  PostMessage(Dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(Dialog, IDOK)));
  EXPECT_NE(viewerFrame(30000), nullptr);
  HKEY Suite = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, KEY_READ, &Suite),
            ERROR_SUCCESS);
  char Table[MAX_PATH] = "";
  DWORD Size = sizeof Table;
  RegQueryValueEx(Suite, "ChannelDB", nullptr, nullptr, reinterpret_cast<BYTE *>(Table), &Size);
  RegCloseKey(Suite);
  EXPECT_NE(GetFileAttributes(Table), INVALID_FILE_ATTRIBUTES) << Table;
  EXPECT_TRUE(messagesOf(Viewer).empty());
}

// The manager through the real component: started once when it does not run,
// not at all when it does.
TEST_F(DeckStartup, TheManagerIsStartedOnceAndNotWhileItRuns) {
  std::string Error;
  ASSERT_TRUE(tavisk::setup::registerResidentPrograms(installation(), &Error)) << Error;
  HKEY Suite = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, KEY_ALL_ACCESS, &Suite),
            ERROR_SUCCESS);
  // The manager would start the network server too; this test wants the manager only.
  RegDeleteValue(Suite, "VidmoraServerPath");
  RegCloseKey(Suite);
  auto managers = [] {
    std::vector<HWND> Found;
    for (HWND W = nullptr; (W = FindWindowEx(nullptr, W, nullptr, "Rostrel"));)
      Found.push_back(W);
    return Found;
  };
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  std::vector<pid_t> Managers;
  {
    tvdeck::TraceWriter Trace;
    tvdeck::CapgraphBinding Component(Trace);
    ASSERT_TRUE(Component.bind());
    std::vector<UINT> Shown;
    auto box = [&](UINT Id, UINT) {
      Shown.push_back(Id);
      return IDOK;
    };
    EXPECT_TRUE(Component.startSchedmgr(box));
    // Waited for until it waits for its user: its window is there as soon as
    // the call returns. Its recording half registers later, from a timer.
    EXPECT_EQ(managers().size(), 1u) << "returned before the manager was up";
    // Running once its recording half has registered with the component.
    HWND Recorder = nullptr;
    EXPECT_TRUE(tavisk::testing::pumpUntil(30000, [&] {
      Recorder = nullptr;
      return Component.capgraph()->get_Hwnd(&Recorder, CAPGRAPH_CLIENT_RECORDER) == S_OK && Recorder;
    })) << "the manager did not come up";
    EXPECT_EQ(managers().size(), 1u);
    EXPECT_TRUE(Component.startSchedmgr(box));
    tavisk::testing::pumpUntil(1000, [] { return false; });
    EXPECT_EQ(managers().size(), 1u) << "a second manager was started";
    EXPECT_TRUE(Shown.empty());
    for (HWND W : managers()) {
      DWORD Pid = 0;
      GetWindowThreadProcessId(W, &Pid);
      Managers.push_back(pid_t(Pid));
    }
  }
  CoUninitialize();
  for (pid_t Pid : Managers) {
    ::kill(Pid, SIGKILL);
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
  }
}

} // namespace

namespace {

// A suspend query is refused whatever the viewer does and the user is told;
// every other power event is let through. Without a display the message box
// does not stay on screen, so each query shows it.
TEST_F(DeckStartup, SuspendQueriesAreRefusedAndOtherPowerEventsAllowed) {
  setUserDword("Trace Enable", 0); // 0 turns the trace on
  const pid_t Viewer = start({});
  const HWND Frame = viewerFrame(30000);
  ASSERT_NE(Frame, nullptr);
  EXPECT_EQ(SendMessage(Frame, WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0), LRESULT(BROADCAST_QUERY_DENY));
  for (const WPARAM Event : {WPARAM(PBT_APMQUERYSUSPENDFAILED), WPARAM(PBT_APMSUSPEND), WPARAM(PBT_APMRESUMESUSPEND),
                             WPARAM(PBT_APMBATTERYLOW), WPARAM(PBT_APMPOWERSTATUSCHANGE), WPARAM(PBT_APMRESUMEAUTOMATIC),
                             WPARAM(0x77)})
    EXPECT_EQ(SendMessage(Frame, WM_POWERBROADCAST, Event, 0), TRUE) << Event;
  EXPECT_TRUE(tavisk::testing::pumpUntil(10000, [&] { return traceText().find("UnKnow Value!") != std::string::npos; }))
      << traceText();
  EXPECT_TRUE(showsOnly(messagesOf(Viewer), 62028)) << testing::PrintToString(messagesOf(Viewer));
  EXPECT_TRUE(IsWindow(Frame)) << "the frame stays";
}

// The console session's notices as the frame passes them to the view: lock
// and unlock give TV up and take it back; an unlock while the console is
// away passes nothing, and the console's return then brings TV back.
TEST_F(DeckStartup, SessionNoticesReachTheViewThroughTheFrame) {
  setUserDword("Trace Enable", 0); // 0 turns the trace on
  const pid_t Viewer = start({});
  const HWND Frame = viewerFrame(30000);
  ASSERT_NE(Frame, nullptr);
  auto count = [](const char *What) {
    const std::string Text = traceText();
    int N = 0;
    for (size_t At = Text.find(What); At != std::string::npos; At = Text.find(What, At + 1))
      ++N;
    return N;
  };
  const char *Lost = "[OnSessionConnectionChanged] START! (w=0";
  const char *Back = "[OnSessionConnectionChanged] START! (w=1";
  struct Step {
    WPARAM Event;
    int Lost, Back; // what the view has seen after the step
  } Steps[] = {
      {WTS_SESSION_LOCK, 1, 0},       {WTS_SESSION_UNLOCK, 1, 1}, {WTS_CONSOLE_DISCONNECT, 1, 1},
      {WTS_SESSION_LOCK, 2, 1},       {WTS_SESSION_UNLOCK, 2, 1}, {WTS_REMOTE_CONNECT, 2, 1},
      {WTS_CONSOLE_CONNECT, 2, 2},
  };
  for (const Step &S : Steps) {
    SendMessage(Frame, WM_WTSSESSION_CHANGE, S.Event, 1);
    EXPECT_TRUE(tavisk::testing::pumpUntil(10000, [&] { return count(Lost) == S.Lost && count(Back) == S.Back; }))
        << "after event " << S.Event << ": " << count(Lost) << " " << count(Back);
  }
  // Nothing late from the unlock while the console was away.
  tavisk::testing::pumpUntil(500, [] { return false; });
  EXPECT_EQ(count(Back), 2);
  EXPECT_TRUE(messagesOf(Viewer).empty()) << testing::PrintToString(messagesOf(Viewer));
}

// The application's commands as the menu sends them: the default recording
// quality is asked of the database (its answer in the trace), exit closes
// the viewer.
TEST_F(DeckStartup, TheQualityCommandsAskTheDatabaseAndExitEndsTheViewer) {
  setUserDword("Trace Enable", 0);
  const pid_t Viewer = start({});
  const HWND Frame = viewerFrame(30000);
  ASSERT_NE(Frame, nullptr);
  for (const auto &[Command, Asked] : {std::pair<WPARAM, const char *>{32807, "KavoSetTapeStandardInfo(18)\n"},
                                       {32806, "KavoSetTapeStandardInfo(17)\n"}}) {
    PostMessage(Frame, WM_COMMAND, Command, 0);
    EXPECT_TRUE(tavisk::testing::pumpUntil(10000, [&] { return traceText().find(Asked) != std::string::npos; }))
        << Command << ": " << traceText();
  }

  PostMessage(Frame, WM_COMMAND, 57665, 0);
  int Status = -1;
  EXPECT_TRUE(tavisk::testing::pumpUntil(10000, [&] { return ::waitpid(Viewer, &Status, WNOHANG) == Viewer; }))
      << "exit left the viewer running";
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  EXPECT_TRUE(messagesOf(Viewer).empty());
}

} // namespace

namespace {

// COM that cannot start ends the viewer quietly; OLE that cannot start is
// said and the start goes on.
TEST_F(DeckStartup, WithoutComTheViewerEndsQuietlyWithoutOleItSaysSoAndRuns) {
  ::setenv("TAVISK_COM_FAULT", "CoInitialize", 1);
  const Run NoCom = run({});
  ::setenv("TAVISK_COM_FAULT", "OleInitialize", 1);
  const pid_t NoOle = start({});
  const HWND Frame = viewerFrame(30000);
  ::unsetenv("TAVISK_COM_FAULT");
  ASSERT_TRUE(NoCom.Ended);
  EXPECT_EQ(NoCom.ExitCode, 0);
  EXPECT_TRUE(NoCom.Messages.empty()) << testing::PrintToString(NoCom.Messages);
  EXPECT_NE(Frame, nullptr) << "the start did not go on";
  EXPECT_TRUE(showsOnly(messagesOf(NoOle), 666)) << testing::PrintToString(messagesOf(NoOle));
}

// A second start restores the running viewer when it is minimised.
TEST_F(DeckStartup, ASecondStartRestoresAMinimisedViewer) {
  start({});
  const HWND Frame = viewerFrame(30000);
  ASSERT_NE(Frame, nullptr);
  ShowWindow(Frame, SW_MINIMIZE);
  ASSERT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return IsIconic(Frame) != FALSE; }));
  const Run Second = run({"play", "12"});
  ASSERT_TRUE(Second.Ended);
  EXPECT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return IsIconic(Frame) == FALSE; }))
      << "the running viewer stayed minimised";
}

// The end of the session is let through while TV is shown; a refusal says
// why, by the component's kind.
TEST_F(DeckStartup, TheSessionMayEndWhileTVIsShownAndARefusalSaysWhy) {
  const pid_t Viewer = start({});
  const HWND Frame = viewerFrame(30000);
  ASSERT_NE(Frame, nullptr);
  EXPECT_EQ(SendMessage(Frame, WM_QUERYENDSESSION, 0, 0), TRUE);
  tavisk::testing::pumpUntil(500, [] { return false; });
  EXPECT_TRUE(messagesOf(Viewer).empty()) << testing::PrintToString(messagesOf(Viewer));
  PostMessage(Frame, 0x481, 0, 0);
  EXPECT_TRUE(tavisk::testing::pumpUntil(10000, [&] { return !messagesOf(Viewer).empty(); }));
  EXPECT_TRUE(showsOnly(messagesOf(Viewer), 62046)) << testing::PrintToString(messagesOf(Viewer));
  PostMessage(Frame, 0x481, 1, 0);
  EXPECT_TRUE(tavisk::testing::pumpUntil(10000, [&] { return messagesOf(Viewer).size() == 2; }));
  const std::vector<std::string> Shown = messagesOf(Viewer);
  ASSERT_EQ(Shown.size(), 2u);
  EXPECT_NE(Shown[1].find(text(63534)), std::string::npos) << Shown[1];
}

// The remote driver's path has a blank in it: the viewer starts that program,
// never the program the path's first word would name.
TEST_F(DeckStartup, TheRemoteDriverIsStartedByItsWholePath) {
  const std::string Root = rootHostPath();
  const std::string Folder = Root + "/ir remote";
  ASSERT_EQ(::mkdir(Folder.c_str(), 0755), 0);
  auto script = [](const std::string &Path, const std::string &Marker) {
    std::ofstream(Path) << "#!/bin/sh\ntouch '" << Marker << "'\n";
    ASSERT_EQ(::chmod(Path.c_str(), 0755), 0);
  };
  script(Folder + "/driver", Folder + "/started");
  script(Root + "/ir", Root + "/wrong program");
  HKEY Suite = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, KEY_ALL_ACCESS, &Suite),
            ERROR_SUCCESS);
  const std::string Value = "Z:" + Folder + "/driver";
  RegSetValueEx(Suite, "IrremotePath", 0, REG_SZ, reinterpret_cast<const BYTE *>(Value.c_str()), DWORD(Value.size() + 1));
  RegCloseKey(Suite);
  const pid_t Viewer = start({});
  ASSERT_NE(viewerFrame(30000), nullptr);
  struct stat Info {};
  EXPECT_TRUE(tavisk::testing::pumpUntil(10000, [&] { return ::stat((Folder + "/started").c_str(), &Info) == 0; }));
  EXPECT_NE(::stat((Root + "/wrong program").c_str(), &Info), 0);
  EXPECT_TRUE(messagesOf(Viewer).empty());
}

// A program folder without the resource library: the viewer still starts.
TEST_F(DeckStartup, AMissingResourceLibraryDoesNotStopTheStart) {
  const std::string Folder = rootHostPath() + "/alone";
  ASSERT_EQ(::mkdir(Folder.c_str(), 0755), 0);
  std::ifstream In(std::string(TAVISK_BIN_DIR) + "/tvdeck", std::ios::binary);
  std::ofstream(Folder + "/tvdeck", std::ios::binary) << In.rdbuf();
  ASSERT_EQ(::chmod((Folder + "/tvdeck").c_str(), 0755), 0);
  // Its libraries from the build, as the copy has none beside it.
  ::setenv("LD_LIBRARY_PATH", TAVISK_BIN_DIR, 1);
  const pid_t Viewer = startProgram(Folder + "/tvdeck", {});
  ::unsetenv("LD_LIBRARY_PATH");
  EXPECT_NE(viewerFrame(30000), nullptr);
  EXPECT_TRUE(messagesOf(Viewer).empty());
}

} // namespace

namespace {

// The frame takes its place from "Window Pos": the stored corner with the
// frame's own size (a stored right and bottom are not used); a text that is
// not ten numbers leaves the place to the system.
TEST_F(DeckStartup, TheFrameTakesItsSavedCornerAndTheSystemsPlaceForACorruptText) {
  struct Case {
    const char *Saved;
    bool Read;
    POINT Want;
  } Cases[] = {
      {"0:1:-1:-1:-1:-1:10:20:656:601", true, {10, 20}},
      {"0:1:-1:-1:-1:-1:30:50:5:5", true, {30, 50}},
      {"0:1:-1:-1:-1:-1:795:166:149", false, {}},
      {"\x01\x02garbage", false, {}},
  };
  setUserDword("Tape ID", 1); // the key exists: what it holds is read
  SIZE FrameSize{};
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Saved);
    HKEY Key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, tvdeck::ViewerKeyPath, 0, KEY_ALL_ACCESS, &Key), ERROR_SUCCESS);
    RegSetValueEx(Key, "Window Pos", 0, REG_SZ, reinterpret_cast<const BYTE *>(C.Saved),
                  DWORD(std::strlen(C.Saved) + 1));
    RegCloseKey(Key);
    const pid_t Viewer = start({});
    const HWND Frame = viewerFrame(30000);
    ASSERT_NE(Frame, nullptr);
    RECT Placed{};
    GetWindowRect(Frame, &Placed);
    if (C.Read) {
      EXPECT_EQ(Placed.left, C.Want.x);
      EXPECT_EQ(Placed.top, C.Want.y);
    } else {
      // Not the stored corner, nor the default text's.
      EXPECT_FALSE(Placed.left == 795 && Placed.top == 166);
      EXPECT_FALSE(Placed.left == 149 && Placed.top == 166);
    }
    // The frame's size is its own in every case.
    if (!FrameSize.cx)
      FrameSize = SIZE{Placed.right - Placed.left, Placed.bottom - Placed.top};
    EXPECT_EQ(Placed.right - Placed.left, FrameSize.cx);
    EXPECT_EQ(Placed.bottom - Placed.top, FrameSize.cy);
    end(Viewer);
    ASSERT_TRUE(tavisk::testing::pumpUntil(5000, [] { return viewerFrame() == nullptr; }));
  }
}

} // namespace

namespace {

// The older capture component: the manager must run (or be started) and the
// component must pass its status check before the viewer shows.
class OlderDeckStartup : public DeckStartup {
protected:
  void SetUp() override {
    DeckStartup::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_NO_FATAL_FAILURE(setModelClass("9eb4c952-f3c3-4d43-ab04-e5249cd3a8ba"));
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, "CLSID\\{9EB4C952-F3C3-4D43-AB04-E5249CD3A8BA}\\InprocServer32", 0,
                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr),
              ERROR_SUCCESS);
    const std::string Module = std::string("Z:") + OLDER_STANDIN;
    RegSetValueEx(Key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(Module.c_str()), DWORD(Module.size() + 1));
    RegCloseKey(Key);
  }
  void TearDown() override {
    ::unsetenv("TAVISK_OLDER_STANDIN");
    DeckStartup::TearDown();
  }
};

TEST_F(OlderDeckStartup, WithTheManagerRunningAndTheHardwareAnsweringTheViewerShows) {
  HANDLE Manager = CreateMutex(nullptr, FALSE, "Kvl_R");
  ::setenv("TAVISK_OLDER_STANDIN", "status=0x111;value10=1", 1);
  const pid_t Viewer = start({});
  EXPECT_NE(viewerFrame(30000), nullptr);
  CloseHandle(Manager);
  EXPECT_TRUE(messagesOf(Viewer).empty()) << testing::PrintToString(messagesOf(Viewer));
}

TEST_F(OlderDeckStartup, EachFailedCheckSaysWhyAndEndsTheViewer) {
  // No manager runs and none is installed.
  const Run NoManager = run({});
  ASSERT_TRUE(NoManager.Ended);
  EXPECT_TRUE(showsOnly(NoManager.Messages, 63529)) << testing::PrintToString(NoManager.Messages);

  // The manager runs and records; the hardware does not answer.
  HANDLE Manager = CreateMutex(nullptr, FALSE, "Kvl_R");
  ::setenv("TAVISK_OLDER_STANDIN", "status=0x111;value10=0", 1);
  const Run Refused = run({});
  ASSERT_TRUE(Refused.Ended);
  EXPECT_TRUE(showsOnly(Refused.Messages, 63526)) << testing::PrintToString(Refused.Messages);

  // A timer recording starts soon: the viewer shows without asking the hardware.
  ::setenv("TAVISK_OLDER_STANDIN", "status=0x100;value10=0", 1);
  const pid_t Viewer = start({});
  EXPECT_NE(viewerFrame(30000), nullptr) << runs(Viewer) << testing::PrintToString(messagesOf(Viewer));
  CloseHandle(Manager);
  EXPECT_TRUE(messagesOf(Viewer).empty()) << testing::PrintToString(messagesOf(Viewer));
}

} // namespace

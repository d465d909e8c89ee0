// The player as a process on a machine set up as tavisk-setup sets one up:
// the first start holds the player's mutex and marks its frame; a second
// start hands its request to the running player and ends without a word;
// the profile lets two run; a program folder without a file the player
// needs, or with a component file that refuses to register, ends the start
// with its message and no window.
#include "roamview/app/player_messages.h"
#include "common/netline/testing/scripted_server.h"
#include "common/secret_digest.h"
#include "platform/shell/system_events.h"

#include "netsrcfilt/clip_source.h"
#include "platform/com/com.h"
#include "platform/kernel/kernel.h"
#include "platform/user/render.h"
#include "platform/user/user.h"
#include "tools/testing/temp_machine_root.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr const char *PlayerProperty = "NimbelPlayer Mutex Ticket";
constexpr const char *SettingsKey = "Software\\Corvane Corporation\\Tavisk\\NimbelPlayer\\Settings";

class PlayerStartup : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    if (HasFatalFailure())
      return;
    ::setenv("TAVISK_DISPLAY", "none", 1);
  }
  void TearDown() override {
    ::unsetenv("TAVISK_UI");
    for (pid_t Pid : Started)
      end(Pid);
    if (Me) {
      KavoDBClose(Me);
      DestroyWindow(Me);
    }
    TempMachineRoot::TearDown();
  }

  struct Run {
    bool Ended = false;
    std::vector<std::string> Messages;
  };

  pid_t start(const std::vector<std::string> &Arguments, const std::string &Program = program()) {
    std::vector<char *> Argv{const_cast<char *>(Program.c_str())};
    for (const std::string &A : Arguments)
      Argv.push_back(const_cast<char *>(A.c_str()));
    Argv.push_back(nullptr);
    const std::string Errors = rootHostPath() + "/player-" + std::to_string(ErrorFiles.size()) + ".err";
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 2, Errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t Pid = 0;
    const int Failed = posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    EXPECT_EQ(Failed, 0) << Program;
    Started.push_back(Pid);
    ErrorFiles[Pid] = Errors;
    return Pid;
  }

  // Starts the program and waits up to 30 s of real time for its end.
  Run run(const std::vector<std::string> &Arguments, const std::string &Program = program()) {
    Run Result;
    const pid_t Pid = start(Arguments, Program);
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int Status = 0;
    while (!Result.Ended && std::chrono::steady_clock::now() < Deadline) {
      Result.Ended = ::waitpid(Pid, &Status, WNOHANG) == Pid;
      if (!Result.Ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Result.Messages = messagesOf(Pid);
    if (Result.Ended)
      std::erase(Started, Pid);
    return Result;
  }

  std::vector<std::string> messagesOf(pid_t Pid) {
    std::vector<std::string> Texts;
    std::ifstream In(ErrorFiles[Pid]);
    const std::string Mark = "[message box] ";
    for (std::string Line; std::getline(In, Line);)
      if (Line.rfind(Mark, 0) == 0)
        Texts.push_back(Line.substr(Mark.size()));
    return Texts;
  }

  void end(pid_t Pid) {
    int Status = 0;
    if (::waitpid(Pid, &Status, WNOHANG) != 0)
      return;
    ::kill(Pid, SIGKILL);
    ::waitpid(Pid, &Status, 0);
  }

  static std::string program() { return std::string(TAVISK_BIN_DIR) + "/roamview"; }

  // Top-level windows carrying the player's property, waited for up to Ms
  // of real time until there are Count of them.
  static std::vector<HWND> playerFrames(size_t Count, int Ms) {
    std::vector<HWND> Frames;
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    do {
      Frames.clear();
      for (HWND W = GetTopWindow(nullptr); W; W = GetWindow(W, GW_HWNDNEXT))
        if (GetProp(W, PlayerProperty))
          Frames.push_back(W);
      if (Frames.size() >= Count)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    } while (std::chrono::steady_clock::now() < Deadline);
    return Frames;
  }

  static int windowsOf(pid_t Pid) {
    int Count = 0;
    for (HWND W = GetTopWindow(nullptr); W; W = GetWindow(W, GW_HWNDNEXT)) {
      DWORD Owner = 0;
      GetWindowThreadProcessId(W, &Owner);
      Count += pid_t(Owner) == Pid;
    }
    return Count;
  }

  // The window as a PNG in the machine root, and in ROAMVIEW_PNG_DIR when
  // that is set (to look at it).
  bool render(HWND Window, const std::string &Name) {
    bool Written = tavisk::ui::renderWindowToPng(Window, rootHostPath() + "/" + Name);
    if (const char *Keep = std::getenv("ROAMVIEW_PNG_DIR"))
      Written = tavisk::ui::renderWindowToPng(Window, std::string(Keep) + "/" + Name) && Written;
    return Written;
  }

  static std::string titleOf(HWND Window) {
    char Text[256] = "";
    GetWindowText(Window, Text, sizeof Text);
    return Text;
  }

  static bool waitFor(int Ms, const std::function<bool()> &Done) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    while (!Done()) {
      if (std::chrono::steady_clock::now() >= Deadline)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return true;
  }

  static std::string text(UINT Id) {
    HMODULE Resources = LoadLibrary((std::string("Z:") + TAVISK_BIN_DIR + "/roamviewres.dll").c_str());
    char Text[1024] = "";
    if (Resources) {
      LoadString(Resources, Id, Text, sizeof Text);
      FreeLibrary(Resources);
    }
    return Text;
  }

  static bool showsOnly(const std::vector<std::string> &Messages, UINT Id) {
    const std::string Want = text(Id).substr(0, 40);
    return Messages.size() == 1 && !Want.empty() && Messages[0].find(Want) != std::string::npos;
  }

  static void setSetting(const char *Name, const std::string &Text) {
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Text.c_str()), DWORD(Text.size() + 1));
    RegCloseKey(Key);
  }
  static void setSetting(const char *Name, DWORD Value) {
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(Key, Name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Value), sizeof Value);
    RegCloseKey(Key);
  }

  static void setPlayers(DWORD Value) {
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(Key, "NimbelPlayers", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Value), sizeof Value);
    RegCloseKey(Key);
  }

  // A finished MPEG-2 capsule in the database holding the source filter's
  // built-in clip; its ID.
  unsigned makeCapsule(const char *Name) {
    if (!Me) {
      WNDCLASS Class{};
      Class.lpfnWndProc = DefWindowProc;
      Class.lpszClassName = "PlayerStartupTest";
      RegisterClass(&Class);
      Me = CreateWindowEx(0, "PlayerStartupTest", "test", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
      SetProp(Me, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
      EXPECT_EQ(KavoDBInitialize(Me, 0), 0u);
    }
    std::vector<uint8_t> Clip;
    for (const netsrc::ClipPiece *P = netsrc::BuiltInClipPieces; P->Bytes; ++P)
      Clip.insert(Clip.end(), P->Bytes, P->Bytes + P->Length);
    DWORD Id = 0;
    EXPECT_EQ(KavoCreateTape(Me, &Id, Name, 1, "tests", 0, 2), 0u);
    TapeInfo *Tape = nullptr;
    EXPECT_EQ(KavoOpenTape(Me, &Tape, Id, 1), 0u);
    ULONGLONG Written = 0;
    EXPECT_EQ(KavoWriteMovieData(Me, Clip.data(), DWORD(Clip.size()), 0, &Written, Tape), 0u);
    EXPECT_EQ(KavoCloseTape(Me, Tape), 0u);
    return Id;
  }

  // A program folder in the machine root holding a copy of the program and
  // of the build's files named in Files (host file names), each copied
  // under the name after '='.
  std::string folderWith(const std::vector<std::pair<std::string, std::string>> &Files) {
    namespace fs = std::filesystem;
    const fs::path Folder = fs::path(rootHostPath()) / ("program" + std::to_string(++Folders));
    fs::create_directories(Folder);
    fs::copy_file(program(), Folder / "roamview");
    for (const auto &[From, To] : Files)
      fs::copy_file(From, Folder / To);
    return (Folder / "roamview").string();
  }

  static std::string built(const char *Name) { return std::string(TAVISK_BIN_DIR) + "/" + Name; }

  HWND Me = nullptr;
  std::vector<pid_t> Started;
  std::map<pid_t, std::string> ErrorFiles; // each started process's standard error
  int Folders = 0;
};

TEST_F(PlayerStartup, TheFirstPlayerHoldsItsMutexAndMarksItsFrame) {
  ::setenv("TAVISK_UI", "driven", 1); // its dialogs wait for the test
  const pid_t Player = start({"-notstartlive", "x"});
  const std::vector<HWND> Frames = playerFrames(1, 30000);
  ASSERT_EQ(Frames.size(), 1u);
  DWORD Owner = 0;
  GetWindowThreadProcessId(Frames[0], &Owner);
  EXPECT_EQ(pid_t(Owner), Player);
  // Without MPEG-2 playback on this machine the title says so.
  EXPECT_TRUE(waitFor(10000, [&] { return titleOf(Frames[0]).rfind("NimbelPlayer(Disconnected)", 0) == 0; }))
      << titleOf(Frames[0]);
  HANDLE Held = OpenMutex(SYNCHRONIZE, FALSE, "NimbelPlayer Mutex Ticket");
  EXPECT_NE(Held, nullptr);
  if (Held)
    CloseHandle(Held);
  EXPECT_TRUE(messagesOf(Player).empty());
  EXPECT_TRUE(render(Frames[0], "frame.png"));

  // The about box, from the frame's menu command, shows the version text and
  // the maker's notice.
  PostMessage(Frames[0], WM_COMMAND, 57664, 0);
  HWND About = nullptr;
  const bool Shown = waitFor(10000, [&] { return (About = FindWindow(nullptr, "About NimbelPlayer")) != nullptr; });
  ASSERT_TRUE(Shown);
  char Text[256] = "";
  GetWindowText(GetDlgItem(About, 20000), Text, sizeof Text);
  EXPECT_STREQ(Text, "NimbelPlayer (PreInstall) Version 5.1");
  GetWindowText(GetDlgItem(About, 20001), Text, sizeof Text);
  EXPECT_EQ(std::string(Text), text(53));
  EXPECT_TRUE(render(About, "about.png"));
}

// "-capsule" given twice: the second start hands the capsule to the running
// player, which plays it; the second process shows nothing and ends.
TEST_F(PlayerStartup, ASecondCapsuleStartPlaysInTheRunningPlayer) {
  const unsigned First = makeCapsule("first"), Second = makeCapsule("second");
  const pid_t Player = start({"-capsule", std::to_string(First)});
  const std::vector<HWND> Frames = playerFrames(1, 30000);
  ASSERT_EQ(Frames.size(), 1u);
  EXPECT_TRUE(waitFor(20000, [&] { return titleOf(Frames[0]) == "NimbelPlayer - " + std::to_string(First); }))
      << titleOf(Frames[0]);

  const Run Again = run({"-capsule", std::to_string(Second)});
  ASSERT_TRUE(Again.Ended);
  EXPECT_TRUE(Again.Messages.empty());
  EXPECT_TRUE(waitFor(20000, [&] { return titleOf(Frames[0]) == "NimbelPlayer - " + std::to_string(Second); }))
      << titleOf(Frames[0]);
  EXPECT_EQ(playerFrames(2, 0).size(), 1u);
  EXPECT_TRUE(messagesOf(Player).empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the clip's pictures reach the window
  EXPECT_TRUE(render(Frames[0], "playing.png"));
}

// A plain second start only brings the running player forward.
TEST_F(PlayerStartup, APlainSecondStartEndsWithoutAWindow) {
  start({});
  ASSERT_EQ(playerFrames(1, 30000).size(), 1u);
  for (const std::vector<std::string> &Arguments :
       {std::vector<std::string>{}, {"-notstartlive"}, {"-capsule"}, {"-notstartlive", "x"}}) {
    const Run Again = run(Arguments);
    EXPECT_TRUE(Again.Ended);
    EXPECT_TRUE(Again.Messages.empty());
    EXPECT_EQ(playerFrames(2, 0).size(), 1u);
  }
}

// One programme-information import at a time: while one runs (the test
// holds its mutex and a window with its property), another start says so
// and ends without a window.
TEST_F(PlayerStartup, ASecondProgrammeImportIsRefused) {
  constexpr const char *Import = "NimbelPlayer -tvpi 84419921-385C-4875-9952-6AC6777774AA";
  HANDLE Mutex = CreateMutex(nullptr, TRUE, Import);
  ASSERT_NE(Mutex, nullptr);
  HWND Sheet = CreateWindowEx(0, "STATIC", "running import", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(Sheet, nullptr);
  SetProp(Sheet, Import, reinterpret_cast<HANDLE>(1));
  const Run Refused = run({"-tvpi", "C:\\programme.tvpi"});
  EXPECT_TRUE(Refused.Ended);
  EXPECT_TRUE(showsOnly(Refused.Messages, 273)) << (Refused.Messages.empty() ? "" : Refused.Messages[0]);
  EXPECT_TRUE(playerFrames(1, 0).empty());
  DestroyWindow(Sheet);
  CloseHandle(Mutex);
}

TEST_F(PlayerStartup, TheProfileLetsTwoPlayersRun) {
  setPlayers(1);
  const pid_t One = start({}), Two = start({});
  const std::vector<HWND> Frames = playerFrames(2, 30000);
  ASSERT_EQ(Frames.size(), 2u);
  DWORD A = 0, B = 0;
  GetWindowThreadProcessId(Frames[0], &A);
  GetWindowThreadProcessId(Frames[1], &B);
  EXPECT_NE(A, B);
  EXPECT_TRUE(pid_t(A) == One || pid_t(A) == Two);
  EXPECT_TRUE(pid_t(B) == One || pid_t(B) == Two);
}

// The files the player needs, one missing at a time: the resource library
// (its message then comes from the program itself), then each component
// file. A component file that refuses to register ends the start with the
// rights message.
TEST_F(PlayerStartup, AMissingFileOrARefusedRegistrationEndsTheStart) {
  const std::pair<std::string, std::string> Res{built("roamviewres.so"), "roamviewres.so"},
      Net{built("netsrcfilt.so"), "netsrcfilt.so"}, Video{built("roamvdec.so"), "roamvdec.so"},
      Audio{built("roamadec.so"), "roamadec.so"}, Refusing{FAILING_MODULE, "netsrcfilt.so"};
  const std::string NotInstalled = "(Nmb1000) Cannot run NimbelPlayer.";
  struct Case {
    const char *What;
    std::vector<std::pair<std::string, std::string>> Files;
    std::string Shown;
  } const Cases[] = {
      {"no resource library", {Net, Video, Audio}, NotInstalled},
      {"no source filter", {Res, Video, Audio}, NotInstalled},
      {"no video decoder", {Res, Net, Audio}, NotInstalled},
      {"no audio decoder", {Res, Net, Video}, NotInstalled},
  };
  for (const Case &C : Cases) {
    const Run Start = run({}, folderWith(C.Files));
    EXPECT_TRUE(Start.Ended) << C.What;
    ASSERT_EQ(Start.Messages.size(), 1u) << C.What;
    EXPECT_NE(Start.Messages[0].find(C.Shown), std::string::npos) << C.What << ": " << Start.Messages[0];
    EXPECT_TRUE(playerFrames(1, 0).empty()) << C.What;
  }

  // The source filter's class is gone from the machine and the player's
  // copy of its file refuses to register it.
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  HMODULE Filter = LoadLibrary(("Z:" + built("netsrcfilt.so")).c_str());
  ASSERT_NE(Filter, nullptr);
  auto Unregister =
      reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void *>(GetProcAddress(Filter, "DllUnregisterServer")));
  ASSERT_NE(Unregister, nullptr);
  ASSERT_EQ(Unregister(), S_OK);
  FreeLibrary(Filter);
  CoUninitialize();
  const Run Refused = run({}, folderWith({Res, Refusing, Video, Audio}));
  EXPECT_TRUE(Refused.Ended);
  EXPECT_TRUE(showsOnly(Refused.Messages, 62300)) << (Refused.Messages.empty() ? "" : Refused.Messages[0]);
  EXPECT_TRUE(playerFrames(1, 0).empty());
}


// "Start" 2 with an automatic server: the player logs in by itself (a
// server without live TV keeps it on the playback deck); a suspend query
// while connected is refused and its notice shown once, after the answer.
TEST_F(PlayerStartup, StartTwoConnectsToTheAutomaticServerAndRefusesSuspend) {
  netline::test::ScriptedServer Server;
  Server.on("GetNimbelVersion", [](netline::test::ScriptedPeer &P, const std::string &) { P.reply({"NimbelVersion:5.1.0.0"}); });
  Server.on("GetChannel", [](netline::test::ScriptedPeer &P, const std::string &) { P.reply({"CH-DB:1,NHK,Tokyo"}); });
  ::setenv("TAVISK_SERVER_PORT", std::to_string(Server.port()).c_str(), 1);
  setSetting("Start", DWORD(2));
  setSetting("AutoConnectSrv", "127.0.0.1");
  setSetting("AutoConnectPsw", tavisk::deriveServerKey("secret"));
  const pid_t Player = start({});
  ::unsetenv("TAVISK_SERVER_PORT");
  const std::vector<HWND> Frames = playerFrames(1, 30000);
  ASSERT_EQ(Frames.size(), 1u);
  EXPECT_TRUE(waitFor(20000, [&] { return titleOf(Frames[0]).find("(Connecting 127.0.0.1)") != std::string::npos; }))
      << titleOf(Frames[0]);
  EXPECT_TRUE(Server.waitForLine("GetChannel"));
  EXPECT_EQ(SendMessage(Frames[0], WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0), LRESULT(BROADCAST_QUERY_DENY));
  EXPECT_EQ(SendMessage(Frames[0], WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0), LRESULT(BROADCAST_QUERY_DENY));
  EXPECT_TRUE(waitFor(10000, [&] { return !messagesOf(Player).empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::vector<std::string> Shown = messagesOf(Player);
  ASSERT_FALSE(Shown.empty());
  EXPECT_NE(Shown[0].find("(Nmb1101) Cannot stand by because NimbelPlayer is connected to computer(127.0.0.1)."),
            std::string::npos) << Shown[0];
  EXPECT_TRUE(render(Frames[0], "frame-connected.png"));
}

} // namespace

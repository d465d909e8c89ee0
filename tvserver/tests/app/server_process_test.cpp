// The server program as a real process: how it starts and refuses to, a
// second start, the browse answers over real datagrams, the log file it
// writes when it quits.
#include "server_process.h"
#include "tvserver/tests/support/command_client.h"

#include "common/secret_digest.h"
#include "tvserver/app/server_app.h"
#include "tvserver/app/srv_app.h"
#include "tvserver/res/resource_ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tvserver::test {
namespace {

constexpr DWORD StartMs = 20000;
constexpr DWORD EndMs = 20000;
const std::string Question1 = "Vidmora message: What is your name?";
const std::string Question2 = "Vidmora message2: What is your name?";
const std::string BrowseLogText = "Server browse request";

std::string computerName() {
  char Name[MAX_COMPUTERNAME_LENGTH + 1] = "";
  DWORD Size = sizeof Name;
  return GetComputerName(Name, &Size) ? std::string(Name, Size) : std::string();
}

size_t countEnding(const std::vector<std::string> &Lines, const std::string &Text) {
  return size_t(std::count_if(Lines.begin(), Lines.end(), [&](const std::string &Line) {
    return Line.size() >= Text.size() &&
           Line.compare(Line.size() - Text.size(), Text.size(), Text) == 0;
  }));
}

class ServerProgram : public ServerMachine {};

TEST_F(ServerProgram, WithoutAChannelTableItEndsSilently) {
  for (const char *ChannelTable : std::initializer_list<const char *>{"", nullptr}) {
    if (ChannelTable)
      setSuiteText("ChannelDB", ChannelTable);
    else
      deleteSuiteValue("ChannelDB");
    HANDLE Server = start("");
    ASSERT_TRUE(ended(Server, EndMs));
    DWORD Code = 1;
    GetExitCodeProcess(Server, &Code);
    EXPECT_EQ(Code, 0u);
    EXPECT_TRUE(serverWindows().empty());
  }
}

TEST_F(ServerProgram, ExitWithNothingRunningEndsAtOnce) {
  HANDLE Server = start("-exit");
  ASSERT_TRUE(ended(Server, EndMs));
  EXPECT_TRUE(serverWindows().empty());
}

TEST_F(ServerProgram, ARefusedSessionTicketStartsNoServer) {
  // What a program of the suite in another session leaves visible.
  HANDLE OtherSession = CreateMutex(nullptr, FALSE, "Global\\VidmoraGlobalTicket");
  ASSERT_NE(OtherSession, nullptr);
  HANDLE Server = start("");
  EXPECT_TRUE(ended(Server, EndMs));
  EXPECT_TRUE(serverWindows().empty());
  CloseHandle(OtherSession);
}

// A program of the suite runs in session 0; a server started in session 1
// sees its machine-wide half of the ticket without the session half.
TEST_F(ServerProgram, AServerStartedInAnotherSessionRefusesWithItsMessage) {
  CSrvTicket Other;
  ASSERT_TRUE(Other.Granted());
  ::setenv("TAVISK_SESSION", "1", 1);
  HANDLE Server = start("", true);
  ::unsetenv("TAVISK_SESSION");
  EXPECT_TRUE(ended(Server, EndMs));
  EXPECT_TRUE(serverWindows().empty());
  const std::vector<std::string> Shown = shownMessages();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_NE(Shown[0].find(resourceText(ids::TicketRefused)), std::string::npos) << Shown[0];
}

TEST_F(ServerProgram, WhenComCannotStartItSaysSoAndEnds) {
  ::setenv("TAVISK_COM_FAULT", "CoInitialize", 1);
  HANDLE Server = start("", true);
  ::unsetenv("TAVISK_COM_FAULT");
  EXPECT_TRUE(ended(Server, EndMs));
  EXPECT_TRUE(serverWindows().empty());
  const std::vector<std::string> Shown = shownMessages();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_NE(Shown[0].find(resourceText(ids::ComCannotStart)), std::string::npos) << Shown[0];
}

TEST_F(ServerProgram, ProgramsOfOneSessionShareTheTicket) {
  // Another program of the suite runs in this session: the server joins it.
  auto Other = std::make_unique<CSrvTicket>();
  ASSERT_TRUE(Other->Granted());
  HANDLE Server = start("-hide");
  HWND Window = waitForServerWindow(StartMs);
  ASSERT_NE(Window, nullptr);
  // The other program ends; a later one still finds the server's ticket.
  Other.reset();
  CSrvTicket Later;
  EXPECT_TRUE(Later.Granted());
  quit(Window);
  EXPECT_TRUE(ended(Server, EndMs));
}

TEST_F(ServerProgram, ASecondStartShowsOrStopsTheRunningServer) {
  HANDLE First = start("-hide");
  HWND Window = waitForServerWindow(StartMs);
  ASSERT_NE(Window, nullptr);
  // "-hide" minimises and then hides the window.
  for (int I = 0; I < 100 && IsWindowVisible(Window); ++I)
    Sleep(20);
  EXPECT_FALSE(IsWindowVisible(Window));

  // Started again by the timer recording manager: nothing happens.
  HANDLE Again = start("-hide");
  ASSERT_TRUE(ended(Again, EndMs));
  EXPECT_FALSE(IsWindowVisible(Window));
  EXPECT_FALSE(ended(First, 0));

  // Started again by a user: the running server's window comes forward.
  HANDLE ByUser = start("");
  ASSERT_TRUE(ended(ByUser, EndMs));
  EXPECT_TRUE(IsWindowVisible(Window));
  EXPECT_FALSE(ended(First, 0));
  // Centred in the work area and in front.
  RECT Work{}, Frame{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &Work, 0);
  GetWindowRect(Window, &Frame);
  EXPECT_LE(std::abs((Frame.left + Frame.right) - (Work.left + Work.right)), 2);
  EXPECT_LE(std::abs((Frame.top + Frame.bottom) - (Work.top + Work.bottom)), 2);
  EXPECT_EQ(GetForegroundWindow(), Window);

  // "-exit" ends the running server at once: no question, no log file.
  HANDLE Stop = start("-exit");
  ASSERT_TRUE(ended(Stop, EndMs));
  EXPECT_TRUE(ended(First, EndMs));
  EXPECT_FALSE(logFile().has_value());
}

TEST_F(ServerProgram, WithoutAPasswordBrowseQuestionsAreLoggedButNotAnswered) {
  HANDLE Server = start("-hide");
  HWND Window = waitForServerWindow(StartMs);
  ASSERT_NE(Window, nullptr);
  ASSERT_TRUE(waitForBrowsePort(StartMs));

  EXPECT_FALSE(ask(Question1).has_value());
  EXPECT_FALSE(ask(Question2).has_value());
  EXPECT_FALSE(ask("Vidmora message3: What is your name?").has_value());

  // Another process reads the window's log list.
  HWND List = GetDlgItem(Window, 1000);
  ASSERT_NE(List, nullptr);
  std::vector<std::string> Shown;
  for (int Try = 0; Try < 250 && countEnding(Shown, BrowseLogText) < 3; ++Try, Sleep(20)) {
    Shown.clear();
    const int Count = int(SendMessage(List, LB_GETCOUNT, 0, 0));
    for (int I = 0; I < Count; ++I) {
      char Text[512] = "";
      SendMessage(List, LB_GETTEXT, WPARAM(I), reinterpret_cast<LPARAM>(Text));
      Shown.push_back(Text);
    }
  }
  EXPECT_EQ(countEnding(Shown, BrowseLogText), 3u);

  quit(Window);
  ASSERT_TRUE(ended(Server, EndMs));
  auto Lines = logFile();
  ASSERT_TRUE(Lines.has_value());
  EXPECT_EQ(countEnding(*Lines, BrowseLogText), 3u);
}

TEST_F(ServerProgram, WithAPasswordTheFirstQuestionIsAnsweredWithTheComputerName) {
  setProgramText("PassWord", "secret");
  HANDLE Server = start("-hide");
  HWND Window = waitForServerWindow(StartMs);
  ASSERT_NE(Window, nullptr);
  ASSERT_TRUE(waitForBrowsePort(StartMs));

  auto Answer = ask(Question1, 5000);
  ASSERT_TRUE(Answer.has_value());
  EXPECT_EQ(*Answer, "Vidmora message: My name is " + computerName());
  // The later questions need the platform security check: no answer here.
  EXPECT_FALSE(ask(Question2).has_value());
  // A question with a line feed is no question: no answer and no log line.
  EXPECT_FALSE(ask(Question1 + "\n").has_value());

  quit(Window);
  ASSERT_TRUE(ended(Server, EndMs));
  auto Lines = logFile();
  ASSERT_TRUE(Lines.has_value());
  EXPECT_EQ(countEnding(*Lines, BrowseLogText), 2u);
}

TEST_F(ServerProgram, ADeniedSenderGetsNoAnswerAndLeavesNoLogLine) {
  setProgramText("PassWord", "secret");
  setProgramText("DenyAddress", "10.9.9.9;127.0.0.1");
  HANDLE Server = start("-hide");
  HWND Window = waitForServerWindow(StartMs);
  ASSERT_NE(Window, nullptr);
  ASSERT_TRUE(waitForBrowsePort(StartMs));

  EXPECT_FALSE(ask(Question1).has_value());
  // The list is read at every question: lifted, the next one is answered.
  setProgramText("DenyAddress", "10.9.9.9");
  EXPECT_TRUE(ask(Question1, 5000).has_value());

  quit(Window);
  ASSERT_TRUE(ended(Server, EndMs));
  auto Lines = logFile();
  ASSERT_TRUE(Lines.has_value());
  EXPECT_EQ(countEnding(*Lines, BrowseLogText), 1u);
}

TEST_F(ServerProgram, TheLogFileKeepsTheNewestLinesWithTheirTime) {
  setProfileNumber("MaxLogCount", 3);
  HANDLE Server = start("-hide");
  HWND Window = waitForServerWindow(StartMs);
  ASSERT_NE(Window, nullptr);
  ASSERT_TRUE(waitForBrowsePort(StartMs));
  for (int I = 0; I < 5; ++I)
    ask(Question1, 100);

  quit(Window);
  ASSERT_TRUE(ended(Server, EndMs));
  auto Lines = logFile();
  ASSERT_TRUE(Lines.has_value());
  ASSERT_EQ(Lines->size(), 4u);
  for (const std::string &Line : *Lines) {
    // "[YYYY/MM/DD HH:MM:SS] Server browse request"
    ASSERT_EQ(Line.size(), 22u + BrowseLogText.size()) << Line;
    EXPECT_EQ(Line.front(), '[');
    EXPECT_EQ(Line.substr(20, 2), "] ");
    EXPECT_EQ(Line.substr(22), BrowseLogText);
  }
}

// A quit (as "-exit" sends) ends the server's loop at once, while the
// connections accepted just before are still starting (each logs its
// start) or ending: the program ends them before it frees what they use,
// and so ends cleanly. (Under the sanitizers a connection logging into the
// log queue after the program's end had freed it made the server fail,
// and then hang.)
TEST_F(ServerProgram, AQuitJustAfterClientsCameAndWentEndsTheServerCleanly) {
  HANDLE Server = start("-hide");
  HWND Window = waitForServerWindow(StartMs);
  ASSERT_NE(Window, nullptr);
  std::vector<std::unique_ptr<CommandClient>> Clients;
  for (int I = 0; I < 8; ++I) {
    Clients.push_back(std::make_unique<CommandClient>());
    ASSERT_TRUE(Clients.back()->connect(uint16_t(port())));
  }
  // Half leave again, half stay connected through the quit.
  for (size_t I = 0; I < Clients.size(); I += 2)
    Clients[I]->close();
  PostMessage(Window, WM_QUIT, 0, 0);
  ASSERT_TRUE(ended(Server, EndMs)) << "the server did not end";
  DWORD Code = 1;
  GetExitCodeProcess(Server, &Code);
  EXPECT_EQ(Code, 0u);
}

TEST_F(ServerProgram, QuitAnsweredNoKeepsServing) {
  ::setenv("TAVISK_MESSAGEBOX_ANSWERS", "7", 1);
  HANDLE Server = start("-hide");
  HWND Window = waitForServerWindow(StartMs);
  ASSERT_NE(Window, nullptr);
  quit(Window);
  EXPECT_FALSE(ended(Server, 1500));
  EXPECT_TRUE(IsWindow(Window));
  EXPECT_FALSE(logFile().has_value());
  // The next question takes its default answer, Yes.
  quit(Window);
  EXPECT_TRUE(ended(Server, EndMs));
  EXPECT_TRUE(logFile().has_value());
}

TEST_F(ServerProgram, NoConnectionsLetTheComputerSuspendAndLogOff) {
  HANDLE Server = start("-hide");
  HWND Window = waitForServerWindow(StartMs);
  ASSERT_NE(Window, nullptr);
  EXPECT_EQ(SendMessage(Window, WM_POWERBROADCAST, 0, 0), TRUE);
  EXPECT_EQ(SendMessage(Window, WM_QUERYENDSESSION, 0, 0), TRUE);
  quit(Window);
  EXPECT_TRUE(ended(Server, EndMs));
}

// The restart after a password change, while this process plays the
// instance that ends: it holds the session ticket until the new instance
// serves.
TEST_F(ServerProgram, ARestartWaitsUntilTheNewInstanceServes) {
  bool Serving = false;
  {
    CSrvTicket Ending;
    ASSERT_TRUE(Ending.Granted());
    Serving = restartProgram(programSuitePath());
  }
  const size_t ServingAtReturn = serverWindows().size();
  // The new instance is no child of this test: stop it through its window.
  if (HWND Window = waitForServerWindow(StartMs))
    PostMessage(Window, WM_QUIT, 0, 0);
  for (int I = 0; I < 1000 && !serverWindows().empty(); ++I)
    Sleep(20);
  EXPECT_TRUE(Serving);
  EXPECT_EQ(ServingAtReturn, 1u);
  EXPECT_TRUE(serverWindows().empty());
}

TEST_F(ServerProgram, ADoubleClickOnANotificationIconShowsTheWindow) {
  HANDLE Server = start("-hide");
  HWND Window = waitForServerWindow(StartMs);
  ASSERT_NE(Window, nullptr);
  for (int I = 0; I < 100 && IsWindowVisible(Window); ++I)
    Sleep(20);
  const UINT TrayIconNotify = RegisterWindowMessage("TVSERVER_TrayIconNotify");
  SendMessage(Window, TrayIconNotify, 0, WM_LBUTTONDOWN);
  EXPECT_FALSE(IsWindowVisible(Window));
  SendMessage(Window, TrayIconNotify, 0, WM_LBUTTONDBLCLK);
  EXPECT_TRUE(IsWindowVisible(Window));
  quit(Window);
  EXPECT_TRUE(ended(Server, EndMs));
}

// The player's version as a client asks for it: from the version block of
// the player file the suite's settings name, or nothing without one.
TEST_F(ServerProgram, TheNimbelVersionComesFromThePlayerFile) {
  struct Case {
    const char *PlayerPath; // nullptr: no setting
    const char *Answer;
  };
  const Case Cases[] = {
      {"nimbelplayer.so;second.so", "NimbelVersion:3.1.0.12"},
      {nullptr, "NimbelVersion:"},
  };
  setProgramText("PassWord", "secret");
  // The player file goes into the installation folder, where the lookup
  // tables the server loads lie too.
  char Installed[MAX_PATH] = "";
  DWORD Size = sizeof Installed;
  HKEY Suite = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, KEY_READ,
                         &Suite),
            ERROR_SUCCESS);
  const LONG Read = RegQueryValueEx(Suite, "InstalledPath", nullptr, nullptr,
                                    reinterpret_cast<BYTE *>(Installed), &Size);
  RegCloseKey(Suite);
  ASSERT_EQ(Read, ERROR_SUCCESS);
  std::string Folder = Installed;
  if (Folder.empty() || Folder.back() != '\\')
    Folder += '\\';
  ASSERT_TRUE(CopyFile("Z:" TVSERVER_PLAYER_DIR "/nimbelplayer.so", (Folder + "nimbelplayer.so").c_str(),
                       FALSE));
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Answer);
    if (C.PlayerPath)
      setSuiteText("NimbelPlayerPath", C.PlayerPath);
    else
      deleteSuiteValue("NimbelPlayerPath");
    HANDLE Server = start("-hide");
    HWND Window = waitForServerWindow(StartMs);
    ASSERT_NE(Window, nullptr);
    CommandClient Client;
    ASSERT_TRUE(Client.connect(uint16_t(port()), "127.0.0.2"));
    ASSERT_TRUE(Client.login(tavisk::deriveServerKey("secret")));
    ASSERT_TRUE(Client.sendLine("GetNimbelVersion"));
    EXPECT_EQ(Client.readLine().value_or("(none)"), C.Answer);
    Client.close();
    ASSERT_TRUE(ended(start("-exit"), EndMs));
    ASSERT_TRUE(ended(Server, EndMs));
  }
}

// Without its resource library (no templates, no texts) the server still
// serves, from a plain hidden window; the commands whose dialogs are
// missing show nothing.
TEST_F(ServerProgram, WithoutItsResourceLibraryTheServerServesFromAPlainWindow) {
  setSuiteText("RESOURCEPATH", "C:\\Nowhere\\tavres.dll");
  HANDLE Server = start("");
  HWND Window = waitForServerWindow(StartMs);
  ASSERT_NE(Window, nullptr);
  char Class[64] = "";
  GetClassName(Window, Class, sizeof Class);
  EXPECT_STRNE(Class, "#32770");
  for (UINT Command : {32771u, 16u})
    SendMessage(Window, WM_COMMAND, Command, 0);
  EXPECT_FALSE(IsWindowVisible(Window));
  CommandClient Client;
  EXPECT_TRUE(Client.connect(uint16_t(port())));
  EXPECT_FALSE(ended(Server, 0));
  ASSERT_TRUE(ended(start("-exit"), EndMs));
  EXPECT_TRUE(ended(Server, EndMs));
}

TEST_F(ServerProgram, ATakenBrowsePortLeavesTheServerRunningWithoutResponder) {
  SOCKET Squatter = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(USHORT(port()));
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(Squatter, reinterpret_cast<sockaddr *>(&Address), sizeof Address), 0);

  setProgramText("PassWord", "secret");
  HANDLE Server = start("-hide");
  HWND Window = waitForServerWindow(StartMs);
  ASSERT_NE(Window, nullptr);
  EXPECT_FALSE(ended(Server, 1000));
  closesocket(Squatter);
  EXPECT_FALSE(ask(Question1).has_value());

  quit(Window);
  EXPECT_TRUE(ended(Server, EndMs));
}

} // namespace
} // namespace tvserver::test

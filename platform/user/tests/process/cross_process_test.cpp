// Windows and messages between two real processes of one machine root. The
// other process is helpers/user_peer.cpp (see support/peer_protocol.h).
#include "support/fixture.h"
#include "support/peer_protocol.h"

#include "platform/kernel/kernel.h"
#include "platform/user/render.h"
#include "platform/user/internal/wire.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tavisk::user::test;

namespace {

std::vector<WPARAM> Reported;
bool GotReport = false;
std::vector<LPARAM> Echoes;
LPARAM LoopErrors = -1;

LRESULT CALLBACK parentProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  switch (Message) {
  case ParentDouble:
    return Lp * 2;
  case ParentEcho:
    Echoes.push_back(Lp);
    return 0;
  case ParentLoopDone:
    LoopErrors = Lp;
    return 0;
  case WM_COPYDATA: {
    auto *Copy = reinterpret_cast<const COPYDATASTRUCT *>(Lp);
    const auto *Values = static_cast<const WPARAM *>(Copy->lpData);
    Reported.assign(Values, Values + Copy->cbData / sizeof(WPARAM));
    GotReport = Copy->dwData == Reported.size();
    return 1;
  }
  default:
    return DefWindowProc(W, Message, Wp, Lp);
  }
}

// A number read from the window directory file, as another program would.
int directoryCount(const std::string &Sql) {
  sqlite3 *Db = nullptr;
  std::string Path = testRoot() + "/run/windows/directory.sqlite";
  int Count = -1;
  if (sqlite3_open_v2(Path.c_str(), &Db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt *Stmt = nullptr;
    if (sqlite3_prepare_v2(Db, Sql.c_str(), -1, &Stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(Stmt) == SQLITE_ROW)
      Count = sqlite3_column_int(Stmt, 0);
    sqlite3_finalize(Stmt);
  }
  sqlite3_close(Db);
  return Count;
}

// The router socket of a process in this root, or "".
std::string socketOf(pid_t Pid) {
  std::string Dir = testRoot() + "/run/windows";
  std::string Prefix = std::to_string(Pid) + "-";
  std::string Path;
  if (DIR *D = ::opendir(Dir.c_str())) {
    while (dirent *E = ::readdir(D))
      if (std::strncmp(E->d_name, Prefix.c_str(), Prefix.size()) == 0)
        Path = Dir + "/" + E->d_name;
    ::closedir(D);
  }
  return Path;
}

class CrossProcessTest : public ::testing::Test {
protected:
  void SetUp() override {
    WNDCLASS Class{};
    Class.lpfnWndProc = parentProc;
    Class.lpszClassName = "TaviskParentWindow";
    RegisterClass(&Class);
    Parent = CreateWindow("TaviskParentWindow", "parent", 0, 0, 0, 0, 0, nullptr, nullptr,
                          nullptr, nullptr);
    ASSERT_TRUE(Parent);
    Reported.clear();
    GotReport = false;
    Echoes.clear();
    LoopErrors = -1;
  }
  void TearDown() override { DestroyWindow(Parent); }

  // Starts a peer and waits for its window to be ready: the peer sets the
  // property last.
  HWND startPeer(std::unique_ptr<Child> &Peer, const char *Title) {
    Peer = std::make_unique<Child>("user_peer", std::vector<std::string>{"serve", Title});
    EXPECT_GT(Peer->pid(), 0);
    HWND W = waitForWindow(PeerClass, Title);
    EXPECT_TRUE(W) << "the peer's window did not appear";
    EXPECT_TRUE(pumpUntil([W] { return GetProp(W, "Vidmora 1.0") != nullptr; }));
    return W;
  }

  HWND Parent = nullptr;
};

TEST_F(CrossProcessTest, AnotherProcessesWindowIsFoundQueriedAndAnswersSends) {
  std::unique_ptr<Child> Peer;
  HWND W = startPeer(Peer, "peer one");
  ASSERT_TRUE(W);
  EXPECT_TRUE(IsWindow(W));
  EXPECT_EQ(FindWindow(PeerClass, "PEER ONE"), W);
  EXPECT_EQ(FindWindow(nullptr, "peer one"), W);
  EXPECT_EQ(FindWindow(PeerClass, "peer two"), nullptr);
  char Text[64];
  EXPECT_EQ(GetClassName(W, Text, sizeof Text), static_cast<int>(std::strlen(PeerClass)));
  EXPECT_STREQ(Text, PeerClass);
  EXPECT_EQ(GetWindowText(W, Text, sizeof Text), 8);
  EXPECT_STREQ(Text, "peer one");
  DWORD Pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(W, &Pid), 0u);
  EXPECT_EQ(Pid, static_cast<DWORD>(Peer->pid()));
  EXPECT_EQ(GetWindowLong(W, GWL_STYLE), static_cast<LONG>(WS_OVERLAPPEDWINDOW));

  // Properties both ways.
  EXPECT_EQ(GetProp(W, "Vidmora 1.0"), reinterpret_cast<HANDLE>(1));
  ASSERT_TRUE(SetProp(W, "FromParent", reinterpret_cast<HANDLE>(0x5678)));
  EXPECT_EQ(SendMessage(W, PeerReadProp, 0, 0), 0x5678);

  // Sent messages come back with the procedure's result.
  EXPECT_EQ(SendMessage(W, PeerAdd, 40, 2), 42);
  EXPECT_EQ(SendMessage(W, PeerAdd, 1, -5), -4);

  // WM_COPYDATA carries its buffer whole, from empty to a megabyte.
  std::mt19937 Random(7);
  for (size_t Size : {size_t(0), size_t(1), size_t(4096), size_t(1) << 20}) {
    std::vector<unsigned char> Data(Size);
    for (auto &Byte : Data)
      Byte = static_cast<unsigned char>(Random());
    COPYDATASTRUCT Copy{};
    Copy.dwData = 0xABCD;
    Copy.cbData = static_cast<DWORD>(Size);
    Copy.lpData = Size ? Data.data() : nullptr;
    EXPECT_EQ(SendMessage(W, WM_COPYDATA, reinterpret_cast<WPARAM>(Parent),
                          reinterpret_cast<LPARAM>(&Copy)),
              copyDataHash(0xABCD, Data.data(), Size))
        << Size;
  }

  // Text through WM_SETTEXT and WM_GETTEXT, cut to the caller's buffer.
  ASSERT_TRUE(SetWindowText(W, "renamed by the parent"));
  EXPECT_EQ(FindWindow(PeerClass, "renamed by the parent"), W);
  char Small[8];
  EXPECT_EQ(SendMessage(W, WM_GETTEXT, sizeof Small, reinterpret_cast<LPARAM>(Small)), 7);
  EXPECT_STREQ(Small, "renamed");
  EXPECT_EQ(SendMessage(W, WM_GETTEXTLENGTH, 0, 0), 21);

  // A thread message to the peer's main thread.
  DWORD Tid = GetWindowThreadProcessId(W, nullptr);
  ASSERT_TRUE(PostThreadMessage(Tid, PeerThreadEcho, reinterpret_cast<WPARAM>(Parent), 31));
  EXPECT_TRUE(pumpUntil([] { return !Echoes.empty(); }));
  EXPECT_EQ(Echoes, std::vector<LPARAM>{31});

  // WM_CLOSE ends the peer cleanly.
  PostMessage(W, WM_CLOSE, 0, 0);
  EXPECT_EQ(Peer->wait(10000), 0);
  EXPECT_FALSE(IsWindow(W));
}

namespace {

BOOL CALLBACK collectWindow(HWND W, LPARAM Into) {
  reinterpret_cast<std::vector<HWND> *>(Into)->push_back(W);
  return TRUE;
}

// The desktop's children, walked as programs walk them.
std::vector<HWND> desktopChildren() {
  std::vector<HWND> Out;
  for (HWND W = GetWindow(GetDesktopWindow(), GW_CHILD); W && Out.size() < 1000; W = GetWindow(W, GW_HWNDNEXT))
    Out.push_back(W);
  return Out;
}

} // namespace

TEST_F(CrossProcessTest, TheDesktopsChildrenAreEveryProcesssTopLevelWindowsInStackingOrder) {
  std::unique_ptr<Child> First, Second;
  HWND One = startPeer(First, "desk one");
  HWND Two = startPeer(Second, "desk two");
  ASSERT_TRUE(One && Two);
  HWND Extra = reinterpret_cast<HWND>(SendMessage(One, PeerMakeSecond, 0, 0));
  ASSERT_TRUE(Extra);

  std::vector<HWND> Walked = desktopChildren();
  std::vector<HWND> Enumerated;
  EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&Enumerated));
  EXPECT_EQ(Walked, Enumerated);
  // Newest on top: the first peer's second window, the second peer's, the
  // first peer's, then ours.
  auto at = [&Walked](HWND W) { return std::find(Walked.begin(), Walked.end(), W) - Walked.begin(); };
  ASSERT_LT(at(Parent), static_cast<long>(Walked.size()));
  EXPECT_LT(at(Extra), at(Two));
  EXPECT_LT(at(Two), at(One));
  EXPECT_LT(at(One), at(Parent));
  EXPECT_EQ(GetParent(One), nullptr);

  // Raised, ours leads the walk; another process's window is found by its
  // property on the way, as a second instance looks for the first.
  ASSERT_TRUE(SetWindowPos(Parent, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  Walked = desktopChildren();
  ASSERT_FALSE(Walked.empty());
  EXPECT_EQ(Walked.front(), Parent);
  HWND Marked = nullptr;
  for (HWND W : Walked)
    if (!Marked && GetProp(W, "Vidmora 1.0"))
      Marked = W;
  EXPECT_EQ(Marked, Two);

  // A window whose process is gone drops out of the walk.
  Second->kill();
  Second->reap();
  Walked = desktopChildren();
  EXPECT_EQ(std::find(Walked.begin(), Walked.end(), Two), Walked.end());
  EXPECT_NE(std::find(Walked.begin(), Walked.end(), One), Walked.end());
}

TEST_F(CrossProcessTest, PostsFromOneSenderArriveInOrder) {
  std::unique_ptr<Child> Peer;
  HWND W = startPeer(Peer, "ordered");
  ASSERT_TRUE(W);
  constexpr int Count = 3000;
  for (int I = 0; I < Count; ++I)
    ASSERT_TRUE(PostMessage(W, PeerRecord, static_cast<WPARAM>(I), 0)) << I;
  ASSERT_TRUE(PostMessage(W, PeerReport, reinterpret_cast<WPARAM>(Parent), 0));
  ASSERT_TRUE(pumpUntil([] { return GotReport; }));
  ASSERT_EQ(Reported.size(), static_cast<size_t>(Count));
  for (int I = 0; I < Count; ++I)
    ASSERT_EQ(Reported[I], static_cast<WPARAM>(I)) << I;
  // Posted messages that carry pointers are refused before they leave.
  EXPECT_FALSE(PostMessage(W, WM_COPYDATA, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));
}

TEST_F(CrossProcessTest, APostThatMakesThePeerQuitIsReportedDelivered) {
  // The peer closes and exits on WM_CLOSE at once; the post reached it, so
  // the sender must hear success, however fast the peer is gone.
  for (int Round = 0; Round < 5; ++Round) {
    std::unique_ptr<Child> Peer;
    HWND W = startPeer(Peer, "closing");
    ASSERT_TRUE(W);
    EXPECT_TRUE(PostMessage(W, WM_CLOSE, 0, 0)) << "round " << Round << ", error " << GetLastError();
    EXPECT_EQ(Peer->wait(10000), 0) << "round " << Round;
  }
}

TEST_F(CrossProcessTest, TwoProcessesSendingToEachOtherDoNotDeadlock) {
  std::unique_ptr<Child> Peer;
  HWND W = startPeer(Peer, "mutual");
  ASSERT_TRUE(W);
  // Nested: the peer's procedure sends back to us while we wait for it.
  EXPECT_EQ(SendMessage(W, PeerCallBack, reinterpret_cast<WPARAM>(Parent), 21), 43);
  // At once: the peer sends to us in a loop while we send to it in a loop.
  constexpr int Count = 300;
  ASSERT_TRUE(PostMessage(W, PeerSendLoop, reinterpret_cast<WPARAM>(Parent), Count));
  for (int I = 0; I < Count; ++I)
    ASSERT_EQ(SendMessage(W, PeerAdd, static_cast<WPARAM>(I), 1), I + 1) << I;
  ASSERT_TRUE(pumpUntil([] { return LoopErrors >= 0; }, 30000));
  EXPECT_EQ(LoopErrors, 0);
}

TEST_F(CrossProcessTest, TimeOutsFullQueuesAndABusyPeer) {
  std::unique_ptr<Child> Peer;
  HWND W = startPeer(Peer, "busy");
  ASSERT_TRUE(W);
  DWORD_PTR Result = 0;
  SetLastError(0);
  EXPECT_EQ(SendMessageTimeout(W, PeerSleep, 60000, 0, SMTO_NORMAL, 100, &Result), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  // The peer is inside its procedure for a while: its queue fills up.
  int Accepted = 0;
  for (; Accepted <= USER_POSTED_MESSAGE_LIMIT; ++Accepted)
    if (!PostMessage(W, PeerRecord, 0, 0))
      break;
  EXPECT_EQ(Accepted, USER_POSTED_MESSAGE_LIMIT);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
  ASSERT_TRUE(SetProp(W, "Wake", reinterpret_cast<HANDLE>(1)));
  // The late answer to the abandoned send is dropped; the next send gets its own.
  ASSERT_EQ(SendMessageTimeout(W, PeerAdd, 5, 6, SMTO_NORMAL, 20000, &Result), 1);
  EXPECT_EQ(Result, 11u);
}

TEST_F(CrossProcessTest, AKilledProcessesWindowsAreNoLongerWindows) {
  std::unique_ptr<Child> Peer;
  HWND W = startPeer(Peer, "doomed");
  ASSERT_TRUE(W);
  DWORD Tid = GetWindowThreadProcessId(W, nullptr);
  Peer->kill();
  // Not yet reaped: a zombie owns no windows either.
  ASSERT_TRUE(pumpUntil([W] { return !IsWindow(W); }, 5000));
  SetLastError(0);
  EXPECT_FALSE(PostMessage(W, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(SendMessage(W, PeerAdd, 1, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(GetProp(W, "Vidmora 1.0"), nullptr);
  EXPECT_EQ(FindWindow(PeerClass, "doomed"), nullptr);
  char Name[32];
  EXPECT_EQ(GetClassName(W, Name, sizeof Name), 0);
  EXPECT_FALSE(PostThreadMessage(Tid, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
  Peer->reap();
  EXPECT_FALSE(IsWindow(W));
  // The lookup swept the dead process's rows and its socket.
  EXPECT_EQ(directoryCount("SELECT COUNT(*) FROM windows WHERE pid = " +
                           std::to_string(Peer->pid())),
            0);
  EXPECT_EQ(directoryCount("SELECT COUNT(*) FROM props WHERE handle = " +
                           std::to_string(reinterpret_cast<uintptr_t>(W))),
            0);
  EXPECT_EQ(socketOf(Peer->pid()), "");
}

// The process's identity is kept between questions, and must be read again
// in the child of a fork: asked there, the windows it inherited name the
// child, not the parent whose thread asked before the fork.
TEST_F(CrossProcessTest, AForkedChildTakesItselfForTheOwner) {
  DWORD Pid = 0;
  ASSERT_NE(GetWindowThreadProcessId(Parent, &Pid), 0u);
  ASSERT_EQ(Pid, static_cast<DWORD>(::getpid()));
  const pid_t Forked = ::fork();
  ASSERT_GE(Forked, 0);
  if (Forked == 0) {
    DWORD Seen = 0;
    GetWindowThreadProcessId(Parent, &Seen);
    ::_exit(Seen == static_cast<DWORD>(::getpid()) ? 0 : 1);
  }
  int Status = -1;
  for (int Try = 0; Try < 1000 && ::waitpid(Forked, &Status, WNOHANG) == 0; ++Try)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (::waitpid(Forked, &Status, WNOHANG) == 0) {
    ::kill(Forked, SIGKILL);
    ::waitpid(Forked, &Status, 0);
    FAIL() << "the forked child did not end";
  }
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0);
  ASSERT_NE(GetWindowThreadProcessId(Parent, &Pid), 0u);
  EXPECT_EQ(Pid, static_cast<DWORD>(::getpid()));
}

TEST_F(CrossProcessTest, ProcessesStartingTogetherGetDistinctHandles) {
  constexpr int Count = 6;
  std::vector<std::unique_ptr<Child>> Peers;
  for (int I = 0; I < Count; ++I)
    Peers.push_back(std::make_unique<Child>(
        "user_peer", std::vector<std::string>{"serve", "crowd " + std::to_string(I)}));
  std::vector<HWND> Found;
  for (int I = 0; I < Count; ++I) {
    HWND W = waitForWindow(PeerClass, ("crowd " + std::to_string(I)).c_str());
    ASSERT_TRUE(W) << I;
    DWORD Pid = 0;
    GetWindowThreadProcessId(W, &Pid);
    EXPECT_EQ(Pid, static_cast<DWORD>(Peers[I]->pid()));
    Found.push_back(W);
  }
  std::vector<HWND> Enumerated;
  EnumWindows(
      [](HWND W, LPARAM P) {
        reinterpret_cast<std::vector<HWND> *>(P)->push_back(W);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&Enumerated));
  std::sort(Found.begin(), Found.end());
  EXPECT_EQ(std::unique(Found.begin(), Found.end()), Found.end());
  for (HWND W : Found)
    EXPECT_NE(std::find(Enumerated.begin(), Enumerated.end(), W), Enumerated.end());
  EXPECT_NE(std::find(Enumerated.begin(), Enumerated.end(), Parent), Enumerated.end());
}

TEST_F(CrossProcessTest, ARootWhosePathIsTooLongForASocketAddressStillWorks) {
  // Socket addresses hold at most 107 bytes; this root's sockets lie deeper.
  std::string Long = testRoot() + "/" + std::string(60, 'l') + "/" + std::string(60, 'm');
  std::filesystem::create_directories(Long);
  std::vector<std::string> Env{"TAVISK_ROOT=" + Long};
  Child Server("user_peer", {"serve", "far away"}, false, Env);
  Child Client("user_peer", {"ping", "far away"}, false, Env);
  EXPECT_EQ(Client.wait(20000), 0);
  // Nothing of that root is visible from ours.
  EXPECT_EQ(FindWindow(PeerClass, "far away"), nullptr);
}

TEST_F(CrossProcessTest, RegisteredMessagesAgreeAcrossProcesses) {
  UINT Before = RegisterWindowMessage("Tavisk.Shared.First");
  Child Peer("user_peer", {"atom", "tavisk.shared.first", "Tavisk.Shared.Second"}, true);
  ASSERT_EQ(Peer.wait(10000), 0);
  std::string Out = Peer.output();
  unsigned First = 0, Second = 0;
  ASSERT_EQ(std::sscanf(Out.c_str(), "%u %u", &First, &Second), 2) << Out;
  EXPECT_EQ(First, Before);
  EXPECT_EQ(RegisterWindowMessage("TAVISK.SHARED.SECOND"), Second);
  EXPECT_NE(First, Second);
}

TEST_F(CrossProcessTest, StyleTitleAndVisibilityChangesAreSeenAtOnceBothWays) {
  std::unique_ptr<Child> Peer;
  HWND W = startPeer(Peer, "restyle");
  ASSERT_TRUE(W);
  const LONG Style = static_cast<LONG>(WS_POPUP | WS_VISIBLE | WS_CAPTION);
  ASSERT_EQ(SendMessage(W, PeerRestyle, 0, Style), 1);
  // The owner's change is in the directory once its call has returned.
  EXPECT_EQ(GetWindowLong(W, GWL_STYLE), Style);
  char Text[32];
  EXPECT_EQ(GetWindowText(W, Text, sizeof Text), 8);
  EXPECT_STREQ(Text, "restyled");
  EXPECT_TRUE(IsWindowVisible(W));
  // And ours reach the owner's own records.
  EXPECT_TRUE(ShowWindow(W, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(W));
  EXPECT_EQ(SendMessage(W, PeerIsVisible, 0, 0), FALSE);
  EXPECT_FALSE(ShowWindow(W, SW_SHOW));
  EXPECT_EQ(SendMessage(W, PeerIsVisible, 0, 0), TRUE);
  ASSERT_TRUE(SetProp(W, "FromParent", reinterpret_cast<HANDLE>(0x77)));
  EXPECT_EQ(SendMessage(W, PeerReadProp, 0, 0), 0x77);
  EXPECT_EQ(RemoveProp(W, "FromParent"), reinterpret_cast<HANDLE>(0x77));
  EXPECT_EQ(SendMessage(W, PeerReadProp, 0, 0), 0);
}

TEST_F(CrossProcessTest, APostToAWindowItsOwnerDestroyedFailsAlsoAfterEarlierPosts) {
  std::unique_ptr<Child> Peer;
  HWND W = startPeer(Peer, "second");
  ASSERT_TRUE(W);
  HWND Second = reinterpret_cast<HWND>(SendMessage(W, PeerMakeSecond, 0, 0));
  ASSERT_TRUE(Second);
  // Posts that go straight out once the window is known.
  for (int I = 0; I < 3; ++I)
    ASSERT_TRUE(PostMessage(Second, WM_USER, 0, 0));
  ASSERT_EQ(SendMessage(W, PeerDestroySecond, reinterpret_cast<WPARAM>(Second), 0), TRUE);
  SetLastError(0);
  EXPECT_FALSE(PostMessage(Second, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  // The owner's other window still takes posts.
  ASSERT_TRUE(PostMessage(W, PeerRecord, 9, 0));
  ASSERT_TRUE(PostMessage(W, PeerReport, reinterpret_cast<WPARAM>(Parent), 0));
  ASSERT_TRUE(pumpUntil([] { return GotReport; }));
  EXPECT_EQ(Reported, std::vector<WPARAM>{9});
}

TEST_F(CrossProcessTest, AFullQueueRefusesAPostAtOnceAndTakesOneAgainOnceItDrains) {
  std::unique_ptr<Child> Peer;
  HWND W = startPeer(Peer, "full");
  ASSERT_TRUE(W);
  DWORD_PTR Result = 0;
  // The peer is busy in its procedure until told otherwise: nothing drains.
  EXPECT_EQ(SendMessageTimeout(W, PeerSleep, 60000, 0, SMTO_NORMAL, 50, &Result), 0);
  for (int I = 0; I < USER_POSTED_MESSAGE_LIMIT; ++I)
    ASSERT_TRUE(PostMessage(W, PeerRecord, static_cast<WPARAM>(I), 0)) << I;
  SetLastError(0);
  EXPECT_FALSE(PostMessage(W, PeerRecord, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
  ASSERT_TRUE(SetProp(W, "Wake", reinterpret_cast<HANDLE>(1)));
  // Once the peer has taken one message, there is room for one more.
  ASSERT_TRUE(pumpUntil([W] { return PostMessage(W, PeerRecord, USER_POSTED_MESSAGE_LIMIT, 0) != FALSE; },
                        20000));
  ASSERT_TRUE(PostMessage(W, PeerReport, reinterpret_cast<WPARAM>(Parent), 0));
  ASSERT_TRUE(pumpUntil([] { return GotReport; }, 20000));
  ASSERT_EQ(Reported.size(), static_cast<size_t>(USER_POSTED_MESSAGE_LIMIT) + 1);
  for (size_t I = 0; I < Reported.size(); ++I)
    ASSERT_EQ(Reported[I], I);
}

// A stopped peer reads nothing, so its socket soon takes no more; its queue
// still takes posts up to the limit, and only the queue's count refuses.
// Once it runs again it has every post that was taken, in order.
TEST_F(CrossProcessTest, AStoppedPeersQueueTakesPostsUpToItsLimitAndGetsThemAllInOrder) {
  std::unique_ptr<Child> Peer;
  HWND W = startPeer(Peer, "stalled");
  ASSERT_TRUE(W);
  ASSERT_EQ(::kill(Peer->pid(), SIGSTOP), 0);
  constexpr WPARAM Extra = 500;
  std::vector<WPARAM> Refused;
  DWORD RefusalError = 0;
  for (WPARAM I = 0; I < USER_POSTED_MESSAGE_LIMIT + Extra; ++I) {
    SetLastError(0);
    if (!PostMessage(W, PeerRecord, I, 0)) {
      Refused.push_back(I);
      RefusalError = RefusalError ? RefusalError : GetLastError();
    }
  }
  ::kill(Peer->pid(), SIGCONT);
  ASSERT_EQ(Refused.size(), static_cast<size_t>(Extra));
  EXPECT_EQ(Refused.front(), static_cast<WPARAM>(USER_POSTED_MESSAGE_LIMIT)) << "refused below the limit";
  EXPECT_EQ(RefusalError, static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
  // The report is asked for once the queue has room again.
  ASSERT_TRUE(pumpUntil([this, W] { return PostMessage(W, PeerReport, reinterpret_cast<WPARAM>(Parent), 0) != FALSE; },
                        30000));
  ASSERT_TRUE(pumpUntil([] { return GotReport; }, 30000));
  ASSERT_EQ(Reported.size(), static_cast<size_t>(USER_POSTED_MESSAGE_LIMIT));
  for (size_t I = 0; I < Reported.size(); ++I)
    ASSERT_EQ(Reported[I], I);
}

// A poster that exits at once after posting to a stopped peer: what waits
// in its outbox still goes out once the peer runs again within the exiting
// poster's patience; a peer that stays stopped longer loses what waited, and
// its queue gets those posts' counts back instead of staying full.
TEST_F(CrossProcessTest, APosterThatExitsAtOnceLeavesNeitherLostPostsNorAFullQueue) {
  std::unique_ptr<Child> Peer;
  HWND W = startPeer(Peer, "posted to");
  ASSERT_TRUE(W);
  HANDLE Posted = CreateEvent(nullptr, TRUE, FALSE, "posted");
  auto postFromAnotherProcess = [&](int Count) {
    ResetEvent(Posted);
    auto Poster = std::make_unique<Child>("user_peer", std::vector<std::string>{"post", "posted to",
                                                                                 std::to_string(Count)});
    EXPECT_EQ(WaitForSingleObject(Posted, 20000), WAIT_OBJECT_0);
    return Poster;
  };
  auto report = [&] {
    GotReport = false;
    Reported.clear();
    EXPECT_TRUE(pumpUntil([this, W] { return PostMessage(W, PeerReport, reinterpret_cast<WPARAM>(Parent), 0) != FALSE; },
                          20000));
    EXPECT_TRUE(pumpUntil([] { return GotReport; }, 20000));
  };

  // Resumed while the poster is on its way out: every post arrives.
  ASSERT_EQ(::kill(Peer->pid(), SIGSTOP), 0);
  std::unique_ptr<Child> Poster = postFromAnotherProcess(3000);
  std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the poster reaches its exit
  ::kill(Peer->pid(), SIGCONT);
  EXPECT_EQ(Poster->wait(20000), 0);
  report();
  ASSERT_EQ(Reported.size(), 3000u);
  for (size_t I = 0; I < Reported.size(); ++I)
    ASSERT_EQ(Reported[I], I);

  // Stopped past the poster's patience: the queue, full when the poster
  // left, takes a full queue's worth again once the peer has run.
  ASSERT_EQ(::kill(Peer->pid(), SIGSTOP), 0);
  Poster = postFromAnotherProcess(USER_POSTED_MESSAGE_LIMIT);
  EXPECT_EQ(Poster->wait(20000), 0);
  ::kill(Peer->pid(), SIGCONT);
  report();
  int Refused = 0;
  for (int I = 0; I < USER_POSTED_MESSAGE_LIMIT; ++I)
    Refused += PostMessage(W, PeerAdd, 0, 0) ? 0 : 1;
  EXPECT_EQ(Refused, 0);
  CloseHandle(Posted);
}

TEST_F(CrossProcessTest, APeerThatStopsReadingDoesNotHoldUpOthers) {
  std::unique_ptr<Child> Target;
  HWND W = startPeer(Target, "flooded target");
  ASSERT_TRUE(W);
  HANDLE Flooded = CreateEvent(nullptr, TRUE, FALSE, "flooded");
  Child Flooder("user_peer", {"flood", "flooded target", "100000"});
  ASSERT_EQ(WaitForSingleObject(Flooded, 20000), WAIT_OBJECT_0);
  // The target's router cut the reader off rather than wait for it: sends
  // and posts from here still go through well within their time-outs.
  DWORD_PTR Result = 0;
  ASSERT_NE(SendMessageTimeout(W, PeerAdd, 2, 3, SMTO_NORMAL, 2000, &Result), 0);
  EXPECT_EQ(Result, 5u);
  for (WPARAM I = 0; I < 100; ++I)
    ASSERT_TRUE(PostMessage(W, PeerRecord, I, 0));
  ASSERT_TRUE(PostMessage(W, PeerReport, reinterpret_cast<WPARAM>(Parent), 0));
  ASSERT_TRUE(pumpUntil([] { return GotReport; }, 10000));
  EXPECT_EQ(Reported.size(), 100u);
  CloseHandle(Flooded);
}

// The router of this process, reached through a raw socket.
int connectToOwnRouter() {
  std::string Path = socketOf(::getpid());
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  if (Path.empty() || Path.size() >= sizeof(Address.sun_path))
    return -1;
  std::memcpy(Address.sun_path, Path.c_str(), Path.size() + 1);
  int Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(Fd, reinterpret_cast<sockaddr *>(&Address), sizeof Address) != 0) {
    ::close(Fd);
    return -1;
  }
  timeval Timeout{5, 0};
  ::setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &Timeout, sizeof Timeout);
  return Fd;
}

TEST_F(CrossProcessTest, WireFramesAreLaidOutAndVersionChecked) {
  namespace wire = tavisk::user::wire;
  // A post of message 0x0401 to window 0x00010010 with wParam 7 and lParam -1,
  // request 5, written out by hand (little-endian host).
  const unsigned char Expected[56] = {
      0x54, 0x4B, 0x55, 0x57, 0x01, 0x00, 0x01, 0x00, // magic "TKUW", version 1, kind Post
      0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, // length 0, id 5
      0x10, 0x00, 0x01, 0x00, 0x01, 0x04, 0x00, 0x00, // target, message
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // flags, payload kind, reserved
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // status, pad
      0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // wParam
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, // lParam
  };
  wire::FrameHeader H = wire::makeHeader(wire::FrameKind::Post);
  H.Id = 5;
  H.Target = 0x00010010;
  H.Message = 0x0401;
  H.Value1 = 7;
  H.Value2 = -1;
  ASSERT_EQ(std::memcmp(&H, Expected, sizeof Expected), 0);

  // A real post through the socket reaches our queue.
  int Fd = connectToOwnRouter();
  ASSERT_GE(Fd, 0);
  H.Target = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Parent));
  H.Message = ParentEcho;
  H.Value2 = 77;
  ASSERT_EQ(::send(Fd, &H, sizeof H, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof H));
  wire::FrameHeader Reply{};
  ASSERT_EQ(::recv(Fd, &Reply, sizeof Reply, MSG_WAITALL), static_cast<ssize_t>(sizeof Reply));
  EXPECT_EQ(Reply.Kind, static_cast<uint16_t>(wire::FrameKind::Reply));
  EXPECT_EQ(Reply.Id, 5u);
  EXPECT_EQ(Reply.Status, 0u);
  EXPECT_TRUE(pumpUntil([] { return !Echoes.empty(); }));
  EXPECT_EQ(Echoes, std::vector<LPARAM>{77});

  // A peer of another version is answered once and cut off.
  H.Version = wire::Version + 1;
  H.Id = 6;
  ASSERT_EQ(::send(Fd, &H, sizeof H, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof H));
  ASSERT_EQ(::recv(Fd, &Reply, sizeof Reply, MSG_WAITALL), static_cast<ssize_t>(sizeof Reply));
  EXPECT_EQ(Reply.Version, wire::Version);
  EXPECT_EQ(Reply.Status, static_cast<uint32_t>(ERROR_REVISION_MISMATCH));
  char Byte;
  EXPECT_EQ(::recv(Fd, &Byte, 1, 0), 0);
  ::close(Fd);
  EXPECT_EQ(Echoes.size(), 1u);
}

TEST_F(CrossProcessTest, AnotherProcessesWindowIsMovedEnabledAndRenderedByItsOwner) {
  std::unique_ptr<Child> Peer;
  HWND W = startPeer(Peer, "geometry");
  ASSERT_TRUE(W);
  // The peer made an overlapped window at (0, 0), 100 x 100: a sizing frame
  // of 4 and a caption of 19.
  RECT R{};
  ASSERT_TRUE(GetWindowRect(W, &R));
  EXPECT_EQ(R.left, 0);
  EXPECT_EQ(R.bottom, 100);
  ASSERT_TRUE(GetClientRect(W, &R));
  EXPECT_EQ(R.right, 92);
  EXPECT_EQ(R.bottom, 73);

  ASSERT_TRUE(MoveWindow(W, 40, 30, 200, 150, TRUE));
  ASSERT_TRUE(GetWindowRect(W, &R));
  EXPECT_EQ(R.left, 40);
  EXPECT_EQ(R.top, 30);
  EXPECT_EQ(R.right, 240);
  EXPECT_EQ(R.bottom, 180);
  // The owner's thread heard the change, with its new client origin and size.
  EXPECT_EQ(static_cast<DWORD>(SendMessage(W, PeerMoveThread, 0, 0)),
            GetWindowThreadProcessId(W, nullptr));
  EXPECT_EQ(SendMessage(W, PeerLastMove, 0, 0), MAKELPARAM(44, 53));
  EXPECT_EQ(SendMessage(W, PeerLastSize, 0, 0), MAKELPARAM(192, 123));
  POINT P{0, 0};
  ASSERT_TRUE(ClientToScreen(W, &P));
  EXPECT_EQ(P.x, 44);
  EXPECT_EQ(P.y, 53);

  EXPECT_FALSE(EnableWindow(W, FALSE)); // it was enabled
  EXPECT_FALSE(IsWindowEnabled(W));
  EXPECT_EQ(SendMessage(W, PeerLastEnable, 0, 0), 1);
  EXPECT_TRUE(EnableWindow(W, TRUE));
  EXPECT_TRUE(IsWindowEnabled(W));
  EXPECT_EQ(SendMessage(W, PeerLastEnable, 0, 0), 2);

  // The peer's window is newer, so on top, until ours is raised; then the
  // peer's goes above it again by becoming topmost.
  EXPECT_EQ(GetTopWindow(nullptr), W);
  ASSERT_TRUE(SetWindowPos(Parent, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_EQ(GetTopWindow(nullptr), Parent);
  ASSERT_TRUE(SetWindowPos(W, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_TRUE(GetWindowLong(W, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(GetTopWindow(nullptr), W);
  ASSERT_TRUE(SetWindowPos(Parent, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_EQ(GetTopWindow(nullptr), W);

  // Minimised by us, it keeps its restored place for the way back.
  ShowWindow(W, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(W));
  ASSERT_TRUE(GetWindowRect(W, &R));
  EXPECT_EQ(R.left, -32000);
  ShowWindow(W, SW_RESTORE);
  ASSERT_TRUE(GetWindowRect(W, &R));
  EXPECT_EQ(R.left, 40);
  EXPECT_EQ(R.right, 240);

  // Rendered by its owner for us: shown, it paints its classic frame.
  ShowWindow(W, SW_SHOW);
  std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(W);
  ASSERT_TRUE(Shot);
  EXPECT_EQ(Shot->Width, 200);
  EXPECT_EQ(Shot->Height, 150);
  EXPECT_EQ(Shot->at(0, 50), 0xDFDFDFu); // the frame's outer light line
  EXPECT_EQ(Shot->at(5, 20), 0x000080u); // the caption
  std::optional<std::string> Text = tavisk::ui::describeWindow(W);
  ASSERT_TRUE(Text);
  EXPECT_EQ(Text->rfind("\"TaviskPeerWindow\" id=0 \"geometry\" (40,30,240,180)", 0), 0u) << *Text;

  Peer->kill();
  Peer->reap();
  EXPECT_FALSE(tavisk::ui::renderWindow(W));
  SetLastError(0);
  EXPECT_FALSE(GetWindowRect(W, &R));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  SetLastError(0);
  EXPECT_FALSE(MoveWindow(W, 0, 0, 10, 10, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(CrossProcessTest, SendInputReachesTheFocusWindowOfAnotherProcessesForegroundWindow) {
  std::unique_ptr<Child> Peer;
  HWND W = startPeer(Peer, "typist");
  ASSERT_TRUE(W);
  ASSERT_TRUE(SetForegroundWindow(W));
  EXPECT_EQ(GetForegroundWindow(), W);
  const WORD Keys[] = {VK_SHIFT, 'O', 'O', VK_SHIFT, 'K', 'K'};
  INPUT Inputs[6] = {};
  for (int I = 0; I < 6; ++I) {
    Inputs[I].type = INPUT_KEYBOARD;
    Inputs[I].ki.wVk = Keys[I];
    Inputs[I].ki.dwFlags = (I == 2 || I == 3 || I == 5) ? KEYEVENTF_KEYUP : 0;
  }
  EXPECT_EQ(SendInput(6, Inputs, sizeof(INPUT)), 6u);
  // The peer typed "Ok" into its focus window, in order.
  EXPECT_TRUE(pumpUntil([W] { return SendMessage(W, PeerTyped, 0, 0) == ('O' | ('k' << 8)); }))
      << std::hex << SendMessage(W, PeerTyped, 0, 0);
  // Its owner describes it, with the focus only the owner knows.
  std::optional<std::string> Text = tavisk::ui::describeWindow(W);
  ASSERT_TRUE(Text);
  EXPECT_NE(Text->substr(0, Text->find('\n')).find(" focus"), std::string::npos) << *Text;
}

} // namespace

TEST_F(CrossProcessTest, TheControlsTextsTravelToAnotherProcess) {
  auto Peer = std::make_unique<Child>("user_peer", std::vector<std::string>{"serve", "controls", "controls"});
  HWND W = waitForWindow(PeerClass, "controls");
  ASSERT_TRUE(W);
  ASSERT_TRUE(pumpUntil([W] { return GetProp(W, "Vidmora 1.0") != nullptr; }));
  HWND List = FindWindowEx(W, nullptr, "ListBox", nullptr);
  HWND Edit = FindWindowEx(W, nullptr, "Edit", nullptr);
  ASSERT_TRUE(List && Edit);
  EXPECT_EQ(SendMessage(List, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("zebra")), 0);
  EXPECT_EQ(SendMessage(List, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Antelope")), 0);
  EXPECT_EQ(SendMessage(List, LB_GETTEXTLEN, 1, 0), 5);
  EXPECT_EQ(SendMessage(List, LB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>("ZEBRA")), 1);
  EXPECT_EQ(SendMessage(List, LB_SELECTSTRING, -1, reinterpret_cast<LPARAM>("ant")), 0);
  // Item texts come back, as WM_GETTEXT's does.
  char Item[16] = {};
  EXPECT_EQ(SendMessage(List, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(Item)), 5);
  EXPECT_STREQ(Item, "zebra");
  EXPECT_EQ(SendMessage(List, LB_GETTEXT, 7, reinterpret_cast<LPARAM>(Item)), LB_ERR);
  HWND Combo = FindWindowEx(W, nullptr, "ComboBox", nullptr);
  ASSERT_TRUE(Combo);
  EXPECT_EQ(SendMessage(Combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("\xC3\xA9lan")), 0);
  EXPECT_EQ(SendMessage(Combo, CB_GETLBTEXTLEN, 0, 0), 5);
  EXPECT_EQ(SendMessage(Combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(Item)), 5);
  EXPECT_STREQ(Item, "\xC3\xA9lan");
  EXPECT_EQ(SendMessage(Combo, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(Item)), CB_ERR);
  SendMessage(Edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("typed \xC3\xA9lsewhere"));
  char Text[64] = {};
  EXPECT_EQ(GetWindowText(Edit, Text, sizeof Text), 16);
  EXPECT_STREQ(Text, "typed \xC3\xA9lsewhere");
  // A masked field's text stays with its program.
  SendMessage(Edit, EM_SETPASSWORDCHAR, '*', 0);
  EXPECT_EQ(GetWindowText(Edit, Text, sizeof Text), 0);
  EXPECT_EQ(SendMessage(Edit, WM_GETTEXT, sizeof Text, reinterpret_cast<LPARAM>(Text)), 0);
  EXPECT_EQ(SendMessage(Edit, WM_GETTEXTLENGTH, 0, 0), 0);
  SendMessage(Edit, EM_SETPASSWORDCHAR, 0, 0);
  EXPECT_EQ(GetWindowText(Edit, Text, sizeof Text), 16) << "shown again once unmasked";
  PostMessage(W, WM_CLOSE, 0, 0);
  EXPECT_GE(Peer->wait(10000), 0);
}

TEST_F(CrossProcessTest, TwoProcessesShareCopiedText) {
  auto Peer = std::make_unique<Child>("user_peer", std::vector<std::string>{"serve", "sharing", "controls"});
  HWND W = waitForWindow(PeerClass, "sharing");
  ASSERT_TRUE(W);
  ASSERT_TRUE(pumpUntil([W] { return GetProp(W, "Vidmora 1.0") != nullptr; }));
  HWND There = FindWindowEx(W, nullptr, "Edit", nullptr);
  ASSERT_TRUE(There);

  // The peer's field copies; this process reads the text off the clipboard.
  SetWindowText(There, "channel \xC3\xA9t\xC3\xA9 21");
  SendMessage(There, EM_SETSEL, 8, 13);
  SendMessage(There, WM_COPY, 0, 0);
  EXPECT_EQ(GetClipboardOwner(), There);
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE Block = GetClipboardData(CF_TEXT);
  ASSERT_NE(Block, nullptr);
  EXPECT_STREQ(static_cast<const char *>(GlobalLock(Block)), "\xC3\xA9t\xC3\xA9");
  GlobalUnlock(Block);
  CloseClipboard();

  // A field here cuts; the peer's field pastes it.
  HWND Here = CreateWindow("Edit", "recorded tonight", WS_OVERLAPPEDWINDOW, 0, 0, 200, 30, nullptr,
                           nullptr, nullptr, nullptr);
  ASSERT_TRUE(Here);
  SendMessage(Here, EM_SETSEL, 0, 9);
  SendMessage(Here, WM_CUT, 0, 0);
  char Text[64] = {};
  GetWindowText(Here, Text, sizeof Text);
  EXPECT_STREQ(Text, "tonight");
  SendMessage(There, EM_SETSEL, 0, -1);
  SendMessage(There, WM_PASTE, 0, 0);
  EXPECT_EQ(GetWindowText(There, Text, sizeof Text), 9);
  EXPECT_STREQ(Text, "recorded ");
  DestroyWindow(Here);
  PostMessage(W, WM_CLOSE, 0, 0);
  EXPECT_GE(Peer->wait(10000), 0);
}

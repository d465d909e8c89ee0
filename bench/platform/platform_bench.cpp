// The platform core's costs, as ratios measured in one run:
//
//   window questions   every question about an own window (long values, tree,
//                      text, rectangles, properties, owner), and
//                      EnumChildWindows over 42 descendants, against
//                      SendMessage to an own window
//   posts              PostMessage to a window of another process against one
//                      to a window of another thread of this process; the
//                      same to a stopped process, each round to the queue's
//                      limit (taken, then refused, never blocking); then 10
//                      posting threads in 3 processes into one queue, checked
//                      for loss and for each sender's order
//   ping-pong          two threads signalling each other through a pair of
//                      events (unnamed, then named), alone and while 32
//                      threads of another process wait on other events
//
// Usage: platform_bench [rounds]. Each figure is min / median / max over the
// rounds; the ratio is of the medians (for the window questions, the median
// of each round's ratio to a SendMessage timed beside it). The program starts copies of itself as
// the other processes, in a machine root of its own.
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "tools/testing/pump.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr UINT BenchNoop = WM_USER + 1;
constexpr UINT BenchStamp = WM_USER + 2; // wParam: sender, lParam: sequence
// Posted behind a round of posts: the peer sets the named event once it takes
// it, so every post before it has left the peer's queue.
constexpr UINT BenchDrained = WM_USER + 3;
constexpr const char *DrainedEvent = "bench stopped peer drained";
constexpr int Senders = 10;
constexpr int PostsPerSender = 2000;

struct Figure {
  double Min, Median, Max; // nanoseconds per operation
};

Figure measure(int Rounds, int Ops, const std::function<void()> &Body) {
  std::vector<double> Each;
  for (int R = 0; R < Rounds; ++R) {
    auto Start = Clock::now();
    for (int I = 0; I < Ops; ++I)
      Body();
    Each.push_back(std::chrono::duration<double, std::nano>(Clock::now() - Start).count() / Ops);
  }
  std::sort(Each.begin(), Each.end());
  return {Each.front(), Each[Each.size() / 2], Each.back()};
}

void print(const char *Name, const Figure &F, const Figure *Base, const char *BaseName) {
  std::printf("%-44s %10.0f %10.0f %10.0f ns", Name, F.Min, F.Median, F.Max);
  if (Base)
    std::printf("   %6.2fx %s", F.Median / Base->Median, BaseName);
  std::printf("\n");
}

LRESULT CALLBACK quietProc(HWND W, UINT M, WPARAM Wp, LPARAM Lp) {
  if (M == BenchNoop)
    return 1;
  return DefWindowProc(W, M, Wp, Lp);
}

// Stamps seen by the collecting window, per sender.
std::vector<std::vector<LPARAM>> Seen(Senders);
std::atomic<long> Received{0};

LRESULT CALLBACK collectProc(HWND W, UINT M, WPARAM Wp, LPARAM Lp) {
  if (M == BenchStamp) {
    if (Wp < Senders)
      Seen[Wp].push_back(Lp);
    ++Received;
    return 0;
  }
  if (M == BenchNoop) {
    ++Received;
    return 0;
  }
  if (M == BenchDrained) {
    SetEvent(CreateEvent(nullptr, FALSE, FALSE, DrainedEvent));
    return 0;
  }
  return DefWindowProc(W, M, Wp, Lp);
}

void registerClass(const char *Name, WNDPROC Proc) {
  WNDCLASS C{};
  C.lpfnWndProc = Proc;
  C.lpszClassName = Name;
  RegisterClass(&C);
}

pid_t spawnSelf(const std::vector<std::string> &Args) {
  std::vector<std::string> All{"/proc/self/exe"};
  All.insert(All.end(), Args.begin(), Args.end());
  std::vector<char *> Argv;
  for (std::string &A : All)
    Argv.push_back(A.data());
  Argv.push_back(nullptr);
  pid_t Pid = -1;
  if (posix_spawn(&Pid, "/proc/self/exe", nullptr, nullptr, Argv.data(), environ) != 0)
    return -1;
  return Pid;
}

void stop(pid_t Pid) {
  if (Pid <= 0)
    return;
  ::kill(Pid, SIGKILL);
  ::waitpid(Pid, nullptr, 0);
}

void signalReady(const char *Name) { SetEvent(CreateEvent(nullptr, TRUE, FALSE, Name)); }

bool waitReady(const char *Name) {
  HANDLE Event = CreateEvent(nullptr, TRUE, FALSE, Name);
  return WaitForSingleObject(Event, 30000) == WAIT_OBJECT_0;
}

// ---- Child roles -----------------------------------------------------------

// A window in another process that takes posts and counts them; its title
// and the event it sets once ready are Name.
int runPeer(const char *Name) {
  registerClass("BenchPeer", collectProc);
  HWND W = CreateWindow("BenchPeer", Name, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (!W)
    return 2;
  signalReady(Name);
  MSG Msg;
  while (GetMessage(&Msg, nullptr, 0, 0) > 0)
    DispatchMessage(&Msg);
  return 0;
}

// Threads First..First+Count-1 of the senders, posting stamps to Target.
int runPosters(HWND Target, int First, int Count) {
  HANDLE Go = CreateEvent(nullptr, TRUE, FALSE, "bench.go");
  signalReady(("bench.posters." + std::to_string(First)).c_str());
  WaitForSingleObject(Go, 60000);
  std::vector<std::thread> Threads;
  for (int S = First; S < First + Count; ++S)
    Threads.emplace_back([Target, S] {
      for (int I = 0; I < PostsPerSender; ++I)
        while (!PostMessage(Target, BenchStamp, static_cast<WPARAM>(S), I))
          std::this_thread::sleep_for(std::chrono::microseconds(100)); // a full queue drains
    });
  for (std::thread &T : Threads)
    T.join();
  return 0;
}

// 32 threads waiting on events nobody signals (named or not).
int runIdlers(bool Named) {
  std::vector<std::thread> Threads;
  for (int I = 0; I < 32; ++I)
    Threads.emplace_back([I, Named] {
      std::string Name = "bench.idle." + std::to_string(I);
      HANDLE E = CreateEvent(nullptr, FALSE, FALSE, Named ? Name.c_str() : nullptr);
      WaitForSingleObject(E, INFINITE);
    });
  signalReady(Named ? "bench.idlers.named" : "bench.idlers");
  for (std::thread &T : Threads)
    T.join();
  return 0;
}

// ---- Measurements ----------------------------------------------------------

void windowQuestions(int Rounds) {
  registerClass("BenchWindow", quietProc);
  HWND Top = CreateWindow("BenchWindow", "top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100,
                          nullptr, nullptr, nullptr, nullptr);
  HWND Deepest = nullptr;
  int Id = 100;
  for (int I = 0; I < 6; ++I) {
    HWND Group = CreateWindow("BenchWindow", "group", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, Top,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(Id++)), nullptr, nullptr);
    for (int J = 0; J < 6; ++J)
      Deepest = CreateWindow("BenchWindow", "control", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, Group,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(Id++)), nullptr, nullptr);
  }
  SetProp(Deepest, "bench.prop", reinterpret_cast<HANDLE>(static_cast<intptr_t>(7)));
  const int Ops = 20000;
  volatile LONG_PTR Sink = 0;
  Figure Send = measure(Rounds, Ops, [&] { Sink = SendMessage(Deepest, BenchNoop, 0, 0); });
  print("SendMessage to an own window", Send, nullptr, "");
  // Every question a program asks of its own windows, each against the
  // SendMessage above; all are answered from the process's own records.
  struct Question {
    const char *Name;
    std::function<LONG_PTR()> Ask;
  };
  char Text[64];
  RECT Rect;
  DWORD Pid;
  POINT Point{};
  WINDOWPLACEMENT Placement{};
  auto asPtr = [](HWND W) { return reinterpret_cast<LONG_PTR>(W); };
  const Question Questions[] = {
      {"GetWindowLong(GWL_STYLE)", [&] { return LONG_PTR{GetWindowLong(Deepest, GWL_STYLE)}; }},
      {"GetWindowLongPtr(GWLP_USERDATA)", [&] { return GetWindowLongPtr(Deepest, GWLP_USERDATA); }},
      {"GetParent", [&] { return asPtr(GetParent(Deepest)); }},
      {"GetProp", [&] { return reinterpret_cast<LONG_PTR>(GetProp(Deepest, "bench.prop")); }},
      {"IsWindow", [&] { return LONG_PTR{IsWindow(Deepest)}; }},
      {"IsWindowVisible (two levels down)", [&] { return LONG_PTR{IsWindowVisible(Deepest)}; }},
      {"IsWindowEnabled", [&] { return LONG_PTR{IsWindowEnabled(Deepest)}; }},
      {"IsChild", [&] { return LONG_PTR{IsChild(Top, Deepest)}; }},
      {"IsIconic", [&] { return LONG_PTR{IsIconic(Top)}; }},
      {"GetDlgCtrlID", [&] { return LONG_PTR{GetDlgCtrlID(Deepest)}; }},
      {"GetDlgItem", [&] { return asPtr(GetDlgItem(Top, 100)); }},
      {"GetClassName", [&] { return LONG_PTR{GetClassName(Deepest, Text, sizeof Text)}; }},
      {"GetWindowText", [&] { return LONG_PTR{GetWindowText(Deepest, Text, sizeof Text)}; }},
      {"GetWindowTextLength", [&] { return LONG_PTR{GetWindowTextLength(Deepest)}; }},
      {"GetClientRect", [&] { return LONG_PTR{GetClientRect(Deepest, &Rect)}; }},
      {"GetWindowRect (two levels down)", [&] { return LONG_PTR{GetWindowRect(Deepest, &Rect)}; }},
      {"GetAncestor(GA_PARENT)", [&] { return asPtr(GetAncestor(Deepest, GA_PARENT)); }},
      {"GetAncestor(GA_ROOT)", [&] { return asPtr(GetAncestor(Deepest, GA_ROOT)); }},
      {"GetWindow(GW_CHILD)", [&] { return asPtr(GetWindow(Top, GW_CHILD)); }},
      {"GetWindow(GW_HWNDNEXT)", [&] { return asPtr(GetWindow(Deepest, GW_HWNDNEXT)); }},
      {"GetWindow(GW_OWNER)", [&] { return asPtr(GetWindow(Deepest, GW_OWNER)); }},
      {"GetWindowThreadProcessId", [&] { return LONG_PTR{GetWindowThreadProcessId(Deepest, &Pid)}; }},
      {"GetTopWindow", [&] { return asPtr(GetTopWindow(Top)); }},
      {"ClientToScreen (two levels down)", [&] { return LONG_PTR{ClientToScreen(Deepest, &Point)}; }},
      {"GetWindowPlacement", [&] { return LONG_PTR{GetWindowPlacement(Top, &Placement)}; }},
  };
  // Each question is timed in rounds alternating with the SendMessage, and
  // its ratio is the median of the rounds' ratios: on a busy machine a burst
  // of load then weighs on both sides of a ratio alike.
  double Worst = 0;
  const char *WorstName = "";
  for (const Question &Q : Questions) {
    std::vector<double> Ratios;
    std::vector<double> Each;
    for (int R = 0; R < Rounds; ++R) {
      Figure Base = measure(1, Ops, [&] { Sink = SendMessage(Deepest, BenchNoop, 0, 0); });
      Figure Asked = measure(1, Ops, [&] { Sink = Q.Ask(); });
      Ratios.push_back(Asked.Median / Base.Median);
      Each.push_back(Asked.Median);
    }
    std::sort(Ratios.begin(), Ratios.end());
    std::sort(Each.begin(), Each.end());
    const double Ratio = Ratios[Ratios.size() / 2];
    std::printf("%-44s %10.0f %10.0f %10.0f ns   %6.2fx SendMessage (target 5x)\n", Q.Name,
                Each.front(), Each[Each.size() / 2], Each.back(), Ratio);
    if (Ratio > Worst) {
      Worst = Ratio;
      WorstName = Q.Name;
    }
  }
  std::printf("own-window questions: the slowest, %s, at %.2fx SendMessage: %s\n", WorstName,
              Worst, Worst <= 5 ? "all within 5x" : "OVER 5x");
  // Not a question about own windows alone: the stacking order of top-level
  // windows is the machine's, read from the window directory.
  Figure Next = measure(Rounds, 2000, [&] { Sink = asPtr(GetWindow(Top, GW_HWNDNEXT)); });
  print("GetWindow(GW_HWNDNEXT) of a top-level window", Next, &Send, "SendMessage (the directory)");
  int Visited = 0;
  Figure Enum = measure(Rounds, 500, [&] {
    EnumChildWindows(Top, [](HWND, LPARAM P) { ++*reinterpret_cast<int *>(P); return TRUE; },
                     reinterpret_cast<LPARAM>(&Visited));
  });
  print("EnumChildWindows over 42 descendants", Enum, &Send, "SendMessage (target 50x)");
  DestroyWindow(Top);
}

// Posts to a peer stopped with SIGSTOP, which reads nothing: each round
// fills its queue to the limit, which must take every post, refuse the next
// one, and then hand all of them over, once the peer runs again, before the
// next round.
void stoppedPeer(int Rounds, const Figure &Running) {
  pid_t Peer = spawnSelf({"peer", "bench stopped peer"});
  if (!waitReady("bench stopped peer")) {
    std::printf("stopped peer did not start\n");
    stop(Peer);
    return;
  }
  HWND Remote = FindWindow("BenchPeer", "bench stopped peer");
  const int Limit = USER_POSTED_MESSAGE_LIMIT;
  long RefusedBelow = 0, AcceptedAbove = 0;
  std::vector<double> Each;
  HANDLE Drained = CreateEvent(nullptr, FALSE, FALSE, DrainedEvent);
  for (int R = 0; R < Rounds; ++R) {
    ::kill(Peer, SIGSTOP);
    auto Start = Clock::now();
    for (int I = 0; I < Limit; ++I)
      RefusedBelow += PostMessage(Remote, BenchNoop, 0, 0) ? 0 : 1;
    Each.push_back(std::chrono::duration<double, std::nano>(Clock::now() - Start).count() / Limit);
    AcceptedAbove += PostMessage(Remote, BenchNoop, 0, 0) ? 1 : 0;
    ::kill(Peer, SIGCONT);
    // The next round starts on an empty queue. A sent message would not
    // tell: the peer takes it before the posts still in its queue. A post
    // behind them does, once the queue has room for it.
    while (!PostMessage(Remote, BenchDrained, 0, 0))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (WaitForSingleObject(Drained, 60000) != WAIT_OBJECT_0) {
      std::printf("stopped peer did not take its posts\n");
      break;
    }
  }
  CloseHandle(Drained);
  stop(Peer);
  std::sort(Each.begin(), Each.end());
  Figure Stopped{Each.front(), Each[Each.size() / 2], Each.back()};
  print("PostMessage to a stopped process's window", Stopped, &Running, "running peer");
  double Mean = 0;
  for (double E : Each)
    Mean += E;
  Mean /= static_cast<double>(Each.size());
  std::printf("stopped peer: %.1f us a post on average (target 50 us), %ld refused below the "
              "limit of %d, %ld taken above it: %s\n",
              Mean / 1000, RefusedBelow, Limit, AcceptedAbove,
              Mean <= 50000 && RefusedBelow == 0 && AcceptedAbove == 0 ? "as required" : "FAILS");
}

void posts(int Rounds) {
  registerClass("BenchCollect", collectProc);
  // Another thread of this process with a window.
  std::atomic<HWND> LocalTarget{nullptr};
  std::atomic<bool> Quit{false};
  std::thread Local([&] {
    HWND W = CreateWindow("BenchCollect", "local", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    LocalTarget = W;
    MSG Msg;
    while (GetMessage(&Msg, nullptr, 0, 0) > 0)
      DispatchMessage(&Msg);
    DestroyWindow(W);
  });
  while (!LocalTarget)
    std::this_thread::yield();
  pid_t Peer = spawnSelf({"peer", "bench peer"});
  if (!waitReady("bench peer")) {
    std::printf("peer did not start\n");
    stop(Peer);
    return;
  }
  HWND Remote = FindWindow("BenchPeer", "bench peer");
  const int Ops = 2000; // well below the queue limit, and drained between rounds
  auto drain = [](HWND W) { SendMessage(W, BenchNoop, 0, 0); };
  Figure Thread = measure(Rounds, 1, [&] {
    for (int I = 0; I < Ops; ++I)
      PostMessage(LocalTarget, BenchNoop, 0, 0);
    drain(LocalTarget);
  });
  Thread = {Thread.Min / Ops, Thread.Median / Ops, Thread.Max / Ops};
  print("PostMessage to another thread's window", Thread, nullptr, "");
  Figure Process = measure(Rounds, 1, [&] {
    for (int I = 0; I < Ops; ++I)
      PostMessage(Remote, BenchNoop, 0, 0);
    drain(Remote);
  });
  Process = {Process.Min / Ops, Process.Median / Ops, Process.Max / Ops};
  print("PostMessage to another process's window", Process, &Thread, "thread post (target 10x)");
  stop(Peer);
  PostMessage(LocalTarget, WM_QUIT, 0, 0);
  Local.join();

  stoppedPeer(Rounds, Process);

  // 10 senders in 3 processes (4 here, 3 and 3 in two others) into one queue.
  HWND Collect = CreateWindow("BenchCollect", "collect", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  std::string Handle = std::to_string(reinterpret_cast<uintptr_t>(Collect));
  pid_t A = spawnSelf({"posters", Handle, "4", "3"});
  pid_t B = spawnSelf({"posters", Handle, "7", "3"});
  bool Ready = waitReady("bench.posters.4") && waitReady("bench.posters.7");
  Received = 0;
  for (auto &S : Seen)
    S.clear();
  std::vector<std::thread> Mine;
  HANDLE Go = CreateEvent(nullptr, TRUE, FALSE, "bench.go");
  SetEvent(Go);
  for (int S = 0; S < 4; ++S)
    Mine.emplace_back([Collect, S] {
      for (int I = 0; I < PostsPerSender; ++I)
        while (!PostMessage(Collect, BenchStamp, static_cast<WPARAM>(S), I))
          std::this_thread::sleep_for(std::chrono::microseconds(100));
    });
  tavisk::testing::pumpUntil(60000, [] { return Received.load() >= Senders * PostsPerSender; });
  for (std::thread &T : Mine)
    T.join();
  stop(A);
  stop(B);
  bool InOrder = true;
  for (auto &S : Seen)
    for (size_t I = 0; I < S.size(); ++I)
      InOrder &= S[I] == static_cast<LPARAM>(I);
  std::printf("10 senders in 3 processes: %s, %ld of %d received, each sender's order %s\n",
              Ready ? "started" : "NOT STARTED", Received.load(), Senders * PostsPerSender,
              InOrder ? "kept" : "BROKEN");
  DestroyWindow(Collect);
}

Figure pingPong(int Rounds, bool Named) {
  HANDLE Ping = CreateEvent(nullptr, FALSE, FALSE, Named ? "bench.ping" : nullptr);
  HANDLE Pong = CreateEvent(nullptr, FALSE, FALSE, Named ? "bench.pong" : nullptr);
  const int Ops = 5000;
  std::atomic<bool> Stop{false};
  std::thread Other([&] {
    while (WaitForSingleObject(Ping, INFINITE) == WAIT_OBJECT_0 && !Stop)
      SetEvent(Pong);
  });
  Figure F = measure(Rounds, Ops, [&] {
    SetEvent(Ping);
    WaitForSingleObject(Pong, INFINITE);
  });
  Stop = true;
  SetEvent(Ping);
  Other.join();
  CloseHandle(Ping);
  CloseHandle(Pong);
  return F;
}

void pingPongs(int Rounds) {
  for (bool Named : {false, true}) {
    Figure Alone = pingPong(Rounds, Named);
    print(Named ? "named event ping-pong" : "unnamed event ping-pong", Alone, nullptr, "");
    pid_t Idlers = spawnSelf({Named ? "idlers-named" : "idlers"});
    waitReady(Named ? "bench.idlers.named" : "bench.idlers");
    Figure Busy = pingPong(Rounds, Named);
    print(Named ? "  ... with 32 idle waiters elsewhere" : "  ... with 32 idle waiters elsewhere",
          Busy, &Alone, "alone (target 1.3x)");
    stop(Idlers);
  }
}

} // namespace

int main(int Argc, char **Argv) {
  if (Argc >= 3 && std::strcmp(Argv[1], "peer") == 0)
    return runPeer(Argv[2]);
  if (Argc >= 5 && std::strcmp(Argv[1], "posters") == 0)
    return runPosters(reinterpret_cast<HWND>(std::strtoull(Argv[2], nullptr, 10)),
                      std::atoi(Argv[3]), std::atoi(Argv[4]));
  if (Argc >= 2 && std::strcmp(Argv[1], "idlers") == 0)
    return runIdlers(false);
  if (Argc >= 2 && std::strcmp(Argv[1], "idlers-named") == 0)
    return runIdlers(true);

  int Rounds = Argc >= 2 ? std::max(3, std::atoi(Argv[1])) : 9;
  char Root[] = "/tmp/platform_bench.XXXXXX";
  if (!::mkdtemp(Root))
    return 1;
  ::setenv("TAVISK_ROOT", Root, 1);
  std::printf("%-44s %10s %10s %10s\n", "", "min", "median", "max");
  windowQuestions(Rounds);
  posts(Rounds);
  pingPongs(Rounds);
  std::string Clean = std::string("rm -rf ") + Root;
  return std::system(Clean.c_str()) == 0 ? 0 : 1;
}

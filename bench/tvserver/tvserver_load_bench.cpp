// The real server under bad peers, beside honest clients:
//   tvserver_load_bench [FOLDER] [MIB] [ROUNDS]
// FOLDER (default: the system's temporary folder) holds the machine root;
// each honest client streams a tape of MIB MiB (default 16) ROUNDS times
// (default 30).
//
// At the default message level and at level 5, with the real tvserver
// program serving a machine root of its own:
//  A. five honest clients, each from an address of its own, log in, list
//     the tapes, read one tape's information and stream the tape through
//     "ReadSSG", every byte checked, ROUNDS times;
//  then bad peers press on the server: one client logs in and floods it
//     with lines whose replies it never reads (20,000 "SetTapeName x" a
//     batch at the default level, 3,000 "Help" at level 5), a peer that
//     never logs in sends batches of 20,000 short lines, and 20 connections
//     stay open doing nothing; a peer the server closes comes back. They
//     run by themselves as long as A took (at least a second), then
//  B. the same five honest clients again beside them.
// Prints for each phase the seconds, the server's processor time as a share
// of one core, whether every honest byte arrived, the processor time the bad
// peers cost by themselves and on top of the honest work in B (target: under
// 10 % of a core; the second figure moves with the honest work, which varies
// from run to run), the bad peers' batches and reconnects, and whether a new
// peer is still served after B.
#include "bench_server.h"

#include "vaultdb/vaultdb.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace tvserver_bench;
using Clock = std::chrono::steady_clock;

constexpr const char *Password = "load bench";
constexpr int HonestClients = 5;
constexpr int IdleConnections = 20;
constexpr size_t BlockBytes = 1 << 20;

double secondsSince(Clock::time_point Start) {
  return std::chrono::duration<double>(Clock::now() - Start).count();
}

uint8_t patternByte(uint64_t N) { return uint8_t((N * 7 + (N >> 11)) & 0xFF); }

// The server process's processor time so far (user and system), seconds.
double processSeconds(DWORD Pid) {
  std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
  std::string Text((std::istreambuf_iterator<char>(Stat)), std::istreambuf_iterator<char>());
  size_t Close = Text.rfind(')');
  if (Close == std::string::npos)
    return -1;
  std::istringstream Fields(Text.substr(Close + 2));
  std::string Skip;
  for (int I = 0; I < 11; ++I) // state ... cmajflt
    Fields >> Skip;
  long User = 0, System = 0;
  Fields >> User >> System;
  return double(User + System) / double(sysconf(_SC_CLK_TCK));
}

// One honest client's rounds: log in, list, read the tape's information,
// stream the tape and check every byte. Empty when every round was whole,
// else what went wrong.
std::string honestClient(unsigned Port, int Host, DWORD TapeID, uint64_t Total, int Rounds) {
  CommandConnection C(Port, Host);
  if (!C.ok() || !C.logIn(Password))
    return "no login";
  std::vector<std::string> Lines;
  std::vector<char> Buffer(BlockBytes);
  for (int Round = 0; Round < Rounds; ++Round) {
    if (!C.request("GetTapeList", Lines) || Lines.empty())
      return "no tape list";
    if (!C.request("GetTapeInfo " + std::to_string(TapeID), Lines) || Lines.size() != 35)
      return "no tape information";
    if (!C.request("ReadOpenTape " + std::to_string(TapeID), Lines) || Lines.size() != 1)
      return "open: " + (Lines.empty() ? std::string("nothing") : Lines[0]);
    int Handle = 0;
    unsigned MoviePort = 0, IndexPort = 0;
    if (std::sscanf(Lines[0].c_str(), "ReadOpen:%d %u %u", &Handle, &MoviePort, &IndexPort) != 3)
      return "open: " + Lines[0];
    SOCKET Movie = connectTo(MoviePort, Host);
    if (Movie == INVALID_SOCKET)
      return "no movie port";
    C.sendLine("ReadSSG " + std::to_string(Handle) + " 0");
    uint64_t Got = 0;
    bool Intact = true;
    while (Got < Total) {
      int N = recv(Movie, Buffer.data(), int(std::min<uint64_t>(Buffer.size(), Total - Got)), 0);
      if (N <= 0)
        break;
      for (int I = 0; I < N; ++I)
        Intact &= uint8_t(Buffer[size_t(I)]) == patternByte(Got + uint64_t(I));
      Got += uint64_t(N);
    }
    std::string Line;
    while ((Line = C.readLine()) != "NoMoreData:" && !C.ended()) {
    }
    bool Ended = Line == "NoMoreData:" && C.readLine() == ".";
    C.request("CloseTape " + std::to_string(Handle), Lines);
    closesocket(Movie);
    if (Got != Total || !Intact || !Ended)
      return "round " + std::to_string(Round) + ": " + std::to_string(Got) + " bytes" +
             (Intact ? "" : ", wrong bytes") + (Ended ? "" : ", no end line");
  }
  return {};
}

struct BadPeers {
  std::atomic<bool> Stop{false};
  std::atomic<int> FloodBatches{0}, FloodReconnects{0}, ChatterBatches{0}, ChatterReconnects{0};
  std::vector<std::thread> Threads;
  std::vector<std::unique_ptr<CommandConnection>> Idle;

  // Sends Batch again and again while connected; a peer the server closes
  // connects anew (logging in first when LogsIn).
  void press(unsigned Port, int Host, bool LogsIn, const std::string &Batch, std::atomic<int> &Batches,
             std::atomic<int> &Reconnects) {
    Threads.emplace_back([=, this, &Batches, &Reconnects] {
      while (!Stop.load()) {
        CommandConnection P(Port, Host);
        if (!P.ok() || (LogsIn && !P.logIn(Password))) {
          Sleep(50);
          continue;
        }
        // Not reading: the batches pile up until the server stops taking
        // them or closes the peer. A send that cannot go on in a second is
        // given up and the peer closed from this end.
        DWORD Limit = 1000;
        setsockopt(P.socket(), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char *>(&Limit), sizeof Limit);
        while (!Stop.load() && P.sendText(Batch))
          ++Batches;
        if (!Stop.load())
          ++Reconnects;
      }
    });
  }

  void start(unsigned Port, int Level) {
    std::string Flood, Chatter;
    const bool Help = Level >= 5;
    for (int I = 0; I < (Help ? 3000 : 20000); ++I)
      Flood += Help ? "Help\r\n" : "SetTapeName x\r\n";
    for (int I = 0; I < 20000; ++I)
      Chatter += "x\r\n";
    press(Port, 20, true, Flood, FloodBatches, FloodReconnects);
    press(Port, 21, false, Chatter, ChatterBatches, ChatterReconnects);
    for (int I = 0; I < IdleConnections; ++I)
      Idle.push_back(std::make_unique<CommandConnection>(Port, 22));
  }

  void stop() {
    Stop = true;
    for (std::thread &T : Threads)
      T.join();
    Threads.clear();
    Idle.clear();
  }
};

struct Phase {
  double Seconds = 0;
  double CpuSeconds = 0;
  int Whole = 0;
};

Phase runHonest(const Server &S, DWORD Pid, DWORD TapeID, uint64_t Total, int Rounds) {
  Phase P;
  std::vector<std::thread> Threads;
  std::atomic<int> Whole{0};
  const double CpuBefore = processSeconds(Pid);
  const Clock::time_point Start = Clock::now();
  for (int I = 0; I < HonestClients; ++I)
    Threads.emplace_back([&, I] {
      const std::string Failed = honestClient(S.Port, 10 + I, TapeID, Total, Rounds);
      if (Failed.empty())
        ++Whole;
      else
        std::fprintf(stderr, "honest client %d: %s\n", I, Failed.c_str());
    });
  for (std::thread &T : Threads)
    T.join();
  P.Seconds = secondsSince(Start);
  P.CpuSeconds = processSeconds(Pid) - CpuBefore;
  P.Whole = Whole.load();
  return P;
}

bool makeTape(HWND Me, uint64_t Total, DWORD &TapeID) {
  if (KavoCreateTape(Me, &TapeID, "streamed under load", 1, "bench", 0, 1) != 0)
    return false;
  TapeInfo *Tape = nullptr;
  if (KavoOpenTape(Me, &Tape, TapeID, 1) != 0)
    return false;
  std::vector<uint8_t> Block(BlockBytes);
  bool Ok = true;
  for (uint64_t Done = 0; Ok && Done < Total; Done += Block.size()) {
    for (size_t I = 0; I < Block.size(); ++I)
      Block[I] = patternByte(Done + I);
    ULONGLONG Written = 0;
    Ok = KavoWriteMovieData(Me, Block.data(), DWORD(Block.size()), 0, &Written, Tape) == 0;
  }
  return KavoCloseTape(Me, Tape) == 0 && Ok;
}

} // namespace

int main(int argc, char **argv) {
  namespace fs = std::filesystem;
  const std::string Base = argc > 1 ? argv[1] : fs::temp_directory_path().string();
  const uint64_t Total = (argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 16) * BlockBytes;
  const int Rounds = argc > 3 ? std::atoi(argv[3]) : 30;
  MachineRoot Root(Base, "tvserver-load");
  if (!Root.ok()) {
    std::fprintf(stderr, "cannot make a machine root in %s\n", Base.c_str());
    return 1;
  }
  std::string Error;
  WSADATA Sockets;
  if (!setUpMachine(Root.Path, TVSERVER_BENCH_BIN_DIR, Password, Error) ||
      WSAStartup(MAKEWORD(2, 2), &Sockets) != 0) {
    std::fprintf(stderr, "machine set-up failed: %s\n", Error.c_str());
    return 1;
  }

  WNDCLASS Class{};
  Class.lpfnWndProc = DefWindowProc;
  Class.lpszClassName = "TvserverLoadBench";
  RegisterClass(&Class);
  HWND Me = CreateWindowEx(0, Class.lpszClassName, "bench", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  SetProp(Me, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  DWORD TapeID = 0;
  if (KavoDBInitialize(Me, 0) != 0 || !makeTape(Me, Total, TapeID)) {
    std::fprintf(stderr, "cannot write the tape\n");
    return 1;
  }

  int Failures = 0;
  const std::string SettingsKey = std::string(tavisk::setup::SuiteKey) + "\\Vidmora Server\\Settings";
  for (int Level : {0, 5}) {
    if (!tavisk::setup::setRegDword(HKEY_CURRENT_USER, SettingsKey, "MessageLevel", DWORD(Level), &Error)) {
      std::fprintf(stderr, "cannot set the message level: %s\n", Error.c_str());
      return 1;
    }
    Server S{TVSERVER_BENCH_BIN_DIR};
    if (!S.start(Root.Path)) {
      std::fprintf(stderr, "the server did not start\n");
      S.stop();
      return 1;
    }
    const DWORD Pid = GetProcessId(S.Process.hProcess);
    const Phase Alone = runHonest(S, Pid, TapeID, Total, Rounds);
    BadPeers Bad;
    Bad.start(S.Port, Level);
    // The bad peers by themselves for a while, then the honest clients
    // beside them.
    Phase Bare;
    const double BareCpuBefore = processSeconds(Pid);
    const Clock::time_point BareStart = Clock::now();
    Sleep(DWORD(std::max(1000.0, 1000 * Alone.Seconds)));
    Bare.Seconds = secondsSince(BareStart);
    Bare.CpuSeconds = processSeconds(Pid) - BareCpuBefore;
    const Phase Pressed = runHonest(S, Pid, TapeID, Total, Rounds);
    Bad.stop();
    CommandConnection Next(S.Port, 30);
    const bool Served = Next.ok() && Next.logIn(Password);
    const double Extra = (Pressed.CpuSeconds - Alone.CpuSeconds) / Pressed.Seconds;
    std::printf("message level %d:\n", Level);
    std::printf("  A honest alone:  %.2f s, server %.1f %% of a core, %d of %d clients whole\n", Alone.Seconds,
                100 * Alone.CpuSeconds / Alone.Seconds, Alone.Whole, HonestClients);
    std::printf("  bad peers alone: %.2f s, server %.1f %% of a core\n", Bare.Seconds,
                100 * Bare.CpuSeconds / Bare.Seconds);
    std::printf("  B with bad peers: %.2f s, server %.1f %% of a core, %d of %d clients whole\n", Pressed.Seconds,
                100 * Pressed.CpuSeconds / Pressed.Seconds, Pressed.Whole, HonestClients);
    std::printf("  the bad peers' cost: %.1f %% of a core beside the honest clients, %.1f %% by themselves "
                "(target < 10 %%); flood %d batches, %d reconnects; chatter %d batches, %d reconnects; %d idle; "
                "a new peer %s\n",
                100 * Extra, 100 * Bare.CpuSeconds / Bare.Seconds, Bad.FloodBatches.load(),
                Bad.FloodReconnects.load(), Bad.ChatterBatches.load(), Bad.ChatterReconnects.load(),
                IdleConnections, Served ? "served" : "NOT served");
    std::fflush(stdout);
    Next.close();
    S.stop();
    Failures += (HonestClients - Alone.Whole) + (HonestClients - Pressed.Whole) + (Served ? 0 : 1);
  }
  KavoDBClose(Me);
  DestroyWindow(Me);
  WSACleanup();
  return Failures ? 1 : 0;
}

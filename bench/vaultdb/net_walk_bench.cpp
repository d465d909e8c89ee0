// The network client's tape walk as the catalogue grows, against the
// scripted server on the loopback in a machine root of its own:
//   vaultdb_net_walk_bench
// The server is connected once with an empty catalogue; its tape cache is
// then filled to 100, 1000 and 8000 tapes (records appended as the cache
// build appends them) and every tape is walked with KavoFirstNetworkTape and
// KavoNextNetworkTape, three times. Prints min, mean and max of the walks,
// the cost per tape and its ratio to the cost per tape at 100 (linear growth
// keeps it near 1; a walk that re-read the cache at every step would grow
// it with the tape count).
//
// Then the walk over the network as a client meets it: for 1,000, 4,000
// and 7,999 tapes (the most a server's tape table hands out), a child
// process makes a machine with that many tapes, starts the real server and
// times one connect of the network client, which lists the tapes and asks
// for each one's information and memo. Prints the seconds, the cost per
// tape and its ratio to the cost per tape at 1,000, and what the same
// requests cost the server alone (sent without the client library).
#include "net_connect_walk.h"
#include "network/scripted_server.h"
#include "support/temp_root.h"

#include "vaultdb/core/db_paths.h"
#include "vaultdb/network/net_cache.h"
#include "vaultdb/network/net_objects.h"
#include "vaultdb/vaultdb.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace vaultdb::test;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point Start) {
  return std::chrono::duration<double>(Clock::now() - Start).count();
}

std::atomic<int> TapeCount{0};

uint16_t connectAndWait() {
  uint16_t N = 0;
  if (KavoConnectServer(nullptr, &N, "127.0.0.1", "secret") != 0)
    return 0;
  for (int I = 0; I < 120000 && N; ++I) {
    ServerInfo *Info = nullptr;
    if (KavoGetServerInfo(nullptr, N, &Info) == 0) {
      uint32_t State = Info->State;
      KavoFreeServer(nullptr, Info);
      if (State == 1 && vaultdb::net::serverObjects(N)->Idle.Wait(0) == WAIT_OBJECT_0)
        return N;
    }
    Sleep(1);
  }
  return 0;
}

// Walks every tape; the number of steps (stops at 3 x the count: a walk
// that does not end).
int walkAll() {
  int Steps = 0;
  DWORD ID = 0;
  if (KavoFirstNetworkTape(nullptr, &ID, 0, 0, 0) != 0)
    return -1;
  while (ID && Steps < 3 * TapeCount.load()) {
    ++Steps;
    if (KavoNextNetworkTape(nullptr, &ID, ID, 0, 0, 0) != 0)
      return -1;
  }
  return Steps;
}

} // namespace

int cacheWalks();

// The connect walks of the real server, each in a child process of its own.
int printServerWalks(const std::string &Self) {
  double PerTapeAt1000 = 0;
  for (int Count : {1000, 4000, 7999}) {
    const std::string Line = "'" + Self + "' --server-walk " + std::to_string(Count);
    FILE *Child = ::popen(Line.c_str(), "r");
    if (!Child)
      return 1;
    int Tapes = 0, Listed = 0;
    double Seconds = 0, Making = 0, Direct = 0;
    const int Read = std::fscanf(Child, "%d %lf %d %lf %lf", &Tapes, &Seconds, &Listed, &Making, &Direct);
    const int Status = ::pclose(Child);
    if (Read != 5 || Status != 0) {
      std::fprintf(stderr, "%d tapes: the connect walk failed\n", Count);
      return 1;
    }
    const double PerTape = Seconds / Count * 1e3;
    if (Count == 1000)
      PerTapeAt1000 = PerTape;
    std::printf("%5d tapes: connect with the tape walk %.2f s (%.3f ms/tape, x%.2f of 1000; %d listed; "
                "the server alone %.3f ms/tape; made in %.0f s)\n",
                Count, Seconds, PerTape, PerTape / PerTapeAt1000, Listed, Direct, Making);
    std::fflush(stdout);
  }
  return 0;
}

int main(int Argc, char **Argv) {
  if (Argc == 3 && std::string(Argv[1]) == "--server-walk")
    return runServerWalk(std::atoi(Argv[2]), VAULTDB_BENCH_BIN_DIR);
  if (int Result = cacheWalks())
    return Result;
  std::printf("\nThe real server, one connect each:\n");
  char Self[4096] = "";
  const ssize_t Length = ::readlink("/proc/self/exe", Self, sizeof Self - 1);
  if (Length <= 0)
    return 1;
  return printServerWalks(std::string(Self, size_t(Length)));
}

int cacheWalks() {
  TempRoot Root;
  ScriptedServer Server;
  ::setenv("TAVISK_NET_TIME_SCALE", "0.1", 1);
  ::setenv("TAVISK_SERVER_PORT", std::to_string(Server.port()).c_str(), 1);
  vaultdb::resetDbPathsForTests();
  _KavoCreateDirectoryEveryone("D:\\Vidmora V5");
  if (_KavoBuildDbPaths("D:\\Vidmora V5") != 0 || _KavoOpenNetworkCache(nullptr, 1) != 0) {
    std::fprintf(stderr, "cannot set up the network cache\n");
    return 1;
  }
  Server.on("GetLibList", [](ScriptedPeer &P, const std::string &) { P.reply({"lib-list:1 N=Default"}); });
  Server.on("GetLibInfo", [](ScriptedPeer &P, const std::string &) { P.reply({"libID:1"}); });
  Server.on("GetReserveList", [](ScriptedPeer &P, const std::string &) { P.reply({}); });
  Server.on("GetTapeList", [](ScriptedPeer &P, const std::string &) {
    std::string Text;
    for (int I = 1; I <= TapeCount.load(); ++I)
      Text += "tape-list:" + std::to_string(I) + " 1 N N=tape " + std::to_string(I) + "\r\n";
    P.send(Text + ".\r\n");
  });
  Server.on("GetTapeInfo", [](ScriptedPeer &P, const std::string &Line) {
    std::string Id = Line.substr(12);
    P.reply({"ID:" + Id, "Name:tape " + Id, "libID:1", "Status:0"});
  });
  Server.on("GetMemo", [](ScriptedPeer &P, const std::string &) { P.reply({"memo"}); });

  uint16_t N = connectAndWait();
  if (!N) {
    std::fprintf(stderr, "the connection did not finish\n");
    return 1;
  }
  double PerTapeAt100 = 0;
  for (int Count : {100, 1000, 8000}) {
    while (TapeCount.load() < Count) {
      NetTapeCacheRecord Record{};
      Record.Valid = 1;
      Record.Kind = 1;
      Record.ID = (uint32_t(N) << 16) | uint32_t(TapeCount.load() + 1);
      Record.libID = (uint32_t(N) << 16) | 1;
      if (vaultdb::net::appendTapeRecord(N, Record) != 0) {
        std::fprintf(stderr, "cannot fill the cache\n");
        return 1;
      }
      ++TapeCount;
    }
    double Best = 1e9, Worst = 0, Sum = 0;
    int Steps = 0;
    for (int Run = 0; Run < 3; ++Run) {
      Clock::time_point Start = Clock::now();
      Steps = walkAll();
      double Seconds = secondsSince(Start);
      Best = std::min(Best, Seconds);
      Worst = std::max(Worst, Seconds);
      Sum += Seconds;
    }
    if (Steps != Count) {
      std::fprintf(stderr, "%d tapes: the walk took %d steps\n", Count, Steps);
      return 1;
    }
    double PerTape = Best / Count * 1e6;
    if (Count == 100)
      PerTapeAt100 = PerTape;
    std::printf("%5d tapes: walk min %.4f s, mean %.4f s, max %.4f s (%.2f us/tape, x%.2f of 100)\n", Count,
                Best, Sum / 3, Worst, PerTape, PerTape / PerTapeAt100);
  }
  KavoDisconnectServer(nullptr, 0);
  _KavoCloseNetworkCache();
  return 0;
}

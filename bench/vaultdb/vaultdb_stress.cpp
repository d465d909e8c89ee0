// Stress of the recordings database under kills, in a machine root of its
// own:
//   vaultdb_stress [ROUNDS [SECONDS]]
// Each round (default 20) runs 10 client processes that create, rename,
// re-note, delete, copy and move tapes at random, kills them all (SIGKILL)
// after a random time up to SECONDS (default 2), and runs a checking
// client: no tape walked twice, every tape and its record file read, no two
// tapes share a UID, the cabinets hold exactly the tapes of the table, a
// refresh of every folder neither brings tapes back nor takes any away. Prints each round's tape count and
// problems; exits 1 after a round with problems.
#include "support/tape_client.h"
#include "support/temp_root.h"

#include "platform/kernel/machine.h"
#include "platform/kernel/kernel.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

using namespace vaultdb::test;

static bool setSuiteValue(const char *Name, const std::string &Value) {
  HKEY Key = nullptr;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, nullptr, 0, KEY_ALL_ACCESS,
                     nullptr, &Key, nullptr) != ERROR_SUCCESS)
    return false;
  LONG Result = RegSetValueEx(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Value.c_str()),
                              DWORD(Value.size() + 1));
  RegCloseKey(Key);
  return Result == ERROR_SUCCESS;
}

int main(int argc, char **argv) {
  int Rounds = argc > 1 ? std::atoi(argv[1]) : 20;
  double Seconds = argc > 2 ? std::atof(argv[2]) : 2.0;
  TempRoot Root;
  if (!setSuiteValue("VAULTDBPath", "C:\\TvDb") ||
      !setSuiteValue("INSTALLEDPATH", tavisk::kernel::suitePathFromHostPath(VAULTDB_BENCH_BIN_DIR))) {
    std::fprintf(stderr, "cannot set up the machine root\n");
    return 2;
  }
  std::mt19937 Random(std::random_device{}());
  for (int Round = 0; Round < Rounds; ++Round) {
    {
      std::vector<std::unique_ptr<TapeClient>> Clients;
      for (int I = 0; I < 10; ++I)
        Clients.push_back(std::make_unique<TapeClient>(Root.path(), "churn" + std::to_string(Round) + "-" +
                                                                         std::to_string(I),
                                                       "churn " + std::to_string(Random() % 100000)));
      std::this_thread::sleep_for(std::chrono::milliseconds(200 + Random() % unsigned(Seconds * 1000)));
    } // every client killed here, wherever it is
    TapeClient Checker(Root.path(), "verify" + std::to_string(Round), "verify");
    if (!Checker.finished(120000)) {
      std::printf("round %d: the check did not finish\n", Round);
      return 1;
    }
    std::vector<unsigned long long> Tapes = Checker.line("tapes"), Problems = Checker.line("problems");
    std::printf("round %d: %llu tapes, %lld problems\n", Round, Tapes.empty() ? 0ull : Tapes[0],
                Problems.empty() ? -1ll : (long long)Problems[0]);
    std::fflush(stdout);
    if (Problems.empty() || Problems[0] != 0) {
      std::ifstream Report(Root.path() + "/verify" + std::to_string(Round) + ".report");
      for (std::string Line; std::getline(Report, Line);)
        std::printf("  %s\n", Line.c_str());
      return 1;
    }
  }
  return 0;
}

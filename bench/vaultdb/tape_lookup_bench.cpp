// Looking a tape up by name, in a fresh machine root of its own:
//   vaultdb_tape_lookup_bench [FOLDER]
// FOLDER (default: the system's temporary folder) holds the machine root.
//
// Grows the tape table to 1,000, 2,000 and 5,000 tapes and at each size
// times KavoQueryTapeName for a name no tape has (a walk over the whole
// table), 5 rounds: min / median / max per lookup and per tape scanned. The
// cost of each further tape, early and late, tells whether it is linear.
//
// Beside it, in the same run, the reference: the same walk done the way of
// one read per record (KavoGetTapeInfoLight for every tape), which is what a
// lookup cost when it read each record alone. The ratio reference / lookup
// at 5,000 tapes is the speed-up (target: at least 20).
#include "platform/kernel/machine.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "vaultdb/vaultdb.h"
#include "bench/vaultdb/bench_database.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Rounds = 5;

struct Figures {
  double Min, Median, Max; // seconds
};

template <class Work> Figures timeRounds(Work Run) {
  std::array<double, Rounds> Seconds{};
  for (double &S : Seconds) {
    Clock::time_point Start = Clock::now();
    Run();
    S = std::chrono::duration<double>(Clock::now() - Start).count();
  }
  std::sort(Seconds.begin(), Seconds.end());
  return {Seconds.front(), Seconds[Rounds / 2], Seconds.back()};
}

// A folder holds at most 1,000 capsules: every further 1,000 tapes go to a
// cabinet of a folder of their own.
DWORD cabinetForTape(HWND Window, size_t Index) {
  static std::vector<DWORD> Cabinets = {1}; // the default cabinet first
  size_t Folder = Index / 1000;
  while (Cabinets.size() <= Folder) {
    std::string Path = "C:\\Bench" + std::to_string(Cabinets.size() + 1);
    CreateDirectory(Path.c_str(), nullptr);
    DWORD FolderID = 0, Cabinet = 0;
    if (KavoAddFolder(Window, Path.c_str(), "bench", &FolderID) != 0 ||
        KavoAddCabinet(Window, &Cabinet, "bench", FolderID) != 0)
      return 0;
    Cabinets.push_back(Cabinet);
  }
  return Cabinets[Folder];
}

bool growTo(HWND Window, std::vector<DWORD> &Tapes, size_t Count) {
  while (Tapes.size() < Count) {
    DWORD Id = 0, Cabinet = cabinetForTape(Window, Tapes.size());
    std::string Name = "tape " + std::to_string(Tapes.size() + 1);
    if (!Cabinet || KavoCreateTape(Window, &Id, Name.c_str(), Cabinet, "vaultdb_bench", 0, 1) != 0)
      return false;
    Tapes.push_back(Id);
  }
  return true;
}

void lookUpMissing(HWND Window) {
  DWORD Found = 1;
  if (KavoQueryTapeName(Window, &Found, "no tape has this name", 1) != 0 || Found != 0)
    std::printf("  unexpected lookup result (tape %lu)\n", (unsigned long)Found);
}

void readEachRecord(HWND Window, const std::vector<DWORD> &Tapes) {
  for (DWORD Id : Tapes) {
    TapeInfo *Info = nullptr;
    if (KavoGetTapeInfoLight(Window, Id, &Info) == 0)
      KavoFreeTape(Window, Info);
  }
}

void print(const char *What, size_t Tapes, const Figures &F) {
  std::printf("  %-22s %5zu tapes  %9.3f / %9.3f / %9.3f ms   %7.2f us a tape (median)\n", What, Tapes,
              F.Min * 1e3, F.Median * 1e3, F.Max * 1e3, F.Median * 1e6 / double(Tapes));
}

} // namespace

int main(int argc, char **argv) {
  std::filesystem::path Base = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
  vaultdb_bench::BenchDatabase Db = vaultdb_bench::openBenchDatabase(Base, "vaultdb-lookup-bench", "VaultdbLookupBench");
  if (!Db.Window)
    return 1;
  HWND Window = Db.Window;

  std::printf("tape lookup by name, a name no tape has (min / median / max of %d rounds):\n", Rounds);
  std::vector<DWORD> Tapes;
  double Medians[3] = {}, Lookup = 0, Reference = 0;
  int Step = 0;
  for (size_t Count : {size_t(1000), size_t(2000), size_t(5000)}) {
    if (!growTo(Window, Tapes, Count)) {
      std::printf("cannot create %zu tapes\n", Count);
      return 1;
    }
    Figures F = timeRounds([&] { lookUpMissing(Window); });
    print("KavoQueryTapeName", Count, F);
    Medians[Step++] = F.Median;
    Lookup = F.Median;
  }
  Figures R = timeRounds([&] { readEachRecord(Window, Tapes); });
  print("one read per record", Tapes.size(), R);
  Reference = R.Median;
  // The cost of each further tape, from 1,000 to 2,000 and from 2,000 to
  // 5,000: equal for a walk that is linear in the tapes.
  double Early = (Medians[1] - Medians[0]) / 1000, Late = (Medians[2] - Medians[1]) / 3000;
  std::printf("  cost of a further tape: %.3f us (1000-2000), %.3f us (2000-5000); ratio %.2f (linear: about 1)\n",
              Early * 1e6, Late * 1e6, Late / Early);
  std::printf("  speed-up at 5000 tapes (one read per record / lookup)  %.1f  (target: at least 20)\n",
              Reference / Lookup);
  KavoDBClose(Window);
  DestroyWindow(Window);
  std::error_code Ignored;
  std::filesystem::remove_all(Db.Root, Ignored);
  return 0;
}

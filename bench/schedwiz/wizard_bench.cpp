// The reservation wizard's reads of the database, in one run on a machine
// of its own: LoadAll over 800 stored reservations (eight folders of 100)
// beside a plain walk of the same reservations through the database's calls
// (the same reads, nothing kept), with their ratio (target: at most 1.5);
// then the conflict check of one new reservation against 100, 400 and 800
// stored ones, with the cost per stored reservation of each (linear: about
// the same cost per reservation at every count).
//   schedwiz_bench [ROUNDS]
#include "schedwiz/channel_list.h"
#include "schedwiz/reservation_book.h"
#include "schedwiz/wiz_time.h"

#include "bench_database.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace schedwiz;

struct Figures {
  double Min, Median, Max;
};

template <class F> Figures measure(int Rounds, F Work) {
  std::vector<double> Seconds;
  for (int I = 0; I < Rounds; ++I) {
    const auto Start = std::chrono::steady_clock::now();
    Work();
    Seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
  }
  std::sort(Seconds.begin(), Seconds.end());
  return {Seconds.front(), Seconds[Seconds.size() / 2], Seconds.back()};
}

// Reservations of 3 minutes, 10 minutes apart, 100 to a folder.
bool addReservations(HWND Db, int From, int To, int64_t First) {
  static DWORD Cabinet = 0;
  if (Cabinet == 0)
    KavoGetDefaultCabinet(Db, &Cabinet);
  for (int I = From; I < To; ++I) {
    if (I > 0 && I % 100 == 0) {
      const std::string Path = "C:\\Folder" + std::to_string(I / 100);
      DWORD Folder = 0;
      if (KavoAddFolder(Db, Path.c_str(), Path.c_str() + 3, &Folder) != 0 ||
          KavoAddCabinet(Db, &Cabinet, Path.c_str() + 3, Folder) != 0)
        return false;
    }
    const int64_t Start = First + int64_t(I) * 600;
    DWORD Tape = 0, Id = 0;
    const std::string Name = "reserved " + std::to_string(I);
    if (DWORD R = KavoCreateTape(Db, &Tape, Name.c_str(), Cabinet, "bench", 0, 1)) {
      std::printf("KavoCreateTape: %lu\n", (unsigned long)R);
      return false;
    }
    if (DWORD R = KavoCreateReserve(Db, &Id, datePartsOf(fromCivil(Start)), datePartsOf(fromCivil(Start + 180)), Tape,
                                    0, 0, 1, "Bench", 1)) {
      std::printf("KavoCreateReserve: %lu\n", (unsigned long)R);
      return false;
    }
  }
  return true;
}

// What LoadAll reads, through the database's calls alone.
size_t plainWalk(HWND Db) {
  size_t Count = 0;
  DWORD Id = 0;
  if (KavoFirstReserve(Db, &Id, nullptr) != 0)
    return 0;
  while (Id != 0) {
    ReserveInfo *R = nullptr;
    if (KavoGetReserveInfo(Db, Id, &R) != 0)
      break;
    TapeInfo *T = nullptr;
    if (KavoGetTapeInfo(Db, R->TapeID, &T) == 0)
      KavoFreeTape(Db, T);
    KavoFreeReserve(Db, R);
    ++Count;
    const DWORD Current = Id;
    if (KavoNextReserve(Db, &Id, Current) != 0)
      break;
  }
  return Count;
}

} // namespace

int main(int Argc, char **Argv) {
  const int Rounds = Argc > 1 ? std::max(1, std::atoi(Argv[1])) : 7;
  // The database reads the lookup tables, which the suite's resource library
  // and installation folder give; the wizard registers as client type 3.
  const vaultdb_bench::BenchDatabase Bench =
      vaultdb_bench::openBenchDatabase(std::filesystem::temp_directory_path(), "schedwiz-bench", "WizardBench", 3);
  HWND Db = Bench.Window;
  if (!Db) {
    std::printf("cannot set the database up\n");
    return 1;
  }
  WizardState State;
  CChannelList Channels;
  ReservationBook Book(Db, State, Channels);
  const int64_t First = (civilSeconds(localNow()) / SecondsPerDay + 1) * SecondsPerDay;
  // The proposed reservation lies after every stored one: the check walks
  // them all and finds nothing.
  State.start = fromCivil(First + 900 * 600);
  State.end = fromCivil(First + 900 * 600 + 1800);

  std::printf("conflict check of one new reservation (median of %d):\n", Rounds);
  int Stored = 0;
  double PerReservation100 = 0;
  for (int Count : {100, 400, 800}) {
    if (!addReservations(Db, Stored, Count, First))
      return 1;
    Stored = Count;
    bool Conflict = false;
    const Figures F = measure(Rounds, [&] { Conflict |= Book.HasConflict(0); });
    const double Per = F.Median / Count * 1e6;
    if (Count == 100)
      PerReservation100 = Per;
    std::printf("  %3d stored: %8.2f ms (%.2f-%.2f), %6.2f us a reservation, %.2fx the cost a reservation at 100%s\n",
                Count, F.Median * 1e3, F.Min * 1e3, F.Max * 1e3, Per, Per / PerReservation100,
                Conflict ? " (a conflict was found!)" : "");
  }

  size_t Walked = 0;
  const Figures Walk = measure(Rounds, [&] { Walked = plainWalk(Db); });
  const Figures Load = measure(Rounds, [&] { Book.LoadAll(); });
  std::printf("LoadAll of %zu reservations: %.2f ms; plain walk of %zu: %.2f ms; ratio %.2f (target <= 1.5)\n",
              Book.allReservations().size(), Load.Median * 1e3, Walked, Walk.Median * 1e3,
              Load.Median / Walk.Median);

  KavoDBClose(Db);
  DestroyWindow(Db);
  std::filesystem::remove_all(Bench.Root);
  return 0;
}

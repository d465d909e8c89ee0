// The explorer's index rebuild at 1000, 4000 and 7999 tapes (the local
// database numbers its tapes 1 to 8000 and hands out 1 only to a first tape
// asked for as such: 7999 is the most a library can hold; a folder holds at
// most 1000 capsules, so the tapes fill eight folders)
// against a plain walk of the same tapes through the database calls (the
// walk and one light record read and free per tape), each the best of a few
// runs, measured in one run on one machine root. Prints the times, the time
// per tape and the ratio; the target is a ratio of at most 1.5 at every size
// and a time per tape that stays flat.
//   shelfview_index_bench [RUNS]     (default 3)
#include "bench/common/bench_machine.h"
#include "shelfview/lib/tape_api.h"
#include "tools/setup/setup.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"
#include "platform/user/user.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr int Sizes[] = {1000, 4000, 7999};

// Tapes up to Count; a full folder is followed by the next (and its cabinet).
bool fillTo(HWND Db, int &Made, int Count, DWORD &Cabinet) {
  for (; Made < Count; ++Made) {
    // Every new tape is a notice to each client window: take them.
    MSG Notice;
    while (PeekMessage(&Notice, nullptr, 0, 0, PM_REMOVE))
      DispatchMessage(&Notice);
    DWORD Tape = 0;
    const std::string Name = "Tape " + std::to_string(Made);
    DWORD Code = KavoCreateTape(Db, &Tape, Name.c_str(), Cabinet, "bench", 0, 1);
    if (Code == KAVO_E_NO_FREE_SLOT) {
      const std::string Folder = "Folder" + std::to_string(Made);
      DWORD FolderId = 0;
      Code = KavoAddFolder(Db, ("C:\\" + Folder).c_str(), Folder.c_str(), &FolderId);
      if (Code == 0)
        Code = KavoAddCabinet(Db, &Cabinet, Folder.c_str(), FolderId);
      if (Code == 0)
        Code = KavoCreateTape(Db, &Tape, Name.c_str(), Cabinet, "bench", 0, 1);
    }
    if (Code != 0) {
      std::fprintf(stderr, "tape %d: %u\n", Made, unsigned(Code));
      return false;
    }
  }
  return true;
}

// The plain walk: every tape's light record read and freed.
int plainWalk(HWND Db) {
  int Count = 0;
  DWORD Id = 0;
  KavoFirstTape(Db, &Id, 0);
  while (Id) {
    TapeInfo *Info = nullptr;
    if (KavoGetTapeInfoLight(Db, Id, &Info) == 0)
      ++Count;
    KavoFreeTape(Db, Info);
    const DWORD Current = Id;
    Id = 0;
    if (KavoNextTape(Db, &Id, Current, 0) != 0)
      break;
  }
  return Count;
}

} // namespace

int main(int argc, char **argv) {
  const int Runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  tavisk::bench::BenchMachine Machine("shelfview-bench");
  if (!Machine.ok()) {
    std::fprintf(stderr, "machine set-up failed: %s\n", Machine.error().c_str());
    return 1;
  }
  // The window classes and the database library's start-up are the linked
  // libraries' own.
  TaviskAttachLinkedLibraries();
  HWND Db = tavisk::bench::databaseClientWindow("bench walk");
  if (const DWORD Code = KavoDBInitialize(Db, KAVO_CLIENT_VIEWER)) {
    std::fprintf(stderr, "database client: %u\n", unsigned(Code));
    return 1;
  }
  int Result = 0;
  {
    shelfview::CTapeApi Api;
    if (!Api.InitializeClient(tavisk::bench::databaseClientWindow("bench explorer"))) {
      std::fprintf(stderr, "the explorer's client did not open\n");
      return 1;
    }
    std::printf("%8s %12s %12s %14s %14s %8s\n", "tapes", "rebuild s", "walk s", "rebuild us/tape",
                "walk us/tape", "ratio");
    int Made = 0;
    DWORD Cabinet = 1;
    for (int Size : Sizes) {
      if (!fillTo(Db, Made, Size, Cabinet)) {
        std::fprintf(stderr, "could not make %d tapes\n", Size);
        Result = 1;
        break;
      }
      int Walked = 0;
      const double Walk = tavisk::bench::bestSeconds(Runs, [&] { Walked = plainWalk(Db); });
      const double Rebuild = tavisk::bench::bestSeconds(Runs, [&] { Api.RebuildIndex(); });
      if (Walked != Size || Api.GetCapsuleCount() != Size) {
        std::fprintf(stderr, "walked %d, indexed %d of %d\n", Walked, Api.GetCapsuleCount(), Size);
        Result = 1;
      }
      const double Ratio = Rebuild / Walk;
      std::printf("%8d %12.4f %12.4f %14.2f %14.2f %8.3f%s\n", Size, Rebuild, Walk, Rebuild * 1e6 / Size,
                  Walk * 1e6 / Size, Ratio, Ratio <= 1.5 ? "" : "  (above 1.5)");
      std::fflush(stdout);
    }
    // The library is full: one more tape is refused.
    DWORD Extra = 0;
    const DWORD Refused = KavoCreateTape(Db, &Extra, "One more", Cabinet, "bench", 0, 1);
    std::printf("tape %d: %s (code %u)\n", Made + 1, Refused ? "refused" : "made", unsigned(Refused));
    Api.CloseClient();
  }
  KavoDBClose(Db);
  return Result;
}

// The task list's rebuild (with the over-dub check and the tape deletions)
// over a database of 1,000 tapes with delete dates: first with 100
// reservations in one folder, then with 800 in eight. Prints the cost per
// reservation of each and their ratio (target: at most 2), then a tick on
// the full list beside a tick on an empty one.
//   schedmgr_sched_bench [ROUNDS]
#include "schedmgr/rec_time.h"
#include "schedmgr/sched/scheduler.h"
#include "schedmgr/sched/task_list.h"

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
#include <vector>

namespace {

using namespace schedmgr;

// Creates the key when it is absent and opens it otherwise. The size passed includes the
// terminating null, as REG_SZ data requires, and the key is closed whether or not the write
// succeeded.
bool setSuiteValue(const char *Name, const std::string &Value) {
  HKEY Key = nullptr;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, nullptr, 0, KEY_ALL_ACCESS,
                     nullptr, &Key, nullptr) != ERROR_SUCCESS)
    return false;
  LONG Result = RegSetValueEx(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Value.c_str()),
                              DWORD(Value.size() + 1));
  RegCloseKey(Key);
  return Result == ERROR_SUCCESS;
}

// Sets up a machine under Root and opens its database, returning the client window or null on
// failure. The order matters: TAVISK_ROOT selects the machine, the drives and suite paths are
// written into it, and only then is the database initialised.
HWND openDatabase(const std::string &Root) {
  setenv("TAVISK_ROOT", Root.c_str(), 1);
  if (tavisk::kernel::writeDefaultDrives() != ERROR_SUCCESS || !setSuiteValue("VAULTDBPath", "C:\\Bench") ||
      !setSuiteValue("RESOURCEPATH", tavisk::kernel::suitePathFromHostPath(SCHED_BENCH_TEXTS)) ||
      !setSuiteValue("INSTALLEDPATH", tavisk::kernel::suitePathFromHostPath(SCHED_BENCH_BIN_DIR)))
    return nullptr;
  WNDCLASS Class{};
  Class.lpfnWndProc = DefWindowProc;
  Class.lpszClassName = "SchedBench";
  RegisterClass(&Class);
  HWND Window = CreateWindowEx(0, Class.lpszClassName, "bench", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                               nullptr);
  SetProp(Window, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  // Zero means success, so the branch is entered only with an error code, which is printed before
  // giving up.
  if (DWORD Result = KavoDBInitialize(Window, 4)) {
    std::printf("KavoDBInitialize: %lu\n", (unsigned long)Result);
    return nullptr;
  }
  return Window;
}

// A recorder that is ready and never records, so a tick meets no recording to look after and its
// time is the scheduler's own. Starts are reported as successful without doing anything.
class IdleRecorder : public IRecorder {
public:
  int IsReady() override { return 1; }
  int IsRecording() override { return 0; }
  int IsReserveRecording() override { return 0; }
  int IsRequestedRecording() override { return 0; }
  int IsReserveStarting() override { return 0; }
  DWORD GetElapsedMs() override { return 0; }
  void CancelPreStart() override {}
  void CheckRequestedEndTime() override {}
  void NoticeReserveSoon() override {}
  void WarnReserveSoon() override {}
  void StopRecording() override {}
  int PrepareReserveStart() override { return 1; }
  int StartReserveRecording() override { return 1; }
  DWORD GetFirstReserveChannel() override { return 0; }
  int IsChannelAvailable(DWORD) override { return 1; }
};

// All three in seconds; the printing code multiplies by 1e3 for milliseconds.
struct Figures {
  double Min, Median, Max;
};

// Times each call of Work separately and keeps every sample, the first included, so warm-up has to
// be done by the caller. Rounds must be at least 1, since front() and back() need a sample; five
// rounds take Seconds[2] as the median.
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

KavoDateParts partsOf(int64_t Seconds) { return datePartsOf(Seconds); }

// Reservations of 3 minutes, 10 minutes apart, from First on.
bool addReservations(HWND Db, DWORD Cabinet, int Count, int64_t &Next) {
  // Next is the caller's variable and moves on 600 seconds per reservation, so the following call
  // continues where this one stopped. A hundred reservations advance it by 60,000 seconds, and
  // with 180 seconds each none overlaps another, whichever cabinet it is in.
  for (int I = 0; I < Count; ++I, Next += 600) {
    DWORD Tape = 0, Id = 0;
    const std::string Name = "reserved " + std::to_string(Next);
    if (DWORD R = KavoCreateTape(Db, &Tape, Name.c_str(), Cabinet, "bench", 0, 1)) {
      std::printf("KavoCreateTape: %lu\n", (unsigned long)R);
      return false;
    }
    if (DWORD R = KavoCreateReserve(Db, &Id, partsOf(Next), partsOf(Next + 180), Tape, 0, 0, 1, "Bench", 1)) {
      std::printf("KavoCreateReserve: %lu\n", (unsigned long)R);
      return false;
    }
  }
  return true;
}

} // namespace

int main(int Argc, char **Argv) {
  // Clamped to 1 so that measure has a sample even when the argument is zero or not a number.
  const int Rounds = Argc > 1 ? std::max(1, std::atoi(Argv[1])) : 5;
  std::string Root = (std::filesystem::temp_directory_path() / "sched-bench-XXXXXX").string();
  if (!mkdtemp(Root.data()))
    return 1;
  HWND Db = openDatabase(Root);
  if (!Db) {
    std::printf("cannot set the database up\n");
    return 1;
  }
  LoggingServices Services;
  CTaskList Tasks(Db, Services);
  IdleRecorder Recorder;
  CScheduler Scheduler(Tasks, Recorder, Services);

  // An idle tick: nothing in the database, nothing due.
  CTaskList Empty(Db, Services);
  CScheduler Idle(Empty, Recorder, Services);
  // Two untimed ticks take the start-up work out of the samples. This runs before any tape or
  // reservation exists, which is what makes it the empty case.
  Idle.Tick();
  Idle.Tick();
  const Figures IdleTick = measure(Rounds * 200, [&] { Idle.Tick(); });

  // Eight folders, each with a cabinet holding 125 of the 1,000 tapes that
  // carry a delete date (a folder holds at most 1,000 tapes).
  std::vector<DWORD> Cabinets(1);
  // The default cabinet is the first of the eight, so the loop below starts at 2 and adds seven.
  KavoGetDefaultCabinet(Db, &Cabinets[0]);
  for (int Folder = 2; Folder <= 8; ++Folder) {
    const std::string Path = "C:\\Folder" + std::to_string(Folder);
    DWORD Id = 0, FolderCabinet = 0;
    // Skipping three characters drops the drive prefix: "C:\Folder2" gives "Folder2", used for
    // both the folder and its cabinet.
    if (KavoAddFolder(Db, Path.c_str(), Path.c_str() + 3, &Id) != 0 ||
        KavoAddCabinet(Db, &FolderCabinet, Path.c_str() + 3, Id) != 0) {
      std::printf("cannot add folder %d\n", Folder);
      return 1;
    }
    Cabinets.push_back(FolderCabinet);
  }
  // 300 days ahead, so no tape reaches its delete date during the run.
  const KavoDateParts Delete = partsOf(nowSeconds() + 300 * 86400);
  for (int I = 0; I < 1000; ++I) {
    DWORD Tape = 0;
    const std::string Name = "kept " + std::to_string(I);
    // The remainder deals the tapes out in turn: 0, 8, 16 and so on go to the default cabinet, 125
    // to each.
    if (KavoCreateTape(Db, &Tape, Name.c_str(), Cabinets[I % 8], "bench", 0, 1) != 0 ||
        KavoSetTapeDeleteDate(Db, Tape, Delete) != 0) {
      std::printf("cannot make tape %d\n", I);
      return 1;
    }
  }
  // A whole hour, more than one and at most two hours ahead, so nothing falls due while measuring.
  // At 7,500 seconds the division gives 2, plus 2 is 4, and the first start is 14,400.
  int64_t Next = (nowSeconds() / 3600 + 2) * 3600;
  if (!addReservations(Db, Cabinets[0], 100, Next))
    return 1;
  auto rebuild = [&] {
    Tasks.RebuildTaskList(true);
    Tasks.AddTapeDeleteTasks();
  };
  // Has to be measured before the next loop, as reservations are only ever added.
  const Figures Small = measure(Rounds, rebuild);

  // Starts at 1 because cabinet 0 already has its hundred; seven more make 800. Each folder then
  // holds 225 tapes, well below the limit of 1,000.
  for (size_t Folder = 1; Folder < Cabinets.size(); ++Folder)
    if (!addReservations(Db, Cabinets[Folder], 100, Next))
      return 1;
  const Figures Full = measure(Rounds, rebuild);
  // Lets the reader check that the rebuild really took in all 800 before trusting the figures.
  std::printf("reservations scheduled: %zu, tasks: %zu\n", Tasks.reserves().size(), Tasks.tasks().size());

  auto line = [](const char *What, const Figures &F, double Per) {
    std::printf("%-34s min %8.3f ms  median %8.3f ms  max %8.3f ms  (%.3f ms per reservation)\n", What,
                F.Min * 1e3, F.Median * 1e3, F.Max * 1e3, F.Median * 1e3 / Per);
  };
  line("rebuild, 100 in one folder", Small, 100);
  line("rebuild, 800 in eight folders", Full, 800);
  // Cost growing in step with the count gives 1. For example 80 ms for 800 is 0.10 each and 8 ms
  // for 100 is 0.08 each, printing 1.25. The 1,000 dated tapes are part of both figures.
  std::printf("cost per reservation, 800 / 100: %.2f (target at most 2)\n", (Full.Median / 800) / (Small.Median / 100));

  // Ticks: the first one initialises, the next one rebuilds; later ones walk.
  Scheduler.Tick();
  Scheduler.Tick();
  // As many samples as for the idle tick, so the two lines compare directly.
  const Figures FullTick = measure(Rounds * 200, [&] { Scheduler.Tick(); });
  std::printf("tick on the full list               min %8.4f ms  median %8.4f ms  max %8.4f ms\n",
              FullTick.Min * 1e3, FullTick.Median * 1e3, FullTick.Max * 1e3);
  std::printf("idle tick                           min %8.4f ms  median %8.4f ms  max %8.4f ms\n",
              IdleTick.Min * 1e3, IdleTick.Median * 1e3, IdleTick.Max * 1e3);
  // Closed before its files are removed. The error_code overload does not throw, so a failed
  // removal leaves the exit status at 0.
  KavoDBClose(Db);
  std::error_code Ignored;
  std::filesystem::remove_all(Root, Ignored);
  return 0;
}

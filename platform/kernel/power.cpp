/*
 * Logs power requests in one mutex-guarded list per process and plays out a suspend by moving the
 * root clock. SetSystemPowerState notes the request, then may jump the clock to the earliest armed
 * resume timer, and last calls the registered broadcaster on the requesting thread, so that
 * callback already sees the new time.
 */
#include "platform/kernel/power.h"

#include "platform/kernel/internal/clock.h"
#include "platform/kernel/root_clock.h"
#include "platform/kernel/system_power.h"
#include "platform/kernel/internal/shared_table.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace tavisk::kernel {

namespace {
struct PowerRecord {
  std::mutex Lock;
  std::vector<PowerRequest> Requests;
};
} // namespace

static PowerRecord &record() {
  static PowerRecord *R = new PowerRecord; // never destroyed: any thread may call at exit
  return *R;
}

static void note(const PowerRequest &Request) {
  std::lock_guard<std::mutex> Guard(record().Lock);
  record().Requests.push_back(Request);
}

std::vector<PowerRequest> takePowerRequests() {
  std::lock_guard<std::mutex> Guard(record().Lock);
  std::vector<PowerRequest> Out;
  Out.swap(record().Requests);
  return Out;
}

std::vector<ResumeTimer> armedResumeTimers() {
  std::vector<ResumeTimer> Out;
  {
    // The inner scope drops the table lock before the sort, which needs only the collected list.
    TableLock Lock;
    SharedTable &Table = Lock.table();
    for (uint32_t I = 0; I < Table.Header.HighWater; ++I) {
      SharedSlot &Slot = Table.Slots[I];
      if (Slot.Kind != ObjectKind::Timer || sweepSlot(Lock, static_cast<int>(I)))
        continue;
      const TimerState &T = Slot.Sync.Timer;
      if (T.Active && T.Resume)
        Out.push_back({Slot.Name, T.DueFileTime, T.PeriodMs});
    }
  }
  std::sort(Out.begin(), Out.end(),
            [](const ResumeTimer &A, const ResumeTimer &B) { return A.DueFileTime < B.DueFileTime; });
  return Out;
}

static std::atomic<ResumeBroadcaster> Broadcaster{nullptr};

void setResumeBroadcaster(ResumeBroadcaster B) { Broadcaster.store(B, std::memory_order_release); }

// The machine "sleeps" until its earliest resume timer: a test root's clock
// jumps there. A host root keeps its time (the host never sleeps for us).
static void sleepUntilResume() {
  if (!rootClockMoved())
    return;
  std::vector<ResumeTimer> Timers = armedResumeTimers();
  // The front timer is the earliest, and the clock never moves back. With timers due at 300 and
  // 500, a clock at 200 jumps to 300, while one at 400 stays.
  if (!Timers.empty() && Timers.front().DueFileTime > currentFileTime())
    moveRootClockTo(Timers.front().DueFileTime);
}

} // namespace tavisk::kernel

using namespace tavisk::kernel;

extern "C" {

EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE Flags) {
  constexpr EXECUTION_STATE Known = ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED | ES_USER_PRESENT |
                                    ES_AWAYMODE_REQUIRED | ES_CONTINUOUS;
  // Refused before anything is noted, so unknown bits change neither the log nor the thread's
  // state.
  if (Flags & ~Known)
    return 0;
  // A thread's first call with ES_CONTINUOUS | ES_SYSTEM_REQUIRED returns ES_CONTINUOUS;
  // ES_DISPLAY_REQUIRED alone then returns 0x80000001 and leaves that state in place.
  thread_local EXECUTION_STATE Current = ES_CONTINUOUS;
  const EXECUTION_STATE Previous = Current;
  if (Flags & ES_CONTINUOUS)
    Current = Flags;
  note({PowerRequest::ExecutionState, Flags});
  return Previous;
}

BOOL SetSystemPowerState(BOOL Suspend, BOOL Force) {
  PowerRequest R{PowerRequest::SystemPowerState};
  R.Suspend = Suspend;
  R.Force = Force;
  note(R);
  sleepUntilResume();
  // Loaded once, so the pointer tested is the one called even if another thread replaces it
  // meanwhile.
  if (ResumeBroadcaster B = Broadcaster.load(std::memory_order_acquire))
    B();
  return TRUE;
}

} // extern "C"

#include "platform/kernel/internal/wait.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/internal/clock.h"
#include "platform/kernel/internal/waitable.h"
#include "platform/kernel/sync.h"

#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace tavisk::kernel {

namespace {
struct WaitEntry {
  std::shared_ptr<KernelObject> Keep;
  Waitable *Object = nullptr;
  uint64_t Token = 0;
};

// Ends the waits begun on the objects, however the wait leaves.
class WaitRegistration {
public:
  explicit WaitRegistration(std::vector<WaitEntry> &Entries) : Entries(Entries) {
    TableLock Lock;
    for (WaitEntry &E : Entries)
      E.Token = E.Object->beginWait(Lock);
  }
  ~WaitRegistration() {
    TableLock Lock;
    for (WaitEntry &E : Entries)
      E.Object->endWait(Lock);
  }

private:
  std::vector<WaitEntry> &Entries;
};
} // namespace

static bool sameObject(const WaitEntry &A, const WaitEntry &B) {
  if (A.Keep == B.Keep)
    return true;
  auto *SA = dynamic_cast<SharedObject *>(A.Keep.get());
  auto *SB = dynamic_cast<SharedObject *>(B.Keep.get());
  return SA && SB && SA->slotIndex() == SB->slotIndex();
}

static void sleepOnGeneration(SharedTable &Table, uint32_t Seen, int64_t SleepNs) {
  struct timespec Ts;
  struct timespec *Timeout = nullptr;
  if (SleepNs >= 0) {
    Ts.tv_sec = static_cast<time_t>(SleepNs / 1000000000);
    Ts.tv_nsec = static_cast<long>(SleepNs % 1000000000);
    Timeout = &Ts;
  }
  ::syscall(SYS_futex, reinterpret_cast<uint32_t *>(&Table.Header.Generation), FUTEX_WAIT, Seen,
            Timeout, nullptr, 0);
}

// One check of every object under the table lock; consumes what satisfies the
// wait. Returns the wait's result, or WAIT_TIMEOUT when it is not satisfied
// yet (RecheckNs then says how soon it must look again).
static DWORD checkOnce(TableLock &Lock, std::vector<WaitEntry> &Entries, bool WaitAll,
                       int64_t &RecheckNs) {
  RecheckNs = -1;
  auto noteRecheck = [&RecheckNs](int64_t Ns) {
    if (Ns >= 0 && (RecheckNs < 0 || Ns < RecheckNs))
      RecheckNs = Ns;
  };
  if (!WaitAll) {
    for (size_t I = 0; I < Entries.size(); ++I) {
      WaitProbe Probe = Entries[I].Object->probe(Lock, Entries[I].Token);
      if (Probe.Signaled) {
        Entries[I].Object->consume(Lock);
        return static_cast<DWORD>((Probe.Abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + I);
      }
      noteRecheck(Probe.RecheckNs);
    }
    return WAIT_TIMEOUT;
  }
  bool All = true;
  int FirstAbandoned = -1;
  for (size_t I = 0; I < Entries.size(); ++I) {
    WaitProbe Probe = Entries[I].Object->probe(Lock, Entries[I].Token);
    noteRecheck(Probe.RecheckNs);
    if (!Probe.Signaled)
      All = false;
    else if (Probe.Abandoned && FirstAbandoned < 0)
      FirstAbandoned = static_cast<int>(I);
  }
  if (!All || Entries.empty())
    return WAIT_TIMEOUT;
  for (WaitEntry &E : Entries)
    E.Object->consume(Lock);
  if (FirstAbandoned >= 0)
    return static_cast<DWORD>(WAIT_ABANDONED_0 + FirstAbandoned);
  return WAIT_OBJECT_0;
}

DWORD waitForObjects(DWORD Count, const HANDLE *Handles, BOOL WaitAll, DWORD TimeoutMs,
                     const std::function<bool()> &ExtraReady) {
  if (Count > MAXIMUM_WAIT_OBJECTS || (Count == 0 && !ExtraReady) || (Count && !Handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<WaitEntry> Entries(Count);
  for (DWORD I = 0; I < Count; ++I) {
    Entries[I].Keep = lookupHandle(Handles[I]);
    Entries[I].Object = dynamic_cast<Waitable *>(Entries[I].Keep.get());
    if (!Entries[I].Object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
  }
  if (WaitAll) {
    for (DWORD I = 0; I < Count; ++I)
      for (DWORD J = I + 1; J < Count; ++J)
        if (sameObject(Entries[I], Entries[J])) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return WAIT_FAILED;
        }
  }

  SharedTable &Table = sharedTable();
  const int64_t Start = monotonicNs();
  const int64_t Deadline = Start + static_cast<int64_t>(TimeoutMs) * 1000000;
  WaitRegistration Registration(Entries);
  for (;;) {
    uint32_t Seen;
    int64_t RecheckNs;
    DWORD Result;
    {
      TableLock Lock;
      Seen = Table.Header.Generation.load(std::memory_order_acquire);
      Result = checkOnce(Lock, Entries, WaitAll != FALSE, RecheckNs);
    }
    if (Result != WAIT_TIMEOUT)
      return Result;
    if (ExtraReady && ExtraReady())
      return WAIT_OBJECT_0 + Count;
    int64_t SleepNs = RecheckNs;
    if (TimeoutMs != INFINITE) {
      int64_t Left = Deadline - monotonicNs();
      if (Left <= 0)
        return WAIT_TIMEOUT;
      if (SleepNs < 0 || Left < SleepNs)
        SleepNs = Left;
    }
    sleepOnGeneration(Table, Seen, SleepNs);
  }
}

void wakeWaiters() { signalTableChange(); }

} // namespace tavisk::kernel

extern "C" {

DWORD WaitForSingleObject(HANDLE Handle, DWORD Milliseconds) {
  return tavisk::kernel::waitForObjects(1, &Handle, FALSE, Milliseconds, {});
}

DWORD WaitForMultipleObjects(DWORD Count, const HANDLE *Handles, BOOL WaitAll,
                             DWORD Milliseconds) {
  if (Count == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return tavisk::kernel::waitForObjects(Count, Handles, WaitAll, Milliseconds, {});
}
}

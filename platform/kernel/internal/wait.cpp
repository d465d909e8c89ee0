/*
 * Waits on a set of handles in a loop: the handles are resolved to objects, a wait is begun on
 * each, then the loop copies the wake words, checks the objects under their locks and sleeps on
 * the words. Checking and consuming share one lock scope, while sleeping holds no lock. Callers
 * with an extra condition also sleep on a process-wide word that wakeWaiters moves. The exported
 * wait functions enter the same loop without such a condition.
 */
#include "platform/kernel/internal/wait.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/internal/clock.h"
#include "platform/kernel/internal/waitable.h"
#include "platform/kernel/internal/wake.h"
#include "platform/kernel/sync.h"

#include <atomic>
#include <vector>

namespace tavisk::kernel {

namespace {
// Keep owns the object for the whole wait, so the raw Object pointer stays valid even if another
// thread closes the handle meanwhile.
struct WaitEntry {
  std::shared_ptr<KernelObject> Keep;
  Waitable *Object = nullptr;
  uint64_t Token = 0;
  WakeRef Word;
};

// The locks a set of objects needs.
struct LockNeeds {
  bool Local = false;
  // May list one table several times; WaitLocks sorts its copy and drops the repeats.
  std::vector<TableRef> Tables;
};

// Ends the waits begun on the objects, however the wait leaves.
class WaitRegistration {
public:
  WaitRegistration(std::vector<WaitEntry> &Entries, LockNeeds Needs)
      : Entries(Entries), Needs(Needs) {
    WaitLocks Locks(Needs.Local, Needs.Tables);
    for (WaitEntry &E : Entries) {
      E.Token = E.Object->beginWait(Locks);
      E.Word = E.Object->wakeRef(Locks);
    }
  }
  ~WaitRegistration() {
    WaitLocks Locks(Needs.Local, Needs.Tables);
    for (WaitEntry &E : Entries)
      E.Object->endWait(Locks);
  }

private:
  std::vector<WaitEntry> &Entries;
  LockNeeds Needs;
};

// Moved by wakeWaiters: every wait with an extra condition sleeps on it too.
uint32_t ExtraWord = 0;
} // namespace

static bool sameObject(const WaitEntry &A, const WaitEntry &B) {
  if (A.Keep == B.Keep)
    return true;
  // A duplicated handle to a named object is its own SharedObject for the same slot, so comparing
  // pointers alone would miss it.
  auto *SA = dynamic_cast<SharedObject *>(A.Keep.get());
  auto *SB = dynamic_cast<SharedObject *>(B.Keep.get());
  return SA && SB && SA->slotIndex() == SB->slotIndex();
}

// One check of every object with their locks held; consumes what satisfies
// the wait. Returns the wait's result, or WAIT_TIMEOUT when it is not
// satisfied yet (RecheckNs then says how soon it must look again).
static DWORD checkOnce(WaitLocks &Locks, std::vector<WaitEntry> &Entries, bool WaitAll,
                       int64_t &RecheckNs) {
  RecheckNs = -1;
  auto noteRecheck = [&RecheckNs](int64_t Ns) {
    if (Ns >= 0 && (RecheckNs < 0 || Ns < RecheckNs))
      RecheckNs = Ns;
  };
  if (!WaitAll) {
    // The lowest signalled index wins and only that object is consumed: with 1 and 2 both
    // signalled the result is WAIT_OBJECT_0 + 1, and 2 is left untouched.
    for (size_t I = 0; I < Entries.size(); ++I) {
      WaitProbe Probe = Entries[I].Object->probe(Locks, Entries[I].Token);
      if (Probe.Signaled) {
        Entries[I].Object->consume(Locks);
        return static_cast<DWORD>((Probe.Abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + I);
      }
      noteRecheck(Probe.RecheckNs);
    }
    return WAIT_TIMEOUT;
  }
  bool All = true;
  int FirstAbandoned = -1;
  // Probing finishes before anything is consumed, so a wait that is not yet satisfied takes
  // nothing. The loop goes on past an unsignalled object because RecheckNs must be the shortest of
  // them all.
  for (size_t I = 0; I < Entries.size(); ++I) {
    WaitProbe Probe = Entries[I].Object->probe(Locks, Entries[I].Token);
    noteRecheck(Probe.RecheckNs);
    if (!Probe.Signaled)
      All = false;
    else if (Probe.Abandoned && FirstAbandoned < 0)
      FirstAbandoned = static_cast<int>(I);
  }
  // With no entries All is still true; such a wait must go on to ExtraReady instead of succeeding
  // here.
  if (!All || Entries.empty())
    return WAIT_TIMEOUT;
  for (WaitEntry &E : Entries)
    E.Object->consume(Locks);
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
  beforeYield();
  std::vector<WaitEntry> Entries(Count);
  LockNeeds Needs;
  for (DWORD I = 0; I < Count; ++I) {
    Entries[I].Keep = lookupHandle(Handles[I]);
    Entries[I].Object = dynamic_cast<Waitable *>(Entries[I].Keep.get());
    if (!Entries[I].Object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    WaitHome Home = Entries[I].Object->home();
    Needs.Local |= Home == WaitHome::Local;
    if (Home == WaitHome::Shared)
      Needs.Tables.push_back(Entries[I].Object->sharedHome());
  }
  // All probes run before the first consume, so an object listed twice would pass twice on one
  // signal.
  if (WaitAll) {
    for (DWORD I = 0; I < Count; ++I)
      for (DWORD J = I + 1; J < Count; ++J)
        if (sameObject(Entries[I], Entries[J])) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return WAIT_FAILED;
        }
  }

  const int64_t Start = monotonicNs();
  const int64_t Deadline = Start + static_cast<int64_t>(TimeoutMs) * 1000000;
  WaitRegistration Registration(Entries, Needs);
  std::vector<WakeRef> Words;
  for (const WaitEntry &E : Entries)
    Words.push_back(E.Word);
  if (ExtraReady)
    Words.push_back({&ExtraWord, false});
  // A test that steps or rescales the monotonic clock wakes timed waits.
  Words.push_back(monotonicClockWord());
  std::vector<uint32_t> Seen(Words.size());
  for (;;) {
    // Read the words before looking: a change after the look moves a word,
    // and the sleep below then returns at once.
    for (size_t I = 0; I < Words.size(); ++I)
      Seen[I] = wakeValue(Words[I]);
    int64_t RecheckNs;
    DWORD Result;
    {
      // The locks end with this block: ExtraReady may take its own, and Registration's destructor
      // locks the same set again on return.
      WaitLocks Locks(Needs.Local, Needs.Tables);
      Result = checkOnce(Locks, Entries, WaitAll != FALSE, RecheckNs);
    }
    if (Result != WAIT_TIMEOUT)
      return Result;
    if (ExtraReady && ExtraReady())
      return WAIT_OBJECT_0 + Count;
    const int64_t Now = monotonicNs();
    int64_t Until = RecheckNs >= 0 ? Now + RecheckNs : -1;
    if (TimeoutMs != INFINITE) {
      // Tested after the objects and ExtraReady, so a TimeoutMs of 0 still gets one full check.
      if (Deadline <= Now)
        return WAIT_TIMEOUT;
      // Sleeps to the nearer limit: with 20 ms left and a recheck due in 5 ms it wakes after 5 and
      // looks again.
      if (Until < 0 || Deadline < Until)
        Until = Deadline;
    }
    // Until is on the clock of monotonicNs, which tests can move, while sleepOnWords counts on the
    // host's.
    sleepOnWords(Words.data(), Seen.data(), Words.size(), Until < 0 ? -1 : hostDeadlineFor(Until));
  }
}

void wakeWaiters() { wakeAll({&ExtraWord, false}); }

static std::atomic<void (*)()> BeforeYield{nullptr};

void setBeforeYieldHook(void (*Hook)()) { BeforeYield.store(Hook); }

void beforeYield() {
  if (void (*Hook)() = BeforeYield.load(std::memory_order_relaxed))
    Hook();
}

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

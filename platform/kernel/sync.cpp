// Mutexes, events, semaphores and waitable timers: their state lives in the
// machine root's shared table (internal/shared_table.h); this file holds the
// handle objects that read and change it and the platform calls on them.
#include "platform/kernel/sync.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/internal/clock.h"
#include "platform/kernel/internal/waitable.h"

namespace tavisk::kernel {

namespace {

class MutexObject final : public SharedObject, public Waitable {
public:
  using SharedObject::SharedObject;
  std::shared_ptr<SharedObject> twin() const override {
    return std::make_shared<MutexObject>(slotIndex(), slotSerial());
  }
  const char *typeName() const override { return "Mutex"; }
  WaitProbe probe(TableLock &Lock, uint64_t) override;
  void consume(TableLock &Lock) override;
};

class EventObject final : public SharedObject, public Waitable {
public:
  using SharedObject::SharedObject;
  std::shared_ptr<SharedObject> twin() const override {
    return std::make_shared<EventObject>(slotIndex(), slotSerial());
  }
  const char *typeName() const override { return "Event"; }
  uint64_t beginWait(TableLock &Lock) override;
  void endWait(TableLock &Lock) override;
  WaitProbe probe(TableLock &Lock, uint64_t Token) override;
  void consume(TableLock &Lock) override;
};

class SemaphoreObject final : public SharedObject, public Waitable {
public:
  using SharedObject::SharedObject;
  std::shared_ptr<SharedObject> twin() const override {
    return std::make_shared<SemaphoreObject>(slotIndex(), slotSerial());
  }
  const char *typeName() const override { return "Semaphore"; }
  WaitProbe probe(TableLock &Lock, uint64_t) override;
  void consume(TableLock &Lock) override;
};

class TimerObject final : public SharedObject, public Waitable {
public:
  using SharedObject::SharedObject;
  std::shared_ptr<SharedObject> twin() const override {
    return std::make_shared<TimerObject>(slotIndex(), slotSerial());
  }
  const char *typeName() const override { return "WaitableTimer"; }
  WaitProbe probe(TableLock &Lock, uint64_t) override;
  void consume(TableLock &Lock) override;
};

} // namespace

// ---- Mutex ----------------------------------------------------------------

static bool ownedByCaller(const MutexState &M) {
  ProcessKey Me = currentProcessKey();
  return M.Owner.Pid == Me.Pid && M.Owner.Start == Me.Start && M.OwnerTid == currentThreadId();
}

// How often a waiter on a mutex held elsewhere checks that the owner still
// lives: a killed owner wakes nobody.
static constexpr int64_t OwnerCheckNs = 50'000'000;

WaitProbe MutexObject::probe(TableLock &Lock, uint64_t) {
  MutexState &M = slot(Lock).Mutex;
  WaitProbe Probe;
  if (M.Owner.Pid == 0 || ownedByCaller(M)) {
    Probe.Signaled = true;
    return Probe;
  }
  if (!threadAlive(M.Owner, M.OwnerTid, M.OwnerThreadStart)) {
    Probe.Signaled = true;
    Probe.Abandoned = true;
    return Probe;
  }
  Probe.RecheckNs = OwnerCheckNs;
  return Probe;
}

static void takeMutex(MutexState &M) {
  if (M.Owner.Pid != 0 && ownedByCaller(M)) {
    ++M.Recursion;
    return;
  }
  M.Owner = currentProcessKey();
  M.OwnerTid = currentThreadId();
  M.OwnerThreadStart = currentThreadStart();
  M.Recursion = 1;
}

void MutexObject::consume(TableLock &Lock) { takeMutex(slot(Lock).Mutex); }

// ---- Event ----------------------------------------------------------------

uint64_t EventObject::beginWait(TableLock &Lock) {
  EventState &E = slot(Lock).Event;
  ++E.Waiters;
  return E.Pulses;
}

void EventObject::endWait(TableLock &Lock) {
  SharedSlot &Slot = slot(Lock);
  if (Slot.Kind != ObjectKind::Event)
    return;
  if (Slot.Event.Waiters)
    --Slot.Event.Waiters;
}

WaitProbe EventObject::probe(TableLock &Lock, uint64_t Token) {
  EventState &E = slot(Lock).Event;
  WaitProbe Probe;
  Probe.Signaled = E.Signaled || (E.Manual && E.Pulses != static_cast<uint32_t>(Token));
  return Probe;
}

void EventObject::consume(TableLock &Lock) {
  EventState &E = slot(Lock).Event;
  if (!E.Manual)
    E.Signaled = 0;
}

// ---- Semaphore ------------------------------------------------------------

WaitProbe SemaphoreObject::probe(TableLock &Lock, uint64_t) {
  WaitProbe Probe;
  Probe.Signaled = slot(Lock).Semaphore.Count > 0;
  return Probe;
}

void SemaphoreObject::consume(TableLock &Lock) { --slot(Lock).Semaphore.Count; }

// ---- Waitable timer --------------------------------------------------------

// A timer comes due lazily: whoever looks at it after its due time signals it
// and, for a periodic timer, moves the due time past now.
static void advanceTimer(TimerState &T, int64_t Now) {
  if (!T.Active || Now < T.DueNs)
    return;
  T.Signaled = 1;
  if (T.PeriodMs == 0) {
    T.Active = 0;
    return;
  }
  int64_t Period = static_cast<int64_t>(T.PeriodMs) * 1000000;
  // Periods missed while nobody looked collapse into this one signal.
  T.DueNs += ((Now - T.DueNs) / Period + 1) * Period;
}

WaitProbe TimerObject::probe(TableLock &Lock, uint64_t) {
  TimerState &T = slot(Lock).Timer;
  int64_t Now = monotonicNs();
  advanceTimer(T, Now);
  WaitProbe Probe;
  Probe.Signaled = T.Signaled != 0;
  if (!Probe.Signaled && T.Active)
    Probe.RecheckNs = T.DueNs - Now;
  return Probe;
}

void TimerObject::consume(TableLock &Lock) {
  TimerState &T = slot(Lock).Timer;
  if (!T.Manual)
    T.Signaled = 0;
}

// ---- Creating and opening --------------------------------------------------

template <class Obj, class F>
static HANDLE createObject(ObjectKind Kind, LPCSTR RawName, F &&Init) {
  std::string_view Name;
  if (!tableObjectName(RawName, Name))
    return nullptr;
  SlotResult Result;
  {
    TableLock Lock;
    Result = openOrCreateSlot(Lock, Kind, Name, true, Init);
  }
  if (Result.Slot < 0)
    return nullptr;
  signalTableChange();
  HANDLE Handle = insertHandle(std::make_shared<Obj>(Result.Slot, Result.Serial));
  SetLastError(Result.Existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return Handle;
}

template <class Obj>
static HANDLE openObject(ObjectKind Kind, LPCSTR RawName) {
  std::string_view Name;
  if (!RawName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!tableObjectName(RawName, Name))
    return nullptr;
  if (Name.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  SlotResult Result;
  {
    TableLock Lock;
    Result = openOrCreateSlot(Lock, Kind, Name, false, [](SharedSlot &) { return true; });
  }
  if (Result.Slot < 0)
    return nullptr;
  return insertHandle(std::make_shared<Obj>(Result.Slot, Result.Serial));
}

template <class Obj> static std::shared_ptr<Obj> objectOf(HANDLE Handle) {
  std::shared_ptr<KernelObject> Object = lookupHandle(Handle);
  if (!Object)
    return nullptr;
  auto Typed = std::dynamic_pointer_cast<Obj>(Object);
  if (!Typed)
    SetLastError(ERROR_INVALID_HANDLE);
  return Typed;
}

} // namespace tavisk::kernel

using namespace tavisk::kernel;

extern "C" {

HANDLE CreateMutex(LPSECURITY_ATTRIBUTES, BOOL InitialOwner, LPCSTR Name) {
  return createObject<MutexObject>(ObjectKind::Mutex, Name, [InitialOwner](SharedSlot &Slot) {
    if (InitialOwner)
      takeMutex(Slot.Mutex);
    return true;
  });
}

HANDLE OpenMutex(DWORD, BOOL, LPCSTR Name) {
  return openObject<MutexObject>(ObjectKind::Mutex, Name);
}

BOOL ReleaseMutex(HANDLE Handle) {
  auto Mutex = objectOf<MutexObject>(Handle);
  if (!Mutex)
    return FALSE;
  {
    TableLock Lock;
    MutexState &M = Mutex->slot(Lock).Mutex;
    if (M.Owner.Pid == 0 || !ownedByCaller(M)) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    if (--M.Recursion != 0)
      return TRUE;
    M = MutexState{};
  }
  signalTableChange();
  return TRUE;
}

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL ManualReset, BOOL InitialState, LPCSTR Name) {
  return createObject<EventObject>(ObjectKind::Event, Name, [=](SharedSlot &Slot) {
    Slot.Event.Manual = ManualReset ? 1 : 0;
    Slot.Event.Signaled = InitialState ? 1 : 0;
    return true;
  });
}

HANDLE OpenEvent(DWORD, BOOL, LPCSTR Name) {
  return openObject<EventObject>(ObjectKind::Event, Name);
}

static BOOL changeEvent(HANDLE Handle, int Signal) {
  auto Event = objectOf<EventObject>(Handle);
  if (!Event)
    return FALSE;
  {
    TableLock Lock;
    Event->slot(Lock).Event.Signaled = static_cast<uint32_t>(Signal);
  }
  if (Signal)
    signalTableChange();
  return TRUE;
}

BOOL SetEvent(HANDLE Handle) { return changeEvent(Handle, 1); }
BOOL ResetEvent(HANDLE Handle) { return changeEvent(Handle, 0); }

BOOL PulseEvent(HANDLE Handle) {
  auto Event = objectOf<EventObject>(Handle);
  if (!Event)
    return FALSE;
  {
    TableLock Lock;
    EventState &E = Event->slot(Lock).Event;
    if (E.Manual) {
      // Every wait in progress sees the pulse count move; later ones do not.
      ++E.Pulses;
      E.Signaled = 0;
    } else {
      // One waiter takes the signal; with none waiting nothing happens.
      E.Signaled = E.Waiters ? 1 : 0;
    }
  }
  signalTableChange();
  return TRUE;
}

HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES, LONG InitialCount, LONG MaximumCount, LPCSTR Name) {
  if (MaximumCount <= 0 || InitialCount < 0 || InitialCount > MaximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return createObject<SemaphoreObject>(ObjectKind::Semaphore, Name, [=](SharedSlot &Slot) {
    Slot.Semaphore.Count = InitialCount;
    Slot.Semaphore.Max = MaximumCount;
    return true;
  });
}

HANDLE OpenSemaphore(DWORD, BOOL, LPCSTR Name) {
  return openObject<SemaphoreObject>(ObjectKind::Semaphore, Name);
}

BOOL ReleaseSemaphore(HANDLE Handle, LONG ReleaseCount, LPLONG PreviousCount) {
  auto Semaphore = objectOf<SemaphoreObject>(Handle);
  if (!Semaphore)
    return FALSE;
  if (ReleaseCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    TableLock Lock;
    SemaphoreState &S = Semaphore->slot(Lock).Semaphore;
    if (ReleaseCount > S.Max - S.Count) {
      SetLastError(ERROR_TOO_MANY_POSTS);
      return FALSE;
    }
    if (PreviousCount)
      *PreviousCount = S.Count;
    S.Count += ReleaseCount;
  }
  signalTableChange();
  return TRUE;
}

HANDLE CreateWaitableTimer(LPSECURITY_ATTRIBUTES, BOOL ManualReset, LPCSTR Name) {
  return createObject<TimerObject>(ObjectKind::Timer, Name, [=](SharedSlot &Slot) {
    Slot.Timer.Manual = ManualReset ? 1 : 0;
    return true;
  });
}

HANDLE OpenWaitableTimer(DWORD, BOOL, LPCSTR Name) {
  return openObject<TimerObject>(ObjectKind::Timer, Name);
}

BOOL SetWaitableTimer(HANDLE Handle, const LARGE_INTEGER *DueTime, LONG Period,
                      PTIMERAPCROUTINE, LPVOID, BOOL) {
  auto Timer = objectOf<TimerObject>(Handle);
  if (!Timer)
    return FALSE;
  if (!DueTime || Period < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t Now = monotonicNs();
  int64_t Due100ns = DueTime->QuadPart;
  // Absolute due times follow the (possibly moved) wall clock at the time of
  // the call; after that the timer runs on the monotonic clock.
  int64_t FromNow = Due100ns < 0 ? -Due100ns : Due100ns - currentFileTime();
  if (FromNow < 0)
    FromNow = 0;
  {
    TableLock Lock;
    TimerState &T = Timer->slot(Lock).Timer;
    T.Signaled = 0;
    T.Active = 1;
    T.PeriodMs = static_cast<uint32_t>(Period);
    T.DueNs = Now + FromNow * 100;
  }
  signalTableChange();
  return TRUE;
}

BOOL CancelWaitableTimer(HANDLE Handle) {
  auto Timer = objectOf<TimerObject>(Handle);
  if (!Timer)
    return FALSE;
  TableLock Lock;
  Timer->slot(Lock).Timer.Active = 0;
  return TRUE;
}
}

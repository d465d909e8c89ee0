// Mutexes, events, semaphores and waitable timers. A named object's state
// lives in the machine root's shared table (internal/shared_table.h), where
// every process finds it; an unnamed one's lives in this process and takes no
// slot. Either way the object has its own wake word, so a change wakes only
// its own waiters. This file holds the handle objects, the rules of each kind
// and the platform calls on them.
#include "platform/kernel/sync.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/internal/clock.h"
#include "platform/kernel/internal/wait.h"
#include "platform/kernel/internal/waitable.h"

#include <utility>

namespace tavisk::kernel {

namespace {

// One mutex, event, semaphore or timer, wherever its state lives.
class SyncObject : public Waitable {
public:
  explicit SyncObject(ObjectKind Kind) : Kind(Kind) {}
  ObjectKind objectKind() const { return Kind; }
  // The state, with the locks of its home held.
  virtual SyncState &state(WaitLocks &Locks) = 0;
  // Wakes the object's waiters after a change; called without its lock.
  virtual void signal() = 0;

  uint64_t beginWait(WaitLocks &Locks) override;
  void endWait(WaitLocks &Locks) override;
  WaitProbe probe(WaitLocks &Locks, uint64_t Token) override;
  void consume(WaitLocks &Locks) override;

private:
  ObjectKind Kind;
};

const char *kindName(ObjectKind Kind) {
  switch (Kind) {
  case ObjectKind::Mutex:
    return "Mutex";
  case ObjectKind::Event:
    return "Event";
  case ObjectKind::Semaphore:
    return "Semaphore";
  case ObjectKind::Timer:
    return "WaitableTimer";
  default:
    return "Object";
  }
}

// An unnamed object: state and wake word in this process.
class LocalSync final : public KernelObject, public SyncObject {
public:
  explicit LocalSync(ObjectKind Kind) : SyncObject(Kind) {}
  const char *typeName() const override { return kindName(objectKind()); }
  WaitHome home() const override { return WaitHome::Local; }
  WakeRef wakeRef(WaitLocks &) override { return {&Word, false}; }
  SyncState &state(WaitLocks &) override { return State; }
  void signal() override { wakeAll({&Word, false}); }

private:
  SyncState State;
  uint32_t Word = 0;
};

// A named object: a slot of the table of the root the handle was made in,
// which stays mapped while the handle is open.
class NamedSync final : public SharedObject, public SyncObject {
public:
  NamedSync(ObjectKind Kind, int Slot, uint64_t Serial, TableRef Home)
      : SharedObject(Slot, Serial, std::move(Home)), SyncObject(Kind) {}
  std::shared_ptr<SharedObject> twin() const override {
    return std::make_shared<NamedSync>(objectKind(), slotIndex(), slotSerial(), homeTable());
  }
  const char *typeName() const override { return kindName(objectKind()); }
  WaitHome home() const override { return WaitHome::Shared; }
  TableRef sharedHome() const override { return homeTable(); }
  WakeRef wakeRef(WaitLocks &) override { return {&slotLocked().Wake, true}; }
  SyncState &state(WaitLocks &) override { return slotLocked().Sync; }
  void signal() override { wakeAll({&slotLocked().Wake, true}); }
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

static WaitProbe probeMutex(MutexState &M) {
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

static WaitProbe probeTimer(TimerState &T) {
  int64_t Now = monotonicNs();
  advanceTimer(T, Now);
  WaitProbe Probe;
  Probe.Signaled = T.Signaled != 0;
  if (!Probe.Signaled && T.Active)
    Probe.RecheckNs = T.DueNs - Now;
  return Probe;
}

// ---- The rules of each kind --------------------------------------------------

uint64_t SyncObject::beginWait(WaitLocks &Locks) {
  if (Kind != ObjectKind::Event)
    return 0;
  EventState &E = state(Locks).Event;
  ++E.Waiters;
  return E.Pulses;
}

void SyncObject::endWait(WaitLocks &Locks) {
  if (Kind != ObjectKind::Event)
    return;
  EventState &E = state(Locks).Event;
  if (E.Waiters)
    --E.Waiters;
}

WaitProbe SyncObject::probe(WaitLocks &Locks, uint64_t Token) {
  SyncState &S = state(Locks);
  switch (Kind) {
  case ObjectKind::Mutex:
    return probeMutex(S.Mutex);
  case ObjectKind::Event: {
    WaitProbe Probe;
    Probe.Signaled = S.Event.Signaled || (S.Event.Manual && S.Event.Pulses != static_cast<uint32_t>(Token));
    return Probe;
  }
  case ObjectKind::Semaphore: {
    WaitProbe Probe;
    Probe.Signaled = S.Semaphore.Count > 0;
    return Probe;
  }
  case ObjectKind::Timer:
    return probeTimer(S.Timer);
  default:
    return {};
  }
}

void SyncObject::consume(WaitLocks &Locks) {
  SyncState &S = state(Locks);
  switch (Kind) {
  case ObjectKind::Mutex:
    takeMutex(S.Mutex);
    break;
  case ObjectKind::Event:
    if (!S.Event.Manual)
      S.Event.Signaled = 0;
    break;
  case ObjectKind::Semaphore:
    --S.Semaphore.Count;
    break;
  case ObjectKind::Timer:
    if (!S.Timer.Manual)
      S.Timer.Signaled = 0;
    break;
  default:
    break;
  }
}

// ---- Creating and opening --------------------------------------------------

template <class F> static HANDLE createObject(ObjectKind Kind, LPCSTR RawName, F &&Init) {
  std::string Name;
  if (!tableObjectName(RawName, Name))
    return nullptr;
  if (Name.empty()) {
    auto Object = std::make_shared<LocalSync>(Kind);
    {
      WaitLocks Locks(*Object);
      if (!Init(Object->state(Locks)))
        return nullptr;
    }
    HANDLE Handle = insertHandle(std::move(Object));
    SetLastError(ERROR_SUCCESS);
    return Handle;
  }
  SlotResult Result;
  TableRef Home;
  {
    TableLock Lock;
    Home = Lock.home();
    Result = openOrCreateSlot(Lock, Kind, Name, true,
                              [&Init](SharedSlot &Slot) { return Init(Slot.Sync); });
  }
  if (Result.Slot < 0)
    return nullptr;
  HANDLE Handle =
      insertHandle(std::make_shared<NamedSync>(Kind, Result.Slot, Result.Serial, std::move(Home)));
  SetLastError(Result.Existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return Handle;
}

static HANDLE openObject(ObjectKind Kind, LPCSTR RawName) {
  std::string Name;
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
  TableRef Home;
  {
    TableLock Lock;
    Home = Lock.home();
    Result = openOrCreateSlot(Lock, Kind, Name, false, [](SharedSlot &) { return true; });
  }
  if (Result.Slot < 0)
    return nullptr;
  return insertHandle(
      std::make_shared<NamedSync>(Kind, Result.Slot, Result.Serial, std::move(Home)));
}

// The object of the kind a handle names, or null with the last error set.
static std::shared_ptr<SyncObject> objectOf(HANDLE Handle, ObjectKind Kind) {
  std::shared_ptr<KernelObject> Object = lookupHandle(Handle);
  if (!Object)
    return nullptr;
  auto Typed = std::dynamic_pointer_cast<SyncObject>(Object);
  if (!Typed || Typed->objectKind() != Kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return Typed;
}

} // namespace tavisk::kernel

using namespace tavisk::kernel;

extern "C" {

HANDLE CreateMutex(LPSECURITY_ATTRIBUTES, BOOL InitialOwner, LPCSTR Name) {
  return createObject(ObjectKind::Mutex, Name, [InitialOwner](SyncState &S) {
    if (InitialOwner)
      takeMutex(S.Mutex);
    return true;
  });
}

HANDLE OpenMutex(DWORD, BOOL, LPCSTR Name) { return openObject(ObjectKind::Mutex, Name); }

BOOL ReleaseMutex(HANDLE Handle) {
  beforeYield();
  auto Mutex = objectOf(Handle, ObjectKind::Mutex);
  if (!Mutex)
    return FALSE;
  {
    WaitLocks Locks(*Mutex);
    MutexState &M = Mutex->state(Locks).Mutex;
    if (M.Owner.Pid == 0 || !ownedByCaller(M)) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    if (--M.Recursion != 0)
      return TRUE;
    M = MutexState{};
  }
  Mutex->signal();
  return TRUE;
}

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL ManualReset, BOOL InitialState, LPCSTR Name) {
  return createObject(ObjectKind::Event, Name, [=](SyncState &S) {
    S.Event.Manual = ManualReset ? 1 : 0;
    S.Event.Signaled = InitialState ? 1 : 0;
    return true;
  });
}

HANDLE OpenEvent(DWORD, BOOL, LPCSTR Name) { return openObject(ObjectKind::Event, Name); }

static BOOL changeEvent(HANDLE Handle, int Signal) {
  beforeYield();
  auto Event = objectOf(Handle, ObjectKind::Event);
  if (!Event)
    return FALSE;
  {
    WaitLocks Locks(*Event);
    Event->state(Locks).Event.Signaled = static_cast<uint32_t>(Signal);
  }
  if (Signal)
    Event->signal();
  return TRUE;
}

BOOL SetEvent(HANDLE Handle) { return changeEvent(Handle, 1); }
BOOL ResetEvent(HANDLE Handle) { return changeEvent(Handle, 0); }

BOOL PulseEvent(HANDLE Handle) {
  beforeYield();
  auto Event = objectOf(Handle, ObjectKind::Event);
  if (!Event)
    return FALSE;
  {
    WaitLocks Locks(*Event);
    EventState &E = Event->state(Locks).Event;
    if (E.Manual) {
      // Every wait in progress sees the pulse count move; later ones do not.
      ++E.Pulses;
      E.Signaled = 0;
    } else {
      // One waiter takes the signal; with none waiting nothing happens.
      E.Signaled = E.Waiters ? 1 : 0;
    }
  }
  Event->signal();
  return TRUE;
}

HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES, LONG InitialCount, LONG MaximumCount, LPCSTR Name) {
  if (MaximumCount <= 0 || InitialCount < 0 || InitialCount > MaximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return createObject(ObjectKind::Semaphore, Name, [=](SyncState &S) {
    S.Semaphore.Count = InitialCount;
    S.Semaphore.Max = MaximumCount;
    return true;
  });
}

HANDLE OpenSemaphore(DWORD, BOOL, LPCSTR Name) { return openObject(ObjectKind::Semaphore, Name); }

BOOL ReleaseSemaphore(HANDLE Handle, LONG ReleaseCount, LPLONG PreviousCount) {
  beforeYield();
  auto Semaphore = objectOf(Handle, ObjectKind::Semaphore);
  if (!Semaphore)
    return FALSE;
  if (ReleaseCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    WaitLocks Locks(*Semaphore);
    SemaphoreState &S = Semaphore->state(Locks).Semaphore;
    if (ReleaseCount > S.Max - S.Count) {
      SetLastError(ERROR_TOO_MANY_POSTS);
      return FALSE;
    }
    if (PreviousCount)
      *PreviousCount = S.Count;
    S.Count += ReleaseCount;
  }
  Semaphore->signal();
  return TRUE;
}

HANDLE CreateWaitableTimer(LPSECURITY_ATTRIBUTES, BOOL ManualReset, LPCSTR Name) {
  return createObject(ObjectKind::Timer, Name, [=](SyncState &S) {
    S.Timer.Manual = ManualReset ? 1 : 0;
    return true;
  });
}

HANDLE OpenWaitableTimer(DWORD, BOOL, LPCSTR Name) { return openObject(ObjectKind::Timer, Name); }

BOOL SetWaitableTimer(HANDLE Handle, const LARGE_INTEGER *DueTime, LONG Period,
                      PTIMERAPCROUTINE, LPVOID, BOOL Resume) {
  auto Timer = objectOf(Handle, ObjectKind::Timer);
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
    WaitLocks Locks(*Timer);
    TimerState &T = Timer->state(Locks).Timer;
    T.Signaled = 0;
    T.Active = 1;
    T.PeriodMs = static_cast<uint32_t>(Period);
    T.DueNs = Now + FromNow * 100;
    T.Resume = Resume ? 1 : 0;
    T.DueFileTime = currentFileTime() + FromNow;
  }
  // Sleeping waiters look again and learn the new due time.
  Timer->signal();
  return TRUE;
}

BOOL CancelWaitableTimer(HANDLE Handle) {
  auto Timer = objectOf(Handle, ObjectKind::Timer);
  if (!Timer)
    return FALSE;
  WaitLocks Locks(*Timer);
  Timer->state(Locks).Timer.Active = 0;
  return TRUE;
}
}

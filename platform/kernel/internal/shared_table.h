// The machine root's table of kernel objects, in one shared-memory file
// (run/kobjects-<version>.shm) mapped by every process of the root.
//
// One of the kernel's seams with the platform's other families (waits,
// clocks, the shared object table, the machine root: wait.h, clock.h,
// shared_table.h, root.h), which the user and net families build on and the
// later ones will. Only platform/ includes it (cmake/check_seam.sh).
//
// Named mutexes, events, semaphores and waitable timers, and file mappings,
// live here so every process finds them; unnamed synchronisation objects live
// in their process (sync.cpp) and never take a slot. Each slot has its own
// wake word, so a change wakes only the waiters of that object. One
// process-shared robust mutex guards the whole table: a process killed while
// holding it only leaves the slot it was changing to be recovered, never a
// dead lock.
//
// The file is sized for SharedTableSlots slots up front but stays sparse:
// only slots below the high-water mark are ever touched, so a root with few
// objects costs a few pages, and one with many programs of hundreds of named
// objects each still has room. A full table fails the call with
// ERROR_NOT_ENOUGH_MEMORY.
//
// Lifetime: each slot lists the processes holding it (a handle or a mapped
// view each count one reference), keyed by pid and process start time, so a pid
// reused by an unrelated process is never taken for a holder. A holder whose
// process is gone is swept whenever the slot is looked at; the slot is freed
// when its last holder goes, and its name is free again.
#pragma once

#include "platform/kernel/errors.h"
#include "platform/kernel/types.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <string>
#include <string_view>

namespace tavisk::kernel {

enum class ObjectKind : uint32_t { Free = 0, Mutex, Event, Semaphore, Timer, Mapping };

constexpr uint32_t SharedTableSlots = 16384;
constexpr uint32_t SharedHoldersPerSlot = 32;
constexpr size_t SharedNameMax = 260; // bytes, with the terminating NUL
constexpr size_t SharedPathMax = 1024;

// Identifies a live process (or thread) beyond its pid: the start time in
// clock ticks since boot, from /proc.
struct ProcessKey {
  int32_t Pid = 0;
  uint32_t Pad = 0;
  uint64_t Start = 0;
};

struct SharedHolder {
  ProcessKey Process;
  uint32_t Count; // handles and views of this process
  uint32_t Pad;
};

struct MutexState {
  ProcessKey Owner;     // Pid 0: not owned
  int32_t OwnerTid;
  uint32_t Recursion;
  uint64_t OwnerThreadStart;
};

struct EventState {
  uint32_t Manual;
  uint32_t Signaled;
  // Waits in progress, and how many times the event was pulsed: a wait that
  // saw the pulse count move was released by a pulse, even though the event
  // is reset again by the time it looks.
  uint32_t Waiters;
  uint32_t Pulses;
};

struct SemaphoreState {
  int32_t Count;
  int32_t Max;
};

struct TimerState {
  uint32_t Manual;
  uint32_t Signaled;
  uint32_t Active;
  uint32_t PeriodMs;
  int64_t DueNs; // CLOCK_MONOTONIC, shared by every process of the host
  // Set with resume: the machine wakes for it. Its first due time by the
  // wall clock, for the power calls (they move a test root's clock there).
  uint32_t Resume;
  uint32_t Pad;
  int64_t DueFileTime;
};

struct MappingState {
  uint64_t Size;
  uint32_t Protect;
  uint32_t FileBacked; // 0: paging-file mapping in run/
  char Path[SharedPathMax]; // host path of the backing file
};

// The state of one mutex, event, semaphore or waitable timer, wherever it
// lives (a slot of this table, or a cell of the process for unnamed ones).
union SyncState {
  SyncState() { std::memset(static_cast<void *>(this), 0, sizeof(*this)); }
  MutexState Mutex;
  EventState Event;
  SemaphoreState Semaphore;
  TimerState Timer;
};

struct SharedSlot {
  ObjectKind Kind;
  uint32_t HolderCount; // used entries of Holders
  uint64_t Serial;      // unique per creation: a handle's slot is still its object
  // The futex word of this object's waiters (process-shared), bumped on every
  // change that may satisfy a wait. Accessed through std::atomic_ref.
  uint32_t Wake;
  uint32_t Pad;
  char Name[SharedNameMax];
  SharedHolder Holders[SharedHoldersPerSlot];
  union {
    SyncState Sync;
    MappingState Mapping;
  };
};

struct SharedTableHeader {
  uint32_t Magic;
  uint32_t Version;
  // Slots at or above this index have never been used: scans stop here.
  uint32_t HighWater;
  uint32_t Pad;
  uint64_t NextSerial;
  pthread_mutex_t Lock;
};

struct SharedTable {
  SharedTableHeader Header;
  SharedSlot Slots[SharedTableSlots];
};

// This process's key, and the calling thread's tid and start time.
TAVISK_PLATFORM_API ProcessKey currentProcessKey();
TAVISK_PLATFORM_API int32_t currentThreadId();
TAVISK_PLATFORM_API uint64_t currentThreadStart();

// The start time of process Pid in clock ticks since boot; 0 when there is
// no such process.
TAVISK_PLATFORM_API uint64_t processStartTime(int32_t Pid);

// True while the process (and, when Tid is non-zero, its thread Tid) named by
// the key is running; a zombie counts as gone.
TAVISK_PLATFORM_API bool processAlive(const ProcessKey &Key);
TAVISK_PLATFORM_API bool threadAlive(const ProcessKey &Process, int32_t Tid, uint64_t ThreadStart);

// One mapping of a machine root's table. The process maps its present root's
// table once; every handle of a named object (and every view of a mapping)
// keeps the mapping of the root it was made in. A process that moves to
// another root (tests do, between cases, while libraries keep handles in
// statics) so still holds a slot reference in the earlier table, and the
// handle keeps naming that object until it is closed: a handle names an
// object, not a name, and two roots never see each other's objects.
struct TableMapping {
  explicit TableMapping(SharedTable *Table) : Table(Table) {}
  ~TableMapping();
  TableMapping(const TableMapping &) = delete;
  TableMapping &operator=(const TableMapping &) = delete;
  SharedTable *const Table;
};
using TableRef = std::shared_ptr<TableMapping>;

// The table of this process's present machine root, mapped on first use.
TableRef currentTable();
SharedTable &sharedTable();

// The wake word of a slot, for the wait loop and for signalling a change.
std::atomic_ref<uint32_t> slotWakeWord(SharedSlot &Slot);

// Used slots of the table (tests: unnamed objects take none).
TAVISK_PLATFORM_API uint32_t usedSlotCount();

// Holds the table lock for its lifetime: of the present root's table, or of
// the one given (the table a handle was made in). Recovers the lock when its
// previous owner died.
class TAVISK_PLATFORM_API TableLock {
public:
  TableLock();
  explicit TableLock(TableRef Home);
  ~TableLock();
  TableLock(const TableLock &) = delete;
  TableLock &operator=(const TableLock &) = delete;
  SharedTable &table() { return *Home->Table; }
  const TableRef &home() const { return Home; }

private:
  TableRef Home;
};

// With the lock held:

// The slot index of the live named object Name, or -1. Dead holders of the
// slot found are swept first; a slot left without holders is freed.
int findNamedSlot(TableLock &Lock, std::string_view Name);

// A new slot of the kind, held once by this process, or -1 when the table is
// full (last error ERROR_NOT_ENOUGH_MEMORY... set by the caller).
int allocateSlot(TableLock &Lock, ObjectKind Kind, std::string_view Name);

// Adds or drops one reference of this process. Dropping the last reference of
// the slot frees it (and unlinks a paging-file mapping's backing file).
// Adding fails (last error ERROR_NOT_ENOUGH_QUOTA) when the slot already
// lists as many live processes as it can hold.
bool addReference(TableLock &Lock, int Slot);
void dropReference(TableLock &Lock, int Slot);

// Sweeps dead holders of one slot; returns true when the slot was freed.
bool sweepSlot(TableLock &Lock, int Slot);

// The table name of an object name in this process's session (session.h):
// "Global\" names and every name of session 0 are kept as given (without
// the prefix); another session's "Local\" and unprefixed names get that
// session's own prefix. Empty for an unnamed object. False (last error set)
// when the name is too long or holds another backslash.
bool tableObjectName(LPCSTR Name, std::string &Out);

// Finds the named object of the kind or, when Create and it is missing (or
// unnamed), makes a new slot held by this process, with Init applied to it.
// Existing: the slot gains one reference and Existed is true. Returns -1 with
// the last error set: ERROR_FILE_NOT_FOUND (not found, !Create),
// ERROR_INVALID_HANDLE (the name belongs to another kind of object),
// ERROR_NOT_ENOUGH_MEMORY (table full).
struct SlotResult {
  int Slot = -1;
  uint64_t Serial = 0;
  bool Existed = false;
};
template <class F> SlotResult openOrCreateSlot(TableLock &Lock, ObjectKind Kind,
                                               std::string_view Name, bool Create, F &&Init);

// Frees the slot now (its kind is reset, its backing file removed).
void freeSlot(TableLock &Lock, int Slot);

} // namespace tavisk::kernel

template <class F>
tavisk::kernel::SlotResult tavisk::kernel::openOrCreateSlot(TableLock &Lock, ObjectKind Kind,
                                                            std::string_view Name, bool Create,
                                                            F &&Init) {
  SlotResult Result;
  if (!Name.empty()) {
    int Found = findNamedSlot(Lock, Name);
    if (Found >= 0) {
      SharedSlot &Slot = Lock.table().Slots[Found];
      if (Slot.Kind != Kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return Result;
      }
      if (!addReference(Lock, Found))
        return Result;
      Result.Slot = Found;
      Result.Serial = Slot.Serial;
      Result.Existed = true;
      return Result;
    }
  }
  if (!Create) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return Result;
  }
  int Made = allocateSlot(Lock, Kind, Name);
  if (Made < 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return Result;
  }
  SharedSlot &Slot = Lock.table().Slots[Made];
  if (!Init(Slot)) {
    freeSlot(Lock, Made);
    return Result;
  }
  Result.Slot = Made;
  Result.Serial = Slot.Serial;
  return Result;
}

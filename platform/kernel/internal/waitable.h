// What the wait loop asks of an object a handle names.
//
// An object's state has one home, which says which lock guards it:
// - Local: unnamed mutexes, events, semaphores and timers, in this process,
//   under one process-wide lock (localObjectLock);
// - Shared: named ones, in a slot of a machine root's table (the one the
//   handle was made in, see TableMapping), under that table's lock;
// - Own: threads and child processes, whose state only ever moves to "ended"
//   and is guarded by the object itself.
// The wait loop holds every lock its objects need (local before table) while
// it probes and consumes, so a check and the consumption that follows it are
// one atomic step, also for WaitAll over a mix of named and unnamed objects.
#pragma once

#include "platform/kernel/internal/object.h"
#include "platform/kernel/internal/shared_table.h"
#include "platform/kernel/internal/wake.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tavisk::kernel {

enum class WaitHome { Local, Shared, Own };

// The lock of every unnamed synchronisation object of this process.
std::mutex &localObjectLock();

class Waitable;

// Holds the locks a set of objects needs, in the one order: local, then the
// tables. Objects of more than one table only meet in a process that moved
// to another machine root; their tables are locked in address order.
class WaitLocks {
public:
  WaitLocks(bool Local, std::vector<TableRef> Tables);
  // The locks of one object.
  explicit WaitLocks(const Waitable &Object);

private:
  std::unique_lock<std::mutex> LocalGuard;
  std::vector<std::unique_ptr<TableLock>> Tables;
};

struct WaitProbe {
  bool Signaled = false;
  bool Abandoned = false; // a mutex whose owner died
  // How long a sleeping waiter may go before it must check this object again
  // without being woken (a timer coming due, a mutex owner that may die).
  // Negative: only a wake-up changes it.
  int64_t RecheckNs = -1;
};

class Waitable {
public:
  virtual ~Waitable() = default;
  virtual WaitHome home() const = 0;
  // The table a Shared object's state lives in.
  virtual TableRef sharedHome() const { return nullptr; }
  // The word a waiter sleeps on; stays valid while the handle is held.
  virtual WakeRef wakeRef(WaitLocks &Locks) = 0;
  // A wait starts and ends (events count their waiters for PulseEvent). The
  // token is kept by the wait and handed to probe.
  virtual uint64_t beginWait(WaitLocks &) { return 0; }
  virtual void endWait(WaitLocks &) {}
  virtual WaitProbe probe(WaitLocks &Locks, uint64_t Token) = 0;
  // The wait is satisfied by this object: take the mutex, reset the
  // auto-reset event, decrement the semaphore.
  virtual void consume(WaitLocks &) {}
};

// A handle to a slot of the shared table: each such handle holds one
// reference of this process to the slot, dropped when the handle closes.
class SharedObject : public KernelObject {
public:
  // Home: the table the slot is in, the present root's unless given.
  SharedObject(int Slot, uint64_t Serial, TableRef Home = currentTable())
      : SlotIndex(Slot), SlotSerial(Serial), Home(std::move(Home)) {}
  ~SharedObject() override;
  SharedObject(const SharedObject &) = delete;
  SharedObject &operator=(const SharedObject &) = delete;

  int slotIndex() const { return SlotIndex; }
  uint64_t slotSerial() const { return SlotSerial; }
  const TableRef &homeTable() const { return Home; }
  // A second handle object for the same slot (DuplicateHandle); the caller
  // has already added the slot reference it will drop.
  virtual std::shared_ptr<SharedObject> twin() const = 0;
  // The slot, with its table's lock held (TableLock(homeTable())).
  SharedSlot &slot(TableLock &) const { return Home->Table->Slots[SlotIndex]; }
  SharedSlot &slotLocked() const { return Home->Table->Slots[SlotIndex]; }
  ObjectKind kind(TableLock &Lock) const { return slot(Lock).Kind; }

private:
  int SlotIndex;
  uint64_t SlotSerial;
  TableRef Home;
};

} // namespace tavisk::kernel

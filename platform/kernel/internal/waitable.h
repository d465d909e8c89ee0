// What the wait loop asks of an object a handle names. Shared objects (mutex,
// event, semaphore, timer) keep their state in the machine root's table; local
// ones (threads, child processes) keep it in this process. The wait loop calls
// every method with the table lock held, so a check and the consumption that
// follows it are one atomic step across the root.
#pragma once

#include "platform/kernel/internal/object.h"
#include "platform/kernel/internal/shared_table.h"

#include <cstdint>

namespace tavisk::kernel {

struct WaitProbe {
  bool Signaled = false;
  bool Abandoned = false; // a mutex whose owner died
  // How long a sleeping waiter may go before it must check this object again
  // without being woken (a timer coming due, a mutex owner that may die, a
  // child process that may end). Negative: only a wake-up changes it.
  int64_t RecheckNs = -1;
};

class Waitable {
public:
  virtual ~Waitable() = default;
  // A wait starts and ends (events count their waiters for PulseEvent). The
  // token is kept by the wait and handed to probe.
  virtual uint64_t beginWait(TableLock &) { return 0; }
  virtual void endWait(TableLock &) {}
  virtual WaitProbe probe(TableLock &Lock, uint64_t Token) = 0;
  // The wait is satisfied by this object: take the mutex, reset the
  // auto-reset event, decrement the semaphore.
  virtual void consume(TableLock &) {}
};

// A handle to a slot of the shared table: each such handle holds one
// reference of this process to the slot, dropped when the handle closes.
class SharedObject : public KernelObject {
public:
  SharedObject(int Slot, uint64_t Serial) : SlotIndex(Slot), SlotSerial(Serial) {}
  ~SharedObject() override;
  SharedObject(const SharedObject &) = delete;
  SharedObject &operator=(const SharedObject &) = delete;

  int slotIndex() const { return SlotIndex; }
  uint64_t slotSerial() const { return SlotSerial; }
  // A second handle object for the same slot (DuplicateHandle); the caller
  // has already added the slot reference it will drop.
  virtual std::shared_ptr<SharedObject> twin() const = 0;
  SharedSlot &slot(TableLock &Lock) const { return Lock.table().Slots[SlotIndex]; }
  ObjectKind kind(TableLock &Lock) const { return slot(Lock).Kind; }

private:
  int SlotIndex;
  uint64_t SlotSerial;
};

} // namespace tavisk::kernel

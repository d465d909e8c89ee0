#include "platform/kernel/internal/waitable.h"

#include <algorithm>

namespace tavisk::kernel {

std::mutex &localObjectLock() {
  // Never destroyed: handles may still be closed by static destructors.
  static std::mutex *Lock = new std::mutex;
  return *Lock;
}

WaitLocks::WaitLocks(bool Local, std::vector<TableRef> Homes) {
  if (Local)
    LocalGuard = std::unique_lock<std::mutex>(localObjectLock());
  std::sort(Homes.begin(), Homes.end());
  Homes.erase(std::unique(Homes.begin(), Homes.end()), Homes.end());
  for (TableRef &Home : Homes)
    Tables.push_back(std::make_unique<TableLock>(std::move(Home)));
}

static std::vector<TableRef> homesOf(const Waitable &Object) {
  if (Object.home() != WaitHome::Shared)
    return {};
  return {Object.sharedHome()};
}

WaitLocks::WaitLocks(const Waitable &Object)
    : WaitLocks(Object.home() == WaitHome::Local, homesOf(Object)) {}

SharedObject::~SharedObject() {
  TableLock Lock(Home);
  SharedSlot &Slot = slot(Lock);
  // The slot can only have changed hands if a sweep wrongly took this
  // process for dead; never drop another object's reference then.
  if (Slot.Kind != ObjectKind::Free && Slot.Serial == SlotSerial)
    dropReference(Lock, SlotIndex);
}

} // namespace tavisk::kernel

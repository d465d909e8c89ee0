#include "platform/kernel/internal/waitable.h"

namespace tavisk::kernel {

std::mutex &localObjectLock() {
  // Never destroyed: handles may still be closed by static destructors.
  static std::mutex *Lock = new std::mutex;
  return *Lock;
}

SharedObject::~SharedObject() {
  TableLock Lock;
  SharedSlot &Slot = slot(Lock);
  // The slot can only have changed hands if a sweep wrongly took this
  // process for dead; never drop another object's reference then.
  if (Slot.Kind != ObjectKind::Free && Slot.Serial == SlotSerial)
    dropReference(Lock, SlotIndex);
}

} // namespace tavisk::kernel

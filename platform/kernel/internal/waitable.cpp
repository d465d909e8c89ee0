#include "platform/kernel/internal/waitable.h"

namespace tavisk::kernel {

SharedObject::~SharedObject() {
  {
    TableLock Lock;
    SharedSlot &Slot = slot(Lock);
    // The slot can only have changed hands if a sweep wrongly took this
    // process for dead; never drop another object's reference then.
    if (Slot.Kind != ObjectKind::Free && Slot.Serial == SlotSerial)
      dropReference(Lock, SlotIndex);
  }
  signalTableChange();
}

} // namespace tavisk::kernel

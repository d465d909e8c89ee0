/*
 * Marks a live GDI object as stock, doing the lookup and the flag change under one lock.
 */
#include "platform/gdi/system_objects.h"

#include "platform/gdi/internal/objects.h"

namespace tavisk::gdi {

bool makeSystemObject(HGDIOBJ Handle) {
  std::lock_guard guard(lock());
  std::shared_ptr<Object> object = find(Handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  object->stock = true;
  return true;
}

} // namespace tavisk::gdi

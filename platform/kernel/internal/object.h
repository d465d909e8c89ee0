// The process's handle table: every kernel HANDLE of this process (files,
// mutexes, events, semaphores, timers, mappings, processes, threads, find
// handles) names one KernelObject. Families add their own object kinds by
// deriving from KernelObject; CloseHandle drops the table's reference, and the
// object goes when its last reference does.
#pragma once

#include "platform/kernel/types.h"

#include <memory>

namespace tavisk::kernel {

class TAVISK_PLATFORM_API KernelObject {
public:
  virtual ~KernelObject();
  // The name GetLastError-visible code paths use in messages and tests.
  virtual const char *typeName() const = 0;
};

// Stores Object and returns a new handle for it (a multiple of 4, never 0 and
// never INVALID_HANDLE_VALUE, below 2^31 so it fits the 32-bit fields).
TAVISK_PLATFORM_API HANDLE insertHandle(std::shared_ptr<KernelObject> Object);

// The object a handle names, or null (last error ERROR_INVALID_HANDLE).
TAVISK_PLATFORM_API std::shared_ptr<KernelObject> lookupHandle(HANDLE Handle);

template <class T> std::shared_ptr<T> lookupHandleAs(HANDLE Handle) {
  return std::dynamic_pointer_cast<T>(lookupHandle(Handle));
}

// Drops the handle; returns the object it named (so the caller can finish a
// close outside the table lock), or null when the handle was not open.
TAVISK_PLATFORM_API std::shared_ptr<KernelObject> removeHandle(HANDLE Handle);

} // namespace tavisk::kernel

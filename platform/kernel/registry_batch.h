// Registry batches: one transaction of the store for many registry calls
// of one thread.
#pragma once

#include "platform/kernel/registry.h"

namespace tavisk::kernel {

// While one lives, the registry calls of the thread that made it run in one
// transaction of the store, committed when it ends: a module registering its
// classes writes hundreds of values, and a commit each cost more than all
// the writing. Each call still succeeds or fails whole, and what is written
// is the same. Other threads' registry calls wait until the batch ends, so
// the thread must not wait for them meanwhile. Batches nest; the outermost
// commits. Without the store (or when it is busy) calls run one by one.
class TAVISK_PLATFORM_API RegistryBatch {
public:
  RegistryBatch();
  ~RegistryBatch();
  RegistryBatch(const RegistryBatch &) = delete;
  RegistryBatch &operator=(const RegistryBatch &) = delete;
  // Ends the batch early: ERROR_SUCCESS when its changes were kept (or an
  // outer batch will keep them), an error when they were lost.
  LONG end();

private:
  bool Open = false;
};

} // namespace tavisk::kernel

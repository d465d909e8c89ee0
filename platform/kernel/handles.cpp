// Closing and duplicating handles of every kind.
#include "platform/kernel/sync.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/internal/object.h"
#include "platform/kernel/internal/waitable.h"
#include "platform/kernel/process.h"

namespace tavisk::kernel {
// A new handle to the calling thread (thread.cpp) or process (process.cpp).
HANDLE handleToCurrentThread();
HANDLE handleToCurrentProcess();
} // namespace tavisk::kernel

using namespace tavisk::kernel;

static bool isPseudoHandle(HANDLE Handle) {
  return Handle == GetCurrentProcess() || Handle == GetCurrentThread();
}

extern "C" {

BOOL CloseHandle(HANDLE Handle) {
  if (isPseudoHandle(Handle))
    return TRUE;
  // The object is destroyed here, outside the handle table's lock, when this
  // was its last handle (a shared object then drops its slot reference).
  std::shared_ptr<KernelObject> Object = removeHandle(Handle);
  return Object ? TRUE : FALSE;
}

BOOL DuplicateHandle(HANDLE SourceProcess, HANDLE Source, HANDLE TargetProcess, LPHANDLE Target,
                     DWORD, BOOL, DWORD Options) {
  if (SourceProcess != GetCurrentProcess() || TargetProcess != GetCurrentProcess()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (!Target) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Real handles to the caller itself.
  if (Source == GetCurrentThread() || Source == GetCurrentProcess()) {
    *Target = Source == GetCurrentThread() ? handleToCurrentThread() : handleToCurrentProcess();
    return TRUE;
  }
  std::shared_ptr<KernelObject> Object = lookupHandle(Source);
  if (!Object)
    return FALSE;
  std::shared_ptr<KernelObject> Copy = Object;
  if (auto Shared = std::dynamic_pointer_cast<SharedObject>(Object)) {
    // Each handle of a shared object holds its own reference to the slot.
    {
      TableLock Lock(Shared->homeTable());
      if (!addReference(Lock, Shared->slotIndex()))
        return FALSE;
    }
    Copy = Shared->twin();
  }
  *Target = insertHandle(std::move(Copy));
  if (Options & DUPLICATE_CLOSE_SOURCE)
    CloseHandle(Source);
  return TRUE;
}
}

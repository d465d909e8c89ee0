/*
 * Keeps the current priority class and a log of the classes set, both behind one mutex.
 * takePriorityClassChanges empties the log but leaves the current class alone.
 */
#include "platform/kernel/priority.h"

#include "platform/kernel/errors.h"

#include <mutex>

namespace {

struct PriorityRecord {
  std::mutex Lock;
  DWORD Current = NORMAL_PRIORITY_CLASS;
  std::vector<DWORD> Changes;
};

PriorityRecord &record() {
  static PriorityRecord *R = new PriorityRecord; // any thread may call at exit
  return *R;
}

bool knownClass(DWORD Class) {
  switch (Class) {
  case IDLE_PRIORITY_CLASS:
  case BELOW_NORMAL_PRIORITY_CLASS:
  case NORMAL_PRIORITY_CLASS:
  case ABOVE_NORMAL_PRIORITY_CLASS:
  case HIGH_PRIORITY_CLASS:
  case REALTIME_PRIORITY_CLASS:
    return true;
  }
  return false;
}

} // namespace

extern "C" {

BOOL SetPriorityClass(HANDLE Process, DWORD PriorityClass) {
  // Compares the handle value itself, so a table handle to this process, as handleToCurrentProcess
  // makes, is refused too.
  if (Process != GetCurrentProcess()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!knownClass(PriorityClass)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> Guard(record().Lock);
  record().Current = PriorityClass;
  // Setting the class already in force is logged as well: two calls with the same class give two
  // entries.
  record().Changes.push_back(PriorityClass);
  return TRUE;
}

DWORD GetPriorityClass(HANDLE Process) {
  if (Process != GetCurrentProcess()) {
    SetLastError(ERROR_ACCESS_DENIED);
    // No class that knownClass accepts is 0, so callers can tell failure from a result.
    return 0;
  }
  std::lock_guard<std::mutex> Guard(record().Lock);
  return record().Current;
}

} // extern "C"

std::vector<DWORD> tavisk::kernel::takePriorityClassChanges() {
  std::lock_guard<std::mutex> Guard(record().Lock);
  std::vector<DWORD> Out;
  Out.swap(record().Changes);
  return Out;
}

/*
 * Maps handle values to shared objects in one process-wide table under one mutex. insertHandle
 * gives the table a reference and lookupHandle hands out a further one, so an object stays alive
 * for its user even if removeHandle drops the entry meanwhile.
 */
#include "platform/kernel/internal/object.h"

#include "platform/kernel/errors.h"

#include <mutex>
#include <unordered_map>

namespace tavisk::kernel {

KernelObject::~KernelObject() = default;

namespace {
struct HandleTable {
  std::mutex Lock;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> Objects;
  uintptr_t Next = 0x100;
};
} // namespace

static HandleTable &table() {
  // Never destroyed: handles may still be closed from static destructors of
  // other libraries at exit.
  static HandleTable *Table = new HandleTable;
  return *Table;
}

HANDLE insertHandle(std::shared_ptr<KernelObject> Object) {
  HandleTable &T = table();
  std::lock_guard<std::mutex> Guard(T.Lock);
  for (;;) {
    uintptr_t Value = T.Next;
    T.Next += 4;
    // Values run 0x100, 0x104, 0x108 and so on, then start over; after that a value may still be
    // open, which the count test below skips.
    if (T.Next >= 0x7FFFFFF0u)
      T.Next = 0x100;
    if (T.Objects.count(Value))
      continue;
    T.Objects.emplace(Value, std::move(Object));
    return reinterpret_cast<HANDLE>(Value);
  }
}

std::shared_ptr<KernelObject> lookupHandle(HANDLE Handle) {
  HandleTable &T = table();
  std::lock_guard<std::mutex> Guard(T.Lock);
  auto It = T.Objects.find(reinterpret_cast<uintptr_t>(Handle));
  if (It == T.Objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return It->second;
}

std::shared_ptr<KernelObject> removeHandle(HANDLE Handle) {
  HandleTable &T = table();
  std::lock_guard<std::mutex> Guard(T.Lock);
  auto It = T.Objects.find(reinterpret_cast<uintptr_t>(Handle));
  if (It == T.Objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The reference is moved out, so erasing the entry cannot run the object's destructor under the
  // table lock.
  std::shared_ptr<KernelObject> Object = std::move(It->second);
  T.Objects.erase(It);
  return Object;
}

} // namespace tavisk::kernel

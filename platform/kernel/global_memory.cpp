#include "platform/kernel/global_memory.h"

#include "platform/kernel/errors.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

struct Block {
  std::unique_ptr<std::byte[]> Data;
  SIZE_T Size = 0;
  bool Moveable = false;
  unsigned Locks = 0;
};

// Handles of moveable blocks are numbers from this counter, kept apart
// from every address (the low bit set, never a valid aligned address), so a
// moveable handle passed where an address is expected is found out.
struct Table {
  std::mutex Lock;
  std::unordered_map<uintptr_t, Block> ByHandle;
  std::unordered_map<uintptr_t, uintptr_t> HandleOfAddress;
  uintptr_t NextMoveable = 0x10001;
};

Table &table() {
  static Table *T = new Table; // never destroyed: blocks may be freed at exit
  return *T;
}

uintptr_t key(const void *P) { return reinterpret_cast<uintptr_t>(P); }

} // namespace

extern "C" {

HGLOBAL GlobalAlloc(UINT Flags, SIZE_T Bytes) {
  if (Flags & ~(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Block B;
  // One byte at least, so a block of 0 bytes still has an address of its own.
  B.Data.reset(new (std::nothrow) std::byte[Bytes ? Bytes : 1]);
  if (!B.Data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (Flags & GMEM_ZEROINIT)
    std::memset(B.Data.get(), 0, Bytes ? Bytes : 1);
  B.Size = Bytes;
  B.Moveable = Flags & GMEM_MOVEABLE;
  Table &T = table();
  std::lock_guard<std::mutex> Guard(T.Lock);
  const uintptr_t Address = key(B.Data.get());
  uintptr_t Handle = Address;
  if (B.Moveable) {
    Handle = T.NextMoveable;
    T.NextMoveable += 2;
  }
  T.HandleOfAddress[Address] = Handle;
  T.ByHandle.emplace(Handle, std::move(B));
  return reinterpret_cast<HGLOBAL>(Handle);
}

LPVOID GlobalLock(HGLOBAL Memory) {
  Table &T = table();
  std::lock_guard<std::mutex> Guard(T.Lock);
  auto It = T.ByHandle.find(key(Memory));
  if (It == T.ByHandle.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (It->second.Moveable)
    ++It->second.Locks;
  return It->second.Data.get();
}

BOOL GlobalUnlock(HGLOBAL Memory) {
  Table &T = table();
  std::lock_guard<std::mutex> Guard(T.Lock);
  auto It = T.ByHandle.find(key(Memory));
  if (It == T.ByHandle.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Block &B = It->second;
  if (!B.Moveable || B.Locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--B.Locks > 0)
    return TRUE;
  SetLastError(ERROR_SUCCESS);
  return FALSE;
}

SIZE_T GlobalSize(HGLOBAL Memory) {
  Table &T = table();
  std::lock_guard<std::mutex> Guard(T.Lock);
  auto It = T.ByHandle.find(key(Memory));
  if (It == T.ByHandle.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return It->second.Size;
}

HGLOBAL GlobalFree(HGLOBAL Memory) {
  Table &T = table();
  std::lock_guard<std::mutex> Guard(T.Lock);
  auto It = T.ByHandle.find(key(Memory));
  if (It == T.ByHandle.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return Memory;
  }
  T.HandleOfAddress.erase(key(It->second.Data.get()));
  T.ByHandle.erase(It);
  return nullptr;
}

HGLOBAL GlobalHandle(LPCVOID Address) {
  Table &T = table();
  std::lock_guard<std::mutex> Guard(T.Lock);
  auto It = T.HandleOfAddress.find(key(Address));
  if (It == T.HandleOfAddress.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return reinterpret_cast<HGLOBAL>(It->second);
}

} // extern "C"

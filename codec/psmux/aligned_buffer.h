// A heap block whose usable start is aligned to 32 bytes, zero-filled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace psmux {

class AlignedBuffer {
public:
  bool allocate(size_t Bytes) {
    // The 32 spare bytes leave room to move the start forward. The old block is freed even when
    // the new allocation fails.
    Raw.reset(new (std::nothrow) uint8_t[Bytes + 32]());
    if (!Raw) {
      Size = 0;
      Start = nullptr;
      return false;
    }
    const uintptr_t P = reinterpret_cast<uintptr_t>(Raw.get());
    // An address ending in 0x10 moves up 16 bytes; an aligned one gives 32 & 31 = 0 and stays.
    Start = Raw.get() + ((32 - (P & 31)) & 31);
    Size = Bytes;
    return true;
  }
  uint8_t *data() const { return Start; }
  size_t size() const { return Size; }
  explicit operator bool() const { return Start != nullptr; }

private:
  std::unique_ptr<uint8_t[]> Raw;
  uint8_t *Start = nullptr;
  size_t Size = 0;
};

} // namespace psmux

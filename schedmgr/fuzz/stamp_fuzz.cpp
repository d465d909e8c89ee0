// Recorded movie data is outside input to the length measurement: every
// 2,048-byte block of it goes through the stamp reader.
#include "schedmgr/pack_stamp.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  for (size_t At = 0; At < Size; At += schedmgr::StampBlockBytes) {
    const size_t Left = Size - At;
    const size_t Block = Left < schedmgr::StampBlockBytes ? Left : schedmgr::StampBlockBytes;
    const auto Stamp = schedmgr::blockStamp(Data + At, Block);
    if (Stamp && (*Stamp < 0 || *Stamp >= (int64_t(1) << 33)))
      __builtin_trap();
  }
  return 0;
}

#include "schedmgr/pack_stamp.h"

namespace schedmgr {

std::optional<int64_t> blockStamp(const uint8_t *Block, size_t Size) {
  if (Size < 28)
    return std::nullopt;
  const bool Pack = Block[0] == 0 && Block[1] == 0 && Block[2] == 1 && Block[3] == 0xBA;
  const bool Video = Block[14] == 0 && Block[15] == 0 && Block[16] == 1 && Block[17] == 0xE0;
  if (!Pack || !Video || !(Block[21] & 0x80))
    return std::nullopt;
  // PTS[32..30] in bits 3-1 of the first byte, then 15 bits and 15 bits,
  // each run of 15 closed by a marker bit.
  return (int64_t(Block[23] >> 1) & 0x07) << 30 | int64_t(Block[24]) << 22 | int64_t(Block[25] >> 1) << 15 |
         int64_t(Block[26]) << 7 | int64_t(Block[27] >> 1);
}

} // namespace schedmgr

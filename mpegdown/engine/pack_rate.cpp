#include "mpegdown/engine/pack_rate.h"

namespace mpegdown {

int32_t ReadPackMuxRate(const uint8_t *Block, size_t Length) {
  if (!Block || Length < 5 || Block[0] != 0 || Block[1] != 0 || Block[2] != 1 || Block[3] != 0xBA)
    return -1;
  // The rate field counts units of 50 bytes a second, 22 bits wide; it sits
  // after the clock reference, whose layout differs between the two kinds.
  if (Block[4] < 0x40) {
    if (Length < 12)
      return -1;
    return int32_t((uint32_t(Block[9] & 0x7F) << 15 | uint32_t(Block[10]) << 7 | uint32_t(Block[11]) >> 1) * 50);
  }
  if (Block[4] < 0x80) {
    if (Length < 13)
      return -1;
    return int32_t((uint32_t(Block[10]) << 14 | uint32_t(Block[11]) << 6 | uint32_t(Block[12]) >> 2) * 50);
  }
  return -1;
}

} // namespace mpegdown

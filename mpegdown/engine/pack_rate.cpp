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

int SequenceIsPal(const uint8_t *Block, size_t Length) {
  if (!Block)
    return -1;
  // 00 00 01 B3, then 12 bits width, 12 bits height, 4 bits aspect and the
  // 4-bit picture rate code in the low half of byte 7.
  for (size_t At = 0; At + 8 <= Length; ++At) {
    if (Block[At] != 0 || Block[At + 1] != 0 || Block[At + 2] != 1 || Block[At + 3] != 0xB3)
      continue;
    switch (Block[At + 7] & 0x0F) {
    case 3: // 25
    case 6: // 50
      return 1;
    case 1: // 23.976
    case 2: // 24
    case 4: // 29.97
    case 5: // 30
    case 7: // 59.94
    case 8: // 60
      return 0;
    default:
      return -1;
    }
  }
  return -1;
}

} // namespace mpegdown

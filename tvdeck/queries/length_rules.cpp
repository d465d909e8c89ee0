#include "tvdeck/queries/length_rules.h"

namespace tvdeck {

std::optional<int64_t> blockStamp(const uint8_t *Block, size_t Size) {
  if (Size < 28)
    return std::nullopt;
  const bool Pack = Block[0] == 0 && Block[1] == 0 && Block[2] == 1 && Block[3] == 0xBA;
  const bool Video = Block[14] == 0 && Block[15] == 0 && Block[16] == 1 && Block[17] == 0xE0;
  if (!Pack || !Video || !(Block[21] & 0x80))
    return std::nullopt;
  // PTS[32..30] in bits 3-1 of byte 23, then two runs of 15 bits, each
  // closed by a marker bit.
  return (int64_t(Block[23] >> 1) & 0x07) << 30 | int64_t(Block[24]) << 22 | int64_t(Block[25] >> 1) << 15 |
         int64_t(Block[26]) << 7 | int64_t(Block[27] >> 1);
}

std::optional<uint32_t> stampSpanMs(int64_t First, int64_t Last) {
  int64_t Span = Last - First;
  if (Span < 0)
    Span += int64_t(1) << 33;
  if (Span < 0 || Span / 90 > int64_t(LongestSpanMs))
    return std::nullopt;
  return uint32_t(Span / 90);
}

uint32_t decoderLevelWord(int Level, bool Recording) {
  // The words the playback decoder takes for levels 0 to 9.
  static constexpr uint32_t Words[10] = {0x33333333, 0x33333337, 0x33373337, 0x33373737, 0x37373737,
                                         0x37373777, 0x37773777, 0x37777777, 0x77777777, 0x11111111};
  if (Level < 0)
    return Words[0];
  if (Level > 9)
    return Recording ? 0x33333333u : 0x77777777u;
  return Words[Level];
}

} // namespace tvdeck

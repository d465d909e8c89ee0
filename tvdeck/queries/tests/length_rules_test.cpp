// The arithmetic of the tape queries: block stamps, spans across the 33-bit
// wrap, and the decoder's level words.
#include "tvdeck/queries/length_rules.h"
#include "tvdeck/queries/tests/queries_fixture.h"

#include <gtest/gtest.h>

namespace tvdeck::test {
namespace {

// Each refusal starts from a good block with one byte spoiled, or from a good block cut short, so
// a failure points at a single cause.
TEST(BlockStamp, ReadsTheThirtyThreeBitStampOfAnMpeg2Pack) {
  // The last value, 0x123456789, lies above 2^32, so a reader that kept only 32 bits of the stamp
  // would fail on it.
  for (int64_t Pts : {int64_t(0), int64_t(90000), (int64_t(1) << 33) - 1, int64_t(0x1'2345'6789)}) {
    const std::vector<uint8_t> Block = stampedPacks(1, Pts);
    EXPECT_EQ(blockStamp(Block.data(), Block.size()), std::optional<int64_t>(Pts));
  }
  struct Row {
    const char *Name;
    size_t Byte;
    uint8_t Value;
  };
  // Offset 3 ends the pack's start code, 17 is the packet's stream ID (14 + 3), and 21 holds the
  // flags that announce a PTS (14 + 7).
  for (const Row &R : {Row{"not a pack", 3, 0xBB}, Row{"a system header after the pack", 17, 0xBB},
                       Row{"a sound packet", 17, 0xC0}, Row{"no PTS flag", 21, 0x00}}) {
    std::vector<uint8_t> Block = stampedPacks(1, 1234);
    Block[R.Byte] = R.Value;
    EXPECT_FALSE(blockStamp(Block.data(), Block.size())) << R.Name;
  }
  const std::vector<uint8_t> Block = stampedPacks(1, 1234);
  // The stamp's last byte sits at offset 27, so 28 bytes are the least that hold it.
  EXPECT_FALSE(blockStamp(Block.data(), 27)) << "too short to hold a stamp";
  const std::vector<uint8_t> Mpeg1 = mpeg1Packs(1, 3486);
  EXPECT_FALSE(blockStamp(Mpeg1.data(), Mpeg1.size())) << "an MPEG-1 pack is 12 bytes";
}

TEST(StampSpan, CrossesTheWrapAndRefusesWhatIsNoLength) {
  constexpr int64_t Wrap = int64_t(1) << 33;
  struct Row {
    const char *Name;
    int64_t First, Last;
    std::optional<uint32_t> Ms;
  };
  // With 2^33 added for the wrap, the fourth row is 810,000 - (2^33 - 90,000) + 2^33 = 900,000
  // ticks, and 900,000 / 90 = 10,000 ms. From 1000 back to 0 it is about 95.4 million ms, more
  // than the 86.4 million of a day.
  const Row Rows[] = {
      {"ten seconds", 90000, 90000 + 900000, 10000},
      {"nothing between", 5000, 5000, 0},
      {"whole milliseconds, cut", 0, 179, 1},
      {"the wrap one second after the start", Wrap - 90000, 9 * 90000, 10000},
      {"the wrap between the last two ticks", Wrap - 1, 0, 0},
      {"exactly a day", 0, int64_t(86'400'000) * 90, 86'400'000},
      {"longer than a day", 0, int64_t(86'400'001) * 90, std::nullopt},
      {"a wrap that would make more than a day", 1000, 0, std::nullopt},
      {"a bogus first stamp beyond 33 bits", 3 * Wrap, 0, std::nullopt},
  };
  for (const Row &R : Rows)
    EXPECT_EQ(stampSpanMs(R.First, R.Last), R.Ms) << R.Name;
}

TEST(DecoderLevelWord, EveryLevelGivesItsWord) {
  struct Row {
    int Level;
    uint32_t Idle, Recording;
  };
  // From level 0 to 8 the number of 7 digits equals the level. Recording changes the word only
  // from level 10 up, where the 7s become 3s.
  const Row Rows[] = {
      {-1, 0x33333333, 0x33333333}, {0, 0x33333333, 0x33333333}, {1, 0x33333337, 0x33333337},
      {2, 0x33373337, 0x33373337},  {3, 0x33373737, 0x33373737}, {4, 0x37373737, 0x37373737},
      {5, 0x37373777, 0x37373777},  {6, 0x37773777, 0x37773777}, {7, 0x37777777, 0x37777777},
      {8, 0x77777777, 0x77777777},  {9, 0x11111111, 0x11111111}, {10, 0x77777777, 0x33333333},
      {12, 0x77777777, 0x33333333},
  };
  for (const Row &R : Rows) {
    EXPECT_EQ(decoderLevelWord(R.Level, false), R.Idle) << R.Level;
    EXPECT_EQ(decoderLevelWord(R.Level, true), R.Recording) << R.Level;
  }
}

} // namespace
} // namespace tvdeck::test

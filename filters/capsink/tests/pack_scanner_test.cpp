// The end-code scan on streams cut into payloads at every kind of place.
#include "filters/capsink/pack_scanner.h"

#include <gtest/gtest.h>

#include <vector>

using capsink::CapsinkPackScanner;

namespace {

using Bytes = std::vector<uint8_t>;

void put(Bytes &B, size_t At, std::initializer_list<uint8_t> Values) {
  for (uint8_t V : Values)
    B[At++] = V;
}

// Packs of 2048 bytes, each starting with an MPEG-2 pack header; the pack
// at EndPack starts with the end code instead (none when EndPack is past).
Bytes mpeg2Stream(size_t Packs, size_t EndPack) {
  Bytes B(Packs * 2048, 0xFF);
  for (size_t P = 0; P < Packs; ++P)
    put(B, P * 2048, {0, 0, 1, 0xBA, 0x44});
  if (EndPack < Packs)
    put(B, EndPack * 2048, {0, 0, 1, 0xB9});
  return B;
}

// Feeds the stream in payloads of the given lengths (the rest as the last);
// the stream offset of the end of the accepted bytes, or 0 when no cut.
uint64_t cutAt(const Bytes &Stream, std::vector<size_t> Lengths) {
  CapsinkPackScanner Scanner;
  uint64_t Position = 0;
  Lengths.push_back(Stream.size());
  for (size_t Length : Lengths) {
    Length = std::min<size_t>(Length, Stream.size() - Position);
    if (size_t Cut = Scanner.scan(Stream.data() + Position, Length, Position))
      return Position + Cut;
    Position += Length;
    if (Position == Stream.size())
      break;
  }
  return 0;
}

TEST(PackScanner, Mpeg2EndCodeAtAPackBoundaryCutsRightAfterIt) {
  struct Case {
    const char *What;
    size_t Packs, EndPack;
    std::vector<size_t> Lengths;
    uint64_t Cut;
  } Cases[] = {
      {"one payload", 4, 3, {}, 3 * 2048 + 4},
      {"pack by pack", 4, 3, {2048, 2048, 2048}, 3 * 2048 + 4},
      {"end code split 2 + 2", 4, 2, {2 * 2048 + 2}, 2 * 2048 + 4},
      {"end code split 1 + 3", 4, 2, {2 * 2048 + 1}, 2 * 2048 + 4},
      {"end code split 3 + 1 by tiny payloads", 4, 1, {2048 + 1, 1, 1}, 2048 + 4},
      {"no end code", 4, 99, {1000, 3000}, 0},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(cutAt(mpeg2Stream(C.Packs, C.EndPack), C.Lengths), C.Cut) << C.What;
}

TEST(PackScanner, EndCodeInsideAPackIsNotTheEnd) {
  Bytes Stream = mpeg2Stream(3, 99);
  put(Stream, 2048 + 100, {0, 0, 1, 0xB9});
  EXPECT_EQ(cutAt(Stream, {}), 0u);
}

// VideoCD sectors of 2324 bytes; a window is a sector's last 24 bytes, with
// an end code counted at its start and at its last four bytes.
Bytes vcdStream(size_t Sectors) {
  Bytes B(Sectors * 2324, 0xFF);
  for (size_t S = 0; S < Sectors; ++S)
    put(B, S * 2324, {0, 0, 1, 0xBA, 0x21});
  return B;
}

TEST(PackScanner, VideoCdSectorWindowsNeedTwoMatches) {
  auto EndAt = [](Bytes B, std::initializer_list<size_t> Offsets) {
    for (size_t At : Offsets)
      put(B, At, {0, 0, 1, 0xB9});
    return B;
  };
  const size_t W1 = 2324 - 24, W3 = 3 * 2324 - 24;
  struct Case {
    const char *What;
    Bytes Stream;
    std::vector<size_t> Lengths;
    uint64_t Cut;
  } Cases[] = {
      {"both places of one window", EndAt(vcdStream(4), {W3, W3 + 20}), {}, 3 * 2324},
      {"one window split across payloads", EndAt(vcdStream(4), {W3, W3 + 20}), {W3 + 10}, 3 * 2324},
      {"one match each in two windows", EndAt(vcdStream(4), {W1 + 20, W3}), {}, 3 * 2324},
      {"one match only", EndAt(vcdStream(4), {W3 + 20}), {}, 0},
      {"end codes outside the windows", EndAt(vcdStream(4), {2324 + 8, 2 * 2324 + 100}), {}, 0},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(cutAt(C.Stream, C.Lengths), C.Cut) << C.What;
}

TEST(PackScanner, StartingAgainAtPositionZeroForgetsTheLastStream) {
  CapsinkPackScanner Scanner;
  Bytes Vcd = vcdStream(2);
  put(Vcd, 2324 - 24, {0, 0, 1, 0xB9});
  EXPECT_EQ(Scanner.scan(Vcd.data(), Vcd.size(), 0), 0u);
  EXPECT_FALSE(Scanner.isMpeg2());
  Bytes Ps = mpeg2Stream(2, 1);
  EXPECT_EQ(Scanner.scan(Ps.data(), Ps.size(), 0), 2048u + 4);
  EXPECT_TRUE(Scanner.isMpeg2());
}

} // namespace

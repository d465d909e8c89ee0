// The built-in clip: how its pieces join, its size, and the read and
// position rules.
#include "netsrcfilt/clip_source.h"

#include <gtest/gtest.h>

#include <vector>

namespace netsrc {
namespace {

TEST(ClipSource, PiecesOfAnyLengthJoinEndToEnd) {
  const uint8_t A[3] = {1, 2, 3}, B[5] = {4, 5, 6, 7, 8}, C[2] = {9, 10};
  const ClipPiece Table[] = {{A, 3}, {B, 5}, {C, 2}, {nullptr, 0}};
  ClipSource Source(Table);
  ASSERT_EQ(Source.Open("anything"), 0);
  ASSERT_EQ(Source.Size(), 10);
  std::vector<uint8_t> All(10);
  DWORD Actual = 0;
  ASSERT_EQ(Source.SetPosition(0), 0);
  ASSERT_EQ(Source.Read(All.data(), 10, FALSE, &Actual), 0);
  EXPECT_EQ(All, std::vector<uint8_t>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(ClipSource, ReadsAndPositions) {
  ClipSource Source;
  ASSERT_EQ(Source.Open("SAMPLE"), 0);
  ASSERT_EQ(Source.Size(), 221184);
  struct Case {
    int64_t Position;
    DWORD Length;
    int SetResult;
    DWORD Actual; // when the position was taken
  } Cases[] = {
      {0, 2048, 0, 2048},
      {204800, 32768, 0, 16384},
      {221184, 4096, 0, 0},
      {221185, 4096, 1, 0},
      {-1, 4096, 1, 0},
  };
  std::vector<uint8_t> Whole(221184);
  DWORD Actual = 0;
  ASSERT_EQ(Source.SetPosition(0), 0);
  ASSERT_EQ(Source.Read(Whole.data(), 221184, FALSE, &Actual), 0);
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Position);
    EXPECT_EQ(Source.SetPosition(C.Position), C.SetResult);
    if (C.SetResult != 0)
      continue;
    std::vector<uint8_t> Buffer(C.Length);
    ASSERT_EQ(Source.Read(Buffer.data(), C.Length, FALSE, &Actual), 0);
    ASSERT_EQ(Actual, C.Actual);
    EXPECT_TRUE(std::equal(Buffer.begin(), Buffer.begin() + Actual, Whole.begin() + C.Position));
    // A read does not move the position.
    std::vector<uint8_t> Again(C.Length);
    ASSERT_EQ(Source.Read(Again.data(), C.Length, FALSE, &Actual), 0);
    EXPECT_EQ(Again, Buffer);
  }
  // Its form: 108 packs of 2048 bytes, each starting with a pack header at
  // mux rate 10,000, and the program end code at the end.
  for (size_t Pack = 0; Pack < 108; ++Pack) {
    const uint8_t *P = &Whole[Pack * 2048];
    ASSERT_TRUE(P[0] == 0 && P[1] == 0 && P[2] == 1 && P[3] == 0xBA) << Pack;
    ASSERT_EQ((P[4] & 0xC4), 0x44) << Pack;
    ASSERT_EQ(uint32_t(P[10]) << 14 | uint32_t(P[11]) << 6 | P[12] >> 2, 10000u) << Pack;
  }
  EXPECT_EQ(std::vector<uint8_t>(Whole.end() - 4, Whole.end()), std::vector<uint8_t>({0, 0, 1, 0xB9}));
}

} // namespace
} // namespace netsrc

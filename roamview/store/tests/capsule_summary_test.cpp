// The ".SCX" summary: its fixed fields, the header's bytes at their new
// offsets, and the Long Play values that replace them.
#include "roamview/store/capsule_summary.h"

#include "roamview/store/tests/store_files.h"

#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

#include <vector>

namespace roamview {
namespace {

// Checks the summary built from a capsule header byte by byte, then the Long Play variant, then
// the file on disk. The tests start from this patterned header, whose bytes step by 7 and repeat
// only after 256, so a field copied from a nearby wrong offset shows up. The formatted string is
// the reference against which the written file is compared.
std::vector<uint8_t> header() {
  std::vector<uint8_t> H(CapsuleHeaderSize);
  for (size_t I = 0; I < H.size(); ++I)
    H[I] = static_cast<uint8_t>(I * 7 + 1);
  return H;
}

// Reads a little-endian number by starting at its highest byte: 44 01 gives 0x0144, which is 324.
// The cast to uint8_t keeps a negative char from spreading its sign into the higher bits.
uint32_t le(const std::string &S, size_t At, int Size) {
  uint32_t V = 0;
  for (int I = Size - 1; I >= 0; --I)
    V = (V << 8) | static_cast<uint8_t>(S[At + I]);
  return V;
}

TEST(CapsuleSummaryTest, HeaderFieldsMoveToTheirOffsets) {
  std::vector<uint8_t> H = header();
  std::string S = FormatCapsuleSummary(H.data(), 1); // Standard Play
  ASSERT_EQ(S.size(), 324u);
  EXPECT_EQ(S.substr(0, 4), "SCix");
  EXPECT_EQ(le(S, 4, 4), 324u);
  EXPECT_EQ(le(S, 8, 2), 0u);
  EXPECT_EQ(le(S, 10, 2), 45u);
  EXPECT_EQ(le(S, 12, 2), 7204u);
  EXPECT_EQ(S.substr(14, 8), std::string(8, '\0'));
  EXPECT_EQ(le(S, 22, 4), 324u);
  EXPECT_EQ(le(S, 26, 4), 324u);
  EXPECT_EQ(le(S, 42, 2), 0u);
  EXPECT_EQ(le(S, 62, 2), 0u);
  // (summary offset, header offset, size)
  const size_t Moves[][3] = {{30, 32, 2}, {32, 34, 1}, {33, 35, 1}, {34, 36, 4}, {38, 40, 1}, {39, 41, 1},
                             {40, 42, 1}, {41, 43, 1}, {44, 48, 2}, {46, 50, 2}, {48, 52, 4}, {52, 56, 4},
                             {56, 60, 4}, {60, 64, 1}, {61, 65, 1}, {64, 68, 260}};
  // The header offset runs 2 to 4 bytes ahead of the summary's, so each field is compared with its
  // own source position. The last one needs a header of at least 68 + 260 = 328 bytes.
  for (const auto &M : Moves)
    EXPECT_EQ(S.substr(M[0], M[2]), std::string(reinterpret_cast<const char *>(H.data()) + M[1], M[2]))
        << "offset " << M[0];
}

TEST(CapsuleSummaryTest, LongPlayTakesItsFixedValues) {
  std::vector<uint8_t> H = header();
  // Quality 0 keeps the header's own values, which makes it the baseline for the bytes that Long
  // Play must leave alone.
  std::string Standard = FormatCapsuleSummary(H.data(), 0);
  for (uint32_t Quality : {2u, 7u, 8u, 10u}) {
    std::string S = FormatCapsuleSummary(H.data(), Quality);
    EXPECT_EQ(S[38], 2);
    EXPECT_EQ(S[39], 2);
    EXPECT_EQ(le(S, 44, 2), 352u);
    EXPECT_EQ(le(S, 46, 2), 240u);
    EXPECT_EQ(le(S, 48, 4), 1411200u);
    EXPECT_EQ(le(S, 52, 4), 1151929u);
    EXPECT_EQ(le(S, 56, 4), 224000u);
    EXPECT_EQ(S[60], 0);
    EXPECT_EQ(S[61], 2);
    // Everything else is the header's.
    EXPECT_EQ(S.substr(0, 38), Standard.substr(0, 38));
    // Together with the slices before and after, this leaves out just 38, 39 and 44 to 61, the
    // bytes checked one by one above.
    EXPECT_EQ(S.substr(40, 4), Standard.substr(40, 4));
    EXPECT_EQ(S.substr(62), Standard.substr(62));
  }
}

TEST(CapsuleSummaryTest, WrittenFileHoldsTheSummary) {
  tavisk::kernel::test::TempRoot Root{"roamview-scx"};
  std::vector<uint8_t> H = header();
  // The old file is longer than the 324 bytes of a summary, so a leftover tail would break the
  // comparison below.
  ASSERT_TRUE(testing::putFile("C:\\0012.SCX", std::string(1000, 'x')));
  ASSERT_TRUE(WriteCapsuleSummary("C:\\0012.SCX", H.data(), 8));
  EXPECT_EQ(testing::getFile("C:\\0012.SCX"), FormatCapsuleSummary(H.data(), 8));
  // In a missing folder the write must report failure and leave no temporary file.
  EXPECT_FALSE(WriteCapsuleSummary("C:\\Missing\\0012.SCX", H.data(), 8));
  EXPECT_FALSE(testing::exists("C:\\Missing\\0012.SCX.new"));
}

} // namespace
} // namespace roamview

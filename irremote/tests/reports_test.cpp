// The receiver's key reports and the output reports, byte for byte.
#include "irremote/reports.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace irremote;

TEST(ReceiverReports, KeyReports) {
  // Byte 2 holds the key in its low seven bits and the release mark in its top bit; the category
  // is byte 3 plus byte 4 shifted left by five. A report is rejected when byte 0 is not 1, when
  // byte 1 or byte 5 is not 0, or when it has only five bytes.
  const struct {
    std::vector<uint8_t> Bytes;
    bool Key;
    uint16_t Code, Category;
    bool Released;
  } Cases[] = {
      {{0x01, 0x00, 0x9A, 0x1A, 0xB2, 0x00}, true, 26, 5722, true},
      {{0x01, 0x00, 0x1A, 0x1A, 0xB2, 0x00}, true, 26, 5722, false},
      // Byte 3 is not masked: its high bits overlap byte 4's.
      {{0x01, 0x00, 0x05, 0xFF, 0x00, 0x00}, true, 5, 0xFF, false},
      {{0x01, 0x00, 0x1A, 0x1A, 0xB2, 0x01}, false, 0, 0, false},
      {{0x02, 0x00, 0x1A, 0x1A, 0xB2, 0x00}, false, 0, 0, false},
      {{0x01, 0x01, 0x1A, 0x1A, 0xB2, 0x00}, false, 0, 0, false},
      {{0x01, 0x00, 0x1A, 0x1A, 0xB2}, false, 0, 0, false},
  };
  for (const auto &C : Cases) {
    const auto Key = decodeKeyReport(C.Bytes.data(), C.Bytes.size());
    ASSERT_EQ(Key.has_value(), C.Key);
    // A rejected report yields no value at all, so the remaining columns of its row are not looked
    // at.
    if (!Key)
      continue;
    EXPECT_EQ(Key->key, C.Code);
    EXPECT_EQ(Key->category, C.Category);
    EXPECT_EQ(Key->released, C.Released);
  }
}

TEST(ReceiverReports, OutputReports) {
  using R = ReceiverReport;
  // Allowing transfer and querying the receiver use the same bytes; only refusing differs, with 1
  // in the second byte.
  EXPECT_EQ(allowTransferReport(), (R{1, 3, 0, 0, 0, 0}));
  EXPECT_EQ(refuseTransferReport(), (R{1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(receiverQueryReport(), (R{1, 3, 0, 0, 0, 0}));
  // Category 5722 ends both reports with 0x1A and 0xB2. Category 0 clears the last three bytes
  // altogether, including the 0x95 or 0xAE that stands before a real category.
  const struct {
    int Input;
    uint16_t Category;
    bool Pc;
    R First, Second;
  } Video[] = {
      {2, 1209, true, {1, 3, 3, 0x95, 0x19, 0x25}, {1, 3, 5, 0xAE, 0x19, 0x25}},
      {1, 0, false, {1, 3, 1, 0, 0, 0}, {1, 3, 4, 0, 0, 0}},
      {1, 5722, false, {1, 3, 1, 0x95, 0x1A, 0xB2}, {1, 3, 4, 0xAE, 0x1A, 0xB2}},
      {2, 0, true, {1, 3, 3, 0, 0, 0}, {1, 3, 5, 0, 0, 0}},
  };
  for (const auto &V : Video) {
    const auto Reports = videoCategoryReports(V.Input, V.Category, V.Pc);
    EXPECT_EQ(Reports[0], V.First) << V.Input << " " << V.Category;
    EXPECT_EQ(Reports[1], V.Second) << V.Input << " " << V.Category;
  }
  // Ids 0, 1 and 2 stand for categories 5722, 1658 and 1914: for id 1, 0x1A + (0x33 << 5) = 26 +
  // 1632 = 1658. The two reports of a pair differ only in their second byte, 7 and then 3.
  const struct {
    int Id;
    R First, Second;
  } Pc[] = {{0, {1, 7, 1, 0xAC, 0x1A, 0xB2}, {1, 3, 1, 0xAC, 0x1A, 0xB2}},
            {1, {1, 7, 1, 0xAC, 0x1A, 0x33}, {1, 3, 1, 0xAC, 0x1A, 0x33}},
            {2, {1, 7, 1, 0xAC, 0x1A, 0x3B}, {1, 3, 1, 0xAC, 0x1A, 0x3B}}};
  for (const auto &P : Pc) {
    const auto Code = pcCategoryCode(P.Id);
    ASSERT_TRUE(Code);
    const auto Reports = pcCategoryReports(*Code);
    EXPECT_EQ(Reports[0], P.First) << P.Id;
    EXPECT_EQ(Reports[1], P.Second) << P.Id;
  }
  // Ids on either side of 0 to 2 have no code, so a caller has to test the result before using it.
  EXPECT_FALSE(pcCategoryCode(3));
  EXPECT_FALSE(pcCategoryCode(-1));
}

} // namespace

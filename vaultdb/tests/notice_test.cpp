// The routing table and the packing of the notice messages.
#include "vaultdb/core/notice_route.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

#include <set>

using namespace vaultdb;

namespace {

// What each client type receives, written per type (the table itself is
// written per code), so a slip in either shows up as a difference.
std::set<uint32_t> codesOf(uint32_t Type) {
  std::set<uint32_t> All;
  for (uint32_t Code = 0; Code <= 50; ++Code)
    All.insert(Code);
  switch (Type) {
  case 0: {
    std::set<uint32_t> Codes = All;
    Codes.erase(18);
    Codes.erase(20);
    return Codes;
  }
  case 7:
  case 10:
    return All;
  case 1:
    return {0, 9, 28, 33, 45, 46, 48, 49, 50};
  case 3:
    return {0, 18, 19, 20};
  case 4:
    return {0, 1, 2, 6, 18, 19, 20, 34, 40, 41, 44, 45, 46, 48, 49, 50};
  case 2:
  case 5:
  case 6:
    return {0};
  }
  return {}; // 8, 9, 11: nothing
}

TEST(NoticeRoute, EveryCellMatchesWhatEachTypeReceives) {
  for (uint32_t Type = 0; Type < NoticeRouteColumns; ++Type) {
    std::set<uint32_t> Expected = codesOf(Type);
    for (uint32_t Code = 0; Code < NoticeRouteRows; ++Code)
      EXPECT_EQ(noticeRoutedTo(Code, Type), Expected.count(Code) == 1) << "code " << Code << " type " << Type;
  }
  // No row beyond 50 and no column for type 12.
  EXPECT_FALSE(noticeRoutedTo(51, 0));
  EXPECT_FALSE(noticeRoutedTo(1023, 10));
  EXPECT_FALSE(noticeRoutedTo(0, 12));
}

TEST(NoticePacking, DecodesSenderTypeCodeAndValue) {
  struct Case {
    uint32_t SenderType, Code, Value;
    uint32_t LParam;      // as posted with KAVO_MSG_NOTICE
    uint32_t ReadType;    // what the decoder reports
  } Cases[] = {
      {0, 1, 17, 0x00010011u, 0},
      {4, 39, 800, (((4u << 10) + 39u) << 16) + 800u, 4},
      {10, 50, 0xFFFF, 0x2832FFFFu, 10},
      {KAVO_NOTICE_UNKNOWN_SENDER, 29, 0, 0xFC1D0000u, 0xFFFFFFFFu}, // field 63 reads -1
      {31, 2, 5, 0x7C020005u, 31},
      {32, 2, 5, 0x80020005u, 0xFFFFFFE0u}, // a field of 32 or more reads negative
  };
  for (const Case &C : Cases) {
    uint32_t LParam = packNotice(C.SenderType, C.Code, C.Value);
    EXPECT_EQ(LParam, C.LParam) << C.SenderType << "/" << C.Code;
    DWORD Type = 0, Code = 0, Value = 0;
    EXPECT_EQ(KavoEvalBroadcastMessage(LParam, &Type, &Code, &Value), 0u);
    EXPECT_EQ(Type, C.ReadType);
    EXPECT_EQ(Code, C.Code);
    EXPECT_EQ(Value, C.Value);

    DWORD Out[3] = {};
    EXPECT_EQ(KavoEvalBroadcastMessage2(70000, packNoticeWide(C.SenderType, C.Code), Out), 0u);
    EXPECT_EQ(Out[0], C.ReadType);
    EXPECT_EQ(Out[1], C.Code);
    EXPECT_EQ(Out[2], 70000u);
  }
}

TEST(NoticePacking, NullOutputs) {
  EXPECT_EQ(KavoEvalBroadcastMessage2(1, 2, nullptr), uint32_t(KAVO_E_NOTICE_CODE));
  DWORD Code = 0;
  EXPECT_EQ(KavoEvalBroadcastMessage(0x00050001u, nullptr, &Code, nullptr), 0u);
  EXPECT_EQ(Code, 5u);
}

} // namespace

// The library layer's texts: sizes, lengths, state texts and the database
// error report, with the explorer's own resource library.
#include "shelfview_texts.h"

#include "shelfview/lib/explorer_text.h"
#include "shelfview/lib/tape_api.h"
#include "shelfview/res/resource_ids.h"

#include "platform/kernel/testing.h"

#include <gtest/gtest.h>

namespace shelfview::test {
namespace {

class FormatTest : public ExplorerTexts {};

TEST_F(FormatTest, SizesPickTheLargestUnitTheyHoldMoreThanOneOf) {
  struct Case {
    uint64_t Bytes;
    UINT Picture;
    std::vector<uint64_t> Values;
  };
  const Case Cases[] = {
      {0, ids::SizeBytes, {0}},
      {1023, ids::SizeBytes, {1023}},
      // Exactly 1 KiB is one kilobyte, not nought.
      {1024, ids::SizeKilo, {1, 0}},
      {1536, ids::SizeKilo, {1, 50}},
      // Exactly 1 MiB is not above 1 MiB: still counted in kilobytes.
      {1048576, ids::SizeKilo, {1024, 0}},
      {1048577, ids::SizeMega, {1, 0}},
      {(uint64_t(3) << 30) + (uint64_t(1) << 29), ids::SizeGiga, {3, 50}},
      {(uint64_t(5) << 40) + (uint64_t(1) << 38), ids::SizeTera, {5, 25}},
  };
  for (const Case &C : Cases) {
    std::string Expected =
        C.Values.size() == 1 ? resFormat(C.Picture, {C.Values[0]}) : resFormat(C.Picture, {C.Values[0], C.Values[1]});
    EXPECT_EQ(CTapeApi::FormatSize(C.Bytes, false), Expected) << C.Bytes;
  }
  // The pictures themselves say what the numbers are.
  EXPECT_EQ(CTapeApi::FormatSize(1536, false), "1.50 KB");
  EXPECT_EQ(CTapeApi::FormatSize(1023, false), "1023 bytes");
}

TEST_F(FormatTest, GroupedSizesHaveACommaBetweenEveryThreeDigits) {
  const std::pair<uint64_t, const char *> Cases[] = {
      {1234567, "1,234,567"}, {999, "999"},          {1000, "1,000"},
      {0, ""},                {100000, "100,000"},   {123456789012345678ULL, "123,456,789,012,345,678"},
  };
  for (const auto &[Bytes, Text] : Cases)
    EXPECT_EQ(CTapeApi::FormatSize(Bytes, true), Text) << Bytes;
}

TEST_F(FormatTest, LengthsAreHoursMinutesAndSeconds) {
  EXPECT_EQ(CTapeApi::FormatLength(3723000, false), "1:02:03");
  EXPECT_EQ(CTapeApi::FormatLength(3723999, true), "1 h 02 min 03 s");
}

TEST_F(FormatTest, TheFormatterNeverReadsMoreThanItIsGiven) {
  EXPECT_EQ(formatText("%s and %s", {"one"}), "one and %s");
  EXPECT_EQ(formatText("%d %s!", {"text", 5}), "%d %s!");
  EXPECT_EQ(formatText("%d %s", {"text", "five"}), "%d five");
  EXPECT_EQ(formatText("%08d|%5s|%x", {1234, "ab", 255}), "00001234|   ab|ff");
  EXPECT_EQ(formatText("100%%", {}), "100%");
  // A null name is an empty one.
  EXPECT_EQ(formatText("[%s]", {static_cast<const char *>(nullptr)}), "[]");
}

// The database's results as the user sees them: the text, what it names
// and the icon.
TEST_F(FormatTest, DatabaseErrorsShowTheirTextWithTheNamesItAsksFor) {
  struct Case {
    int32_t Code;
    const char *Subject;
    const char *Detail;
    std::string Text;
    UINT Icon;
  };
  const Case Cases[] = {
      {-1007, "a", "b", resText(844), MB_ICONEXCLAMATION},
      {-1006, "News", "b", resFormat(843, {"News"}), MB_ICONEXCLAMATION},
      {-1001, "a", "E:", resFormat(834, {"E:"}), MB_ICONEXCLAMATION},
      {1004, "News", nullptr, resFormat(827, {"News"}), MB_ICONEXCLAMATION},
      {1027, "News", nullptr, resFormat(809, {"News"}), MB_ICONEXCLAMATION},
      {1034, "News", "Drama", resFormat(818, {"Drama"}), MB_ICONEXCLAMATION},
      {3005, nullptr, nullptr, resText(804), MB_ICONEXCLAMATION},
      {13018, "News", "Cabinet 2", resFormat(835, {"News", "Cabinet 2"}), MB_ICONEXCLAMATION},
      {0x20000109, "News", nullptr, resFormat(809, {"News"}), MB_ICONEXCLAMATION},
      // The one code that stops the user.
      {10017, nullptr, nullptr, resText(826), MB_ICONSTOP},
      // 1003 has a text only when there is a subject.
      {1003, "News", nullptr, resText(865), MB_ICONEXCLAMATION},
      {1003, nullptr, nullptr, "Vidmora database error(1003)", MB_ICONEXCLAMATION},
      // Codes of the tape range without a text of their own, and other codes.
      {1011, "News", nullptr, "Vidmora database error(1011)", MB_ICONEXCLAMATION},
      {1020, "News", nullptr, "Vidmora database error(1020)", MB_ICONEXCLAMATION},
      {-1008, nullptr, nullptr, "Vidmora database error(-1008)", MB_ICONEXCLAMATION},
      // A text that names a subject with none given names nothing.
      {1028, nullptr, nullptr, resFormat(810, {""}), MB_ICONEXCLAMATION},
  };
  CTapeApi Api;
  for (const Case &C : Cases) {
    Api.ShowDatabaseError(C.Code, C.Subject, C.Detail);
    const auto Shown = tavisk::kernel::takeShownMessageBoxes();
    ASSERT_EQ(Shown.size(), 1u) << C.Code;
    EXPECT_EQ(Shown[0].Text, C.Text) << C.Code;
    EXPECT_FALSE(Shown[0].Text.empty()) << C.Code;
    EXPECT_EQ(Shown[0].Type & MB_ICONMASK, C.Icon) << C.Code;
  }
}

} // namespace
} // namespace shelfview::test

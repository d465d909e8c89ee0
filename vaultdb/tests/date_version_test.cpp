// Date texts, "FileVersion:" values and the library's version record.
#include "vaultdb/core/kavo_date.h"
#include "vaultdb/core/kavo_version.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace vaultdb;

namespace {

// The year takes four digits, the five fields after it two each and the fraction three, so 4 + 5*2
// + 3 digits and a terminator fill the 18-byte buffer exactly. A value too wide for its column,
// such as year 10000 or month 100, is refused with the same code as a null pointer.
TEST(DateText, FormatsSeventeenDigits) {
  struct Case {
    KavoDateParts Date;
    const char *Text; // null: cannot be written
  } Cases[] = {
      {{2003, 8, 4, 9, 5, 7, 0}, "20030804090507000"},
      {{0, 0, 0, 0, 0, 0, 0}, "00000000000000000"},   // no date
      {{1999, 12, 31, 23, 59, 59, 77}, "19991231235959000"}, // the fraction is never stored
      {{987, 1, 2, 3, 4, 5, 0}, "09870102030405000"},  // a short year keeps four digits
      {{10000, 1, 1, 0, 0, 0, 0}, nullptr},
      {{2000, 100, 1, 0, 0, 0, 0}, nullptr},
  };
  for (const Case &C : Cases) {
    char Text[18] = {};
    DWORD Result = _KavoFormatDateParts(nullptr, &C.Date, Text);
    if (!C.Text) {
      EXPECT_EQ(Result, uint32_t(KAVO_E_MISSING));
      continue;
    }
    EXPECT_EQ(Result, 0u);
    EXPECT_STREQ(Text, C.Text);
  }
  KavoDateParts Date{};
  char Text[18];
  EXPECT_EQ(_KavoFormatDateParts(nullptr, nullptr, Text), uint32_t(KAVO_E_MISSING));
  EXPECT_EQ(_KavoFormatDateParts(nullptr, &Date, nullptr), uint32_t(KAVO_E_MISSING));
}

// The parser is lenient where the strict reader tested below is not: "2003" is accepted and gives
// year 2003 with zeros in the remaining fields.
TEST(DateText, ParsesColumnsIntoParts) {
  struct Case {
    const char *Text;
    KavoDateParts Date;
  } Cases[] = {
      {"20030804090507000", {2003, 8, 4, 9, 5, 7, 0}},
      {"19991231235959123", {1999, 12, 31, 23, 59, 59, 123}}, // characters 14-16 into the fraction
      {"00000000000000000", {0, 0, 0, 0, 0, 0, 0}},
      {"2003", {2003, 0, 0, 0, 0, 0, 0}}, // a short text reads zeros where it ends
  };
  for (const Case &C : Cases) {
    KavoDateParts Date;
    // The comparison covers the whole struct, so a field the parser left unset would show up as
    // 0xAA bytes instead of passing by luck as zero.
    std::memset(&Date, 0xAA, sizeof(Date));
    ASSERT_EQ(_KavoParseDateString(nullptr, C.Text, &Date), 0u) << C.Text;
    EXPECT_EQ(std::memcmp(&Date, &C.Date, sizeof(Date)), 0) << C.Text;
  }
  KavoDateParts Date;
  EXPECT_EQ(_KavoParseDateString(nullptr, nullptr, &Date), uint32_t(KAVO_E_MISSING));
  EXPECT_EQ(_KavoParseDateString(nullptr, "20030804090507000", nullptr), uint32_t(KAVO_E_MISSING));
}

TEST(DateText, StrictReaderOfTableFieldsRefusesNonDigits) {
  KavoDateParts Date;
  EXPECT_TRUE(parseDateText("20030804090507000", Date));
  EXPECT_FALSE(parseDateText("2003080409050700", Date));  // 16 characters
  // This text has exactly 17 characters, so the length alone would let it through and the refusal
  // has to come from the non-digits.
  EXPECT_FALSE(parseDateText("2003-08-04 09:05:", Date)); // separators
  // The last three columns read 999, which does not fit the one-byte fraction; 123 in the parser's
  // test above does.
  EXPECT_FALSE(parseDateText("20030804090507999", Date)); // fraction above a byte
}

// One date in summer and one in winter, so that in a zone with daylight saving an offset applied
// in one direction but not in the other would break the round trip.
TEST(DateTime, LocalPartsRoundTripThroughATime) {
  // 2003-08-04 09:05:07 local time, and a winter date, each back and forth.
  for (KavoDateParts Date : {KavoDateParts{2003, 8, 4, 9, 5, 7, 0}, KavoDateParts{2010, 1, 15, 23, 0, 1, 0}}) {
    int64_t Time = 0;
    ASSERT_EQ(_KavoDatePartsToTime(nullptr, &Date, &Time), 0u);
    KavoDateParts Back{};
    ASSERT_EQ(_KavoTimeToDateParts(nullptr, Time, &Back), 0u);
    EXPECT_EQ(std::memcmp(&Back, &Date, sizeof(Date)), 0) << Date.Year;
  }
  int64_t Time;
  EXPECT_EQ(_KavoDatePartsToTime(nullptr, nullptr, &Time), uint32_t(KAVO_E_MISSING));
  EXPECT_EQ(_KavoTimeToDateParts(nullptr, 0, nullptr), uint32_t(KAVO_E_MISSING));
}

// The first digit of the two-digit year picks the century: "020222" becomes "20020222" and
// "991001" becomes "19991001". The date ends at the CR and what follows, such as another line, is
// ignored. With its century it may have at most 10 characters; the last case would need 13.
TEST(FileVersion, ParsesNumbersAndGivesTheDateItsCentury) {
  struct Case {
    const char *Text;
    DWORD Result;
    uint32_t Major, Minor, Build;
    const char *Date;
  } Cases[] = {
      {"03.00.00.020222\r\n", 0, 3, 0, 0, "20020222"},
      {"01.01.00.991001\r\n", 0, 1, 1, 0, "19991001"},
      {"01.00.00.990402\r\nCurrentNumClient:0\r\n", 0, 1, 0, 0, "19990402"},
      {"01.01.00.991001", KAVO_E_BAD_VERSION, 0, 0, 0, nullptr},          // no CR after the date
      {"01.01.991001\r\n", KAVO_E_BAD_VERSION, 0, 0, 0, nullptr},         // a '.' missing
      {"01.01\r\n00.991001\r\n", KAVO_E_BAD_VERSION, 0, 0, 0, nullptr},   // the dots of another line
      {"01.01.00.A91001\r\n", KAVO_E_BAD_VERSION, 0, 0, 0, nullptr},      // no century for 'A'
      {"01.01.00.\r\n", KAVO_E_BAD_VERSION, 0, 0, 0, nullptr},            // no date
      {"01.01.00.99100112345\r\n", KAVO_E_BAD_VERSION, 0, 0, 0, nullptr}, // longer than 10 with century
  };
  for (const Case &C : Cases) {
    KavoVersion Version{};
    EXPECT_EQ(_KavoParseFileVersion(C.Text, &Version), C.Result) << C.Text;
    // After a refusal the content of Version is left unchecked, so callers should not count on it.
    if (C.Result != 0)
      continue;
    EXPECT_EQ(Version.Major, C.Major);
    EXPECT_EQ(Version.Minor, C.Minor);
    EXPECT_EQ(Version.Build, C.Build);
    EXPECT_STREQ(Version.Date, C.Date);
  }
}

TEST(FileVersion, ComparesNumbersOnlyInOrder) {
  auto parse = [](const char *Text) {
    KavoVersion Version{};
    // A lambda that returns a value cannot use the ASSERT macros, which return without one; a text
    // that fails to parse is reported here and the comparison still runs.
    EXPECT_EQ(_KavoParseFileVersion(Text, &Version), 0u) << Text;
    return Version;
  };
  struct Case {
    const char *A, *B;
    int Result;
  } Cases[] = {
      {"01.01.00.991001\r\n", "01.01.00.000101\r\n", 0}, // dates take no part
      {"01.00.00.991001\r\n", "01.01.00.991001\r\n", -1},
      {"02.00.00.991001\r\n", "01.09.09.991001\r\n", 1},
      {"01.01.02.991001\r\n", "01.01.10.991001\r\n", -1}, // numbers, not texts
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(_KavoCompareVersion(parse(C.A), parse(C.B)), C.Result) << C.A << " vs " << C.B;
    // Swapping the operands must give the negated result, so the comparison is held to exactly -1,
    // 0 or 1 and not merely to a sign.
    EXPECT_EQ(_KavoCompareVersion(parse(C.B), parse(C.A)), -C.Result) << C.B << " vs " << C.A;
  }
}

TEST(LibraryVersion, CopiesTheTwentyFourByteRecord) {
  // Six DWORDs make the 24 bytes: three numbers, then twelve bytes of text. The text has nine
  // characters, and the 0xEE fill shows that its three zero bytes are really written by the call.
  DWORD Out[6];
  std::memset(Out, 0xEE, sizeof(Out));
  ASSERT_EQ(KavoGetVersionInfo(nullptr, Out), 0u);
  EXPECT_EQ(Out[0], 2u);
  EXPECT_EQ(Out[1], 0u);
  EXPECT_EQ(Out[2], 0u);
  const char Expected[12] = {'1', '9', '9', '9', '0', '9', '2', '9', '1', 0, 0, 0};
  EXPECT_EQ(std::memcmp(&Out[3], Expected, 12), 0);
  EXPECT_EQ(KavoGetVersionInfo(nullptr, nullptr), uint32_t(KAVO_E_MISSING));
}

} // namespace

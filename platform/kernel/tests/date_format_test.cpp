// Dates and times formatted with pictures, as the suite's resource
// libraries give them.
#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>

namespace {

std::string date(const SYSTEMTIME &T, const char *Picture) {
  char Buffer[64] = "";
  return GetDateFormat(LOCALE_SYSTEM_DEFAULT, 0, &T, Picture, Buffer, sizeof Buffer) > 0 ? Buffer : "(failed)";
}

std::string time(const SYSTEMTIME &T, const char *Picture) {
  char Buffer[64] = "";
  return GetTimeFormat(LOCALE_SYSTEM_DEFAULT, 0, &T, Picture, Buffer, sizeof Buffer) > 0 ? Buffer : "(failed)";
}

TEST(DateFormat, PicturesTakeEachRunOfALetterAsOneField) {
  SYSTEMTIME T{};
  T.wYear = 2030;
  T.wMonth = 5;
  T.wDay = 6;
  // 6 May 2030 is a Monday, so a formatter that trusted this 3 would print Wednesday in the "ddd"
  // and "dddd" rows.
  T.wDayOfWeek = 3; // wrong on purpose: the date decides
  T.wHour = 20;
  T.wMinute = 5;
  T.wSecond = 9;
  const std::pair<const char *, const char *> Dates[] = {
      {"yyyy/MM/dd", "2030/05/06"}, {"d.M.yy", "6.5.30"},        {"ddd, d MMM yyyy", "Mon, 6 May 2030"},
      {"dddd", "Monday"},           {"MMMM", "May"},             {"'Day' d ''at''", "Day 6 'at'"},
  };
  for (const auto &[Picture, Text] : Dates)
    EXPECT_EQ(date(T, Picture), Text) << Picture;
  // Hour 20 shows the two clocks apart: "HH" gives 20, "h" gives 8 and "hh" gives 08. A single "t"
  // keeps only the first letter of PM.
  const std::pair<const char *, const char *> Times[] = {
      {"HH:mm:ss", "20:05:09"}, {"h:mm tt", "8:05 PM"}, {"H'h'm", "20h5"}, {"hh t", "08 P"},
  };
  for (const auto &[Picture, Text] : Times)
    EXPECT_EQ(time(T, Picture), Text) << Picture;
}

TEST(DateFormat, TheBufferMustHoldTheTextAndItsZero) {
  SYSTEMTIME T{};
  T.wYear = 2030;
  T.wMonth = 1;
  T.wDay = 2;
  // Without a buffer the call returns the size needed: four digits and the closing zero make 5.
  EXPECT_EQ(GetDateFormat(LOCALE_SYSTEM_DEFAULT, 0, &T, "yyyy", nullptr, 0), 5);
  // Four bytes hold the digits of 2030 but not the zero, so the call must fail.
  char Small[4];
  EXPECT_EQ(GetDateFormat(LOCALE_SYSTEM_DEFAULT, 0, &T, "yyyy", Small, sizeof Small), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // The picture shows only the year, yet a date with month 13 is refused as a whole.
  T.wMonth = 13;
  EXPECT_EQ(GetDateFormat(LOCALE_SYSTEM_DEFAULT, 0, &T, "yyyy", nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

} // namespace

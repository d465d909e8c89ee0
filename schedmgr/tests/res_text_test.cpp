// The one format helper of the manager's texts: a text never reads beyond
// the values it was given, and date patterns give fixed-width fields.
#include "schedmgr/rec_time.h"
#include "schedmgr/res_text.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace schedmgr {
namespace {

TEST(FormatText, TakesOnlyTheValuesItIsGiven) {
  struct Row {
    const char *Pattern;
    std::initializer_list<TextArg> Args;
    const char *Expected;
  };
  const Row Rows[] = {
      {"Error %u (0x%x)", {int64_t(9003), int64_t(9003)}, "Error 9003 (0x232b)"},
      {"%d%%", {int64_t(-5)}, "-5%"},
      {"%lu and %I64d", {int64_t(7), int64_t(8)}, "7 and 8"},
      {"%s(%d)", {std::string("name"), int64_t(2)}, "name(2)"},
      {"missing %u and %s", {int64_t(1)}, "missing 1 and %s"},
      {"kind %s", {int64_t(1)}, "kind %s"},
      {"kind %d", {std::string("x")}, "kind %d"},
      {"%n %p %08x stay", {int64_t(1)}, "%n %p %08x stay"},
      {"end %", {}, "end %"},
      {"%X", {int64_t(0x9010141)}, "9010141"},
  };
  for (const Row &R : Rows)
    EXPECT_EQ(formatText(R.Pattern, R.Args), R.Expected) << R.Pattern;
}

TEST(FormatTime, GivesFixedWidthFields) {
  const int64_t Moment = 1767225600 + 3 * 3600 + 4 * 60 + 5; // early in 2026
  const SYSTEMTIME T = localTimeOf(Moment);
  char Expected[64];
  std::snprintf(Expected, sizeof Expected, "%04d-%02d-%02d %02d-%02d-%02d %02d %%Q%%", T.wYear, T.wMonth, T.wDay,
                T.wHour, T.wMinute, T.wSecond, T.wYear % 100);
  EXPECT_EQ(formatTime("%Y-%m-%d %H-%M-%S %y %Q%%", Moment), Expected);
}

} // namespace
} // namespace schedmgr

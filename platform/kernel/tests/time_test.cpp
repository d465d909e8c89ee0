// Calendar conversions, time zones with daylight-saving time, and the test
// clock. Zones are given as POSIX TZ rules, so no time-zone data is needed.
#include "platform/kernel/internal/clock.h"
#include "platform/kernel/kernel.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>

using namespace tavisk::kernel;

namespace {

SYSTEMTIME makeTime(int Y, int Mo, int D, int H = 0, int Mi = 0, int S = 0, int Ms = 0) {
  SYSTEMTIME T{};
  T.wYear = static_cast<WORD>(Y);
  T.wMonth = static_cast<WORD>(Mo);
  T.wDay = static_cast<WORD>(D);
  T.wHour = static_cast<WORD>(H);
  T.wMinute = static_cast<WORD>(Mi);
  T.wSecond = static_cast<WORD>(S);
  T.wMilliseconds = static_cast<WORD>(Ms);
  return T;
}

// The high half is widened to 64 bits before the shift, because shifting a 32-bit value by 32 is
// undefined. The result counts 100 ns ticks from 1601-01-01, so two times can be compared and
// subtracted as plain integers.
int64_t asInt(const FILETIME &F) {
  return static_cast<int64_t>((static_cast<uint64_t>(F.dwHighDateTime) << 32) | F.dwLowDateTime);
}

// The inverse of asInt. Going through uint64_t splits the bit pattern rather than the signed
// value, so negative inputs, such as the out-of-range one tested below, also survive the round
// trip.
FILETIME asFileTime(int64_t V) {
  FILETIME F;
  F.dwLowDateTime = static_cast<DWORD>(V);
  F.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(V) >> 32);
  return F;
}

// Gives comparisons a readable failure message. The weekday is left out, so tests that care about
// wDayOfWeek must check it separately.
std::string text(const SYSTEMTIME &T) {
  char Buf[64];
  std::snprintf(Buf, sizeof Buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u", T.wYear, T.wMonth, T.wDay,
                T.wHour, T.wMinute, T.wSecond, T.wMilliseconds);
  return Buf;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed
// conversion marks the test as failed but lets it run on.
int64_t fileTimeOf(const SYSTEMTIME &T) {
  FILETIME F{};
  EXPECT_TRUE(SystemTimeToFileTime(&T, &F));
  return asInt(F);
}

// Sets the host time zone for one test.
class ZoneTest : public ::testing::Test {
protected:
  void useZone(const char *Rule) {
    ::setenv("TZ", Rule, 1);
    ::tzset();
  }
  // Runs after each test, even a failed one, so that neither a zone nor a fixed clock leaks into
  // the next. An unset TZ is removed again rather than set to an empty string, which the C library
  // would read as UTC. The tzset call makes the library reread the variable.
  void TearDown() override {
    if (Saved.empty())
      ::unsetenv("TZ");
    else
      ::setenv("TZ", Saved.c_str(), 1);
    ::tzset();
    clearTestClock();
  }
  // Read while the fixture is constructed, which is before the test body can call useZone.
  std::string Saved = std::getenv("TZ") ? std::getenv("TZ") : "";
};

// One hour in 100 ns ticks: 3600 s times 10,000,000.
constexpr int64_t Hour = 36000000000LL;

} // namespace

TEST(TimeTest, CalendarFieldsConvertAndAreValidated) {
  struct Valid {
    SYSTEMTIME Fields;
    int64_t Value;
    WORD Weekday;
  };
  // The values can be checked by hand. From 1601 to 1970 there are 369 * 365 + 89 leap days =
  // 134774 days, and at 864,000,000,000 ticks a day that gives 116444736000000000. 134774 leaves 3
  // when divided by 7, so the weekday moves from Monday (1) to Thursday (4).
  const Valid Cases[] = {
      {makeTime(1601, 1, 1), 0, 1},                                // the epoch, a Monday
      {makeTime(1970, 1, 1), 116444736000000000LL, 4},             // Thursday
      {makeTime(2000, 1, 1), 125911584000000000LL, 6},             // Saturday
      {makeTime(2000, 2, 29, 12, 34, 56, 789), 125963012967890000LL, 2}, // leap day of a 400-year
      {makeTime(2024, 2, 29), 133536384000000000LL, 4},
      {makeTime(2023, 12, 31, 23, 59, 59, 999), 133485407999990000LL, 0},
      {makeTime(30827, 12, 31, 23, 59, 59, 999), 0x7FFF35F4F06C58F0LL, 5}, // the last one: a Friday
  };
  for (const Valid &C : Cases) {
    SCOPED_TRACE(text(C.Fields));
    EXPECT_EQ(fileTimeOf(C.Fields), C.Value);
    SYSTEMTIME Back{};
    FILETIME F = asFileTime(C.Value);
    ASSERT_TRUE(FileTimeToSystemTime(&F, &Back));
    EXPECT_EQ(text(Back), text(C.Fields));
    // makeTime leaves wDayOfWeek at 0, so the expected weekday has to come from the conversion
    // back and cannot be an echo of the input.
    EXPECT_EQ(Back.wDayOfWeek, C.Weekday);
  }
  // Each entry breaks one field just past its limit. The last two lie one day outside the
  // supported range, before 1601 and after 30827.
  const SYSTEMTIME Invalid[] = {
      makeTime(1900, 2, 29),  // not a leap year (century)
      makeTime(2023, 2, 29),  // not a leap year
      makeTime(2000, 4, 31),  // April has 30 days
      makeTime(2000, 13, 1),  makeTime(2000, 0, 1), makeTime(2000, 1, 0),
      makeTime(2000, 1, 1, 24), makeTime(2000, 1, 1, 0, 60), makeTime(2000, 1, 1, 0, 0, 60),
      makeTime(2000, 1, 1, 0, 0, 0, 1000), makeTime(1600, 12, 31), makeTime(30828, 1, 1),
  };
  for (const SYSTEMTIME &T : Invalid) {
    SCOPED_TRACE(text(T));
    FILETIME F{};
    // Cleared first, so that an error left by an earlier case cannot satisfy the check below.
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&T, &F));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // The smallest value with the top bit set, which is negative when read as a signed count.
  FILETIME TooBig = asFileTime(static_cast<int64_t>(0x8000000000000000ULL));
  SYSTEMTIME Out{};
  EXPECT_FALSE(FileTimeToSystemTime(&TooBig, &Out));
}

TEST_F(ZoneTest, LocalTimeFollowsTheDaylightSavingRulesOfTheDate) {
  // Standard time is UTC-5. Daylight time runs from the second Sunday in March to the first Sunday
  // in November, both at the default 02:00 local time. In 2024 that puts the changes at March 10,
  // 07:00 UTC and November 3, 06:00 UTC, and the cases sit on both sides of them.
  useZone("EST5EDT,M3.2.0,M11.1.0");
  struct Case {
    SYSTEMTIME Utc;
    SYSTEMTIME Local;
  };
  const Case Cases[] = {
      {makeTime(2024, 1, 15, 12), makeTime(2024, 1, 15, 7)},
      {makeTime(2024, 7, 1, 12), makeTime(2024, 7, 1, 8)},
      {makeTime(2024, 3, 10, 6, 59), makeTime(2024, 3, 10, 1, 59)}, // just before the change
      {makeTime(2024, 3, 10, 7, 0), makeTime(2024, 3, 10, 3, 0)},   // 2:00 never happens
      {makeTime(2024, 11, 3, 5, 30), makeTime(2024, 11, 3, 1, 30)}, // first 1:30 (daylight)
      {makeTime(2024, 11, 3, 6, 30), makeTime(2024, 11, 3, 1, 30)}, // second 1:30 (standard)
      {makeTime(2024, 1, 1, 3), makeTime(2023, 12, 31, 22)},        // across the year
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(text(C.Utc));
    FILETIME Utc = asFileTime(fileTimeOf(C.Utc)), Local{};
    ASSERT_TRUE(FileTimeToLocalFileTime(&Utc, &Local));
    EXPECT_EQ(asInt(Local), fileTimeOf(C.Local));
    SYSTEMTIME Converted{};
    // A null zone means the host's zone, so this must agree with the FILETIME conversion above.
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &C.Utc, &Converted));
    EXPECT_EQ(text(Converted), text(C.Local));
  }
  // Back to UTC: the repeated hour reads as its first (daylight) instance.
  struct Back {
    SYSTEMTIME Local;
    SYSTEMTIME Utc;
  };
  const Back Backs[] = {
      {makeTime(2024, 1, 15, 7), makeTime(2024, 1, 15, 12)},
      {makeTime(2024, 7, 1, 8), makeTime(2024, 7, 1, 12)},
      {makeTime(2024, 11, 3, 1, 30), makeTime(2024, 11, 3, 5, 30)},
      {makeTime(2024, 3, 10, 3, 30), makeTime(2024, 3, 10, 7, 30)},
  };
  for (const Back &B : Backs) {
    SCOPED_TRACE(text(B.Local));
    SYSTEMTIME Utc{};
    ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &B.Local, &Utc));
    EXPECT_EQ(text(Utc), text(B.Utc));
    FILETIME Local = asFileTime(fileTimeOf(B.Local)), UtcFt{};
    ASSERT_TRUE(LocalFileTimeToFileTime(&Local, &UtcFt));
    EXPECT_EQ(asInt(UtcFt), fileTimeOf(B.Utc));
  }
}

TEST_F(ZoneTest, TimeZoneInformationDescribesTheHostRules) {
  // Biases are minutes to add to local time to get UTC, so their sign is opposite to the usual
  // offset: UTC-5 gives 300 and UTC+1 gives -60. The week fields count from 1, and 5 stands for
  // the last such weekday in the month.
  struct Zone {
    const char *Rule;
    DWORD Id; // on 2024-06-15
    LONG Bias, DaylightBias;
    WORD DstMonth, DstWeek, DstHour, StdMonth, StdWeek, StdHour;
  };
  const Zone Zones[] = {
      {"EST5EDT,M3.2.0,M11.1.0", TIME_ZONE_ID_DAYLIGHT, 300, -60, 3, 2, 2, 11, 1, 2},
      {"CET-1CEST,M3.5.0,M10.5.0/3", TIME_ZONE_ID_DAYLIGHT, -60, -60, 3, 5, 2, 10, 5, 3},
      // Southern hemisphere: daylight time spans the new year.
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", TIME_ZONE_ID_STANDARD, -600, -60, 10, 1, 2, 4, 1, 3},
      {"JST-9", TIME_ZONE_ID_UNKNOWN, -540, 0, 0, 0, 0, 0, 0, 0},
  };
  SYSTEMTIME June = makeTime(2024, 6, 15, 12);
  // The date decides both which year's changes are described and which Id is returned. The fixed
  // instant is in UTC, so it holds for all the zones in the loop.
  setTestClockFixed(fileTimeOf(June));
  for (const Zone &Z : Zones) {
    SCOPED_TRACE(Z.Rule);
    useZone(Z.Rule);
    TIME_ZONE_INFORMATION Tz{};
    EXPECT_EQ(GetTimeZoneInformation(&Tz), Z.Id);
    EXPECT_EQ(Tz.Bias, Z.Bias);
    EXPECT_EQ(Tz.DaylightBias, Z.DaylightBias);
    EXPECT_EQ(Tz.DaylightDate.wMonth, Z.DstMonth);
    EXPECT_EQ(Tz.StandardDate.wMonth, Z.StdMonth);
    // A zone without daylight time has no change dates to compare.
    if (Z.Id == TIME_ZONE_ID_UNKNOWN)
      continue;
    EXPECT_EQ(Tz.DaylightDate.wDayOfWeek, 0);
    EXPECT_EQ(Tz.DaylightDate.wDay, Z.DstWeek);
    EXPECT_EQ(Tz.DaylightDate.wHour, Z.DstHour);
    EXPECT_EQ(Tz.StandardDate.wDay, Z.StdWeek);
    EXPECT_EQ(Tz.StandardDate.wHour, Z.StdHour);
    // The rules convert as the host does, at every hour around the changes
    // and through the year.
    for (int64_t T = fileTimeOf(makeTime(2024, 1, 1)); T < fileTimeOf(makeTime(2025, 1, 1));
         T += 7 * Hour + Hour / 2) {
      // The step of 7.5 hours does not divide a day, so the samples drift through sixteen times of
      // day, 1.5 hours apart, before repeating after five days.
      SYSTEMTIME Utc{}, ByRule{}, ByHost{}, Back{};
      FILETIME F = asFileTime(T);
      FileTimeToSystemTime(&F, &Utc);
      ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&Tz, &Utc, &ByRule));
      ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &Utc, &ByHost));
      ASSERT_EQ(text(ByRule), text(ByHost)) << text(Utc);
      ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(&Tz, &ByRule, &Back));
      // Only the repeated hour may come back as the other instance.
      int64_t Diff = fileTimeOf(Back) - T;
      // For example, in the first zone 06:30 UTC on November 3 becomes 01:30 local, which reads
      // back as daylight time, 05:30 UTC: one hour early. An hour late is never accepted.
      EXPECT_TRUE(Diff == 0 || Diff == -Hour) << text(Utc);
    }
  }
}

TEST_F(ZoneTest, TestClockMovesTheWallClockOnly) {
  // With a zero offset, GetLocalTime must return the same text as GetSystemTime.
  useZone("UTC0");
  setTestClockFixed(fileTimeOf(makeTime(2030, 5, 6, 7, 8, 9, 10)));
  SYSTEMTIME Now{};
  GetSystemTime(&Now);
  EXPECT_EQ(text(Now), "2030-05-06 07:08:09.010");
  EXPECT_EQ(Now.wDayOfWeek, 1);
  GetLocalTime(&Now);
  EXPECT_EQ(text(Now), "2030-05-06 07:08:09.010");
  FILETIME F{};
  GetSystemTimeAsFileTime(&F);
  EXPECT_EQ(asInt(F), fileTimeOf(makeTime(2030, 5, 6, 7, 8, 9, 10)));

  setTestClockOffset(-24 * Hour);
  FILETIME Host{};
  // The baseline must come from the real clock, so the offset is taken off for this one reading
  // and set again afterwards.
  clearTestClock();
  GetSystemTimeAsFileTime(&Host);
  setTestClockOffset(-24 * Hour);
  GetSystemTimeAsFileTime(&F);
  int64_t Behind = asInt(Host) - asInt(F);
  // The two readings are taken at slightly different moments, so ten seconds of slack are allowed
  // either way.
  EXPECT_GE(Behind, 24 * Hour - 10 * 10000000LL);
  EXPECT_LE(Behind, 24 * Hour + 10 * 10000000LL);

  // Tick counts and the performance counter are not moved.
  LARGE_INTEGER Frequency, A, B;
  EXPECT_TRUE(QueryPerformanceFrequency(&Frequency));
  EXPECT_EQ(Frequency.QuadPart, 10000000);
  QueryPerformanceCounter(&A);
  ULONGLONG Tick = GetTickCount64();
  Sleep(20);
  QueryPerformanceCounter(&B);
  // At 10,000,000 counts a second, 20 ms is 200,000 counts. The millisecond tick count below may
  // fall one short.
  EXPECT_GE(B.QuadPart - A.QuadPart, 20 * 10000);
  EXPECT_GE(GetTickCount64() - Tick, 19u);
}

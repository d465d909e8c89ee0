// The date-time picker: getting and setting the time, its range and
// formats, and editing its fields with the keys.
#include "bars_fixture.h"

#include "tools/testing/ui/input.h"

namespace {

namespace ui = tavisk::testing::ui;
using tavisk::comctl::test::BarsTest;
using Records = std::vector<std::string>;

// Nothing is checked here, so the tests can build impossible times such as month 13 or hour 24
// with it. wDayOfWeek and wMilliseconds stay 0; a test that needs milliseconds sets them itself.
SYSTEMTIME at(int Year, int Month, int Day, int Hour = 0, int Minute = 0, int Second = 0) {
  SYSTEMTIME T{};
  T.wYear = static_cast<WORD>(Year);
  T.wMonth = static_cast<WORD>(Month);
  T.wDay = static_cast<WORD>(Day);
  T.wHour = static_cast<WORD>(Hour);
  T.wMinute = static_cast<WORD>(Minute);
  T.wSecond = static_cast<WORD>(Second);
  return T;
}

class DateTimeTest : public BarsTest {
protected:
  // The records made while the window is created are thrown away, so the next take() holds only
  // what the test itself caused.
  HWND make(DWORD Style = DTS_SHORTDATEFORMAT) {
    HWND D = child(DATETIMEPICK_CLASS, Style | WS_TABSTOP, 10, 10, 200, 22);
    take();
    return D;
  }
  static std::string text(HWND D) {
    char Text[128];
    GetWindowText(D, Text, sizeof Text);
    return Text;
  }
  // The time starts zeroed, so a field the control does not fill reads as 0. Flag may be null when
  // the caller does not need to know whether a time is set.
  static SYSTEMTIME get(HWND D, DWORD *Flag = nullptr) {
    SYSTEMTIME T{};
    const DWORD F = DateTime_GetSystemtime(D, &T);
    if (Flag)
      *Flag = F;
    return T;
  }
  // The code is cast to int because notification codes are unsigned values wrapped round from
  // negative ones; the record spells it as the negative number.
  static std::string changed() { return "notify 100 " + std::to_string(static_cast<int>(DTN_DATETIMECHANGE)); }
};

TEST_F(DateTimeTest, InvalidDatesAndTimesAreRefusedAndChangeNothing) {
  HWND D = make();
  // A leap day, one second before midnight: every field is either at its upper limit or valid only
  // in a leap year.
  const SYSTEMTIME Good = at(2028, 2, 29, 23, 59, 59);
  ASSERT_TRUE(DateTime_SetSystemtime(D, GDT_VALID, &Good));
  // Each entry breaks one limit: February 29 in a common year, month 13, April 31, day 0, hour 24,
  // minute 60, the day before 1601 when the system's calendar starts, and month 0.
  const SYSTEMTIME Bad[] = {at(2027, 2, 29), at(2027, 13, 1), at(2027, 4, 31), at(2027, 1, 0),
                            at(2027, 1, 1, 24), at(2027, 1, 1, 0, 60), at(1600, 12, 31), at(2027, 0, 1)};
  for (const SYSTEMTIME &T : Bad) {
    EXPECT_FALSE(DateTime_SetSystemtime(D, GDT_VALID, &T)) << T.wYear << "-" << T.wMonth << "-" << T.wDay;
    EXPECT_EQ(get(D).wDay, 29);
  }
  EXPECT_FALSE(DateTime_SetSystemtime(D, GDT_VALID, nullptr));
  EXPECT_FALSE(DateTime_SetSystemtime(D, GDT_NONE, nullptr)) << "no check box to clear";
  // 9 is neither GDT_VALID (0) nor GDT_NONE (1), so the comparison cannot pass on the starting
  // value.
  DWORD Flag = 9;
  const SYSTEMTIME Back = get(D, &Flag);
  EXPECT_EQ(Flag, static_cast<DWORD>(GDT_VALID));
  EXPECT_EQ(Back.wYear, 2028);
  EXPECT_EQ(Back.wHour, 23);
  // at() left the weekday 0, a Sunday, so the 2 must come from the control working it out from the
  // date.
  EXPECT_EQ(Back.wDayOfWeek, 2) << "a Tuesday";
  EXPECT_EQ(text(D), "2/29/2028");
  EXPECT_TRUE(take().empty()) << "the program's own changes are not told";
}

TEST_F(DateTimeTest, ShowNoneClearsAndRestoresTheTime) {
  HWND D = make(DTS_SHOWNONE);
  // The same call fails on a picker without DTS_SHOWNONE, which has no empty state to go to.
  EXPECT_TRUE(DateTime_SetSystemtime(D, GDT_NONE, nullptr));
  DWORD Flag = 9;
  get(D, &Flag);
  EXPECT_EQ(Flag, static_cast<DWORD>(GDT_NONE));
  const SYSTEMTIME T = at(2030, 6, 1);
  // Setting a valid time is enough to leave the empty state; no separate step ticks the box again.
  EXPECT_TRUE(DateTime_SetSystemtime(D, GDT_VALID, &T));
  get(D, &Flag);
  EXPECT_EQ(Flag, static_cast<DWORD>(GDT_VALID));
}

TEST_F(DateTimeTest, TheRangeRefusesTimesOutsideAndPullsTheShownTimeIn) {
  HWND D = make();
  // June 15 12:00 lies before the minimum set below, so setting the range has to move it.
  const SYSTEMTIME Start = at(2027, 6, 15, 12);
  ASSERT_TRUE(DateTime_SetSystemtime(D, GDT_VALID, &Start));
  // From now to the last moment of the next year, as the reservation pages set it.
  SYSTEMTIME Range[2] = {at(2027, 7, 1, 8, 30), at(2028, 12, 31, 23, 59, 59)};
  // at() has no parameter for milliseconds. The 999 is read back later to show that the range
  // keeps them.
  Range[1].wMilliseconds = 999;
  ASSERT_TRUE(DateTime_SetRange(D, GDTR_MIN | GDTR_MAX, Range));
  EXPECT_EQ(get(D).wMonth, 7) << "pulled up to the minimum";
  // 12 turned into 8: the whole minimum is taken over, time of day included, and not just its
  // date.
  EXPECT_EQ(get(D).wHour, 8);
  // One minute before the minimum of 8:30, and the first moment after the maximum.
  const SYSTEMTIME Outside[] = {at(2027, 7, 1, 8, 29), at(2029, 1, 1)};
  for (const SYSTEMTIME &T : Outside)
    EXPECT_FALSE(DateTime_SetSystemtime(D, GDT_VALID, &T)) << T.wYear;
  // Its milliseconds are 0, so it lies 999 ms before the maximum and is accepted.
  const SYSTEMTIME Inside = at(2028, 12, 31, 23, 59, 59);
  EXPECT_TRUE(DateTime_SetSystemtime(D, GDT_VALID, &Inside));
  SYSTEMTIME Back[2]{};
  EXPECT_EQ(DateTime_GetRange(D, Back), static_cast<DWORD>(GDTR_MIN | GDTR_MAX));
  EXPECT_EQ(Back[1].wMilliseconds, 999);

  // A minimum later than the maximum is refused as a pair, though each date is valid by itself.
  SYSTEMTIME Crossed[2] = {at(2028, 1, 1), at(2027, 1, 1)};
  EXPECT_FALSE(DateTime_SetRange(D, GDTR_MIN | GDTR_MAX, Crossed));
  // February 30 does not exist. Only GDTR_MIN is passed, so the first element alone is meant to
  // count.
  SYSTEMTIME Invalid[2] = {at(2027, 2, 30), at(2028, 1, 1)};
  EXPECT_FALSE(DateTime_SetRange(D, GDTR_MIN, Invalid));
  EXPECT_EQ(DateTime_GetRange(D, Back), static_cast<DWORD>(GDTR_MIN | GDTR_MAX)) << "unchanged";
  // No flags means no limits: both bounds are lifted, and what Range holds does not matter.
  EXPECT_TRUE(DateTime_SetRange(D, 0, Range));
  EXPECT_EQ(DateTime_GetRange(D, Back), 0u);
}

TEST_F(DateTimeTest, StylesAndPicturesFormatTheShownText) {
  // Month, day, minute and second have one digit and the hour is past noon, so padding and the
  // 12-hour clock both show: 21 becomes "9" with h, "09" with hh and "21" with HH.
  const SYSTEMTIME T = at(2027, 3, 7, 21, 5, 3);
  // A null Picture leaves the format to the style. In a picture, quoted text is copied as it
  // stands, a doubled quote inside it gives one quote, and a single t gives only the first letter
  // of AM or PM.
  struct Case {
    DWORD Style;
    const char *Picture;
    const char *Text;
  } Cases[] = {
      {DTS_SHORTDATEFORMAT, nullptr, "3/7/2027"},
      {DTS_LONGDATEFORMAT, nullptr, "Sunday, March 7, 2027"},
      {DTS_TIMEFORMAT, nullptr, "9:05:03 PM"},
      {DTS_SHORTDATEFORMAT, "yyyy'-'MM'-'dd HH':'mm", "2027-03-07 21:05"},
      {DTS_SHORTDATEFORMAT, "ddd d MMM yy", "Sun 7 Mar 27"},
      {DTS_SHORTDATEFORMAT, "'o''clock' h t", "o'clock 9 P"},
      {DTS_SHORTDATEFORMAT, "hh:mm tt", "09:05 PM"},
  };
  for (const Case &C : Cases) {
    HWND D = make(C.Style);
    ASSERT_TRUE(DateTime_SetSystemtime(D, GDT_VALID, &T));
    // The format is set after the time, so the control must also redo the text of a time it
    // already holds.
    if (C.Picture) {
      EXPECT_TRUE(DateTime_SetFormat(D, C.Picture));
    }
    EXPECT_EQ(text(D), C.Text) << (C.Picture ? C.Picture : "by style");
    EXPECT_EQ(GetWindowTextLength(D), static_cast<int>(strlen(C.Text)));
    DestroyWindow(D);
  }
}

TEST_F(DateTimeTest, KeysEditOneFieldAndTellEachChange) {
  HWND D = make();
  // Day 31 makes the first step, from January to February, cut the day: 2027 is no leap year, so
  // it becomes 28.
  const SYSTEMTIME T = at(2027, 1, 31);
  ASSERT_TRUE(DateTime_SetSystemtime(D, GDT_VALID, &T));
  focus(D);
  // Records from gaining the focus are dropped, or they would be counted in the first step.
  take();
  // The steps run on one picker and build on each other: both the date and the current field carry
  // over. "DD" therefore goes from February to January to December, with the year staying 2027.
  struct Step {
    const char *Keys; // arrows as U D L R, digits as typed
    const char *Text;
    // Counts notifications, not keys. The four digits of 2031 tell one change, moving between
    // fields tells none, and "31" tells two, as the day is first 3 and then 31.
    size_t Changes;
  } Steps[] = {
      {"U", "2/28/2027", 1},   // the month; the day cut to February
      {"DD", "12/28/2027", 2}, // round past January
      {"RD", "12/27/2027", 1}, // the day
      {"R2031", "12/27/2031", 1},
      {"L", "12/27/2031", 0},
      {"L05", "5/27/2031", 1}, // 0 waits, 5 makes May and moves on to the day
      {"9", "5/9/2031", 1},    // no second digit fits: on to the year
      {"L31", "5/31/2031", 2},
  };
  for (const Step &S : Steps) {
    for (const char *K = S.Keys; *K; ++K) {
      switch (*K) {
      case 'U': ASSERT_TRUE(ui::pressKey(VK_UP)); break;
      case 'D': ASSERT_TRUE(ui::pressKey(VK_DOWN)); break;
      case 'L': ASSERT_TRUE(ui::pressKey(VK_LEFT)); break;
      case 'R': ASSERT_TRUE(ui::pressKey(VK_RIGHT)); break;
      default: ASSERT_TRUE(ui::typeText(std::string(1, *K)));
      }
    }
    EXPECT_EQ(text(D), S.Text) << S.Keys;
    // The parentheses make S.Changes copies of the same record, so a step with 0 changes expects
    // an empty list and a stray record of another kind fails as well.
    EXPECT_EQ(take(), Records(S.Changes, changed())) << S.Keys;
  }
}

TEST_F(DateTimeTest, KeyEditsStayInsideTheRange) {
  HWND D = make(DTS_TIMEFORMAT);
  SYSTEMTIME Range[2] = {at(2027, 5, 5, 9), at(2027, 5, 5, 18)};
  ASSERT_TRUE(DateTime_SetRange(D, GDTR_MIN | GDTR_MAX, Range));
  // One hour up from 17:30 would be 18:30, past the maximum of 18:00. The result is the maximum
  // itself, so the minutes change too.
  const SYSTEMTIME T = at(2027, 5, 5, 17, 30);
  ASSERT_TRUE(DateTime_SetSystemtime(D, GDT_VALID, &T));
  focus(D);
  take();
  ASSERT_TRUE(ui::pressKey(VK_UP)); // the hour
  EXPECT_EQ(text(D), "6:00:00 PM") << "held at the maximum";
  EXPECT_EQ(take(), Records{changed()});
  // The time already sits at the maximum, so the key leaves it where it is.
  ASSERT_TRUE(ui::pressKey(VK_UP));
  EXPECT_TRUE(take().empty()) << "no change, no notification";
  // Three moves lead from the hour over minute and second to the AM/PM field.
  ASSERT_TRUE(ui::pressKey(VK_RIGHT));
  ASSERT_TRUE(ui::pressKey(VK_RIGHT));
  ASSERT_TRUE(ui::pressKey(VK_RIGHT)); // AM or PM
  ASSERT_TRUE(ui::typeText("a"));
  EXPECT_EQ(text(D), "9:00:00 AM") << "6 AM is before the minimum";
}

} // namespace

// The calendar's arithmetic: the days of the 42 cells, the year list, the
// month steps, the layout by country and the day cell's strip.
#include "shelfview/app/calendar_logic.h"

#include <gtest/gtest.h>

#include <vector>

namespace shelfview::test {
namespace {

// The cells that show a day, as (first cell, last cell), and the day count.
struct FilledRange {
  int First = -1, Last = -1, Days = 0;
};
FilledRange filledRangeOf(const std::array<int, CalendarCells> &Cells) {
  FilledRange R;
  for (int I = 0; I < CalendarCells; ++I) {
    if (Cells[size_t(I)] == 0)
      continue;
    if (R.First < 0)
      R.First = I;
    R.Last = I;
    ++R.Days;
  }
  return R;
}

TEST(CalendarFill, EachMonthFillsItsDaysFromTheWeekdayOfItsFirst) {
  struct Case {
    int Year, Month, First, Last;
  };
  const Case Cases[] = {
      {2000, 2, 2, 30},  // leap year, from Tuesday
      {2001, 2, 4, 31},  // 28 days from Thursday
      {2000, 1, 6, 36},  // 31 days from Saturday: all six rows
      {1999, 8, 0, 30},  // from Sunday in cell 0
      {1900, 2, 4, 31},  // a century that is no leap year
      {2024, 2, 4, 32},  // leap year
      {2010, 5, 6, 36},  // starts on Saturday
      {2011, 4, 5, 34},  // 30 days from Friday
      // Februaries of 28 days that start on a Sunday end on cell 27 (they
      // ran on to a day 35 while the count waited for the next month's
      // weekday).
      {2009, 2, 0, 27},
      {2015, 2, 0, 27},
      {2026, 2, 0, 27},
  };
  for (const Case &C : Cases) {
    const auto Cells = fillMonthCells(C.Year, C.Month);
    const FilledRange R = filledRangeOf(Cells);
    EXPECT_EQ(R.First, C.First) << C.Year << "-" << C.Month;
    EXPECT_EQ(R.Last, C.Last) << C.Year << "-" << C.Month;
    // The days run 1, 2, 3, ... without a gap.
    ASSERT_EQ(R.Days, R.Last - R.First + 1) << C.Year << "-" << C.Month;
    for (int I = R.First; I <= R.Last; ++I)
      EXPECT_EQ(Cells[size_t(I)], I - R.First + 1);
  }
}

TEST(CalendarFill, WeekdaysAndMonthLengths) {
  EXPECT_EQ(calendarWeekday(2000, 1, 1), 6);
  EXPECT_EQ(calendarWeekday(1999, 8, 1), 0);
  EXPECT_EQ(calendarWeekday(1970, 1, 1), 4);
  EXPECT_EQ(calendarWeekday(2030, 5, 6), 1);
  EXPECT_EQ(calendarWeekday(2001, 2, 29), -1);
  EXPECT_EQ(calendarDaysInMonth(2000, 2), 29);
  EXPECT_EQ(calendarDaysInMonth(2100, 2), 28);
  EXPECT_EQ(calendarDaysInMonth(2023, 12), 31);
  EXPECT_EQ(calendarDaysInMonth(2023, 13), 0);
  // A month that does not exist shows blank cells only.
  EXPECT_EQ(filledRangeOf(fillMonthCells(2023, 0)).Days, 0);
}

TEST(CalendarMonths, TheYearListRunsFrom1999ToNextYear) {
  const std::vector<int> Years = calendarYears(2026);
  ASSERT_EQ(Years.size(), 29u);
  EXPECT_EQ(Years.front(), 1999);
  EXPECT_EQ(Years.back(), 2027);
}

TEST(CalendarMonths, StepsCrossYearsAndStopAtTheEndsOfTheList) {
  const int YearCount = 3; // 1999 to 2001
  EXPECT_EQ(previousMonth({1, 0}), (MonthChoice{0, 11}));
  EXPECT_EQ(previousMonth({1, 5}), (MonthChoice{1, 4}));
  EXPECT_FALSE(previousMonth({0, 0}));
  EXPECT_EQ(nextMonth({0, 11}, YearCount), (MonthChoice{1, 0}));
  EXPECT_EQ(nextMonth({2, 10}, YearCount), (MonthChoice{2, 11}));
  EXPECT_FALSE(nextMonth({2, 11}, YearCount));
}

TEST(CalendarLayoutTest, ListsButtonsAndCellsByCountry) {
  // Country 81: an 80-pixel month list centred, 60-pixel buttons.
  CalendarLayout L = layoutCalendar(704, 434, 81);
  EXPECT_EQ(L.YearList.left, 10);
  EXPECT_EQ(L.YearList.right, 90);
  EXPECT_EQ(L.MonthList.left, 312);
  EXPECT_EQ(L.MonthList.right, 392);
  EXPECT_TRUE(L.ButtonsShown);
  EXPECT_EQ(L.PrevButton.left, 242);
  EXPECT_EQ(L.PrevButton.right, 302);
  EXPECT_EQ(L.NextButton.left, 402);
  EXPECT_EQ(L.NextButton.right, 462);
  EXPECT_EQ(L.PrevButton.top, 4);
  EXPECT_EQ(L.PrevButton.bottom, 25);
  EXPECT_EQ(L.CellWidth, 100);
  EXPECT_EQ(L.CellHeight, 65);
  const RECT Last = L.cell(41);
  EXPECT_EQ(Last.left, 604);
  EXPECT_EQ(Last.top, 5 * 65 + 46);
  EXPECT_EQ(Last.right - Last.left, 98);
  EXPECT_EQ(Last.bottom - Last.top, 63);
  EXPECT_EQ(L.header(1).left, 104);
  EXPECT_EQ(L.header(1).top, 30);
  EXPECT_EQ(L.Header.cx, 98);
  EXPECT_EQ(L.Header.cy, 14);

  // Elsewhere the month list is 98 wide and the buttons 85, 95 to its left.
  L = layoutCalendar(704, 434, 1);
  EXPECT_EQ(L.MonthList.right - L.MonthList.left, 98);
  EXPECT_EQ(L.PrevButton.left, 312 - 95);
  EXPECT_EQ(L.PrevButton.right - L.PrevButton.left, 85);
  EXPECT_EQ(L.NextButton.left, 312 + 98 + 10);

  // Narrow: the buttons would cover the year list and go; the month list
  // moves right of the year list; the cells keep their least size.
  L = layoutCalendar(200, 200, 81);
  EXPECT_FALSE(L.ButtonsShown);
  EXPECT_EQ(L.MonthList.left, 92);
  EXPECT_EQ(L.CellWidth, 45);
  EXPECT_EQ(L.CellHeight, 65);
}

TEST(CalendarStrip, HitsFollowThePitchOfThePainting) {
  const int H = 80; // thumbnails from y 47 to 77
  struct Case {
    POINT At;
    int FirstVisible, Count, Index;
  };
  const Case Cases[] = {
      {{3, 47}, 0, 8, 0},
      {{42, 76}, 0, 8, 0},
      {{44, 60}, 0, 8, -1},   // the gap between the first two
      {{46, 60}, 0, 8, 1},
      {{6 * 43 + 10, 60}, 0, 8, 6}, // the seventh painted one
      {{6 * 43 + 10, 60}, 1, 8, 7},
      {{6 * 43 + 10, 60}, 2, 8, -1}, // beyond the last capsule
      {{10, 46}, 0, 8, -1},  // above the strip
      {{10, 77}, 0, 8, -1},  // below it
      {{2, 60}, 0, 8, -1},
      {{10, 60}, 0, 0, -1},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(hitThumbnail(C.At, H, C.FirstVisible, C.Count), C.Index) << C.At.x << "," << C.At.y;
}

TEST(CalendarStrip, ScrollingStopsAtBothEndsAndTipsAreAtMostSix) {
  int First = 0;
  while (auto Next = scrollNext(First, 8))
    First = *Next;
  EXPECT_EQ(First, 7);
  while (auto Prev = scrollPrev(First))
    First = *Prev;
  EXPECT_EQ(First, 0);
  EXPECT_FALSE(scrollNext(0, 0));
  EXPECT_EQ(cellToolTipCount(5, 8, 0), 6);
  EXPECT_EQ(cellToolTipCount(5, 8, 4), 4);
  EXPECT_EQ(cellToolTipCount(0, 8, 0), 0);
  EXPECT_EQ(cellToolTipCount(5, 0, 0), 0);
}

TEST(CalendarStrip, HalvingKeepsEverySecondPixelOfEverySecondRow) {
  std::vector<uint8_t> Source(14400), Half(HalfThumbBytes);
  for (int Row = 0; Row < 60; ++Row)
    for (int Column = 0; Column < 80; ++Column)
      for (int C = 0; C < 3; ++C)
        Source[size_t(Row * 240 + Column * 3 + C)] = uint8_t(Row * 3 + Column + C * 100);
  halveThumbnail(Source.data(), Half.data());
  for (int Row = 0; Row < 30; ++Row)
    for (int Column = 0; Column < 40; ++Column)
      for (int C = 0; C < 3; ++C)
        ASSERT_EQ(Half[size_t(Row * 120 + Column * 3 + C)], uint8_t(Row * 6 + Column * 2 + C * 100))
            << Row << "," << Column;
}

} // namespace
} // namespace shelfview::test

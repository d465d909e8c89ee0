/*
 * Turns a year and month into the 42 day numbers of the calendar grid and works out where the view
 * and its day cells put things. The date functions build on one another: a day count since 1970
 * gives a weekday, and the weekday of the 1st with the month's length fills the grid. The strip
 * functions share one geometry, so thumbRect() and hitThumbnail() agree. Nothing here keeps state
 * between calls.
 */
#include "shelfview/app/calendar_logic.h"

#include <algorithm>
#include <cstring>

namespace shelfview {

namespace {

bool isLeapYear(int Year) { return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0; }

// Days since 1 January 1970 of a proleptic Gregorian date.
int64_t daysFromCivil(int Year, int Month, int Day) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day comes last. For 1 January 1970 this makes Y 1969, Era 4, YearOfEra 369 and DayOfYear 306,
  // and the result is 0.
  const int64_t Y = Year - (Month <= 2);
  const int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
  const int64_t YearOfEra = Y - Era * 400;
  const int64_t DayOfYear = (153 * (Month + (Month > 2 ? -3 : 9)) + 2) / 5 + Day - 1;
  const int64_t DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
  return Era * 146097 + DayOfEra - 719468;
}

} // namespace

int calendarDaysInMonth(int Year, int Month) {
  static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Month < 1 || Month > 12)
    return 0;
  return Month == 2 && isLeapYear(Year) ? 29 : Days[Month - 1];
}

// An invalid month has length 0, so the one range test turns it away along with a bad day.
int calendarWeekday(int Year, int Month, int Day) {
  if (Day < 1 || Day > calendarDaysInMonth(Year, Month))
    return -1;
  // 1 January 1970 was a Thursday.
  const int64_t Weekday = (daysFromCivil(Year, Month, Day) + 4) % 7;
  // Before 1970 the remainder can be negative: 27 December 1969 is day -5, which gives -1 and so
  // 6, Saturday.
  return int(Weekday < 0 ? Weekday + 7 : Weekday);
}

std::array<int, CalendarCells> fillMonthCells(int Year, int Month) {
  std::array<int, CalendarCells> Cells{};
  const int First = calendarWeekday(Year, Month, 1);
  if (First < 0)
    return Cells;
  // The month's own length ends the count. (Waiting for the next month's
  // weekday after day 28 runs a February that starts on a Sunday and has
  // 28 days on to day 35.)
  const int Last = calendarDaysInMonth(Year, Month);
  // The highest index is 36, for a 31-day month that starts on a Saturday (6 + 31 - 1), so 42
  // cells suffice.
  for (int Day = 1; Day <= Last; ++Day)
    Cells[size_t(First + Day - 1)] = Day;
  return Cells;
}

std::vector<int> calendarYears(int CurrentYear) {
  std::vector<int> Years;
  for (int Year = CalendarBaseYear; Year <= CurrentYear + 1; ++Year)
    Years.push_back(Year);
  return Years;
}

std::optional<MonthChoice> previousMonth(MonthChoice At) {
  if (At.MonthIndex > 0)
    return MonthChoice{At.YearIndex, At.MonthIndex - 1};
  if (At.YearIndex > 0)
    return MonthChoice{At.YearIndex - 1, 11};
  return std::nullopt;
}

std::optional<MonthChoice> nextMonth(MonthChoice At, int YearCount) {
  if (At.MonthIndex < 11)
    return MonthChoice{At.YearIndex, At.MonthIndex + 1};
  if (At.YearIndex + 1 < YearCount)
    return MonthChoice{At.YearIndex + 1, 0};
  return std::nullopt;
}

RECT CalendarLayout::cell(int Index) const {
  const int X = (Index % 7) * CellWidth + 4, Y = (Index / 7) * CellHeight + 46;
  return RECT{X, Y, X + CellWidth - 2, Y + CellHeight - 2};
}

RECT CalendarLayout::header(int Column) const {
  const int X = 4 + Column * CellWidth;
  return RECT{X, 30, X + Header.cx, 30 + Header.cy};
}

CalendarLayout layoutCalendar(int Cx, int Cy, int Country) {
  CalendarLayout L;
  L.YearList = RECT{10, 2, 90, 2 + 400};
  const bool Narrow = Country == 81;
  const int MonthWidth = Narrow ? 80 : 98;
  int MonthLeft = Cx / 2 - 40;
  const int ButtonWidth = Narrow ? 60 : 85, ButtonGap = Narrow ? 70 : 95;
  const int PrevLeft = MonthLeft - ButtonGap, NextLeft = MonthLeft + MonthWidth + 10;
  L.PrevButton = RECT{PrevLeft, 4, PrevLeft + ButtonWidth, 4 + 21};
  L.NextButton = RECT{NextLeft, 4, NextLeft + ButtonWidth, 4 + 21};
  // Below a Cx of 450, or 400 for country 81, PREV would overlap the year list, so both buttons
  // go.
  L.ButtonsShown = PrevLeft >= L.YearList.right;
  if (MonthLeft < L.YearList.right)
    MonthLeft += L.YearList.right - MonthLeft + 2;
  L.MonthList = RECT{MonthLeft, 2, MonthLeft + MonthWidth, 2 + 400};
  L.CellWidth = std::max((Cx - 4) / 7, 45);
  L.CellHeight = std::max((Cy - 44) / 6, 65);
  L.Header = SIZE{L.CellWidth - 2, 14};
  return L;
}

RECT firstThumbRect(int ClientHeight) { return RECT{3, ClientHeight - 33, 43, ClientHeight - 3}; }

RECT thumbRect(int ClientHeight, int Position) {
  RECT R = firstThumbRect(ClientHeight);
  R.left += ThumbPitch * Position;
  R.right += ThumbPitch * Position;
  return R;
}

int hitThumbnail(POINT Point, int ClientHeight, int FirstVisible, int Count) {
  const RECT First = firstThumbRect(ClientHeight);
  // The left edge needs its own test: -3 / 43 is 0, so a point left of the strip would otherwise
  // hit the first thumbnail.
  if (Point.y < First.top || Point.y >= First.bottom || Point.x < First.left)
    return -1;
  const int Position = (Point.x - First.left) / ThumbPitch;
  // The first thumbnail covers x 3 to 42; x 44 still gives Position 0 but lies in the gap, and x
  // 46 starts the second.
  if (Point.x >= thumbRect(ClientHeight, Position).right)
    return -1;
  const int Index = FirstVisible + Position;
  return Index < Count ? Index : -1;
}

std::optional<int> scrollPrev(int FirstVisible) {
  if (FirstVisible - 1 < 0)
    return std::nullopt;
  return FirstVisible - 1;
}

std::optional<int> scrollNext(int FirstVisible, int Count) {
  // The last capsule may end up alone in the strip: with 5 capsules, scrolling stops at index 4.
  if (FirstVisible + 1 >= Count)
    return std::nullopt;
  return FirstVisible + 1;
}

int cellToolTipCount(int Day, int Count, int FirstVisible) {
  if (Day == 0 || Count <= 0)
    return 0;
  return std::clamp(Count - FirstVisible, 0, MaxCellToolTips);
}

// Source must hold 14400 bytes and Half 3600; both row lengths are multiples of 4, so neither has
// padding.
void halveThumbnail(const uint8_t *Source, uint8_t *Half) {
  for (int Row = 0; Row < ThumbHeight; ++Row) {
    const uint8_t *From = Source + size_t(Row) * 2 * 240;
    uint8_t *To = Half + size_t(Row) * 120;
    for (int Column = 0; Column < ThumbWidth; ++Column)
      std::memcpy(To + Column * 3, From + Column * 6, 3);
  }
}

} // namespace shelfview

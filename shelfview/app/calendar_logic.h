// The calendar view's arithmetic, apart from its windows so it can be
// checked without painting: which day each of the 42 cells shows, the year
// list, stepping through months, where the lists, buttons and cells go, and
// the day cell's strip of thumbnails (hit test, scrolling, halving).
#pragma once

#include "platform/user/user.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace shelfview {

inline constexpr int CalendarCells = 42;
inline constexpr int CalendarBaseYear = 1999;

// 0 Sunday to 6 Saturday; -1 for a date that does not exist.
int calendarWeekday(int Year, int Month, int Day);
int calendarDaysInMonth(int Year, int Month);

// The day number of every cell, 0 for the blank cells before the first and
// after the last day of the month. Cell i is column i mod 7 (Sunday first).
std::array<int, CalendarCells> fillMonthCells(int Year, int Month);

// The year list: 1999 up to the year after CurrentYear.
std::vector<int> calendarYears(int CurrentYear);

// The year list's and month list's selections.
struct MonthChoice {
  int YearIndex = 0;
  int MonthIndex = 0; // 0 January
  bool operator==(const MonthChoice &) const = default;
};
// The month before; none in January of the first year.
std::optional<MonthChoice> previousMonth(MonthChoice At);
// The month after; none in December of the last year the list holds.
std::optional<MonthChoice> nextMonth(MonthChoice At, int YearCount);

// Where the view's controls and cells go in a client area Cx x Cy; Country
// is the lookup library's country code (81 has narrower lists and buttons).
struct CalendarLayout {
  RECT YearList{};  // the closed box; the drop-down reaches 400 pixels
  RECT MonthList{};
  RECT PrevButton{}, NextButton{};
  bool ButtonsShown = true;
  int CellWidth = 0, CellHeight = 0;
  SIZE Header{}; // one weekday header box

  RECT cell(int Index) const;
  RECT header(int Column) const;
};
CalendarLayout layoutCalendar(int Cx, int Cy, int Country);

// ---- The day cell's strip -------------------------------------------------
inline constexpr int ThumbPitch = 43;
inline constexpr int ThumbWidth = 40, ThumbHeight = 30;
inline constexpr int MaxCellToolTips = 6;

// The first thumbnail's place in a cell ClientHeight high.
RECT firstThumbRect(int ClientHeight);
// The place of the thumbnail Position places right of the first.
RECT thumbRect(int ClientHeight, int Position);
// The capsule index a point hits, or -1 (the gaps between thumbnails and
// the places beyond the last capsule hit nothing).
int hitThumbnail(POINT Point, int ClientHeight, int FirstVisible, int Count);
// The first visible index after PREV or NEXT; none when it stays.
std::optional<int> scrollPrev(int FirstVisible);
std::optional<int> scrollNext(int FirstVisible, int Count);
// How many thumbnails get a tool tip.
int cellToolTipCount(int Day, int Count, int FirstVisible);

// An 80 x 60 picture of 24 bits (rows of 240 bytes) halved to 40 x 30
// (rows of 120 bytes) by keeping every second pixel of every second row.
void halveThumbnail(const uint8_t *Source, uint8_t *Half);
inline constexpr int HalfThumbBytes = ThumbWidth * ThumbHeight * 3;

} // namespace shelfview

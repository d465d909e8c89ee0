/*
 * Cuts a picture string into fields, renders a SYSTEMTIME through them, and reads, limits and
 * changes single parts of a time. parseDateFormat produces the field list that formatDate walks,
 * joining the fieldText of each entry. A change goes through setField, which clamps the value with
 * fieldMin and fieldMax, writes the part, and then brings the day and the day of the week back in
 * line. Nothing is remembered between calls: the SYSTEMTIME handed to setField is the only caller
 * data that changes.
 */
#include "platform/comctl/internal/date_time_format.h"

#include <algorithm>
#include <cstdio>

namespace tavisk::comctl {

namespace {

const char *const MonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
const char *const DayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// One picture letter and the part of the time it stands for. Case matters: 'M' is the month and
// 'm' the minute, 'h' counts to 12 and 'H' to 23.
struct Letter {
  char C;
  FieldKind Kind;
};
const Letter Letters[] = {{'d', FieldKind::Day},    {'M', FieldKind::Month},  {'y', FieldKind::Year},
                          {'h', FieldKind::Hour12}, {'H', FieldKind::Hour24}, {'m', FieldKind::Minute},
                          {'s', FieldKind::Second}, {'t', FieldKind::AmPm}};

// Width is a minimum filled with zeros, not a limit: 5 at width 2 gives "05", 12 at width 1 still
// gives "12".
std::string number(int Value, int Width) {
  char Text[16];
  snprintf(Text, sizeof Text, "%0*d", Width, Value);
  return Text;
}

} // namespace

std::vector<DateField> parseDateFormat(const std::string &Picture) {
  std::vector<DateField> Fields;
  // Joins neighbouring literal pieces into one field, so two literals never stand side by side in
  // the result.
  auto literal = [&](const std::string &Text) {
    if (!Fields.empty() && Fields.back().Kind == FieldKind::Literal)
      Fields.back().Literal += Text;
    else
      Fields.push_back(DateField{FieldKind::Literal, 0, Text});
  };
  for (size_t I = 0; I < Picture.size();) {
    const char C = Picture[I];
    // Quoted text is copied without looking for letters. Inside it a doubled quote is one quote,
    // so 'o''clock' gives o'clock. When the closing quote is absent, the rest of the picture
    // becomes literal.
    if (C == '\'') {
      std::string Text;
      ++I;
      while (I < Picture.size()) {
        if (Picture[I] == '\'') {
          if (I + 1 < Picture.size() && Picture[I + 1] == '\'') {
            Text += '\'';
            I += 2;
            continue;
          }
          ++I;
          break;
        }
        Text += Picture[I++];
      }
      literal(Text.empty() ? std::string() : Text);
      continue;
    }
    const auto Known = std::find_if(std::begin(Letters), std::end(Letters), [&](const Letter &L) { return L.C == C; });
    if (Known == std::end(Letters)) {
      literal(std::string(1, C));
      ++I;
      continue;
    }
    // A run of the same letter is one field, its length deciding the form: "MMMM d" gives Month
    // with 4 letters, a literal space, and Day with 1.
    size_t Run = 1;
    while (I + Run < Picture.size() && Picture[I + Run] == C)
      ++Run;
    FieldKind Kind = Known->Kind;
    // "d" and "dd" are the day's number; from three letters on it is the weekday's name, which
    // cannot be edited.
    if (Kind == FieldKind::Day && Run >= 3)
      Kind = FieldKind::DayName;
    Fields.push_back(DateField{Kind, static_cast<int>(Run), {}});
    I += Run;
  }
  return Fields;
}

// The weekday follows from the date, so it is shown but not edited; setField has no case for it
// and recomputes it instead.
bool editable(FieldKind Kind) { return Kind != FieldKind::Literal && Kind != FieldKind::DayName; }

std::string fieldText(const DateField &F, const SYSTEMTIME &T) {
  // Two-digit parts pad to two places at most, so "HHH" reads like "HH".
  const int Two = std::min(F.Letters, 2);
  switch (F.Kind) {
  case FieldKind::Literal: return F.Literal;
  case FieldKind::Day: return number(T.wDay, Two);
  case FieldKind::DayName: {
    const std::string Name = DayNames[T.wDayOfWeek % 7];
    return F.Letters == 3 ? Name.substr(0, 3) : Name;
  }
  case FieldKind::Month:
    if (F.Letters >= 3) {
      // Maps months 1 to 12 onto 0 to 11. The remainder keeps a month of 0 inside the table too.
      const std::string Name = MonthNames[(T.wMonth + 11) % 12];
      return F.Letters == 3 ? Name.substr(0, 3) : Name;
    }
    return number(T.wMonth, Two);
  case FieldKind::Year:
    // For 2005, "y" gives 5, "yy" gives 05, "yyy" and "yyyy" give 2005, and "yyyyy" gives 02005.
    if (F.Letters <= 2)
      return number(T.wYear % 100, F.Letters == 1 ? 1 : 2);
    return number(T.wYear, F.Letters == 3 ? 4 : F.Letters);
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  case FieldKind::Hour12: return number(T.wHour % 12 ? T.wHour % 12 : 12, Two);
  case FieldKind::Hour24: return number(T.wHour, Two);
  case FieldKind::Minute: return number(T.wMinute, Two);
  case FieldKind::Second: return number(T.wSecond, Two);
  case FieldKind::AmPm: {
    const char *Mark = T.wHour < 12 ? "AM" : "PM";
    return F.Letters == 1 ? std::string(1, Mark[0]) : Mark;
  }
  }
  return {};
}

std::string formatDate(const std::vector<DateField> &Fields, const SYSTEMTIME &Time) {
  std::string Out;
  for (const DateField &F : Fields)
    Out += fieldText(F, Time);
  return Out;
}

// Answers 0 for a month outside 1 to 12. Century years are leap years only when 400 divides them:
// 2000 has a 29 February, 1900 has not.
int daysInMonth(int Year, int Month) {
  static const int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Month < 1 || Month > 12)
    return 0;
  const bool Leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
  return Month == 2 && Leap ? 29 : Days[Month - 1];
}

// The years a SYSTEMTIME may hold.
constexpr int FirstYear = 1601, LastYear = 30827;

// The day is measured against its own month and year. wDayOfWeek is not checked.
bool validTime(const SYSTEMTIME &T) {
  return T.wYear >= FirstYear && T.wYear <= LastYear && T.wMonth >= 1 && T.wMonth <= 12 && T.wDay >= 1 &&
         T.wDay <= daysInMonth(T.wYear, T.wMonth) && T.wHour < 24 && T.wMinute < 60 && T.wSecond < 60 &&
         T.wMilliseconds < 1000;
}

int dayOfWeek(int Year, int Month, int Day) {
  // Sakamoto's method.
  static const int Offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, which puts the leap day at the end of the
  // counted year. For 29 February 2024 the sum is 2023 + 505 - 20 + 5 + 3 + 29 = 2545, and the
  // remainder by 7 is 4, Thursday. Month must be 1 to 12, as it indexes the table unchecked.
  if (Month < 3)
    Year -= 1;
  return (Year + Year / 4 - Year / 100 + Year / 400 + Offsets[Month - 1] + Day) % 7;
}

// Compares from the year down to the milliseconds, and the first difference decides. The weekday
// is left out because the date already fixes it.
int compareTimes(const SYSTEMTIME &A, const SYSTEMTIME &B) {
  const int Left[] = {A.wYear, A.wMonth, A.wDay, A.wHour, A.wMinute, A.wSecond, A.wMilliseconds};
  const int Right[] = {B.wYear, B.wMonth, B.wDay, B.wHour, B.wMinute, B.wSecond, B.wMilliseconds};
  for (size_t I = 0; I < std::size(Left); ++I)
    if (Left[I] != Right[I])
      return Left[I] < Right[I] ? -1 : 1;
  return 0;
}

int fieldValue(FieldKind Kind, const SYSTEMTIME &T) {
  switch (Kind) {
  case FieldKind::Day: return T.wDay;
  case FieldKind::Month: return T.wMonth;
  case FieldKind::Year: return T.wYear;
  case FieldKind::Hour12: return T.wHour % 12 ? T.wHour % 12 : 12;
  case FieldKind::Hour24: return T.wHour;
  case FieldKind::Minute: return T.wMinute;
  case FieldKind::Second: return T.wSecond;
  case FieldKind::AmPm: return T.wHour < 12 ? 0 : 1;
  default: return 0;
  }
}

int fieldMin(FieldKind Kind) {
  switch (Kind) {
  case FieldKind::Day:
  case FieldKind::Month:
  case FieldKind::Hour12: return 1;
  case FieldKind::Year: return FirstYear;
  default: return 0;
  }
}

// The last day depends on the month and year in T, so the limit for Day moves when those change.
int fieldMax(FieldKind Kind, const SYSTEMTIME &T) {
  switch (Kind) {
  case FieldKind::Day: return daysInMonth(T.wYear, T.wMonth);
  case FieldKind::Month:
  case FieldKind::Hour12: return 12;
  case FieldKind::Year: return LastYear;
  case FieldKind::Hour24: return 23;
  case FieldKind::Minute:
  case FieldKind::Second: return 59;
  case FieldKind::AmPm: return 1;
  default: return 0;
  }
}

// T must hold a month from 1 to 12 beforehand: the day's upper limit and the weekday table both
// depend on it.
void setField(FieldKind Kind, SYSTEMTIME &T, int Value) {
  Value = std::clamp(Value, fieldMin(Kind), fieldMax(Kind, T));
  switch (Kind) {
  case FieldKind::Day: T.wDay = static_cast<WORD>(Value); break;
  case FieldKind::Month: T.wMonth = static_cast<WORD>(Value); break;
  case FieldKind::Year: T.wYear = static_cast<WORD>(Value); break;
  // Keeps the half of the day: at 15:00, a value of 4 gives 16 and a value of 12 gives 12, since
  // 12 counts as 0 within its half.
  case FieldKind::Hour12: T.wHour = static_cast<WORD>(Value % 12 + (T.wHour >= 12 ? 12 : 0)); break;
  case FieldKind::Hour24: T.wHour = static_cast<WORD>(Value); break;
  case FieldKind::Minute: T.wMinute = static_cast<WORD>(Value); break;
  case FieldKind::Second: T.wSecond = static_cast<WORD>(Value); break;
  // Moves the hour to the other half and keeps its place there: 9 becomes 21 for PM, 15 becomes 3
  // for AM.
  case FieldKind::AmPm: T.wHour = static_cast<WORD>(T.wHour % 12 + (Value ? 12 : 0)); break;
  default: return;
  }
  // A new month or year may be shorter than the old day: 31 January set to month 2 of 2023 becomes
  // 28 February. The weekday is worked out after this cut, from the final date.
  T.wDay = static_cast<WORD>(std::min<int>(T.wDay, daysInMonth(T.wYear, T.wMonth)));
  T.wDayOfWeek = static_cast<WORD>(dayOfWeek(T.wYear, T.wMonth, T.wDay));
}

} // namespace tavisk::comctl

// The date-time picker's formats: a picture string ("M/d/yyyy",
// "h':'mm tt") cut into fields, and each field's text and value rules.
#pragma once

#include "platform/kernel/types.h"

#include <string>
#include <vector>

namespace tavisk::comctl {

enum class FieldKind { Literal, Day, DayName, Month, Year, Hour12, Hour24, Minute, Second, AmPm };

struct DateField {
  FieldKind Kind = FieldKind::Literal;
  int Letters = 0;     // how many pattern letters ("dd": 2)
  std::string Literal; // the text of a Literal field
};

// Cuts a picture into fields. Letters outside the known ones and text in
// single quotes ('' is a quote) are literal.
std::vector<DateField> parseDateFormat(const std::string &Picture);

bool editable(FieldKind Kind);
std::string fieldText(const DateField &Field, const SYSTEMTIME &Time);
std::string formatDate(const std::vector<DateField> &Fields, const SYSTEMTIME &Time);

// Calendar rules.
int daysInMonth(int Year, int Month);
bool validTime(const SYSTEMTIME &Time);
int dayOfWeek(int Year, int Month, int Day); // 0 Sunday
int compareTimes(const SYSTEMTIME &A, const SYSTEMTIME &B);

// A field's value and its limits in Time; setting one keeps the date valid
// (the day is cut to the new month's length) and fills the day of the week.
int fieldValue(FieldKind Kind, const SYSTEMTIME &Time);
int fieldMin(FieldKind Kind);
int fieldMax(FieldKind Kind, const SYSTEMTIME &Time);
void setField(FieldKind Kind, SYSTEMTIME &Time, int Value);

} // namespace tavisk::comctl

// GetDateFormat and GetTimeFormat: pictures of letters, each run of one
// letter a field, quoted text and other characters copied as they stand.
#include "platform/kernel/locale.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/systime.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Starts at Sunday because wDayOfWeek counts from 0 for Sunday.
const char *const DayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char *const MonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};

// Fields are at most four digits wide.
std::string number(int Value, int Digits) {
  // The width is a minimum, not a cut: 7 with two digits gives "07", 12 with one digit gives "12".
  char Text[16];
  std::snprintf(Text, sizeof Text, "%0*d", Digits > 4 ? 4 : Digits, Value % 100000);
  return Text;
}

// The text of one run of Count letters L; false when L is no field letter
// of this kind of picture.
bool fieldText(char L, int Count, const SYSTEMTIME &T, bool Date, std::string &Out) {
  if (Date) {
    switch (L) {
    case 'd':
      if (Count >= 3) {
        // Three letters give "Mon", four or more "Monday". The modulo keeps the index inside the
        // table for a day of the week that could not be recomputed.
        const std::string Name = DayNames[T.wDayOfWeek % 7];
        Out += Count == 3 ? Name.substr(0, 3) : Name;
      } else {
        Out += number(T.wDay, Count);
      }
      return true;
    case 'M':
      if (Count >= 3) {
        // Turns months counted from 1 into an index: 1 gives 12 % 12 = 0, January, and 12 gives 23
        // % 12 = 11, December.
        const std::string Name = MonthNames[(T.wMonth + 11) % 12];
        Out += Count == 3 ? Name.substr(0, 3) : Name;
      } else {
        Out += number(T.wMonth, Count);
      }
      return true;
    case 'y':
      // For 2005, "y" gives "5", "yy" gives "05" and any longer run "2005".
      Out += Count <= 2 ? number(T.wYear % 100, Count) : number(T.wYear, 4);
      return true;
    // Returning true with nothing added makes the letters vanish from the output instead of being
    // copied.
    case 'g':
      return true; // no eras
    default:
      return false;
    }
  }
  switch (L) {
  case 'h':
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    Out += number(T.wHour % 12 == 0 ? 12 : T.wHour % 12, Count >= 2 ? 2 : 1);
    return true;
  case 'H':
    Out += number(T.wHour, Count >= 2 ? 2 : 1);
    return true;
  case 'm':
    Out += number(T.wMinute, Count >= 2 ? 2 : 1);
    return true;
  case 's':
    Out += number(T.wSecond, Count >= 2 ? 2 : 1);
    return true;
  case 't':
    Out += Count >= 2 ? (T.wHour < 12 ? "AM" : "PM") : (T.wHour < 12 ? "A" : "P");
    return true;
  default:
    return false;
  }
}

// Only the half to be printed is checked, so a time can be formatted from a structure whose date
// fields are zero.
bool inRange(const SYSTEMTIME &T, bool Date) {
  if (Date)
    return T.wMonth >= 1 && T.wMonth <= 12 && T.wDay >= 1 && T.wDay <= 31;
  return T.wHour < 24 && T.wMinute < 60 && T.wSecond < 60;
}

// Returns the bytes of the text with its NUL, or 0 with the last error set. A null Given means the
// current local time.
int format(const SYSTEMTIME *Given, const char *Picture, char *Buffer, int Size, bool Date) {
  SYSTEMTIME T{};
  if (Given)
    T = *Given;
  else
    GetLocalTime(&T);
  // A null Buffer is accepted only with Size 0, which asks for the size needed.
  if (!Picture || Size < 0 || (Size > 0 && !Buffer) || !inRange(T, Date)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (Date && Given) {
    // The day of the week follows the date, whatever the caller left there.
    FILETIME F;
    SYSTEMTIME Day = T;
    // A caller who wants a date may leave the time fields unset, and values out of range there
    // would make the conversion fail.
    Day.wHour = Day.wMinute = Day.wSecond = Day.wMilliseconds = 0;
    if (SystemTimeToFileTime(&Day, &F) && FileTimeToSystemTime(&F, &Day))
      T.wDayOfWeek = Day.wDayOfWeek;
  }
  std::string Out;
  for (const char *P = Picture; *P;) {
    // Must come before the test for a single quote, which would take the pair for an empty quoted
    // text.
    if (P[0] == '\'' && P[1] == '\'') {
      Out += '\'';
      P += 2;
      continue;
    }
    // Quoted text runs to the closing quote, or to the end of the picture when there is none. At
    // three o'clock, "h 'o''clock'" gives "3 o'clock": the doubled quote inside stands for one.
    if (*P == '\'') {
      ++P;
      while (*P) {
        if (*P == '\'' && P[1] == '\'') {
          Out += '\'';
          P += 2;
        } else if (*P == '\'') {
          ++P;
          break;
        } else {
          Out += *P++;
        }
      }
      continue;
    }
    int Count = 1;
    while (P[Count] == *P)
      ++Count;
    std::string Field;
    if (fieldText(*P, Count, T, Date, Field)) {
      Out += Field;
      P += Count;
    } else {
      // Only one character is copied, and the rest of its run comes round again.
      Out += *P++;
    }
  }
  const int Needed = int(Out.size()) + 1;
  if (Size == 0)
    return Needed;
  // The buffer is left untouched when the text does not fit.
  if (Needed > Size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(Buffer, Out.c_str(), size_t(Needed));
  return Needed;
}

} // namespace

// The locale is ignored, so names are English for every LCID, and any flag is refused.
int GetDateFormat(LCID, DWORD Flags, const SYSTEMTIME *Time, LPCSTR Picture, LPSTR Buffer, int Size) {
  if (Flags) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  return format(Time, Picture, Buffer, Size, true);
}

int GetTimeFormat(LCID, DWORD Flags, const SYSTEMTIME *Time, LPCSTR Picture, LPSTR Buffer, int Size) {
  if (Flags) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  return format(Time, Picture, Buffer, Size, false);
}

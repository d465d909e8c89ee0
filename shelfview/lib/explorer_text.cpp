/*
 * Builds the explorer's texts from string resources, values and dates. resFormat() loads a pattern
 * with resText() and hands it to formatText(), which rebuilds each accepted conversion so that
 * snprintf() gets an argument of the type its format names. The other two date functions fill a
 * SYSTEMTIME and end in the dateText() that takes one, which loads its pictures through resText().
 */
#include "shelfview/lib/explorer_text.h"

#include "platform/kernel/filetime.h"
#include "platform/mfc/mfc.h"

#include <cstdio>
#include <cstring>

namespace shelfview {

std::string resText(UINT Id) {
  const char *Text = nullptr;
  // A buffer size of 0 asks LoadString for a pointer into the resource instead of a copy. That
  // text need not end in a zero, so the returned length sets where it stops.
  const int Length = LoadString(AfxGetResourceHandle(), Id, reinterpret_cast<LPSTR>(&Text), 0);
  return Length > 0 && Text ? std::string(Text, size_t(Length)) : std::string();
}

std::string formatText(const std::string &Pattern, std::initializer_list<TextArg> Args) {
  std::string Out;
  const TextArg *Next = Args.begin();
  for (size_t I = 0; I < Pattern.size();) {
    if (Pattern[I] != '%') {
      Out += Pattern[I++];
      continue;
    }
    if (I + 1 < Pattern.size() && Pattern[I + 1] == '%') {
      Out += '%';
      I += 2;
      continue;
    }
    // %[flags][width][.precision][size]conversion
    size_t J = I + 1;
    std::string Spec = "%";
    while (J < Pattern.size() && std::strchr("-+ #0", Pattern[J]))
      Spec += Pattern[J++];
    while (J < Pattern.size() && std::isdigit(static_cast<unsigned char>(Pattern[J])))
      Spec += Pattern[J++];
    if (J < Pattern.size() && Pattern[J] == '.') {
      Spec += Pattern[J++];
      while (J < Pattern.size() && std::isdigit(static_cast<unsigned char>(Pattern[J])))
        Spec += Pattern[J++];
    }
    if (Pattern.compare(J, 3, "I64") == 0)
      J += 3;
    while (J < Pattern.size() && (Pattern[J] == 'l' || Pattern[J] == 'h'))
      ++J;
    const char Conversion = J < Pattern.size() ? Pattern[J] : '\0';
    // The test for a zero comes first because strchr also finds the string's own terminator; a
    // pattern that ends inside a conversion would otherwise pass as a number.
    const bool Number = Conversion && std::strchr("diuxXc", Conversion);
    const bool Text = Conversion == 's';
    const bool Fits = Next != Args.end() &&
                      ((Number && std::holds_alternative<int64_t>(Next->Value)) ||
                       (Text && std::holds_alternative<std::string>(Next->Value)));
    if (!Fits) {
      // Copied as it stands, conversion letter included.
      // A value of the other kind is used up all the same, so the values
      // after it still meet their own conversions.
      const size_t End = Conversion ? J + 1 : J;
      Out.append(Pattern, I, End - I);
      I = End;
      // With "%s %d" and the values 7 and 5, "%s" is copied, 7 is skipped and the result is "%s
      // 5". An unsupported letter such as f uses up no value.
      if (Next != Args.end() && (Number || Text))
        ++Next;
      continue;
    }
    char Buffer[128];
    if (Text) {
      const std::string &Value = std::get<std::string>(Next->Value);
      // Widths and precisions of texts are small; a long text goes whole.
      if (Spec.size() == 1) {
        Out += Value;
      } else {
        std::snprintf(Buffer, sizeof Buffer, (Spec + "s").c_str(), Value.c_str());
        // The limit is 64 bytes: under "%-20s" a text of 10 bytes is padded to 20, while one of 70
        // goes in without the width.
        Out += Value.size() < sizeof Buffer / 2 ? std::string(Buffer) : Value;
      }
    } else {
      const int64_t Value = std::get<int64_t>(Next->Value);
      // Numbers are held in 64 bits, so ll goes in whatever size the pattern gave: "%05d" with 42
      // becomes "%05lld" and yields 00042. A %c takes the low byte only.
      if (Conversion == 'd' || Conversion == 'i')
        std::snprintf(Buffer, sizeof Buffer, (Spec + "lld").c_str(), static_cast<long long>(Value));
      else if (Conversion == 'c')
        std::snprintf(Buffer, sizeof Buffer, (Spec + "c").c_str(), static_cast<int>(Value & 0xFF));
      else
        std::snprintf(Buffer, sizeof Buffer, (Spec + "ll" + Conversion).c_str(),
                      static_cast<unsigned long long>(Value));
      Out += Buffer;
    }
    ++Next;
    I = J + 1;
  }
  return Out;
}

std::string resFormat(UINT Id, std::initializer_list<TextArg> Args) { return formatText(resText(Id), Args); }

std::string dateText(const SYSTEMTIME &Time, UINT DateId, UINT TimeId) {
  char Buffer[256] = "";
  std::string Text;
  if (GetDateFormat(LOCALE_SYSTEM_DEFAULT, 0, &Time, resText(DateId).c_str(), Buffer, sizeof Buffer) > 0)
    Text = Buffer;
  if (!TimeId)
    return Text;
  Buffer[0] = '\0';
  if (GetTimeFormat(LOCALE_SYSTEM_DEFAULT, 0, &Time, resText(TimeId).c_str(), Buffer, sizeof Buffer) > 0)
    return Text + " " + Buffer;
  return Text + " ";
}

std::string dateText(const IndexDate &Date, UINT DateId, UINT TimeId) {
  // The day of the week stays 0; GetDateFormat works it out from the date.
  SYSTEMTIME Time{};
  Time.wYear = Date.Year;
  Time.wMonth = Date.Month;
  Time.wDay = Date.Day;
  Time.wHour = Date.Hour;
  Time.wMinute = Date.Minute;
  Time.wSecond = Date.Second;
  Time.wMilliseconds = Date.Millisecond;
  return dateText(Time, DateId, TimeId);
}

std::string fileTimeText(int64_t FileTime, UINT DateId, UINT TimeId) {
  const FILETIME F = tavisk::kernel::fileTimeOf(FileTime);
  SYSTEMTIME Time{};
  FileTimeToSystemTime(&F, &Time);
  return dateText(Time, DateId, TimeId);
}

} // namespace shelfview

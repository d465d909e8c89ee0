#include "vaultdb/core/kavo_date.h"

#include "vaultdb/kavo_codes.h"

#include <cstring>

namespace vaultdb {

static void putDigits(char *Out, unsigned Value, int Digits) {
  for (int I = Digits - 1; I >= 0; --I) {
    Out[I] = char('0' + Value % 10);
    Value /= 10;
  }
}

bool formatDateText(const KavoDateParts &Date, char *Text) {
  if (Date.Year > 9999 || Date.Month > 99 || Date.Day > 99 || Date.Hour > 99 || Date.Minute > 99 ||
      Date.Second > 99)
    return false;
  putDigits(Text, Date.Year, 4);
  putDigits(Text + 4, Date.Month, 2);
  putDigits(Text + 6, Date.Day, 2);
  putDigits(Text + 8, Date.Hour, 2);
  putDigits(Text + 10, Date.Minute, 2);
  putDigits(Text + 12, Date.Second, 2);
  // The milliseconds are always written as zeros: the fraction byte of a
  // date is left alone by the checks but never stored.
  std::memcpy(Text + 14, "000", 3);
  return true;
}

static bool readDigits(std::string_view Text, size_t From, size_t Count, unsigned &Value) {
  Value = 0;
  for (size_t I = From; I < From + Count; ++I) {
    if (Text[I] < '0' || Text[I] > '9')
      return false;
    Value = Value * 10 + unsigned(Text[I] - '0');
  }
  return true;
}

bool parseDateText(std::string_view Text, KavoDateParts &Date) {
  if (Text.size() < DateTextLength)
    return false;
  unsigned Year, Month, Day, Hour, Minute, Second, Fraction;
  if (!readDigits(Text, 0, 4, Year) || !readDigits(Text, 4, 2, Month) || !readDigits(Text, 6, 2, Day) ||
      !readDigits(Text, 8, 2, Hour) || !readDigits(Text, 10, 2, Minute) ||
      !readDigits(Text, 12, 2, Second) || !readDigits(Text, 14, 3, Fraction) || Fraction > 255)
    return false;
  Date = {uint16_t(Year), uint8_t(Month), uint8_t(Day), uint8_t(Hour), uint8_t(Minute), uint8_t(Second),
          uint8_t(Fraction)};
  return true;
}

} // namespace vaultdb

DWORD _KavoFormatDateParts(HWND, const KavoDateParts *Date, char *Text) {
  if (!Date || !Text)
    return KAVO_E_MISSING;
  if (!vaultdb::formatDateText(*Date, Text))
    return KAVO_E_MISSING;
  Text[vaultdb::DateTextLength] = '\0';
  return KAVO_OK;
}

// Reads each part as a decimal number from its columns, as a lenient reader
// of a text that other programs may have written: leading blanks and a sign
// are accepted and the number ends at the first other character. A text
// shorter than 17 characters reads as zeros from where it ends.
static unsigned readPart(const char *Text, size_t Length, size_t From, size_t Count) {
  size_t I = From, End = From + Count;
  if (End > Length)
    End = Length;
  while (I < End && Text[I] == ' ')
    ++I;
  bool Negative = false;
  if (I < End && (Text[I] == '-' || Text[I] == '+'))
    Negative = Text[I++] == '-';
  unsigned Value = 0;
  for (; I < End && Text[I] >= '0' && Text[I] <= '9'; ++I)
    Value = Value * 10 + unsigned(Text[I] - '0');
  return Negative ? 0u - Value : Value;
}

DWORD _KavoParseDateString(HWND, const char *Text, KavoDateParts *Date) {
  if (!Text || !Date)
    return KAVO_E_MISSING;
  size_t Length = strnlen(Text, vaultdb::DateTextLength);
  Date->Year = uint16_t(readPart(Text, Length, 0, 4));
  Date->Month = uint8_t(readPart(Text, Length, 4, 2));
  Date->Day = uint8_t(readPart(Text, Length, 6, 2));
  Date->Hour = uint8_t(readPart(Text, Length, 8, 2));
  Date->Minute = uint8_t(readPart(Text, Length, 10, 2));
  Date->Second = uint8_t(readPart(Text, Length, 12, 2));
  Date->Fraction = uint8_t(readPart(Text, Length, 14, 3));
  return KAVO_OK;
}

DWORD _KavoTimeToDateParts(HWND, int64_t Time, KavoDateParts *Date) {
  if (!Date)
    return KAVO_E_MISSING;
  if (!vaultdb::timeToDateParts(Time, *Date))
    return KAVO_E_MISSING;
  return KAVO_OK;
}

DWORD _KavoDatePartsToTime(HWND, const KavoDateParts *Date, int64_t *Time) {
  if (!Date || !Time)
    return KAVO_E_MISSING;
  if (!vaultdb::datePartsToTime(*Date, *Time))
    return KAVO_E_MISSING;
  return KAVO_OK;
}

// Dates of the table files: the 17-character text YYYYMMDDhhmmss000 and its
// binary form KavoDateParts, and their conversion to and from a time.
#pragma once

#include "vaultdb/kavo_records.h"

#include <cstdint>
#include <string_view>

namespace vaultdb {

inline constexpr size_t DateTextLength = 17;

// Writes the 17 characters (no terminator). False when a part does not fit
// its digits (a year above 9999, another part above 99).
bool formatDateText(const KavoDateParts &Date, char *Text);

// Reads exactly 17 digits; false when any character is not a digit. The last
// three digits become the fraction byte (values above 255 are refused).
bool parseDateText(std::string_view Text, KavoDateParts &Date);

// A time is seconds since 1970-01-01 00:00 UTC; the parts are local time.
// These go through the platform's clock and time-zone rules.
bool timeToDateParts(int64_t Time, KavoDateParts &Date);
bool datePartsToTime(const KavoDateParts &Date, int64_t &Time);
KavoDateParts nowDateParts();

} // namespace vaultdb

// The library's internal date operations, with the suite's names and results:
// 0, or 65535 for a null pointer or a date that cannot be represented.
DWORD _KavoFormatDateParts(HWND Window, const KavoDateParts *Date, char *Text);
DWORD _KavoParseDateString(HWND Window, const char *Text, KavoDateParts *Date);
DWORD _KavoTimeToDateParts(HWND Window, int64_t Time, KavoDateParts *Date);
DWORD _KavoDatePartsToTime(HWND Window, const KavoDateParts *Date, int64_t *Time);

// The explorer's texts: string resources of its resource library (the
// process's resource handle once the application has loaded "shelfres"),
// one safe formatter that every text with values goes through, and dates
// formatted with the pictures the resource library holds.
#pragma once

#include "shelfview/lib/library_index.h"

#include "platform/kernel/kernel.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

namespace shelfview {

// A value for a conversion: a number or a text. A null text is an empty one.
struct TextArg {
  TextArg(int V) : Value(int64_t(V)) {}
  TextArg(unsigned V) : Value(int64_t(V)) {}
  TextArg(long V) : Value(int64_t(V)) {}
  TextArg(unsigned long V) : Value(int64_t(V)) {}
  TextArg(long long V) : Value(int64_t(V)) {}
  TextArg(unsigned long long V) : Value(int64_t(V)) {}
  TextArg(const char *V) : Value(std::string(V ? V : "")) {}
  TextArg(const std::string &V) : Value(V) {}
  std::variant<int64_t, std::string> Value;
};

// String resource Id; empty when it cannot be loaded.
std::string resText(UINT Id);
// Pattern's conversions (%d %i %u %x %X %c %s with flags, width and
// precision; size letters l, ll, I64 are read and ignored) filled from Args
// in order. A conversion without a value, or of the other kind, is copied
// as it stands: a text can never read beyond what it was given.
std::string formatText(const std::string &Pattern, std::initializer_list<TextArg> Args);
std::string resFormat(UINT Id, std::initializer_list<TextArg> Args);

// A date with the date picture of DateId, and when TimeId is not 0 one
// blank and the time with the picture of TimeId (system default locale).
std::string dateText(const SYSTEMTIME &Time, UINT DateId, UINT TimeId);
std::string dateText(const IndexDate &Date, UINT DateId, UINT TimeId);
// The same for a file time (kept as local time, as the database's dates are).
std::string fileTimeText(int64_t FileTime, UINT DateId, UINT TimeId);

} // namespace shelfview

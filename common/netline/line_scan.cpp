/*
 * Reads values from the front of a line by shrinking a view over it, so the line's characters must
 * outlive the scan. Each step consumes what it matched. The first mismatch sets a failure that
 * sticks, and later value steps then refuse, so callers can chain steps and test once at the end.
 * Both integer widths share one 64-bit reader, and dates are built from the number and literal
 * steps.
 */
#include "common/netline/line_scan.h"

#include "platform/kernel/utf8.h"
#include "vaultdb/kavo_records.h"

#include <limits>

static bool isBlank(char C) { return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == '\v' || C == '\f'; }
static bool isDigit(char C) { return C >= '0' && C <= '9'; }

bool NetLineScan::literal(std::string_view Text) {
  if (!m_bOk || m_Rest.substr(0, Text.size()) != Text)
    return fail();
  m_Rest.remove_prefix(Text.size());
  return true;
}

bool NetLineScan::blanks() {
  while (!m_Rest.empty() && isBlank(m_Rest.front()))
    m_Rest.remove_prefix(1);
  return m_bOk;
}

bool NetLineScan::number64(int64_t &Value) {
  if (!m_bOk)
    return false;
  blanks();
  bool Negative = false;
  std::string_view S = m_Rest;
  if (!S.empty() && (S.front() == '-' || S.front() == '+')) {
    Negative = S.front() == '-';
    S.remove_prefix(1);
  }
  if (S.empty() || !isDigit(S.front()))
    return fail();
  // Accumulate as a negative number, which reaches the type's minimum.
  constexpr int64_t Min = std::numeric_limits<int64_t>::min();
  int64_t Accumulated = 0;
  bool Clamped = false;
  while (!S.empty() && isDigit(S.front())) {
    int Digit = S.front() - '0';
    // Tested before multiplying, because signed overflow is undefined. With -922337203685477580
    // gathered, a digit 8 gives exactly the minimum, while a digit 9 moves the bound to
    // -922337203685477579 and clamps. Digits after that are still consumed, so the scan resumes
    // behind the whole number.
    if (!Clamped && Accumulated >= (Min + Digit) / 10)
      Accumulated = Accumulated * 10 - Digit;
    else
      Clamped = true;
    S.remove_prefix(1);
  }
  if (Clamped)
    Accumulated = Min;
  // The minimum has no positive counterpart, so a positive number that reached it becomes the
  // maximum.
  if (Negative)
    Value = Accumulated;
  else
    Value = Accumulated == Min ? std::numeric_limits<int64_t>::max() : -Accumulated;
  m_Rest = S;
  return true;
}

bool NetLineScan::number(int32_t &Value) {
  int64_t Wide = 0;
  if (!number64(Wide))
    return false;
  if (Wide > std::numeric_limits<int32_t>::max())
    Wide = std::numeric_limits<int32_t>::max();
  if (Wide < std::numeric_limits<int32_t>::min())
    Wide = std::numeric_limits<int32_t>::min();
  Value = int32_t(Wide);
  return true;
}

bool NetLineScan::character(char &Value) {
  if (!m_bOk || m_Rest.empty())
    return fail();
  Value = m_Rest.front();
  m_Rest.remove_prefix(1);
  return true;
}

bool NetLineScan::rest(std::string_view &Value) {
  if (!m_bOk || m_Rest.empty())
    return fail();
  Value = m_Rest;
  m_Rest = {};
  return true;
}

// Only the storage range is enforced, not the calendar: month 13 passes as it is, 300 becomes 255
// and -1 becomes 0.
static uint8_t clampByte(int32_t Value) { return Value < 0 ? 0 : Value > 255 ? 255 : uint8_t(Value); }
static uint16_t clampYear(int32_t Value) { return Value < 0 ? 0 : Value > 65535 ? 65535 : uint16_t(Value); }

bool NetLineScan::date(KavoDateParts &Date, bool WithSeconds) {
  int32_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  // The results of these chains can be ignored because a failure sticks: m_bOk is tested before
  // Date is written, so a line that does not match leaves the caller's Date untouched.
  number(Year) && literal("/") && number(Month) && literal("/") && number(Day);
  if (WithSeconds) {
    // "%d/%d/%d %d": the blank matches any run, also none.
    blanks();
  } else {
    literal(",");
  }
  number(Hour) && literal(":") && number(Minute);
  if (WithSeconds && literal(":") && number(Second)) {
    // A fraction of a second is read and dropped.
    if (!m_Rest.empty() && m_Rest.front() == '.') {
      m_Rest.remove_prefix(1);
      while (!m_Rest.empty() && isDigit(m_Rest.front()))
        m_Rest.remove_prefix(1);
    }
  }
  if (!m_bOk)
    return false;
  Date = KavoDateParts{clampYear(Year), clampByte(Month), clampByte(Day), clampByte(Hour),
                       clampByte(Minute), clampByte(Second), 0};
  return true;
}

std::string netCutText(std::string_view Text, size_t Max) {
  // A sequence the cut would split is dropped whole.
  return std::string(Text.substr(0, tavisk::kernel::utf8PrefixLength(Text, Max)));
}

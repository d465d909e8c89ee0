/*
 * Turns incoming bytes into reply lines in one reused buffer, and picks out the lines that report
 * a server error by matching them from their first character.
 */
#include "common/netline/line_assembler.h"

#include "common/netline/line_scan.h"

bool NetLineAssembler::take(char Byte) {
  if (m_bComplete) {
    m_Line.clear();
    m_bComplete = false;
  }
  switch (Byte) {
  case '\n':
    m_bComplete = true;
    return true;
  case '\b':
    if (!m_Line.empty())
      m_Line.pop_back();
    return false;
  case '\r':
    return false;
  default:
    // Bytes past the limit are dropped, yet LF still ends the line, so the surplus never shows up
    // as a second line.
    if (m_Line.size() < m_Limit)
      m_Line += Byte;
    return false;
  }
}

// The prefix followed by a number.
static bool serverErrorLine(std::string_view Line, std::string_view Prefix, uint32_t &Number) {
  NetLineScan Scan(Line);
  int32_t Value = 0;
  if (!Scan.literal(Prefix) || !Scan.number(Value))
    return false;
  // A negative number wraps: -1 is reported as 4294967295.
  Number = uint32_t(Value);
  return true;
}

bool netServerErrorLine(std::string_view Line, uint32_t &Number) {
  return serverErrorLine(Line, "Error (", Number) || serverErrorLine(Line, "Write Error (", Number);
}

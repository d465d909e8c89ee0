// A small scanner for the server's reply lines, with the matching rules of
// the formats the replies are read with: "%d" skips blanks, takes an
// optional sign and at least one digit; a blank in a format matches any run
// of blanks, also none; "%c" takes one character; a text value takes the
// rest of the line. Numbers that do not fit are clamped, never wrapped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct KavoDateParts;

class NetLineScan {
public:
  explicit NetLineScan(std::string_view Line) : m_Rest(Line) {}

  // Each step returns false (and leaves the scan failed) when it does not match.
  bool literal(std::string_view Text);
  bool blanks();                    // any run of blanks, also none
  bool number(int32_t &Value);
  bool number64(int64_t &Value);
  bool character(char &Value);
  // The rest of the line, at least one character (as "%512c" needs one).
  bool rest(std::string_view &Value);
  // "%d/%d/%d %d:%d:%f" (seconds with an optional fraction, whole seconds
  // kept) or, with WithSeconds false, "%d/%d/%d,%d:%d".
  bool date(KavoDateParts &Date, bool WithSeconds);

  bool ok() const { return m_bOk; }
  bool atEnd() const { return m_Rest.empty(); }

private:
  bool fail() { return m_bOk = false; }
  std::string_view m_Rest;
  bool m_bOk = true;
};

// Text cut to at most Max bytes without splitting a UTF-8 sequence.
std::string netCutText(std::string_view Text, size_t Max);

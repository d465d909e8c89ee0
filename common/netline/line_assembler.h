// The server's replies as lines: bytes in, complete lines out, and the
// "Error (%d)" lines every reply may carry. Pure: whoever owns the socket
// hands the bytes in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Assembles reply lines: LF ends a line, CR is dropped, backspace removes the
// last character; a line keeps its first 5119 bytes (or the limit given).
class NetLineAssembler {
public:
  static constexpr size_t MaxLine = 5119;
  explicit NetLineAssembler(size_t Limit = MaxLine) : m_Limit(Limit) {}
  // Takes the next byte; true when it completed a line (then line() holds it
  // until the next call of take).
  bool take(char Byte);
  std::string_view line() const { return m_Line; }
  void clear() {
    m_Line.clear();
    m_bComplete = false;
  }

private:
  size_t m_Limit;
  std::string m_Line;
  bool m_bComplete = false;
};

// "Error (%d)" or "Write Error (%d)": true with the number.
bool netServerErrorLine(std::string_view Line, uint32_t &Number);

// Request lines from the command connection's byte stream.
//
// A line feed ends a line; a backspace takes back the last byte stored (never
// below an empty line); a carriage return is dropped, so CR LF and a bare LF
// end lines alike. Every other byte, zero included, is stored while the line
// holds fewer than MaxLine bytes; the rest of a longer line is lost, so a
// line keeps its first MaxLine bytes.
#pragma once

#include <cstddef>
#include <functional>

namespace tvserver {

class LineAssembler {
public:
  static constexpr size_t MaxLine = 8191;

  // Called with each complete line: Length bytes at Line, followed by a zero
  // byte (the line may hold zero bytes of its own before it).
  using LineHandler = std::function<void(const char *Line, size_t Length)>;

  // Takes Count received bytes in order and hands every line they end to
  // OnLine. A handler may not feed this assembler again.
  void feed(const char *Bytes, size_t Count, const LineHandler &OnLine);

  size_t pendingLength() const { return Length; }

private:
  char Buffer[MaxLine + 1] = {};
  size_t Length = 0;
};

} // namespace tvserver

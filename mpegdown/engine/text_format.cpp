/*
 * Fills a text in one pass from left to right, so percent signs inside the inserted value are
 * never read as placeholders.
 */
#include "mpegdown/engine/text_format.h"

namespace mpegdown {

namespace {

std::string fill(const std::string &Format, char Placeholder, const std::string &Value) {
  std::string Out;
  bool Filled = false;
  for (size_t I = 0; I < Format.size(); ++I) {
    if (Format[I] != '%' || I + 1 == Format.size()) {
      Out += Format[I];
      continue;
    }
    const char Next = Format[I + 1];
    if (Next == '%') {
      Out += '%';
      ++I;
    } else if (Next == Placeholder && !Filled) {
      // A second placeholder stays in the text as written.
      Out += Value;
      Filled = true;
      ++I;
    } else {
      // The next round copies the character after the sign, or reads it as a sign itself.
      Out += '%';
    }
  }
  return Out;
}

} // namespace

std::string formatText(const std::string &Format, const std::string &Value) { return fill(Format, 's', Value); }
std::string formatText(const std::string &Format, int Value) { return fill(Format, 'd', std::to_string(Value)); }

} // namespace mpegdown

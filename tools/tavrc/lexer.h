// One line of a resource script cut into words and quoted strings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrc {

struct Token {
  bool Quoted = false;
  std::string Text; // a quoted string's value, escapes resolved
};

struct Line {
  std::vector<Token> Tokens;
  std::string Comment; // after "#", trimmed
};

// Throws ScriptError(Number, ...) on an unterminated string, a bad escape or
// bytes that are not UTF-8.
Line splitLine(std::string_view Text, int Number);

} // namespace tavrc

/*
 * Cuts one line of a script into tokens and a trailing comment. The raw line is checked as UTF-8
 * and then read from left to right: blanks are skipped, a "#" outside quotes takes the rest as the
 * comment, and anything else becomes a quoted or a bare token. Nothing is kept between calls, and
 * faults leave as a ScriptError carrying the line number the caller passed in.
 */
#include "tools/tavrc/lexer.h"

#include "tools/tavrc/script.h"

#include <cctype>

namespace tavrc {

namespace {

// Length of the UTF-8 sequence at S[0], or 0 when it is not one (overlong
// forms, surrogates and values past U+10FFFF included).
size_t utf8Length(std::string_view S) {
  const auto B = [&](size_t I) { return static_cast<unsigned char>(S[I]); };
  const unsigned char C = B(0);
  if (C < 0x80)
    return 1;
  // The first byte gives the length; C0 and C1 could only start overlong forms, so two-byte
  // sequences begin at C2. E2 82 AC, for example, gives 3. S must not be empty, which the loop in
  // checkUtf8 ensures.
  size_t N = C >= 0xF0 ? 4 : C >= 0xE0 ? 3 : C >= 0xC2 ? 2 : 0;
  if (N == 0 || C > 0xF4 || S.size() < N)
    return 0;
  for (size_t I = 1; I < N; ++I)
    if ((B(I) & 0xC0) != 0x80)
      return 0;
  if (N == 3 && ((C == 0xE0 && B(1) < 0xA0) || (C == 0xED && B(1) >= 0xA0)))
    return 0;
  if (N == 4 && ((C == 0xF0 && B(1) < 0x90) || (C == 0xF4 && B(1) >= 0x90)))
    return 0;
  return N;
}

void checkUtf8(std::string_view S, int Number) {
  for (size_t I = 0; I < S.size();) {
    size_t N = utf8Length(S.substr(I));
    if (N == 0)
      throw ScriptError(Number, "invalid UTF-8");
    I += N;
  }
}

int hexValue(char C) {
  if (C >= '0' && C <= '9')
    return C - '0';
  C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return C >= 'a' && C <= 'f' ? C - 'a' + 10 : -1;
}

// Reads a quoted string starting after its opening quote; returns the index
// after the closing one.
size_t readQuoted(std::string_view S, size_t I, int Number, std::string &Out) {
  while (I < S.size()) {
    char C = S[I++];
    if (C == '"')
      return I;
    if (C != '\\') {
      Out += C;
      continue;
    }
    // A backslash as the last character has nothing to escape, so it ends in the "unterminated
    // string" error.
    if (I >= S.size())
      break;
    char E = S[I++];
    switch (E) {
    case 'n': Out += '\n'; break;
    case 't': Out += '\t'; break;
    case 'r': Out += '\r'; break;
    case 'a': Out += '\a'; break;
    case 'b': Out += '\b'; break;
    case 'f': Out += '\f'; break;
    case 'v': Out += '\v'; break;
    case '\\': Out += '\\'; break;
    case '"': Out += '"'; break;
    case '\'': Out += '\''; break;
    case '?': Out += '?'; break;
    // At most two digits are taken, unlike in C++: "\x41B" is "A" followed by "B". A zero value is
    // refused here and for octal escapes.
    case 'x': {
      int Value = 0, Digits = 0;
      while (I < S.size() && Digits < 2 && hexValue(S[I]) >= 0)
        Value = Value * 16 + hexValue(S[I++]), ++Digits;
      if (Digits == 0 || Value == 0)
        throw ScriptError(Number, "bad escape \\x in a string");
      Out += static_cast<char>(Value);
      break;
    }
    default:
      // One to three octal digits: \101 is 65, "A", while \400 would be 256 and is refused.
      if (E >= '0' && E <= '7') {
        int Value = E - '0', Digits = 1;
        while (I < S.size() && Digits < 3 && S[I] >= '0' && S[I] <= '7')
          Value = Value * 8 + (S[I++] - '0'), ++Digits;
        if (Value == 0 || Value > 0xFF)
          throw ScriptError(Number, "bad octal escape in a string");
        Out += static_cast<char>(Value);
        break;
      }
      throw ScriptError(Number, std::string("bad escape \\") + E + " in a string");
    }
  }
  throw ScriptError(Number, "unterminated string");
}

} // namespace

Line splitLine(std::string_view S, int Number) {
  checkUtf8(S, Number);
  Line Out;
  size_t I = 0;
  while (I < S.size()) {
    const char C = S[I];
    if (C == ' ' || C == '\t' || C == '\r') {
      ++I;
      continue;
    }
    if (C == '#') {
      std::string_view Rest = S.substr(I + 1);
      while (!Rest.empty() && (Rest.front() == ' ' || Rest.front() == '\t'))
        Rest.remove_prefix(1);
      while (!Rest.empty() && (Rest.back() == ' ' || Rest.back() == '\r'))
        Rest.remove_suffix(1);
      Out.Comment = Rest;
      break;
    }
    Token T;
    if (C == '"') {
      T.Quoted = true;
      I = readQuoted(S, I + 1, Number, T.Text);
      // Escapes may make bytes of their own: the result must still be UTF-8.
      checkUtf8(T.Text, Number);
    } else {
      // A quote or "#" ends a bare word without a blank, so 7"abc"#note gives the tokens 7 and abc
      // and the comment "note".
      size_t End = I;
      while (End < S.size() && S[End] != ' ' && S[End] != '\t' && S[End] != '"' &&
             S[End] != '#' && S[End] != '\r')
        ++End;
      T.Text = S.substr(I, End - I);
      I = End;
    }
    Out.Tokens.push_back(std::move(T));
  }
  return Out;
}

} // namespace tavrc

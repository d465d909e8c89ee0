#include "setup/common/append_channels.h"

namespace areatables {

namespace {

bool isBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\v' || C == '\f'; }

// The usual decimal conversion of a piece: blanks, an optional sign, then
// digits up to the first other character. Saturates rather than overflowing;
// anything past 69 is dropped anyway.
long decimalOf(std::string_view Piece) {
  size_t I = 0;
  while (I < Piece.size() && isBlank(Piece[I]))
    ++I;
  bool Negative = false;
  if (I < Piece.size() && (Piece[I] == '+' || Piece[I] == '-'))
    Negative = Piece[I++] == '-';
  long Value = 0;
  for (; I < Piece.size() && Piece[I] >= '0' && Piece[I] <= '9'; ++I) {
    if (Value < 1000000)
      Value = Value * 10 + (Piece[I] - '0');
  }
  return Negative ? -Value : Value;
}

} // namespace

AppendChannels parseAppendChannels(std::string_view Text) {
  AppendChannels Out;
  Text = Text.substr(0, AppendChannelsBytes - 1);
  size_t Start = 0;
  while (Start <= Text.size() && Out.Count < MaxAppendChannels) {
    size_t End = Text.find_first_of(",\n", Start);
    if (End == std::string_view::npos)
      End = Text.size();
    std::string_view Piece = Text.substr(Start, End - Start);
    Start = End + 1;
    if (Piece.empty())
      continue;
    long Number = decimalOf(Piece);
    if (Number >= 1 && Number <= 69)
      Out.Channel[Out.Count++] = uint16_t(Number);
  }
  return Out;
}

} // namespace areatables

/*
 * Builds the header block of a table file, and reads or edits a finished one. The HeaderBuilder
 * calls append lines to one string in the order they are made, and finish pads a copy of it to the
 * fixed size. readHeaderNumber gets its text through findKeyValue, while rewriteCount repeats the
 * same line-start search itself and changes a counter without moving the end of the block.
 * findFreeSlot works on the characters of the index line alone.
 */
#include "vaultdb/core/table_header.h"

#include <charconv>

namespace vaultdb {

static constexpr std::string_view Crlf = "\r\n";

HeaderBuilder &HeaderBuilder::line(std::string_view Line) {
  Text.append(Line).append(Crlf);
  return *this;
}

HeaderBuilder &HeaderBuilder::fileVersion(std::string_view Version) {
  Text.append("FileVersion: ").append(Version).append(Crlf);
  return *this;
}

// Digits is a minimum width, never a cut: with 4 digits, 7 is written as a blank and "0007", and
// 12345 in full. With 0 digits, 7 follows the key directly.
HeaderBuilder &HeaderBuilder::counter(std::string_view Key, uint32_t Value, int Digits) {
  std::string Number = std::to_string(Value);
  Text.append(Key);
  if (Digits > 0) {
    Text.push_back(' ');
    if (Number.size() < size_t(Digits))
      Text.append(size_t(Digits) - Number.size(), '0');
  }
  Text.append(Number).append(Crlf);
  return *this;
}

HeaderBuilder &HeaderBuilder::text(std::string_view Key, std::string_view Value) {
  Text.append(Key).append(Value).append(Crlf);
  return *this;
}

std::string rulerTens(uint32_t Count) {
  // The '#' takes the place of ID 1 and makes the ruler a comment line. For ID 120 the tens digit
  // is 120 % 100 / 10 = 2.
  std::string Ruler = "#";
  for (uint32_t Id = 2; Id <= Count; ++Id)
    Ruler.push_back(Id % 10 == 0 ? char('0' + Id % 100 / 10) : ' ');
  return Ruler;
}

std::string rulerUnits(uint32_t Count) {
  std::string Ruler = "#";
  for (uint32_t Id = 2; Id <= Count; ++Id)
    Ruler.push_back(char('0' + Id % 10));
  return Ruler;
}

HeaderBuilder &HeaderBuilder::index(std::string_view Key, std::string_view Index) {
  uint32_t Count = uint32_t(Index.size());
  line(rulerTens(Count));
  line(rulerUnits(Count));
  line(Key);
  line(Index);
  return *this;
}

bool HeaderBuilder::finish(size_t Size, char FillChar, std::string_view LastLine, std::string &Block) const {
  // With Size 100, 60 bytes of text and a last line of 20, the tail is 22 and 18 fill characters
  // go in. An exact fit gets none; on failure Block is untouched.
  size_t Tail = Crlf.size() + LastLine.size();
  if (Text.size() + Tail > Size)
    return false;
  Block = Text;
  Block.append(Size - Tail - Text.size(), FillChar);
  Block.append(Crlf).append(LastLine);
  return true;
}

bool readHeaderNumber(std::string_view Block, std::string_view Key, HeaderNumber How,
                      size_t MaxDigits, uint32_t Max, uint32_t &Value) {
  std::string_view Text;
  if (!findKeyValue(Block, Key, Text))
    return false;
  if (How == HeaderNumber::Whole && (Text.empty() || Text.size() > MaxDigits))
    return false;
  uint64_t Number = 0;
  for (char C : Text) {
    if (C < '0' || C > '9') {
      if (How == HeaderNumber::Whole)
        return false;
      break;
    }
    // Number is no larger than Max before each step, so it cannot overflow 64 bits, however many
    // digits a Leading value has.
    Number = Number * 10 + uint64_t(C - '0');
    if (Number > Max)
      return false;
  }
  Value = uint32_t(Number);
  return true;
}

bool findKeyValue(std::string_view Block, std::string_view Key, std::string_view &Value) {
  Value = {};
  size_t At = 0;
  // A key counts only at the start of a line, so "CurrentNumTape:" is never
  // found inside a comment or another key's value.
  for (;;) {
    At = Block.find(Key, At);
    if (At == std::string_view::npos)
      return false;
    if (At == 0 || Block[At - 1] == '\n')
      break;
    ++At;
  }
  size_t From = At + Key.size();
  size_t End = Block.find(Crlf, From);
  if (End == std::string_view::npos)
    return false;
  // One blank at most is skipped. Value points into Block and is valid only as long as that text
  // is.
  if (From < End && Block[From] == ' ')
    ++From;
  Value = Block.substr(From, End - From);
  return true;
}

CountRewrite rewriteCount(std::string &Block, std::string_view Key, uint32_t Value, size_t LastLineLength) {
  size_t At = std::string_view(Block).find(Key);
  while (At != std::string::npos && At != 0 && Block[At - 1] != '\n')
    At = std::string_view(Block).find(Key, At + 1);
  if (At == std::string::npos)
    return CountRewrite::KeyMissing;
  size_t From = At + Key.size();
  size_t End = std::string_view(Block).find(Crlf, From);
  if (End == std::string::npos)
    return CountRewrite::KeyMissing;
  // Counters written with a blank after the key keep it, and keep their
  // zero-padding width when the new value fits it.
  size_t DigitsFrom = From;
  if (DigitsFrom < End && Block[DigitsFrom] == ' ')
    ++DigitsFrom;
  std::string Number = std::to_string(Value);
  // A padded "0009" rewritten to 10 becomes "0010" and the line keeps its length. Without the
  // blank, "9" becomes "10" and one fill character must go.
  size_t OldWidth = End - DigitsFrom;
  if (DigitsFrom != From && Number.size() < OldWidth)
    Number.insert(0, OldWidth - Number.size(), '0');

  size_t Size = Block.size();
  if (Size < LastLineLength + Crlf.size())
    return CountRewrite::NoRoom;
  size_t FillEnd = Size - LastLineLength - Crlf.size(); // the closing CR LF starts here
  if (FillEnd <= End)
    return CountRewrite::NoRoom;
  char FillChar = Block[FillEnd - 1];
  // Rebuilt covers the block up to its closing CR LF, which is added again at the same offset
  // later. Block is assigned at the very end, so NoRoom leaves it unchanged.
  std::string Rebuilt = Block.substr(0, DigitsFrom) + Number + Block.substr(End, FillEnd - End);
  size_t Want = FillEnd;
  if (Rebuilt.size() > Want) {
    size_t Excess = Rebuilt.size() - Want;
    // Only filler may go: the characters dropped must all be FillChar and
    // must lie after the rewritten line.
    size_t LineEnd = DigitsFrom + Number.size() + Crlf.size();
    if (Rebuilt.size() - Excess < LineEnd)
      return CountRewrite::NoRoom;
    for (size_t I = Rebuilt.size() - Excess; I < Rebuilt.size(); ++I)
      if (Rebuilt[I] != FillChar)
        return CountRewrite::NoRoom;
    Rebuilt.resize(Want);
  } else {
    Rebuilt.append(Want - Rebuilt.size(), FillChar);
  }
  Rebuilt.append(Block, FillEnd, std::string::npos);
  Block = std::move(Rebuilt);
  return CountRewrite::Done;
}

int findFreeSlot(std::string_view Index, uint32_t PrevCreate, char FreeChar) {
  // Position PrevCreate belongs to ID PrevCreate + 1. With PrevCreate 3, "##-#-" gives 4 although
  // position 2 is free too; "##-##" wraps and gives 2. A PrevCreate past the end leaves the whole
  // index to the second search.
  size_t Start = PrevCreate < Index.size() ? PrevCreate : Index.size();
  size_t At = Index.find(FreeChar, Start);
  if (At != std::string_view::npos)
    return int(At);
  At = Index.substr(0, Start).find(FreeChar);
  return At == std::string_view::npos ? -1 : int(At);
}

} // namespace vaultdb

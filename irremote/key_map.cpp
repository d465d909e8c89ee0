// Reading the key-map file, a line at a time, as the target programs' makers
// write it: "KEY:value" lines between APPMAP_BEGIN and APPMAP_END.
#include "irremote/key_map.h"

#include "platform/kernel/kernel.h"

#include <cctype>
#include <cstring>
#include <limits>

namespace irremote {
namespace {

// The cast matters where char is signed: isspace is undefined for negative values, which bytes of
// UTF-8 text above 0x7F would be.
bool isBlank(char C) { return std::isspace(static_cast<unsigned char>(C)) != 0; }

// Gives a view into the same text, empty when S is all blanks. It also takes off the line end that
// parse leaves on each line.
std::string_view trim(std::string_view S) {
  while (!S.empty() && isBlank(S.front()))
    S.remove_prefix(1);
  while (!S.empty() && isBlank(S.back()))
    S.remove_suffix(1);
  return S;
}

bool equalsNoCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size())
    return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (std::tolower(static_cast<unsigned char>(A[I])) !=
        std::tolower(static_cast<unsigned char>(B[I])))
      return false;
  return true;
}

// Copies a name into its fixed field, cut to the field without splitting a
// UTF-8 sequence.
void copyName(char (&To)[KeyMapNameBytes + 1], std::string_view From) {
  // While the first byte left out is a continuation byte, the cut moves back to the start of that
  // character. With a three-byte character at offsets 98 to 100, Length goes from 99 to 98 and the
  // character is dropped whole.
  size_t Length = std::min(From.size(), KeyMapNameBytes);
  if (Length < From.size())
    while (Length > 0 && (static_cast<unsigned char>(From[Length]) & 0xC0) == 0x80)
      --Length;
  // Clearing the whole field ends the name with a zero and removes the rest of a longer name set
  // earlier in the same block.
  std::memset(To, 0, sizeof To);
  std::memcpy(To, From.data(), Length);
}

enum class Keyword { AppName, RegisterMessage, Map, Begin, End, Version, Other };

Keyword classify(std::string_view Key) {
  static const struct {
    const char *Name;
    Keyword Word;
  } Words[] = {{"APPNAME", Keyword::AppName},   {"REGISTERMESSAGE", Keyword::RegisterMessage},
               {"MAP_M", Keyword::Map},         {"APPMAP_BEGIN", Keyword::Begin},
               {"APPMAP_END", Keyword::End},    {"VERSION", Keyword::Version}};
  for (const auto &W : Words)
    if (equalsNoCase(Key, W.Name))
      return W.Word;
  return Keyword::Other;
}

// The first match wins, so a later block of the same name is not reached. The pointer holds only
// until Blocks grows.
const AppKeyMap *findBlock(const std::vector<AppKeyMap> &Blocks, std::string_view AppName) {
  for (const AppKeyMap &Block : Blocks)
    if (equalsNoCase(Block.appName, AppName))
      return &Block;
  return nullptr;
}

} // namespace

int32_t clampedNumber(std::string_view Text) {
  size_t I = 0;
  while (I < Text.size() && isBlank(Text[I]))
    ++I;
  bool Negative = false;
  if (I < Text.size() && (Text[I] == '+' || Text[I] == '-'))
    Negative = Text[I++] == '-';
  constexpr int64_t Max = std::numeric_limits<int32_t>::max();
  constexpr int64_t Min = std::numeric_limits<int32_t>::min();
  int64_t Value = 0;
  for (; I < Text.size() && Text[I] >= '0' && Text[I] <= '9'; ++I) {
    Value = Value * 10 + (Text[I] - '0');
    // Capping after each digit keeps Value far from overflowing 64 bits, however many digits
    // follow. The cap is one above Max because the negative range reaches one further:
    // "2147483648" gives 2147483647, while "-2147483648" is kept exactly. Text without digits
    // gives 0.
    if (Value > Max + 1)
      Value = Max + 1; // enough to saturate either way
  }
  if (Negative)
    return static_cast<int32_t>(std::max(-Value, Min));
  return static_cast<int32_t>(std::min(Value, Max));
}

// "d-14" gives column 3 and row 13. Column and Row are written only on success, and both then lie
// within the bounds of AppKeyMap::cells, which the callers index without a further check.
bool parseCellName(std::string_view Name, int &Column, int &Row) {
  const size_t Hyphen = Name.find('-');
  if (Hyphen == std::string_view::npos)
    return false;
  const std::string_view ColumnText = trim(Name.substr(0, Hyphen));
  if (ColumnText.size() != 1)
    return false;
  const char C = static_cast<char>(std::toupper(static_cast<unsigned char>(ColumnText[0])));
  if (C < 'A' || C > 'D')
    return false;
  const int32_t Number = clampedNumber(Name.substr(Hyphen + 1));
  if (Number < 1 || Number > KeyMapRows)
    return false;
  Column = C - 'A';
  Row = Number - 1;
  return true;
}

void KeyMapList::parse(std::string_view Text) {
  // Lines are taken as a line reader with a 1,024-byte buffer takes them: a
  // longer line arrives as several.
  while (!Text.empty()) {
    // Each pass takes at least one byte, so the loop ends. InBlock outlives the call: a block left
    // open at the end of one text goes on in the next.
    size_t Length = std::min(Text.size(), KeyMapLineBytes);
    const size_t Newline = Text.substr(0, Length).find('\n');
    if (Newline != std::string_view::npos)
      Length = Newline + 1;
    parseLine(Text.substr(0, Length));
    Text.remove_prefix(Length);
  }
}

void KeyMapList::parseLine(std::string_view Line) {
  // The line ends at a zero byte, as a C string would.
  Line = Line.substr(0, std::min(Line.size(), Line.find('\0')));
  // A comment needs its '#' in the first column; an indented one is read like any other line.
  if (Line.empty() || Line[0] == '#' || Line[0] == '\n')
    return;
  const size_t Colon = Line.find(':');
  if (Colon == std::string_view::npos)
    return;
  const Keyword Word = classify(trim(Line.substr(0, Colon)));
  const std::string_view Value = Line.substr(Colon + 1);
  switch (Word) {
  case Keyword::Begin:
    // A second begin inside an open block is ignored, and the lines after it still fill the same
    // block.
    if (!InBlock) {
      Blocks.emplace_back();
      InBlock = true;
    }
    return;
  case Keyword::End:
    InBlock = false;
    return;
  case Keyword::Version:
  case Keyword::Other:
    return;
  default:
    break;
  }
  // InBlock is set only after a block was added, so Blocks.back() below has an element to return.
  if (!InBlock)
    return;
  AppKeyMap &Block = Blocks.back();
  if (Word == Keyword::AppName) {
    copyName(Block.appName, trim(Value));
    return;
  }
  if (Word == Keyword::RegisterMessage) {
    copyName(Block.registerMessage, trim(Value));
    return;
  }
  // "MAP_M:A-3,100,7" sets cells[0][2] to 100 and 7. The commas and the cell name are checked
  // before anything is stored, so a line that fails leaves the block as it was; a later line for
  // the same cell replaces the earlier one.
  const size_t Comma1 = Value.find(',');
  if (Comma1 == std::string_view::npos)
    return;
  const size_t Comma2 = Value.find(',', Comma1 + 1);
  if (Comma2 == std::string_view::npos)
    return;
  int Column = 0, Row = 0;
  if (!parseCellName(Value.substr(0, Comma1), Column, Row))
    return;
  Block.cells[Column][Row][0] = clampedNumber(Value.substr(Comma1 + 1, Comma2 - Comma1 - 1));
  Block.cells[Column][Row][1] = clampedNumber(Value.substr(Comma2 + 1));
}

bool KeyMapList::load() {
  HKEY Key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane Corporation\\Tavisk", 0, KEY_READ,
                    &Key) != ERROR_SUCCESS)
    return false;
  char Folder[260] = {};
  // One byte less than the zeroed buffer, so Folder stays terminated even if the registry holds
  // the string without its final zero.
  DWORD Size = sizeof Folder - 1;
  DWORD Type = 0;
  const LONG Read = RegQueryValueExA(Key, "INSTALLEDPATH", nullptr, &Type,
                                     reinterpret_cast<BYTE *>(Folder), &Size);
  RegCloseKey(Key);
  if (Read != ERROR_SUCCESS || Type != REG_SZ)
    return false;
  const std::string Path = std::string(Folder) + "\\remo_map.dll";
  HANDLE File = CreateFileA(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return false;
  std::string Text;
  char Chunk[4096];
  DWORD Got = 0;
  // A successful read of 0 bytes is the end of the file. A failed read also ends the loop, and
  // what was read by then is parsed.
  while (ReadFile(File, Chunk, sizeof Chunk, &Got, nullptr) && Got > 0)
    Text.append(Chunk, Got);
  CloseHandle(File);
  // The blocks are appended, so after a second load lookups still find the first copy. The result
  // says that the file was opened, not that it held any block.
  parse(Text);
  return true;
}

bool KeyMapList::findAppMessage(std::string_view AppName, std::string &Message) const {
  const AppKeyMap *Block = findBlock(Blocks, AppName);
  if (!Block)
    return false;
  // A block without a REGISTERMESSAGE line still counts as found and gives an empty Message.
  Message = Block->registerMessage;
  return true;
}

bool KeyMapList::findKeyCell(std::string_view AppName, std::string_view Cell, int32_t &First,
                             int32_t &Second) const {
  const AppKeyMap *Block = findBlock(Blocks, AppName);
  int Column = 0, Row = 0;
  if (!Block || !parseCellName(Cell, Column, Row))
    return false;
  First = Block->cells[Column][Row][0];
  Second = Block->cells[Column][Row][1];
  // A cell of two zeros, the state of one no line has set, counts as not found, though First and
  // Second have been written by then.
  return First != 0 || Second != 0;
}

} // namespace irremote

#include "lookup/chandb/channel_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace chandb {

namespace {

// The pieces of File as a line reader with a 1024-byte buffer sees them: each
// ends at a line feed or after LinePieceChars characters.
template <class Fn> void forEachPiece(std::string_view File, Fn Piece) {
  while (!File.empty()) {
    size_t End = File.find('\n');
    size_t Len = End == std::string_view::npos ? File.size() : End + 1;
    Len = std::min(Len, LinePieceChars);
    std::string_view Line = File.substr(0, Len);
    File.remove_prefix(Len);
    if (!Line.empty() && Line.back() == '\n')
      Line.remove_suffix(1);
    if (!Line.empty() && Line.back() == '\r')
      Line.remove_suffix(1);
    if (!Piece(Line))
      return;
  }
}

uint16_t number16(std::string_view Field) {
  std::string Text(Field);
  return static_cast<uint16_t>(std::strtol(Text.c_str(), nullptr, 10));
}

// Splits off the text up to the next ',' (or the whole rest).
std::string_view nextField(std::string_view &Rest, bool *HadComma) {
  size_t Comma = Rest.find(',');
  *HadComma = Comma != std::string_view::npos;
  std::string_view Field = Rest.substr(0, Comma);
  Rest.remove_prefix(*HadComma ? Comma + 1 : Rest.size());
  return Field;
}

// A channel line, or false when it ends before its caption.
bool parseChannelLine(std::string_view Line, bool Version2, ChannelEntry *Out) {
  ChannelEntry E;
  uint16_t *const Numbers2[] = {&E.Button, &E.Functions, &E.Field3, &E.Band, &E.Channel};
  uint16_t *const Numbers1[] = {&E.Button, &E.Field3, &E.Band, &E.Channel};
  uint16_t *const *Numbers = Version2 ? Numbers2 : Numbers1;
  size_t NumberCount = Version2 ? 5 : 4;
  if (!Version2)
    E.Functions = 3;

  std::string_view Rest = Line;
  bool HadComma = false;
  for (size_t I = 0; I < NumberCount; ++I) {
    std::string_view Field = nextField(Rest, &HadComma);
    if (!HadComma)
      return false; // the line ends before the caption
    *Numbers[I] = number16(Field);
  }
  E.Caption = std::string(nextField(Rest, &HadComma));
  // Caption 2 runs to the end of the line, commas included.
  if (HadComma)
    E.Caption2 = std::string(Rest);
  *Out = std::move(E);
  return true;
}

} // namespace

ChandbResult ChannelTable::parse(std::string_view File) {
  Entries.clear();
  Counters.fill(0);
  VersionLine = false;
  ChandbResult Result = 0;
  forEachPiece(File, [&](std::string_view Line) {
    if (!Line.empty() && Line.front() == '#') {
      int Version;
      std::string Text(Line);
      if (std::sscanf(Text.c_str(), "# version: %d", &Version) != 1)
        return true; // a comment
      if (Version != 2) {
        Result = CHANDB_E_READ;
        return false;
      }
      VersionLine = true;
      return true;
    }
    ChannelEntry E;
    if (!parseChannelLine(Line, VersionLine, &E))
      return true;
    add(std::move(E));
    return Entries.size() < CHANDB_MAX_CHANNELS;
  });
  return Result;
}

std::string ChannelTable::format(std::string_view Comment) const {
  std::string Text = "# version: 2\r\n";
  // The comment is written as it stands, in the file's CR LF form.
  for (char C : Comment) {
    if (C == '\n' && (Text.empty() || Text.back() != '\r'))
      Text += '\r';
    Text += C;
  }
  // Without a line end the first channel would join the comment line.
  if (!Comment.empty() && Comment.back() != '\n')
    Text += "\r\n";
  size_t Count = std::min(Entries.size(), size_t(CHANDB_MAX_CHANNELS));
  for (size_t I = 0; I < Count; ++I) {
    const ChannelEntry &E = Entries[I];
    Text += std::to_string(E.Button) + ',' + std::to_string(E.Functions) + ',' +
            std::to_string(E.Field3) + ',' + std::to_string(E.Band) + ',' +
            std::to_string(E.Channel) + ',' + E.Caption + ',' + E.Caption2 + "\r\n";
  }
  return Text;
}

void ChannelTable::count(const ChannelEntry &Entry, int Step) {
  for (size_t K = 0; K < FunctionCount; ++K) {
    if (Entry.Functions & (1u << K))
      Counters[K] += Step;
  }
}

void ChannelTable::add(ChannelEntry Entry) {
  count(Entry, +1);
  Entries.push_back(std::move(Entry));
}

void ChannelTable::insert(size_t Index, ChannelEntry Entry) {
  count(Entry, +1);
  Entries.insert(Entries.begin() + static_cast<ptrdiff_t>(Index), std::move(Entry));
}

void ChannelTable::replace(size_t Index, ChannelEntry Entry) {
  count(Entries[Index], -1);
  count(Entry, +1);
  Entries[Index] = std::move(Entry);
}

void ChannelTable::remove(size_t Index) {
  count(Entries[Index], -1);
  Entries.erase(Entries.begin() + static_cast<ptrdiff_t>(Index));
}

int ChannelTable::funcOnSize(uint16_t Mask) const {
  int Value = 0;
  for (size_t K = 0; K < FunctionCount; ++K) {
    if (!(Mask & (1u << K)))
      continue;
    if (Value <= 0 || Counters[K] < Value)
      Value = Counters[K];
  }
  return Value;
}

static std::string boundedText(const char (&Text)[CHANDB_CAPTION_SIZE]) {
  return std::string(Text, strnlen(Text, CHANDB_CAPTION_SIZE - 1));
}

bool entryFromRecord(const ChandbChannel &Record, ChannelEntry *Out) {
  ChannelEntry E;
  E.Button = Record.Button;
  E.Functions = Record.Functions;
  E.Field3 = Record.Field3;
  E.Band = Record.Band;
  E.Channel = Record.Channel;
  E.Caption = boundedText(Record.Caption);
  E.Caption2 = boundedText(Record.Caption2);
  // The file separates fields by ',' and entries by line ends; caption 2 is
  // the last field and may hold commas.
  if (E.Caption.find_first_of(",\r\n") != std::string::npos ||
      E.Caption2.find_first_of("\r\n") != std::string::npos)
    return false;
  *Out = std::move(E);
  return true;
}

void recordFromEntry(const ChannelEntry &Entry, ChandbChannel *Out) {
  Out->Version = CHANDB_RECORD_VERSION;
  Out->Reserved = 0;
  Out->Field3 = Entry.Field3;
  Out->Band = Entry.Band;
  Out->Channel = Entry.Channel;
  Out->Functions = Entry.Functions;
  Out->Button = Entry.Button;
  std::snprintf(Out->Caption, sizeof Out->Caption, "%s", Entry.Caption.c_str());
  std::snprintf(Out->Caption2, sizeof Out->Caption2, "%s", Entry.Caption2.c_str());
}

} // namespace chandb

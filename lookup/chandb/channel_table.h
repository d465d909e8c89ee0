// The channel table in memory and its text form, CHANNEL.SDB.
//
// The file is a list of lines. "# version: 2" marks the seven-field form
//   button,functions,field3,band,channel,caption,caption2
// and a file without a version line has the older six-field form without
// functions (taken as 3). Other lines beginning with '#' are comments.
#pragma once

#include "lookup/chandb/chandb.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace chandb {

struct ChannelEntry {
  uint16_t Button = 0;
  uint16_t Functions = 0;
  uint16_t Field3 = 0;
  uint16_t Band = 0;
  uint16_t Channel = 0;
  std::string Caption;
  std::string Caption2;
};

constexpr size_t FunctionCount = 16;
// Lines are read in pieces of at most this many characters; the rest of a
// longer line is read as a line of its own.
constexpr size_t LinePieceChars = 1023;

class ChannelTable {
public:
  // Replaces the entries with those of File (the whole file's text):
  // 0, or CHANDB_E_READ for a version other than 2. At most
  // CHANDB_MAX_CHANNELS channel lines are taken.
  ChandbResult parse(std::string_view File);
  // The file's text: the version line, Comment (as it stands, followed by a
  // line end when it lacks one) and the first CHANDB_MAX_CHANNELS entries,
  // every line ended by CR LF.
  std::string format(std::string_view Comment) const;

  size_t size() const { return Entries.size(); }
  const ChannelEntry &at(size_t Index) const { return Entries[Index]; }
  bool hadVersionLine() const { return VersionLine; }

  void add(ChannelEntry Entry);
  void insert(size_t Index, ChannelEntry Entry);
  void replace(size_t Index, ChannelEntry Entry);
  void remove(size_t Index);

  // Per-function count of a mask: walking the mask's functions upwards, the
  // smallest counter, where leading functions without entries are passed
  // over.
  int funcOnSize(uint16_t Mask) const;
  int counter(size_t Function) const { return Counters[Function]; }

private:
  void count(const ChannelEntry &Entry, int Step);

  std::vector<ChannelEntry> Entries;
  std::array<int, FunctionCount> Counters{};
  bool VersionLine = false;
};

// Record <-> entry. A caption that could not be read back from the file
// (',' in the caption, CR or LF in either text) is refused: false.
bool entryFromRecord(const ChandbChannel &Record, ChannelEntry *Out);
void recordFromEntry(const ChannelEntry &Entry, ChandbChannel *Out);

} // namespace chandb

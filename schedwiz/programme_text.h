// The programme information file (".tvpi"): a header of "key: value" lines,
// an empty line and a body, as a programme guide hands one programme to the
// recording software. The text is outside input: every field is cut to
// what the database can hold, and nothing in it is used as a path.
#pragma once

#include "schedwiz/wiz_time.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace schedwiz {

// At most this many bytes of a file are read.
inline constexpr size_t ProgrammeFileLimit = 8192;
// Texts taken from a file are cut to this many bytes (never inside a
// UTF-8 sequence), as the tape's name and source caption are.
inline constexpr size_t ProgrammeFieldLimit = 255;

enum ProgrammeResult : int {
  ProgrammeValid = 0,
  ProgrammeNotInfo = -1,     // version, station, start or end missing
  ProgrammeBadTime = -2,     // a time that cannot be read
  ProgrammeBadLength = -3,   // not 1 to 720 minutes
  ProgrammeReportsError = -4 // the file has an "Error" key
};

struct ProgrammeInfo {
  WizTime Start, End; // an hour of 24 to 29 in Start stays as written
  int32_t LengthSeconds = 0;
  std::string Memo, Title, Station, BroadcastType;
  uint16_t Version = 0;
  uint16_t ChannelNumber = 0;
  // The "channel" key's number in any version (ChannelNumber keeps it only
  // from version 2 on); -1 when the file has none.
  int ChannelKey = -1;
  bool ContentTypeRecognised = false;
};

// What readers of the format may read differently. The wizard converts
// full-width forms and date words only in a Japanese setting and takes
// programmes of up to 720 minutes; the player converts them everywhere and
// takes up to 1,440.
struct ProgrammeRules {
  bool Japan = false;
  int MaxMinutes = 720;
};

// A parse's outcome before each reader turns it into its own result codes.
enum class ProgrammeFault { None, MissingKey, BadTime, BadLength, ReportsError };

// The one parser of the format: the text (UTF-8) read under Rules. Today
// gives the date parts the file leaves out.
ProgrammeFault ParseProgramme(std::string_view Text, const ProgrammeRules &Rules, const WizTime &Today,
                              ProgrammeInfo &Out);

// Key codes: 1 to 17 for the table's keys, -1 for "Error", 0 for any other.
int KeyCode(std::string_view Key);
// The leading number of a value after the replacements of dates (Japanese
// date words, month names); 0 when it has no digits.
int ToNumber(std::string_view Value, bool Japan);
// Hour and minute of "hh:mm" (hour below 30, minute below 60); false when
// there is no colon or a part is out of range.
bool ToTime(std::string_view Value, bool Japan, int &Hour, int &Minute);

// The wizard's reading of a file's text (UTF-8): ParseProgramme under the
// wizard's rules, with the wizard's result codes.
int ParseProgrammeText(std::string_view Text, bool Japan, const WizTime &Today, ProgrammeInfo &Out);

// Text cut to at most Limit bytes without splitting a UTF-8 sequence.
std::string cutUtf8(std::string_view Text, size_t Limit);

} // namespace schedwiz

// The player's reading of a programme information file (".tvpi") into a
// timer recording. The format and its parser are the reservation wizard's;
// the player reads it with its own rules: full-width forms and date words
// are converted in every setting, a programme may last up to 1,440 minutes
// (the timer recording dialog then cuts it to 720), times are placed in
// local time at once (a start of 25:00 is one o'clock of the next day), and
// failures carry the player's own result codes.
#pragma once

#include "roamview/sheet/reserve_record.h"
#include "schedwiz/wiz_time.h"

#include "platform/kernel/kernel.h"

#include <string>
#include <string_view>

namespace roamview::sheet {

enum ProgramInfoResult : int {
  ProgramInfoOk = 0,
  ProgramInfoMissingKey = -2,   // version, station, start or end missing
  ProgramInfoBadLength = -3,    // not 1 to 1,440 minutes
  ProgramInfoBadTime = -4,      // a start or end that cannot be read or placed
  ProgramInfoReportsError = -10 // the file has an "Error" key
};

inline constexpr int ProgramInfoMaxMinutes = 1440;
// The result of ImportProgramInfo for a file that cannot be opened.
inline constexpr int ProgramInfoUnreadable = 1;

// Fills Record from a file's text (UTF-8). Language decides the channel's
// form: on a US English system a channel number in the file gives
// "Ch%2d " before the station, otherwise five blanks do. RecMode is the
// profile's recording mode. On failure Record is left as it was.
int ParseProgramInfo(std::string_view Text, LANGID Language, uint32_t RecMode, const schedwiz::WizTime &Today,
                     ReserveRecord &Record);

// The whole import from a suite path (tried again with ".tvpi" appended
// when no file has that path): at most the first 8,192 bytes, read as
// Shift-JIS on a Japanese system when they are not UTF-8. An empty path
// imports nothing and succeeds. 0, ProgramInfoUnreadable or a parse result.
int ImportProgramInfo(const std::string &Path, LANGID Language, uint32_t RecMode, ReserveRecord &Record);

} // namespace roamview::sheet

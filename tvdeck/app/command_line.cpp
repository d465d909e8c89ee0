/*
 * Turns the process's command line into the messages that carry a viewer command. processArguments
 * drops the program's name, splitCommandLine cuts the rest into words and numbers, and commandCode
 * maps the first word to a message number. secondInstancePosts works at the receiving end, where
 * that number becomes posts for the view.
 */
#include "tvdeck/app/command_line.h"

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

#include <cstdlib>
#include <strings.h>

namespace tvdeck {

namespace {

bool blank(char C) { return C == ' ' || C == '\t'; }

// Removes the first word and the blanks around it from Rest, so calls can be chained: "play 12 90"
// yields "play" and leaves "12 90". Empty or blank text yields an empty word.
std::string takeWord(std::string &Rest) {
  size_t Start = 0;
  while (Start < Rest.size() && blank(Rest[Start]))
    ++Start;
  size_t End = Start;
  while (End < Rest.size() && !blank(Rest[End]))
    ++End;
  std::string Word = Rest.substr(Start, End - Start);
  while (End < Rest.size() && blank(Rest[End]))
    ++End;
  Rest.erase(0, End);
  return Word;
}

// A decimal number as the C runtime reads one: leading digits, 0 without any.
DWORD decimal(const std::string &Word) { return DWORD(std::strtoul(Word.c_str(), nullptr, 10)); }

} // namespace

CommandWords splitCommandLine(const std::string &Arguments) {
  CommandWords Split;
  std::string Rest = Arguments;
  Split.Words[0] = takeWord(Rest);
  Split.Words[1] = takeWord(Rest);
  Split.Words[2] = Rest;
  Split.TapeID = decimal(Split.Words[1]);
  // The third part may hold several words, but strtoul stops at the first character that is no
  // digit, so "90 x" gives 90.
  Split.StartPosition = Split.Words[2].empty() ? 0 : decimal(Split.Words[2]);
  return Split;
}

UINT commandCode(const std::string &Word) {
  const char *W = Word.c_str();
  if (::strcasecmp(W, "play") == 0)
    return WM_PLAY_TAPE;
  if (::strcasecmp(W, "rec") == 0)
    return WM_REC_TAPE;
  if (::strcasecmp(W, "repeat") == 0)
    return WM_REPEAT_TAPE;
  if (::strcasecmp(W, "tapeout") == 0)
    return WM_TAPEOUT_TAPE;
  return 0;
}

// The program's name comes first, quoted when it holds blanks.
std::string processArguments() {
  std::string Line = GetCommandLine();
  size_t At = 0;
  while (At < Line.size() && blank(Line[At]))
    ++At;
  if (At < Line.size() && Line[At] == '"') {
    const size_t Close = Line.find('"', At + 1);
    // An unclosed quote makes the whole line the program's name and leaves no arguments.
    At = Close == std::string::npos ? Line.size() : Close + 1;
  } else {
    while (At < Line.size() && !blank(Line[At]))
      ++At;
  }
  return Line.substr(At);
}

std::vector<ViewPost> secondInstancePosts(WPARAM Command, DWORD TapeID, DWORD Offset) {
  const ViewPost Play{WM_PLAY_TAPE, WPARAM(TapeID), LPARAM(Offset)};
  if (Command == WM_PLAY_TAPE)
    return {Play};
  if (Command == WM_REPEAT_TAPE)
    return {Play, ViewPost{WM_COMMAND, ID_REPEAT_PLAY, 0}};
  return {};
}

} // namespace tvdeck

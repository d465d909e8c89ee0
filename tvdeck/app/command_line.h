// The viewer's command line: "play", "rec", "repeat" or "tapeout", a tape
// ID and, for play, a start position. A second viewer hands it to the
// running one; the first reads the tape and the position itself.
#pragma once

#include "platform/kernel/types.h"

#include <string>
#include <vector>

namespace tvdeck {

// The private messages of a forwarded command.
inline constexpr UINT WM_SECOND_INSTANCE_COMMAND = 0x464;
inline constexpr UINT WM_PLAY_TAPE = 0x465;
inline constexpr UINT WM_REC_TAPE = 0x466;
inline constexpr UINT WM_REPEAT_TAPE = 0x467;
inline constexpr UINT WM_TAPEOUT_TAPE = 0x468;

struct CommandWords {
  std::string Words[3];
  DWORD TapeID = 0;        // word 2 as a decimal number, 0 when absent or not a number
  DWORD StartPosition = 0; // word 3 likewise
};

// Splits the text after the program's name at blanks into its first three
// words; the third takes whatever is left.
CommandWords splitCommandLine(const std::string &Arguments);
// 0x465 to 0x468 for play, rec, repeat and tapeout (any case), else 0.
UINT commandCode(const std::string &Word);
// The command line of this process without the program's name.
std::string processArguments();

// The view's command that plays the tape it was just given over and over.
inline constexpr UINT ID_REPEAT_PLAY = 0x8012;

// A message the running viewer's frame posts its view for a forwarded
// command (WM_COMMAND with the command's id in W for a command).
struct ViewPost {
  UINT Message;
  WPARAM W;
  LPARAM L;
  bool operator==(const ViewPost &) const = default;
};
// Play posts the tape and its start offset; repeat the same and then the
// repeat command, in that order; rec, tapeout and anything else nothing.
std::vector<ViewPost> secondInstancePosts(WPARAM Command, DWORD TapeID, DWORD Offset);

} // namespace tvdeck

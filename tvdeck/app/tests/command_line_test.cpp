// The viewer's command line as a second start hands it on.
#include "tvdeck/app/command_line.h"

#include "platform/user/user.h"

#include <gtest/gtest.h>

namespace {

using namespace tvdeck;

TEST(CommandLine, WordsTapeAndStartPosition) {
  struct Case {
    const char *Line;
    const char *First;
    UINT Code;
    DWORD Tape, Start;
  } Cases[] = {
      {"play 12 3000", "play", WM_PLAY_TAPE, 12, 3000},
      {"   PLAY   12  ", "PLAY", WM_PLAY_TAPE, 12, 0},
      {"play 12", "play", WM_PLAY_TAPE, 12, 0},
      {"play", "play", WM_PLAY_TAPE, 0, 0},
      {"play 0", "play", WM_PLAY_TAPE, 0, 0},
      {"play abc 5", "play", WM_PLAY_TAPE, 0, 5},
      {"show 12", "show", 0, 12, 0},
      {"rec 7", "rec", WM_REC_TAPE, 7, 0},
      {"Repeat 5", "Repeat", WM_REPEAT_TAPE, 5, 0},
      {"tapeout 9 1 2", "tapeout", WM_TAPEOUT_TAPE, 9, 1},
      {"", "", 0, 0, 0},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Line);
    const CommandWords Split = splitCommandLine(C.Line);
    EXPECT_EQ(Split.Words[0], C.First);
    EXPECT_EQ(commandCode(Split.Words[0]), C.Code);
    EXPECT_EQ(Split.TapeID, C.Tape);
    EXPECT_EQ(Split.StartPosition, C.Start);
  }
  // The third word takes the rest of the line.
  EXPECT_EQ(splitCommandLine("play 12 3000 more words").Words[2], "3000 more words");
}

// What the running viewer's frame posts its view for each forwarded
// command: repeat's tape goes before the repeat command.
TEST(SecondInstance, PlayAndRepeatPostTheTapeRepeatThenItsCommandTheRestNothing) {
  using Posts = std::vector<ViewPost>;
  EXPECT_EQ(secondInstancePosts(WM_PLAY_TAPE, 12, 3000), (Posts{{WM_PLAY_TAPE, 12, 3000}}));
  EXPECT_EQ(secondInstancePosts(WM_REPEAT_TAPE, 12, 0), (Posts{{WM_PLAY_TAPE, 12, 0}, {WM_COMMAND, 0x8012, 0}}));
  for (const WPARAM Other : {WPARAM(WM_REC_TAPE), WPARAM(WM_TAPEOUT_TAPE), WPARAM(0), WPARAM(0x469)})
    EXPECT_TRUE(secondInstancePosts(Other, 12, 5).empty()) << Other;
}

} // namespace

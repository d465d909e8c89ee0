// The feedback window's state machine, layout and fade rule.
#include "irremote/feedback_model.h"
#include "irremote/feedback_settings.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

namespace {

using namespace irremote;

// Runs the animation until the transition ends; the number of ticks.
int settle(FeedbackModel &M) {
  int Ticks = 0;
  // The limit of 100 turns a transition that never ends into a wrong tick count instead of a hang.
  // The longest run expected in these tests is 10 ticks.
  while (M.busy() && Ticks < 100) {
    M.tick();
    ++Ticks;
  }
  return Ticks;
}

// Opens the menu in two settled steps, since the model takes state 2 only from a finished
// indicator. The row flags are set first, and the bar starts on row 0 because the current target
// is still 0.
FeedbackModel openMenu(bool Jukebox, bool Media) {
  FeedbackModel M;
  M.JukeboxRow = Jukebox;
  M.MediaRow = Media;
  M.requestDisplay(1);
  settle(M);
  M.requestDisplay(2);
  settle(M);
  return M;
}

TEST(FeedbackModelLayout, CornersOfTheWorkArea) {
  FeedbackModel M;
  M.JukeboxRow = M.MediaRow = true;
  EXPECT_EQ(M.menuHeight(), 251);
  struct Case {
    int Position;
    FeedbackRect Want;
  };
  // In a work area of 1024 by 738 the right-hand X is 707, which leaves 2 pixels beside a width of
  // 315, and the lower Y is 738 - 251 - 10 = 477. Position 9 is no known corner and falls back to
  // the placement of 1.
  const Case Cases[] = {{0, {10, 10, 315, 251}},
                        {1, {707, 10, 315, 251}},
                        {2, {10, 477, 315, 251}},
                        {3, {707, 477, 315, 251}},
                        {9, {707, 10, 315, 251}}};
  for (const Case &C : Cases) {
    M.Position = C.Position;
    EXPECT_EQ(M.windowRect(1024, 738), C.Want) << C.Position;
  }
  // Neither media row: two rows less, the status line two rows higher.
  FeedbackModel Short;
  // Each hidden row takes its 38 pixels with it, so the height drops to 175 and the status line to
  // 145. Row 4 keeps its number but moves up to the third place.
  EXPECT_EQ(Short.menuHeight(), 251 - 2 * 38);
  EXPECT_EQ(Short.statusTop(), 221 - 2 * 38);
  EXPECT_EQ(Short.rowTop(4), 96);
  // Large font: the other set of constants.
  M.FontSize = 1;
  // M still shows all its rows, so the sum holds five rows of 44 and the four gaps of 4 between
  // them: 315 in total.
  EXPECT_EQ(M.menuHeight(), 43 + 5 * 44 + 4 * 4 + 15 + 15 + 6);
  EXPECT_EQ(M.rowTop(4), 213);
}

TEST(FeedbackModelStates, AppearExpandCollapseDisappearWithTheirSteps) {
  FeedbackModel M;
  EXPECT_FALSE(M.requestDisplay(2)); // the menu only from the indicator
  EXPECT_FALSE(M.requestDisplay(0));
  ASSERT_TRUE(M.requestDisplay(1));
  EXPECT_EQ(settle(M), 5); // opacity by 20
  EXPECT_EQ(M.displayState(), 1);
  EXPECT_EQ(M.opacity(), 100);
  M.setCurrentTarget(1);
  ASSERT_TRUE(M.requestDisplay(2));
  // The bar is put on the current target as soon as the request is accepted, before the first
  // tick.
  EXPECT_EQ(M.selectedRow(), 1);
  EXPECT_EQ(settle(M), 5 + 4); // expansion by 20, reveal by 25
  EXPECT_EQ(M.displayState(), 2);
  ASSERT_TRUE(M.requestDisplay(1));
  // Collapsing has no counterpart to the reveal, so it takes 5 ticks where opening took 9.
  EXPECT_EQ(settle(M), 5);
  EXPECT_EQ(M.displayState(), 1);
  ASSERT_TRUE(M.requestDisplay(0));
  EXPECT_EQ(settle(M), 5);
  EXPECT_EQ(M.displayState(), 0);
}

TEST(FeedbackModelStates, WithoutAnimationEveryTransitionTakesOneTick) {
  FeedbackModel M;
  M.Animate = false;
  M.requestDisplay(1);
  EXPECT_EQ(settle(M), 1);
  M.requestDisplay(2);
  EXPECT_EQ(settle(M), 1);
  M.moveSelectionDown();
  EXPECT_EQ(settle(M), 1);
  M.confirmRowAction();
  EXPECT_EQ(settle(M), 1 + 1); // the blink, then the collapse
}

// A request made while busy is refused with false and not queued. Callers have to settle the model
// first or lose the request.
TEST(FeedbackModelStates, RequestsDuringATransitionAreDropped) {
  FeedbackModel M = openMenu(true, true);
  ASSERT_TRUE(M.moveSelectionDown());
  // One tick of the four leaves the move half done, so each call below meets a busy model.
  M.tick();
  EXPECT_FALSE(M.moveSelectionDown());
  EXPECT_FALSE(M.moveSelectionUp());
  EXPECT_FALSE(M.requestDisplay(1));
  EXPECT_FALSE(M.setCurrentTarget(3));
  EXPECT_FALSE(M.setStatusText(StatusNotAvailable));
  EXPECT_FALSE(M.cancelMenu());
  settle(M);
  EXPECT_EQ(M.selectedRow(), 1); // one move, not three
  EXPECT_EQ(M.currentTarget(), 0);
  EXPECT_EQ(M.displayState(), 2);
}

TEST(FeedbackModelSelection, MovesWrapAndSkipHiddenRows) {
  struct Case {
    bool Jukebox, Media;
    int From;
    bool Up;
    int To;
  };
  // Jukebox governs row 2 and Media row 3. With both hidden, down from 1 lands on 4; with Media
  // alone hidden, up from 4 lands on 2.
  const Case Cases[] = {
      {true, true, 0, true, 4},   {true, true, 4, false, 0},  {true, true, 1, false, 2},
      {true, true, 4, true, 3},   {false, false, 1, false, 4}, {false, false, 4, true, 1},
      {true, false, 2, false, 4}, {true, false, 4, true, 2},  {false, true, 1, false, 3},
      {false, true, 3, true, 1},  {false, false, 0, true, 4}, {false, false, 4, false, 0},
  };
  for (const Case &C : Cases) {
    FeedbackModel M = openMenu(C.Jukebox, C.Media);
    // Walk the bar to From through the rows shown.
    for (int I = 0; M.selectedRow() != C.From && I < 5; ++I) {
      M.moveSelectionDown();
      settle(M);
    }
    ASSERT_EQ(M.selectedRow(), C.From);
    ASSERT_TRUE(C.Up ? M.moveSelectionUp() : M.moveSelectionDown());
    // The flag has to be read before settling, because it is true only while the bar travels
    // between rows 0 and 4 across the edge. Moving past hidden rows does not set it.
    EXPECT_EQ(M.wrapping(), (C.Up && C.From == 0) || (!C.Up && C.From == 4));
    EXPECT_EQ(settle(M), 4);
    EXPECT_EQ(M.selectedRow(), C.To) << C.Jukebox << C.Media << " from " << C.From << (C.Up ? " up" : " down");
    EXPECT_FALSE(M.wrapping());
  }
}

TEST(FeedbackModelSelection, SelectRowOfAHiddenRowDoesNothing) {
  FeedbackModel M = openMenu(false, true);
  // The bar is never on a hidden row by moves; a stale selection is refused.
  M.setCurrentTarget(2);
  M.cancelMenu();
  settle(M);
  M.requestDisplay(2);
  settle(M);
  ASSERT_EQ(M.selectedRow(), 2);
  EXPECT_FALSE(M.selectRow());
  // Moving still works from a hidden row: the next shown row below 2 is 3.
  M.moveSelectionDown();
  settle(M);
  ASSERT_EQ(M.selectedRow(), 3);
  EXPECT_TRUE(M.selectRow());
  // The new target is stored when the row is selected, not when the blink ends.
  EXPECT_EQ(M.currentTarget(), 3);
  EXPECT_EQ(settle(M), 5 + 5); // the blink, then the collapse
  EXPECT_EQ(M.displayState(), 1);
}

TEST(FeedbackModelSelection, ConfirmMovesToTheNextRunningProgram) {
  FeedbackModel M = openMenu(true, true);
  // The entries are indexed by target number. Confirming row 0 passes over 0 itself and the idle 1
  // and 2, and settles on 3.
  M.Running = {true, false, false, true};
  ASSERT_TRUE(M.confirmRowAction()); // row 0: the viewer is being closed
  settle(M);
  EXPECT_EQ(M.currentTarget(), 3);
  // Nothing else runs: the target stays.
  M.requestDisplay(2);
  settle(M);
  // The menu reopened on target 3. No other entry is true, so the search finds no successor and
  // leaves 3 in place.
  M.Running = {false, false, false, true};
  M.confirmRowAction();
  settle(M);
  EXPECT_EQ(M.currentTarget(), 3);
}

TEST(FeedbackModelFade, UntouchedMenuCollapsesAfterSixteenTicksAndFadesOneLater) {
  FeedbackModel M = openMenu(true, true);
  M.setStatusText(StatusNotAvailable);
  FeedbackFade Fade;
  int Tick = 0;
  // A true result asks for the timer to go on. The first 15 ticks only count, and the menu stays
  // open through all of them.
  for (; Tick < 15; ++Tick) {
    ASSERT_TRUE(Fade.tick(&M));
    EXPECT_EQ(M.displayState(), 2);
  }
  // With no LoadText set, the model gives the text's number in digits.
  EXPECT_EQ(M.statusText(), "8068");
  EXPECT_TRUE(Fade.tick(&M)); // the 16th: 48 s
  settle(M);
  EXPECT_EQ(M.displayState(), 1);
  EXPECT_FALSE(Fade.tick(&M)); // 3 s later: fade, and the timer stops
  settle(M);
  EXPECT_EQ(M.displayState(), 0);
  // Fade-out mode 0 keeps the indicator.
  FeedbackModel Kept;
  Kept.requestDisplay(1);
  settle(Kept);
  FeedbackFade Off;
  Off.FadeOutMode = false;
  // With fading off, the first tick already returns false and starts no transition, so the timer
  // stops with the indicator still up.
  EXPECT_FALSE(Off.tick(&Kept));
  EXPECT_FALSE(Kept.busy());
  // A tick without a model is allowed and ends the timer too.
  EXPECT_FALSE(Off.tick(nullptr));
}

TEST(FeedbackSettingsValues, MissingValuesWriteTheirDefaultsOnlyWhereTheKeyExists) {
  tavisk::kernel::test::TempRoot Root{"irremote-uisettings"};
  const char *Key = "software\\Corvane Corporation\\Tavisk\\irremote";
  // Reads the registry directly, so that checking a value can't create it as the readers do. The
  // result is -2 when the key is absent, -1 when only the value is, and otherwise the stored
  // number.
  auto stored = [&](const char *Name) -> long {
    HKEY K = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, Key, 0, KEY_READ, &K) != ERROR_SUCCESS)
      return -2;
    DWORD V = 0, Size = sizeof V;
    const LONG R = RegQueryValueExA(K, Name, nullptr, nullptr, reinterpret_cast<BYTE *>(&V), &Size);
    RegCloseKey(K);
    return R == ERROR_SUCCESS ? long(V) : -1;
  };
  // No key: defaults, nothing written, writes dropped.
  EXPECT_EQ(readRemoconUIPosition(), 1);
  writeRemoconUIPosition(3);
  EXPECT_EQ(stored("RemoconUIPosition"), -2);
  HKEY K = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, Key, 0, nullptr, 0, KEY_WRITE, nullptr, &K, nullptr), ERROR_SUCCESS);
  RegCloseKey(K);
  // Getting 1 here also proves that the earlier write of 3 was dropped and not kept for later.
  // This read stores the default, as the checks on stored() show.
  EXPECT_EQ(readRemoconUIPosition(), 1);
  EXPECT_EQ(readRemoconUIFadeoutMode(), 1);
  EXPECT_EQ(readRemoconUIFontSize(), 0);
  EXPECT_EQ(stored("RemoconUIPosition"), 1);
  EXPECT_EQ(stored("RemoconUIFadeoutMode"), 1);
  EXPECT_EQ(stored("RemoconUIFontSize"), 0);
  writeRemoconUIPosition(3);
  writeRemoconUIFontSize(1);
  writeRemoconUIFadeoutMode(0);
  EXPECT_EQ(readRemoconUIPosition(), 3);
  EXPECT_EQ(readRemoconUIFontSize(), 1);
  EXPECT_EQ(readRemoconUIFadeoutMode(), 0);
}

} // namespace

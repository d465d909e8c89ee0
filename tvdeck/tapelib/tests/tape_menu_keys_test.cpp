// The on-screen tape menu's keys over real tape lists: the cursor's four
// states, scrolling at the seventh row, the sub-menu's skipped items, the
// delete, a refused play and the overlay around the menu.
#include "tvdeck/tapelib/tape_menu_keys.h"
#include "tvdeck/tapelib/tests/tapelib_fixture.h"

#include <gtest/gtest.h>

using namespace tvdeck;
using namespace tvdeck::test;

namespace {

// Stands in for the view and records what the keys ask of it. Calls whose order matters go to Log
// as text, wheel steps to Wheels, and repaints are merely counted, so they do not disturb
// comparisons of the whole log. It shares the TapeMenuState with the keys, because the overlay
// command has to change the same flag that they read.
class MenuFakeView : public ITapeMenuView {
public:
  explicit MenuFakeView(TapeMenuState &S) : S(S) {}
  bool menuFullScreen() override { return FullScreen; }
  void menuSendCommand(UINT Command) override {
    Log.push_back("command " + std::to_string(Command));
    // Flips the flag as a toggle would, so a test sees whether the keys sent the command from the
    // right starting state.
    if (Command == CmdToggleOverlay)
      S.OverlayOn = !S.OverlayOn;
  }
  void menuHideMark() override { Log.push_back("hide mark"); }
  void menuCreateWindow(bool Full) override { Log.push_back(Full ? "create over desktop" : "create over video"); }
  void menuDestroyWindow() override { Log.push_back("destroy"); }
  void menuSetDrawSrcArea(int Area) override { Log.push_back("draw area " + std::to_string(Area)); }
  void menuRepaint() override { ++Repaints; }
  // DeckBTape is 0 when deck B plays nothing, which matches no created tape.
  bool menuIsTapeDeletable(const TapeEntry &Tape) override { return !Tape.ReadOnly && Tape.ID != DeckBTape; }
  void menuPlayTape(DWORD TapeID, DWORD Offset) override {
    Log.push_back("play " + std::to_string(TapeID) + " at " + std::to_string(Offset));
  }
  void menuMessageBox(UINT ID) override { Log.push_back("message " + std::to_string(ID)); }
  void menuRefusalMark() override { Log.push_back("refusal"); }
  bool filmrollOnDeckBWithTape() override { return FilmrollOnB; }
  bool filmrollShown() override { return FilmrollShown; }
  bool fullScreenFilmrollActive() override { return false; }
  void filmrollSelectPlayPosition() override { Log.push_back("mon to fr"); }
  void filmrollToggle() override {
    // Kept up to date because the Down key asks filmrollShown() before it toggles.
    FilmrollShown = !FilmrollShown;
    Log.push_back("filmroll toggle");
  }
  void filmrollFocusInFullScreen() override {}
  void filmrollWheel(int Delta) override { Wheels.push_back(Delta); }
  void filmrollToMonitor() override { Log.push_back("fr to mon"); }
  void fullScreenRepaint() override { Log.push_back("full screen repaint"); }
  DWORD tickCount() override { return Tick; }

  TapeMenuState &S;
  bool FullScreen = false, FilmrollOnB = true, FilmrollShown = false;
  // The tick starts far more than 500 above the keys' initial LastKeyTick of 0, so a first press
  // is not taken for a repeat.
  DWORD DeckBTape = 0, Tick = 100000;
  int Repaints = 0;
  std::vector<std::string> Log;
  std::vector<int> Wheels;
};

class TapeMenuTest : public TapeLibTest {
protected:
  void SetUp() override {
    TapeLibTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function only, so the failure has to be
    // tested again here before Library is used.
    if (HasFatalFailure())
      return;
    // Without the made-up groups the cabinet list holds the database's own cabinets, and the last
    // one created is the last entry.
    Db.WithRemovable = Db.WithServer = false;
    Keys = std::make_unique<CTapeMenuKeys>(State, Lists, *Library, View, Window, Db);
  }
  // A cabinet of Count tapes, its list built and the menu open on it in the
  // tape column.
  DWORD openOnTapes(int Count) {
    const DWORD Cabinet = newCabinet("Menu cabinet");
    for (int N = 0; N < Count; ++N)
      TapeIDs.push_back(newTape(Cabinet, "tape " + std::to_string(N)));
    Library->RebuildCabinetList();
    for (const CabinetEntry &E : Lists.Cabinets)
      if (E.ID == Cabinet)
        Lists.CabinetCursor = ListCursor{0, E.Serial, Cabinet};
    Library->RebuildTapeList(Cabinet);
    Keys->OnTapeMenuKey();
    State.CabinetColumn = FALSE;
    return Cabinet;
  }
  std::pair<int, int> tapeCursor() const { return {Lists.TapeCursor.PageStart, Lists.TapeCursor.Offset}; }

  // Declared before View and Keys, which both keep a reference to it; members are destroyed in
  // reverse order, so it outlives them.
  TapeMenuState State;
  MenuFakeView View{State};
  std::unique_ptr<CTapeMenuKeys> Keys;
  std::vector<DWORD> TapeIDs;
};

} // namespace

// Ten tapes and seven presses give {1, 6}: six presses reach the seventh row and the seventh
// scrolls. Fifteen presses stop at {3, 6}, as 10 - 7 = 3 is the last page start. Lists of seven or
// fewer never scroll, and an empty one stays at {0, 0}.
TEST_F(TapeMenuTest, DownScrollsAtTheSeventhRowOnlyWhileRowsRemain) {
  struct Case {
    int Tapes;
    int Presses;
    std::pair<int, int> Cursor; // page start, offset
  } Cases[] = {
      {10, 5, {0, 5}}, {10, 6, {0, 6}}, {10, 7, {1, 6}}, {10, 9, {3, 6}}, {10, 15, {3, 6}},
      {7, 6, {0, 6}},  {7, 10, {0, 6}}, {4, 10, {0, 3}}, {1, 3, {0, 0}},  {0, 3, {0, 0}},
  };
  const DWORD Cabinet = openOnTapes(10);
  for (const Case &C : Cases) {
    // The list is cut short in memory and no tape is deleted. Entries and count have to agree,
    // because Down stops by the count while the selected ID is looked up in the entries.
    Lists.Tapes.resize(size_t(C.Tapes));
    Lists.TapeCount = DWORD(C.Tapes);
    Lists.TapeCursor = ListCursor{};
    for (int N = 0; N < C.Presses; ++N)
      Keys->OnCursorDown();
    EXPECT_EQ(tapeCursor(), C.Cursor) << C.Tapes << " tapes, " << C.Presses << " presses";
    // Brings the ten entries back for the next case and for the Up presses after the loop.
    Library->RebuildTapeList(Cabinet);
  }
  // Up takes the offset down first, then the page start.
  Lists.TapeCursor = ListCursor{3, 6, 0};
  // Six presses bring the offset from 6 to 0, three bring the page start from 3 to 0, and the
  // tenth changes nothing.
  const std::pair<int, int> Ups[] = {{3, 5}, {3, 4}, {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}, {0, 0}, {0, 0}};
  for (const auto &Want : Ups) {
    Keys->OnCursorUp();
    EXPECT_EQ(tapeCursor(), Want);
  }
  // The cursor's entry becomes the selected tape.
  Lists.TapeCursor = ListCursor{1, 6, 0};
  // Position 1 + 6 = 7 scrolls to 2 + 6 = 8.
  Keys->OnCursorDown();
  EXPECT_EQ(Lists.TapeCursor.SelectedID, TapeIDs[8]);
}

TEST_F(TapeMenuTest, CabinetMovesResetTheTapeCursorAndEmptyListsKeepTheColumn) {
  // Created before the cabinet with tapes, so it is the last but one in the list, which the loop
  // below relies on.
  newCabinet("Empty");
  openOnTapes(3);
  Lists.TapeCursor = ListCursor{0, 2, 0};
  State.CabinetColumn = TRUE;
  // Find the empty cabinet's row and go there: its tape list is rebuilt.
  Lists.CabinetCursor = ListCursor{};
  while (Lists.CabinetCursor.SelectedID != Lists.Cabinets[Lists.Cabinets.size() - 2].ID) {
    const unsigned Before = Lists.CabinetCursor.at();
    Keys->OnCursorDown();
    // Ends the test if the cursor stops moving, where the loop would otherwise run forever.
    ASSERT_NE(Lists.CabinetCursor.at(), Before);
  }
  EXPECT_EQ(tapeCursor(), std::make_pair(0, 0));
  EXPECT_EQ(Lists.TapeCount, 0u);
  // Neither Enter nor Right may leave the cabinet column while the tape count is 0.
  Keys->OnCursorEnter();
  Keys->OnCursorRight();
  EXPECT_TRUE(State.CabinetColumn);
  // The next cabinet holds tapes: Enter goes to them, Left comes back.
  Keys->OnCursorDown();
  EXPECT_EQ(Lists.TapeCount, 3u);
  Keys->OnCursorEnter();
  EXPECT_FALSE(State.CabinetColumn);
  Keys->OnCursorLeft();
  EXPECT_TRUE(State.CabinetColumn);
}

// Each case presses Right, then the Downs, the Ups and Left. A played tape goes 0, 1, 2 and back;
// without a resume point Down jumps from 0 to 2; read-only stops it at 1; a tape on deck B that
// was never played has nowhere to go from 0.
TEST_F(TapeMenuTest, SubMenuSkipsResumeAndDeleteWhereTheyDoNotApply) {
  struct Case {
    const char *What;
    DWORD Resume;
    bool ReadOnly, OnDeckB;
    std::vector<int> Downs; // the item after each Down
    std::vector<int> Ups;   // then after each Up
  } Cases[] = {
      {"played", 61000, false, false, {1, 2, 2}, {1, 0, 0}},
      {"never played", 0, false, false, {2, 2}, {0, 0}},
      {"played, read-only", 61000, true, false, {1, 1}, {0}},
      {"never played, on deck B", 0, false, true, {0, 0}, {0}},
  };
  openOnTapes(1);
  for (const Case &C : Cases) {
    // The entry is edited in place. That lasts for the whole case because none of the keys pressed
    // here rebuilds the list.
    Lists.Tapes[0].ResumePoint = C.Resume;
    Lists.Tapes[0].ReadOnly = C.ReadOnly;
    View.DeckBTape = C.OnDeckB ? Lists.Tapes[0].ID : 0;
    Keys->OnCursorRight();
    ASSERT_TRUE(State.TapeSubMenu) << C.What;
    EXPECT_EQ(State.SubMenuItem, 0) << C.What;
    for (int Want : C.Downs) {
      Keys->OnCursorDown();
      EXPECT_EQ(State.SubMenuItem, Want) << C.What;
    }
    for (int Want : C.Ups) {
      Keys->OnCursorUp();
      EXPECT_EQ(State.SubMenuItem, Want) << C.What;
    }
    // Left also puts the item back to 0 and stops in the tape column, so the next case's Right
    // opens the sub-menu afresh.
    Keys->OnCursorLeft();
    EXPECT_FALSE(State.TapeSubMenu) << C.What;
  }
}

TEST_F(TapeMenuTest, EnterPlaysFromTheStartOrTheResumePoint) {
  openOnTapes(2);
  markPlayed(TapeIDs[1], 42000);
  // The list was built before the tape was played; the rebuild brings the new resume point into
  // its entry.
  Library->RebuildTapeList(Lists.CabinetCursor.SelectedID);
  Lists.TapeCursor = ListCursor{0, 1, 0};
  Keys->OnCursorRight();
  Keys->OnCursorDown();
  ASSERT_EQ(State.SubMenuItem, 1);
  View.Log.clear();
  Keys->OnCursorEnter();
  EXPECT_FALSE(State.TapeMenuOpen);
  EXPECT_EQ(View.Log.back(), "play " + std::to_string(TapeIDs[1]) + " at 42000");

  // From the tape column without the sub-menu: from the start.
  Keys->OnTapeMenuKey();
  // Closing the menu to play left the sub-menu state set, so it is cleared by hand to get the
  // plain tape column.
  State.TapeSubMenu = FALSE;
  Keys->OnCursorEnter();
  EXPECT_EQ(View.Log.back(), "play " + std::to_string(TapeIDs[1]) + " at 0");
}

TEST_F(TapeMenuTest, AnUnreachableTapeIsRefusedAndTheSelectionReset) {
  openOnTapes(2);
  Lists.TapeCursor = ListCursor{0, 1, 0};
  // Forces the one open result that counts as unreachable.
  Db.OpenResult = 1009;
  Keys->OnCursorEnter();
  // The message comes last in the log, after the menu was closed, and no play follows it.
  EXPECT_EQ(View.Log.back(), "message 62083");
  EXPECT_EQ(Lists.CabinetCursor.SelectedID, 1u);
  EXPECT_EQ(Lists.TapeCursor.SelectedID, 0u);
  EXPECT_EQ(tapeCursor(), std::make_pair(0, 0));
  EXPECT_EQ(Lists.CabinetCount, 0u);
  EXPECT_EQ(Lists.TapeCount, 0u);
  EXPECT_TRUE(State.CabinetColumn);
}

// The cursor is on the last of three tapes. The first confirmation is answered with No, the second
// with Yes after Up; the list then has two entries and the cursor goes from row 2 to row 1, onto
// the tape before the deleted one.
TEST_F(TapeMenuTest, DeleteAsksThenDeletesAndMovesTheCursorUp) {
  openOnTapes(3);
  Lists.TapeCursor = ListCursor{0, 2, 0};
  Keys->OnCursorRight();
  Keys->OnCursorDown(); // never played: straight to delete
  ASSERT_EQ(State.SubMenuItem, 2);
  Keys->OnCursorEnter();
  ASSERT_TRUE(State.ConfirmPending);
  EXPECT_EQ(State.ConfirmChoice, 0u);
  // No closes the confirmation and keeps the tape.
  Keys->OnCursorEnter();
  EXPECT_FALSE(State.ConfirmPending);
  EXPECT_TRUE(State.TapeSubMenu);
  EXPECT_EQ(Lists.TapeCount, 3u);

  // The sub-menu still stands on delete after the No, so this Enter asks again.
  Keys->OnCursorEnter();
  Keys->OnCursorUp();
  EXPECT_EQ(State.ConfirmChoice, 1u);
  Keys->OnCursorEnter();
  EXPECT_FALSE(State.ConfirmPending);
  EXPECT_FALSE(State.TapeSubMenu);
  EXPECT_EQ(Lists.TapeCount, 2u);
  EXPECT_EQ(tapeCursor(), std::make_pair(0, 1));
  EXPECT_EQ(Lists.TapeCursor.SelectedID, TapeIDs[1]);
  TapeInfo *Info = nullptr;
  // Asks the database itself, as a shorter list alone would not prove that the tape is gone.
  EXPECT_NE(KavoGetTapeInfoLight(Window, TapeIDs[2], &Info), 0u);
}

// The menu asks for no password: what happens to a protected tape is the
// database's decision. Recorded here: the database deletes it.
TEST_F(TapeMenuTest, DeletingAPasswordProtectedTapeIsLeftToTheDatabase) {
  openOnTapes(1);
  ASSERT_EQ(KavoSetTapePassword(Window, TapeIDs[0], "secret"), 0u);
  // Called directly, without keys, and with the same 0 as last argument that Enter passes to
  // deleteTape.
  EXPECT_EQ(KavoDeleteTape(Window, TapeIDs[0], 0), 0u);
  TapeInfo *Info = nullptr;
  EXPECT_NE(KavoGetTapeInfoLight(Window, TapeIDs[0], &Info), 0u);
}

TEST_F(TapeMenuTest, TheOverlayIsOffWhileTheMenuIsUpInFullScreen) {
  View.FullScreen = true;
  State.OverlayOn = TRUE;
  Keys->OnTapeMenuKey();
  EXPECT_TRUE(State.TapeMenuOpen);
  EXPECT_FALSE(State.OverlayOn);
  Keys->OnTapeMenuKey();
  EXPECT_FALSE(State.TapeMenuOpen);
  EXPECT_TRUE(State.OverlayOn);
  // The order matters as well: the overlay goes off before the menu window is created and comes
  // back after it has been destroyed.
  EXPECT_EQ(View.Log, (std::vector<std::string>{"command 32844", "hide mark", "create over desktop", "destroy",
                                                "draw area 3", "command 32844"}));
  // Without the overlay nothing is toggled; out of full screen the menu lies
  // over the video.
  View.Log.clear();
  // OverlayOn is still TRUE from the first half; the menu key looks at it in full screen only, so
  // no command is sent.
  View.FullScreen = false;
  Keys->OnTapeMenuKey();
  Keys->OnTapeMenuKey();
  EXPECT_EQ(View.Log, (std::vector<std::string>{"hide mark", "create over video", "destroy", "draw area 3"}));
}

TEST_F(TapeMenuTest, ClosedMenuKeysDriveTheFilmRoll) {
  // Left and Right roll the film roll, faster while they repeat.
  struct Press {
    // 499 still counts as a repeat and keeps the step of 12, giving 1440; 500 starts over at 120.
    DWORD After; // milliseconds since the previous key
    bool Left;
    int Wheel;
  } Presses[] = {
      {1000, true, 120}, {100, true, 120}, {100, false, -120}, {100, true, 120},  {100, true, 120},
      {100, true, 120},  {100, true, 120}, {100, true, 720},   {100, true, 720},  {100, true, 720},
      {100, true, 720},  {100, true, 720}, {100, true, 1440},  {499, true, 1440}, {500, false, -120},
  };
  for (const Press &P : Presses) {
    View.Tick += P.After;
    View.Wheels.clear();
    // The third press goes right in the middle of the run and the count carries on: seven presses
    // at 120, five at 720, then 1440.
    P.Left ? Keys->OnCursorLeft() : Keys->OnCursorRight();
    ASSERT_EQ(View.Wheels.size(), 1u);
    EXPECT_EQ(View.Wheels[0], P.Wheel) << &P - Presses;
  }
  View.FilmrollOnB = false;
  Keys->OnCursorLeft();
  EXPECT_EQ(View.Log.back(), "refusal");

  // Down in full screen: the overlay goes while the film roll shows and
  // comes back with the next Down.
  View.FullScreen = true;
  State.OverlayOn = TRUE;
  // The first Down takes the overlay away and shows the roll. The second finds the roll shown and
  // remembers the overlay, so it restores the flag before hiding the roll.
  Keys->OnCursorDown();
  EXPECT_FALSE(State.OverlayOn);
  EXPECT_TRUE(View.FilmrollShown);
  Keys->OnCursorDown();
  EXPECT_TRUE(State.OverlayOn);
  EXPECT_FALSE(View.FilmrollShown);
}

// The cabinet and tape lists over the recordings database: serials, which
// tapes are listed, the cursors' checks and whether a tape can be played.
#include "tvdeck/tapelib/tests/tapelib_fixture.h"

#include <gtest/gtest.h>

using namespace tvdeck;
using namespace tvdeck::test;

namespace {
using Names = std::vector<std::string>;
}

// Two local cabinets are created, and GroupedDb adds one removable and one server cabinet.
// Positions are checked from the end of the list, because the database's own default cabinet comes
// somewhere before them.
TEST_F(TapeLibTest, CabinetSerialsRunAcrossLocalRemovableAndServerGroups) {
  const DWORD News = newCabinet("News");
  const DWORD Films = newCabinet("Films");
  ASSERT_TRUE(Library->RebuildCabinetList());
  ASSERT_EQ(Lists.CabinetCount, Lists.Cabinets.size());
  // Guards the index Last - 3 below, which would wrap on a shorter list.
  ASSERT_GE(Lists.Cabinets.size(), 4u);
  // The menu finds the entry under its cursor by comparing serials with the position, so a gap or
  // a repeated serial would select nothing or the wrong cabinet.
  for (size_t N = 0; N < Lists.Cabinets.size(); ++N)
    EXPECT_EQ(Lists.Cabinets[N].Serial, N);
  // The local cabinets come first (the database's default one among them),
  // then the medium's, then the server's.
  const size_t Last = Lists.Cabinets.size() - 1;
  EXPECT_EQ(Lists.Cabinets[Last - 3].ID, News);
  EXPECT_EQ(Lists.Cabinets[Last - 2].ID, Films);
  EXPECT_EQ(Lists.Cabinets[Last - 1].Name, "card");
  EXPECT_EQ(Lists.Cabinets[Last].Name, "HOST - shows");
  EXPECT_EQ(Library->GetCabinetKind(News), 1);
  EXPECT_EQ(Library->GetCabinetKind(RemovableCabinet), 2);
  EXPECT_EQ(Library->GetCabinetKind(ServerCabinet), 3);
}

// The forced error strikes when the removable group is asked for, after the local cabinets have
// been listed. The entries gathered so far stay, with News last, while CabinetCount is 0; the
// count and the vector's size therefore differ after a failure, and code that walks the list has
// to know which of the two it uses.
TEST_F(TapeLibTest, AFailingFirstCallKeepsTheEntriesButCountsNone) {
  newCabinet("News");
  Db.FailFirstExt = 13016;
  EXPECT_FALSE(Library->RebuildCabinetList());
  EXPECT_EQ(Lists.CabinetCount, 0u);
  EXPECT_FALSE(Lists.Cabinets.empty());
  EXPECT_EQ(Lists.Cabinets.back().Name, "News");

  // Before the viewer is registered nothing is touched.
  Db.FailFirstExt = 0;
  // The forced error was cleared just before, so the refusals below come from this flag alone.
  Lists.DatabaseReady = FALSE;
  EXPECT_FALSE(Library->RebuildCabinetList());
  EXPECT_FALSE(Library->RebuildTapeList(1));
  EXPECT_EQ(Lists.Cabinets.back().Name, "News");
}

// Four tapes are created and one is given status 5, which keeps it out of the list. The serials
// close up behind it: "recording" is the third tape created but gets serial 1, not 2. Status 2
// leaves a tape listed but marks it read-only.
TEST_F(TapeLibTest, TapeListSkipsUnplayableTapesWithoutAGap) {
  const DWORD Cabinet = newCabinet("Shows");
  const DWORD Played = newTape(Cabinet, "played");
  const DWORD NoMovie = newTape(Cabinet, "no movie");
  const DWORD Recording = newTape(Cabinet, "recording");
  const DWORD Fresh = newTape(Cabinet, "fresh");
  markPlayed(Played, 61000);
  ASSERT_EQ(KavoSetTapeStatus(Window, NoMovie, 5), 0u);
  ASSERT_EQ(KavoSetTapeStatus(Window, Recording, 2), 0u);

  ASSERT_TRUE(Library->RebuildTapeList(Cabinet));
  EXPECT_EQ(tapeNames(), (Names{"0 played", "1 recording", "2 fresh"}));
  ASSERT_EQ(Lists.TapeCount, 3u);
  EXPECT_EQ(Lists.Tapes[0].ID, Played);
  EXPECT_EQ(Lists.Tapes[0].ResumePoint, 61000u);
  EXPECT_EQ(Lists.Tapes[0].ReadOnly, 0u);
  EXPECT_EQ(Lists.Tapes[1].ID, Recording);
  EXPECT_EQ(Lists.Tapes[1].ReadOnly, 1u);
  EXPECT_EQ(Lists.Tapes[2].ID, Fresh);
  EXPECT_EQ(Lists.Tapes[2].ResumePoint, 0u);
  EXPECT_EQ(Lists.Tapes[2].Quality, 1u);

  // A write-protected tape reads as read-only too.
  ASSERT_EQ(KavoSetTapeWriteProtected(Window, Fresh, 1), 0u);
  ASSERT_TRUE(Library->RebuildTapeList(Cabinet));
  EXPECT_EQ(Lists.Tapes[2].ReadOnly, 1u);
}

TEST_F(TapeLibTest, ADeletedCabinetSendsTheSelectionBackToSerialZero) {
  newCabinet("News");
  const DWORD Gone = newCabinet("Gone");
  ASSERT_TRUE(Library->RebuildCabinetList());
  const DWORD First = Lists.Cabinets[0].ID;
  // The serial is looked up rather than assumed, because cabinets that the test did not create
  // come before this one.
  uint16_t GoneSerial = 0;
  for (const CabinetEntry &E : Lists.Cabinets)
    if (E.ID == Gone)
      GoneSerial = E.Serial;
  Lists.CabinetCursor = ListCursor{0, GoneSerial, Gone};
  Library->ValidateSelection();
  EXPECT_EQ(Lists.CabinetCursor.SelectedID, Gone);
  // Cleared so that a later 1 can come only from RefreshSelection.
  Lists.SelectionReset = 0;

  // The cursor held while the cabinet existed.
  Library->RefreshSelection();
  EXPECT_EQ(Lists.CabinetCursor.SelectedID, Gone);
  EXPECT_EQ(Lists.CabinetCursor.Offset, GoneSerial);

  ASSERT_EQ(KavoDeleteTapelib(Window, Gone), 0u);
  // The removable cabinet would otherwise move up into the deleted one's serial. With both made-up
  // groups gone the old position lies past the end of the list, and the selection has to fall back
  // to the first entry.
  Db.WithRemovable = Db.WithServer = false;
  ASSERT_TRUE(Library->RebuildCabinetList());
  Lists.SelectionReset = 0;
  Library->RefreshSelection();
  EXPECT_EQ(Lists.CabinetCursor.PageStart, 0);
  EXPECT_EQ(Lists.CabinetCursor.Offset, 0);
  EXPECT_EQ(Lists.CabinetCursor.SelectedID, First);
  EXPECT_EQ(Lists.SelectionReset, 1u);
}

TEST_F(TapeLibTest, SelectedTapeFollowsTheCursorUntilTheSelectionIsReset) {
  const DWORD Cabinet = newCabinet("Shows");
  newTape(Cabinet, "one");
  const DWORD Two = newTape(Cabinet, "two");
  ASSERT_TRUE(Library->RebuildTapeList(Cabinet));
  // Page start 1 and offset 0 make position 1, the second tape. SelectedID is 0 here, which shows
  // that the lookup goes by position.
  Lists.TapeCursor = ListCursor{1, 0, 0};
  TapeEntry Entry;
  ASSERT_TRUE(Library->GetSelectedTape(&Entry));
  EXPECT_EQ(Entry.ID, Two);

  // A cursor past the end: ValidateSelection moves it back and says so.
  Lists.TapeCursor = ListCursor{0, 5, Two};
  EXPECT_FALSE(Library->GetSelectedTape(&Entry));
  Library->ValidateSelection();
  EXPECT_EQ(Lists.TapeCursor.at(), 0u);
  EXPECT_EQ(Lists.TapeCursor.SelectedID, Two); // left as it was
  EXPECT_EQ(Lists.SelectionReset, 1u);
  // Position 0 holds the tape "one", yet nothing is returned while the reset stands. In the menu,
  // changed() sets SelectionReset back to 0 at the next cursor move.
  EXPECT_FALSE(Library->GetSelectedTape(&Entry));
}

TEST_F(TapeLibTest, ReachabilityGoesByServerDriveAndOpening) {
  const DWORD Cabinet = newCabinet("Shows");
  const DWORD Local = newTape(Cabinet, "local");
  const DWORD Deleted = newTape(Cabinet, "deleted");
  ASSERT_EQ(KavoDeleteTape(Window, Deleted, 1), 0u);

  EXPECT_TRUE(Library->IsTapeReachable(Local));
  // The database's own answer for a tape that is no more: 1009.
  TapeInfo *Tape = nullptr;
  // Asks the database directly, to confirm that the 1009 used in the table below is what a deleted
  // tape really gives.
  EXPECT_EQ(KavoOpenTape(Window, &Tape, Deleted, 0), 1009u);
  EXPECT_FALSE(Library->IsTapeReachable(Deleted));

  struct Case {
    DWORD OpenResult;
    BOOL Reachable;
  } Cases[] = {{1009, FALSE}, {1032, TRUE}, {9003, TRUE}, {1038, TRUE}};
  // The tape itself is intact; GroupedDb hands back the forced result instead of opening it. Of
  // these four results 1009 alone makes the tape unreachable, while the other errors still count
  // as reachable.
  for (const Case &C : Cases) {
    Db.OpenResult = C.OpenResult;
    EXPECT_EQ(Library->IsTapeReachable(Local), C.Reachable) << C.OpenResult;
  }

  // A server's tape is not opened.
  Db.ServerTapes[Local] = 3;
  Db.Opens = 0;
  // This result would make the tape unreachable if it were opened, so TRUE together with zero
  // opens shows that the server test decides first.
  Db.OpenResult = 1009;
  EXPECT_TRUE(Library->IsTapeReachable(Local));
  EXPECT_EQ(Db.Opens, 0);
}

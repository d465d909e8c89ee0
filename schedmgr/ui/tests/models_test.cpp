// The dialogs' rules apart from their windows: stage texts, row texts, what
// a selection allows, the status bar's prompt ids, the recording-soon
// countdown and the power-action settings.
#include "schedmgr/res/resource_ids.h"
#include "schedmgr/res_text.h"
#include "schedmgr/ui/main_list_model.h"
#include "schedmgr/ui/notice_models.h"
#include "schedmgr/ui/tests/fake_host.h"

#include "common/registry_key.h"

#include <gtest/gtest.h>

namespace schedmgr::ui::test {
namespace {

using ModelTest = DialogTest;

// The same stage can read differently when a row is filled and when it changes later: stage 0
// fills as text 200 but changes to an empty text, and stage 255 fills as 207 but changes to 208.
// Unknown stages such as 8 and 254 fill as an empty text with image 2 and give no change at all,
// which is not the same as a change to an empty text.
TEST_F(ModelTest, StagesHaveTheirTextsAndImages) {
  struct Row {
    DWORD Stage;
    // Text id for a newly filled row; 0 stands for an empty text, not for a string with that id.
    UINT Fill;
    int ChangeText; // -1: no change, 0: the empty text
    int Image;
  };
  const Row Rows[] = {{0, 200, 0, 2},   {1, 201, 201, 2}, {2, 209, 209, 2}, {3, 203, 203, 2},
                      {4, 210, 210, 2}, {5, 204, 204, 2}, {6, 205, 205, 0}, {7, 206, 206, 0},
                      {255, 207, 208, 0}, {8, 0, -1, 2},  {254, 0, -1, 2}};
  for (const Row &R : Rows) {
    EXPECT_EQ(stageFillText(R.Stage), R.Fill ? resText(R.Fill) : "") << R.Stage;
    EXPECT_EQ(stageFillImage(R.Stage), R.Image) << R.Stage;
    const std::optional<std::string> Change = stageChangeText(R.Stage);
    if (R.ChangeText < 0) {
      EXPECT_FALSE(Change) << R.Stage;
    } else {
      ASSERT_TRUE(Change) << R.Stage;
      EXPECT_EQ(*Change, R.ChangeText ? resText(UINT(R.ChangeText)) : "") << R.Stage;
    }
  }
  // The texts exist: an empty one would hide a missing string.
  EXPECT_FALSE(resText(208).empty());
}

// Bit 0 of the weekday mask is Monday with text 5503, and each further bit takes the next id. 0x45
// has bits 0, 2 and 6, which gives 5503, 5505 and 5509 after the leading 5502. An empty mask
// leaves 5502 alone with no blank after it, and an unknown repeat value gives an empty text.
TEST_F(ModelTest, RowsShowTimesTitleQualityAndRepeat) {
  CReserve Entry = reservation(17, 0, 1796137200, "Evening news");
  const ListRow Row = rowOf(Entry);
  EXPECT_EQ(Row.Time, resTime(res::ListStartFormat, Entry.Start) + " - " + resTime(res::ListEndFormat, Entry.End));
  EXPECT_EQ(Row.Caption, "Evening news");
  EXPECT_FALSE(Row.Quality.empty());
  EXPECT_EQ(Row.Repeat, resText(5500));

  Entry.Repeat = REPEAT_DAILY;
  EXPECT_EQ(repeatText(Entry), resText(5501));
  Entry.Repeat = REPEAT_WEEKDAYS;
  Entry.WeekdayMask = 0x45; // Monday, Wednesday, Sunday
  EXPECT_EQ(repeatText(Entry), resText(5502) + " " + resText(5503) + " " + resText(5505) + " " + resText(5509));
  Entry.WeekdayMask = 0;
  EXPECT_EQ(repeatText(Entry), resText(5502));
  Entry.Repeat = 7;
  EXPECT_EQ(repeatText(Entry), "");
}

// The stage, the recording flag and the elapsed time decide together. Stage 6 with 20000 ms but no
// recording running still does not play, so the time alone is not enough, and stage 255 allows
// none of the commands in the table.
TEST_F(ModelTest, TheSelectionDecidesWhichCommandsRun) {
  struct Row {
    DWORD Stage;
    bool Recording;
    DWORD ElapsedMs;
    bool Change, Extend, Play;
  };
  const Row Rows[] = {
      {0, false, 0, true, true, false},
      {5, false, 0, true, true, false},
      // Extend stays possible while the reservation records; the others not.
      {6, true, 5000, false, true, false},
      // Playing a recording needs more than 10 s of it.
      {6, true, 10000, false, true, false},
      {6, true, 10001, false, true, true},
      {6, false, 20000, false, true, false},
      {7, false, 0, false, false, true},
      {255, false, 0, false, false, false},
  };
  // Five commands share the Change column because they follow one rule; extend and play each have
  // their own.
  for (const Row &R : Rows) {
    const CReserve Entry = reservation(17, R.Stage, 0, "x");
    for (UINT Same : {ID_RM_CHANGE, ID_RM_MOVE, ID_RM_DELETE, ID_RM_VIEW, ID_RM_TEST2})
      EXPECT_EQ(selectionAllows(Same, &Entry, R.Recording, R.ElapsedMs), R.Change) << R.Stage << " " << Same;
    EXPECT_EQ(selectionAllows(ID_RM_EXTEND, &Entry, R.Recording, R.ElapsedMs), R.Extend) << R.Stage;
    EXPECT_EQ(selectionAllows(ID_RM_PLAY, &Entry, R.Recording, R.ElapsedMs), R.Play)
        << R.Stage << " " << R.ElapsedMs;
  }
  // Nothing selected, or an entry without a reservation: nothing but the
  // commands the selection does not govern.
  const CReserve Empty = reservation(0, 7, 0, "x");
  // The second entry has reservation id 0 but stage 7, which would otherwise allow play. The
  // refusal must therefore come from the id, and the null entry must be refused without being
  // read.
  for (const CReserve *Entry : {static_cast<const CReserve *>(nullptr), &Empty}) {
    for (UINT Id : {ID_RM_CHANGE, ID_RM_MOVE, ID_RM_EXTEND, ID_RM_DELETE, ID_RM_VIEW, ID_RM_PLAY})
      EXPECT_FALSE(selectionAllows(Id, Entry, true, 60000)) << Id;
    EXPECT_TRUE(selectionAllows(ID_RM_NEW, Entry, false, 0));
  }
}

TEST_F(ModelTest, MenuSelectionsGiveTheirPromptIds) {
  // Only a handle that is not null is needed, to tell an open menu from the closing message, which
  // comes with flags 0xFFFF and a null handle.
  HMENU Menu = reinterpret_cast<HMENU>(1);
  struct Row {
    UINT Item, Flags;
    HMENU From;
    UINT Prompt;
  };
  // System commands from 0xF000 up to 0xF1EF map to 0xEF00 plus their offset divided by 16: 0xF060
  // gives 0xEF06 and 0xF1EF gives 0xEF1E. The range decides, not MF_SYSMENU, as the row with flags
  // 0 shows, and 0xF1F0 is the first id past it and stays as it is. Separators, popups and menu
  // breaks give 0 even where the item has a prompt of its own.
  const Row Rows[] = {
      {ID_RM_NEW, MF_HILITE, Menu, ID_RM_NEW},
      {0, MF_SEPARATOR, Menu, 0},
      {1, MF_POPUP | MF_HILITE, Menu, 0},
      {ID_RM_PLAY, MF_MENUBREAK, Menu, 0},
      {0xF060, MF_SYSMENU, Menu, 0xEF06}, // SC_CLOSE
      {0xF1EF, 0, Menu, 0xEF1E},
      {0xF1F0, 0, Menu, 0xF1F0},
      {0, 0xFFFF, nullptr, 0xE001}, // the menu closes
  };
  for (const Row &R : Rows)
    EXPECT_EQ(menuPromptId(R.Item, R.Flags, R.From), R.Prompt) << R.Item;
}

// The ids are multiples of three so that an id cannot be mistaken for a position: id 360 is the
// 120th entry, at position 119. Id 4 belongs to no entry, so setting its stage reports nothing
// found. The positions -1, as a list gives for no selection, and 150, one past the end, both give
// null.
TEST_F(ModelTest, ListPositionsFollowTheTaskListOrder) {
  MainListModel Model;
  std::vector<CReserve> Entries;
  for (DWORD Id = 1; Id <= 150; ++Id)
    Entries.push_back(reservation(Id * 3, 0, Id, "x"));
  Model.fill(Entries);
  EXPECT_EQ(Model.size(), 150u);
  EXPECT_EQ(Model.find(3 * 120), 119u);
  EXPECT_EQ(Model.setStage(3 * 120, 6), 119u);
  EXPECT_EQ(Model.at(119).NowStatus, 6u);
  EXPECT_FALSE(Model.setStage(4, 6));
  EXPECT_EQ(Model.entryAt(-1), nullptr);
  EXPECT_EQ(Model.entryAt(150), nullptr);
  EXPECT_EQ(Model.entryAt(0)->dwReserveID, 3u);
}

// The start lies at Task + 300 and the deadline at Task + 120, which is 180 s before it. The text
// shows the time left to the start, not to the deadline: at Task + 119 that is 181 s, or 03:01.
// From the deadline on there is no text, so a countdown begun at Task + 120 is accepted but has
// nothing to show.
TEST_F(ModelTest, TheCountdownRunsToThreeMinutesBeforeTheStart) {
  const int64_t Task = 1796137200; // 300 s before the start
  // More than 120 s late: never shown.
  EXPECT_FALSE(RecSoonCountdown::start(Task, Task + 121));
  std::optional<RecSoonCountdown> Countdown = RecSoonCountdown::start(Task, Task + 120);
  ASSERT_TRUE(Countdown);
  EXPECT_EQ(Countdown->deadline(), Task + 120);
  EXPECT_FALSE(Countdown->text(Task + 120));

  Countdown = RecSoonCountdown::start(Task, Task);
  ASSERT_TRUE(Countdown);
  EXPECT_EQ(Countdown->text(Task), resFormat(305, {std::string("05:00")}));
  EXPECT_EQ(Countdown->text(Task + 119), resFormat(305, {std::string("03:01")}));
  // The window moves the deadline when the notice is already open.
  Countdown->setDeadline(Task + 60);
  // The value passed to setDeadline counts as a new task time, not as the deadline itself: Task +
  // 60 puts the start at Task + 360, and 360 - 119 = 241 s reads 04:01.
  EXPECT_EQ(Countdown->text(Task + 119), resFormat(305, {std::string("04:01")}));
}

// The channel text joins the number, "ch" and the title. The times use formats 303 and 304, not
// the list's own two formats.
TEST_F(ModelTest, ReserveCheckTextsNameChannelTitleAndQuality) {
  CReserve Entry = reservation(5, 0, 1796137200, "Film");
  Entry.Channel = 12;
  const ReserveCheckTexts Texts = reserveCheckTexts(Entry);
  EXPECT_EQ(Texts.Time, resTime(303, Entry.Start) + " - " + resTime(304, Entry.End));
  EXPECT_EQ(Texts.Channel, "12ch Film");
  EXPECT_EQ(Texts.Quality, qualityText(Entry.Quality));
}

// The first check needs a registry without a stored mode. The default 1 must come back in three
// cases: no value before the key is created, a key without the value, and a stored number that is
// not a known mode, such as 7.
TEST_F(ModelTest, PowerSettingsReadWithStandbyAsDefault) {
  EXPECT_EQ(readShutDownMode(), 1);
  CRegistryKey Key;
  ASSERT_EQ(Key.Create(HKEY_CURRENT_USER, "Software\\Corvane Corporation\\Tavisk\\Rostrel"), ERROR_SUCCESS);
  EXPECT_EQ(readShutDownMode(), 1);
  Key.WriteDword("ShutDownMode", 0);
  EXPECT_EQ(readShutDownMode(), 0);
  Key.WriteDword("ShutDownMode", 7);
  EXPECT_EQ(readShutDownMode(), 1);

  // Hibernation warns only when chosen, asked for, and nothing can wake.
  EXPECT_TRUE(hibernateWarns(0, true, false));
  // Each of these three lines changes one condition of the warning case above: something can wake
  // the machine, the warning is not asked for, or the mode is not hibernation.
  EXPECT_FALSE(hibernateWarns(0, true, true));
  EXPECT_FALSE(hibernateWarns(0, false, false));
  EXPECT_FALSE(hibernateWarns(1, true, false));
}

// The second argument of showsText names a window to leave out, so a notice does not find its own
// text as a duplicate. Case and a trailing blank both count as differences. The handles are plain
// numbers and no window is created, so the test needs no fixture.
TEST(NoticeWindowListTest, ComparesTextsByteForByte) {
  NoticeWindowList List;
  HWND A = reinterpret_cast<HWND>(1), B = reinterpret_cast<HWND>(2);
  List.add(A, "Disk full");
  EXPECT_TRUE(List.showsText("Disk full", nullptr));
  EXPECT_FALSE(List.showsText("Disk full", A));
  EXPECT_FALSE(List.showsText("disk full", nullptr));
  EXPECT_FALSE(List.showsText("Disk full ", nullptr));
  List.add(B, "Other");
  List.remove(A);
  EXPECT_FALSE(List.showsText("Disk full", nullptr));
  EXPECT_EQ(List.size(), 1u);
}

} // namespace
} // namespace schedmgr::ui::test

// The reservation information dialog that a programme information file
// opens: the status it decides, in its order, as a table of files and
// stored reservations; then its three choices (store at once, give up,
// change in the pages) against the real database.
#include "schedwiz/tests/sheet_fixture.h"

#include "schedwiz/reserve_info_dlg.h"

#include "platform/user/render.h"

#include <cstdlib>

namespace schedwiz::test {
namespace {

// A test writes a programme file, queues its answers to the dialogs, and only then calls Run,
// which returns when the dialogs are closed. The first driver copies what the information dialog
// shows and presses a button; the second cancels the wizard's pages if they open. Run's result
// tells the two ways apart: -1 when the wizard ended at the dialog, IDCANCEL when it went on to
// the pages. What was stored is then read through Book.
class ReserveInfoTest : public WizardSheetTest {
protected:
  // A programme file on the 9th of March (a Monday a week on).
  static void writeProgramme(const std::string &Station, const std::string &Start, const std::string &End,
                             int Day = 9) {
    // CREATE_ALWAYS replaces the file of the case before.
    HANDLE F = CreateFile("C:\\prog.tvpi", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(F, INVALID_HANDLE_VALUE);
    const std::string Text = "version: 1\nstation: " + Station + "\nyear: 2026\nmonth: Mar\ndate: " +
                             std::to_string(Day) + "\nstart: " + Start + "\nend: " + End + "\ntitle: News\n";
    DWORD Written = 0;
    WriteFile(F, Text.data(), DWORD(Text.size()), &Written, nullptr);
    // The file was opened without sharing, so it has to be closed before the wizard can read it.
    CloseHandle(F);
  }
  // Copies, since the dialog and the sheet no longer exist when the test compares them.
  struct InfoSeen {
    bool Ran = false;
    std::string Status;
    bool OkEnabled = false;
    WizardState State;
  };
  // Runs "N" with the file; the dialog is recorded, then Press is clicked.
  int runInfo(InfoSeen &Seen, int Press, const char *Shot = nullptr) {
    // Queued before Run, which does not return while the dialog is open.
    uit::queueDialogDriver(res::InfoDialog, [&, Press](HWND Info) {
      Seen.Ran = true;
      char Text[512] = "";
      GetDlgItemText(Info, res::InfoStatus, Text, sizeof Text);
      Seen.Status = Text;
      Seen.OkEnabled = IsWindowEnabled(GetDlgItem(Info, IDOK));
      Seen.State = theWizardApp().currentSheet() ? theWizardApp().currentSheet()->state() : WizardState{};
      // A picture is written only when the environment names a folder and the test names the shot.
      if (const char *Dir = std::getenv("SCHEDWIZ_SHOTS"); Dir && Shot)
        tavisk::ui::renderWindowToPng(Info, std::string(Dir) + "/" + Shot + ".png");
      // Must come last: the click can close the dialog whose controls are read above.
      click(Info, Press);
    });
    uit::queueDialogDriver(SheetTitle, [](HWND Sheet) { click(Sheet, IDCANCEL); });
    // The path is given without the .tvpi extension that writeProgramme uses.
    return theWizardApp().Run(nullptr, "N", "C:\\prog");
  }
};

// Several conditions can hold at once, and the first in the order decides. The stored 12:02
// recording both overlaps and starts within 3 minutes, and the nearer start is what gets reported.
TEST_F(ReserveInfoTest, TheStatusInItsOrder) {
  loadChannels();
  const DWORD Code = DWORD(Channels.entries()[0].Code);
  struct Case {
    const char *Name;
    const char *Station, *Start, *End;
    int Day;
    WizTime StoredStart, StoredEnd; // Year 0: none stored
    const char *Status;
    bool Ok;
  } const Cases[] = {
      {"two minutes", "Station A", "20:00", "20:02", 9, {}, {}, "The programme is shorter than 3 minutes.", false},
      {"an overlap starting soon", "Station A", "12:30", "13:30", 2, {2026, 3, 2, 12, 2, 0}, {2026, 3, 2, 13, 0, 0},
       "Another reservation that overlaps this one starts in less than 3 minutes.", false},
      {"starts in 2 minutes", "Station A", "12:02", "12:30", 2, {}, {}, "The programme starts in less than 3 minutes.",
       false},
      {"an overlap", "Station A", "20:00", "21:00", 9, {2026, 3, 9, 20, 30, 0}, {2026, 3, 9, 21, 30, 0},
       "Another reservation records at the same time.", false},
      {"a known station", "Station A", "20:00", "21:00", 9, {}, {}, "This reservation can be stored as it is.", true},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each case on a database of its own making: nothing stored from before.
    Book->LoadAll();
    // Walks a copy of the list, so that a Delete which changes the book's own list does not
    // disturb the loop.
    for (const ReservationEntry &E : std::vector<ReservationEntry>(Book->allReservations()))
      ASSERT_EQ(Book->Delete(E.reservationId), 0u);
    // Set back so that a start at 12:02 still lies well ahead when it is stored; noon, set below,
    // leaves it 2 minutes away.
    setClock(WizTime{2026, 3, 2, 10, 0, 0});
    if (C.StoredStart.Year) {
      ASSERT_NE(storeDirect(C.StoredStart, C.StoredEnd, 0, 0, "", Code, "Station A"), 0u);
    }
    setClock(WizTime{2026, 3, 2, 12, 0, 0});
    writeProgramme(C.Station, C.Start, C.End, C.Day);
    InfoSeen Seen;
    EXPECT_EQ(runInfo(Seen, IDCANCEL), -1) << "given up";
    // Without the dialog, Seen would hold only its defaults and the comparisons would mislead.
    ASSERT_TRUE(Seen.Ran);
    EXPECT_EQ(Seen.Status, C.Status);
    EXPECT_EQ(Seen.OkEnabled, C.Ok);
    // Empties the record of message boxes, so that none carry over into the next case.
    tavisk::kernel::takeShownMessageBoxes();
  }
}

// The end is moved from 20:02 to 20:03, giving 180 s, yet the button stays disabled because the
// file's own length was too short.
TEST_F(ReserveInfoTest, ATwoMinuteProgrammeEndsThreeMinutesAfterItsStart) {
  writeProgramme("Station A", "20:00", "20:02");
  InfoSeen Seen;
  EXPECT_EQ(runInfo(Seen, IDCANCEL, "info-too-short"), -1);
  EXPECT_EQ(Seen.State.end, (WizTime{2026, 3, 9, 20, 3, 0}));
  EXPECT_EQ(Seen.State.lengthSeconds, 180);
  EXPECT_FALSE(Seen.OkEnabled);
}

// An unknown station is only a notice: storing stays possible, on the fallback channel.
TEST_F(ReserveInfoTest, AnUnknownStationRecordsFromTheDefaultChannel) {
  writeProgramme("Nowhere TV", "20:00", "21:00");
  InfoSeen Seen;
  EXPECT_EQ(runInfo(Seen, res::InfoEditButton, "info-unknown-station"), IDCANCEL) << "on to the pages";
  EXPECT_TRUE(Seen.OkEnabled);
  EXPECT_EQ(Seen.State.channelName, Seen.State.fallbackCaption);
  EXPECT_EQ(Seen.Status, "The channel \"Nowhere TV\" is not known; the recording is made from the default channel.");
}

TEST_F(ReserveInfoTest, StoringAtOnceMakesTheReservationAndEndsTheWizard) {
  writeProgramme("Station A", "20:00", "21:00");
  InfoSeen Seen;
  // Storing also returns -1, as giving up does, so only the database shows which of them happened.
  EXPECT_EQ(runInfo(Seen, IDOK, "info-storable"), -1);
  EXPECT_TRUE(uit::takeShownDialogs().size() >= 1);
  ASSERT_EQ(Book->LoadAll(), 1);
  const ReservationEntry &E = Book->allReservations().front();
  EXPECT_EQ(E.start, (WizTime{2026, 3, 9, 20, 0, 0}));
  EXPECT_EQ(E.end, (WizTime{2026, 3, 9, 21, 0, 0}));
  EXPECT_EQ(E.title, "News");
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
}

TEST_F(ReserveInfoTest, GivingUpStoresNothing) {
  writeProgramme("Station A", "20:00", "21:00");
  InfoSeen Seen;
  EXPECT_EQ(runInfo(Seen, IDCANCEL), -1);
  // Storing was possible, so the empty database below is due to the cancel and not to a refusal.
  EXPECT_TRUE(Seen.OkEnabled);
  EXPECT_EQ(Book->LoadAll(), 0);
}

} // namespace
} // namespace schedwiz::test

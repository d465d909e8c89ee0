// The selection page driven as a user would: the rows it lists from the
// database, the buttons a click gives, what Next loads into the state, the
// reservations it refuses by how close they are, and the empty list that
// sends the user back to the mode page.
#include "schedwiz/tests/sheet_fixture.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/user/render.h"

#include <cstdlib>

namespace schedwiz::test {
namespace {

// Reservations are stored first, then run opens the wizard with a mode letter and hands its sheet
// to a lambda that acts as the user. The lambda selects a row, clicks Next and compares the
// sheet's state and page with what was stored. It ends with Cancel, because run lasts as long as
// the sheet is open. Page 0 is the mode page, 1 the selection page and 2 the page that follows;
// message boxes are collected and compared afterwards.
class SelectPageTest : public WizardSheetTest {
protected:
  // The row travels in the message's first parameter, the column in iSubItem, and the list writes
  // the text into the buffer given.
  static std::string cell(HWND List, int Row, int Column) {
    char Text[256] = "";
    LVITEM It{};
    It.iSubItem = Column;
    It.pszText = Text;
    It.cchTextMax = sizeof Text;
    SendMessage(List, LVM_GETITEMTEXT, WPARAM(Row), reinterpret_cast<LPARAM>(&It));
    return Text;
  }
  // Finds a row by its start text, so the tests need not rely on the order of the list. Returns -1
  // when no row matches.
  static int rowStarting(HWND List, const std::string &Start) {
    const int Rows = int(SendMessage(List, LVM_GETITEMCOUNT, 0, 0));
    for (int Row = 0; Row < Rows; ++Row)
      if (cell(List, Row, 0) == Start)
        return Row;
    return -1;
  }
  static void selectRow(HWND List, int Row) {
    LVITEM It{};
    // stateMask names the bits to change and state their new values, so setting both alike selects
    // and focuses the row.
    It.stateMask = It.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessage(List, LVM_SETITEMSTATE, WPARAM(Row), reinterpret_cast<LPARAM>(&It));
  }
  // A missing or hidden button counts as not enabled, so a false result does not say which it was.
  static bool enabled(HWND Sheet, int Id) {
    HWND Button = GetDlgItem(Sheet, Id);
    return Button && IsWindowVisible(Button) && IsWindowEnabled(Button);
  }
  static void shot(HWND Sheet, const char *Name) {
    if (const char *Dir = std::getenv("SCHEDWIZ_SHOTS"))
      tavisk::ui::renderWindowToPng(Sheet, std::string(Dir) + "/" + Name + ".png");
  }
};

TEST_F(SelectPageTest, ListsTheReservationsAndLoadsTheChosenOne) {
  // A once reservation stored with margins of 2 and 3 minutes, and a
  // weekly one on Mondays and Fridays (the database's days: Sunday in bit 0).
  const DWORD Once = storeDirect(WizTime{2026, 3, 4, 19, 58, 0}, WizTime{2026, 3, 4, 21, 3, 0}, 0, 0, "Film");
  ASSERT_NE(Once, 0u);
  // The stored 19:58-21:03 is the recording; with these margins the programme itself runs
  // 20:00-21:00.
  ASSERT_EQ(KavoSetReserveMargin(Db, Once, 2, 3), 0u);
  // 0x22 is bits 1 and 5, Monday and Friday in the database's order; the 6th is a Friday.
  ASSERT_NE(storeDirect(WizTime{2026, 3, 6, 7, 0, 0}, WizTime{2026, 3, 6, 7, 30, 0}, 2, 0x22, "Morning"), 0u);
  // The expected caption is worked out from quality 1 through the same table, so the test does not
  // depend on its wording.
  char Quality[QUALTAB_CAPTION_SIZE] = "";
  QualtabGetCaptionFromTQ(Quality, QualtabMQtoTQ(QualtabTQtoMQ(1)));

  Seen S;
  run("C", nullptr, S, [&](HWND Sheet) {
    HWND Page = currentPage(Sheet);
    HWND List = GetDlgItem(Page, res::SelectList);
    // An ASSERT here leaves only the lambda, not the test.
    ASSERT_NE(List, nullptr);
    char Prompt[128] = "";
    GetDlgItemText(Page, res::SelectPrompt, Prompt, sizeof Prompt);
    EXPECT_STREQ(Prompt, "Choose the reservation to change, then click Next.");
    EXPECT_EQ(SendMessage(List, LVM_GETITEMCOUNT, 0, 0), 2);
    const int FilmRow = rowStarting(List, "2026/03/04 19:58"), MorningRow = rowStarting(List, "2026/03/06 07:00");
    ASSERT_NE(FilmRow, -1);
    ASSERT_NE(MorningRow, -1);
    EXPECT_EQ(cell(List, FilmRow, 1), "2026/03/04 21:03");
    EXPECT_EQ(cell(List, FilmRow, 2), "Channel 1");
    EXPECT_EQ(cell(List, FilmRow, 3), Quality);
    EXPECT_EQ(cell(List, FilmRow, 4), "Once");
    EXPECT_EQ(cell(List, MorningRow, 4), "Every  Mon Fri");
    // Started by its letter: no Back, and Next only once a row is hit.
    EXPECT_FALSE(enabled(Sheet, ID_WIZBACK));
    // No row is selected yet, so there is nothing that Next could load.
    EXPECT_FALSE(enabled(Sheet, ID_WIZNEXT));
    EXPECT_FALSE(enabled(Sheet, res::ExtraButton));
    shot(Sheet, "select-change");
    selectRow(List, FilmRow);
    EXPECT_TRUE(enabled(Sheet, ID_WIZNEXT));
    EXPECT_FALSE(enabled(Sheet, ID_WIZBACK));
    click(Sheet, ID_WIZNEXT);
    CRwSheet *W = theWizardApp().currentSheet();
    // Next went on from page 1, so the reservation was accepted and loaded.
    EXPECT_EQ(W->GetActiveIndex(), 2);
    const WizardState &St = W->state();
    // The programme's times: the margins taken off.
    EXPECT_EQ(St.storedStart, (WizTime{2026, 3, 4, 19, 58, 0}));
    // 19:58 plus 2 minutes is 20:00, and 21:03 less 3 minutes is 21:00. storedStart keeps the time
    // the database holds.
    EXPECT_EQ(St.start, (WizTime{2026, 3, 4, 20, 0, 0}));
    EXPECT_EQ(St.end, (WizTime{2026, 3, 4, 21, 0, 0}));
    EXPECT_EQ(St.startMargin, 2);
    EXPECT_EQ(St.endMargin, 3);
    EXPECT_EQ(St.lengthSeconds, 3600);
    EXPECT_EQ(St.reservationId, Once);
    EXPECT_EQ(St.title, "Film");
    EXPECT_EQ(St.repeatType, uint32_t(RepeatOnce));
    click(Sheet, IDCANCEL);
  });
  // Shows that the lambda ran; its expectations count for nothing otherwise.
  ASSERT_TRUE(S.Ran);
}

TEST_F(SelectPageTest, AWeeklyReservationKeepsItsDays) {
  const DWORD Id = storeDirect(WizTime{2026, 3, 6, 7, 0, 0}, WizTime{2026, 3, 6, 7, 30, 0}, 2, 0x22, "Morning");
  ASSERT_NE(Id, 0u);
  Seen S;
  run("R", nullptr, S, [&](HWND Sheet) {
    HWND List = GetDlgItem(currentPage(Sheet), res::SelectList);
    // Only one reservation is stored, so it is row 0.
    selectRow(List, 0);
    click(Sheet, ID_WIZNEXT);
    const WizardState &St = theWizardApp().currentSheet()->state();
    EXPECT_EQ(St.reservationId, Id);
    EXPECT_EQ(St.repeatType, uint32_t(RepeatWeekly));
    // 0x22 counts from Sunday; moved down one bit it is 0x11, counted from Monday.
    EXPECT_EQ(St.dayMask, 0x11u) << "Monday in bit 0, Friday in bit 4";
    click(Sheet, IDCANCEL);
  });
}

TEST_F(SelectPageTest, ReservationsTooCloseToTheirStartOrEndStayOnThePage) {
  // Each case on a day of its own: the reservation is stored while the
  // clock reads 10:00, then the clock moves to 12:00 and the user chooses it.
  struct Case {
    const char *Mode;
    // Negative minutes are before noon: -60 is a recording running since 11:00, still ahead of the
    // 10:00 clock at which it is stored.
    int StartMinute, EndMinute; // from 12:00
    const char *Message;        // nullptr: Next goes on
  } const Cases[] = {
      {"C", 2, 60, "This reservation starts in less than 3 minutes and can no longer be changed."},
      {"C", 3, 60, nullptr},
      {"M", -60, 60, "This reservation has already started."},
      {"V", 0, 60, "This reservation has already started."},
      {"E", 2, 60, nullptr},
      {"E", -60, 60, nullptr},
      {"E", -60, 5, "This reservation is recording and ends in less than 5 minutes."},
      {"E", -60, 6, nullptr},
  };
  loadChannels();
  const DWORD Code = DWORD(Channels.entries()[0].Code); // named by its alias "Station A"
  // Raised before use, so the cases run from the 11th to the 18th. Earlier reservations stay
  // stored, but their days are over.
  int Day = 10;
  for (const Case &C : Cases) {
    SCOPED_TRACE(std::string(C.Mode) + " " + std::to_string(C.StartMinute) + ".." + std::to_string(C.EndMinute));
    ++Day;
    setClock(WizTime{2026, 3, Day, 10, 0, 0});
    const int64_t Noon = civilSeconds(WizTime{2026, 3, Day, 12, 0, 0});
    const DWORD Id =
        storeDirect(fromCivil(Noon + C.StartMinute * 60), fromCivil(Noon + C.EndMinute * 60), 0, 0, "", Code, "Station A");
    ASSERT_NE(Id, 0u);
    setClock(WizTime{2026, 3, Day, 12, 0, 0});
    // Boxes shown before this point must not be counted with those of this case.
    tavisk::kernel::takeShownMessageBoxes();
    Seen S;
    run(C.Mode, nullptr, S, [&](HWND Sheet) {
      CRwSheet *W = theWizardApp().currentSheet();
      HWND List = GetDlgItem(currentPage(Sheet), res::SelectList);
      int Row = -1;
      // Other rows may be listed too, so the row is taken from the book's entry with this id.
      for (const ReservationEntry &E : W->book().allReservations())
        if (E.reservationId == Id)
          Row = E.listIndex;
      ASSERT_NE(Row, -1);
      selectRow(List, Row);
      click(Sheet, ID_WIZNEXT);
      // A refusal leaves the user on the selection page. For a change, a start 2 minutes away is
      // refused while 3 minutes passes; extending also accepts a recording that is already
      // running.
      EXPECT_EQ(W->GetActiveIndex(), C.Message ? 1 : 2);
      if (!C.Message) {
        EXPECT_EQ(W->state().reservationId, Id);
      }
      click(Sheet, IDCANCEL);
    });
    auto Boxes = tavisk::kernel::takeShownMessageBoxes();
    if (C.Message) {
      // Exactly one box, so a refusal is not reported twice.
      ASSERT_EQ(Boxes.size(), 1u);
      EXPECT_EQ(Boxes[0].Text, C.Message);
    } else {
      EXPECT_TRUE(Boxes.empty());
    }
  }
}

TEST_F(SelectPageTest, ThroughTheModePageBackIsOfferedAndAnEmptyListReturnsToIt) {
  Seen S;
  // Without a letter the wizard opens on the mode page, which gives Back somewhere to go.
  run(nullptr, nullptr, S, [&](HWND Sheet) {
    HWND Mode = currentPage(Sheet);
    // BM_SETCHECK only changes the button's look and sends no notice to the page, so the click has
    // to follow.
    SendDlgItemMessage(Mode, res::ModeChangeRadio, BM_SETCHECK, BST_CHECKED, 0);
    click(Mode, res::ModeChangeRadio);
    click(Sheet, ID_WIZNEXT);
    CRwSheet *W = theWizardApp().currentSheet();
    // The selection page does appear first; the return to the mode page happens only when the
    // waiting messages are handled below.
    EXPECT_EQ(W->GetActiveIndex(), 1);
    EXPECT_TRUE(enabled(Sheet, ID_WIZBACK));
    EXPECT_FALSE(enabled(Sheet, ID_WIZNEXT));
    pumpMessages();
    EXPECT_EQ(W->GetActiveIndex(), 0) << "nothing to choose: back to the mode page";
    click(Sheet, IDCANCEL);
  });
  auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "There are no reservations.");
  EXPECT_EQ(Boxes[0].Caption, SheetTitle);
}

} // namespace
} // namespace schedwiz::test

// The confirmation page at the end of the new-reservation path, driven as a
// user would: what Next stores in the real database, the 12-hour trim of
// the margins, an overlap refused twice with the times left as they were,
// and the defaults written back.
#include "schedwiz/tests/sheet_fixture.h"

#include "common/registry_key.h"
#include "platform/user/render.h"

#include <cstdlib>

namespace schedwiz::test {
namespace {

// The cases drive the wizard from a callback handed to run, sending its controls the messages that
// a user's input would cause. Inside the callback they read the live state through sheet(); after
// run they load Book and check what was stored. Controls belong to their page, so the page's
// window is fetched anew after each Next before its controls are used. Opened with N the wizard
// begins on the start page, and three Nexts lead to the confirmation page at index 4; the fourth
// stores the reservation or stays there when it is refused.
class ConfirmPageTest : public WizardSheetTest {
protected:
  // The reference is good only while a sheet is open, so it is used inside the callback.
  static CRwSheet &sheet() { return *theWizardApp().currentSheet(); }
  static void type(HWND Page, int Id, const std::string &Text) {
    SetDlgItemText(Page, Id, Text.c_str());
    // Setting the text does not move the focus, so the notice of leaving the field is sent by
    // hand. SendMessage returns once the page has handled it.
    SendMessage(Page, WM_COMMAND, MAKEWPARAM(Id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(Page, Id)));
  }
  static void choose(HWND Page, int List, int Item) {
    SendDlgItemMessage(Page, List, CB_SETCURSEL, WPARAM(Item), 0);
    // CB_SETCURSEL sends no CBN_SELCHANGE of its own; without this message the page would not hear
    // of the choice.
    SendMessage(Page, WM_COMMAND, MAKEWPARAM(List, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(Page, List)));
  }
  static void check(HWND Page, int Id) {
    // This sets the mark without notifying the page; the click that follows does that.
    CheckDlgButton(Page, Id, BST_CHECKED);
    click(Page, Id);
  }
  static void next(HWND Sheet) {
    click(Sheet, ID_WIZNEXT);
    // Messages posted during the page change are handled before the caller looks at the new page.
    pumpMessages();
  }
  static void shot(HWND Sheet, const char *Name) {
    // Pictures are written only when the variable names a directory.
    if (const char *Dir = std::getenv("SCHEDWIZ_SHOTS"))
      tavisk::ui::renderWindowToPng(Sheet, std::string(Dir) + "/" + Name + ".png");
  }
};

TEST_F(ConfirmPageTest, ANewReservationIsStoredAsThePagesMadeIt) {
  Seen S;
  run("N", nullptr, S, [&](HWND Sheet) {
    next(Sheet); // the start page's 12:05 PM
    next(Sheet); // an hour long
    HWND Repeat = currentPage(Sheet);
    SetDlgItemText(Repeat, res::RepeatTitle, "Evening film");
    next(Sheet);
    ASSERT_EQ(sheet().GetActiveIndex(), 4);
    shot(Sheet, "confirm-new");
    next(Sheet);
    EXPECT_EQ(sheet().GetActiveIndex(), 5) << "stored: the end page";
    char Done[128] = "";
    GetDlgItemText(currentPage(Sheet), res::FinishText, Done, sizeof Done);
    EXPECT_STREQ(Done, "The reservation was made.");
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(currentPage(Sheet), res::FinishAnother))) << "started as N";
    // Once the reservation is stored there is nothing left to cancel.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Sheet, IDCANCEL)));
    shot(Sheet, "finish-new");
    click(Sheet, ID_WIZFINISH);
  });
  ASSERT_TRUE(S.Ran);
  // The entries are loaded again from the database, so this checks what was stored and not the
  // wizard's own state.
  ASSERT_EQ(Book->LoadAll(), 1);
  ASSERT_EQ(Book->allReservations().size(), 1u);
  const ReservationEntry &E = Book->allReservations().front();
  EXPECT_EQ(E.start, (WizTime{2026, 3, 2, 12, 5, 0}));
  EXPECT_EQ(E.end, (WizTime{2026, 3, 2, 13, 5, 0}));
  EXPECT_EQ(E.title, "Evening film");
  CRegistryKey Key;
  ASSERT_EQ(Key.Open(HKEY_CURRENT_USER, "Software\\Corvane Corporation\\Tavisk\\Schedwiz"), ERROR_SUCCESS);
  DWORD Span = 0;
  EXPECT_EQ(Key.ReadDword("DefaultRecoredSpan", Span), ERROR_SUCCESS);
  // The default is kept in minutes, while the state counts seconds: 3600 becomes 60.
  EXPECT_EQ(Span, 60u);
}

TEST_F(ConfirmPageTest, ThroughTheModePageAnotherReservationStartsAFreshPass) {
  Seen S;
  // Without N the wizard opens on the mode page at index 0, so one more Next is needed than in the
  // other cases.
  run(nullptr, nullptr, S, [&](HWND Sheet) {
    HWND Mode = currentPage(Sheet);
    SendDlgItemMessage(Mode, res::ModeNewRadio, BM_SETCHECK, BST_CHECKED, 0);
    click(Mode, res::ModeNewRadio);
    next(Sheet);
    next(Sheet);
    next(Sheet);
    SetDlgItemText(currentPage(Sheet), res::RepeatTitle, "First");
    next(Sheet);
    next(Sheet);
    ASSERT_EQ(sheet().GetActiveIndex(), 5);
    HWND End = currentPage(Sheet);
    ASSERT_TRUE(IsWindowVisible(GetDlgItem(End, res::FinishAnother)));
    click(End, res::FinishAnother);
    EXPECT_EQ(sheet().GetActiveIndex(), 0);
    const WizardState &St = sheet().state();
    // The title is cleared and the start returns to 12:05 PM, but the length carries over to the
    // next reservation.
    EXPECT_EQ(St.title, "");
    EXPECT_EQ(St.start, (WizTime{2026, 3, 2, 12, 5, 0}));
    EXPECT_EQ(St.lengthSeconds, 3600) << "kept";
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Sheet, IDCANCEL)));
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(S.Ran);
  ASSERT_EQ(Book->LoadAll(), 1);
  // Cancelling the second pass leaves the first reservation stored and adds none.
  EXPECT_EQ(Book->allReservations().size(), 1u);
}

TEST_F(ConfirmPageTest, AnotherWakeUpTimerIsNamedOnceThePageIsShown) {
  CRegistryKey Timer;
  ASSERT_EQ(Timer.Create(HKEY_CURRENT_USER, "Software\\Corvane Corporation\\Orvo Tappel\\Timer"), ERROR_SUCCESS);
  // The timer is set for 6:30 on 4 March, two days after the day of the new reservation.
  for (auto [Name, Value] : {std::pair{"TimerMode", 1}, {"WeekFlag", 0}, {"Year", 2026}, {"Month", 3}, {"Day", 4},
                             {"Hour", 6}, {"Minute", 30}})
    Timer.WriteDword(Name, DWORD(Value));
  Timer.Close();
  bool Warned = false;
  // The driver is queued before run, because the warning comes up during a Next and has to be
  // answered before the callback can go on.
  uit::queueDialogDriver(res::ScheduleWarnDialog, [&](HWND Dialog) {
    Warned = true;
    click(Dialog, IDOK);
  });
  Seen S;
  run("N", nullptr, S, [&](HWND Sheet) {
    next(Sheet);
    next(Sheet);
    next(Sheet);
    EXPECT_EQ(sheet().GetActiveIndex(), 4);
    EXPECT_TRUE(Warned);
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(S.Ran);
}

TEST_F(ConfirmPageTest, MarginsPastTwelveHoursComeOffTheEndMargin) {
  // After a 12:10 PM start with a 5-minute margin: an end of 12 AM is 11 h
  // 50 min (25 minutes over with a 30-minute end margin), 12:10 AM is 12 h.
  struct Case {
    const char *EndMinute;
    // The length after the store is that of the whole recording. In the first case 5 + 710 + 30 =
    // 745 minutes is 25 over, so the end margin drops to 5 and 5 + 710 + 5 = 720. In the second 5
    // + 720 + 30 = 755 is 35 over: the margin gives its 30 and the programme the other 5.
    int64_t Length;
    uint16_t EndMargin;
  } const Cases[] = {{"0", 43200, 5}, {"10", 43200, 0}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(std::string("12:") + C.EndMinute + " AM");
    Seen S;
    run("N", nullptr, S, [&](HWND Sheet) {
      HWND Start = currentPage(Sheet);
      type(Start, res::StartMinute, "10");
      check(Start, res::StartMarginCheck);
      choose(Start, res::StartMarginList, 2); // 5 minutes
      next(Sheet);
      HWND End = currentPage(Sheet);
      type(End, res::EndHour, "12"); // 12:10 PM: too short, so 12 hours on
      // The hour comes first: it moves the end to 12:10 AM, so the minute typed here counts from
      // midnight.
      type(End, res::EndMinute, C.EndMinute);
      check(End, res::EndMarginCheck); // 30 minutes
      next(Sheet);
      tavisk::kernel::takeShownMessageBoxes(); // the 12-hour notice
      next(Sheet);
      next(Sheet);
      EXPECT_EQ(sheet().GetActiveIndex(), 5);
      EXPECT_EQ(sheet().state().lengthSeconds, C.Length);
      EXPECT_EQ(sheet().state().endMargin, C.EndMargin);
      click(Sheet, IDCANCEL);
    });
    ASSERT_TRUE(S.Ran);
    Book->LoadAll();
    // The stored reservation would overlap the next case, so it is deleted. The loop walks a copy
    // because Delete works on the book that owns the list.
    for (const ReservationEntry &E : std::vector<ReservationEntry>(Book->allReservations()))
      Book->Delete(E.reservationId);
  }
}

TEST_F(ConfirmPageTest, AnOverlapIsRefusedEachTimeWithTheTimesUnchanged) {
  loadChannels();
  // The new reservation starts at 12:10 PM and lasts an hour, so it runs into this one at 12:30.
  ASSERT_NE(storeDirect(WizTime{2026, 3, 2, 12, 30, 0}, WizTime{2026, 3, 2, 13, 30, 0}), 0u);
  Seen S;
  run("N", nullptr, S, [&](HWND Sheet) {
    type(currentPage(Sheet), res::StartMinute, "10");
    check(currentPage(Sheet), res::StartMarginCheck); // 3 minutes
    next(Sheet);
    next(Sheet);
    next(Sheet);
    ASSERT_EQ(sheet().GetActiveIndex(), 4);
    // This is a copy, not a reference, so it keeps the values from before the first try.
    const WizardState Before = sheet().state();
    // Two tries show whether a refused store leaves the margin in the times: a start moved by 3
    // minutes would read 12:07, and could move again on the second try.
    for (int Try = 0; Try < 2; ++Try) {
      next(Sheet);
      EXPECT_EQ(sheet().GetActiveIndex(), 4);
      EXPECT_EQ(sheet().state().start, Before.start);
      EXPECT_EQ(sheet().state().end, Before.end);
      EXPECT_EQ(sheet().state().lengthSeconds, Before.lengthSeconds);
    }
    click(Sheet, IDCANCEL);
  });
  auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  // One box for each try.
  ASSERT_EQ(Boxes.size(), 2u);
  EXPECT_EQ(Boxes[1].Text, "Another reservation records at the same time.");
  ASSERT_EQ(Book->LoadAll(), 1);
  EXPECT_EQ(Book->allReservations().size(), 1u) << "nothing new stored";
}

TEST_F(ConfirmPageTest, ARefusalAfterTheTwelveHourTrimGivesBackTheProgrammesOwnEnd) {
  // A 12-hour programme from 12:10 PM with margins of 5 and 30 minutes: the
  // whole end margin and 5 minutes more come off, and another reservation
  // inside the programme refuses the store.
  loadChannels();
  // This lies inside the programme, which runs from 12:10 PM to 12:10 AM.
  ASSERT_NE(storeDirect(WizTime{2026, 3, 2, 23, 0, 0}, WizTime{2026, 3, 2, 23, 30, 0}), 0u);
  Seen S;
  run("N", nullptr, S, [&](HWND Sheet) {
    HWND Start = currentPage(Sheet);
    type(Start, res::StartMinute, "10");
    check(Start, res::StartMarginCheck);
    choose(Start, res::StartMarginList, 2); // 5 minutes
    next(Sheet);
    HWND End = currentPage(Sheet);
    type(End, res::EndHour, "12");
    type(End, res::EndMinute, "10");
    check(End, res::EndMarginCheck); // 30 minutes
    next(Sheet);
    next(Sheet);
    next(Sheet);
    ASSERT_EQ(sheet().GetActiveIndex(), 4);
    // The trim would end the recording at 12:05 AM. After each refusal the end must be 12:10 AM
    // again, or the next try would start from a shortened programme.
    for (int Try = 0; Try < 2; ++Try) {
      next(Sheet);
      EXPECT_EQ(sheet().GetActiveIndex(), 4);
      EXPECT_EQ(sheet().state().start, (WizTime{2026, 3, 2, 12, 10, 0}));
      EXPECT_EQ(sheet().state().end, (WizTime{2026, 3, 3, 0, 10, 0})) << "the programme's end, not the trimmed one";
      EXPECT_EQ(sheet().state().lengthSeconds, 43200);
    }
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(S.Ran);
  auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_FALSE(Boxes.empty());
  // The 12-hour notice was not taken out of the list in this case, so only the last box is
  // compared.
  EXPECT_EQ(Boxes.back().Text, "Another reservation records at the same time.");
}

} // namespace
} // namespace schedwiz::test

// The extension page driven as a user would on a reservation given by ID:
// the slider and typed ends, the programme's own end and the 12-hour limit
// as bounds, an end out of the two-hour window refused, a recording about
// to end refused at once, an overlap, and the extension stored through the
// confirmation page.
#include "schedwiz/tests/sheet_fixture.h"

#include "platform/user/render.h"

#include <cstdlib>

namespace schedwiz::test {
namespace {

// Plays a user's input on the extension page through window messages, then checks the fields, the
// sheet's state and what was stored. Each test stores its reservations directly in the database
// and runs the wizard in mode "E" with an ID. The callback given to run acts while the sheet is
// open; message boxes and stored times are checked after run has returned. The tests that act on
// the page assert S.Ran, because checks inside a callback that was never called would go missing
// without a failure.
class ExtensionPageTest : public WizardSheetTest {
protected:
  // Dereferences the current sheet, so it belongs inside a callback given to run, while a sheet is
  // open.
  static CRwSheet &sheet() { return *theWizardApp().currentSheet(); }
  static std::string text(HWND Page, int Id) {
    char Text[128] = "";
    GetDlgItemText(Page, Id, Text, sizeof Text);
    return Text;
  }
  // Setting the text does not move the focus, so the EN_KILLFOCUS a user would cause by leaving
  // the field is sent by hand. That is the moment at which the tests expect the page to judge the
  // typed value.
  static void type(HWND Page, int Id, const std::string &Text) {
    SetDlgItemText(Page, Id, Text.c_str());
    SendMessage(Page, WM_COMMAND, MAKEWPARAM(Id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(Page, Id)));
  }
  // A trackbar does not notify its parent when TBM_SETPOS moves it. The WM_HSCROLL that dragging
  // would produce is therefore sent as well.
  static void slide(HWND Page, int Minutes) {
    SendDlgItemMessage(Page, res::ExtendSlider, TBM_SETPOS, TRUE, Minutes);
    SendMessage(Page, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 0),
                reinterpret_cast<LPARAM>(GetDlgItem(Page, res::ExtendSlider)));
  }
  static void next(HWND Sheet) {
    click(Sheet, ID_WIZNEXT);
    pumpMessages();
  }
  // Writes a picture only when SCHEDWIZ_SHOTS is set to a folder; otherwise it does nothing.
  static void shot(HWND Sheet, const char *Name) {
    if (const char *Dir = std::getenv("SCHEDWIZ_SHOTS"))
      tavisk::ui::renderWindowToPng(Sheet, std::string(Dir) + "/" + Name + ".png");
  }
  // The channels are loaded first because the first entry's code is stored with the reservation.
  // Callers take a returned ID of 0 as failure.
  DWORD store(const WizTime &Start, const WizTime &End, const char *Name) {
    loadChannels();
    return storeDirect(Start, End, 0, 0, Name, DWORD(Channels.entries()[0].Code), "Station A");
  }
};

TEST_F(ExtensionPageTest, TypedEndsStayBetweenTheProgrammesEndAndTwoHoursLater) {
  const DWORD Id = store(WizTime{2026, 3, 5, 23, 0, 0}, WizTime{2026, 3, 5, 23, 30, 0}, "Late show");
  ASSERT_NE(Id, 0u);
  Seen S;
  run("E", std::to_string(Id).c_str(), S, [&](HWND Sheet) {
    ASSERT_EQ(sheet().GetActiveIndex(), 2);
    HWND Page = currentPage(Sheet);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Sheet, ID_WIZBACK))) << "E with its reservation: Next only";
    EXPECT_EQ(text(Page, res::ExtendHour), "11");
    EXPECT_EQ(text(Page, res::ExtendMinute), "30");
    EXPECT_EQ(text(Page, res::ExtendAmPm), "PM");
    EXPECT_EQ(text(Page, res::ExtendLength), "30 min");
    EXPECT_EQ(text(Page, res::ExtendStart), "2026/03/05 23:00");
    EXPECT_EQ(SendDlgItemMessage(Page, res::ExtendSlider, TBM_GETRANGEMIN, 0, 0), 0);
    // The slider counts minutes past the programme's end. Here 30 minutes plus the full 120 stay
    // far below 12 hours, so the two-hour window is the only upper bound in this test.
    EXPECT_EQ(SendDlgItemMessage(Page, res::ExtendSlider, TBM_GETRANGEMAX, 0, 0), 120);
    // 11:00 PM: before the programme's own end, which is shown instead.
    type(Page, res::ExtendMinute, "0");
    EXPECT_EQ(sheet().state().extendMinutes, 0);
    EXPECT_EQ(text(Page, res::ExtendMinute), "30");
    EXPECT_TRUE(static_cast<CExtensionReserve *>(sheet().GetActivePage())->valid());
    // 12:15 AM by the arrows: the next day, 45 minutes later.
    SetDlgItemText(Page, res::ExtendHour, "12");
    // Stands for the arrow step from 11 to 12, with the new position in the high word. The half of
    // the day has to turn with it: 12:15 must be read as 00:15 on the 6th, which is 23:30 plus 45
    // minutes.
    SendMessage(Page, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 12),
                reinterpret_cast<LPARAM>(GetDlgItem(Page, res::ExtendHourSpin)));
    type(Page, res::ExtendMinute, "15");
    EXPECT_EQ(text(Page, res::ExtendAmPm), "AM");
    EXPECT_EQ(sheet().state().extendMinutes, 45);
    EXPECT_EQ(text(Page, res::ExtendNewEnd), "2026/03/06 00:15");
    EXPECT_EQ(text(Page, res::ExtendLength), "1 h 15 min");
    // 3:00 AM is out of the two-hour window: 2 hours shown, Next refused.
    SetDlgItemText(Page, res::ExtendHour, "3");
    SetDlgItemText(Page, res::ExtendMinute, "0");
    // Empties the list of boxes so that the count after the run covers only what follows.
    tavisk::kernel::takeShownMessageBoxes();
    next(Sheet);
    EXPECT_EQ(sheet().GetActiveIndex(), 2);
    // 1:30 AM is 23:30 plus the 120 minutes to which the page cuts the typed 3:00.
    EXPECT_EQ(text(Page, res::ExtendHour), "1");
    EXPECT_EQ(text(Page, res::ExtendMinute), "30");
    EXPECT_FALSE(static_cast<CExtensionReserve *>(sheet().GetActivePage())->valid());
    // An hour typed far past any clock is out of the window too.
    type(Page, res::ExtendHour, "99999999999");
    EXPECT_FALSE(static_cast<CExtensionReserve *>(sheet().GetActivePage())->valid());
    EXPECT_EQ(sheet().state().extendMinutes, 120);
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(S.Ran);
  auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  // One box for two ends out of the window: Next brings it up, while leaving a field with a bad
  // value only makes the page invalid.
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "The recording can end at most two hours later.");
}

TEST_F(ExtensionPageTest, TheSliderStopsAtTwelveHoursAndTheEndIsStored) {
  // 11 h 30 min long: two hours more would pass the 12-hour limit.
  const DWORD Id = store(WizTime{2026, 3, 5, 12, 0, 0}, WizTime{2026, 3, 5, 23, 30, 0}, "Marathon");
  ASSERT_NE(Id, 0u);
  Seen S;
  run("E", std::to_string(Id).c_str(), S, [&](HWND Sheet) {
    HWND Page = currentPage(Sheet);
    slide(Page, 120);
    // 690 minutes plus 30 make the 720 of the limit, so the slider is pulled back from 120 to 30
    // and the new end falls on midnight.
    EXPECT_EQ(sheet().state().extendMinutes, 30);
    EXPECT_EQ(SendDlgItemMessage(Page, res::ExtendSlider, TBM_GETPOS, 0, 0), 30);
    EXPECT_EQ(text(Page, res::ExtendNewEnd), "2026/03/06 00:00");
    EXPECT_EQ(text(Page, res::ExtendLength), "12 h 00 min");
    slide(Page, 15);
    EXPECT_EQ(text(Page, res::ExtendLength), "11 h 45 min");
    shot(Sheet, "extend");
    next(Sheet);
    ASSERT_EQ(sheet().GetActiveIndex(), 3);
    char End[64] = "";
    GetDlgItemText(currentPage(Sheet), res::ConfirmEnd, End, sizeof End);
    EXPECT_STREQ(End, "2026/03/05 23:45") << "the confirmation shows the extended end";
    shot(Sheet, "confirm-extend");
    next(Sheet);
    ASSERT_EQ(sheet().GetActiveIndex(), 4);
    char Done[128] = "";
    GetDlgItemText(currentPage(Sheet), res::FinishText, Done, sizeof Done);
    EXPECT_STRNE(Done, "");
    click(Sheet, ID_WIZFINISH);
  });
  ASSERT_TRUE(S.Ran);
  ReserveInfo *R = nullptr;
  // Read back from the database, not from the sheet: the start must be unchanged and the end 23:30
  // plus the 15 minutes chosen last.
  ASSERT_EQ(KavoGetReserveInfo(Db, Id, &R), 0u);
  EXPECT_EQ(timeOf(R->StartDate), (WizTime{2026, 3, 5, 12, 0, 0}));
  EXPECT_EQ(timeOf(R->EndDate), (WizTime{2026, 3, 5, 23, 45, 0}));
  KavoFreeReserve(Db, R);
}

TEST_F(ExtensionPageTest, AnExtensionIntoTheNextReservationIsRefused) {
  const DWORD Id = store(WizTime{2026, 3, 5, 20, 0, 0}, WizTime{2026, 3, 5, 21, 0, 0}, "News");
  ASSERT_NE(Id, 0u);
  // Starts 30 minutes after the first one ends. An extension of 30 only touches it at 21:30, while
  // 45 reaches 21:45 and overlaps by 15.
  ASSERT_NE(store(WizTime{2026, 3, 5, 21, 30, 0}, WizTime{2026, 3, 5, 22, 0, 0}, "Weather"), 0u);
  Seen S;
  run("E", std::to_string(Id).c_str(), S, [&](HWND Sheet) {
    HWND Page = currentPage(Sheet);
    slide(Page, 30);
    next(Sheet);
    EXPECT_EQ(sheet().GetActiveIndex(), 3) << "up to the next one's start is no overlap";
    click(Sheet, ID_WIZBACK);
    ASSERT_EQ(sheet().GetActiveIndex(), 2);
    // The page is fetched again because the confirmation page was the current one in between.
    slide(currentPage(Sheet), 45);
    tavisk::kernel::takeShownMessageBoxes();
    next(Sheet);
    EXPECT_EQ(sheet().GetActiveIndex(), 2);
    EXPECT_EQ(sheet().state().end, (WizTime{2026, 3, 5, 21, 0, 0})) << "the programme's end left as it was";
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(S.Ran);
  auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "Another reservation records at the same time.");
}

TEST_F(ExtensionPageTest, ARecordingThatEndsWithinFiveMinutesEndsTheWizard) {
  const DWORD Id = store(WizTime{2026, 3, 2, 12, 10, 0}, WizTime{2026, 3, 2, 13, 0, 0}, "Running");
  ASSERT_NE(Id, 0u);
  // Both times lie inside the 12:10 to 13:00 recording, 6 and 4 minutes before its end, one on
  // each side of the five-minute limit.
  struct Case {
    WizTime Now;
    bool Refused;
  } const Cases[] = {{{2026, 3, 2, 12, 54, 0}, false}, {{2026, 3, 2, 12, 56, 0}, true}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(formatWizTime("%H:%M", C.Now));
    setClock(C.Now);
    Seen S;
    bool PageShown = false;
    const int Result = run("E", std::to_string(Id).c_str(), S, [&](HWND Sheet) {
      PageShown = true;
      click(Sheet, IDCANCEL);
    });
    auto Boxes = tavisk::kernel::takeShownMessageBoxes();
    // IDCANCEL comes back in both cases, from the click or from the wizard ending itself, so the
    // message box is what tells them apart.
    EXPECT_EQ(Result, IDCANCEL);
    if (C.Refused) {
      ASSERT_EQ(Boxes.size(), 1u);
      EXPECT_EQ(Boxes[0].Text, "This reservation is recording and ends in less than 5 minutes.");
    } else {
      EXPECT_TRUE(Boxes.empty());
      EXPECT_TRUE(PageShown);
    }
  }
}

} // namespace
} // namespace schedwiz::test

// The move page driven as a user would on a reservation given by ID: typed
// starts inside the two-hour window (with the one-day tries), a start out
// of it clamped and refused, the slider, and the move stored through the
// confirmation page.
#include "schedwiz/tests/sheet_fixture.h"

#include "platform/user/render.h"

#include <cstdlib>

namespace schedwiz::test {
namespace {

class MovePageTest : public WizardSheetTest {
protected:
  static CRwSheet &sheet() { return *theWizardApp().currentSheet(); }
  static std::string text(HWND Page, int Id) {
    char Text[128] = "";
    GetDlgItemText(Page, Id, Text, sizeof Text);
    return Text;
  }
  static void type(HWND Page, int Id, const std::string &Text) {
    SetDlgItemText(Page, Id, Text.c_str());
    SendMessage(Page, WM_COMMAND, MAKEWPARAM(Id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(Page, Id)));
  }
  // The programme of 23:00 to 23:30 on Thursday the 5th.
  DWORD storeLateShow() {
    loadChannels();
    return storeDirect(WizTime{2026, 3, 5, 23, 0, 0}, WizTime{2026, 3, 5, 23, 30, 0}, 0, 0, "Late show",
                       DWORD(Channels.entries()[0].Code), "Station A");
  }
};

TEST_F(MovePageTest, TypedStartsInsideAndOutsideTheTwoHourWindow) {
  const DWORD Id = storeLateShow();
  ASSERT_NE(Id, 0u);
  Seen S;
  run("M", std::to_string(Id).c_str(), S, [&](HWND Sheet) {
    ASSERT_EQ(sheet().GetActiveIndex(), 2);
    HWND Page = currentPage(Sheet);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Sheet, ID_WIZBACK))) << "M with its reservation: Next only";
    EXPECT_EQ(text(Page, res::MoveHour), "11");
    EXPECT_EQ(text(Page, res::MoveAmPm), "PM");
    // 9:30 PM: 90 minutes earlier.
    type(Page, res::MoveHour, "9");
    type(Page, res::MoveMinute, "30");
    EXPECT_EQ(sheet().state().moveMinutes, -90);
    EXPECT_TRUE(static_cast<CMoveReserve *>(sheet().GetActivePage())->valid());
    // Up to 12 AM by the arrows: 00:30 the next day, 90 minutes later.
    type(Page, res::MoveHour, "11");
    SetDlgItemText(Page, res::MoveHour, "12");
    SendMessage(Page, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 12),
                reinterpret_cast<LPARAM>(GetDlgItem(Page, res::MoveHourSpin)));
    EXPECT_EQ(text(Page, res::MoveAmPm), "AM");
    EXPECT_EQ(sheet().state().moveMinutes, 90);
    EXPECT_EQ(text(Page, res::MoveNewEnd), "2026/03/06 01:00");
    // Back to the programme's own start by the slider, then 8 PM: outside
    // the window, shown as 9 PM and refused.
    SendDlgItemMessage(Page, res::MoveSlider, TBM_SETPOS, TRUE, 0);
    SendMessage(Page, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 0),
                reinterpret_cast<LPARAM>(GetDlgItem(Page, res::MoveSlider)));
    EXPECT_EQ(text(Page, res::MoveHour), "11");
    EXPECT_EQ(text(Page, res::MoveAmPm), "PM");
    // Typed and Next pressed at once: Next reads the edits itself.
    SetDlgItemText(Page, res::MoveHour, "8");
    tavisk::kernel::takeShownMessageBoxes();
    click(Sheet, ID_WIZNEXT);
    EXPECT_EQ(sheet().GetActiveIndex(), 2);
    EXPECT_EQ(sheet().state().moveMinutes, -120);
    EXPECT_EQ(text(Page, res::MoveHour), "9");
    // An hour past the clock (99, days away) is out of the window too, not a
    // move by days.
    SetDlgItemText(Page, res::MoveHour, "99");
    click(Sheet, ID_WIZNEXT);
    EXPECT_EQ(sheet().GetActiveIndex(), 2);
    EXPECT_EQ(sheet().state().moveMinutes, 120);
    EXPECT_FALSE(static_cast<CMoveReserve *>(sheet().GetActivePage())->valid());
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(S.Ran);
  auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 2u);
  EXPECT_EQ(Boxes[1].Text, "The reservation can move at most two hours either way.");
  EXPECT_EQ(Boxes[0].Text, "The reservation can move at most two hours either way.");
}

TEST_F(MovePageTest, TheSliderMoveIsStoredThroughTheConfirmationPage) {
  const DWORD Id = storeLateShow();
  ASSERT_NE(Id, 0u);
  Seen S;
  run("M", std::to_string(Id).c_str(), S, [&](HWND Sheet) {
    HWND Page = currentPage(Sheet);
    SendDlgItemMessage(Page, res::MoveSlider, TBM_SETPOS, TRUE, -60);
    SendMessage(Page, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 0),
                reinterpret_cast<LPARAM>(GetDlgItem(Page, res::MoveSlider)));
    EXPECT_EQ(sheet().state().moveMinutes, -60);
    EXPECT_EQ(text(Page, res::MoveHour), "10");
    if (const char *Dir = std::getenv("SCHEDWIZ_SHOTS"))
      tavisk::ui::renderWindowToPng(Sheet, std::string(Dir) + "/move.png");
    click(Sheet, ID_WIZNEXT);
    pumpMessages();
    ASSERT_EQ(sheet().GetActiveIndex(), 3);
    click(Sheet, ID_WIZNEXT);
    EXPECT_EQ(sheet().GetActiveIndex(), 4);
    click(Sheet, ID_WIZFINISH);
  });
  ASSERT_TRUE(S.Ran);
  ReserveInfo *R = nullptr;
  ASSERT_EQ(KavoGetReserveInfo(Db, Id, &R), 0u);
  EXPECT_EQ(timeOf(R->StartDate), (WizTime{2026, 3, 5, 22, 0, 0}));
  EXPECT_EQ(timeOf(R->EndDate), (WizTime{2026, 3, 5, 22, 30, 0}));
  KavoFreeReserve(Db, R);
}

} // namespace
} // namespace schedwiz::test

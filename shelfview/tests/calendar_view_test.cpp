// The calendar view and its day cells against the real database: capsules
// recorded on chosen days (and timer recordings) listed in their cells,
// selection across cells, the strip's scrolling, tips, clicks and menus,
// month steps, reload after a delete, play; and their renders.
#include "view_machine.h"

#include "shelfview/app/calendar_view.h"
#include "shelfview/lib/explorer_messages.h"
#include "shelfview/res/resource_ids.h"

#include <gtest/gtest.h>

namespace shelfview::test {
namespace {

class CalendarViewTest : public ViewMachine {
protected:
  // The calendar over the probe parent, sized like the explorer's.
  std::unique_ptr<CCalenderView> makeCalendar(int Width = 706, int Height = 440) {
    auto View = std::make_unique<CCalenderView>(Host);
    EXPECT_TRUE(View->Create(Parent.get(), CRect(0, 0, Width, Height), 100));
    View->ShowWindow(SW_SHOW);
    return View;
  }
  // A single cell over the parent, ClientWidth x 80.
  std::unique_ptr<CCalenderDayCell> makeCell(int Width) {
    auto Cell = std::make_unique<CCalenderDayCell>(Host, &Pictures);
    EXPECT_TRUE(Cell->Create(Parent.get(), CRect(0, 0, Width, 80)));
    return Cell;
  }
  void SetUp() override {
    ViewMachine::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(Pictures.Create(ids::CalendarPictures, 40, 0, RGB(255, 0, 255)));
  }
  static bool shownStyle(HWND W) { return (::GetWindowLong(W, GWL_STYLE) & WS_VISIBLE) != 0; }
  static LPARAM at(int X, int Y) { return MAKELPARAM(X, Y); }
  // The middle of thumbnail Position of a cell 80 high.
  static LPARAM onThumb(int Position) { return at(3 + 43 * Position + 20, 80 - 18); }
  CImageList Pictures;
};

// Eight capsules on 14 May 2030 (a Tuesday): a list capsule, one waiting for
// its timer recording, one with a password, five plain ones.
TEST_F(CalendarViewTest, ADayCellListsScrollsTipsAndClicksItsCapsules) {
  recordOn(2030, 5, 14);
  std::vector<DWORD> Tapes;
  for (int I = 0; I < 6; ++I)
    Tapes.push_back(pictureTape("Capsule " + std::to_string(I + 1), 3, I));
  const DWORD List = makeTape("A list", 1, 1);
  const DWORD Waiting = makeTape("Waiting");
  makeReservation(Waiting, localTime(2030, 5, 14, 20), localTime(2030, 5, 14, 21));
  ASSERT_EQ(KavoSetTapePassword(client(), Tapes[5], "secret"), 0u);
  Api->RebuildIndex();
  Tapes.push_back(List);
  Tapes.push_back(Waiting);

  auto Cell = makeCell(320);
  Cell->SetDate(2030, 5, 14);
  ASSERT_EQ(Cell->capsules(), std::vector<uint32_t>(Tapes.begin(), Tapes.end()));
  EXPECT_TRUE(shownStyle(::GetDlgItem(Cell->GetSafeHwnd(), 33001)));
  EXPECT_EQ(Cell->GetSelectedCapsule(), -3);

  // Six tips at most, named by the capsules.
  EXPECT_EQ(Cell->toolTips().GetToolCount(), 6);
  CString Tip;
  Cell->toolTips().GetText(Tip, Cell.get(), 41005);
  EXPECT_STREQ(Tip.GetString(), "Capsule 6");

  // NEXT stops at the last capsule, PREV at the first; the tips follow.
  for (int I = 0; I < 10; ++I)
    Cell->SendMessage(WM_COMMAND, MAKEWPARAM(33002, BN_CLICKED), 0);
  EXPECT_EQ(Cell->firstVisible(), 7);
  pump();
  EXPECT_EQ(Cell->toolTips().GetToolCount(), 1);
  Cell->toolTips().GetText(Tip, Cell.get(), 41000);
  EXPECT_STREQ(Tip.GetString(), "Waiting");
  for (int I = 0; I < 10; ++I)
    Cell->SendMessage(WM_COMMAND, MAKEWPARAM(33001, BN_CLICKED), 0);
  EXPECT_EQ(Cell->firstVisible(), 0);
  pump();
  EXPECT_EQ(Cell->toolTips().GetToolCount(), 6);

  // The seventh painted thumbnail is the seventh capsule; the click starts
  // its drag.
  Cell->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, onThumb(6));
  EXPECT_EQ(Cell->GetSelectedCapsule(), int(List));
  EXPECT_EQ(drags, std::vector<DWORD>{List});
  // A click in the gap between two thumbnails changes nothing.
  Cell->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at(44, 80 - 18));
  EXPECT_EQ(Cell->GetSelectedCapsule(), int(List));

  // A double click plays the selection through the main window.
  Cell->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, onThumb(6));
  EXPECT_EQ(Parent->commands, std::vector<UINT>{32771});

  // Right clicks: the list capsule's menu, another capsule's menu, and
  // nothing beside the last thumbnail.
  HMENU Menus = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(ids::ContextMenus));
  ASSERT_NE(Menus, nullptr);
  Cell->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, onThumb(6));
  Cell->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, onThumb(1));
  ASSERT_EQ(popups.size(), 2u);
  const auto itemsOf = [](HMENU Popup) {
    std::vector<UINT> Items;
    for (int I = 0; I < ::GetMenuItemCount(Popup); ++I)
      Items.push_back(::GetMenuItemID(Popup, I));
    return Items;
  };
  EXPECT_EQ(popups[0], itemsOf(::GetSubMenu(Menus, 3)));
  EXPECT_EQ(popups[1], itemsOf(::GetSubMenu(Menus, 1)));
  EXPECT_NE(popups[0], popups[1]);
  EXPECT_EQ(Cell->GetSelectedCapsule(), int(Tapes[1]));
  for (int I = 0; I < 7; ++I)
    Cell->SendMessage(WM_COMMAND, MAKEWPARAM(33002, BN_CLICKED), 0);
  Cell->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, onThumb(1));
  EXPECT_EQ(popups.size(), 2u);
  ::DestroyMenu(Menus);
}

TEST_F(CalendarViewTest, ABlankCellHidesItsButtonsAndHoldsNoCapsules) {
  recordOn(2030, 5, 14);
  pictureTape("Only", 2, 0);
  Api->RebuildIndex();
  auto Cell = makeCell(200);
  Cell->SetDate(2030, 5, 14);
  Cell->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, onThumb(0));
  ASSERT_NE(Cell->GetSelectedCapsule(), -3);
  // The month changes and the cell falls outside it: a click on its empty
  // strip selects nothing (it selected the capsule nobody saw).
  Cell->SetDate(2030, 6, 0);
  EXPECT_FALSE(shownStyle(::GetDlgItem(Cell->GetSafeHwnd(), 33001)));
  EXPECT_FALSE(shownStyle(::GetDlgItem(Cell->GetSafeHwnd(), 33002)));
  EXPECT_EQ(Cell->GetSelectedCapsule(), -3);
  Cell->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, onThumb(0));
  EXPECT_EQ(Cell->GetSelectedCapsule(), -3);
  EXPECT_EQ(Cell->toolTips().GetToolCount(), 0);
}

TEST_F(CalendarViewTest, ACellReadsEachPictureOncePerLoad) {
  recordOn(2030, 5, 14);
  for (int I = 0; I < 4; ++I)
    pictureTape("Capsule " + std::to_string(I + 1), 2, I);
  Api->RebuildIndex();
  auto Cell = makeCell(200);
  Cell->SetDate(2030, 5, 14);
  Cell->ShowWindow(SW_SHOW);
  Cell->UpdateWindow();
  const int Opened = Db.opens;
  EXPECT_GT(Opened, 0);
  // Scrolling and selecting repaint from what was read.
  Cell->SendMessage(WM_COMMAND, MAKEWPARAM(33002, BN_CLICKED), 0);
  Cell->UpdateWindow();
  Cell->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, onThumb(0));
  Cell->UpdateWindow();
  EXPECT_EQ(Db.opens, Opened);
  // A reload reads them again.
  Cell->SetDate(2030, 5, 14);
  Cell->UpdateWindow();
  EXPECT_GT(Db.opens, Opened);
}

TEST_F(CalendarViewTest, MonthsFillTheirCellsAndStepAcrossYearsToTheEndsOfTheList) {
  recordOn(2030, 5, 14);
  auto View = makeCalendar();
  EXPECT_EQ(View->yearList().GetCount(), 2031 - 1999 + 1);
  EXPECT_EQ(View->year(), 2030);
  EXPECT_EQ(View->month(), 5);

  ASSERT_TRUE(View->showMonth(2000, 2));
  EXPECT_EQ(View->cell(1).day(), 0);
  EXPECT_EQ(View->cell(2).day(), 1);
  EXPECT_EQ(View->cell(30).day(), 29);
  EXPECT_EQ(View->cell(31).day(), 0);
  // Each change told the main view that no capsule is current.
  EXPECT_EQ(Parent->selections, (std::vector<std::pair<int, int>>{{0, -3}}));

  View->SendMessage(WM_COMMAND, MAKEWPARAM(40002, BN_CLICKED), 0);
  View->SendMessage(WM_COMMAND, MAKEWPARAM(40002, BN_CLICKED), 0);
  EXPECT_EQ(View->year(), 1999);
  EXPECT_EQ(View->month(), 12);
  ASSERT_TRUE(View->showMonth(1999, 1));
  Parent->selections.clear();
  View->SendMessage(WM_COMMAND, MAKEWPARAM(40002, BN_CLICKED), 0);
  EXPECT_EQ(View->year(), 1999);
  EXPECT_EQ(View->month(), 1);
  EXPECT_TRUE(Parent->selections.empty());

  ASSERT_TRUE(View->showMonth(2030, 12));
  View->SendMessage(WM_COMMAND, MAKEWPARAM(40003, BN_CLICKED), 0);
  EXPECT_EQ(View->year(), 2031);
  EXPECT_EQ(View->month(), 1);
  ASSERT_TRUE(View->showMonth(2031, 12));
  Parent->selections.clear();
  View->SendMessage(WM_COMMAND, MAKEWPARAM(40003, BN_CLICKED), 0);
  EXPECT_EQ(View->year(), 2031);
  EXPECT_TRUE(Parent->selections.empty());

  // The user's choice in a list does the same as a button.
  View->monthList().SetCurSel(0);
  View->SendMessage(WM_COMMAND, MAKEWPARAM(40001, CBN_SELCHANGE), LPARAM(View->monthList().GetSafeHwnd()));
  EXPECT_EQ(Parent->selections.size(), 1u);
  EXPECT_EQ(View->cell(3).day(), 1); // January 2031 starts on a Wednesday
}

TEST_F(CalendarViewTest, OneSelectionAcrossCellsTheDayRecordedReloadAndPlay) {
  recordOn(2030, 5, 6);
  const DWORD Monday = pictureTape("Monday", 2, 1);
  recordOn(2030, 5, 9);
  const DWORD Thursday = pictureTape("Thursday", 2, 2);
  const DWORD Weekly = makeTape("Weekly");
  makeReservation(Weekly, localTime(2030, 5, 9, 20), localTime(2030, 5, 9, 21), 2, 0x10); // Thursdays
  Api->RebuildIndex();
  auto View = makeCalendar();
  View->Reload();
  // May 2030 starts on a Wednesday: the 6th is cell 8, the 9th cell 11.
  CCalenderDayCell &Sixth = View->cell(8), &Ninth = View->cell(11), &Sixteenth = View->cell(18);
  ASSERT_EQ(Sixth.capsules(), std::vector<uint32_t>{Monday});
  ASSERT_EQ(Ninth.capsules(), (std::vector<uint32_t>{Thursday, Weekly}));
  ASSERT_EQ(Sixteenth.capsules(), std::vector<uint32_t>{Weekly});

  Parent->selections.clear();
  CRect Client;
  Sixth.GetClientRect(&Client);
  const LPARAM First = MAKELPARAM(23, Client.bottom - 18);
  Sixth.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, First);
  EXPECT_EQ(View->GetSelectedCapsule(), int(Monday));
  Sixteenth.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, First);
  // The other cell dropped its selection; the day the occurrence was chosen
  // on is the capsule's calendar day.
  EXPECT_EQ(Sixth.GetSelectedCapsule(), -3);
  EXPECT_EQ(View->GetSelectedCapsule(), int(Weekly));
  EXPECT_EQ(View->selectionDay(), 16);
  EXPECT_TRUE(Api->IsReservedCapsule(Weekly));
  EXPECT_EQ(Parent->selections, (std::vector<std::pair<int, int>>{{int(Monday), 0}, {int(Weekly), 0}}));
  uint32_t Ids[1] = {0};
  View->GetSelectedIds(Ids);
  EXPECT_EQ(Ids[0], Weekly);

  // Selecting from outside keeps to the day of the last selection.
  View->SelectCapsule(Weekly);
  EXPECT_EQ(Ninth.GetSelectedCapsule(), -3);
  EXPECT_EQ(Sixteenth.GetSelectedCapsule(), int(Weekly));

  // Play through the calendar's own message.
  View->SendMessage(viewmsg::PlayStream, 0, 0);
  EXPECT_EQ(started, (std::vector<std::pair<int, std::string>>{{1, "/play " + std::to_string(Weekly)}}));

  // Deleted elsewhere: the reload announces that no capsule is current.
  Ninth.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, First);
  ASSERT_EQ(View->GetSelectedCapsule(), int(Thursday));
  ASSERT_EQ(KavoDeleteTape(client(), Thursday, 0), 0u);
  Api->RebuildIndex();
  Parent->selections.clear();
  View->Reload();
  EXPECT_EQ(View->GetSelectedCapsule(), -3);
  EXPECT_EQ(Parent->selections, (std::vector<std::pair<int, int>>{{-3, 0}}));
  EXPECT_EQ(Ninth.capsules(), std::vector<uint32_t>{Weekly});
}

TEST_F(CalendarViewTest, DeleteAsksWithTheCapsulesNameAndReloads) {
  recordOn(2030, 5, 6);
  const DWORD Plain = pictureTape("Plain", 1, 1);
  const DWORD List = makeTape("List", 1, 1);
  Api->RebuildIndex();
  std::vector<std::pair<std::string, bool>> Asked;
  int Answer = IDCANCEL;
  Host.ConfirmDelete = [&](const std::string &Name, bool Offer, bool &MovieOnly) {
    Asked.emplace_back(Name, Offer);
    MovieOnly = false;
    return Answer;
  };
  auto View = makeCalendar();
  View->Reload();
  CCalenderDayCell &Sixth = View->cell(8);
  CRect Client;
  Sixth.GetClientRect(&Client);
  Sixth.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(23 + 43, Client.bottom - 18));
  View->DeleteSelectedCapsule();
  Sixth.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(23, Client.bottom - 18));
  Answer = IDOK;
  View->DeleteSelectedCapsule();
  EXPECT_EQ(Asked, (std::vector<std::pair<std::string, bool>>{{"List", false}, {"Plain", true}}));
  EXPECT_FALSE(Api->HasCapsule(Plain));
  EXPECT_EQ(Sixth.capsules(), std::vector<uint32_t>{List});
  EXPECT_EQ(View->GetSelectedCapsule(), -3);
}

TEST_F(CalendarViewTest, AMonthWithCapsulesRendersAsItsGolden) {
  recordOn(2030, 5, 6);
  for (int I = 0; I < 3; ++I)
    pictureTape("Morning " + std::to_string(I + 1), 2, I);
  recordOn(2030, 5, 17);
  pictureTape("Film", 4, 3);
  const DWORD Weekly = makeTape("Weekly");
  makeReservation(Weekly, localTime(2030, 5, 17, 20), localTime(2030, 5, 17, 21), 2, 0x20); // Fridays
  const DWORD Locked = pictureTape("Locked", 2, 4);
  ASSERT_EQ(KavoSetTapePassword(client(), Locked, "secret"), 0u);
  recordOn(2030, 5, 21);
  Api->RebuildIndex();
  auto View = makeCalendar();
  View->Reload();
  CCalenderDayCell &Sixth = View->cell(8);
  CRect Client;
  Sixth.GetClientRect(&Client);
  Sixth.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(23 + 43, Client.bottom - 18));
  EXPECT_TRUE(matchesGolden(View->GetSafeHwnd(), "calendar_month.png"));
}

TEST_F(CalendarViewTest, ADayCellWithSixCapsulesRendersAsItsGolden) {
  recordOn(2030, 5, 14);
  std::vector<DWORD> Tapes;
  for (int I = 0; I < 5; ++I)
    Tapes.push_back(pictureTape("Capsule " + std::to_string(I + 1), 2, I));
  const DWORD Waiting = makeTape("Waiting");
  makeReservation(Waiting, localTime(2030, 5, 14, 20), localTime(2030, 5, 14, 21));
  // A capsule with a password shows the locked picture, never its scenes.
  ASSERT_EQ(KavoSetTapePassword(client(), Tapes[3], "secret"), 0u);
  Api->RebuildIndex();
  auto Cell = makeCell(280);
  Cell->SetSundayColumn(false);
  Cell->SetDate(2030, 5, 14);
  Cell->ShowWindow(SW_SHOW);
  Cell->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, onThumb(1));
  EXPECT_TRUE(matchesGolden(Cell->GetSafeHwnd(), "calendar_day_cell.png"));
}

} // namespace
} // namespace shelfview::test

// The repeat page driven as a user would, after the start and end pages of
// a new reservation: weekly days with the start's weekday always among
// them, all seven days turning into every day, the default title, and what
// Next stores.
#include "schedwiz/tests/sheet_fixture.h"

#include "platform/user/render.h"

#include <cstdlib>

namespace schedwiz::test {
namespace {

// Drives the repeat page through its controls while the sheet is open, and compares the boxes and
// buttons with the wizard's state after each step. Both tests reach the page through toRepeatPage,
// act inside the function given to run, and cancel the sheet at the end. The array is in the order
// of the day mask's bits, Monday being bit 0 and Sunday bit 6, so an index into it is also a bit
// number.
constexpr int DayBoxes[] = {res::RepeatMonday, res::RepeatTuesday,  res::RepeatWednesday, res::RepeatThursday,
                            res::RepeatFriday, res::RepeatSaturday, res::RepeatSunday};

class RepeatPageTest : public WizardSheetTest {
protected:
  static std::string text(HWND Page, int Id) {
    char Text[512] = "";
    GetDlgItemText(Page, Id, Text, sizeof Text);
    return Text;
  }
  static void shot(HWND Sheet, const char *Name) {
    // Pictures are written only when the environment variable names a folder; an ordinary run
    // leaves no files.
    if (const char *Dir = std::getenv("SCHEDWIZ_SHOTS"))
      tavisk::ui::renderWindowToPng(Sheet, std::string(Dir) + "/" + Name + ".png");
  }
  static CRwSheet &sheet() { return *theWizardApp().currentSheet(); }
  static void check(HWND Page, int Id, bool On) {
    // CheckDlgButton changes the mark without notifying the page, so the click has to follow. The
    // mark is set first so that the box already shows its new state when the click arrives.
    CheckDlgButton(Page, Id, On ? BST_CHECKED : BST_UNCHECKED);
    click(Page, Id);
  }
  // A new reservation starting on Wednesday 4 March at 12:05 PM, on its repeat page.
  static HWND toRepeatPage(HWND Sheet) {
    HWND Start = currentPage(Sheet);
    // The third member is the weekday, so the 4 after it is the day of the month.
    SYSTEMTIME Date{2026, 3, 0, 4, 0, 0, 0, 0};
    SendDlgItemMessage(Start, res::StartDate, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&Date));
    click(Sheet, ID_WIZNEXT);
    pumpMessages();
    click(Sheet, ID_WIZNEXT);
    return currentPage(Sheet);
  }
};

TEST_F(RepeatPageTest, WeeklyKeepsTheStartDayAndSevenDaysBecomeEveryDay) {
  Seen S;
  run("N", nullptr, S, [&](HWND Sheet) {
    HWND Page = toRepeatPage(Sheet);
    ASSERT_EQ(sheet().GetActiveIndex(), 3);
    const WizardState &St = sheet().state();
    EXPECT_EQ(IsDlgButtonChecked(Page, res::RepeatOnceRadio), UINT(BST_CHECKED));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Page, res::RepeatMonday)));
    EXPECT_EQ(text(Page, res::RepeatTitle), sheet().book().DescribeDraft(RepeatOnce, 0)) << "the default title";

    check(Page, res::RepeatWeeklyRadio, true);
    EXPECT_EQ(St.dayMask, 0x04u) << "Wednesday, bit 2";
    // check marks just the one button, so the other radio button must have been cleared in answer
    // to the click.
    EXPECT_EQ(IsDlgButtonChecked(Page, res::RepeatOnceRadio), UINT(BST_UNCHECKED));
    EXPECT_EQ(IsDlgButtonChecked(Page, res::RepeatWednesday), UINT(BST_CHECKED));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Page, res::RepeatWednesday))) << "the start's day stays";
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Page, res::RepeatMonday)));
    EXPECT_EQ(text(Page, res::RepeatTitle), sheet().book().DescribeDraft(RepeatWeekly, 0x04));
    check(Page, res::RepeatFriday, true);
    EXPECT_EQ(St.dayMask, 0x14u);
    shot(Sheet, "repeat-weekly");

    // Wednesday and Friday are already in the mask as 0x14. These five bits add 0x6B, which makes
    // 0x7F, all seven days, and the page then switches to daily.
    for (int Bit : {0, 1, 3, 5, 6})
      check(Page, DayBoxes[Bit], true);
    EXPECT_EQ(St.dayMask, 0u) << "every day, as the mask 0";
    EXPECT_EQ(IsDlgButtonChecked(Page, res::RepeatDailyRadio), UINT(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(Page, res::RepeatWeeklyRadio), UINT(BST_UNCHECKED));
    for (int Box : DayBoxes) {
      EXPECT_EQ(IsDlgButtonChecked(Page, Box), UINT(BST_UNCHECKED));
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Page, Box)));
    }
    // The mask is 0 here too, but with daily repetition that means every day, so Next stays on;
    // with weekly repetition 0 means no day chosen and turns it off.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Sheet, ID_WIZNEXT)));
    click(Sheet, ID_WIZNEXT);
    EXPECT_EQ(sheet().GetActiveIndex(), 4);
    EXPECT_EQ(St.repeatType, uint32_t(RepeatDaily));
    EXPECT_EQ(St.dayMask, 0u);
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(S.Ran);
}

TEST_F(RepeatPageTest, WeeklyWithoutADayOffersNoNextAndNextStoresTheTexts) {
  Seen S;
  run("N", nullptr, S, [&](HWND Sheet) {
    HWND Page = toRepeatPage(Sheet);
    check(Page, res::RepeatWeeklyRadio, true);
    // The start's day cannot be unchecked by the box (it is disabled), but
    // the mask can still lose it through a message: no Next then.
    click(Page, res::RepeatWednesday);
    EXPECT_EQ(sheet().state().dayMask, 0u);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Sheet, ID_WIZNEXT)));
    check(Page, res::RepeatOnceRadio, true);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Sheet, ID_WIZNEXT)));
    SetDlgItemText(Page, res::RepeatTitle, "Evening film");
    SetDlgItemText(Page, res::RepeatMemo, "rent the sequel");
    // Setting the selection by message sends the page no notification, so the keep period found in
    // the state afterwards shows that Next reads the list itself.
    SendDlgItemMessage(Page, res::RepeatKeep, CB_SETCURSEL, 7, 0);
    shot(Sheet, "repeat-once");
    click(Sheet, ID_WIZNEXT);
    // The state belongs to the open sheet, so it is checked before the cancel below closes it.
    const WizardState &St = sheet().state();
    EXPECT_EQ(St.title, "Evening film");
    EXPECT_EQ(St.memo, "rent the sequel");
    EXPECT_EQ(St.keepPeriod, "1 week");
    EXPECT_EQ(St.repeatType, uint32_t(RepeatOnce));
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(S.Ran);
}

} // namespace
} // namespace schedwiz::test

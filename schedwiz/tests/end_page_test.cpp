// The end page driven as a user would, after the start page of a new
// reservation: the length and room shown, the 3-minute and 12-hour clamps
// of the end, the end margin with the long-recording notice, the cabinet
// list with its free room, and the extra button that skips to the
// confirmation page.
#include "schedwiz/tests/sheet_fixture.h"

#include "platform/user/render.h"

#include <cstdlib>

namespace schedwiz::test {
namespace {

// The cases open the wizard with N, go from the start page to the end page, and type into its
// fields as a user would. Each change goes to the page as a notification, after which the test
// compares the sheet's state with the texts the page shows. Both are checked because the page may
// correct a typed time and then has to rewrite its fields. The checks run in the callback given to
// run, while the sheet is open; message boxes that Next brought up are examined afterwards.
class EndPageTest : public WizardSheetTest {
protected:
  static std::string text(HWND Page, int Id) {
    char Text[256] = "";
    GetDlgItemText(Page, Id, Text, sizeof Text);
    return Text;
  }
  static void type(HWND Page, int Id, const std::string &Text) {
    SetDlgItemText(Page, Id, Text.c_str());
    // The page takes over an edited field when it loses the focus; SetDlgItemText alone does not
    // cause that.
    SendMessage(Page, WM_COMMAND, MAKEWPARAM(Id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(Page, Id)));
  }
  static void shot(HWND Sheet, const char *Name) {
    if (const char *Dir = std::getenv("SCHEDWIZ_SHOTS"))
      tavisk::ui::renderWindowToPng(Sheet, std::string(Dir) + "/" + Name + ".png");
  }
  static CRwSheet &sheet() { return *theWizardApp().currentSheet(); }
  // From the start page of "N" (12:05 PM on the clock's day) to this page.
  static HWND toEndPage(HWND Sheet) {
    click(Sheet, ID_WIZNEXT);
    pumpMessages();
    return currentPage(Sheet);
  }
};

TEST_F(EndPageTest, ShowsTheLengthRoomAndCabinets) {
  Seen S;
  run("N", nullptr, S, [&](HWND Sheet) {
    HWND Page = toEndPage(Sheet);
    EXPECT_EQ(sheet().GetActiveIndex(), 2);
    EXPECT_EQ(text(Page, res::EndChannel), "1 Channel 1");
    EXPECT_EQ(text(Page, res::EndStart), "2026/03/02 12:05");
    // The fields use the 12-hour clock without leading zeros, so 13:05 reads 1, 5 and PM, while
    // the start above is shown with a padded hour and minute.
    EXPECT_EQ(text(Page, res::EndHour), "1");
    EXPECT_EQ(text(Page, res::EndMinute), "5");
    EXPECT_EQ(text(Page, res::EndAmPm), "PM");
    EXPECT_EQ(text(Page, res::EndDate), "2026/03/02");
    EXPECT_EQ(text(Page, res::EndLength), "1 h 00 min");
    const std::string Room = text(Page, res::EndRoom);
    // The free room depends on the disk the test runs on, so only its unit and that it is not zero
    // are checked.
    EXPECT_NE(Room, "0.00(MB)");
    EXPECT_NE(Room.find("(MB)"), std::string::npos);
    EXPECT_GT(sheet().GetPage(2) ? 1 : 0, 0);
    HWND Cabinets = GetDlgItem(Page, res::EndCabinet);
    EXPECT_EQ(SendMessage(Cabinets, CB_GETCOUNT, 0, 0), LRESULT(sheet().state().cabinets.size()));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Sheet, ID_WIZNEXT)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Sheet, res::ExtraButton)));
    EXPECT_EQ(text(Page, res::EndNoRoomNote), "");
    shot(Sheet, "end-new");
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(S.Ran);
}

TEST_F(EndPageTest, TheEndIsClampedBetweenThreeMinutesAndTwelveHours) {
  Seen S;
  run("N", nullptr, S, [&](HWND Sheet) {
    HWND Page = toEndPage(Sheet);
    // This is a reference, so it shows the state after each typed field without being fetched
    // again.
    const WizardState &St = sheet().state();
    // 2 minutes after the start: 12 hours after it.
    type(Page, res::EndMinute, "7"); // 1:07 PM
    // 12:07 PM is under the 3-minute minimum. The new end is counted from the start, 12:05 PM plus
    // 12 hours, so the typed 7 is lost as well.
    type(Page, res::EndHour, "12");
    EXPECT_EQ(St.end, (WizTime{2026, 3, 3, 0, 5, 0}));
    EXPECT_EQ(St.lengthSeconds, 43200);
    EXPECT_EQ(text(Page, res::EndHour), "12");
    EXPECT_EQ(text(Page, res::EndAmPm), "AM");
    EXPECT_EQ(text(Page, res::EndDate), "2026/03/03") << "the next day";
    EXPECT_EQ(text(Page, res::EndLength), "12 h 00 min");
    // 12 hours and a minute: 3 minutes.
    type(Page, res::EndMinute, "6");
    EXPECT_EQ(St.end, (WizTime{2026, 3, 2, 12, 8, 0}));
    EXPECT_EQ(St.lengthSeconds, 180);
    EXPECT_EQ(text(Page, res::EndLength), "3 min");
    EXPECT_EQ(text(Page, res::EndDate), "2026/03/02");
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(S.Ran);
}

TEST_F(EndPageTest, MarginsPastTwelveHoursGiveANoticeAndGoOn) {
  Seen S;
  run("N", nullptr, S, [&](HWND Sheet) {
    // A 5-minute start margin: the programme at 12:10 PM.
    HWND Start = currentPage(Sheet);
    // The minute moves the programme's start; the margin set below lies before it and does not
    // change it.
    type(Start, res::StartMinute, "10");
    CheckDlgButton(Start, res::StartMarginCheck, BST_CHECKED);
    click(Start, res::StartMarginCheck);
    SendDlgItemMessage(Start, res::StartMarginList, CB_SETCURSEL, 2, 0);
    SendMessage(Start, WM_COMMAND, MAKEWPARAM(res::StartMarginList, CBN_SELCHANGE),
                reinterpret_cast<LPARAM>(GetDlgItem(Start, res::StartMarginList)));
    HWND Page = toEndPage(Sheet);
    // 700 minutes: 11:50 PM, and a 30-minute end margin.
    type(Page, res::EndHour, "11");
    type(Page, res::EndMinute, "50");
    CheckDlgButton(Page, res::EndMarginCheck, BST_CHECKED);
    click(Page, res::EndMarginCheck);
    EXPECT_EQ(sheet().state().endMargin, 30);
    // The sum is 5 + 700 + 30, shown as no more than 720 minutes.
    EXPECT_EQ(text(Page, res::EndLength), "12 h 00 min") << "735 minutes count as 12 hours";
    // This text is not cut at 12 hours: 11:50 PM plus the 30-minute margin is 00:20 the next day.
    EXPECT_EQ(text(Page, res::EndRecordText), "2026/03/03 00:20");
    shot(Sheet, "end-margin");
    // Boxes shown so far are dropped, so the count after run covers only what Next brings up.
    tavisk::kernel::takeShownMessageBoxes();
    click(Sheet, ID_WIZNEXT);
    EXPECT_EQ(sheet().GetActiveIndex(), 3) << "a notice only";
    // The state still holds the programme alone, without margins.
    EXPECT_EQ(sheet().state().lengthSeconds, 700 * 60);
    click(Sheet, IDCANCEL);
  });
  auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "With its margins the recording lasts longer than 12 hours; it stops after 12 hours.");
}

TEST_F(EndPageTest, TheExtraButtonSkipsToTheConfirmationWithTheDefaultTitle) {
  Seen S;
  run("N", nullptr, S, [&](HWND Sheet) {
    toEndPage(Sheet);
    click(Sheet, res::ExtraButton);
    // The repeat page at index 3 is passed over, so the title has to come from the default.
    EXPECT_EQ(sheet().GetActiveIndex(), 4);
    EXPECT_EQ(sheet().state().title, sheet().book().DescribeDraft(RepeatOnce, 0));
    // Two empty titles would also be equal, so this is checked separately.
    EXPECT_FALSE(sheet().state().title.empty());
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(S.Ran);
}

TEST_F(EndPageTest, ALongCabinetNameIsCutToTheListsWidth) {
  DWORD Folder = 0, Cabinet = 0;
  // The cabinet needs the folder's id, so the folder is added first, and both exist before the
  // wizard opens.
  ASSERT_EQ(KavoAddFolder(Db, "C:\\Long", "Long", &Folder), 0u);
  const std::string Name = "A cabinet whose name is far too long to be shown whole in the list of the page";
  ASSERT_EQ(KavoAddCabinet(Db, &Cabinet, Name.c_str(), Folder), 0u);
  Seen S;
  run("N", nullptr, S, [&](HWND Sheet) {
    HWND Page = toEndPage(Sheet);
    HWND Cabinets = GetDlgItem(Page, res::EndCabinet);
    const int Count = int(SendMessage(Cabinets, CB_GETCOUNT, 0, 0));
    ASSERT_GE(Count, 2);
    bool Cut = false;
    for (int I = 0; I < Count; ++I) {
      // CB_GETLBTEXT takes no buffer size, so the buffer is far larger than the name added above.
      char Item[512] = "";
      SendMessage(Cabinets, CB_GETLBTEXT, WPARAM(I), reinterpret_cast<LPARAM>(Item));
      const std::string Text = Item;
      if (Text.find("A cabinet") == std::string::npos)
        continue;
      Cut = true;
      // A cut item ends in three dots, and the full name must not appear anywhere in it.
      EXPECT_EQ(Text.substr(Text.size() - 3), "...");
      EXPECT_EQ(Text.find(Name), std::string::npos);
    }
    // Without this the test would pass if the loop never met the cabinet.
    EXPECT_TRUE(Cut);
    SendMessage(Cabinets, CB_SETCURSEL, WPARAM(Count - 1), 0);
    shot(Sheet, "end-long-cabinet");
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(S.Ran);
}

} // namespace
} // namespace schedwiz::test

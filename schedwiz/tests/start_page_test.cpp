// The start page driven as a user would: the defaults of a new
// reservation, the earliest and latest starts it accepts, the clamps of
// typed hours and minutes, the start margin, a channel that is no longer
// listed, the clock-check note, and Back and Finish.
#include "schedwiz/tests/sheet_fixture.h"

#include "common/registry_key.h"
#include "platform/user/render.h"

#include <cstdlib>

namespace schedwiz::test {
namespace {

// These helpers work on the open sheet, so call them only inside the function handed to run, while
// the driver holds the sheet.
class StartPageTest : public WizardSheetTest {
protected:
  static std::string text(HWND Page, int Id) {
    char Text[256] = "";
    GetDlgItemText(Page, Id, Text, sizeof Text);
    return Text;
  }
  // Replaces the whole text, then sends the page the notification an edit gives on losing focus.
  // Setting the text alone would skip the clamp, which runs when the edit is left: "13" in the
  // hour edit stays until EN_KILLFOCUS and then becomes "12".
  static void type(HWND Page, int Id, const std::string &Text) {
    SetDlgItemText(Page, Id, Text.c_str());
    SendMessage(Page, WM_COMMAND, MAKEWPARAM(Id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(Page, Id)));
  }
  // The third field of SYSTEMTIME is the day of the week, left 0 here; the day of the month comes
  // fourth.
  static void setDate(HWND Page, int Year, int Month, int Day) {
    SYSTEMTIME Date{WORD(Year), WORD(Month), 0, WORD(Day), 0, 0, 0, 0};
    SendDlgItemMessage(Page, res::StartDate, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&Date));
  }
  // Writes a picture only when SCHEDWIZ_SHOTS names a folder, so an ordinary run leaves no files.
  static void shot(HWND Sheet, const char *Name) {
    if (const char *Dir = std::getenv("SCHEDWIZ_SHOTS"))
      tavisk::ui::renderWindowToPng(Sheet, std::string(Dir) + "/" + Name + ".png");
  }
  // Dereferences without a check: run's driver has already asserted that a current sheet exists
  // before it calls the test's function.
  static CRwSheet &sheet() { return *theWizardApp().currentSheet(); }
};

TEST_F(StartPageTest, ANewReservationStartsFiveMinutesAheadForTheRememberedLength) {
  CRegistryKey Key;
  ASSERT_EQ(Key.Create(HKEY_CURRENT_USER, "Software\\Corvane Corporation\\Tavisk\\Schedwiz"), ERROR_SUCCESS);
  // The value name must keep this spelling, since the wizard reads it so. It counts minutes: 45
  // gives 2700 seconds and moves the end from 12:05 to 12:50.
  Key.WriteDword("DefaultRecoredSpan", 45);
  Key.Close();
  // Half a minute past noon shows that seconds are dropped: the start is 12:05:00, not 12:05:30.
  setClock(WizTime{2026, 3, 2, 12, 0, 30});
  Seen S;
  run("N", nullptr, S, [&](HWND Sheet) {
    HWND Page = currentPage(Sheet);
    const WizardState &St = sheet().state();
    EXPECT_EQ(St.start, (WizTime{2026, 3, 2, 12, 5, 0}));
    EXPECT_EQ(St.end, (WizTime{2026, 3, 2, 12, 50, 0}));
    EXPECT_EQ(St.lengthSeconds, 45 * 60);
    EXPECT_EQ(text(Page, res::StartHour), "12");
    EXPECT_EQ(text(Page, res::StartMinute), "5");
    EXPECT_EQ(text(Page, res::StartChannel), "1 Channel 1");
    EXPECT_EQ(text(Page, res::StartRecordText), "2026/03/02 12:05");
    EXPECT_EQ(text(Page, res::StartClockNote), "");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Page, res::StartMarginList)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Sheet, ID_WIZBACK))) << "started as N: Next only";
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Sheet, ID_WIZNEXT)));
    shot(Sheet, "start-new");
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(S.Ran);
}

TEST_F(StartPageTest, TheEarliestAndLatestStartsItAccepts) {
  // The limit is 180 seconds between the clock and the start of recording, which is the
  // programme's start less the margin. From 12:00:00 a start at 12:03 just passes; one second
  // later only 179 remain. With 3 minutes of margin, 12:05 records from 12:02, 120 seconds ahead,
  // and is refused, while 12:06 records from 12:03 and passes.
  struct Case {
    const char *Name;
    WizTime Clock;
    WizTime Start;
    bool Margin; // the margin box on (3 minutes)
    const char *Message; // nullptr: accepted
  } const Cases[] = {
      {"exactly 180 s ahead", {2026, 3, 2, 12, 0, 0}, {2026, 3, 2, 12, 3, 0}, false, nullptr},
      {"179 s ahead", {2026, 3, 2, 12, 0, 1}, {2026, 3, 2, 12, 3, 0}, false,
       "The recording must start at least 3 minutes from now."},
      {"the margin counts", {2026, 3, 2, 12, 0, 0}, {2026, 3, 2, 12, 5, 0}, true,
       "The recording must start at least 3 minutes from now."},
      {"the margin counts, 180 s", {2026, 3, 2, 12, 0, 0}, {2026, 3, 2, 12, 6, 0}, true, nullptr},
      {"31 December next year 23:56", {2026, 3, 2, 12, 0, 0}, {2027, 12, 31, 23, 56, 0}, false, nullptr},
      {"31 December next year 23:57", {2026, 3, 2, 12, 0, 0}, {2027, 12, 31, 23, 57, 0}, false,
       "A reservation cannot start after 23:56 on 31 December of next year."},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    setClock(C.Clock);
    // Drops messages recorded earlier, so the count after the run belongs to this case alone.
    tavisk::kernel::takeShownMessageBoxes();
    Seen S;
    run("N", nullptr, S, [&](HWND Sheet) {
      HWND Page = currentPage(Sheet);
      setDate(Page, C.Start.Year, C.Start.Month, C.Start.Day);
      // The test machine's region keeps a 12-hour clock; the page starts
      // in the afternoon (12:05 PM), and every start here is PM.
      type(Page, res::StartHour, std::to_string(C.Start.Hour % 12 == 0 ? 12 : C.Start.Hour % 12));
      type(Page, res::StartMinute, std::to_string(C.Start.Minute));
      if (C.Margin) {
        // CheckDlgButton changes the box without notifying the page, and click sends the
        // notification without changing the box, so both are needed, in this order.
        CheckDlgButton(Page, res::StartMarginCheck, BST_CHECKED);
        click(Page, res::StartMarginCheck);
      }
      click(Sheet, ID_WIZNEXT);
      // The start page has index 1 in a new reservation's wizard. A refused start keeps it active;
      // an accepted one moves on to index 2.
      EXPECT_EQ(sheet().GetActiveIndex(), C.Message ? 1 : 2);
      if (!C.Message) {
        EXPECT_EQ(sheet().state().start, C.Start) << "the programme's start, without the margin";
        EXPECT_EQ(sheet().state().startMargin, C.Margin ? 3 : 0);
        EXPECT_EQ(sheet().state().channelName, "1 Channel 1");
      }
      click(Sheet, IDCANCEL);
    });
    auto Boxes = tavisk::kernel::takeShownMessageBoxes();
    if (C.Message) {
      ASSERT_EQ(Boxes.size(), 1u);
      EXPECT_EQ(Boxes[0].Text, C.Message);
      EXPECT_EQ(Boxes[0].Caption, SheetTitle);
    } else {
      EXPECT_TRUE(Boxes.empty());
    }
  }
}

// An empty edit counts as below the range and gets the lowest value, 1 for hours and 0 for
// minutes. The cases share one open page, which works because type replaces whatever the case
// before left.
TEST_F(StartPageTest, TypedHoursAndMinutesAreClampedWhenTheEditIsLeft) {
  // A 12-hour clock: 1 to 12.
  struct Case {
    int Id;
    const char *Typed, *Kept;
  } const Cases[] = {
      {res::StartHour, "", "1"},      {res::StartHour, "0", "1"},       {res::StartHour, "13", "12"},
      {res::StartHour, "99999", "12"}, {res::StartHour, "7", "7"},       {res::StartMinute, "", "0"},
      {res::StartMinute, "60", "59"},  {res::StartMinute, "59", "59"},
  };
  Seen S;
  run("N", nullptr, S, [&](HWND Sheet) {
    HWND Page = currentPage(Sheet);
    for (const Case &C : Cases) {
      SCOPED_TRACE(std::string(C.Id == res::StartHour ? "hour " : "minute ") + C.Typed);
      type(Page, C.Id, C.Typed);
      EXPECT_EQ(text(Page, C.Id), C.Kept);
    }
    click(Sheet, IDCANCEL);
  });
}

TEST_F(StartPageTest, TheMarginBoxTakesTheListedMinutesAndBackClearsThem) {
  Seen S;
  // Without a mode letter the sheet opens on the mode page, which gives Back a page to return to.
  run(nullptr, nullptr, S, [&](HWND Sheet) {
    HWND Mode = currentPage(Sheet);
    SendDlgItemMessage(Mode, res::ModeNewRadio, BM_SETCHECK, BST_CHECKED, 0);
    click(Mode, res::ModeNewRadio);
    click(Sheet, ID_WIZNEXT);
    HWND Page = currentPage(Sheet);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Sheet, ID_WIZBACK))) << "through the mode page: Back and Next";
    CheckDlgButton(Page, res::StartMarginCheck, BST_CHECKED);
    click(Page, res::StartMarginCheck);
    EXPECT_EQ(sheet().state().startMargin, 3) << "the list shows 3 until another is chosen";
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Page, res::StartMarginList)));
    // The fixture's clock stands at 12:00, so the start is 12:05, and a margin of 3 minutes makes
    // it 12:02.
    EXPECT_EQ(text(Page, res::StartRecordText), "2026/03/02 12:02");
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the test sends it itself; otherwise the state would
    // keep 3. Index 2 is the third entry, 5 minutes.
    SendDlgItemMessage(Page, res::StartMarginList, CB_SETCURSEL, 2, 0);
    SendMessage(Page, WM_COMMAND, MAKEWPARAM(res::StartMarginList, CBN_SELCHANGE),
                reinterpret_cast<LPARAM>(GetDlgItem(Page, res::StartMarginList)));
    EXPECT_EQ(sheet().state().startMargin, 5);
    EXPECT_EQ(text(Page, res::StartRecordText), "2026/03/02 12:00");
    shot(Sheet, "start-margin");
    CheckDlgButton(Page, res::StartMarginCheck, BST_UNCHECKED);
    click(Page, res::StartMarginCheck);
    EXPECT_EQ(sheet().state().startMargin, 0);
    // The margin is turned on again so that Back has a value to clear; the end margin is put
    // straight into the state for the same reason.
    CheckDlgButton(Page, res::StartMarginCheck, BST_CHECKED);
    click(Page, res::StartMarginCheck);
    sheet().state().endMargin = 4;
    click(Sheet, ID_WIZBACK);
    EXPECT_EQ(sheet().GetActiveIndex(), 0);
    EXPECT_EQ(sheet().state().startMargin, 0);
    EXPECT_EQ(sheet().state().endMargin, 0);
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(S.Ran);
}

TEST_F(StartPageTest, TwelveHourClockSwapsAmAndPmBetweenElevenAndTwelve) {
  Seen S;
  run("N", nullptr, S, [&](HWND Sheet) {
    HWND Page = currentPage(Sheet);
    HWND Spin = GetDlgItem(Page, res::StartHourSpin);
    // Imitates the spin control, which reports its new position to the page by WM_VSCROLL. The
    // edit is set first, so text and position agree when the page handles the message.
    auto scrollTo = [&](int Hour) {
      SetDlgItemText(Page, res::StartHour, std::to_string(Hour).c_str());
      SendMessage(Page, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, Hour), reinterpret_cast<LPARAM>(Spin));
    };
    EXPECT_EQ(text(Page, res::StartAmPm), "PM");
    scrollTo(11);
    EXPECT_EQ(text(Page, res::StartAmPm), "AM") << "12 PM down to 11 AM";
    scrollTo(12);
    EXPECT_EQ(text(Page, res::StartAmPm), "PM");
    // Only a step between 11 and 12 swaps the half of the day. This one gives 11 AM; typing 1
    // keeps AM, and so does the step from 1 to 12, leaving 12 AM.
    scrollTo(11);
    type(Page, res::StartHour, "1");
    scrollTo(12);
    EXPECT_EQ(text(Page, res::StartAmPm), "AM") << "1 AM down to 12 AM";
    // The next day is needed because 00:30 on 2 March is already past at the fixture's noon, and
    // Next would refuse it.
    setDate(Page, 2026, 3, 3);
    type(Page, res::StartMinute, "30");
    EXPECT_EQ(text(Page, res::StartRecordText), "2026/03/03 00:30");
    click(Sheet, ID_WIZNEXT);
    EXPECT_EQ(sheet().state().start, (WizTime{2026, 3, 3, 0, 30, 0})) << "12 AM is hour 0";
    // Coming back refills the edits from the state, so hour 0 must turn into 12 AM again.
    click(Sheet, ID_WIZBACK);
    EXPECT_EQ(text(Page, res::StartHour), "12");
    EXPECT_EQ(text(Page, res::StartAmPm), "AM");
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(S.Ran);
}

TEST_F(StartPageTest, AChannelNoLongerListedFallsBackToTheDefault) {
  // Neither the code 99 nor the name "Gone TV" is in the fixture's channel table, so the page
  // cannot match the stored channel.
  const DWORD Id = storeDirect(WizTime{2026, 3, 5, 20, 0, 0}, WizTime{2026, 3, 5, 21, 0, 0}, 0, 0, "Gone", 99,
                               "Gone TV");
  ASSERT_NE(Id, 0u);
  Seen S;
  run("C", std::to_string(Id).c_str(), S, [&](HWND Sheet) {
    HWND Page = currentPage(Sheet);
    EXPECT_EQ(sheet().GetActiveIndex(), 2);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Sheet, ID_WIZBACK))) << "C with its reservation: Next only";
    EXPECT_EQ(text(Page, res::StartChannel), sheet().state().fallbackCaption);
    EXPECT_EQ(sheet().state().channelName, sheet().state().fallbackCaption);
    EXPECT_EQ(text(Page, res::StartHour), "8");
    EXPECT_EQ(text(Page, res::StartAmPm), "PM");
    click(Sheet, IDCANCEL);
  });
  auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "\"Video (rear)\" is used: the channel \"Gone TV\" is no longer in the channel list.");
}

TEST_F(StartPageTest, AChangeByIdOfAReservationAboutToStartEndsTheWizard) {
  // The reservation is stored while its start is an hour off. The clock then moves to 19:58,
  // leaving 120 seconds, less than the 180 a change needs.
  setClock(WizTime{2026, 3, 5, 19, 0, 0});
  const DWORD Id = storeDirect(WizTime{2026, 3, 5, 20, 0, 0}, WizTime{2026, 3, 5, 21, 0, 0});
  ASSERT_NE(Id, 0u);
  setClock(WizTime{2026, 3, 5, 19, 58, 0});
  uit::queueDialogDriver(SheetTitle, [&](HWND Sheet) { click(Sheet, IDCANCEL); });
  EXPECT_EQ(theWizardApp().Run(nullptr, "C", std::to_string(Id).c_str()), IDCANCEL);
  auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "This reservation starts in less than 3 minutes and can no longer be changed.");
}

TEST_F(StartPageTest, TheClockCheckNote) {
  // DoCheck is looked at first: with 0 the note stays empty whatever Result holds, here 5.
  // Otherwise 3 gives no note, even with a date, and 4, 6 and 8 give the warning. The date
  // sentence is added only when SetDate has text. A missing key is silent, but a missing value
  // within the key is reported.
  struct Case {
    const char *Name;
    bool Key;
    int DoCheck, Result; // -1: the value is missing
    const char *SetDate;
    const char *Note;
  } const Cases[] = {
      {"no key", false, 0, 0, nullptr, ""},
      {"no DoCheck", true, -1, 0, nullptr, "The result of the last clock check cannot be read."},
      {"not checked", true, 0, 5, nullptr, ""},
      {"no Result", true, 1, -1, nullptr, "The result of the last clock check cannot be read."},
      {"clock right", true, 1, 3, "2026/03/01", ""},
      {"clock wrong", true, 1, 4, nullptr, "The last clock check found the computer clock wrong."},
      {"clock wrong, set", true, 1, 8, "2026/03/01",
       "The last clock check found the computer clock wrong. The clock was set on 2026/03/01."},
      {"clock wrong, empty date", true, 1, 6, "", "The last clock check found the computer clock wrong."},
  };
  const char *KeyName = "Software\\Corvane Corporation\\Tavisk\\Tickwise0";
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    // Removes the values of the case before, which would otherwise stand in for the ones this case
    // leaves out. The key may not exist yet, so the result is ignored.
    RegDeleteKey(HKEY_LOCAL_MACHINE, KeyName);
    if (C.Key) {
      CRegistryKey Key;
      ASSERT_EQ(Key.Create(HKEY_LOCAL_MACHINE, KeyName), ERROR_SUCCESS);
      if (C.DoCheck >= 0)
        Key.WriteDword("DoCheck", DWORD(C.DoCheck));
      if (C.Result >= 0)
        Key.WriteDword("Result", DWORD(C.Result));
      // A null pointer leaves the value out, while an empty string is written as an empty value;
      // the cases use both.
      if (C.SetDate)
        Key.WriteString("SetDate", C.SetDate);
    }
    Seen S;
    run("N", nullptr, S, [&](HWND Sheet) {
      EXPECT_EQ(text(currentPage(Sheet), res::StartClockNote), C.Note);
      if (std::string(C.Name) == "clock wrong, set")
        shot(Sheet, "start-clock-note");
      click(Sheet, IDCANCEL);
    });
    ASSERT_TRUE(S.Ran);
  }
}

TEST_F(StartPageTest, FinishGoesToTheConfirmationPage) {
  Seen S;
  run("N", nullptr, S, [&](HWND Sheet) {
    CRwSheet &W = sheet();
    // The notification goes straight to the page instead of through the sheet's button, so the
    // page's own answer to Finish is tested. It must move the sheet from index 1 to 4.
    PSHNOTIFY Note{};
    Note.hdr.hwndFrom = Sheet;
    Note.hdr.code = PSN_WIZFINISH;
    SendMessage(currentPage(Sheet), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&Note));
    EXPECT_EQ(W.GetActiveIndex(), 4) << "three pages on: the confirmation page";
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(S.Ran);
}

} // namespace
} // namespace schedwiz::test

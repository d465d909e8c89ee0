// Every page of the wizard in each state it is shown in, and its two
// dialogs, against their golden pictures: the mode page; the selection
// page; the start page (12-hour, with a margin, late-night hours in a
// Japanese setting); the end page (with a margin, without room); the repeat
// page (once, weekly); the move and extension pages; the confirmation page
// of each mode; the end page of the wizard with and without another pass;
// the reservation information dialog (storable, and a programme too short
// to store); the warning about other wake-up timers.
#include "schedwiz/tests/sheet_fixture.h"

#include "common/registry_key.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/machine.h"
#include "tools/testing/ui/image_compare.h"

#include <filesystem>

namespace schedwiz::test {
namespace {

// Brings the wizard or one of its dialogs into a chosen state by window messages, renders the
// window and compares it with a stored picture. The helpers here do the steering, and golden does
// the rendering and comparing. What the pictures depend on, such as the size of the drive, the
// country code or the reservations, is set before the wizard is run. Checks run inside callbacks
// while the window is open, so the tests also record that the callback was reached.
class GoldenTest : public WizardSheetTest {
protected:
  // The free room the end page lists comes from drive C:, capped so that it
  // does not follow the host's disk.
  void SetUp() override {
    WizardSheetTest::SetUp();
    // A fatal assertion in the base set-up leaves only that function, so its outcome has to be
    // asked for before going on.
    if (HasFatalFailure())
      return;
    std::optional<tavisk::kernel::Drive> C = tavisk::kernel::findDrive('C');
    ASSERT_TRUE(C);
    // Everything but the size is carried over from the existing drive, so the files behind it stay
    // in reach. The size becomes 40 GiB.
    tavisk::kernel::DriveDefinition Capped{'C', C->HostFolder, C->Type, C->Label, C->Serial, 40ull << 30};
    ASSERT_EQ(tavisk::kernel::defineDrive(Capped), DWORD(ERROR_SUCCESS));
  }
  static CRwSheet &sheet() { return *theWizardApp().currentSheet(); }
  // Pending messages are handled first so that the picture shows the settled window. ASSERT_TRUE
  // leaves only this function: after a failed rendering the test goes on with its next picture.
  static void golden(HWND Window, const std::string &Name) {
    pumpMessages();
    std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Window);
    ASSERT_TRUE(Shot) << Name;
    EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, std::string(SCHEDWIZ_GOLDEN_DIR "/") + Name + ".png",
                                                   {8, 60}))
        << Name;
  }
  static void type(HWND Page, int Id, const std::string &Text) {
    SetDlgItemText(Page, Id, Text.c_str());
    SendMessage(Page, WM_COMMAND, MAKEWPARAM(Id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(Page, Id)));
  }
  // CheckDlgButton sets the mark without telling the dialog, so the click has to follow.
  static void check(HWND Page, int Id) {
    CheckDlgButton(Page, Id, BST_CHECKED);
    click(Page, Id);
  }
  static void next(HWND Sheet) {
    click(Sheet, ID_WIZNEXT);
    pumpMessages();
  }
  static void chooseMode(HWND Sheet, int Radio) {
    HWND Mode = currentPage(Sheet);
    SendDlgItemMessage(Mode, Radio, BM_SETCHECK, BST_CHECKED, 0);
    click(Mode, Radio);
  }
  // The mask and the state carry the same bits, so both are switched on, and the index 0 limits
  // this to the first row.
  static void selectFirstRow(HWND Sheet) {
    LVITEM It{};
    It.stateMask = It.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendDlgItemMessage(currentPage(Sheet), res::SelectList, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&It));
  }
  // 20:00 to 21:00 on Thursday the 5th with margins of 2 and 3 minutes.
  DWORD storeEvening() {
    loadChannels();
    const DWORD Id = storeDirect(WizTime{2026, 3, 5, 20, 0, 0}, WizTime{2026, 3, 5, 21, 0, 0}, 0, 0, "Evening film",
                                 DWORD(Channels.entries()[0].Code), "Station A");
    EXPECT_EQ(KavoSetReserveMargin(Db, Id, 2, 3), 0u);
    return Id;
  }
};

TEST_F(GoldenTest, TheNewPathPageByPage) {
  Seen S;
  run(nullptr, nullptr, S, [&](HWND Sheet) {
    golden(Sheet, "mode");
    chooseMode(Sheet, res::ModeNewRadio);
    next(Sheet);
    golden(Sheet, "start");
    HWND Start = currentPage(Sheet);
    type(Start, res::StartMinute, "30");
    check(Start, res::StartMarginCheck);
    golden(Sheet, "start-margin");
    next(Sheet);
    golden(Sheet, "end");
    check(currentPage(Sheet), res::EndMarginCheck);
    golden(Sheet, "end-margin");
    next(Sheet);
    golden(Sheet, "repeat-once");
    HWND Repeat = currentPage(Sheet);
    // CheckDlgButton does not clear the other buttons of a group, so the old choice is taken off
    // by hand before the weekly one is set.
    CheckDlgButton(Repeat, res::RepeatOnceRadio, BST_UNCHECKED);
    check(Repeat, res::RepeatWeeklyRadio);
    check(Repeat, res::RepeatFriday);
    golden(Sheet, "repeat-weekly");
    // Filled in after the weekly picture is taken, so title and memo do not show there but are in
    // place for the confirmation.
    SetDlgItemText(Repeat, res::RepeatTitle, "Evening film");
    SetDlgItemText(Repeat, res::RepeatMemo, "With subtitles");
    next(Sheet);
    // Mode, start, end and repeat take the indexes 0 to 3 on this path, which puts the
    // confirmation at 4 and the last page at 5.
    ASSERT_EQ(sheet().GetActiveIndex(), 4);
    golden(Sheet, "confirm-new");
    next(Sheet);
    ASSERT_EQ(sheet().GetActiveIndex(), 5);
    golden(Sheet, "finish-another");
    click(Sheet, ID_WIZFINISH);
  });
  ASSERT_TRUE(S.Ran);
}

// All five runs share one reservation, so their order matters. Change, move and extend are
// cancelled on the confirmation page and viewing stores no change to it, which leaves it intact
// until the deletion, which has to come last.
TEST_F(GoldenTest, EveryModeByIdToItsConfirmation) {
  const DWORD Id = storeEvening();
  ASSERT_NE(Id, 0u);
  const std::string Arg = std::to_string(Id);
  Seen C;
  run("C", Arg.c_str(), C, [&](HWND Sheet) {
    next(Sheet);
    next(Sheet);
    next(Sheet);
    golden(Sheet, "confirm-change");
    click(Sheet, IDCANCEL);
  });
  Seen M;
  run("M", Arg.c_str(), M, [&](HWND Sheet) {
    HWND Page = currentPage(Sheet);
    SendDlgItemMessage(Page, res::MoveSlider, TBM_SETPOS, TRUE, -30);
    // The scroll code is 0 and carries no position, so the page has to read the -30 from the
    // slider itself.
    SendMessage(Page, WM_HSCROLL, 0, reinterpret_cast<LPARAM>(GetDlgItem(Page, res::MoveSlider)));
    golden(Sheet, "move");
    next(Sheet);
    golden(Sheet, "confirm-move");
    click(Sheet, IDCANCEL);
  });
  Seen E;
  run("E", Arg.c_str(), E, [&](HWND Sheet) {
    HWND Page = currentPage(Sheet);
    SendDlgItemMessage(Page, res::ExtendSlider, TBM_SETPOS, TRUE, 45);
    SendMessage(Page, WM_HSCROLL, 0, reinterpret_cast<LPARAM>(GetDlgItem(Page, res::ExtendSlider)));
    golden(Sheet, "extend");
    next(Sheet);
    golden(Sheet, "confirm-extend");
    click(Sheet, IDCANCEL);
  });
  Seen V;
  run("V", Arg.c_str(), V, [&](HWND Sheet) {
    golden(Sheet, "confirm-view");
    next(Sheet);
    golden(Sheet, "finish-view");
    click(Sheet, ID_WIZFINISH);
  });
  Seen R;
  run("R", Arg.c_str(), R, [&](HWND Sheet) {
    golden(Sheet, "confirm-delete");
    next(Sheet);
    golden(Sheet, "finish-delete");
    click(Sheet, ID_WIZFINISH);
  });
  EXPECT_TRUE(C.Ran && M.Ran && E.Ran && V.Ran && R.Ran);
}

TEST_F(GoldenTest, TheSelectionPage) {
  ASSERT_NE(storeEvening(), 0u);
  // A second reservation, so that the picture with a chosen row also has one that is not chosen.
  ASSERT_NE(storeDirect(WizTime{2026, 3, 6, 7, 0, 0}, WizTime{2026, 3, 6, 7, 30, 0}, 2, 0x22, "Morning news"), 0u);
  Seen S;
  run("C", nullptr, S, [&](HWND Sheet) {
    golden(Sheet, "select");
    selectFirstRow(Sheet);
    golden(Sheet, "select-chosen");
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(S.Ran);
}

TEST_F(GoldenTest, TheEndPageWithoutRoom) {
  std::optional<tavisk::kernel::Drive> Drive = tavisk::kernel::findDrive('C');
  ASSERT_TRUE(Drive);
  // Adds up the regular files in the drive's host folder, because the size set below has to be
  // relative to what is already there.
  uint64_t Used = 0;
  for (const auto &Entry : std::filesystem::recursive_directory_iterator(Drive->HostFolder))
    if (Entry.is_regular_file())
      Used += Entry.file_size();
  // The size is the used bytes plus 1 GiB and 64 MiB, so the distance between the two is the same
  // 1088 MiB whatever the folder holds. This replaces the 40 GiB from SetUp.
  tavisk::kernel::DriveDefinition Full{'C', Drive->HostFolder, Drive->Type, Drive->Label, Drive->Serial,
                                      Used + (1ull << 30) + (64ull << 20)};
  ASSERT_EQ(tavisk::kernel::defineDrive(Full), DWORD(ERROR_SUCCESS));
  Seen S;
  run("N", nullptr, S, [&](HWND Sheet) {
    next(Sheet);
    golden(Sheet, "end-no-room");
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(S.Ran);
}

TEST_F(GoldenTest, TheStartPageInAJapaneseSetting) {
  // Set before the run, because the hour 25 typed on the start page belongs to this setting. It
  // means one o'clock at night, counted on from the evening before.
  ASSERT_EQ(QualtabSetCountryCode(81), 0);
  Seen S;
  run("N", nullptr, S, [&](HWND Sheet) {
    type(currentPage(Sheet), res::StartHour, "25");
    golden(Sheet, "start-late-night");
    next(Sheet);
    golden(Sheet, "end-late-night");
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(S.Ran);
}

TEST_F(GoldenTest, TheInformationAndWarningDialogs) {
  struct Case {
    // The two programmes last 54 and 2 minutes; the second is the one too short to store.
    const char *Name, *Start, *End;
  } const Cases[] = {{"info-storable", "21:00", "21:54"}, {"info-too-short", "21:00", "21:02"}};
  for (const Case &C : Cases) {
    // CREATE_ALWAYS empties the file left by the case before, so no old text can trail the new.
    // The wizard is later given this path without its extension.
    HANDLE F = CreateFile("C:\\prog.tvpi", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(F, INVALID_HANDLE_VALUE);
    const std::string Text = std::string("version: 1\nstation: Station A\nyear: 2026\nmonth: Mar\ndate: 9\nstart: ") +
                             C.Start + "\nend: " + C.End + "\ntitle: News at nine\n";
    DWORD Written = 0;
    WriteFile(F, Text.data(), DWORD(Text.size()), &Written, nullptr);
    CloseHandle(F);
    bool Shown = false;
    // The drivers are queued before Run, because Run returns only when the wizard has ended. The
    // first answers the information dialog, the second cancels the sheet that opens after it.
    uit::queueDialogDriver(res::InfoDialog, [&](HWND Info) {
      Shown = true;
      golden(Info, C.Name);
      click(Info, IDCANCEL);
    });
    uit::queueDialogDriver(SheetTitle, [](HWND Sheet) { click(Sheet, IDCANCEL); });
    theWizardApp().Run(nullptr, "N", "C:\\prog");
    // The comparison happens inside the driver, so without this check a dialog that never opened
    // would pass.
    EXPECT_TRUE(Shown) << C.Name;
  }
  CRegistryKey Timer;
  ASSERT_EQ(Timer.Create(HKEY_CURRENT_USER, "Software\\Corvane Corporation\\Orvo Tappel\\Timer"), ERROR_SUCCESS);
  // A wake-up timer for 6:30 on 4 March 2026, written before the wizard starts so that there is
  // something to warn about. Only the first element spells out std::pair; the others take their
  // type from it.
  for (auto [Name, Value] : {std::pair{"TimerMode", 2}, {"WeekFlag", 0x42}, {"Year", 2026}, {"Month", 3},
                             {"Day", 4}, {"Hour", 6}, {"Minute", 30}})
    Timer.WriteDword(Name, DWORD(Value));
  Timer.Close();
  bool Warned = false;
  // Queued ahead of the run, since the warning comes up while the callback below is still clicking
  // through the pages.
  uit::queueDialogDriver(res::ScheduleWarnDialog, [&](HWND Dialog) {
    Warned = true;
    golden(Dialog, "schedule-warning");
    click(Dialog, IDOK);
  });
  Seen S;
  run("N", nullptr, S, [&](HWND Sheet) {
    next(Sheet);
    next(Sheet);
    next(Sheet);
    click(Sheet, IDCANCEL);
  });
  EXPECT_TRUE(Warned);
}

} // namespace
} // namespace schedwiz::test

// The wizard's entry as callers reach it, its sheet driven by messages as a
// user's clicks reach it: the mode letters and the pages they give, the
// first page when an argument chose the reservation, the extra button, the
// results, a refused database registration and an empty channel table;
// then the exports of the built library, bound by name.
#include "schedwiz/tests/sheet_fixture.h"

#include "schedwiz/res/resource_ids.h"
#include "schedwiz/wizard_app.h"

#include "common/registry_key.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/comctl/comctl.h"
#include "platform/kernel/testing.h"
#include "platform/user/render.h"
#include "platform/user/testing.h"
#include "tools/testing/library.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace schedwiz::test {
namespace {

TEST_F(WizardSheetTest, ModeLettersChooseThePages) {
  storeUpTo(1); // a reservation to choose, so the selection page stays
  struct Case {
    const char *Mode;
    int Pages;
    uint32_t Code;
  } const Cases[] = {{"N", 6, ModeNew},      {"n", 6, ModeNew},      {"C", 7, ModeChange}, {"m", 5, ModeMove},
                     {"E", 5, ModeExtend},   {"R", 4, ModeDelete},   {"v", 4, ModeView},   {"New", 1, ModeChoose},
                     {"", 1, ModeChoose},    {"X", 1, ModeChoose},   {nullptr, 1, ModeChoose}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Mode ? C.Mode : "(null)");
    EXPECT_EQ(ParseModeLetter(C.Mode), C.Code);
    Seen S;
    EXPECT_EQ(run(C.Mode, nullptr, S), IDCANCEL);
    ASSERT_TRUE(S.Ran);
    EXPECT_EQ(S.Pages, C.Pages);
    EXPECT_EQ(S.Mode, C.Code);
    // Without an argument: the mode page for no mode, else the page after it.
    EXPECT_EQ(S.Active, C.Code == ModeChoose ? 0 : 1);
    EXPECT_FALSE(S.ExtraEnabled);
  }
}

TEST_F(WizardSheetTest, AReservationGivenByIdOpensAfterTheSelectionPage) {
  storeUpTo(17, 5);
  Seen S;
  EXPECT_EQ(run("C", "17", S), IDCANCEL);
  EXPECT_EQ(S.Active, 2) << "the page after the selection page";
  EXPECT_TRUE(S.State.directStart);
  EXPECT_TRUE(S.State.argumentApplied);
  EXPECT_EQ(S.State.reservationId, 17u);
  EXPECT_EQ(S.State.title, "Show 17");
  // The stored start includes the margin; the pages edit the programme's.
  EXPECT_EQ(S.State.storedStart, (WizTime{2026, 3, 20, 20, 0, 0}));
  EXPECT_EQ(S.State.start, (WizTime{2026, 3, 20, 20, 5, 0}));
  EXPECT_EQ(S.State.lengthSeconds, 3300);

  // Move by ID: the extra button is on; without an ID it is off.
  Seen Move;
  EXPECT_EQ(run("M", "3", Move), IDCANCEL);
  EXPECT_EQ(Move.Active, 2);
  EXPECT_TRUE(Move.ExtraEnabled);
  Seen Plain;
  EXPECT_EQ(run("M", nullptr, Plain), IDCANCEL);
  EXPECT_EQ(Plain.Active, 1);
  EXPECT_FALSE(Plain.ExtraEnabled);
  EXPECT_FALSE(Plain.State.directStart);
}

TEST_F(WizardSheetTest, AnIdThatNamesNoReservationEndsTheWizard) {
  Seen S;
  uit::queueDialogDriver(SheetTitle, [&](HWND Sheet) {
    S.Ran = true;
    click(Sheet, IDCANCEL);
  });
  EXPECT_EQ(theWizardApp().Run(nullptr, "C", "99"), IDCANCEL);
  auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "The reservation was not found. It may have been deleted.");
  EXPECT_EQ(Boxes[0].Caption, SheetTitle);
}

TEST_F(WizardSheetTest, FinishCancelAndTheOpenWizardMutex) {
  storeUpTo(1);
  Seen S;
  const int Finished = run("R", "1", S, [&](HWND Sheet) {
    HANDLE Open = OpenMutex(SYNCHRONIZE, FALSE, "Schedwiz_DLL_is_Already_Running");
    EXPECT_NE(Open, nullptr) << "other programs see that a wizard is open";
    if (Open)
      CloseHandle(Open);
    click(Sheet, ID_WIZNEXT); // confirmation page to the end page
    click(Sheet, ID_WIZFINISH);
  });
  EXPECT_EQ(Finished, ID_WIZFINISH);
  EXPECT_EQ(S.Active, 2);
  EXPECT_EQ(OpenMutex(SYNCHRONIZE, FALSE, "Schedwiz_DLL_is_Already_Running"), nullptr);
}

TEST_F(WizardSheetTest, TheModePageBuildsTheChosenWizard) {
  storeUpTo(1);
  Seen S;
  EXPECT_EQ(run(nullptr, nullptr, S, [&](HWND Sheet) {
              HWND Page = reinterpret_cast<HWND>(SendMessage(Sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
              SendDlgItemMessage(Page, res::ModeMoveRadio, BM_SETCHECK, BST_CHECKED, 0);
              click(Page, res::ModeMoveRadio);
              click(Sheet, ID_WIZNEXT);
              CRwSheet *W = theWizardApp().currentSheet();
              EXPECT_EQ(W->GetPageCount(), 5);
              EXPECT_EQ(W->GetActiveIndex(), 1);
              EXPECT_EQ(W->state().mode, uint32_t(ModeMove));
              ASSERT_TRUE(W->GetPage(1)->m_psp.dwFlags & PSP_USETITLE);
              EXPECT_STREQ(W->GetPage(1)->m_psp.pszTitle, "Move: choose the reservation");
              EXPECT_FALSE(W->GetPage(2)->m_psp.dwFlags & PSP_USETITLE) << "the move page keeps its caption";
              click(Sheet, IDCANCEL);
            }),
            IDCANCEL);
}

TEST_F(WizardSheetTest, TheButtonRowAndTheModePage) {
  Seen S;
  run(nullptr, nullptr, S, [&](HWND Sheet) {
    RECT Back, Next, Extra, Cancel;
    GetWindowRect(GetDlgItem(Sheet, ID_WIZBACK), &Back);
    GetWindowRect(GetDlgItem(Sheet, ID_WIZNEXT), &Next);
    GetWindowRect(GetDlgItem(Sheet, res::ExtraButton), &Extra);
    GetWindowRect(GetDlgItem(Sheet, IDCANCEL), &Cancel);
    EXPECT_LT(Back.left, Next.left);
    EXPECT_LE(Next.right, Extra.left);
    EXPECT_LE(Extra.right, Cancel.left);
    char Text[64] = "";
    GetDlgItemText(Sheet, res::ExtraButton, Text, sizeof Text);
    EXPECT_STREQ(Text, "&Apply");
    if (const char *Out = std::getenv("SCHEDWIZ_SHOT"))
      tavisk::ui::renderWindowToPng(Sheet, Out);
    click(Sheet, IDCANCEL);
  });
}

TEST_F(WizardSheetTest, AnEmptyChannelTableOpensNoSheet) {
  writeChannelTable("");
  EXPECT_EQ(theWizardApp().Run(nullptr, "N", nullptr), 0);
  EXPECT_TRUE(uit::takeShownDialogs().empty());
  auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "There is no channel to record from. Set up the TV area first.");
}

TEST_F(WizardSheetTest, ARefusedDatabaseRegistrationGivesMinusOne) {
  // Another thread holds the database's set-up lock; the platform's clock
  // runs on, so the sheet's registration times out at once (10016).
  HANDLE Held = CreateEvent(nullptr, TRUE, FALSE, nullptr), Done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::thread Holder([&] {
    // The database made the mutex already: it is taken, not created owned.
    HANDLE Lock = CreateMutex(nullptr, FALSE, "Global\\VAULTDBInitialize");
    WaitForSingleObject(Lock, INFINITE);
    SetEvent(Held);
    WaitForSingleObject(Done, INFINITE);
    ReleaseMutex(Lock);
    CloseHandle(Lock);
  });
  WaitForSingleObject(Held, INFINITE);
  std::atomic<bool> Stop{false};
  std::thread Clock([&] {
    while (!Stop) {
      tavisk::kernel::stepMonotonicClock(10'000'000'000LL);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  uit::queueDialogDriver(SheetTitle, [&](HWND Sheet) { click(Sheet, IDCANCEL); });
  const int Result = theWizardApp().Run(nullptr, "N", nullptr);
  Stop = true;
  Clock.join();
  SetEvent(Done);
  Holder.join();
  CloseHandle(Held);
  CloseHandle(Done);
  tavisk::kernel::clearTestMonotonicClock();
  EXPECT_EQ(Result, -1);
  auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "The recordings database is busy. Try again later.");
}

TEST_F(WizardSheetTest, AFirstRunRemembersTheDefaultsOfANewReservation) {
  const char *Key = "Software\\Corvane Corporation\\Tavisk\\Schedwiz";
  Seen S;
  run("N", nullptr, S);
  CRegistryKey Wizard;
  ASSERT_EQ(Wizard.Open(HKEY_CURRENT_USER, Key), ERROR_SUCCESS);
  DWORD Span = 0, Grade = 99;
  EXPECT_EQ(Wizard.ReadDword("DefaultRecoredSpan", Span), ERROR_SUCCESS);
  EXPECT_EQ(Wizard.ReadDword("DefaultTapeGrade", Grade), ERROR_SUCCESS);
  EXPECT_EQ(Span, 60u);
  EXPECT_EQ(Grade, DWORD(QualtabGetDefaultTapeQuality()));
  Wizard.Close();
  // A later run leaves what the user's wizard wrote, and uses its quality.
  ASSERT_EQ(Wizard.Create(HKEY_CURRENT_USER, Key), ERROR_SUCCESS);
  Wizard.WriteDword("DefaultRecoredSpan", 45);
  Wizard.WriteDword("DefaultTapeGrade", 2);
  Wizard.Close();
  Seen Again;
  run("N", nullptr, Again);
  ASSERT_EQ(Wizard.Open(HKEY_CURRENT_USER, Key), ERROR_SUCCESS);
  EXPECT_EQ(Wizard.ReadDword("DefaultRecoredSpan", Span), ERROR_SUCCESS);
  EXPECT_EQ(Span, 45u);
  EXPECT_EQ(Again.State.quality, 2u);
}

TEST_F(WizardSheetTest, AProgrammeFileStartsANewReservation) {
  const std::string Path = "C:\\news.tvpi";
  HANDLE F = CreateFile(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(F, INVALID_HANDLE_VALUE);
  const std::string Text = "version: 1\nstation: Station A\nyear: 2026\nmonth: Mar\ndate: 9\nstart: 23:30\n"
                           "end: 0:15\ntitle: News\n";
  DWORD Written = 0;
  WriteFile(F, Text.data(), DWORD(Text.size()), &Written, nullptr);
  CloseHandle(F);
  // The information dialog comes first; its third button opens the pages.
  uit::queueDialogDriver(res::InfoDialog, [](HWND Info) { click(Info, res::InfoEditButton); });
  Seen S;
  EXPECT_EQ(run("N", "C:\\news", S), IDCANCEL);
  EXPECT_EQ(S.Active, 1) << "the first page after the mode page";
  EXPECT_TRUE(S.State.argumentApplied);
  EXPECT_EQ(S.State.start, (WizTime{2026, 3, 9, 23, 30, 0}));
  EXPECT_EQ(S.State.end, (WizTime{2026, 3, 10, 0, 15, 0}));
  EXPECT_EQ(S.State.title, "News");
  EXPECT_EQ(S.State.channelName, "1 Channel 1");

  // A file that is not there: the message, and the wizard ends.
  tavisk::kernel::takeShownMessageBoxes();
  uit::queueDialogDriver(SheetTitle, [&](HWND Sheet) { click(Sheet, IDCANCEL); });
  EXPECT_EQ(theWizardApp().Run(nullptr, "N", "C:\\missing"), IDCANCEL);
  auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "Error 3157: The programme information file cannot be opened.");
}

TEST_F(WizardSheetTest, ATitleThatOnlyDescribesTheReservationIsLoadedEmpty) {
  // The description the wizard gives a reservation without a title of its
  // own; the tape's source names the channel by one of its aliases.
  loadChannels();
  const DWORD Id = storeDirect(WizTime{2026, 3, 5, 20, 0, 0}, WizTime{2026, 3, 5, 21, 0, 0}, 0, 0,
                               "2026/03/05 20:00 1 Channel 1", DWORD(Channels.entries()[0].Code), "Station A");
  ASSERT_NE(Id, 0u);
  Seen S;
  run("V", std::to_string(Id).c_str(), S);
  EXPECT_TRUE(S.State.argumentApplied);
  EXPECT_EQ(S.State.title, "");
  EXPECT_EQ(S.State.channelName, "1 Channel 1");
}

TEST_F(WizardSheetTest, TheLibraryExportsBothEntriesByName) {
  tavisk::testing::Library Wizard("schedwiz.dll");
  ASSERT_TRUE(Wizard.loaded()) << Wizard.loadError();
  auto *Start3 = Wizard.get<int (*)(HWND, const char *, const char *)>("StartWiz3");
  auto *Start = Wizard.get<int (*)(const char *, const char *)>("StartWiz");
  ASSERT_TRUE(Start3 && Start);
  uit::queueDialogDriver(SheetTitle, [&](HWND Sheet) { click(Sheet, IDCANCEL); });
  EXPECT_EQ(Start3(nullptr, "N", nullptr), IDCANCEL);
  uit::queueDialogDriver(SheetTitle, [&](HWND Sheet) { click(Sheet, IDCANCEL); });
  EXPECT_EQ(Start("n", nullptr), IDCANCEL);
  writeChannelTable("");
  EXPECT_EQ(Start3(nullptr, "N", nullptr), 0);
}

} // namespace
} // namespace schedwiz::test

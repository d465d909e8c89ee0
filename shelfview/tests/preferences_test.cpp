// The explorer's preference pages and its notice against the real database
// and the application's profile: the standard quality read into and written
// from the quality buttons; the drives offered by "UsingDrive" and by their
// type, added to the media list only on apply and never taken off it; the
// notice's "NoMoreMessage" read and set. Each page and the notice are
// compared with their golden pictures.
#include "library_machine.h"

#include "shelfview/app/notice_dialog.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/app/preference_pages.h"
#include "shelfview/res/resource_ids.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/machine.h"
#include "platform/user/render.h"
#include "platform/user/testing.h"
#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace shelfview::test {
namespace {

namespace uit = tavisk::user::testing;

// The application object through which the tests read and write the profile. The fixture owns it,
// so each test constructs its own.
class PrefApp : public CWinApp {
public:
  PrefApp() : CWinApp("Library Explorer") {}
};

// Fixture for property pages shown in a modeless sheet, which the test drives directly by
// messages, and for the modal notice, which needs a queued driver. It compares what a page shows
// with what the database and the profile hold.
class PreferencesTest : public LibraryMachine {
protected:
  void SetUp() override {
    LibraryMachine::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so it has to be looked
    // for here before going on.
    if (HasFatalFailure())
      return;
    // Must come before any profile access: it selects the registry key under which the settings
    // are kept.
    App.SetRegistryKey("Tavisk");
  }
  // A value that was never written reads as 0, the same as a stored 0.
  int profile(const char *Name) { return int(App.GetProfileInt("Settings", Name, 0)); }
  // Asks the database itself and not the Api object, so a test sees what was really stored.
  DWORD databaseStandard() {
    DWORD Quality = 0;
    EXPECT_EQ(KavoGetTapeStandardInfo(client(), &Quality), 0u);
    return Quality;
  }
  // Handles what is queued and returns as soon as the queue is empty; it does not wait for later
  // messages.
  static void prefPump() {
    MSG M;
    while (PeekMessage(&M, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&M);
      DispatchMessage(&M);
    }
  }
  // Sends only the command a button click produces. The button's own check mark does not change,
  // and a disabled button does not stop the command, so tests check the enabled state separately.
  static void prefClick(HWND Window, int Id) {
    SendMessage(Window, WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(Window, Id)));
  }
  // LB_SETCURSEL does not notify the parent, so the selection change is sent by hand; without it
  // the page would not update its buttons. An index of -1 clears the selection.
  static void prefSelect(HWND Page, int List, int Index) {
    SendDlgItemMessage(Page, List, LB_SETCURSEL, WPARAM(Index), 0);
    SendMessage(Page, WM_COMMAND, MAKEWPARAM(List, LBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(Page, List)));
  }
  // Reads a list box in its displayed order and checks along the way that each row's text agrees
  // with its item data, for example \" -- E --\" with the letter E.
  static std::vector<std::string> prefItems(HWND Page, int List) {
    std::vector<std::string> Items;
    const int Count = int(SendDlgItemMessage(Page, List, LB_GETCOUNT, 0, 0));
    for (int I = 0; I < Count; ++I) {
      char Text[64] = "";
      SendDlgItemMessage(Page, List, LB_GETTEXT, WPARAM(I), reinterpret_cast<LPARAM>(Text));
      const char Letter = char(SendDlgItemMessage(Page, List, LB_GETITEMDATA, WPARAM(I), 0));
      EXPECT_EQ(std::string(" -- ") + Letter + " --", Text) << "the item's letter is its data";
      Items.push_back(Text);
    }
    return Items;
  }
  // Looks for the exact row text of a drive letter.
  static bool prefHas(const std::vector<std::string> &Items, char Letter) {
    for (const std::string &Item : Items)
      if (Item == std::string(" -- ") + Letter + " --")
        return true;
    return false;
  }
  // Pumps first so that outstanding paints are in the picture. Name picks the golden file and
  // labels a failure.
  static void prefGolden(HWND Window, const std::string &Name) {
    prefPump();
    std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Window);
    ASSERT_TRUE(Shot) << Name;
    EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, std::string(SHELFVIEW_GOLDEN_DIR "/") + Name + ".png",
                                                   {8, 60}))
        << Name;
  }
  // Adds a drive to the test machine, backed by a folder of its own under the test root. Type is
  // one of the Windows DRIVE_ constants. The folder is created before the drive is defined.
  void defineTestDrive(char Letter, UINT Type) {
    tavisk::kernel::DriveDefinition Drive;
    Drive.Letter = Letter;
    Drive.HostFolder = rootHostPath() + "/drive-" + std::string(1, Letter);
    Drive.Type = Type;
    std::filesystem::create_directories(Drive.HostFolder);
    ASSERT_EQ(tavisk::kernel::defineDrive(Drive), DWORD(ERROR_SUCCESS));
  }

  PrefApp App;
};

// The caption the quality table gives for a quality, used as the text expected on a radio button.
std::string captionOf(int Quality) {
  char Caption[256] = "";
  QualtabGetQualityCaptionFromTQ(Caption, Quality);
  return Caption;
}

// Returns at most 255 characters; longer window text is cut off.
std::string windowText(HWND Window) {
  char Text[256] = "";
  GetWindowText(Window, Text, sizeof Text);
  return Text;
}

TEST_F(PreferencesTest, TheStandardQualityButtonsFollowTheQualitiesThereAre) {
  // The test overwrites the Api's quality slots to imitate libraries with fewer qualities, so the
  // real values are kept and put back at the end.
  const int32_t Saved[3] = {Api->m_anQuality[0], Api->m_anQuality[1], Api->m_anQuality[2]};
  // A negative slot means no quality, so all three cases need a third slot that is filled.
  ASSERT_GE(Saved[2], 0) << "the machine has three qualities";
  struct Case {
    int Available;
    bool Shown2, Shown3;
  };
  for (const Case &C : {Case{3, true, true}, Case{2, true, false}, Case{1, false, false}}) {
    SCOPED_TRACE(C.Available);
    // With two available the slots become the first saved value, the second saved value and -1.
    for (int I = 0; I < 3; ++I)
      Api->m_anQuality[I] = I < C.Available ? Saved[I] : -1;
    // The argument counts from 1, so this is slot 0, the one slot filled in all three cases.
    Api->SetStandardQuality(1);
    CStanderdTape Page(Api.get());
    CPropertySheet Sheet("Preferences");
    Sheet.AddPage(&Page);
    // Create makes the sheet modeless and returns at once with its first page already built, so
    // the page window can be used from here on.
    ASSERT_TRUE(Sheet.Create());
    HWND P = Page.m_hWnd;
    EXPECT_EQ(windowText(GetDlgItem(P, ids::Quality1Radio)), captionOf(Saved[0]));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(P, ids::Quality1Radio)));
    // A button whose slot is empty is hidden, not merely disabled.
    EXPECT_EQ(bool(IsWindowVisible(GetDlgItem(P, ids::Quality2Radio))), C.Shown2);
    EXPECT_EQ(bool(IsWindowVisible(GetDlgItem(P, ids::Quality3Radio))), C.Shown3);
    if (C.Shown3) {
      EXPECT_EQ(windowText(GetDlgItem(P, ids::Quality3Radio)), captionOf(Saved[2]));
    }
    EXPECT_EQ(IsDlgButtonChecked(P, ids::Quality1Radio), UINT(BST_CHECKED));
    EXPECT_EQ(GetWindowContextHelpId(P), DWORD(ids::PreferencesHelp));
    // Only the round with all three buttons has a golden picture.
    if (C.Available == 3)
      prefGolden(Sheet.m_hWnd, "standard-quality");
    // Destroyed before the sheet and the page go out of scope and the next round changes the
    // slots.
    Sheet.DestroyWindow();
  }
  for (int I = 0; I < 3; ++I)
    Api->m_anQuality[I] = Saved[I];
}

TEST_F(PreferencesTest, AChosenQualityReachesTheDatabaseOnlyOnApply) {
  Api->SetStandardQuality(1);
  CStanderdTape Page(Api.get());
  CPropertySheet Sheet("Preferences");
  Sheet.AddPage(&Page);
  ASSERT_TRUE(Sheet.Create());
  HWND P = Page.m_hWnd;
  // Clicking the current one changes nothing.
  prefClick(P, ids::Quality1Radio);
  EXPECT_FALSE(Page.IsModified());
  // The radio mark is moved by hand because prefClick sends only the command, while a real click
  // would do both.
  CheckRadioButton(P, ids::Quality1Radio, ids::Quality3Radio, ids::Quality3Radio);
  prefClick(P, ids::Quality3Radio);
  EXPECT_TRUE(Page.IsModified());
  // The page is modified at this point, yet the database still holds the first quality.
  EXPECT_EQ(databaseStandard(), DWORD(Api->m_anQuality[0])) << "not before apply";
  EXPECT_TRUE(Page.OnApply());
  EXPECT_EQ(databaseStandard(), DWORD(Api->m_anQuality[2]));
  // Position 3 answers to slot 2, since positions count from 1.
  EXPECT_EQ(Api->GetStandardQualityIndex(), 3);
  Sheet.DestroyWindow();
}

TEST_F(PreferencesTest, AStandardOutsideTheFirstThreeChecksNoneAndApplyKeepsIt) {
  // A quality the library has but not among the first three.
  DWORD Other = 0;
  // Looks in the two slots after the first three. Zero in Other stands for nothing found yet.
  for (int I = 3; I < 5 && Other == 0; ++I)
    if (Api->m_anQuality[I] >= 0)
      Other = DWORD(Api->m_anQuality[I]);
  // With no further quality in the library, a number 100 above the first one serves as a standard
  // that matches no button.
  if (Other == 0)
    Other = DWORD(Api->m_anQuality[0]) + 100;
  // Written straight to the database, since no button of the page stands for this value.
  ASSERT_EQ(KavoSetTapeStandardInfo(client(), Other), 0u);
  ASSERT_EQ(Api->GetStandardQualityIndex(), -1);
  CStanderdTape Page(Api.get());
  CPropertySheet Sheet("Preferences");
  Sheet.AddPage(&Page);
  ASSERT_TRUE(Sheet.Create());
  for (int Id : {ids::Quality1Radio, ids::Quality2Radio, ids::Quality3Radio})
    EXPECT_EQ(IsDlgButtonChecked(Page.m_hWnd, Id), UINT(BST_UNCHECKED)) << Id;
  // With no button checked, apply must leave the stored value alone and not fall back to one of
  // the three.
  EXPECT_TRUE(Page.OnApply());
  EXPECT_EQ(databaseStandard(), Other);
  Sheet.DestroyWindow();
}

TEST_F(PreferencesTest, UsingDriveChoosesWhichDrivesAreOffered) {
  // One drive of each type that the page treats differently, and a second fixed drive that is put
  // in the media list.
  defineTestDrive('E', DRIVE_REMOVABLE);
  defineTestDrive('F', DRIVE_FIXED);
  defineTestDrive('G', DRIVE_REMOTE);
  defineTestDrive('H', DRIVE_CDROM);
  defineTestDrive('I', DRIVE_FIXED);
  ASSERT_TRUE(Api->AddToMediaList('I'));
  // C goes into the media list as well, so its absence from both lists below is due to its being
  // the system drive.
  ASSERT_TRUE(Api->AddToMediaList('C'));
  struct Case {
    int UsingDrive;
    bool Removable, Network;
  };
  // Bit 0x20 offers removable drives and bit 0x10 network drives; 0x30 is both together. Fixed
  // drives are offered in all four cases.
  for (const Case &C : {Case{0, false, false}, Case{0x20, true, false}, Case{0x10, false, true},
                        Case{0x30, true, true}}) {
    SCOPED_TRACE(C.UsingDrive);
    // Set before the page is created, because the lists are already filled when Create returns.
    // Each round therefore builds a new page.
    ASSERT_TRUE(App.WriteProfileInt("Settings", "UsingDrive", C.UsingDrive));
    CTapeDrive Page(Api.get());
    CPropertySheet Sheet("Preferences");
    Sheet.AddPage(&Page);
    ASSERT_TRUE(Sheet.Create());
    HWND P = Page.m_hWnd;
    const std::vector<std::string> Available = prefItems(P, ids::AvailableDrives);
    const std::vector<std::string> Used = prefItems(P, ids::UsedDrives);
    EXPECT_EQ(prefHas(Available, 'E'), C.Removable);
    EXPECT_TRUE(prefHas(Available, 'F'));
    EXPECT_EQ(prefHas(Available, 'G'), C.Network);
    EXPECT_FALSE(prefHas(Available, 'H')) << "a CD is never offered";
    EXPECT_FALSE(prefHas(Available, 'I'));
    EXPECT_TRUE(prefHas(Used, 'I'));
    EXPECT_FALSE(prefHas(Available, 'C') || prefHas(Used, 'C')) << "the system drive is never listed";
    // Nothing is selected in either list yet, so neither button has a drive to act on.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(P, ids::AddDrive)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(P, ids::RemoveDrive)));
    EXPECT_EQ(GetWindowContextHelpId(P), DWORD(ids::PreferencesHelp));
    if (C.UsingDrive == 0x30)
      prefGolden(Sheet.m_hWnd, "recording-drives");
    Sheet.DestroyWindow();
  }
}

TEST_F(PreferencesTest, DrivesAreAddedOnApplyAndThoseInUseCannotBeRemoved) {
  defineTestDrive('E', DRIVE_FIXED);
  defineTestDrive('F', DRIVE_FIXED);
  defineTestDrive('I', DRIVE_FIXED);
  ASSERT_TRUE(Api->AddToMediaList('I'));
  CTapeDrive Page(Api.get());
  CPropertySheet Sheet("Preferences");
  Sheet.AddPage(&Page);
  ASSERT_TRUE(Sheet.Create());
  HWND P = Page.m_hWnd;
  // Finds the row of a drive letter in the current list, or LB_ERR when it has none. Rows move as
  // drives are added and removed, so the index is looked up anew each time. The temporary string
  // lives until the message has returned.
  auto indexOf = [&](int List, char Letter) {
    return int(SendDlgItemMessage(P, List, LB_FINDSTRINGEXACT, WPARAM(-1),
                                  reinterpret_cast<LPARAM>((std::string(" -- ") + Letter + " --").c_str())));
  };
  // A drive in use stays.
  prefSelect(P, ids::UsedDrives, indexOf(ids::UsedDrives, 'I'));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(P, ids::RemoveDrive)));

  // E added and taken back before applying: nothing reaches the media list,
  // but the page stays modified.
  prefSelect(P, ids::AvailableDrives, indexOf(ids::AvailableDrives, 'E'));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(P, ids::AddDrive)));
  prefClick(P, ids::AddDrive);
  EXPECT_TRUE(Page.IsModified());
  // Adding moves the row from one list to the other; it is not copied.
  EXPECT_EQ(indexOf(ids::AvailableDrives, 'E'), LB_ERR);
  // The selection left with the moved row, so there is nothing more to add until another is
  // chosen.
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(P, ids::AddDrive)));
  // The moved row is not selected in its new list, so it has to be chosen before it can be
  // removed.
  EXPECT_EQ(SendDlgItemMessage(P, ids::UsedDrives, LB_GETCURSEL, 0, 0), LB_ERR);
  prefSelect(P, ids::UsedDrives, indexOf(ids::UsedDrives, 'E'));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(P, ids::RemoveDrive))) << "added during this visit";
  prefClick(P, ids::RemoveDrive);
  EXPECT_NE(indexOf(ids::AvailableDrives, 'E'), LB_ERR);
  EXPECT_TRUE(Page.IsModified());
  EXPECT_TRUE(Page.OnApply());
  // Apply acts on the final state of the lists: E was added and removed again, so it is not
  // registered.
  EXPECT_FALSE(Api->IsInMediaList('E'));

  // F added and applied: it is in the media list, I still is.
  prefSelect(P, ids::AvailableDrives, indexOf(ids::AvailableDrives, 'F'));
  prefClick(P, ids::AddDrive);
  // The same page applied a second time, which shows that the earlier apply does not end its use.
  EXPECT_TRUE(Page.OnApply());
  EXPECT_TRUE(Api->IsInMediaList('F'));
  EXPECT_TRUE(Api->IsInMediaList('I'));
  // Covers both applies: neither may report a drive.
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
  Sheet.DestroyWindow();
}

TEST_F(PreferencesTest, ARefusedDriveIsReportedAndTheNextStillGoesIn) {
  // E is offered because of the 0x20 setting below, although the database will refuse it.
  defineTestDrive('E', DRIVE_REMOVABLE);
  defineTestDrive('F', DRIVE_FIXED);
  ASSERT_TRUE(App.WriteProfileInt("Settings", "UsingDrive", 0x20));
  CTapeDrive Page(Api.get());
  CPropertySheet Sheet("Preferences");
  Sheet.AddPage(&Page);
  ASSERT_TRUE(Sheet.Create());
  HWND P = Page.m_hWnd;
  // E is added first, so the refusal comes before F and the test shows that apply goes on after
  // it.
  for (char Letter : {'E', 'F'}) {
    const std::string Item = std::string(" -- ") + Letter + " --";
    prefSelect(P, ids::AvailableDrives,
               int(SendDlgItemMessage(P, ids::AvailableDrives, LB_FINDSTRINGEXACT, WPARAM(-1),
                                      reinterpret_cast<LPARAM>(Item.c_str()))));
    prefClick(P, ids::AddDrive);
  }
  // Both drives must be waiting, in this order, or the apply below would prove nothing.
  ASSERT_EQ(prefItems(P, ids::UsedDrives), (std::vector<std::string>{" -- E --", " -- F --"}));
  // The database takes no removable drive: E is reported, F still goes in.
  EXPECT_TRUE(Page.OnApply());
  const auto Shown = tavisk::kernel::takeShownMessageBoxes();
  // One report for E alone; F goes in without a message.
  ASSERT_EQ(Shown.size(), 1u);
  // The drive letter is handed to the message text as its character code, 69 for E.
  EXPECT_EQ(Shown[0].Text, resFormat(828, {int('E')}));
  EXPECT_FALSE(Api->IsInMediaList('E'));
  EXPECT_TRUE(Api->IsInMediaList('F'));
  Sheet.DestroyWindow();
}

TEST_F(PreferencesTest, TheNoticeIsShownUntilConfirmedWithItsBoxChecked) {
  // Confirmed without the box: shown again next time.
  bool Saw = false;
  // Runs while DoModal is waiting. Saw lets the test tell a notice that was shown from one that
  // answered OK by itself.
  uit::queueDialogDriver(WORD(ids::NoticeDialog), [&](HWND D) {
    Saw = true;
    std::string Expected(512, '\0');
    // LoadString returns the length without the terminator, and the string is cut to it so that
    // trailing zeros do not spoil the comparison. windowText stops at 255 characters, so the
    // notice text must not be longer than that.
    Expected.resize(size_t(LoadString(AfxGetResourceHandle(), ids::NoticeBeforeExport, Expected.data(), 512)));
    EXPECT_EQ(windowText(GetDlgItem(D, ids::NoticeText)), Expected);
    prefGolden(D, "notice");
    prefClick(D, IDOK);
  });
  {
    CNoticeDialog Notice;
    Notice.SetMessage(ids::NoticeBeforeExport);
    EXPECT_EQ(Notice.DoModal(), IDOK);
  }
  // IDOK alone is no proof of display, since a suppressed notice returns it too.
  EXPECT_TRUE(Saw);
  // Also 0 when the value was never written, which is all this case needs.
  EXPECT_EQ(profile("NoMoreMessage"), 0);

  // Cancelled with the box checked: cancel, and nothing written.
  uit::queueDialogDriver(WORD(ids::NoticeDialog), [&](HWND D) {
    // The box is checked before cancelling, so the unchanged profile below is due to the cancel
    // and not to an empty box.
    CheckDlgButton(D, ids::NoticeNoMore, BST_CHECKED);
    prefClick(D, IDCANCEL);
  });
  {
    CNoticeDialog Notice;
    EXPECT_EQ(Notice.DoModal(), IDCANCEL);
  }
  EXPECT_EQ(profile("NoMoreMessage"), 0);

  // Confirmed with the box: bit 0 set, the other bits kept.
  ASSERT_TRUE(App.WriteProfileInt("Settings", "NoMoreMessage", 4));
  uit::queueDialogDriver(WORD(ids::NoticeDialog), [&](HWND D) {
    CheckDlgButton(D, ids::NoticeNoMore, BST_CHECKED);
    prefClick(D, IDOK);
  });
  {
    CNoticeDialog Notice;
    EXPECT_EQ(Notice.DoModal(), IDOK);
  }
  // The stored 4 with bit 0 added gives 5; a plain write of 1 would have lost the 4.
  EXPECT_EQ(profile("NoMoreMessage"), 5);

  // From then on: OK at once, with no driver to answer it.
  for (int Value : {5, 3, 1}) {
    // In binary these are 101, 011 and 001: bit 0 is set in each, and the other bits must make no
    // difference.
    ASSERT_TRUE(App.WriteProfileInt("Settings", "NoMoreMessage", Value));
    CNoticeDialog Notice;
    // Another text than the one shown earlier: the one setting suppresses this notice too.
    Notice.SetMessage(ids::NoticeBeforeConvert);
    EXPECT_EQ(Notice.DoModal(), IDOK) << Value;
  }
}

} // namespace
} // namespace shelfview::test

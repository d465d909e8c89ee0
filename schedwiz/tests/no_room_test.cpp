// The end page when the recording does not fit: the note and the buttons
// as the free room of the chosen cabinet's drive allows, a disk filled by
// another program while the page is shown, a Japanese setting without the
// note, and the change of a stored reservation, whose own room counts as
// free.
#include "schedwiz/tests/sheet_fixture.h"

#include "schedwiz/wizard_text.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/machine.h"

#include <filesystem>

namespace schedwiz::test {
namespace {

uint64_t usedBytes(const std::string &HostFolder) {
  uint64_t Used = 0;
  for (const auto &Entry : std::filesystem::recursive_directory_iterator(HostFolder))
    if (Entry.is_regular_file())
      Used += Entry.file_size();
  return Used;
}

class NoRoomTest : public WizardSheetTest {
protected:
  static CRwSheet &sheet() { return *theWizardApp().currentSheet(); }
  static CNewReserve2 &endPage() { return *static_cast<CNewReserve2 *>(sheet().GetActivePage()); }
  static std::string text(HWND Page, int Id) {
    char Text[256] = "";
    GetDlgItemText(Page, Id, Text, sizeof Text);
    return Text;
  }
  static void type(HWND Page, int Id, const std::string &Text) {
    SetDlgItemText(Page, Id, Text.c_str());
    SendMessage(Page, WM_COMMAND, MAKEWPARAM(Id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(Page, Id)));
  }
  static void next(HWND Sheet) {
    click(Sheet, ID_WIZNEXT);
    pumpMessages();
  }
  static bool nextEnabled(HWND Sheet) { return IsWindowEnabled(GetDlgItem(Sheet, ID_WIZNEXT)); }
  // Caps drive C: (which holds the cabinets) so that the database reports
  // Free bytes free (it keeps 1 GiB of the system drive for itself).
  void leaveFree(uint64_t Free) {
    Free += 1ull << 30;
    std::optional<tavisk::kernel::Drive> C = tavisk::kernel::findDrive('C');
    ASSERT_TRUE(C);
    tavisk::kernel::DriveDefinition Capped{'C', C->HostFolder, C->Type, C->Label, C->Serial,
                                           usedBytes(C->HostFolder) + Free};
    ASSERT_EQ(tavisk::kernel::defineDrive(Capped), DWORD(ERROR_SUCCESS));
  }
  uint64_t need(int64_t Seconds) { return Book->DiskSpaceFor(Seconds, uint32_t(QualtabGetDefaultTapeQuality())); }
};

TEST_F(NoRoomTest, ARecordingThatDoesNotFitDisablesNextUntilItIsShortened) {
  // Room for a 15-minute recording, not for the hour the page starts with.
  leaveFree(need(900));
  Seen S;
  run("N", nullptr, S, [&](HWND Sheet) {
    next(Sheet);
    HWND Page = currentPage(Sheet);
    ASSERT_EQ(sheet().GetActiveIndex(), 2);
    EXPECT_GT(endPage().roomNeeded(), endPage().roomFree());
    EXPECT_EQ(text(Page, res::EndNoRoomNote), wizText(3178));
    EXPECT_FALSE(nextEnabled(Sheet));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Sheet, res::ExtraButton)));
    type(Page, res::EndMinute, "15");
    type(Page, res::EndHour, "12"); // 12:15 PM: ten minutes long
    EXPECT_EQ(text(Page, res::EndLength), "10 min");
    EXPECT_LE(endPage().roomNeeded(), endPage().roomFree());
    EXPECT_EQ(text(Page, res::EndNoRoomNote), "");
    EXPECT_TRUE(nextEnabled(Sheet));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Sheet, res::ExtraButton)));
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(S.Ran);
}

TEST_F(NoRoomTest, ADiskFilledWhileThePageIsShownRefusesNext) {
  leaveFree(need(3 * 3600));
  Seen S;
  run("N", nullptr, S, [&](HWND Sheet) {
    next(Sheet);
    ASSERT_EQ(sheet().GetActiveIndex(), 2);
    EXPECT_TRUE(nextEnabled(Sheet));
    leaveFree(need(60)); // another program filled the disk
    tavisk::kernel::takeShownMessageBoxes();
    next(Sheet);
    EXPECT_EQ(sheet().GetActiveIndex(), 2);
    EXPECT_FALSE(nextEnabled(Sheet));
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(S.Ran);
  auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, wizText(3170));
  ASSERT_EQ(Book->LoadAll(), 0);
  EXPECT_TRUE(Book->allReservations().empty());
}

TEST_F(NoRoomTest, InAJapaneseSettingNextIsOffWithoutTheNote) {
  ASSERT_EQ(QualtabSetCountryCode(81), 0);
  leaveFree(need(600));
  Seen S;
  run("N", nullptr, S, [&](HWND Sheet) {
    next(Sheet);
    HWND Page = currentPage(Sheet);
    EXPECT_FALSE(nextEnabled(Sheet));
    EXPECT_EQ(text(Page, res::EndNoRoomNote), "");
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(S.Ran);
}

TEST_F(NoRoomTest, ChangingAStoredReservationCountsItsOwnRoomAsFree) {
  loadChannels();
  const DWORD Id = storeDirect(WizTime{2026, 3, 5, 20, 0, 0}, WizTime{2026, 3, 5, 21, 0, 0}, 0, 0, "Hour",
                               DWORD(Channels.entries()[0].Code), "Station A");
  ASSERT_NE(Id, 0u);
  // Half the hour's room is free: a new hour does not fit, the stored hour does.
  leaveFree(need(3600) / 2);
  Seen New;
  run("N", nullptr, New, [&](HWND Sheet) {
    next(Sheet);
    EXPECT_FALSE(nextEnabled(Sheet)) << "a new hour";
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(New.Ran);
  Seen Change;
  run("C", std::to_string(Id).c_str(), Change, [&](HWND Sheet) {
    next(Sheet);
    ASSERT_EQ(sheet().GetActiveIndex(), 3);
    EXPECT_TRUE(nextEnabled(Sheet)) << "the stored hour";
    next(Sheet);
    EXPECT_EQ(sheet().GetActiveIndex(), 4);
    click(Sheet, IDCANCEL);
  });
  ASSERT_TRUE(Change.Ran);
}

} // namespace
} // namespace schedwiz::test

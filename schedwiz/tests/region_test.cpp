// The wizard in a Japanese setting (country code 81) and beside it the
// region-1 one: the built-in cabinet when the database lists none, the
// dialog font, and a late-night start (25:30) that reaches the database as
// the next day's 01:30.
#include "schedwiz/tests/sheet_fixture.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/testing.h"
#include "platform/user/render.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace schedwiz::test {
namespace {

// Marks every cabinet of the database's central cabinet list free, as a
// list that lost its entries would read: the database then lists no
// cabinet at all (its API never lets the last one go).
void forgetEveryCabinet(const std::string &RootHost) {
  for (const auto &Entry : std::filesystem::recursive_directory_iterator(RootHost)) {
    if (Entry.path().filename() != "VAULTDBCabinet.TRN")
      continue;
    std::fstream File(Entry.path(), std::ios::in | std::ios::out | std::ios::binary);
    std::string Head(16384, '\0');
    File.read(Head.data(), std::streamsize(Head.size()));
    Head.resize(size_t(File.gcount()));
    // The index: the long run of 'W' (used) and '-' (free), one per slot.
    size_t Run = 0, At = std::string::npos;
    for (size_t I = 0; I < Head.size() && At == std::string::npos; ++I) {
      Run = Head[I] == 'W' || Head[I] == '-' ? Run + 1 : 0;
      if (Run == 100)
        At = I + 1 - Run;
    }
    ASSERT_NE(At, std::string::npos) << "the cabinet index";
    for (size_t I = At; I < Head.size() && (Head[I] == 'W' || Head[I] == '-'); ++I)
      Head[I] = '-';
    File.clear();
    File.seekp(0);
    File.write(Head.data(), std::streamsize(Head.size()));
    return;
  }
  FAIL() << "no central cabinet table";
}

class RegionTest : public WizardSheetTest {
protected:
  static CRwSheet &sheet() { return *theWizardApp().currentSheet(); }
  static void type(HWND Page, int Id, const std::string &Text) {
    SetDlgItemText(Page, Id, Text.c_str());
    SendMessage(Page, WM_COMMAND, MAKEWPARAM(Id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(Page, Id)));
  }
  static void next(HWND Sheet) {
    click(Sheet, ID_WIZNEXT);
    pumpMessages();
  }
  static void shot(HWND Sheet, const char *Name) {
    if (const char *Dir = std::getenv("SCHEDWIZ_SHOTS"))
      tavisk::ui::renderWindowToPng(Sheet, std::string(Dir) + "/" + Name + ".png");
  }
};

TEST_F(RegionTest, WithNoCabinetListedTheWizardOffersTheBuiltInOne) {
  struct Case {
    int Country;
    const char *Name;
    const char *Face;
    LONG Height;
  } const Cases[] = {{1, "My Cabinet", "MS Sans Serif", -11}, {81, "一時保管", "MS UI Gothic", -12}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Country);
    ASSERT_EQ(QualtabSetCountryCode(C.Country), 0);
    Seen S;
    LOGFONT Font{};
    forgetEveryCabinet(rootHostPath());
    DWORD First = 99;
    ASSERT_NE(KavoFirstTapelib(Db, &First), 0u) << "the database lists no cabinet";
    run("N", nullptr, S, [&](HWND Sheet) {
      GetObject(sheet().dialogFont(), sizeof Font, &Font);
      click(Sheet, IDCANCEL);
    });
    ASSERT_TRUE(S.Ran);
    ASSERT_EQ(S.State.cabinets.size(), 1u);
    EXPECT_EQ(S.State.cabinets[0].Id, 1u);
    EXPECT_EQ(S.State.cabinets[0].Name, C.Name);
    EXPECT_EQ(S.State.defaultCabinet, 1u);
    EXPECT_STREQ(Font.lfFaceName, C.Face);
    EXPECT_EQ(Font.lfHeight, C.Height);
  }
}

TEST_F(RegionTest, ALateNightStartIsStoredAsTheNextDay) {
  ASSERT_EQ(QualtabSetCountryCode(81), 0);
  Seen S;
  run("N", nullptr, S, [&](HWND Sheet) {
    ASSERT_TRUE(sheet().state().isJapan);
    HWND Start = currentPage(Sheet);
    type(Start, res::StartHour, "25");
    type(Start, res::StartMinute, "30");
    char Hour[8] = "";
    GetDlgItemText(Start, res::StartHour, Hour, sizeof Hour);
    EXPECT_STREQ(Hour, "25") << "late-night hours are kept on the page";
    shot(Sheet, "start-region81");
    next(Sheet);
    shot(Sheet, "end-region81");
    next(Sheet);
    SetDlgItemText(currentPage(Sheet), res::RepeatTitle, "深夜映画");
    shot(Sheet, "repeat-region81");
    next(Sheet);
    ASSERT_EQ(sheet().GetActiveIndex(), 4);
    shot(Sheet, "confirm-region81");
    next(Sheet);
    EXPECT_EQ(sheet().GetActiveIndex(), 5);
    click(Sheet, ID_WIZFINISH);
  });
  ASSERT_TRUE(S.Ran);
  ASSERT_EQ(Book->LoadAll(), 1);
  ASSERT_EQ(Book->allReservations().size(), 1u);
  const ReserveInfo *R = nullptr;
  ReserveInfo *Stored = nullptr;
  ASSERT_EQ(KavoGetReserveInfo(Db, Book->allReservations().front().reservationId, &Stored), 0u);
  R = Stored;
  EXPECT_EQ(timeOf(R->StartDate), (WizTime{2026, 3, 3, 1, 30, 0}));
  EXPECT_EQ(timeOf(R->EndDate), (WizTime{2026, 3, 3, 2, 30, 0}));
  KavoFreeReserve(Db, Stored);
}

} // namespace
} // namespace schedwiz::test

// The property pages of capsules, list capsules and cabinets against the
// real database: what they show, what OK writes (and only that), the
// exclusion of protection and keep-until dates, the four steps over a
// selection, the refusals that keep the sheet open, and WmUpdateView to the
// main window after a change. Pages are compared with their golden pictures
// (TAVISK_UPDATE_GOLDEN=1 writes them anew).
#include "library_machine.h"

#include "shelfview/app/property_cabinet.h"
#include "shelfview/app/property_capsule.h"
#include "shelfview/lib/explorer_messages.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/res/resource_ids.h"

#include "platform/kernel/testing.h"
#include "platform/user/render.h"
#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shelfview::test {
namespace {

// The pages find the main window through the application object, so the fixture holds one and
// points its m_pMainWnd at the test window.
class PropApp : public CWinApp {
public:
  PropApp() : CWinApp("Library Explorer") {}
};

// The tests read this count straight after OnApply without pumping, so the update has to arrive as
// a sent message; one that was merely posted would not be counted yet.
int PropUpdates = 0;

// Movie data: a capsule without any cannot be protected.
std::string propMovie() { return std::string(2048, 'm'); }

LRESULT CALLBACK propMainProc(HWND W, UINT M, WPARAM Wp, LPARAM Lp) {
  // The message number comes from a table at run time and is no constant, which rules out a switch
  // case.
  if (M == explorerMessages()[10])
    ++PropUpdates;
  return DefWindowProc(W, M, Wp, Lp);
}

// The capsule's record as the database keeps it.
struct PropRecord {
  std::string Name, Memo;
  bool Protected = false;
  KavoDateParts Delete{};
  // A year of 0 stands for no keep-until date, which is also what an empty record holds.
  bool hasDate() const { return Delete.Year != 0; }
};

// Each test builds capsules in the database, opens a page in a modeless sheet, works its controls
// by messages and calls OnApply itself. It then compares the stored record with what the controls
// show. The main window exists only to count updates.
class PropertyPagesTest : public LibraryMachine {
protected:
  void SetUp() override {
    LibraryMachine::SetUp();
    // A fatal failure in the base SetUp returns only from there; without this check the pages
    // would be set up on a half-built machine.
    if (HasFatalFailure())
      return;
    App.SetRegistryKey("Tavisk");
    WNDCLASS C{};
    C.lpfnWndProc = propMainProc;
    C.lpszClassName = "PropTestMain";
    RegisterClass(&C);
    MainHwnd = CreateWindowEx(0, "PropTestMain", "main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // Main only wraps the window made above. TearDown detaches it before destroying the window, so
    // the CWnd destructor finds nothing left to destroy.
    Main.Attach(MainHwnd);
    App.m_pMainWnd = &Main;
    PropUpdates = 0;
    // Keep-until dates count from the current day, so the clock is fixed at 2026-12-18 and the
    // expected dates can be written out.
    setClock(localTime(2026, 12, 18, 10));
  }
  void TearDown() override {
    // The application lets go of the main window first, so it never points at a window that is
    // being taken down.
    App.m_pMainWnd = nullptr;
    Main.Detach();
    DestroyWindow(MainHwnd);
    LibraryMachine::TearDown();
  }

  // The record is read from the database and not from the index in Api, so a test notices when the
  // two differ. The strings are copied before KavoFreeTape releases the block they belong to. If
  // the call yields no block, the test is marked as failed and an empty record returned.
  PropRecord propRecord(DWORD Tape) {
    PropRecord R;
    TapeInfo *Info = nullptr;
    EXPECT_EQ(KavoGetTapeInfo(client(), Tape, &Info), 0u);
    if (!Info)
      return R;
    R.Name = Info->Name ? Info->Name : "";
    R.Memo = Info->Memo ? Info->Memo : "";
    R.Protected = Info->WriteProtected != 0;
    R.Delete = Info->DeleteDate;
    KavoFreeTape(client(), Info);
    return R;
  }
  // The read-only mark belongs to a folder, so the cabinet's number is translated first. Callers
  // rebuild the index afterwards to make Api see it.
  void setReadOnly(DWORD Cabinet) {
    DWORD Folder = 0;
    ASSERT_EQ(KavoTapelibID2FolderID(client(), Cabinet, &Folder), 0u);
    ASSERT_EQ(KavoSetReadOnlyForFolder(client(), Folder, 1), 0u);
  }

  PropApp App;
  CWnd Main;
  HWND MainHwnd = nullptr;
};

// The buffer starts empty, so a control that does not exist or has no text reads as an empty
// string.
std::string propText(HWND Page, int Id) {
  char Text[1024] = "";
  GetDlgItemText(Page, Id, Text, sizeof Text);
  return Text;
}

bool propEnabled(HWND Page, int Id) { return IsWindowEnabled(GetDlgItem(Page, Id)) != 0; }
bool propReadOnly(HWND Page, int Id) { return (GetWindowLong(GetDlgItem(Page, Id), GWL_STYLE) & ES_READONLY) != 0; }

// PeekMessage returns at once when the queue is empty, so this drains what is waiting and never
// blocks.
void propPump() {
  MSG M;
  while (PeekMessage(&M, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&M);
    DispatchMessage(&M);
  }
}

// BM_CLICK lets the button change its own state and notify the page, as a real click would;
// setting the check state alone would leave the page unaware.
void propClick(HWND Page, int Id) { SendMessage(GetDlgItem(Page, Id), BM_CLICK, 0, 0); }

void propChoose(HWND Page, int Id, int Position) {
  // CB_SETCURSEL changes the selection without a CBN_SELCHANGE, so the notification that makes the
  // page react is sent by hand afterwards.
  SendDlgItemMessage(Page, Id, CB_SETCURSEL, WPARAM(Position), 0);
  SendMessage(Page, WM_COMMAND, MAKEWPARAM(Id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(Page, Id)));
}

void propType(HWND Page, int Id, const std::string &Text) {
  SetDlgItemText(Page, Id, Text.c_str());
  // A multi-line edit gives no EN_CHANGE for text set from outside, so it is sent here for every
  // edit. A page may therefore hear of one change twice.
  SendMessage(Page, WM_COMMAND, MAKEWPARAM(Id, EN_CHANGE), reinterpret_cast<LPARAM>(GetDlgItem(Page, Id)));
}

// Combo boxes and list boxes hold their items under different messages, and Combo chooses the set.
// A missing control answers 0 and yields an empty list.
std::vector<std::string> propItems(HWND Page, int Id, bool Combo) {
  std::vector<std::string> Items;
  const int Count = int(SendDlgItemMessage(Page, Id, Combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
  for (int I = 0; I < Count; ++I) {
    char Text[256] = "";
    SendDlgItemMessage(Page, Id, Combo ? CB_GETLBTEXT : LB_GETTEXT, WPARAM(I), reinterpret_cast<LPARAM>(Text));
    Items.push_back(Text);
  }
  return Items;
}

// The answer is -1 (CB_ERR) when nothing is selected, which the page for several capsules shows
// for differing dates.
int propSelected(HWND Page, int Id) { return int(SendDlgItemMessage(Page, Id, CB_GETCURSEL, 0, 0)); }
int propCheck(HWND Page, int Id) { return int(SendDlgItemMessage(Page, Id, BM_GETCHECK, 0, 0)); }

void propGolden(HWND Window, const std::string &Name) {
  // Waiting messages are handled first, so the picture shows the controls after their pending
  // updates.
  propPump();
  std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Window);
  ASSERT_TRUE(Shot) << Name;
  EXPECT_TRUE(
      tavisk::testing::ui::matchesGolden(*Shot, std::string(SHELFVIEW_GOLDEN_DIR "/") + Name + ".png", {8, 60}))
      << Name;
}

// The date a keep-until of Days from the test's clock (2026-12-18) stores.
bool propIsDayAfter(const KavoDateParts &D, int Days) {
  // The day is added without a carry into the next month, so this holds up to 13 days (18 + 13 =
  // 31). The test with 14 days compares the parts of the date itself.
  return D.Year == 2026 && D.Month == 12 && D.Day == 18 + Days;
}

// Taking the boxes also empties their record, so each call returns just those shown since the one
// before. The tests that loop over cases depend on this.
std::vector<std::string> shownTexts() {
  std::vector<std::string> Texts;
  for (const auto &Box : tavisk::kernel::takeShownMessageBoxes())
    Texts.push_back(Box.Text);
  return Texts;
}

// ---- One capsule ---------------------------------------------------------------

TEST_F(PropertyPagesTest, TheCapsulePagesShowTheLibrarysFacts) {
  const DWORD Movie = makeTape("Evening News", 1, 0, 1, std::string(5000, 'm'));
  const DWORD List = makeTape("Favourites", 1, 1);
  // The list capsule refers to the movie. This one link fills the Links page and also disables the
  // keep-until list on the memo page.
  ASSERT_EQ(KavoTapeAppendRefferenceInfo(client(), List, Movie), 0u);
  ASSERT_EQ(KavoSetTapeMemo(client(), Movie, "Recorded for the weather"), 0u);
  // The tape and its memo went straight into the database, so the index that Api answers from has
  // to be built again before a page opens.
  Api->RebuildIndex();

  CProperty1 General(Api.get());
  CProperty2 Memo(Api.get());
  CProperty3 Links(Api.get());
  // Each page looks up its capsule when its window is created, so the number has to be set before
  // the sheet exists.
  General.m_dwTapeID = Memo.m_dwTapeID = Links.m_dwTapeID = Movie;
  CPropertySheet Sheet(UINT(ids::CapsuleSheetCaption));
  Sheet.AddPage(&General);
  Sheet.AddPage(&Memo);
  Sheet.AddPage(&Links);
  ASSERT_TRUE(Sheet.Create());
  HWND P1 = General.m_hWnd;
  EXPECT_EQ(propText(P1, ids::PropName), "Evening News");
  EXPECT_EQ(propText(P1, ids::PropSize), Api->GetSizeText(Movie, true));
  // The comparison with GetSizeText alone would pass if both were wrong in the same way; the 5000
  // bytes given above tie the text to a known number.
  EXPECT_EQ(propText(P1, ids::PropSize).find("5,000") != std::string::npos, true) << propText(P1, ids::PropSize);
  EXPECT_EQ(propText(P1, ids::PropCabinet), Api->GetCabinetNameOfCapsule(Movie));
  EXPECT_EQ(propText(P1, ids::PropKind), Api->GetKindText(Movie));
  EXPECT_EQ(propText(P1, ids::PropRecorded), Api->GetRecordDateText(Movie));
  EXPECT_EQ(propText(P1, ids::PropQuality), Api->GetQualityCaption(Movie));
  EXPECT_FALSE(propReadOnly(P1, ids::PropName));
  EXPECT_EQ(GetWindowContextHelpId(P1), DWORD(ids::PropertyHelp));
  propGolden(Sheet.m_hWnd, "capsule-general");

  // A sheet creates a page's window when the page is first shown, so the handle is fetched only
  // after this call.
  Sheet.SetActivePage(&Memo);
  HWND P2 = Memo.m_hWnd;
  EXPECT_EQ(propText(P2, ids::PropMemo), "Recorded for the weather");
  EXPECT_EQ(propItems(P2, ids::PropKeepUntil, true).size(), 10u) << "no date: the ten day entries";
  EXPECT_EQ(propSelected(P2, ids::PropKeepUntil), 0);
  EXPECT_FALSE(propEnabled(P2, ids::PropKeepUntil)) << "a list capsule plays it";
  EXPECT_TRUE(propEnabled(P2, ids::PropProtect));
  std::string Path;
  ASSERT_TRUE(Api->GetMovieFilePath(Movie, Path));
  EXPECT_EQ(propText(P2, ids::PropMoviePath), Path);
  propGolden(Sheet.m_hWnd, "capsule-memo");

  Sheet.SetActivePage(&Links);
  // The page shows the link from the other side: the lists that play this movie.
  EXPECT_EQ(propItems(Links.m_hWnd, ids::PropLinks, false), std::vector<std::string>{"Favourites"});
  Sheet.DestroyWindow();
  EXPECT_TRUE(shownTexts().empty());
}

TEST_F(PropertyPagesTest, TheNameIsWrittenOnlyWhenItIsANewOneThatTheDatabaseTakes) {
  const DWORD Movie = makeTape("Old Name");
  Api->RebuildIndex();
  struct Case {
    const char *Typed;
    BOOL Accepted;
    const char *Stored;
    int Renames, Updates;
    bool Message;
  };
  const std::string Long(1000, 'n');
  // The cases run in order on one capsule, so the last expects the name stored by the third. An
  // empty name is refused before the database is asked, and an unchanged one is accepted with an
  // update but no rename. The name of 1000 characters does reach the database, which turns it
  // down, so it counts as a rename and shows a message.
  for (const Case &C : {Case{"", FALSE, "Old Name", 0, 0, false}, Case{"Old Name", TRUE, "Old Name", 0, 1, false},
                        Case{"New Name", TRUE, "New Name", 1, 1, false},
                        Case{Long.c_str(), FALSE, "New Name", 1, 0, true}}) {
    SCOPED_TRACE(std::string(C.Typed).substr(0, 20));
    CProperty1 Page(Api.get());
    Page.m_dwTapeID = Movie;
    CPropertySheet Sheet(UINT(ids::CapsuleSheetCaption));
    Sheet.AddPage(&Page);
    ASSERT_TRUE(Sheet.Create());
    // The counters are cleared after the sheet is created, so only the typing and the apply are
    // measured.
    Db.renames = 0;
    PropUpdates = 0;
    propType(Page.m_hWnd, ids::PropName, C.Typed);
    // Typing marks the page as modified even when the text equals the stored name; the comparison
    // is made in OnApply.
    EXPECT_TRUE(Page.IsModified());
    EXPECT_EQ(Page.OnApply(), C.Accepted);
    EXPECT_EQ(Db.renames, C.Renames);
    EXPECT_EQ(PropUpdates, C.Updates);
    // The database and the index are checked separately, because a rename has to reach both, and a
    // refused one neither.
    EXPECT_EQ(propRecord(Movie).Name, C.Stored);
    EXPECT_EQ(Api->GetCapsuleName(Movie), C.Stored);
    EXPECT_EQ(!shownTexts().empty(), C.Message);
    if (!C.Accepted) {
      EXPECT_EQ(propText(Page.m_hWnd, ids::PropName), C.Stored) << "the stored name is put back";
      // The focus returns to the name so that the user can correct it in the sheet, which stays
      // open.
      EXPECT_EQ(GetFocus(), GetDlgItem(Page.m_hWnd, ids::PropName));
    }
    Sheet.DestroyWindow();
  }
}

TEST_F(PropertyPagesTest, ProtectionAndAKeepUntilDateExcludeEachOther) {
  // A capsule with a date: the date first and selected; OK keeps it.
  const DWORD Dated = makeTape("Dated", 1, 0, 1, propMovie());
  const DWORD Protected = makeTape("Protected", 1, 0, 1, propMovie());
  ASSERT_EQ(KavoSetTapeWriteProtected(client(), Protected, 1), 0u);
  Api->RebuildIndex();
  // The date is set through Api after the rebuild, since Api can work only with capsules its index
  // knows.
  ASSERT_TRUE(Api->SetTapeKeepDays(Dated, 3));
  const KavoDateParts Three = propRecord(Dated).Delete;
  ASSERT_TRUE(propIsDayAfter(Three, 3));
  {
    CProperty2 Page(Api.get());
    Page.m_dwTapeID = Dated;
    CPropertySheet Sheet(UINT(ids::CapsuleSheetCaption));
    Sheet.AddPage(&Page);
    ASSERT_TRUE(Sheet.Create());
    HWND P = Page.m_hWnd;
    const auto Items = propItems(P, ids::PropKeepUntil, true);
    // The ten standard entries and the capsule's own date in front of them.
    ASSERT_EQ(Items.size(), 11u);
    EXPECT_EQ(Items[0], Api->GetDeleteDateText(Dated));
    EXPECT_EQ(propSelected(P, ids::PropKeepUntil), 0);
    EXPECT_FALSE(propEnabled(P, ids::PropProtect)) << "a dated capsule cannot be protected";
    propGolden(Sheet.m_hWnd, "capsule-memo-dated");
    EXPECT_TRUE(Page.OnApply());
    EXPECT_TRUE(propIsDayAfter(propRecord(Dated).Delete, 3));
    EXPECT_FALSE(propRecord(Dated).Protected);
    // The page fills its list anew after an apply; without clearing it first, the date would stand
    // there twice.
    EXPECT_EQ(propItems(P, ids::PropKeepUntil, true).size(), 11u) << "one date entry after the apply";

    // The keep-for-ever entry lets protection in; checked, OK clears the
    // date and protects.
    propChoose(P, ids::PropKeepUntil, 2);
    // With the date at 0, keep-for-ever is entry 1 and the day counts start at 2. Any day count
    // still means a date, so the protection box stays disabled.
    EXPECT_FALSE(propEnabled(P, ids::PropProtect));
    propChoose(P, ids::PropKeepUntil, 1);
    EXPECT_TRUE(propEnabled(P, ids::PropProtect));
    propClick(P, ids::PropProtect);
    // Checking the box disables the list in turn, so the two can never be chosen together.
    EXPECT_FALSE(propEnabled(P, ids::PropKeepUntil));
    PropUpdates = 0;
    EXPECT_TRUE(Page.OnApply());
    EXPECT_EQ(PropUpdates, 1);
    EXPECT_FALSE(propRecord(Dated).hasDate());
    EXPECT_TRUE(propRecord(Dated).Protected);
    // The date is gone from the record, and with it the extra entry at the front.
    EXPECT_EQ(propItems(P, ids::PropKeepUntil, true).size(), 10u);
    Sheet.DestroyWindow();
  }
  // A protected capsule: the list is disabled until protection is taken
  // off; a day count then removes protection before the date is set.
  {
    CProperty2 Page(Api.get());
    Page.m_dwTapeID = Protected;
    CPropertySheet Sheet(UINT(ids::CapsuleSheetCaption));
    Sheet.AddPage(&Page);
    ASSERT_TRUE(Sheet.Create());
    HWND P = Page.m_hWnd;
    EXPECT_EQ(propCheck(P, ids::PropProtect), BST_CHECKED);
    EXPECT_FALSE(propEnabled(P, ids::PropKeepUntil));
    propClick(P, ids::PropProtect);
    EXPECT_TRUE(propEnabled(P, ids::PropKeepUntil));
    // This capsule has no date entry, so keep-for-ever is at 0 and each day count stands one place
    // lower than in the block above.
    propChoose(P, ids::PropKeepUntil, 8); // 14 days
    EXPECT_FALSE(propEnabled(P, ids::PropProtect));
    EXPECT_TRUE(Page.OnApply());
    EXPECT_FALSE(propRecord(Protected).Protected);
    const KavoDateParts Kept = propRecord(Protected).Delete;
    // Day 18 plus 14 is 32, one past the end of December, so the date must carry into the next
    // month and year.
    EXPECT_TRUE(Kept.Year == 2027 && Kept.Month == 1 && Kept.Day == 1) << "14 days after 2026-12-18";
    Sheet.DestroyWindow();
  }
  EXPECT_TRUE(shownTexts().empty());
}

TEST_F(PropertyPagesTest, AReadOnlyFolderOrAPasswordLeavesTheCapsuleAsItIs) {
  const DWORD Cabinet = makeFolderCabinet("Shelf");
  const DWORD Movie = makeTape("Locked", Cabinet, 0, 1, propMovie());
  const DWORD Secret = makeTape("Secret", 1, 0, 1, propMovie());
  ASSERT_EQ(KavoSetTapeMemo(client(), Movie, "kept"), 0u);
  ASSERT_EQ(KavoSetTapeMemo(client(), Secret, "hidden memo"), 0u);
  ASSERT_EQ(KavoSetTapePassword(client(), Secret, "pw"), 0u);
  Api->RebuildIndex();
  // Date and memo are stored while the folder can still be written, so the page later has real
  // values that it must leave alone.
  ASSERT_TRUE(Api->SetTapeKeepDays(Movie, 2));
  setReadOnly(Cabinet);
  // The second rebuild lets the index take in the read-only mark that was just set in the
  // database.
  Api->RebuildIndex();
  {
    CProperty1 General(Api.get());
    CProperty2 Memo(Api.get());
    General.m_dwTapeID = Memo.m_dwTapeID = Movie;
    CPropertySheet Sheet(UINT(ids::CapsuleSheetCaption));
    Sheet.AddPage(&General);
    Sheet.AddPage(&Memo);
    ASSERT_TRUE(Sheet.Create());
    Sheet.SetActivePage(&Memo);
    // The text fields are made read-only and not disabled, so their contents can still be selected
    // and copied; the other controls are disabled.
    EXPECT_TRUE(propReadOnly(General.m_hWnd, ids::PropName));
    HWND P = Memo.m_hWnd;
    EXPECT_TRUE(propReadOnly(P, ids::PropMemo));
    for (int Id : {int(ids::PropMarkvis), int(ids::PropKeepUntil), int(ids::PropProtect)})
      EXPECT_FALSE(propEnabled(P, Id)) << Id;
    // Applied twice: nothing written, and the date shows once.
    EXPECT_TRUE(Memo.OnApply());
    // The second apply would reveal a date entry that is added again on each refresh.
    EXPECT_TRUE(Memo.OnApply());
    EXPECT_EQ(propItems(P, ids::PropKeepUntil, true).size(), 11u);
    EXPECT_TRUE(propIsDayAfter(propRecord(Movie).Delete, 2));
    EXPECT_EQ(propRecord(Movie).Memo, "kept");
    EXPECT_FALSE(propRecord(Movie).Protected);
    Sheet.DestroyWindow();
  }
  {
    CProperty2 Memo(Api.get());
    Memo.m_dwTapeID = Secret;
    CPropertySheet Sheet(UINT(ids::CapsuleSheetCaption));
    Sheet.AddPage(&Memo);
    ASSERT_TRUE(Sheet.Create());
    EXPECT_FALSE(propEnabled(Memo.m_hWnd, ids::PropMemo));
    // The memo of a capsule with a password is withheld, so the field is empty. OnApply must not
    // take that emptiness for an edit and write it over the stored memo.
    EXPECT_EQ(propText(Memo.m_hWnd, ids::PropMemo), "");
    EXPECT_TRUE(Memo.OnApply());
    EXPECT_EQ(propRecord(Secret).Memo, "hidden memo") << "the memo is not emptied";
    Sheet.DestroyWindow();
  }
  EXPECT_TRUE(shownTexts().empty());
}

// A capsule that holds no recording yet cannot be protected or unprotected:
// a memo written for it must not fail on a protection nobody changed.
TEST_F(PropertyPagesTest, AMemoIsWrittenForACapsuleThatHoldsNoRecordingYet) {
  // No movie data is given here, unlike in the protection tests, and that makes the database
  // refuse a change of protection.
  const DWORD Fresh = makeTape("Fresh");
  Api->RebuildIndex();
  CProperty2 Page(Api.get());
  Page.m_dwTapeID = Fresh;
  CPropertySheet Sheet(UINT(ids::CapsuleSheetCaption));
  Sheet.AddPage(&Page);
  ASSERT_TRUE(Sheet.Create());
  propType(Page.m_hWnd, ids::PropMemo, "to watch");
  PropUpdates = 0;
  // The apply succeeds only if the page leaves protection alone while its box is untouched.
  EXPECT_TRUE(Page.OnApply());
  EXPECT_EQ(PropUpdates, 1);
  EXPECT_EQ(propRecord(Fresh).Memo, "to watch");
  EXPECT_TRUE(shownTexts().empty());
  Sheet.DestroyWindow();
}

// ---- Several capsules ------------------------------------------------------------

TEST_F(PropertyPagesTest, SeveralCapsulesTakeTheCommonChoicesInFourSteps) {
  std::vector<uint32_t> Ids;
  // The data lengths run from 1000 to 1019 bytes, so leaving out one capsule or counting another
  // twice would change the total.
  for (int I = 0; I < 20; ++I)
    Ids.push_back(makeTape("Tape " + std::to_string(I), 1, 0, 1, std::string(1000 + size_t(I), 'm')));
  const DWORD List = makeTape("List", 1, 1);
  Ids.push_back(List);
  // Mixed protection and different dates.
  ASSERT_EQ(KavoSetTapeWriteProtected(client(), Ids[0], 1), 0u);
  Api->RebuildIndex();
  ASSERT_TRUE(Api->SetTapeKeepDays(Ids[1], 2));
  ASSERT_TRUE(Api->SetTapeKeepDays(Ids[2], 5));
  uint64_t Size = 0;
  for (uint32_t Id : Ids)
    Size += Api->GetTapeSize(Id);

  // The records are kept as they were, to prove that an apply without any choice changes none of
  // them.
  std::vector<PropRecord> Before;
  for (uint32_t Id : Ids)
    Before.push_back(propRecord(Id));
  {
    CPropertyMultiTape Page(Api.get());
    // The page gets a count and a pointer to the numbers, and Ids is not altered while the page
    // exists.
    Page.SetTapes(int(Ids.size()), Ids.data());
    CPropertySheet Sheet(UINT(ids::CapsuleSheetCaption));
    Sheet.AddPage(&Page);
    ASSERT_TRUE(Sheet.Create());
    HWND P = Page.m_hWnd;
    EXPECT_EQ(propText(P, ids::MultiCount), "21");
    EXPECT_EQ(propText(P, ids::MultiSize), CTapeApi::FormatSize(Size, true));
    EXPECT_EQ(propText(P, ids::MultiCabinet), resFormat(ids::MultiOneCabinet, {Api->GetCabinetNameOfCapsule(Ids[0])}));
    // The third state of the box and the empty selection both mean that the capsules differ, and
    // OnApply reads them as leave as it is.
    EXPECT_EQ(propCheck(P, ids::MultiProtect), BST_INDETERMINATE);
    EXPECT_EQ(propSelected(P, ids::MultiKeepUntil), -1) << "the dates differ";
    propGolden(Sheet.m_hWnd, "capsules-mixed");
    PropUpdates = 0;
    EXPECT_TRUE(Page.OnApply());
    // One update for the whole selection of 21 capsules, not one for each.
    EXPECT_EQ(PropUpdates, 1);
    for (size_t I = 0; I < Ids.size(); ++I) {
      const PropRecord Now = propRecord(Ids[I]);
      EXPECT_EQ(Now.Protected, Before[I].Protected) << I;
      EXPECT_EQ(Now.Delete.Day, Before[I].Delete.Day) << I;
    }
    // Choosing one day unchecks protection; OK dates every movie capsule.
    propChoose(P, ids::MultiKeepUntil, 1);
    EXPECT_EQ(propCheck(P, ids::MultiProtect), BST_UNCHECKED);
    EXPECT_FALSE(propEnabled(P, ids::MultiProtect));
    EXPECT_TRUE(Page.OnApply());
    for (size_t I = 0; I < Ids.size(); ++I) {
      const PropRecord Now = propRecord(Ids[I]);
      EXPECT_FALSE(Now.Protected) << I;
      // Movie capsules get 2026-12-19; the list capsule takes no date and must come out without
      // one, which the comparison with List expects.
      EXPECT_EQ(propIsDayAfter(Now.Delete, 1), Ids[I] != List) << I;
    }
    Sheet.DestroyWindow();
  }
  // Now the movie capsules share a date; with the list capsule they do not.
  Ids.pop_back();
  {
    CPropertyMultiTape Page(Api.get());
    Page.SetTapes(int(Ids.size()), Ids.data());
    CPropertySheet Sheet(UINT(ids::CapsuleSheetCaption));
    Sheet.AddPage(&Page);
    ASSERT_TRUE(Sheet.Create());
    HWND P = Page.m_hWnd;
    EXPECT_EQ(propCheck(P, ids::MultiProtect), BST_UNCHECKED);
    const auto Items = propItems(P, ids::MultiKeepUntil, true);
    // All 20 remaining capsules now carry the same date, so it is offered as an eleventh entry and
    // selected.
    ASSERT_EQ(Items.size(), 11u);
    EXPECT_EQ(Items[0], Api->GetDeleteDateText(Ids[0]));
    EXPECT_EQ(propSelected(P, ids::MultiKeepUntil), 0);
    // Protection chosen: the keep-for-ever entry, the list disabled; OK
    // clears every date and protects every capsule.
    propClick(P, ids::MultiProtect);
    EXPECT_EQ(propCheck(P, ids::MultiProtect), BST_CHECKED);
    // The shared date keeps place 0, so keep-for-ever is entry 1 here.
    EXPECT_EQ(propSelected(P, ids::MultiKeepUntil), 1);
    EXPECT_FALSE(propEnabled(P, ids::MultiKeepUntil));
    EXPECT_TRUE(Page.OnApply());
    for (uint32_t Id : Ids) {
      // The date has to be cleared before protection is set, as the two exclude each other; each
      // record is checked for both.
      EXPECT_FALSE(propRecord(Id).hasDate()) << Id;
      EXPECT_TRUE(propRecord(Id).Protected) << Id;
    }
    Sheet.DestroyWindow();
  }
  EXPECT_TRUE(shownTexts().empty());
}

TEST_F(PropertyPagesTest, TheMixedProtectionStateIsGoneAfterTheFirstClick) {
  // One of the two movies is protected and the other is not, so the box starts in its third state.
  // The two list capsules are for the second half of the test.
  const DWORD A = makeTape("A", 1, 0, 1, propMovie()), B = makeTape("B", 1, 0, 1, propMovie());
  ASSERT_EQ(KavoSetTapeWriteProtected(client(), A, 1), 0u);
  const DWORD L1 = makeTape("L1", 1, 1), L2 = makeTape("L2", 1, 1);
  Api->RebuildIndex();
  const uint32_t Mixed[] = {A, B};
  CPropertyMultiTape Page(Api.get());
  Page.SetTapes(2, Mixed);
  CPropertySheet Sheet(UINT(ids::CapsuleSheetCaption));
  Sheet.AddPage(&Page);
  ASSERT_TRUE(Sheet.Create());
  HWND P = Page.m_hWnd;
  EXPECT_EQ(propCheck(P, ids::MultiProtect), BST_INDETERMINATE);
  // Both capsules keep for ever: the first entry.
  EXPECT_EQ(propSelected(P, ids::MultiKeepUntil), 0);
  // The first click leads from the mixed state to unchecked, and from then on the box changes
  // between two states. The user cannot get back to mixed without opening the sheet anew.
  for (int Expected : {BST_UNCHECKED, BST_CHECKED, BST_UNCHECKED, BST_CHECKED}) {
    propClick(P, ids::MultiProtect);
    EXPECT_EQ(propCheck(P, ids::MultiProtect), Expected);
  }
  Sheet.DestroyWindow();

  // Only list capsules: no keep-until choice, not even after a click.
  const uint32_t Lists[] = {L1, L2};
  CPropertyMultiTape ListPage(Api.get());
  ListPage.SetTapes(2, Lists);
  CPropertySheet ListSheet(UINT(ids::CapsuleSheetCaption));
  ListSheet.AddPage(&ListPage);
  ASSERT_TRUE(ListSheet.Create());
  EXPECT_FALSE(propEnabled(ListPage.m_hWnd, ids::MultiKeepUntil));
  // Two clicks go through both states of the box. Unchecking it would enable the keep-until list
  // for movie capsules, but must not do so here.
  propClick(ListPage.m_hWnd, ids::MultiProtect);
  propClick(ListPage.m_hWnd, ids::MultiProtect);
  EXPECT_FALSE(propEnabled(ListPage.m_hWnd, ids::MultiKeepUntil));
  ListSheet.DestroyWindow();
}

// ---- List capsules and cabinets ----------------------------------------------------

TEST_F(PropertyPagesTest, AListCapsulesPagesRenameProtectAndListItsCapsules) {
  const DWORD M1 = makeTape("First"), M2 = makeTape("Second");
  const DWORD List = makeTape("Evening", 1, 1);
  // The order in which the references are appended is the order the members page is expected to
  // show.
  ASSERT_EQ(KavoTapeAppendRefferenceInfo(client(), List, M1), 0u);
  ASSERT_EQ(KavoTapeAppendRefferenceInfo(client(), List, M2), 0u);
  Api->RebuildIndex();
  CPropertyL1 General(Api.get());
  CPropertyL2 Memo(Api.get());
  CPropertyL3 Members(Api.get());
  General.m_dwTapeID = Memo.m_dwTapeID = Members.m_dwTapeID = List;
  CPropertySheet Sheet(UINT(ids::ListSheetCaption));
  Sheet.AddPage(&General);
  Sheet.AddPage(&Memo);
  Sheet.AddPage(&Members);
  ASSERT_TRUE(Sheet.Create());
  HWND P1 = General.m_hWnd;
  EXPECT_EQ(propText(P1, ids::PropName), "Evening");
  propGolden(Sheet.m_hWnd, "list-general");

  // Empty: refused, the old name back. The same name: nothing sent.
  propType(P1, ids::PropName, "");
  // The refused name is replaced by the stored one, so the apply that follows without new typing
  // finds nothing to change.
  EXPECT_FALSE(General.OnApply());
  EXPECT_EQ(propText(P1, ids::PropName), "Evening");
  PropUpdates = 0;
  EXPECT_TRUE(General.OnApply());
  // An unchanged name sends no update here, while the page of a movie capsule sends one even then.
  EXPECT_EQ(PropUpdates, 0);
  propType(P1, ids::PropName, "Late Evening");
  EXPECT_TRUE(General.OnApply());
  EXPECT_EQ(PropUpdates, 1);
  EXPECT_EQ(propRecord(List).Name, "Late Evening");

  // Only the protection box: applied and reported.
  Sheet.SetActivePage(&Memo);
  propClick(Memo.m_hWnd, ids::PropProtect);
  // The click alone marks the page as modified; without that the sheet would skip its apply.
  EXPECT_TRUE(Memo.IsModified());
  PropUpdates = 0;
  EXPECT_TRUE(Memo.OnApply());
  EXPECT_EQ(PropUpdates, 1);
  EXPECT_TRUE(propRecord(List).Protected);

  Sheet.SetActivePage(&Members);
  // The names come in the order of the references, not sorted or taken from the index order.
  EXPECT_EQ(propItems(Members.m_hWnd, ids::PropLinks, false), (std::vector<std::string>{"First", "Second"}));
  Sheet.DestroyWindow();
  EXPECT_TRUE(shownTexts().empty());
}

TEST_F(PropertyPagesTest, TheCabinetPageTotalsItsCapsulesAndShowsTheTimeLeft) {
  const DWORD Cabinet = makeFolderCabinet("Films");
  const DWORD Empty = makeFolderCabinet("Empty");
  uint64_t Size = 0;
  // The three capsules hold 4096, 8192 and 12288 bytes, together 4096 * 6 = 24576.
  for (int I = 0; I < 3; ++I)
    makeTape("Film " + std::to_string(I), Cabinet, 0, 1, std::string(4096u * (I + 1), 'f'));
  Api->RebuildIndex();
  // The sum is taken through the same index calls that list a cabinet's contents, and the ASSERT
  // below ties it to the bytes written.
  for (int I = 0; I < Api->CountCapsulesInCabinet(Cabinet); ++I)
    Size += Api->GetTapeSize(DWORD(Api->GetCapsuleInCabinet(Cabinet, I)));
  ASSERT_EQ(Size, 4096u * 6);
  // The test changes the quality settings for its cases, so they are saved here and put back at
  // the end.
  const int32_t Saved[3] = {Api->m_anQuality[0], Api->m_anQuality[1], Api->m_anQuality[2]};
  struct Case {
    DWORD Cabinet;
    int Qualities;
    const char *Count;
  };
  for (const Case &C : {Case{Cabinet, 3, "3"}, Case{Empty, 1, "0"}}) {
    SCOPED_TRACE(C.Count);
    // A setting of -1 means that there is no further quality to show. With one quality only the
    // first row stays visible, with three all of them do.
    for (int I = 1; I < 3; ++I)
      Api->m_anQuality[I] = I < C.Qualities ? Saved[I] : -1;
    CPropertyLib Page(Api.get());
    Page.m_dwCabinetID = C.Cabinet;
    CPropertySheet Sheet(UINT(ids::CabinetSheetCaption));
    Sheet.AddPage(&Page);
    ASSERT_TRUE(Sheet.Create());
    HWND P = Page.m_hWnd;
    EXPECT_EQ(propText(P, ids::CabinetCount), C.Count);
    EXPECT_EQ(propText(P, ids::PropSize), CTapeApi::FormatSize(C.Cabinet == Cabinet ? Size : 0, true));
    // The capsules have bytes but no playing time, so the total length is 0 in both cases.
    EXPECT_EQ(propText(P, ids::PropLength), CTapeApi::FormatLength(0, true));
    EXPECT_EQ(propText(P, ids::CabinetFolderPath), Api->GetFolderPathOfCabinet(C.Cabinet, false));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(P, ids::PropModified)));
    uint64_t Left = 0;
    // The space comes back as a time in milliseconds. For example 45,240,000 is 45,240 seconds:
    // 45240 / 3600 gives 12 hours, and the remaining 2040 seconds give 34 minutes.
    Api->GetCabinetSpace(Left, C.Cabinet, Saved[0]);
    EXPECT_EQ(propText(P, ids::CabinetTime1), resFormat(ids::DiskTimeLeft, {int(Left / 1000 / 3600),
                                                                             int(Left / 1000 % 3600 / 60)}));
    EXPECT_EQ(bool(IsWindowVisible(GetDlgItem(P, ids::CabinetTime2))), C.Qualities >= 2);
    EXPECT_EQ(bool(IsWindowVisible(GetDlgItem(P, ids::CabinetQuality3))), C.Qualities >= 3);
    EXPECT_EQ(GetWindowContextHelpId(P), DWORD(ids::CabinetPropertyHelp));
    // Only the case with all three rows is compared with a picture, after the times have been
    // replaced by fixed ones.
    if (C.Qualities == 3) {
      // The time left follows the free space of the disk the test runs on.
      for (int Id : {int(ids::CabinetTime1), int(ids::CabinetTime2), int(ids::CabinetTime3)})
        SetDlgItemText(P, Id, resFormat(ids::DiskTimeLeft, {12, 34}).c_str());
      propGolden(Sheet.m_hWnd, "cabinet");
    }
    Sheet.DestroyWindow();
  }
  for (int I = 0; I < 3; ++I)
    Api->m_anQuality[I] = Saved[I];
}

// The database refusing a cabinet's new name because the library file of
// its medium cannot be written.
class PropRefusingDb : public CountingDb {
public:
  DWORD SetTapelibName(HWND W, DWORD Id, const char *Name) override {
    return Refuse ? Refuse : CountingDb::SetTapelibName(W, Id, Name);
  }
  DWORD Refuse = 0;
};

TEST_F(PropertyPagesTest, ACabinetRenameIsRefusedWithTheExplorersOwnMessage) {
  const DWORD Cabinet = makeFolderCabinet("Films");
  PropRefusingDb Refusing;
  // The second client needs a window of its own, because the fixture's window already serves the
  // first.
  HWND Window = CreateWindowEx(0, "STATIC", "second view", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SetProp(Window, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  {
    // Second works on Refusing, which is declared before it and so outlives it.
    CTapeApi Second(Refusing);
    ASSERT_TRUE(Second.InitializeClient(Window));
    Second.RebuildIndex();
    struct Case {
      const char *Typed;
      DWORD Refuse;
      BOOL Accepted;
      const char *Stored;
      int Updates;
      std::vector<std::string> Shown;
    };
    // The empty name is refused without a message and the unchanged one accepted without an
    // update. Error 7018 leaves the old name and shows text 838. The last case repeats the same
    // new name with the refusal lifted, which shows that the failed try left nothing behind.
    for (const Case &C : {Case{"", 0, FALSE, "Films", 0, {}}, Case{"Films", 0, TRUE, "Films", 0, {}},
                          Case{"Shows", 7018, FALSE, "Films", 0, {resText(838)}},
                          Case{"Shows", 0, TRUE, "Shows", 1, {}}}) {
      SCOPED_TRACE(C.Typed);
      // The error is set before the page exists, and again for each case, so a refusal does not
      // carry over into the next.
      Refusing.Refuse = C.Refuse;
      CPropertyLib Page(&Second);
      Page.m_dwCabinetID = Cabinet;
      CPropertySheet Sheet(UINT(ids::CabinetSheetCaption));
      Sheet.AddPage(&Page);
      ASSERT_TRUE(Sheet.Create());
      propType(Page.m_hWnd, ids::PropName, C.Typed);
      PropUpdates = 0;
      EXPECT_EQ(Page.OnApply(), C.Accepted);
      EXPECT_EQ(PropUpdates, C.Updates);
      EXPECT_EQ(Second.GetCabinetDbName(Cabinet), C.Stored);
      // An accepted name stays as typed; after a refusal the field shows the stored name again.
      EXPECT_EQ(propText(Page.m_hWnd, ids::PropName), C.Accepted ? C.Typed : C.Stored);
      EXPECT_EQ(shownTexts(), C.Shown);
      Sheet.DestroyWindow();
    }
    // The client is closed while its window and its database object still exist; the window is
    // destroyed only after this block.
    Second.CloseClient();
  }
  DestroyWindow(Window);
}

} // namespace
} // namespace shelfview::test

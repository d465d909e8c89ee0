// The cabinet pane and the icon view: the pictures by state word, the
// profile values, filling and selecting, the selection notices, the
// splitter's range, the keys, renames, the context menus, deletion, new
// cabinets and the header click.
#include "view_fixture.h"

#include "shelfview/app/cabinet_view.h"
#include "shelfview/app/capsule_images.h"
#include "shelfview/res/resource_ids.h"

#include "platform/user/testing.h"
#include "tools/testing/ui/input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace shelfview::test {
namespace {

namespace ui = tavisk::testing::ui;
namespace uit = tavisk::user::testing;

// Two clicks at the same moment of the test clock make a double click: a
// second passes between the clicks of these tests.
void betweenClicks() { tavisk::kernel::stepMonotonicClock(1'000'000'000); }

// Each state word maps to one picture, and some words mix marks. 16 | 256 | 1 is 273 and must give
// 14, the picture of 17, although 257 on its own gives 11. In the same way 272 gives 3, as 16
// does, and not the 2 of 256.
TEST(CapsulePictures, LargePicturesFollowTheStateWordWithPlayedBeatingNeverPlayed) {
  struct Case {
    uint32_t State;
    int Image;
  };
  const Case Cases[] = {
      {0, 0},        {1, 7},        {3, 23},      {5, 4},      {16, 3},     {17, 14},   {33, 17},
      {49, 20},      {256, 2},      {257, 11},    {512, 26},   {513, 10},   {517, 28},  {528, 27},
      {529, 16},     {545, 19},     {561, 22},    {768, 29},   {769, 13},   {1025, 9},  {1027, 25},
      {1029, 6},     {1041, 15},    {1057, 18},   {1073, 21},  {1281, 12},  {32768, 1}, {32769, 8},
      {32771, 24},   {32773, 5},
      // Played with the never-played mark still there: the played picture.
      {16 | 256 | 1, 14}, {16 | 256, 3},
      // Words the table lacks: movie or list by bit 0.
      {0x41, 7},     {0x7, 7},      {0x40, 0},    {0x8010, 0},
  };
  // For words outside the table only bit 0 counts. 0x41 is odd and gives 7, the picture of state
  // 1; 0x40 gives 0. 0x8010 also gives 0, although 0x8000 and 0x10 each have a picture of their
  // own, so the lookup goes by the whole word and does not fall back on single bits.
  for (const Case &C : Cases)
    EXPECT_EQ(LargeCapsuleImage(C.State), C.Image) << C.State;
  // Going to the selected picture and back must return the start. Images 2, 3, 5 and 7 are the
  // exception: they are selected pictures already, so the way back ends at the partner that
  // UnselectedCabinetImage gives for them directly.
  for (int Image = 0; Image < 10; ++Image)
    EXPECT_EQ(UnselectedCabinetImage(SelectedCabinetImage(Image)), Image == 2 || Image == 3 || Image == 5 ||
                                                                           Image == 7
                                                                       ? UnselectedCabinetImage(Image)
                                                                       : Image);
  EXPECT_EQ(SelectedCabinetImage(CabinetImageDefault), 2);
  EXPECT_EQ(SelectedCabinetImage(CabinetImageLocal), 3);
  EXPECT_EQ(SelectedCabinetImage(CabinetImageRemovable), 5);
  EXPECT_EQ(SelectedCabinetImage(CabinetImageNetwork), 7);
  // A picture without a selected form maps to itself.
  EXPECT_EQ(SelectedCabinetImage(8), 8);
}

// The static helpers read pictures, item data and labels back from the list controls, so the tests
// compare what a user would see and not only what the view reports about itself.
class CabinetViewTest : public ViewMachine {
protected:
  // Cabinets and capsules have to be in the index before the view is made, so tests that create
  // them call RebuildIndex first. The check on CreateIn is an EXPECT because gtest's fatal ASSERT
  // cannot be used in a function that returns a value.
  std::unique_ptr<CIconViewContainer> makeView() {
    auto View = std::make_unique<CIconViewContainer>(*Api, Host);
    EXPECT_TRUE(View->CreateIn(&Parent, CRect(0, 0, 640, 400), 1));
    View->ShowWindow(SW_SHOW);
    // As the main view does once the index is built.
    View->FillCabinetList(-1);
    return View;
  }
  static int imageOf(CListCtrl &List, int Item) {
    // The empty braces leave iSubItem at 0, which asks for the picture of the item itself rather
    // than of a report column.
    LVITEM I{};
    I.mask = LVIF_IMAGE;
    I.iItem = Item;
    List.GetItem(&I);
    return I.iImage;
  }
  // Item data carries the database id of the cabinet or capsule. The ids come back in display
  // order, so a caller that does not care about sorting has to sort them itself.
  static std::vector<uint32_t> itemData(CListCtrl &List) {
    std::vector<uint32_t> Data;
    for (int I = 0; I < List.GetItemCount(); ++I)
      Data.push_back(uint32_t(List.GetItemData(I)));
    return Data;
  }
  static std::string cell(CListCtrl &List, int Item, int Column) {
    return List.GetItemText(Item, Column).GetString();
  }
};

// The inner scopes matter: a view writes its profile values when it is destroyed. The first view
// must be gone before the stored values are set up, or its own writes would replace them, and the
// second must be gone before the writes are checked.
TEST_F(CabinetViewTest, ProfileValuesAreReadAtTheStartAndWrittenInOrderAtTheEnd) {
  {
    auto View = makeView();
    EXPECT_EQ(View->PaneWidth(), 150);
    EXPECT_FALSE(View->Columns().IsColumnVisible(ColumnMemo));
  }
  // The stored record is made by the same class the view uses, with the memo column switched on
  // against its default. The view must hand back the same bytes at its end.
  ColumnTable Stored(ColumnView::Icon);
  Stored.SetColumnVisible(ColumnMemo, true);
  const auto Record = Stored.WriteRecord();
  Host.Binaries["Columns"].assign(Record.begin(), Record.end());
  Host.Ints["CabinetViewWidth"] = 222;
  // Drops the writes of the first view, so that the order checked below comes from the second one
  // alone.
  Host.Writes.clear();
  {
    auto View = makeView();
    EXPECT_EQ(View->PaneWidth(), 222);
    EXPECT_TRUE(View->Columns().IsColumnVisible(ColumnMemo));
    View->SetReportMode();
  }
  EXPECT_EQ(Host.Writes, (std::vector<std::string>{"Columns", "SubViewMode", "CabinetViewWidth"}));
  EXPECT_EQ(Host.Ints["SubViewMode"], 1);
  EXPECT_EQ(Host.Ints["CabinetViewWidth"], 222);
  EXPECT_EQ(Host.Binaries["Columns"], std::vector<uint8_t>(Record.begin(), Record.end()));
}

TEST_F(CabinetViewTest, FillListsCabinetsInIndexOrderAndTheSelectedCabinetsCapsules) {
  const DWORD Films = makeCabinet("Films"), News = makeCabinet("News");
  const DWORD A = makeTape("Alpha", Films), B = makeTape("Beta", Films), N = makeTape("Evening", News);
  Api->RebuildIndex();
  auto View = makeView();
  View->FillCabinetList(-1);
  CListCtrl &Cabinets = View->CabinetList();
  // The expected order comes from the index itself, so the cabinets the database already holds,
  // the default one among them, need no fixed position here.
  std::vector<uint32_t> Expected;
  for (int I = 0; I < Api->GetCabinetCount(); ++I)
    Expected.push_back(uint32_t(Api->GetCabinetIdAt(I)));
  EXPECT_EQ(itemData(Cabinets), Expected);
  EXPECT_EQ(Cabinets.GetSelectedCount(), 0u);
  EXPECT_EQ(View->GetCurrentCabinet(), 0u);
  const int FilmsItem = int(std::find(Expected.begin(), Expected.end(), Films) - Expected.begin());
  const int DefaultItem =
      int(std::find(Expected.begin(), Expected.end(), Api->GetDefaultCabinet()) - Expected.begin());
  EXPECT_EQ(imageOf(Cabinets, FilmsItem), CabinetImageLocal);
  EXPECT_EQ(imageOf(Cabinets, DefaultItem), CabinetImageDefault);
  EXPECT_EQ(cell(Cabinets, FilmsItem, 0), "Films");

  // Filling the lists has already sent notices; clearing them makes the last one below belong to
  // SelectCabinet.
  Parent.Notices.clear();
  View->SelectCabinet(Films);
  EXPECT_EQ(View->GetCurrentCabinet(), Films);
  // 3 is the selected form of CabinetImageLocal. It goes back to the plain picture once another
  // cabinet is chosen, as checked after SelectCapsule.
  EXPECT_EQ(imageOf(Cabinets, FilmsItem), 3);
  auto Shown = itemData(View->IconView());
  // The view lists by name while the ids are compared by value, so both sides are put in ascending
  // id order.
  std::sort(Shown.begin(), Shown.end());
  EXPECT_EQ(Shown, (std::vector<uint32_t>{std::min(A, B), std::max(A, B)}));
  // Sorted by name at every fill.
  EXPECT_EQ(cell(View->IconView(), 0, 0), "Alpha");
  ASSERT_FALSE(Parent.Notices.empty());
  EXPECT_EQ(Parent.Notices.back(), (std::pair<WPARAM, LPARAM>(0, -3)));

  // The capsule lies in another cabinet than the one shown, so selecting it must also move the
  // pane from Films to News.
  View->SelectCapsule(N, true);
  EXPECT_EQ(View->GetCurrentCabinet(), News);
  EXPECT_EQ(imageOf(Cabinets, FilmsItem), CabinetImageLocal);
  EXPECT_EQ(View->GetSelectedCapsule(), int(N));

  // A refresh keeps the cabinet and the capsule, and traces its time.
  View->Refresh();
  EXPECT_EQ(View->GetCurrentCabinet(), News);
  EXPECT_EQ(View->GetSelectedCapsule(), int(N));
  ASSERT_FALSE(Host.TraceLines.empty());
  // rfind with position 0 tests for a prefix only; the measured time that follows differs from run
  // to run.
  EXPECT_EQ(Host.TraceLines.back().rfind("UpdateIconView(", 0), 0u);
}

TEST_F(CabinetViewTest, SelectionNoticesFollowTheCountOfSelectedCapsules) {
  const DWORD Cabinet = makeCabinet("Three");
  const DWORD T1 = makeTape("One", Cabinet);
  makeTape("Two", Cabinet);
  makeTape("Three", Cabinet);
  Api->RebuildIndex();
  auto View = makeView();
  View->FillCabinetList(int(Cabinet));
  CListCtrl &Icons = View->IconView();
  ASSERT_EQ(Icons.GetItemCount(), 3);
  const int First = FindItemByData(Icons, T1);
  Parent.Notices.clear();
  // The three calls select every item once wherever the capsule stands: from 0 they go on to 1 and
  // 2, from 1 to 0 and 2, from 2 to 0 and 1.
  Icons.SetItemState(First, LVIS_SELECTED, LVIS_SELECTED);
  Icons.SetItemState(First == 0 ? 1 : 0, LVIS_SELECTED, LVIS_SELECTED);
  Icons.SetItemState(First == 2 ? 1 : 2, LVIS_SELECTED, LVIS_SELECTED);
  // The first selection names the capsule, the second changes the state to several, reported as
  // -2. The third sends nothing, because several were selected already.
  EXPECT_EQ(Parent.Notices, (std::vector<std::pair<WPARAM, LPARAM>>{{T1, 0}, {0, -2}}));
  EXPECT_EQ(View->GetSelectedCapsule(), -2);
  EXPECT_EQ(View->GetSelectedCapsules().size(), 3u);
  // Clearing goes from three selected to none. Only the last notice is checked: -3, the value that
  // GetSelectedCapsule also returns for an empty selection.
  for (int I = 0; I < 3; ++I)
    Icons.SetItemState(I, 0, LVIS_SELECTED);
  EXPECT_EQ(Parent.Notices.back(), (std::pair<WPARAM, LPARAM>(0, -3)));
  EXPECT_EQ(View->GetSelectedCapsule(), -3);
}

TEST_F(CabinetViewTest, TheSplitterTakesOnlyPositionsThatLeaveBothListsRoom) {
  auto View = makeView();
  CRect Client;
  View->GetClientRect(&Client);
  const int Width = Client.Width();
  struct Case {
    int X;
    bool Taken;
  };
  // Both limits are exclusive: X must be above 40 and below the client width less 50. In a client
  // 640 wide, 41 and 589 are taken, 40 and 590 are not. The width is read from the window because
  // borders may take some of it.
  const Case Cases[] = {{40, false}, {41, true}, {Width - 50, false}, {Width - 51, true}, {0, false}, {200, true}};
  for (const Case &C : Cases) {
    // Every case starts from 100, a position that is always taken, so a refused move shows as 100
    // and not as a leftover of the case before.
    View->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 5));
    ASSERT_EQ(View->PaneWidth(), 100);
    View->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(C.X, 5));
    EXPECT_EQ(View->PaneWidth(), C.Taken ? C.X : 100) << C.X;
  }
  // Without the button nothing moves; the lists follow a move.
  View->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(300, 5));
  // 200 is left over from the last case, so that row has to stay last in the table.
  EXPECT_EQ(View->PaneWidth(), 200);
  CRect Pane, Icons;
  View->CabinetList().GetWindowRect(&Pane);
  View->IconView().GetWindowRect(&Icons);
  EXPECT_EQ(Pane.Width(), 200);
  // The icon list starts 203 pixels from the left edge of the pane: 200 for the pane and a gap of
  // 3 between the lists.
  EXPECT_EQ(Icons.left - Pane.left, 203);
}

TEST_F(CabinetViewTest, KeysBecomeThePlayPropertiesAndDeleteCommands) {
  const DWORD Cabinet = makeCabinet("Keys");
  const DWORD Tape = makeTape("Keyed", Cabinet);
  Api->RebuildIndex();
  auto View = makeView();
  View->SelectCapsule(Tape, true);
  struct Case {
    WORD Key;
    std::vector<WORD> Held;
    std::vector<UINT> Commands;
  };
  // Enter plays, and with Alt it opens the properties. Shift or Ctrl suppresses the command
  // instead of being ignored, and so does Ctrl with Delete.
  const Case Cases[] = {
      {VK_RETURN, {}, {32771}},
      {VK_RETURN, {VK_MENU}, {32777}},
      {VK_RETURN, {VK_SHIFT}, {}},
      {VK_RETURN, {VK_CONTROL}, {}},
      {VK_DELETE, {}, {32775}},
      {VK_DELETE, {VK_CONTROL}, {}},
      {'A', {}, {}},
  };
  // Both lists must give the same commands. The notification goes straight to the view, so the
  // result does not depend on which list has the focus.
  for (CListCtrl *List : {&View->IconView(), &View->CabinetList()}) {
    for (const Case &C : Cases) {
      Parent.Commands.clear();
      // The notification carries no modifiers, so they must be down while it is handled. They are
      // released before the next case, which would otherwise see them as held.
      for (WORD K : C.Held)
        ui::keyDown(K);
      // What the list tells its parent of a key, as it does for a key press.
      NMLVKEYDOWN Key{};
      Key.hdr.hwndFrom = List->GetSafeHwnd();
      Key.hdr.idFrom = UINT_PTR(List->GetDlgCtrlID());
      Key.hdr.code = LVN_KEYDOWN;
      Key.wVKey = C.Key;
      View->SendMessage(WM_NOTIFY, Key.hdr.idFrom, LPARAM(&Key));
      for (WORD K : C.Held)
        ui::keyUp(K);
      EXPECT_EQ(Parent.Commands, C.Commands) << C.Key << " with " << C.Held.size();
    }
  }
  // A real Enter and a double click reach the frame too.
  Parent.Commands.clear();
  // pressKey sends to the window with the focus, unlike the notifications built by hand above.
  View->IconView().SetFocus();
  ui::pressKey(VK_RETURN);
  EXPECT_EQ(Parent.Commands, (std::vector<UINT>{32771}));
}

TEST_F(CabinetViewTest, CabinetsAndCapsulesAreRenamedInPlace) {
  const DWORD Cabinet = makeCabinet("Old cabinet");
  const DWORD Tape = makeTape("Old tape", Cabinet);
  Api->RebuildIndex();
  auto View = makeView();
  View->SelectCabinet(Cabinet);
  // What BeginRename edits follows the selection: with only a cabinet selected it opens the label
  // in the pane, with a capsule selected the one in the icon view.
  View->BeginRename();
  ui::pumpMessages();
  CEdit *Edit = View->CabinetList().GetEditControl();
  ASSERT_NE(Edit, nullptr);
  CString Preset;
  Edit->GetWindowText(Preset);
  EXPECT_STREQ(Preset.GetString(), "Old cabinet");
  // The typed text replaces the preset name, and the newline commits it.
  ui::typeText("Shows\n");
  EXPECT_EQ(Api->GetCabinetName(Cabinet, false), "Shows");
  EXPECT_EQ(cell(View->CabinetList(), FindItemByData(View->CabinetList(), Cabinet), 0), "Shows");

  View->SelectCapsule(Tape, true);
  View->BeginRename();
  ASSERT_NE(View->IconView().GetEditControl(), nullptr);
  View->IconView().GetEditControl()->SetWindowText("");
  ui::typeText("New tape\n");
  EXPECT_EQ(Api->GetCapsuleName(Tape), "New tape");
  // Esc keeps the name.
  View->BeginRename();
  ui::typeText("Lost");
  ui::pressKey(VK_ESCAPE);
  EXPECT_EQ(Api->GetCapsuleName(Tape), "New tape");
}

TEST_F(CabinetViewTest, ContextMenusFollowWhatWasClicked) {
  const DWORD Cabinet = makeCabinet("Menus");
  const DWORD Movie = makeTape("Movie", Cabinet), List = makeTape("List", Cabinet, 1);
  Api->RebuildIndex();
  auto View = makeView();
  View->SelectCabinet(Cabinet);
  CListCtrl &Icons = View->IconView();
  // Aims at the middle of the label, since a click on the empty part of an item's rectangle could
  // count as a click on the background.
  auto rightClickItem = [&](CListCtrl &L, int Item) {
    CRect R;
    L.GetItemRect(Item, &R, LVIR_LABEL);
    betweenClicks();
    ui::click(L.GetSafeHwnd(), CPoint(R.CenterPoint()), ui::MouseButton::Right);
  };
  struct Case {
    const char *What;
    DWORD Tape; // 0: the cabinet
    UINT Choice;
    bool Reaches;
  };
  const Case Cases[] = {
      {"a movie capsule offers export", Movie, 32782, true},
      {"a list capsule offers no export", List, 32782, false},
      {"a list capsule plays", List, 32771, true},
      {"a local cabinet can become the default", 0, 32857, true},
      {"a local cabinet has no server to disconnect", 0, 32845, false},
  };
  for (const Case &C : Cases) {
    Parent.Commands.clear();
    // The choice is queued before the click, because the menu is run while the click is being
    // handled. A choice the menu does not offer leads to no command, which is how the cases with
    // false are told.
    uit::queueMenuChoice(C.Choice);
    if (C.Tape)
      rightClickItem(Icons, FindItemByData(Icons, C.Tape));
    else
      rightClickItem(View->CabinetList(), FindItemByData(View->CabinetList(), Cabinet));
    ui::pumpMessages();
    EXPECT_EQ(Parent.Commands, C.Reaches ? std::vector<UINT>{C.Choice} : std::vector<UINT>{}) << C.What;
    EXPECT_FALSE(View->IsMenuOpen());
  }
  // Empty space of the icon view: the background menu (import).
  Parent.Commands.clear();
  uit::queueMenuChoice(32781);
  CRect Client;
  Icons.GetClientRect(&Client);
  betweenClicks();
  // Two capsules fill only the upper left of the list, so a point 10 pixels inside the lower right
  // corner hits no item.
  ui::click(Icons.GetSafeHwnd(), CPoint(Client.right - 10, Client.bottom - 10), ui::MouseButton::Right);
  ui::pumpMessages();
  EXPECT_EQ(Parent.Commands, (std::vector<UINT>{32781}));
}

TEST_F(CabinetViewTest, DeletingCapsulesAsksForEachAndOffersMovieOnlyWhereItCan) {
  const DWORD Cabinet = makeCabinet("Deletes");
  const DWORD Movie = makeTape("Movie", Cabinet), List = makeTape("List", Cabinet, 1),
              Kept = makeTape("Kept", Cabinet);
  Api->RebuildIndex();
  auto View = makeView();
  View->SelectCabinet(Cabinet);
  // With false each call adds to the selection, so all three capsules are selected for the one
  // DeleteSelection below.
  for (DWORD T : {Movie, List, Kept})
    View->SelectCapsule(T, false);
  std::vector<bool> OptionShown;
  auto answer = [&](bool Ok) {
    // The driver runs later, when a dialog opens, and by then answer has returned. Ok is therefore
    // captured by value, while OptionShown can be captured by reference because it lives as long
    // as the test.
    uit::queueDialogDriver(WORD(ids::DeleteConfirmDialog), [&, Ok](HWND Dialog) {
      OptionShown.push_back(IsWindowVisible(GetDlgItem(Dialog, ids::DeleteConfirmOption)) != FALSE);
      EndDialog(Dialog, Ok ? IDOK : IDCANCEL);
    });
  };
  // In item order (sorted by name): Kept (cancelled), List, Movie.
  answer(false);
  answer(true);
  answer(true);
  View->DeleteSelection();
  // One entry per dialog, in the order asked: the movie-only option is hidden for the list capsule
  // and shown for the two movies, even for the one whose deletion is cancelled.
  EXPECT_EQ(OptionShown, (std::vector<bool>{true, false, true}));
  EXPECT_FALSE(Api->HasCapsule(Movie));
  EXPECT_FALSE(Api->HasCapsule(List));
  EXPECT_TRUE(Api->HasCapsule(Kept));
  EXPECT_EQ(itemData(View->IconView()), (std::vector<uint32_t>{Kept}));
  // The host is told once before and once after the whole run, not once for each of the three
  // capsules.
  EXPECT_EQ(Host.PreviewChanges, (std::vector<bool>{false, true}));
}

TEST_F(CabinetViewTest, DeletingACabinetDeletesWhatItListsFirst) {
  const DWORD Cabinet = makeCabinet("Going");
  const DWORD T1 = makeTape("First", Cabinet), T2 = makeTape("Second", Cabinet);
  Api->RebuildIndex();
  auto View = makeView();
  View->SelectCabinet(Cabinet);
  std::string Question;
  // No capsule is selected, so DeleteSelection works on the cabinet. A single queued answer covers
  // the cabinet and both of its capsules.
  uit::queueDialogDriver(WORD(ids::DeleteConfirmDialog), [&](HWND Dialog) {
    char Text[256] = {};
    GetDlgItemText(Dialog, ids::DeleteConfirmText, Text, sizeof Text);
    Question = Text;
    EndDialog(Dialog, IDOK);
  });
  View->DeleteSelection();
  EXPECT_NE(Question.find("Going"), std::string::npos);
  EXPECT_FALSE(Api->HasCapsule(T1));
  EXPECT_FALSE(Api->HasCapsule(T2));
  CabinetEntry Entry;
  // FindCabinet returns a negative value for a cabinet that is not in the index.
  EXPECT_LT(Api->FindCabinet(Cabinet, Entry), 0);
  EXPECT_EQ(FindItemByData(View->CabinetList(), Cabinet), -1);
  // No neighbour is selected in place of the deleted cabinet.
  EXPECT_EQ(View->CabinetList().GetSelectedCount(), 0u);
}

TEST_F(CabinetViewTest, NewCabinetsComeFromTheDialogOrWithShiftByDefaultName) {
  Api->RebuildIndex();
  auto View = makeView();
  View->FillCabinetList(-1);
  const int Before = Api->GetCabinetCount();
  // No dialog answer: nothing.
  View->NewCabinet();
  EXPECT_EQ(Api->GetCabinetCount(), Before);
  // The host stands in for the dialog: until this is set NewCabinet gets no answer and creates
  // nothing.
  Host.NewCabinetAnswer = true;
  Host.NewCabinetName = "Films";
  View->NewCabinet();
  ASSERT_EQ(Api->GetCabinetCount(), Before + 1);
  // A new cabinet becomes the current one, which is how the test learns its id.
  const DWORD Films = View->GetCurrentCabinet();
  EXPECT_EQ(Api->GetCabinetName(Films, false), "Films");
  // With Shift and one folder: the default name, and its label is edited.
  ui::keyDown(VK_SHIFT);
  View->NewCabinet();
  ui::keyUp(VK_SHIFT);
  ASSERT_EQ(Api->GetCabinetCount(), Before + 2);
  EXPECT_NE(View->GetCurrentCabinet(), Films);
  EXPECT_EQ(Api->GetCabinetName(View->GetCurrentCabinet(), false), "New Cabinet");
  EXPECT_NE(View->CabinetList().GetEditControl(), nullptr);
}

TEST_F(CabinetViewTest, HeaderClicksAlternateAndAFillKeepsTheOrder) {
  const DWORD Cabinet = makeCabinet("Sorted");
  for (const char *Name : {"b", "C", "a"})
    makeTape(Name, Cabinet);
  Api->RebuildIndex();
  auto View = makeView();
  // The column header is used only in report mode, so the mode is set before the header is fetched
  // and clicked.
  View->SetReportMode();
  View->SelectCabinet(Cabinet);
  auto names = [&] {
    std::vector<std::string> N;
    for (int I = 0; I < View->IconView().GetItemCount(); ++I)
      N.push_back(cell(View->IconView(), I, 0));
    return N;
  };
  // The names mix upper and lower case on purpose: by byte value C would come before a and b.
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "C"}));
  CHeaderCtrl *Header = View->IconView().GetHeaderCtrl();
  ASSERT_NE(Header, nullptr);
  CRect First;
  Header->GetItemRect(0, &First);
  ui::click(Header->GetSafeHwnd(), CPoint(First.CenterPoint()));
  // The list is sorted by name ascending to begin with, so the first click on that column already
  // turns the order round. The direction is a flag combined with the column number in one sort
  // key.
  EXPECT_EQ(View->GetSortKey(), ColumnName | SortDescending);
  EXPECT_EQ(names(), (std::vector<std::string>{"C", "b", "a"}));
  // A refill must apply the stored key again, including its direction, instead of going back to
  // ascending.
  View->FillIconView(Cabinet);
  EXPECT_EQ(names(), (std::vector<std::string>{"C", "b", "a"}));
  betweenClicks();
  ui::click(Header->GetSafeHwnd(), CPoint(First.CenterPoint()));
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "C"}));
  // The sort command of a column sorts by it ascending.
  View->SortBy(ColumnRepeat);
  // The key equals the bare column number, so the descending flag is not set.
  EXPECT_EQ(View->GetSortKey(), uint32_t(ColumnRepeat));
}

} // namespace
} // namespace shelfview::test

// The details list: every capsule of the index in one report, its cells,
// typed sorting by header clicks, the notices and keys it shares with the
// icon view, the widths kept when its window goes, and deletion.
#include "view_fixture.h"

#include "shelfview/app/details_view.h"
#include "shelfview/res/resource_ids.h"

#include "platform/user/testing.h"
#include "tools/testing/ui/input.h"

#include <gtest/gtest.h>

#include <memory>

namespace shelfview::test {
namespace {

namespace dui = tavisk::testing::ui;
namespace duit = tavisk::user::testing;

class DetailsViewTest : public ViewMachine {
protected:
  std::unique_ptr<CListViewContainer> makeDetails() {
    auto View = std::make_unique<CListViewContainer>(*Api, Host);
    // Wide enough for every default column's header.
    Parent.MoveWindow(0, 0, 980, 440);
    EXPECT_TRUE(View->CreateIn(&Parent, CRect(0, 0, 960, 400), 2));
    View->ShowWindow(SW_SHOW);
    return View;
  }
  static std::vector<std::string> column(CListCtrl &List, int Column) {
    std::vector<std::string> Texts;
    for (int I = 0; I < List.GetItemCount(); ++I)
      Texts.push_back(List.GetItemText(I, Column).GetString());
    return Texts;
  }
  static void clickHeader(CListCtrl &List, int Column) {
    CHeaderCtrl *Header = List.GetHeaderCtrl();
    ASSERT_NE(Header, nullptr);
    CRect R;
    Header->GetItemRect(Column, &R);
    tavisk::kernel::stepMonotonicClock(1'000'000'000);
    dui::click(Header->GetSafeHwnd(), CPoint(R.CenterPoint()));
  }
};

TEST_F(DetailsViewTest, EveryCabinetsCapsulesShowAndSortByTypedValues) {
  const DWORD Films = makeCabinet("Films"), News = makeCabinet("News");
  // Sizes whose texts sort otherwise than their numbers.
  makeTape("small", Films, 0, 1, std::string(900, 'x'));
  makeTape("large", News, 0, 1, std::string(9000, 'x'));
  makeTape("middle", Films, 0, 1, std::string(2000, 'x'));
  Api->RebuildIndex();
  auto View = makeDetails();
  View->FillList(false);
  CListCtrl &List = View->List();
  ASSERT_EQ(List.GetItemCount(), Api->GetCapsuleCount());
  EXPECT_EQ(column(List, 0), (std::vector<std::string>{"large", "middle", "small"}));
  EXPECT_EQ(column(List, 3), (std::vector<std::string>{"News", "Films", "Films"}));

  // The size column (display column 7): smallest first, by bytes.
  clickHeader(List, 7);
  EXPECT_EQ(View->GetSortKey(), uint32_t(ColumnSize));
  EXPECT_EQ(column(List, 0), (std::vector<std::string>{"small", "middle", "large"}));
  clickHeader(List, 7);
  EXPECT_EQ(View->GetSortKey(), ColumnSize | SortDescending);
  EXPECT_EQ(column(List, 0), (std::vector<std::string>{"large", "middle", "small"}));
  // A fill keeps the order the user chose.
  View->FillList(true);
  EXPECT_EQ(column(List, 0), (std::vector<std::string>{"large", "middle", "small"}));
  // Another column starts ascending.
  clickHeader(List, 3);
  EXPECT_EQ(View->GetSortKey(), uint32_t(ColumnCabinet));
  EXPECT_EQ(column(List, 3).front(), "Films");
}

TEST_F(DetailsViewTest, NoticesKeysRefreshAndWidths) {
  const DWORD Cabinet = makeCabinet("Rows");
  const DWORD A = makeTape("A", Cabinet), B = makeTape("B", Cabinet);
  Api->RebuildIndex();
  auto View = makeDetails();
  View->FillList(false);
  Parent.Notices.clear();
  CListCtrl &List = View->List();
  List.SetItemState(FindItemByData(List, A), LVIS_SELECTED, LVIS_SELECTED);
  List.SetItemState(FindItemByData(List, B), LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(Parent.Notices, (std::vector<std::pair<WPARAM, LPARAM>>{{A, 0}, {0, -2}}));
  View->Refresh();
  auto Kept = View->GetSelectedCapsules();
  std::sort(Kept.begin(), Kept.end());
  EXPECT_EQ(Kept, (std::vector<uint32_t>{std::min(A, B), std::max(A, B)}));

  Parent.Commands.clear();
  View->SelectCapsule(A, true);
  View->List().SetFocus();
  dui::pressKey(VK_RETURN);
  dui::pressKey(VK_DELETE);
  dui::pressKey(VK_RETURN, dui::Shift);
  EXPECT_EQ(Parent.Commands, (std::vector<UINT>{32771, 32775}));

  // The widths the user set go back into the table with the window.
  View->List().SetColumnWidth(0, 250);
  View->DestroyWindow();
  EXPECT_EQ(View->Columns().find(ColumnName)->Width, 250);
}

TEST_F(DetailsViewTest, DeletionAsksPerCapsuleAndRebuildsOnlyAfterAChange) {
  const DWORD Cabinet = makeCabinet("Gone");
  const DWORD A = makeTape("A", Cabinet), B = makeTape("B", Cabinet);
  Api->RebuildIndex();
  auto View = makeDetails();
  View->FillList(false);
  const int Rows = View->List().GetItemCount();
  View->SelectCapsule(A, true);
  View->SelectCapsule(B, false);
  duit::queueDialogDriver(WORD(ids::DeleteConfirmDialog), [](HWND D) { EndDialog(D, IDCANCEL); });
  duit::queueDialogDriver(WORD(ids::DeleteConfirmDialog), [](HWND D) { EndDialog(D, IDOK); });
  View->DeleteSelection();
  EXPECT_TRUE(Api->HasCapsule(A));
  EXPECT_FALSE(Api->HasCapsule(B));
  EXPECT_EQ(View->List().GetItemCount(), Rows - 1);
  EXPECT_EQ(Host.PreviewChanges, (std::vector<bool>{false, true}));
}

} // namespace
} // namespace shelfview::test

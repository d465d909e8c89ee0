// The list column page: its thirteen check boxes from the flags the view
// sets, the flags read back on every click, and WmListColumnApply to the
// view on apply (only once the page was shown). Compared with its golden.
#include "shelfview_texts.h"

#include "shelfview/app/list_column_page.h"
#include "shelfview/lib/explorer_messages.h"
#include "shelfview/res/resource_ids.h"

#include "platform/user/render.h"
#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

#include <string>

namespace shelfview::test {
namespace {

int ColumnApplies = 0;

LRESULT CALLBACK columnViewProc(HWND W, UINT M, WPARAM Wp, LPARAM Lp) {
  if (M == explorerMessages()[3])
    ++ColumnApplies;
  return DefWindowProc(W, M, Wp, Lp);
}

class ListColumnTest : public ExplorerTexts {
protected:
  void SetUp() override {
    ExplorerTexts::SetUp();
    if (HasFatalFailure())
      return;
    WNDCLASS C{};
    C.lpfnWndProc = columnViewProc;
    C.lpszClassName = "ColumnTestView";
    RegisterClass(&C);
    ViewHwnd = CreateWindowEx(0, "ColumnTestView", "view", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    View.Attach(ViewHwnd);
    ColumnApplies = 0;
  }
  void TearDown() override {
    View.Detach();
    DestroyWindow(ViewHwnd);
    ExplorerTexts::TearDown();
  }
  CWnd View;
  HWND ViewHwnd = nullptr;
};

void columnClick(HWND Page, int Id) { SendMessage(GetDlgItem(Page, Id), BM_CLICK, 0, 0); }

TEST_F(ListColumnTest, TheBoxesShowTheFlagsAndEveryClickReadsThemBack) {
  CSelListColumn Page;
  for (int I = 0; I < ListColumnChoices; ++I)
    Page.m_abShown[I] = I % 3 != 1;
  Page.m_pView = &View;
  CPropertySheet Sheet(UINT(ids::PreferencesCaption));
  Sheet.AddPage(&Page);
  ASSERT_TRUE(Sheet.Create());
  HWND P = Page.m_hWnd;
  for (int I = 0; I < ListColumnChoices; ++I)
    EXPECT_EQ(IsDlgButtonChecked(P, ListColumnTable[I].CheckBox), UINT(I % 3 != 1 ? BST_CHECKED : BST_UNCHECKED)) << I;
  EXPECT_EQ(GetWindowContextHelpId(P), DWORD(ids::PreferencesHelp));
  MSG M;
  while (PeekMessage(&M, nullptr, 0, 0, PM_REMOVE))
    DispatchMessage(&M);
  std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Sheet.m_hWnd);
  ASSERT_TRUE(Shot);
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, SHELFVIEW_GOLDEN_DIR "/list-columns.png", {8, 60}));

  // Twice: the flag as it was, the page still changed; OK sends one apply
  // and leaves the page unchanged.
  columnClick(P, 1029);
  EXPECT_FALSE(Page.m_abShown[9]);
  EXPECT_TRUE(Page.IsModified());
  columnClick(P, 1029);
  EXPECT_TRUE(Page.m_abShown[9]);
  EXPECT_TRUE(Page.IsModified());
  columnClick(P, 1026); // size, flag 1, hidden before
  EXPECT_TRUE(Page.m_abShown[1]);
  EXPECT_TRUE(Page.OnApply());
  EXPECT_EQ(ColumnApplies, 1);
  EXPECT_FALSE(Page.IsModified());
  // Untouched, OK still tells the view.
  EXPECT_TRUE(Page.OnApply());
  EXPECT_EQ(ColumnApplies, 2);
  Sheet.DestroyWindow();
}

TEST_F(ListColumnTest, APageNeverShownTellsTheViewNothing) {
  CSelListColumn Page;
  Page.m_pView = &View;
  EXPECT_TRUE(Page.OnApply());
  EXPECT_EQ(ColumnApplies, 0);
}

} // namespace
} // namespace shelfview::test

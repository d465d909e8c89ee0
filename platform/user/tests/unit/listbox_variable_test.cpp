// A variable-height owner-drawn list: each item measured by the owner as
// it comes, and rows laid out, hit and scrolled by their own heights.
#include "support/fixture.h"
#include "tools/testing/ui/input.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

namespace ui = tavisk::testing::ui;

std::vector<UINT> Measured;
std::vector<std::pair<UINT, LONG>> Drawn; // item and the top of its rectangle

// An item's value picks its height: 10, 20 or 30 pixels.
LRESULT CALLBACK ownerProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (Message == WM_MEASUREITEM) {
    auto *M = reinterpret_cast<MEASUREITEMSTRUCT *>(Lp);
    Measured.push_back(M->itemID);
    M->itemHeight = 10 + 10 * static_cast<UINT>(M->itemData % 3);
    return TRUE;
  }
  if (Message == WM_DRAWITEM) {
    const auto *D = reinterpret_cast<const DRAWITEMSTRUCT *>(Lp);
    Drawn.emplace_back(D->itemID, D->rcItem.top);
    return TRUE;
  }
  return DefWindowProc(W, Message, Wp, Lp);
}

} // namespace

TEST(ListBoxVariableTest, RowsTakeTheHeightsTheOwnerMeasured) {
  tavisk::user::test::testRoot();
  WNDCLASS Class{};
  Class.lpfnWndProc = ownerProc;
  Class.lpszClassName = "VariableOwner";
  RegisterClass(&Class);
  HWND Owner = CreateWindow("VariableOwner", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300,
                            nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(Owner, nullptr);
  SetForegroundWindow(Owner);
  HWND List = CreateWindow("ListBox", "", WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWVARIABLE | LBS_NOTIFY,
                           10, 10, 120, 100, Owner, reinterpret_cast<HMENU>(7), nullptr, nullptr);
  ASSERT_NE(List, nullptr);
  const ULONG_PTR Values[] = {2, 2, 1, 0, 2, 1, 0, 2}; // 30 30 20 10 30 20 10 30
  for (ULONG_PTR V : Values)
    SendMessage(List, LB_ADDSTRING, 0, static_cast<LPARAM>(V));
  EXPECT_EQ(Measured, (std::vector<UINT>{0, 1, 2, 3, 4, 5, 6, 7})) << "one measure per item";

  EXPECT_EQ(SendMessage(List, LB_GETITEMHEIGHT, 2, 0), 20);
  RECT Row{};
  SendMessage(List, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&Row));
  EXPECT_EQ(Row.top, 80);
  EXPECT_EQ(Row.bottom, 90);

  Drawn.clear();
  UpdateWindow(Owner);
  RedrawWindow(List, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  const std::vector<std::pair<UINT, LONG>> Shown = {{0, 0}, {1, 30}, {2, 60}, {3, 80}, {4, 90}};
  EXPECT_EQ(Drawn, Shown) << "the fifth row shows in part";

  // A click lands on the row under it by the rows' own heights.
  ASSERT_TRUE(ui::click(List, POINT{20, 85}));
  EXPECT_EQ(SendMessage(List, LB_GETCURSEL, 0, 0), 3);
  ASSERT_TRUE(ui::click(List, POINT{20, 31}));
  EXPECT_EQ(SendMessage(List, LB_GETCURSEL, 0, 0), 1);

  // The last row scrolled into view whole, no further than needed: rows 3
  // to 7 take 10 + 30 + 20 + 10 + 30, the list's 100 pixels.
  ASSERT_TRUE(ui::pressKey(VK_END));
  EXPECT_EQ(SendMessage(List, LB_GETCURSEL, 0, 0), 7);
  EXPECT_EQ(SendMessage(List, LB_GETTOPINDEX, 0, 0), 3);

  EXPECT_EQ(SendMessage(List, LB_SETITEMHEIGHT, 5, 12), 0);
  EXPECT_EQ(SendMessage(List, LB_GETITEMHEIGHT, 5, 0), 12);
  EXPECT_EQ(SendMessage(List, LB_GETITEMHEIGHT, 99, 0), LB_ERR);
  DestroyWindow(Owner);
}

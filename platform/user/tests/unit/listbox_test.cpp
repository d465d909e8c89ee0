// "ListBox": contents, selection kinds, notifications and bad indexes.
#include "support/fixture.h"
#include "tools/testing/ui/input.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace ui = tavisk::testing::ui;

// Drives a list box by messages and by simulated keys and clicks, and checks contents, selection
// and what its parent is told. parentProc adds the notification code of each WM_COMMAND to Notes,
// in order of arrival. The fixture makes a fresh parent for each test and clears Notes after that,
// and make() puts the list in it as a child, so destroying the parent in TearDown ends both.
std::vector<std::string> Notes;
LRESULT CALLBACK parentProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (Message == WM_COMMAND && HIWORD(Wp) != 0 /* not a click of a button */)
    Notes.push_back(std::to_string(HIWORD(Wp)));
  return DefWindowProc(W, Message, Wp, Lp);
}

class ListBoxTest : public ::testing::Test {
protected:
  HWND Parent = nullptr;
  void SetUp() override {
    tavisk::user::test::testRoot();
    WNDCLASS Class{};
    Class.lpfnWndProc = parentProc;
    Class.lpszClassName = "ListParent";
    // Runs again for each test, when the class may exist already, so the result is not checked; a
    // missing class would show in the window creation below.
    RegisterClass(&Class);
    Parent = CreateWindow("ListParent", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300,
                          nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(Parent, nullptr);
    SetForegroundWindow(Parent);
    Notes.clear();
  }
  void TearDown() override { DestroyWindow(Parent); }
  HWND make(DWORD Style) {
    return CreateWindow("ListBox", "", WS_CHILD | WS_VISIBLE | Style, 10, 10, 120, 100, Parent,
                        reinterpret_cast<HMENU>(7), nullptr, nullptr);
  }
  // LB_GETTEXT is given no buffer size, so items read this way must stay under 64 characters. The
  // zeroed buffer makes a failed read come back as an empty string.
  static std::string text(HWND List, int Index) {
    char Buffer[64] = {};
    SendMessage(List, LB_GETTEXT, Index, reinterpret_cast<LPARAM>(Buffer));
    return Buffer;
  }
};

} // namespace

TEST_F(ListBoxTest, SortedContentsDataAndFinding) {
  HWND List = make(LBS_SORT | LBS_NOTIFY);
  ASSERT_NE(List, nullptr);
  for (const char *T : {"pear", "Apple", "fig", "banana"})
    SendMessage(List, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(T));
  EXPECT_EQ(SendMessage(List, LB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(text(List, 0), "Apple");
  EXPECT_EQ(text(List, 3), "pear");
  EXPECT_EQ(SendMessage(List, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("zz")), 1)
      << "an insert keeps its place, sorted or not";
  EXPECT_EQ(SendMessage(List, LB_GETTEXTLEN, 1, 0), 2);
  EXPECT_EQ(SendMessage(List, LB_SETITEMDATA, 2, 42), TRUE);
  EXPECT_EQ(SendMessage(List, LB_GETITEMDATA, 2, 0), 42);
  EXPECT_EQ(SendMessage(List, LB_FINDSTRING, -1, reinterpret_cast<LPARAM>("BAN")), 2);
  EXPECT_EQ(SendMessage(List, LB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>("ban")), LB_ERR);
  // The search begins after the given index: it looks at pear in row 4, then goes round to Apple
  // in row 0.
  EXPECT_EQ(SendMessage(List, LB_FINDSTRING, 3, reinterpret_cast<LPARAM>("a")), 0) << "wraps";
  EXPECT_EQ(SendMessage(List, LB_SELECTSTRING, -1, reinterpret_cast<LPARAM>("fig")), 3);
  EXPECT_EQ(SendMessage(List, LB_GETCURSEL, 0, 0), 3);
  // The rows are Apple, zz, banana, fig, pear. Removing zz answers the 4 that are left and moves
  // the selected fig from 3 to 2.
  EXPECT_EQ(SendMessage(List, LB_DELETESTRING, 1, 0), 4);
  EXPECT_EQ(SendMessage(List, LB_GETCURSEL, 0, 0), 2) << "the selection follows its item";

  struct Bad {
    UINT Message;
    WPARAM W;
  };
  // Four items are left, so the valid rows are 0 to 3, and 4 is the first bad one. An insert at 4
  // would append, hence the 7 for LB_INSERTSTRING.
  for (Bad B : {Bad{LB_GETTEXTLEN, 9}, Bad{LB_DELETESTRING, 4}, Bad{LB_GETITEMDATA, 99},
                Bad{LB_SETCURSEL, 4}, Bad{LB_INSERTSTRING, 7}, Bad{LB_GETSEL, 5},
                Bad{LB_SETTOPINDEX, 10}}) {
    SCOPED_TRACE(B.Message);
    EXPECT_EQ(SendMessage(List, B.Message, B.W, reinterpret_cast<LPARAM>("x")), LB_ERR);
  }
  SendMessage(List, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(List, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessage(List, LB_GETCURSEL, 0, 0), LB_ERR);
}

TEST_F(ListBoxTest, KeysAndClicksChooseWithNotificationsInOrder) {
  HWND List = make(LBS_NOTIFY);
  for (const char *T : {"one", "two", "three", "four"})
    SendMessage(List, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(T));
  SetFocus(List);
  // Nothing is selected yet, so the first press chooses row 0 and the second row 1.
  ui::pressKey(VK_DOWN);
  ui::pressKey(VK_DOWN);
  EXPECT_EQ(SendMessage(List, LB_GETCURSEL, 0, 0), 1);
  ui::typeText("f");
  EXPECT_EQ(SendMessage(List, LB_GETCURSEL, 0, 0), 3);
  RECT Item{};
  SendMessage(List, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&Item));
  ui::doubleClick(List, {Item.left + 5, Item.top + 2});
  EXPECT_EQ(SendMessage(List, LB_GETCURSEL, 0, 0), 2);
  // setfocus, a change per move, the letter's change, the click's, a double click.
  const std::vector<std::string> Expected = {"4", "1", "1", "1", "1", "2"};
  // The codes are LBN_SETFOCUS (4), LBN_SELCHANGE (1) and LBN_DBLCLK (2).
  EXPECT_EQ(Notes, Expected);
}

TEST_F(ListBoxTest, MultipleAndExtendedSelection) {
  HWND Multi = make(LBS_MULTIPLESEL);
  HWND Extended = make(LBS_EXTENDEDSEL);
  for (HWND L : {Multi, Extended})
    for (const char *T : {"a", "b", "c", "d", "e"})
      SendMessage(L, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(T));
  EXPECT_EQ(SendMessage(Multi, LB_SETCURSEL, 1, 0), LB_ERR);
  SendMessage(Multi, LB_SETSEL, TRUE, 1);
  SendMessage(Multi, LB_SETSEL, TRUE, 3);
  EXPECT_EQ(SendMessage(Multi, LB_GETSELCOUNT, 0, 0), 2);
  int Chosen[4] = {};
  EXPECT_EQ(SendMessage(Multi, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(Chosen)), 2);
  // The chosen rows come in ascending order, 1 and then 3; the other two slots of the array are
  // not filled.
  EXPECT_EQ(Chosen[1], 3);

  SetFocus(Extended);
  ui::pressKey(VK_DOWN);                // b alone
  ui::pressKey(VK_DOWN, ui::Shift);     // b..c
  ui::pressKey(VK_DOWN, ui::Shift);     // b..d
  EXPECT_EQ(SendMessage(Extended, LB_GETSELCOUNT, 0, 0), 3);
  EXPECT_FALSE(SendMessage(Extended, LB_GETSEL, 0, 0));
  EXPECT_TRUE(SendMessage(Extended, LB_GETSEL, 3, 0));
  ui::pressKey(VK_HOME); // a alone
  EXPECT_EQ(SendMessage(Extended, LB_GETSELCOUNT, 0, 0), 1);
  // The range includes both ends: rows 2, 3 and 4 join the already chosen row 0, which makes four.
  SendMessage(Extended, LB_SELITEMRANGE, TRUE, MAKELPARAM(2, 4));
  EXPECT_EQ(SendMessage(Extended, LB_GETSELCOUNT, 0, 0), 4);
}

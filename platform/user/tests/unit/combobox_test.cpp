// "ComboBox": the three kinds, their list, field and notifications.
#include "support/fixture.h"
#include "tools/testing/ui/input.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace ui = tavisk::testing::ui;

std::vector<int> Notes;
LRESULT CALLBACK parentProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (Message == WM_COMMAND && LOWORD(Wp) == 9)
    Notes.push_back(HIWORD(Wp));
  return DefWindowProc(W, Message, Wp, Lp);
}

class ComboBoxTest : public ::testing::Test {
protected:
  HWND Parent = nullptr;
  void SetUp() override {
    tavisk::user::test::testRoot();
    WNDCLASS Class{};
    Class.lpfnWndProc = parentProc;
    Class.lpszClassName = "ComboParent";
    RegisterClass(&Class);
    Parent = CreateWindow("ComboParent", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300,
                          nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(Parent, nullptr);
    SetForegroundWindow(Parent);
    Notes.clear();
  }
  void TearDown() override { DestroyWindow(Parent); }
  HWND make(DWORD Kind) {
    HWND Combo = CreateWindow("ComboBox", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | Kind, 10, 10, 150,
                              120, Parent, reinterpret_cast<HMENU>(9), nullptr, nullptr);
    for (const char *T : {"Channel 1", "Channel 2", "Video"})
      SendMessage(Combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(T));
    return Combo;
  }
  static std::string textOf(HWND W) {
    char Text[64] = {};
    GetWindowText(W, Text, sizeof Text);
    return Text;
  }
};

} // namespace

TEST_F(ComboBoxTest, ADropDownListDropsChoosesAndCloses) {
  HWND Combo = make(CBS_DROPDOWNLIST);
  ASSERT_NE(Combo, nullptr);
  RECT Shut;
  GetWindowRect(Combo, &Shut);
  EXPECT_EQ(Shut.bottom - Shut.top, 21) << "only the field until it drops";
  EXPECT_EQ(SendMessage(Combo, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessage(Combo, CB_SETCURSEL, 1, 0), 1);
  EXPECT_EQ(textOf(Combo), "Channel 2");
  EXPECT_EQ(SendMessage(Combo, CB_SETCURSEL, 7, 0), CB_ERR);

  SetFocus(Combo);
  Notes.clear();
  ui::pressKey(VK_DOWN); // the next item, without dropping
  EXPECT_EQ(textOf(Combo), "Video");
  ui::pressKey(VK_F4);
  EXPECT_TRUE(SendMessage(Combo, CB_GETDROPPEDSTATE, 0, 0));
  RECT Dropped;
  GetWindowRect(Combo, &Dropped);
  EXPECT_EQ(Dropped.bottom - Dropped.top, 120);
  // A click on the first item of the dropped list chooses it and closes.
  RECT Item{};
  HWND List = FindWindowEx(Combo, nullptr, "ListBox", nullptr);
  ASSERT_NE(List, nullptr);
  SendMessage(List, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&Item));
  ui::click(List, {Item.left + 4, Item.top + 2});
  EXPECT_FALSE(SendMessage(Combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(textOf(Combo), "Channel 1");
  const std::vector<int> Expected = {CBN_SELCHANGE, CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP,
                                     CBN_SELCHANGE};
  EXPECT_EQ(Notes, Expected);
}

TEST_F(ComboBoxTest, AnEditableComboTypesAndFinds) {
  HWND Combo = make(CBS_DROPDOWN | CBS_AUTOHSCROLL);
  HWND Edit = FindWindowEx(Combo, nullptr, "Edit", nullptr);
  ASSERT_NE(Edit, nullptr);
  SendMessage(Combo, CB_LIMITTEXT, 6, 0);
  SetFocus(Combo);
  EXPECT_EQ(GetFocus(), Edit) << "the field takes the focus";
  ui::typeText("host:1234");
  EXPECT_EQ(textOf(Combo), "host:1");
  EXPECT_EQ(SendMessage(Combo, CB_FINDSTRING, -1, reinterpret_cast<LPARAM>("vid")), 2);
  EXPECT_EQ(SendMessage(Combo, CB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>("chan")), CB_ERR);
  EXPECT_EQ(SendMessage(Combo, CB_SELECTSTRING, -1, reinterpret_cast<LPARAM>("channel 2")), 1);
  EXPECT_EQ(textOf(Combo), "Channel 2");
  int Changes = 0;
  for (int N : Notes)
    Changes += N == CBN_EDITCHANGE;
  EXPECT_GE(Changes, 6);

  HWND Simple = make(CBS_SIMPLE);
  HWND List = FindWindowEx(Simple, nullptr, "ListBox", nullptr);
  ASSERT_NE(List, nullptr);
  EXPECT_TRUE(IsWindowVisible(List)) << "a simple combo box always shows its list";
  char Buffer[32] = {};
  EXPECT_EQ(SendMessage(Simple, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(Buffer)), 5);
  EXPECT_STREQ(Buffer, "Video");
  EXPECT_EQ(SendMessage(Simple, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(Buffer)), CB_ERR);
}

// The tab control: items, selection by program and by user (which the
// parent may refuse), the display rectangle and the classic look.
#include "property_fixture.h"

#include "tools/testing/ui/image_compare.h"
#include "tools/testing/ui/input.h"

#include <string>
#include <vector>

namespace {

namespace ui = tavisk::testing::ui;
using namespace comctl_test;

// Globals, because the window procedure is a plain function that cannot reach the fixture. SetUp
// resets both for each test.
std::vector<std::string> Heard;
bool RefuseChange = false;

LRESULT CALLBACK tabParentProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message != WM_NOTIFY)
    return DefWindowProc(Window, Message, W, L);
  const auto *Header = reinterpret_cast<const NMHDR *>(L);
  // Asked while the notification is being handled, so the log shows which tab was chosen at that
  // moment: the old one for "changing", the new one for "change".
  const int Selected = static_cast<int>(SendMessage(Header->hwndFrom, TCM_GETCURSEL, 0, 0));
  switch (Header->code) {
  case TCN_SELCHANGING:
    Heard.push_back("changing@" + std::to_string(Selected));
    // A nonzero answer keeps the old tab.
    return RefuseChange;
  case TCN_SELCHANGE:
    Heard.push_back("change@" + std::to_string(Selected));
    return 0;
  case TCN_KEYDOWN:
    Heard.push_back("key");
    return 0;
  case NM_CLICK:
    Heard.push_back("click");
    return 0;
  default:
    return 0;
  }
}

class TabControlTest : public PropertyFixture {
protected:
  HWND Parent = nullptr, Tab = nullptr;
  void SetUp() override {
    PropertyFixture::SetUp();
    WNDCLASS Class{};
    Class.lpfnWndProc = tabParentProc;
    Class.lpszClassName = "TabParent";
    Class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    RegisterClass(&Class);
    Parent = CreateWindow("TabParent", "Tabs", WS_POPUP | WS_VISIBLE, 50, 50, 300, 160, nullptr, nullptr,
                          nullptr, nullptr);
    Tab = CreateWindowEx(0, WC_TABCONTROL, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | TCS_FOCUSONBUTTONDOWN, 10,
                         10, 280, 140, Parent, reinterpret_cast<HMENU>(77), nullptr, nullptr);
    ASSERT_NE(Tab, nullptr) << GetLastError();
    SendMessage(Tab, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    for (const char *Text : {"General", "Recording", "Network"})
      insert(Text, static_cast<int>(SendMessage(Tab, TCM_GETITEMCOUNT, 0, 0)));
    // Cleared last, so that a test sees only what it causes itself.
    Heard.clear();
    RefuseChange = false;
  }
  void TearDown() override {
    // The tab control is a child of this window and goes with it.
    DestroyWindow(Parent);
    PropertyFixture::TearDown();
  }
  int insert(const char *Text, int At, LPARAM Param = 0) {
    TCITEM Item{};
    Item.mask = TCIF_TEXT | TCIF_PARAM;
    // TCITEM has one text pointer for reading and writing, hence the cast; an insert only reads
    // from it.
    Item.pszText = const_cast<char *>(Text);
    Item.lParam = Param;
    return static_cast<int>(SendMessage(Tab, TCM_INSERTITEM, At, reinterpret_cast<LPARAM>(&Item)));
  }
  std::string textOf(int Index) {
    char Text[32] = "?";
    TCITEM Item{};
    Item.mask = TCIF_TEXT;
    Item.pszText = Text;
    Item.cchTextMax = sizeof Text;
    return SendMessage(Tab, TCM_GETITEM, Index, reinterpret_cast<LPARAM>(&Item)) ? Text : "<none>";
  }
  POINT centreOf(int Index) {
    RECT R{};
    SendMessage(Tab, TCM_GETITEMRECT, Index, reinterpret_cast<LPARAM>(&R));
    return POINT{(R.left + R.right) / 2, (R.top + R.bottom) / 2};
  }
};

} // namespace

TEST_F(TabControlTest, ItemsAreInsertedReadAndRemovedByIndex) {
  EXPECT_EQ(SendMessage(Tab, TCM_GETCURSEL, 0, 0), 0) << "the first tab is chosen at first";
  EXPECT_EQ(insert("First", 0, 42), 0);
  // Four tabs are there by now, so index 99 is brought down to 4.
  EXPECT_EQ(insert("Last", 99), 4) << "past the end appends";
  EXPECT_EQ(insert("Nowhere", -1), -1);
  // "General" was chosen at 0 and moved to 1 when "First" went in before it.
  EXPECT_EQ(SendMessage(Tab, TCM_GETCURSEL, 0, 0), 1) << "the selection moves with its item";
  EXPECT_EQ(textOf(0), "First");
  EXPECT_EQ(textOf(4), "Last");

  TCITEM Item{};
  Item.mask = TCIF_PARAM | TCIF_IMAGE;
  ASSERT_TRUE(SendMessage(Tab, TCM_GETITEM, 0, reinterpret_cast<LPARAM>(&Item)));
  EXPECT_EQ(Item.lParam, 42);
  // -1 means that the tab has no image, as insert never gives one.
  EXPECT_EQ(Item.iImage, -1);
  // With only the image in the mask, the item's text and parameter are left out of the change.
  Item.mask = TCIF_IMAGE;
  Item.iImage = 3;
  EXPECT_TRUE(SendMessage(Tab, TCM_SETITEM, 0, reinterpret_cast<LPARAM>(&Item)));

  // Indices out of range change nothing.
  for (WPARAM Bad : {WPARAM(5), WPARAM(-1), WPARAM(1000)}) {
    SCOPED_TRACE(static_cast<long long>(Bad));
    // Five tabs have indices 0 to 4, so 5 is the first bad one. -1 as a WPARAM is the largest
    // unsigned value.
    EXPECT_EQ(textOf(static_cast<int>(Bad)), "<none>");
    EXPECT_FALSE(SendMessage(Tab, TCM_SETITEM, Bad, reinterpret_cast<LPARAM>(&Item)));
    EXPECT_FALSE(SendMessage(Tab, TCM_DELETEITEM, Bad, 0));
    EXPECT_EQ(SendMessage(Tab, TCM_SETCURSEL, Bad, 0), -1);
    RECT R{};
    EXPECT_FALSE(SendMessage(Tab, TCM_GETITEMRECT, Bad, reinterpret_cast<LPARAM>(&R)));
  }
  EXPECT_EQ(SendMessage(Tab, TCM_GETITEMCOUNT, 0, 0), 5);
  EXPECT_EQ(SendMessage(Tab, TCM_GETCURSEL, 0, 0), 1);

  EXPECT_EQ(SendMessage(Tab, TCM_SETCURSEL, 3, 0), 1) << "the old selection comes back";
  // Removing a tab before the chosen one moves the selection from 3 to 2, still on the same tab.
  EXPECT_TRUE(SendMessage(Tab, TCM_DELETEITEM, 0, 0));
  EXPECT_EQ(SendMessage(Tab, TCM_GETCURSEL, 0, 0), 2);
  // This is the chosen tab itself. No neighbour takes over, and the selection becomes -1.
  EXPECT_TRUE(SendMessage(Tab, TCM_DELETEITEM, 2, 0));
  EXPECT_EQ(SendMessage(Tab, TCM_GETCURSEL, 0, 0), -1) << "its selected item gone";
  EXPECT_TRUE(SendMessage(Tab, TCM_DELETEALLITEMS, 0, 0));
  EXPECT_EQ(SendMessage(Tab, TCM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_TRUE(Heard.empty()) << "the program's changes notify no one";
}

TEST_F(TabControlTest, TabsSitSideBySideAndTheDisplayAreaRoundTrips) {
  RECT First{}, Second{};
  SendMessage(Tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&First));
  SendMessage(Tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&Second));
  EXPECT_EQ(First.right, Second.left);
  EXPECT_EQ(First.top, Second.top);
  EXPECT_GT(First.right - First.left, 40);

  RECT Client;
  GetClientRect(Tab, &Client);
  RECT Display = Client;
  // FALSE turns the control's rectangle into the area left for a page, and TRUE does the reverse.
  // Using both in turn must give back the starting rectangle exactly.
  SendMessage(Tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&Display));
  EXPECT_GE(Display.top, First.bottom) << "the pages start below the tabs";
  EXPECT_GT(Display.left, Client.left);
  EXPECT_LT(Display.right, Client.right);
  SendMessage(Tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&Display));
  EXPECT_TRUE(EqualRect(&Display, &Client));

  TCHITTESTINFO Hit{centreOf(1), 0};
  EXPECT_EQ(SendMessage(Tab, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&Hit)), 1);
  EXPECT_EQ(Hit.flags, static_cast<UINT>(TCHT_ONITEMLABEL));
  // Inside the 280 by 140 control, but down in the page area and away from the tabs.
  Hit.pt = POINT{270, 100};
  EXPECT_EQ(SendMessage(Tab, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&Hit)), -1);
  EXPECT_EQ(Hit.flags, static_cast<UINT>(TCHT_NOWHERE));
}

TEST_F(TabControlTest, UserChangesNotifyAndTheParentMayRefuse) {
  ASSERT_TRUE(ui::click(Tab, centreOf(2)));
  EXPECT_EQ(SendMessage(Tab, TCM_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(GetFocus(), Tab) << "TCS_FOCUSONBUTTONDOWN";
  // The parent is asked while tab 0 is still chosen and told once tab 2 is; the click itself is
  // reported last.
  EXPECT_EQ(Heard, (std::vector<std::string>{"changing@0", "change@2", "click"}));

  Heard.clear();
  RefuseChange = true;
  ASSERT_TRUE(ui::click(Tab, centreOf(0)));
  EXPECT_EQ(SendMessage(Tab, TCM_GETCURSEL, 0, 0), 2) << "refused";
  // After a refusal there is no "change" entry, but the click is still reported.
  EXPECT_EQ(Heard, (std::vector<std::string>{"changing@2", "click"}));

  Heard.clear();
  RefuseChange = false;
  // The keys go to the window with the focus, which the clicks above gave to the tab control.
  ui::pressKey(VK_LEFT);
  ui::pressKey(VK_HOME);
  ui::pressKey(VK_LEFT); // already first: nothing to change
  EXPECT_EQ(SendMessage(Tab, TCM_GETCURSEL, 0, 0), 0);
  // Each key is reported before it acts. Left goes from 2 to 1, Home from 1 to 0, and the last
  // Left has nowhere to go, so its "key" stands alone.
  EXPECT_EQ(Heard, (std::vector<std::string>{"key", "changing@2", "change@1", "key", "changing@1",
                                             "change@0", "key"}));
}

TEST_F(TabControlTest, RendersAsItsGolden) {
  // The middle tab is chosen so that the picture shows a selected tab with a neighbour on each
  // side.
  SendMessage(Tab, TCM_SETCURSEL, 1, 0);
  std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Parent);
  ASSERT_TRUE(Shot);
  EXPECT_TRUE(ui::matchesGolden(*Shot, COMCTL_GOLDEN_DIR "/tab_control.png", {8, 40}));
}

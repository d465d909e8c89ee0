// The status bar: its place along the parent, parts and their texts, and
// simple mode (the one text a menu prompt shows in).
#include "bars_fixture.h"

namespace {

using tavisk::comctl::test::BarsTest;

class StatusBarTest : public BarsTest {
protected:
  void SetUp() override {
    BarsTest::SetUp();
    // No position or size is given, since the bar works out both from its parent.
    Bar = CreateStatusWindow(WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, "Ready", Parent, 300);
    ASSERT_NE(Bar, nullptr);
  }
  RECT inParent() {
    RECT R{};
    GetWindowRect(Bar, &R);
    // GetWindowRect answers in screen coordinates. A null source window means the screen, and the
    // count of 2 converts both corners of the rectangle.
    MapWindowPoints(nullptr, Parent, reinterpret_cast<POINT *>(&R), 2);
    return R;
  }
  std::string text(WPARAM Part) {
    // SB_GETTEXT is given no buffer size, so a text read here must fit in 128 characters with its
    // end mark.
    char Text[128] = "";
    SendMessage(Bar, SB_GETTEXT, Part, reinterpret_cast<LPARAM>(Text));
    return Text;
  }
  HWND Bar = nullptr;
};

TEST_F(StatusBarTest, ItLiesAlongTheBottomOfItsParentAndFollowsItsSize) {
  RECT Area{};
  GetClientRect(Parent, &Area);
  RECT R = inParent();
  EXPECT_EQ(R.left, 0);
  EXPECT_EQ(R.right, Area.right);
  EXPECT_EQ(R.bottom, Area.bottom);
  EXPECT_GT(R.bottom - R.top, 12);
  EXPECT_EQ(text(0), "Ready");

  MoveWindow(Parent, 10, 10, 600, 400, TRUE);
  GetClientRect(Parent, &Area);
  // Resizing the parent does not reach the bar by itself here; it moves when it is sent WM_SIZE.
  SendMessage(Bar, WM_SIZE, SIZE_RESTORED, MAKELPARAM(Area.right, Area.bottom)); // as parents forward it
  R = inParent();
  EXPECT_EQ(R.right, Area.right);
  EXPECT_EQ(R.bottom, Area.bottom);

  SendMessage(Bar, SB_SETMINHEIGHT, 40, 0);
  // The new least height is checked after another WM_SIZE. This one carries no size, as the bar
  // measures its parent.
  SendMessage(Bar, WM_SIZE, 0, 0);
  R = inParent();
  // 40 for the text, 2 above and 2 below it, and 2 more make 46.
  EXPECT_EQ(R.bottom - R.top, 40 + 2 * 2 + 2) << "the least height of the text area and its borders";
  // Starts at -1 so that a border left unfilled would show. Element 1 is the vertical border.
  int Borders[3] = {-1, -1, -1};
  EXPECT_TRUE(SendMessage(Bar, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(Borders)));
  EXPECT_EQ(Borders[1], 2);
}

TEST_F(StatusBarTest, PartsKeepTheirTextsAndKinds) {
  // Each number is a part's right edge, not its width, and -1 runs the last part to the end of the
  // bar.
  const int Rights[] = {100, 200, -1};
  ASSERT_TRUE(SendMessage(Bar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(Rights)));
  EXPECT_FALSE(SendMessage(Bar, SB_SETPARTS, 0, reinterpret_cast<LPARAM>(Rights)));
  // A status bar has at most 256 parts, so 300 is refused just as 0 is, and the three set above
  // remain.
  EXPECT_FALSE(SendMessage(Bar, SB_SETPARTS, 300, reinterpret_cast<LPARAM>(Rights)));
  // The low byte picks the part and the bits above it say how it is drawn.
  EXPECT_TRUE(SendMessage(Bar, SB_SETTEXT, 1 | SBT_POPOUT, reinterpret_cast<LPARAM>("Channel 5")));
  // Tabs split the text into left, centred and right-aligned pieces.
  EXPECT_TRUE(SendMessage(Bar, SB_SETTEXT, 2 | SBT_NOBORDERS, reinterpret_cast<LPARAM>("left\tmiddle\tright")));
  EXPECT_FALSE(SendMessage(Bar, SB_SETTEXT, 3, reinterpret_cast<LPARAM>("no such part")));
  // The low word is the length, 9 for "Channel 5", and the high word is the drawing kind.
  EXPECT_EQ(SendMessage(Bar, SB_GETTEXTLENGTH, 1, 0), MAKELONG(9, SBT_POPOUT));
  EXPECT_EQ(text(1), "Channel 5");
  EXPECT_EQ(text(0), "Ready") << "the first part keeps the window's text";
  int Back[4] = {};
  // There is room for four edges, but the answer is the true count of parts.
  EXPECT_EQ(SendMessage(Bar, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(Back)), 3);
  EXPECT_EQ(Back[1], 200);
  EXPECT_EQ(Back[2], -1);
  RECT Part{};
  ASSERT_TRUE(SendMessage(Bar, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&Part)));
  // The first part ends at 100 and a gap of 2 follows, so the second begins at 102.
  EXPECT_EQ(Part.left, 102);
  EXPECT_EQ(Part.right, 200);
  ASSERT_TRUE(SendMessage(Bar, SB_GETRECT, 2, reinterpret_cast<LPARAM>(&Part)));
  RECT Client{};
  GetClientRect(Bar, &Client);
  EXPECT_LT(Part.right, Client.right) << "the size grip keeps its corner";
  EXPECT_FALSE(SendMessage(Bar, SB_GETRECT, 3, reinterpret_cast<LPARAM>(&Part)));
}

TEST_F(StatusBarTest, SimpleModeShowsOneTextAndGivesThePartsBack) {
  const int Rights[] = {100, -1};
  SendMessage(Bar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(Rights));
  SendMessage(Bar, SB_SETTEXT, 1, reinterpret_cast<LPARAM>("Recording"));
  SendMessage(Bar, SB_SIMPLE, TRUE, 0);
  EXPECT_TRUE(SendMessage(Bar, SB_ISSIMPLE, 0, 0));
  // SB_SIMPLEID names a text kept apart from the parts, so "Recording" in part 1 survives and is
  // read again at the end.
  EXPECT_TRUE(SendMessage(Bar, SB_SETTEXT, SB_SIMPLEID, reinterpret_cast<LPARAM>("Opens a recording")));
  EXPECT_EQ(text(SB_SIMPLEID), "Opens a recording");
  RECT Simple{}, Client{};
  // In simple mode part 0 stands for the whole bar, although the first part's edge was set to 100.
  ASSERT_TRUE(SendMessage(Bar, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&Simple)));
  GetClientRect(Bar, &Client);
  EXPECT_EQ(Simple.right, Client.right) << "one text across";
  SendMessage(Bar, SB_SIMPLE, FALSE, 0);
  EXPECT_FALSE(SendMessage(Bar, SB_ISSIMPLE, 0, 0));
  EXPECT_EQ(text(1), "Recording");
}

} // namespace

// Scroll bars: a window's own bars in its frame, the "ScrollBar" control,
// the codes that clicks, drags and keys send, and the list box's bars.
#include "support/fixture.h"
#include "tools/testing/ui/image_compare.h"
#include "tools/testing/ui/input.h"

#include "platform/gdi/gdi.h"
#include "platform/user/render.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace ui = tavisk::testing::ui;

// Creates a top-level window whose procedure records each scroll message it gets, then drives
// scroll bars through API calls and simulated input and checks positions, style bits and the
// recorded codes. The procedure appends to the shared list Heard; the fixture empties that list
// after start-up, and codes() empties it as it reads, so a check sees just what came since the
// last one. The owner never answers a code by moving the bar, so positions stay where the test put
// them. The list box test needs no recording, as that control scrolls itself, and the last test
// compares a rendering with a stored image.
struct Scrolled {
  UINT Message;
  WORD Code;
  int TrackPos; // SIF_TRACKPOS read while the code is handled
  // Null when the window's own bar sent the message, since lParam carries a handle only for a
  // control.
  HWND Control;
};
std::vector<Scrolled> Heard;

LRESULT CALLBACK ownerProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message == WM_VSCROLL || Message == WM_HSCROLL) {
    HWND Control = reinterpret_cast<HWND>(L);
    SCROLLINFO Info{sizeof Info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
    // A control holds a single bar, read with SB_CTL; for a bar in the frame the message tells
    // which of the two to ask. The read must happen here, while the code is being handled, because
    // the track position follows the drag and is not kept for later.
    GetScrollInfo(Control ? Control : Window, Control ? SB_CTL : (Message == WM_VSCROLL ? SB_VERT : SB_HORZ),
                  &Info);
    Heard.push_back({Message, LOWORD(W), Info.nTrackPos, Control});
    return 0;
  }
  return DefWindowProc(Window, Message, W, L);
}

class ScrollTest : public ::testing::Test {
protected:
  HWND Window = nullptr;
  void SetUp() override {
    tavisk::user::test::testRoot();
    WNDCLASS Class{};
    Class.lpfnWndProc = ownerProc;
    Class.lpszClassName = "ScrollOwner";
    Class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    // The result is not checked: from the second test on the class already exists, and
    // CreateWindow uses the first registration.
    RegisterClass(&Class);
    Window = CreateWindow("ScrollOwner", "Scrolling", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 30, 300,
                          220, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(Window, nullptr);
    SetForegroundWindow(Window);
    // Messages queued by creation and activation are handled before Heard is emptied, so none of
    // them can show up in a test's codes.
    ui::pumpMessages();
    Heard.clear();
  }
  void TearDown() override { DestroyWindow(Window); }
  // Reading also empties Heard, so a second call straight after gives an empty list.
  std::vector<WORD> codes() {
    std::vector<WORD> Out;
    for (const Scrolled &S : Heard)
      Out.push_back(S.Code);
    Heard.clear();
    return Out;
  }
};

SCROLLINFO info(int Min, int Max, UINT Page, int Pos, UINT Extra = 0) {
  return SCROLLINFO{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS | Extra, Min, Max, Page, Pos, 0};
}

} // namespace

TEST_F(ScrollTest, AWindowsBarsShowWhileThereIsSomethingToScroll) {
  RECT Before;
  GetClientRect(Window, &Before);
  // Position 200 lies past the end. The last reachable one is 99 - 10 + 1 = 90, where a page of 10
  // covers 90 to 99.
  SCROLLINFO Set = info(0, 99, 10, 200);
  EXPECT_EQ(SetScrollInfo(Window, SB_VERT, &Set, TRUE), 90) << "kept to max - page + 1";
  // The window was created without WS_VSCROLL; setting a range larger than the page adds the
  // style.
  EXPECT_TRUE(GetWindowLong(Window, GWL_STYLE) & WS_VSCROLL);
  RECT With;
  GetClientRect(Window, &With);
  EXPECT_EQ(With.right, Before.right - 16) << "the bar takes its column from the client area";

  SCROLLINFO Got{sizeof Got, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(Window, SB_VERT, &Got));
  EXPECT_EQ(Got.nMin, 0);
  EXPECT_EQ(Got.nMax, 99);
  EXPECT_EQ(Got.nPage, 10u);
  EXPECT_EQ(Got.nPos, 90);
  // The return value is the position before the call, 90, while -5 is raised to the minimum, 0.
  EXPECT_EQ(SetScrollPos(Window, SB_VERT, -5, TRUE), 90);
  EXPECT_EQ(GetScrollPos(Window, SB_VERT), 0);
  int Min = -1, Max = -1;
  EXPECT_TRUE(GetScrollRange(Window, SB_VERT, &Min, &Max));
  EXPECT_EQ(Max, 99);

  // A page as large as the range leaves nothing to scroll: hidden, or kept
  // disabled when asked.
  SCROLLINFO Whole = info(0, 9, 10, 0);
  SetScrollInfo(Window, SB_VERT, &Whole, TRUE);
  EXPECT_FALSE(GetWindowLong(Window, GWL_STYLE) & WS_VSCROLL);
  GetClientRect(Window, &With);
  EXPECT_EQ(With.right, Before.right);
  Whole.fMask |= SIF_DISABLENOSCROLL;
  SetScrollInfo(Window, SB_VERT, &Whole, TRUE);
  EXPECT_TRUE(GetWindowLong(Window, GWL_STYLE) & WS_VSCROLL);

  EXPECT_TRUE(ShowScrollBar(Window, SB_HORZ, TRUE));
  EXPECT_TRUE(GetWindowLong(Window, GWL_STYLE) & WS_HSCROLL);
  EXPECT_TRUE(EnableScrollBar(Window, SB_HORZ, ESB_DISABLE_LEFT));
  EXPECT_FALSE(EnableScrollBar(Window, SB_HORZ, ESB_DISABLE_LEFT)) << "nothing changed";
  // SB_BOTH also hides the vertical bar, which was still shown in its disabled form from the step
  // above.
  EXPECT_TRUE(ShowScrollBar(Window, SB_BOTH, FALSE));
  EXPECT_FALSE(GetWindowLong(Window, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL));

  // 7 names no bar. A bad bar and a bad window handle both fail, but each with its own error code.
  EXPECT_FALSE(GetScrollInfo(Window, 7, &Got));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(GetScrollInfo(reinterpret_cast<HWND>(0x4321), SB_VERT, &Got));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(ScrollTest, ClicksAndDragsOnAWindowsBarSendTheirCodes) {
  SCROLLINFO Set = info(0, 99, 10, 0);
  SetScrollInfo(Window, SB_VERT, &Set, TRUE);
  RECT Client;
  // The client area has to be measured after the bar appears. Measured before, its right edge
  // would be 16 pixels further right, and X would land beyond the bar.
  GetClientRect(Window, &Client);
  // The bar is just right of the client area: arrows of 16 pixels at its
  // ends, the thumb at the top of the track below the upper arrow.
  const LONG X = Client.right + 8;
  const struct {
    const char *What;
    POINT At;
    WORD Code;
  } Clicks[] = {
      {"up arrow", {X, 5}, SB_LINEUP},
      {"down arrow", {X, Client.bottom - 5}, SB_LINEDOWN},
      {"track below the thumb", {X, Client.bottom / 2}, SB_PAGEDOWN},
  };
  // The owner ignores the codes, so the position stays 0 and the thumb stays at the top for each
  // click. That is why the middle of the track counts as below the thumb.
  for (const auto &C : Clicks) {
    SCOPED_TRACE(C.What);
    ASSERT_TRUE(ui::click(Window, C.At));
    EXPECT_EQ(codes(), (std::vector<WORD>{C.Code, SB_ENDSCROLL}));
  }
  // Position 45 is half of the reachable 0 to 90, which puts the thumb mid-track. A click at y =
  // 20, just under the upper arrow, is then above the thumb and pages up.
  SetScrollPos(Window, SB_VERT, 45, TRUE);
  ASSERT_TRUE(ui::click(Window, POINT{X, 20}));
  EXPECT_EQ(codes(), (std::vector<WORD>{SB_PAGEUP, SB_ENDSCROLL}));

  // Dragging the thumb from the top to the bottom of its track.
  SetScrollPos(Window, SB_VERT, 0, TRUE);
  // At position 0 the thumb starts right below the arrow, so y = 20 now grabs it. The drag ends 40
  // pixels below the client area, which must give the last position and nothing beyond it.
  ASSERT_TRUE(ui::drag(Window, POINT{X, 20}, POINT{X, Client.bottom + 40}, 4));
  // At least one SB_THUMBTRACK, then SB_THUMBPOSITION and SB_ENDSCROLL. The number of track codes
  // is left open.
  ASSERT_GE(Heard.size(), 3u);
  EXPECT_EQ(Heard.front().Code, SB_THUMBTRACK);
  EXPECT_EQ(Heard[Heard.size() - 2].Code, SB_THUMBPOSITION);
  EXPECT_EQ(Heard[Heard.size() - 2].TrackPos, 90) << "dragged to the end";
  EXPECT_EQ(Heard.back().Code, SB_ENDSCROLL);
  EXPECT_EQ(GetScrollPos(Window, SB_VERT), 0) << "the owner moves the position itself";
  // A bar that kept the capture after the button went up would go on taking the mouse from other
  // windows.
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ScrollTest, TheScrollBarControlTellsItsParent) {
  HWND Bar = CreateWindow("ScrollBar", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | SBS_HORZ, 10, 10, 200,
                          16, Window, reinterpret_cast<HMENU>(7), nullptr, nullptr);
  ASSERT_NE(Bar, nullptr);
  SCROLLINFO Set = info(0, 20, 5, 3);
  EXPECT_EQ(SetScrollInfo(Bar, SB_CTL, &Set, TRUE), 3);
  EXPECT_EQ(SendMessage(Bar, SBM_GETPOS, 0, 0), 3);
  // Returns the old position, 3, and lowers 99 to 20 - 5 + 1 = 16.
  EXPECT_EQ(SetScrollPos(Bar, SB_CTL, 99, TRUE), 3);
  EXPECT_EQ(GetScrollPos(Bar, SB_CTL), 16);
  // The page of 5 survives the new range, so the last position becomes 10 - 5 + 1 = 6 and the
  // stored 16 is pulled down to it.
  EXPECT_TRUE(SetScrollRange(Bar, SB_CTL, 0, 10, TRUE));
  EXPECT_EQ(GetScrollPos(Bar, SB_CTL), 6) << "kept in the new range";

  // x = 195 of a width of 200 falls on the right arrow. The two messages expected are the line
  // code and SB_ENDSCROLL.
  ASSERT_TRUE(ui::click(Bar, POINT{195, 8}));
  ASSERT_EQ(Heard.size(), 2u);
  EXPECT_EQ(Heard[0].Message, static_cast<UINT>(WM_HSCROLL));
  EXPECT_EQ(Heard[0].Code, SB_LINERIGHT);
  EXPECT_EQ(Heard[0].Control, Bar);
  Heard.clear();

  EXPECT_EQ(GetFocus(), Bar) << "a tab stop takes the focus on a click";
  const struct {
    WORD Key, Code;
  } Keys[] = {{VK_LEFT, SB_LINELEFT}, {VK_NEXT, SB_PAGERIGHT}, {VK_HOME, SB_LEFT}, {VK_END, SB_RIGHT}};
  // The keys reach the bar only because the click above gave it the focus.
  for (const auto &K : Keys) {
    ASSERT_TRUE(ui::pressKey(K.Key));
    EXPECT_EQ(codes(), (std::vector<WORD>{K.Code, SB_ENDSCROLL})) << K.Key;
  }
  EXPECT_TRUE(EnableScrollBar(Bar, SB_CTL, ESB_DISABLE_BOTH));
  // The last codes() call left Heard empty, so anything found in it now would come from this
  // click.
  ASSERT_TRUE(ui::click(Bar, POINT{195, 8}));
  EXPECT_TRUE(Heard.empty()) << "a disabled bar takes no clicks";
}

TEST_F(ScrollTest, AListBoxScrollsItsRowsAndItsExtent) {
  HWND List = CreateWindow("ListBox", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | WS_BORDER,
                           10, 10, 150, 120, Window, reinterpret_cast<HMENU>(9), nullptr, nullptr);
  ASSERT_NE(List, nullptr);
  for (int I = 0; I < 3; ++I)
    SendMessage(List, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("item " + std::to_string(I)).c_str()));
  EXPECT_FALSE(GetWindowLong(List, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL)) << "all shown, all fits";
  for (int I = 3; I < 30; ++I)
    SendMessage(List, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("item " + std::to_string(I)).c_str()));
  SendMessage(List, LB_SETHORIZONTALEXTENT, 400, 0);
  const LONG Style = GetWindowLong(List, GWL_STYLE);
  EXPECT_TRUE(Style & WS_VSCROLL);
  EXPECT_TRUE(Style & WS_HSCROLL) << "the extent is wider than the list";

  RECT Client;
  GetClientRect(List, &Client);
  // Measured once both bars are shown, so Client is what they leave over. The division drops a row
  // that is only partly visible.
  const int Rows = Client.bottom / static_cast<int>(SendMessage(List, LB_GETITEMHEIGHT, 0, 0));
  SCROLLINFO Got{sizeof Got, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(List, SB_VERT, &Got));
  // Thirty rows are numbered 0 to 29. With a page of Rows, the last top index is 29 - Rows + 1 =
  // 30 - Rows, the value expected after SB_BOTTOM.
  EXPECT_EQ(Got.nMax, 29);
  EXPECT_EQ(Got.nPage, static_cast<UINT>(Rows));

  SendMessage(List, WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(SendMessage(List, LB_GETTOPINDEX, 0, 0), Rows);
  EXPECT_EQ(GetScrollPos(List, SB_VERT), Rows);
  SendMessage(List, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(SendMessage(List, LB_GETTOPINDEX, 0, 0), 30 - Rows);
  // The down arrow at the bottom of the bar: nothing further to go.
  ASSERT_TRUE(ui::click(List, POINT{Client.right + 8, Client.bottom - 6}));
  EXPECT_EQ(SendMessage(List, LB_GETTOPINDEX, 0, 0), 30 - Rows);
  ASSERT_TRUE(ui::click(List, POINT{Client.right + 8, 5}));
  EXPECT_EQ(SendMessage(List, LB_GETTOPINDEX, 0, 0), 30 - Rows - 1) << "the up arrow";

  SendMessage(List, WM_HSCROLL, SB_PAGERIGHT, 0);
  // A page sideways is the client width. The list is 150 wide, so one page from 0 stays well short
  // of the end of a 400 pixel extent.
  EXPECT_EQ(GetScrollPos(List, SB_HORZ), Client.right);
  SendMessage(List, LB_SETHORIZONTALEXTENT, 0, 0);
  EXPECT_FALSE(GetWindowLong(List, GWL_STYLE) & WS_HSCROLL);
}

TEST_F(ScrollTest, BarsRenderAsTheirGolden) {
  // One picture covers three states: a thumb for 25 of 100 units, a bar kept though its page
  // covers the whole range, and a control with no page size at its midpoint.
  SCROLLINFO Vertical = info(0, 99, 25, 30);
  SetScrollInfo(Window, SB_VERT, &Vertical, TRUE);
  SCROLLINFO Horizontal = info(0, 9, 10, 0, SIF_DISABLENOSCROLL);
  SetScrollInfo(Window, SB_HORZ, &Horizontal, TRUE);
  HWND Bar = CreateWindow("ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_HORZ, 10, 10, 180, 16, Window,
                          reinterpret_cast<HMENU>(7), nullptr, nullptr);
  SCROLLINFO Control = info(0, 100, 0, 50);
  SetScrollInfo(Bar, SB_CTL, &Control, TRUE);
  std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Window);
  ASSERT_TRUE(Shot);
  EXPECT_TRUE(ui::matchesGolden(*Shot, USER_GOLDEN_DIR "/scroll_bars.png", {8, 40}));
}

// Window geometry: frames and client areas, point mapping, SetWindowPos and
// its messages, stacking with topmost windows, placement, enabling and
// finding windows by position.
#include "support/fixture.h"

#include "platform/kernel/kernel.h"
#include "tools/testing/pump.h"
#include "tools/testing/ui/input.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Filled by geometryProc in the order messages arrive. Making a window already adds entries, so
// tests clear it just before the step they check.
std::vector<std::string> Heard;
int ClampWidth = 0; // when set, WM_WINDOWPOSCHANGING caps the width to it
MINMAXINFO MaxInfo{}; // when ptMaxSize.x is set, WM_GETMINMAXINFO answers it
DWORD ChangedOn = 0;  // the thread that heard the last WM_WINDOWPOSCHANGED

// The two position messages are recorded and still passed to DefWindowProc. That matters for
// WM_WINDOWPOSCHANGED, since its default handling is what sends WM_MOVE and WM_SIZE.
LRESULT CALLBACK geometryProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  switch (Message) {
  case WM_WINDOWPOSCHANGING: {
    Heard.push_back("changing");
    auto *Pos = reinterpret_cast<WINDOWPOS *>(Lp);
    // Written into the caller's structure, so the smaller width is the one that takes effect. A
    // ClampWidth of 0 leaves the position alone.
    if (ClampWidth && Pos->cx > ClampWidth)
      Pos->cx = ClampWidth;
    break;
  }
  case WM_WINDOWPOSCHANGED:
    Heard.push_back("changed");
    ChangedOn = GetCurrentThreadId();
    break;
  case WM_MOVE:
    // Read as signed values, since windows may lie left of or above the screen. A size has no
    // sign, so LOWORD and HIWORD do for it.
    Heard.push_back("move " + std::to_string(GET_X_LPARAM(Lp)) + "," +
                    std::to_string(GET_Y_LPARAM(Lp)));
    return 0;
  case WM_SIZE:
    Heard.push_back("size " + std::to_string(Wp) + " " + std::to_string(LOWORD(Lp)) + "x" +
                    std::to_string(HIWORD(Lp)));
    return 0;
  case WM_ENABLE:
    Heard.push_back("enable " + std::to_string(Wp));
    return 0;
  case WM_GETMINMAXINFO:
    // Without a size set by the test the defaults already in the structure stand.
    if (MaxInfo.ptMaxSize.x) {
      auto *Info = reinterpret_cast<MINMAXINFO *>(Lp);
      Info->ptMaxSize = MaxInfo.ptMaxSize;
      Info->ptMaxPosition = MaxInfo.ptMaxPosition;
    }
    return 0;
  default:
    break;
  }
  return DefWindowProc(W, Message, Wp, Lp);
}

class GeometryTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A class name can be registered only once in a process, so a second try by the next test
    // would fail the ASSERT.
    static bool Registered = false;
    if (!Registered) {
      WNDCLASS Class{};
      Class.lpfnWndProc = geometryProc;
      Class.lpszClassName = "GeometryWindow";
      ASSERT_NE(RegisterClass(&Class), 0);
      Registered = true;
    }
    // These globals are shared by the tests of this file; without the reset a clamp or maximise
    // size set by one test would change the windows of the next.
    Heard.clear();
    ClampWidth = 0;
    MaxInfo = {};
  }
  // For a child window Menu is the control id, and for a top-level one Parent is the owner.
  HWND make(DWORD Style, int X, int Y, int W, int H, HWND Parent = nullptr, DWORD ExStyle = 0,
            HMENU Menu = nullptr) {
    return CreateWindowEx(ExStyle, "GeometryWindow", "", Style, X, Y, W, H, Parent, Menu,
                          nullptr, nullptr);
  }
};

RECT rectOf(HWND W) {
  // Values no test expects, so a call that fails without writing cannot pass for a right answer.
  RECT R{-1, -1, -1, -1};
  GetWindowRect(W, &R);
  return R;
}

RECT clientOf(HWND W) {
  RECT R{-1, -1, -1, -1};
  GetClientRect(W, &R);
  return R;
}

::testing::AssertionResult sameRect(const RECT &A, const RECT &B) {
  // RECT has no comparison operator, and this way a failure prints both rectangles.
  if (A.left == B.left && A.top == B.top && A.right == B.right && A.bottom == B.bottom)
    return ::testing::AssertionSuccess();
  auto text = [](const RECT &R) {
    return "(" + std::to_string(R.left) + "," + std::to_string(R.top) + "," +
           std::to_string(R.right) + "," + std::to_string(R.bottom) + ")";
  };
  return ::testing::AssertionFailure() << text(A) << " != " << text(B);
}

TEST_F(GeometryTest, FramesTakeTheClassicSizesAndCreatedWindowsGetTheSameClientArea) {
  struct Case {
    const char *What;
    DWORD Style, ExStyle;
    bool Menu;
    RECT Insets; // what the frame adds on each side
  };
  const DWORD Fixed = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  // The top inset adds up the parts: a fixed frame of 3, a caption of 19 and a menu of 19 make 41,
  // and without the menu 22. A sizing frame of 4 gives 23. A static edge adds 1 to the sizing
  // frame, hence 5.
  const Case Cases[] = {
      {"fixed frame, caption and menu", Fixed, 0, true, {3, 41, 3, 3}},
      {"fixed frame and caption", Fixed, 0, false, {3, 22, 3, 3}},
      {"sizing frame and caption", WS_OVERLAPPEDWINDOW, 0, false, {4, 23, 4, 4}},
      {"overlapped without caption keeps a line", WS_OVERLAPPED, 0, false, {1, 1, 1, 1}},
      {"bare pop-up", WS_POPUP, 0, false, {0, 0, 0, 0}},
      {"pop-up with border", WS_POPUP | WS_BORDER, 0, false, {1, 1, 1, 1}},
      {"tool window caption", WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW, false, {3, 18, 3, 3}},
      {"modal dialog frame", WS_POPUP, WS_EX_DLGMODALFRAME, false, {3, 3, 3, 3}},
      {"pop-up with client edge", WS_POPUP, WS_EX_CLIENTEDGE, false, {2, 2, 2, 2}},
      {"sizing frame and static edge", WS_POPUP | WS_THICKFRAME, WS_EX_STATICEDGE, false, {5, 5, 5, 5}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    RECT R{100, 100, 300, 250};
    // R goes in as the wanted client area and comes out as the window around it: the first row
    // turns {100, 100, 300, 250} into {97, 59, 303, 253}.
    ASSERT_TRUE(AdjustWindowRectEx(&R, C.Style, C.Menu, C.ExStyle));
    EXPECT_TRUE(sameRect(R, RECT{100 - C.Insets.left, 100 - C.Insets.top, 300 + C.Insets.right,
                                 250 + C.Insets.bottom}));
    // A window made at the adjusted size has the client area asked for.
    HMENU Menu = C.Menu ? reinterpret_cast<HMENU>(1) : nullptr;
    HWND W = make(C.Style, R.left, R.top, R.right - R.left, R.bottom - R.top, nullptr,
                  C.ExStyle, Menu);
    ASSERT_TRUE(W);
    // Undoes the adjustment: 300 - 100 by 250 - 100, with the origin at the client area's own
    // corner.
    EXPECT_TRUE(sameRect(clientOf(W), RECT{0, 0, 200, 150}));
    DestroyWindow(W);
  }
  // The viewer's and player's fixed window: 6 x 44 around the client area.
  RECT R{0, 0, 320, 240};
  AdjustWindowRect(&R, Fixed, TRUE);
  EXPECT_EQ(R.right - R.left, 326);
  EXPECT_EQ(R.bottom - R.top, 284);
  // Scroll bars are not part of the adjustment, but take client area.
  HWND Scrolled = make(WS_POPUP | WS_VSCROLL | WS_HSCROLL, 0, 0, 100, 80);
  // Each bar takes 16 pixels: 100 - 16 = 84 and 80 - 16 = 64. The bare pop-up has no frame to
  // subtract.
  EXPECT_TRUE(sameRect(clientOf(Scrolled), RECT{0, 0, 84, 64}));
  DestroyWindow(Scrolled);
}

TEST_F(GeometryTest, ScreenMetricsAndColoursAreTheClassicOnes) {
  struct Case {
    int Index, Value;
  };
  // The last pair is an unknown index, which answers 0.
  const Case Cases[] = {{SM_CXSCREEN, 1024}, {SM_CYSCREEN, 768},  {SM_CYCAPTION, 19},
                        {SM_CYMENU, 19},     {SM_CXFIXEDFRAME, 3}, {SM_CXSIZEFRAME, 4},
                        {SM_CXEDGE, 2},      {SM_CXVSCROLL, 16},  {SM_CXICON, 32},
                        {SM_CXSMICON, 16},   {SM_CXDOUBLECLK, 4}, {-5, 0}};
  for (const Case &C : Cases)
    EXPECT_EQ(GetSystemMetrics(C.Index), C.Value) << C.Index;
  RECT Work{};
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &Work, 0));
  // The bottom 28 rows of the 768 are kept out of the work area. The maximised sizes tested
  // further down are built on these 740 rows.
  EXPECT_TRUE(sameRect(Work, RECT{0, 0, 1024, 740}));
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), 0xC0C0C0u);
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), 0xFFFFFFu);
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), 0x800000u); // 0, 0, 128 as a COLORREF
  EXPECT_EQ(GetSysColor(1000), 0u);
}

TEST_F(GeometryTest, PointsMapThroughParentsFramesAndClientAreas) {
  // A fixed-frame window with a caption at (100, 50): client at (103, 72).
  HWND Top = make(WS_OVERLAPPED | WS_CAPTION, 100, 50, 300, 200);
  // A bordered child at (10, 20) of it: client at (114, 93) on the screen.
  HWND Child = make(WS_CHILD | WS_BORDER | WS_VISIBLE, 10, 20, 100, 80, Top);
  // At (5, 6) in the child's client area and without a border, so its window and its client area
  // both start at (114 + 5, 93 + 6) = (119, 99).
  HWND Grandchild = make(WS_CHILD | WS_VISIBLE, 5, 6, 20, 20, Child);
  ASSERT_TRUE(Top && Child && Grandchild);
  struct Case {
    HWND *Window;
    POINT Screen; // where the client origin is
    RECT WindowRect;
  };
  const Case Cases[] = {{&Top, {103, 72}, {100, 50, 400, 250}},
                        {&Child, {114, 93}, {113, 92, 213, 172}},
                        {&Grandchild, {119, 99}, {119, 99, 139, 119}}};
  for (const Case &C : Cases) {
    POINT P{0, 0};
    ASSERT_TRUE(ClientToScreen(*C.Window, &P));
    EXPECT_EQ(P.x, C.Screen.x);
    EXPECT_EQ(P.y, C.Screen.y);
    // P holds the screen point just found, so mapping it back must give the origin again.
    ASSERT_TRUE(ScreenToClient(*C.Window, &P));
    EXPECT_EQ(P.x, 0);
    EXPECT_EQ(P.y, 0);
    EXPECT_TRUE(sameRect(rectOf(*C.Window), C.WindowRect));
  }
  POINT Points[2] = {{1, 2}, {3, 4}};
  // The result packs the offset added to each point, x in the low word and y in the high one: 119
  // - 103 = 16 and 99 - 72 = 27.
  int Offset = MapWindowPoints(Grandchild, Top, Points, 2);
  EXPECT_EQ(Points[0].x, 17); // 119 - 103 + 1
  EXPECT_EQ(Points[1].y, 31); // 99 - 72 + 4
  EXPECT_EQ(GET_X_LPARAM(Offset), 16);
  EXPECT_EQ(GET_Y_LPARAM(Offset), 27);
  POINT Screen{0, 0};
  MapWindowPoints(Child, HWND_DESKTOP, &Screen, 1);
  EXPECT_EQ(Screen.x, 114);
  // Moving the parent moves the children on the screen.
  ASSERT_TRUE(MoveWindow(Top, 0, 0, 300, 200, TRUE));
  // Top's client area now starts at (3, 22), so the child lies at (13, 42), its client area at
  // (14, 43) and the grandchild at (19, 49).
  EXPECT_TRUE(sameRect(rectOf(Grandchild), RECT{19, 49, 39, 69}));
  DestroyWindow(Top);
}

TEST_F(GeometryTest, SetWindowPosFlagsAndTheMessagesTheyBring) {
  struct Case {
    const char *What;
    int X, Y, Cx, Cy;
    UINT Flags;
    RECT Expected;
    // In the order heard. WM_WINDOWPOSCHANGING comes before the change, and move and size follow
    // "changed" because they are sent from its default handling.
    std::vector<std::string> Messages;
  };
  // The window starts at (10, 20), 100 x 200, a pop-up without a frame.
  const Case Cases[] = {
      {"move and size", 30, 40, 50, 60, 0, {30, 40, 80, 100},
       {"changing", "changed", "move 30,40", "size 0 50x60"}},
      {"move only", 30, 40, 50, 60, SWP_NOSIZE, {30, 40, 130, 240},
       {"changing", "changed", "move 30,40"}},
      {"size only", 30, 40, 50, 60, SWP_NOMOVE, {10, 20, 60, 80},
       {"changing", "changed", "size 0 50x60"}},
      {"neither", 30, 40, 50, 60, SWP_NOMOVE | SWP_NOSIZE, {10, 20, 110, 220},
       {"changing", "changed"}},
      {"without the changing message", 30, 40, 50, 60, SWP_NOSENDCHANGING, {30, 40, 80, 100},
       {"changed", "move 30,40", "size 0 50x60"}},
      {"a negative size is empty", 10, 20, -5, -5, SWP_NOMOVE, {10, 20, 10, 20},
       {"changing", "changed", "size 0 0x0"}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    HWND W = make(WS_POPUP, 10, 20, 100, 200);
    ASSERT_TRUE(W);
    // Making the window has already brought messages of its own.
    Heard.clear();
    // SWP_NOZORDER is added because a null InsertAfter equals HWND_TOP and would otherwise restack
    // the window.
    ASSERT_TRUE(SetWindowPos(W, nullptr, C.X, C.Y, C.Cx, C.Cy, C.Flags | SWP_NOZORDER));
    EXPECT_TRUE(sameRect(rectOf(W), C.Expected));
    EXPECT_EQ(Heard, C.Messages);
    DestroyWindow(W);
  }
  // The window may change the position it is given.
  HWND W = make(WS_POPUP, 0, 0, 10, 10);
  ClampWidth = 40;
  ASSERT_TRUE(SetWindowPos(W, nullptr, 0, 0, 90, 90, SWP_NOZORDER));
  // The width of 90 is capped to 40 in geometryProc; the height has no cap.
  EXPECT_TRUE(sameRect(rectOf(W), RECT{0, 0, 40, 90}));
  // Showing and hiding.
  ASSERT_TRUE(SetWindowPos(W, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW));
  EXPECT_TRUE(IsWindowVisible(W));
  ASSERT_TRUE(SetWindowPos(W, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW));
  EXPECT_FALSE(IsWindowVisible(W));
  DestroyWindow(W);
  // A gone window.
  SetLastError(0);
  EXPECT_FALSE(SetWindowPos(W, nullptr, 0, 0, 1, 1, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  RECT R;
  EXPECT_FALSE(GetWindowRect(W, &R));
  EXPECT_FALSE(GetClientRect(W, &R));
  POINT P{};
  EXPECT_FALSE(ClientToScreen(W, &P));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// The top-level windows (or a parent's children), top of the stacking order
// first, as letters.
std::string order(const std::vector<std::pair<HWND, char>> &Names, HWND Parent = nullptr) {
  std::string Out;
  // Windows missing from Names add no letter, so other windows on the desktop do not disturb the
  // result.
  HWND W = Parent ? GetWindow(Parent, GW_CHILD) : GetTopWindow(nullptr);
  for (; W; W = GetWindow(W, GW_HWNDNEXT))
    for (auto &[Handle, Letter] : Names)
      if (Handle == W)
        Out += Letter;
  return Out;
}

// The desktop window is the screen, and its children are the top-level
// windows in stacking order; a top-level window's parent stays none.
TEST_F(GeometryTest, TheDesktopIsTheScreenAndItsChildrenAreTheTopLevelWindows) {
  HWND Desktop = GetDesktopWindow();
  ASSERT_NE(Desktop, nullptr);
  EXPECT_TRUE(IsWindow(Desktop));
  const RECT Screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  EXPECT_GT(Screen.right, 0);
  RECT R{};
  ASSERT_TRUE(GetWindowRect(Desktop, &R));
  EXPECT_TRUE(EqualRect(&R, &Screen));
  ASSERT_TRUE(GetClientRect(Desktop, &R));
  EXPECT_TRUE(EqualRect(&R, &Screen));

  // Newest on top, the start is Owned, C, B, A. Raising A gives A, Owned, C, B, and making C
  // topmost gives C, A, Owned, B: "caob". Child belongs to B and is not among the desktop's
  // children.
  HWND A = make(WS_POPUP, 0, 0, 1, 1), B = make(WS_POPUP, 0, 0, 1, 1), C = make(WS_POPUP, 0, 0, 1, 1);
  HWND Owned = make(WS_POPUP, 0, 0, 1, 1, A);
  HWND Child = make(WS_CHILD, 0, 0, 1, 1, B);
  ASSERT_TRUE(SetWindowPos(A, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  ASSERT_TRUE(SetWindowPos(C, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  std::vector<std::pair<HWND, char>> Names = {{A, 'a'}, {B, 'b'}, {C, 'c'}, {Owned, 'o'}, {Child, 'x'}};
  EXPECT_EQ(order(Names, Desktop), "caob");
  EXPECT_EQ(order(Names, Desktop), order(Names));
  EXPECT_EQ(GetTopWindow(Desktop), GetTopWindow(nullptr));
  // The search follows the stacking order, so the topmost C is found first.
  EXPECT_EQ(FindWindowEx(Desktop, nullptr, "GeometryWindow", nullptr), C);

  // Parents and owners are what they were; only the ancestor chain ends at it.
  EXPECT_EQ(GetParent(B), nullptr);
  // For an owned pop-up GetParent answers the owner, though both are top-level windows.
  EXPECT_EQ(GetParent(Owned), A);
  EXPECT_EQ(GetParent(Child), B);
  // B has no parent by GetParent, yet the ancestor chain still ends at the desktop.
  EXPECT_EQ(GetAncestor(B, GA_PARENT), Desktop);
  EXPECT_EQ(GetWindow(Desktop, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetWindow(Desktop, GW_OWNER), nullptr);
  POINT P{5, 7};
  // The desktop's client area starts at the screen's origin, so the point does not change.
  ASSERT_TRUE(ClientToScreen(Desktop, &P));
  EXPECT_EQ(P.x, 5);
  EXPECT_EQ(P.y, 7);
}

TEST_F(GeometryTest, StackingOrderWithTopmostWindows) {
  struct Step {
    char Window;
    HWND After;
    // 0 means that After is used as it stands.
    char AfterWindow; // a window as InsertAfter, instead of After
    const char *Expected;
    bool Topmost; // the moved window's WS_EX_TOPMOST afterwards
  };
  // Each step works on the order the one before left, starting from "cba", so a row cannot be
  // moved or dropped alone.
  const Step Steps[] = {
      {'a', HWND_TOP, 0, "acb", false},
      {'c', HWND_BOTTOM, 0, "abc", false},
      {'c', HWND_TOPMOST, 0, "cab", true},
      {'a', HWND_TOP, 0, "cab", false},      // a topmost window stays above
      {'b', nullptr, 'c', "cba", true},      // below a topmost window is topmost
      {'b', nullptr, 'a', "cab", false},     // below an ordinary one is not
      {'c', HWND_NOTOPMOST, 0, "cab", false}, // first of the ordinary ones
      {'a', HWND_NOTOPMOST, 0, "cab", false}, // not topmost: no change
      {'c', nullptr, 'b', "abc", false},
  };
  HWND A = make(WS_POPUP, 0, 0, 1, 1), B = make(WS_POPUP, 0, 0, 1, 1), C = make(WS_POPUP, 0, 0, 1, 1);
  std::vector<std::pair<HWND, char>> Names = {{A, 'a'}, {B, 'b'}, {C, 'c'}};
  // The steps are worked out from this start, so the test stops if it differs.
  ASSERT_EQ(order(Names), "cba"); // newest on top
  for (const Step &S : Steps) {
    HWND Moved = S.Window == 'a' ? A : S.Window == 'b' ? B : C;
    HWND After = S.After;
    if (S.AfterWindow)
      After = S.AfterWindow == 'a' ? A : S.AfterWindow == 'b' ? B : C;
    ASSERT_TRUE(SetWindowPos(Moved, After, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_EQ(order(Names), S.Expected) << S.Window;
    // The style bit has to follow the place: a window put below a topmost one gains it, and one
    // put below an ordinary window loses it.
    EXPECT_EQ((GetWindowLong(Moved, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, S.Topmost) << S.Window;
  }
  // Children restack among their siblings only, and enumerate in that order.
  HWND Parent = make(WS_POPUP, 0, 0, 100, 100);
  HWND X = make(WS_CHILD, 0, 0, 1, 1, Parent), Y = make(WS_CHILD, 0, 0, 1, 1, Parent),
       Z = make(WS_CHILD, 0, 0, 1, 1, Parent);
  std::vector<std::pair<HWND, char>> Kids = {{X, 'x'}, {Y, 'y'}, {Z, 'z'}};
  EXPECT_EQ(order(Kids, Parent), "zyx");
  // InsertAfter names the window that will lie directly above, so Z goes from the top to just
  // under X.
  ASSERT_TRUE(SetWindowPos(Z, X, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_EQ(order(Kids, Parent), "yxz");
  ASSERT_TRUE(SetWindowPos(X, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_EQ(order(Kids, Parent), "yxz"); // a child cannot be topmost
  EXPECT_EQ(GetWindow(Y, GW_HWNDFIRST), Y);
  EXPECT_EQ(GetWindow(Y, GW_HWNDLAST), Z);
  EXPECT_EQ(GetWindow(Z, GW_HWNDPREV), X);
  DestroyWindow(Parent);
  for (HWND W : {A, B, C})
    DestroyWindow(W);
}

// Children and controls are found in the stacking order that enumeration
// shows, through every restack; a control id belongs to the direct children.
TEST_F(GeometryTest, ChildrenAndControlsAreFoundInTheEnumeratedStackingOrder) {
  HWND Parent = make(WS_POPUP, 0, 0, 100, 100);
  // Widened to pointer size before the cast, as a control id travels in the menu argument.
  auto id = [](int Id) { return reinterpret_cast<HMENU>(static_cast<intptr_t>(Id)); };
  HWND One = make(WS_CHILD, 0, 0, 1, 1, Parent, 0, id(1));
  HWND TwoOld = make(WS_CHILD, 0, 0, 1, 1, Parent, 0, id(2));
  // The same id as TwoOld on purpose: which of them GetDlgItem finds depends on the stacking
  // order.
  HWND TwoNew = make(WS_CHILD, 0, 0, 1, 1, Parent, 0, id(2));
  HWND Three = make(WS_CHILD, 0, 0, 1, 1, Parent, 0, id(3));
  HWND Grandchild = make(WS_CHILD, 0, 0, 1, 1, Three, 0, id(4));
  struct Collected {
    HWND Parent;
    std::vector<HWND> Children;
  };
  auto enumerated = [Parent] {
    Collected C{Parent, {}};
    EnumChildWindows(Parent, [](HWND W, LPARAM P) {
      auto *C = reinterpret_cast<Collected *>(P);
      // EnumChildWindows visits deeper descendants too. The check drops Grandchild, which leaves
      // the four direct children.
      if (GetParent(W) == C->Parent)
        C->Children.push_back(W);
      return TRUE;
    }, reinterpret_cast<LPARAM>(&C));
    return C.Children;
  };
  auto forward = [Parent] {
    std::vector<HWND> Out;
    // The limit of 10 ends the walk if the links should ever run in a circle; the test then fails
    // instead of hanging.
    for (HWND W = GetWindow(Parent, GW_CHILD); W && Out.size() < 10; W = GetWindow(W, GW_HWNDNEXT))
      Out.push_back(W);
    return Out;
  };
  auto backward = [Parent] {
    std::vector<HWND> Out;
    HWND Last = GetWindow(GetWindow(Parent, GW_CHILD), GW_HWNDLAST);
    // Walks from the bottom up and inserts at the front, so the result is again top first and can
    // be compared with the others directly.
    for (HWND W = Last; W && Out.size() < 10; W = GetWindow(W, GW_HWNDPREV))
      Out.insert(Out.begin(), W);
    return Out;
  };
  struct Restack {
    HWND Moved, After;
  };
  // The first step moves nothing and checks the order as created: Three, TwoNew, TwoOld, One.
  // Sending TwoNew to the bottom then makes TwoOld the upper of the pair, and the fifth step turns
  // that round again.
  const Restack Steps[] = {{nullptr, nullptr}, {TwoNew, HWND_BOTTOM}, {One, HWND_TOP},
                           {Three, TwoOld}, {TwoOld, HWND_BOTTOM}, {TwoNew, HWND_TOP}};
  for (const Restack &S : Steps) {
    if (S.Moved) {
      ASSERT_TRUE(SetWindowPos(S.Moved, S.After, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    }
    std::vector<HWND> Expected = enumerated();
    // Stops the test before the indexing below if a child is missing.
    ASSERT_EQ(Expected.size(), 4u);
    EXPECT_EQ(forward(), Expected);
    EXPECT_EQ(backward(), Expected);
    EXPECT_EQ(GetWindow(Expected[2], GW_HWNDFIRST), Expected[0]);
    // Of two controls with one id, the upper one answers.
    HWND Upper = std::find(Expected.begin(), Expected.end(), TwoOld) <
                         std::find(Expected.begin(), Expected.end(), TwoNew)
                     ? TwoOld
                     : TwoNew;
    EXPECT_EQ(GetDlgItem(Parent, 2), Upper);
  }
  EXPECT_EQ(GetDlgItem(Parent, 1), One);
  EXPECT_EQ(GetDlgItem(Three, 4), Grandchild);
  SetLastError(0);
  EXPECT_EQ(GetDlgItem(Parent, 4), nullptr); // a grandchild is not the parent's control
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CONTROL_ID_NOT_FOUND));
  // Three has no other child, so Grandchild has neither a sibling on either side nor a child.
  EXPECT_EQ(GetWindow(Grandchild, GW_CHILD), nullptr);
  EXPECT_EQ(GetWindow(Grandchild, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetWindow(Grandchild, GW_HWNDPREV), nullptr);
  EXPECT_EQ(GetAncestor(Grandchild, GA_ROOT), Parent);
  EXPECT_EQ(GetAncestor(Grandchild, GA_PARENT), Three);
  DestroyWindow(Parent);
  SetLastError(0);
  EXPECT_EQ(GetDlgItem(Parent, 1), nullptr);
  // With the parent gone the error names the window handle, not the control id as above.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(GetWindow(One, GW_HWNDNEXT), nullptr);
}

TEST_F(GeometryTest, MinimiseMaximiseAndRestoreKeepThePlacement) {
  const DWORD Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  const RECT Normal{50, 60, 350, 260};
  struct Step {
    int Command;
    bool Iconic, Zoomed;
    RECT Rect;
    const char *Size; // the WM_SIZE heard, or nullptr for none
  };
  // A minimised window is parked far off the screen as a bar of 160 x 24.
  const RECT Parked{-32000, -32000, -31840, -31976};
  // The work area of 1024 x 740 widened by the 4 pixels of the sizing frame on each side.
  const RECT Maximised{-4, -4, 1028, 744}; // the sizing frame just off the work area
  // The number after "size" is the kind: 0 restored, 1 minimised, 2 maximised. Client sizes take
  // off the frame, 300 - 8 = 292 by 200 - 27 = 173, and 1032 - 8 = 1024 by 748 - 27 = 721. The
  // rows build on each other, so restoring after the second minimise leads back to maximised.
  const Step Steps[] = {
      {SW_MINIMIZE, true, false, Parked, "size 1 0x0"},
      {SW_RESTORE, false, false, Normal, "size 0 292x173"},
      {SW_MAXIMIZE, false, true, Maximised, "size 2 1024x721"},
      {SW_MINIMIZE, true, false, Parked, "size 1 0x0"},
      {SW_RESTORE, false, true, Maximised, "size 2 1024x721"}, // back to maximised
      {SW_SHOWNORMAL, false, false, Normal, "size 0 292x173"},
      {SW_SHOW, false, false, Normal, nullptr},
  };
  HWND W = make(Style, Normal.left, Normal.top, 300, 200);
  ASSERT_TRUE(W);
  for (const Step &S : Steps) {
    SCOPED_TRACE(S.Command);
    Heard.clear();
    ShowWindow(W, S.Command);
    EXPECT_EQ(IsIconic(W), S.Iconic ? TRUE : FALSE);
    EXPECT_EQ(IsZoomed(W), S.Zoomed ? TRUE : FALSE);
    EXPECT_TRUE(sameRect(rectOf(W), S.Rect));
    // The loop checks the sizes that were heard; this flag also catches a WM_SIZE that was
    // expected and did not come.
    bool SawSize = false;
    for (const std::string &M : Heard) {
      if (M.rfind("size", 0) != 0)
        continue;
      SawSize = true;
      EXPECT_EQ(M, S.Size ? S.Size : "no size");
    }
    EXPECT_EQ(SawSize, S.Size != nullptr);
    WINDOWPLACEMENT P{};
    // The length must be filled in before the call; below, a length of 0 makes SetWindowPlacement
    // fail.
    P.length = sizeof P;
    ASSERT_TRUE(GetWindowPlacement(W, &P));
    EXPECT_TRUE(sameRect(P.rcNormalPosition, Normal)) << "the restored place is kept";
  }

  // A placement round trip: set while minimised, seen on the way back.
  ShowWindow(W, SW_MINIMIZE);
  WINDOWPLACEMENT P{};
  P.length = sizeof P;
  ASSERT_TRUE(GetWindowPlacement(W, &P));
  EXPECT_EQ(P.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
  // Changes only where the window will go when restored. It stays minimised until ShowWindow, and
  // then appears at the new place.
  P.rcNormalPosition = RECT{5, 6, 205, 106};
  P.showCmd = SW_SHOWMINIMIZED;
  ASSERT_TRUE(SetWindowPlacement(W, &P));
  EXPECT_TRUE(IsIconic(W));
  WINDOWPLACEMENT Back{};
  Back.length = sizeof Back;
  ASSERT_TRUE(GetWindowPlacement(W, &Back));
  EXPECT_TRUE(sameRect(Back.rcNormalPosition, P.rcNormalPosition));
  ShowWindow(W, SW_RESTORE);
  EXPECT_TRUE(sameRect(rectOf(W), P.rcNormalPosition));
  // A normal window goes to its new place at once.
  P.rcNormalPosition = RECT{1, 2, 101, 52};
  P.showCmd = SW_SHOWNORMAL;
  ASSERT_TRUE(SetWindowPlacement(W, &P));
  EXPECT_TRUE(sameRect(rectOf(W), P.rcNormalPosition));
  P.length = 0;
  EXPECT_FALSE(SetWindowPlacement(W, &P));

  // The window may choose where it maximises.
  MaxInfo.ptMaxSize = {400, 300};
  MaxInfo.ptMaxPosition = {10, 10};
  ShowWindow(W, SW_MAXIMIZE);
  // Taken as given, with no frame overhang added: 10 + 400 = 410 and 10 + 300 = 310.
  EXPECT_TRUE(sameRect(rectOf(W), RECT{10, 10, 410, 310}));
  DestroyWindow(W);
}

TEST_F(GeometryTest, EveryWayOfMinimisingLeavesTheCaptionBarAndEveryRestoreBringsTheWindowBack) {
  const DWORD Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  const RECT Normal{50, 60, 350, 260};
  const RECT Parked{-32000, -32000, -32000 + GetSystemMetrics(SM_CXMINIMIZED),
                    -32000 + GetSystemMetrics(SM_CYMINIMIZED)};
  // The caption points pressed further down are measured for a bar of this size.
  ASSERT_EQ(Parked.right - Parked.left, 160);
  ASSERT_EQ(Parked.bottom - Parked.top, 24);
  // A press and release of the left button on a caption part, as the
  // input router delivers them: hit test first, then the button messages.
  auto pressCaption = [](HWND W, POINT InWindow, LRESULT Expected) {
    RECT R;
    GetWindowRect(W, &R);
    // Screen coordinates are packed into 16 bits each. The parked bar still fits: -32000 + 113 =
    // -31887 lies within the signed range.
    const LPARAM At = MAKELPARAM(R.left + InWindow.x, R.top + InWindow.y);
    const LRESULT Code = SendMessage(W, WM_NCHITTEST, 0, At);
    EXPECT_EQ(Code, Expected);
    // The hit-test code goes along as wParam, which is how the window knows what part of the frame
    // was pressed.
    SendMessage(W, WM_NCLBUTTONDOWN, static_cast<WPARAM>(Code), At);
    SendMessage(W, WM_NCLBUTTONUP, static_cast<WPARAM>(Code), At);
  };
  using Action = std::function<void(HWND)>;
  struct Way {
    const char *Name;
    Action Do;
  };
  // Held as std::function because some of the ways capture and others do not.
  const Way Minimise[] = {
      {"SW_MINIMIZE", [](HWND W) { ShowWindow(W, SW_MINIMIZE); }},
      {"SW_SHOWMINIMIZED", [](HWND W) { ShowWindow(W, SW_SHOWMINIMIZED); }},
      {"SW_SHOWMINNOACTIVE", [](HWND W) { ShowWindow(W, SW_SHOWMINNOACTIVE); }},
      {"CloseWindow", [](HWND W) { EXPECT_TRUE(CloseWindow(W)); }},
      {"SC_MINIMIZE", [](HWND W) { SendMessage(W, WM_SYSCOMMAND, SC_MINIMIZE, 0); }},
      // The minimise button of the restored caption, clicked through the input router.
      {"minimise button",
       [&](HWND W) {
         RECT R;
         GetWindowRect(W, &R);
         // On a window 300 wide, y = 13 lies in the caption, which runs from 4 to 23 below the
         // sizing frame. Checked first, so a button that moved shows up as such.
         EXPECT_EQ(SendMessage(W, WM_NCHITTEST, 0, MAKELPARAM(R.left + 252, R.top + 13)),
                   HTMINBUTTON);
         POINT Client{R.left + 252, R.top + 13};
         // click() takes client coordinates. The caption lies above the client area, so y becomes
         // negative: the point is (252 - 4, 13 - 23) = (248, -10).
         ScreenToClient(W, &Client);
         tavisk::testing::ui::click(W, Client);
       }},
  };
  const Way Restore[] = {
      {"SW_RESTORE", [](HWND W) { ShowWindow(W, SW_RESTORE); }},
      {"SC_RESTORE", [](HWND W) { SendMessage(W, WM_SYSCOMMAND, SC_RESTORE, 0); }},
      // The minimised caption's restore button sits where minimise was.
      {"restore button", [&](HWND W) { pressCaption(W, {113, 12}, HTMINBUTTON); }},
      {"SW_SHOWNORMAL", [](HWND W) { ShowWindow(W, SW_SHOWNORMAL); }},
  };
  HWND W = make(Style, Normal.left, Normal.top, 300, 200);
  ASSERT_TRUE(W);
  auto sizesHeard = [] {
    std::vector<std::string> Sizes;
    for (const std::string &M : Heard)
      if (M.rfind("size", 0) == 0)
        Sizes.push_back(M);
    return Sizes;
  };
  int Turn = 0;
  for (const Way &Down : Minimise) {
    // The four restores are taken in turn, so six minimises run through them once and then reuse
    // the first two. The last pair is the minimise button with SC_RESTORE.
    const Way &Up = Restore[Turn++ % std::size(Restore)];
    SCOPED_TRACE(std::string(Down.Name) + " then " + Up.Name);
    // Handles what the last turn left in the queue, so that it is not counted for this one.
    tavisk::testing::ui::pumpMessages();
    Heard.clear();
    Down.Do(W);
    tavisk::testing::ui::pumpMessages();
    EXPECT_TRUE(IsIconic(W));
    EXPECT_TRUE(IsWindowVisible(W));
    EXPECT_TRUE(sameRect(rectOf(W), Parked));
    EXPECT_TRUE(sameRect(clientOf(W), RECT{0, 0, 0, 0})) << "no client area";
    // Exactly one WM_SIZE; a second one, even with the same values, would fail the comparison.
    EXPECT_EQ(sizesHeard(), std::vector<std::string>{"size 1 0x0"});
    WINDOWPLACEMENT P{};
    P.length = sizeof P;
    ASSERT_TRUE(GetWindowPlacement(W, &P));
    EXPECT_EQ(P.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
    EXPECT_TRUE(sameRect(P.rcNormalPosition, Normal)) << "the restored place is kept";

    Heard.clear();
    Up.Do(W);
    tavisk::testing::ui::pumpMessages();
    EXPECT_FALSE(IsIconic(W));
    EXPECT_TRUE(sameRect(rectOf(W), Normal));
    EXPECT_EQ(sizesHeard(), std::vector<std::string>{"size 0 292x173"});
  }

  // The parts of the minimised caption bar; a dead button does nothing.
  ShowWindow(W, SW_MINIMIZE);
  struct Part {
    POINT At; // window coordinates
    LRESULT Code;
  };
  // Points inside the 160 x 24 bar, buttons at its right end and the system menu at its left. At
  // (1, 1) the border answers.
  const Part Parts[] = {{{113, 12}, HTMINBUTTON}, {{129, 12}, HTMAXBUTTON}, {{147, 12}, HTCLOSE},
                        {{10, 12}, HTSYSMENU},    {{60, 12}, HTCAPTION},    {{1, 1}, HTBORDER}};
  for (const Part &Each : Parts) {
    RECT R = rectOf(W);
    EXPECT_EQ(SendMessage(W, WM_NCHITTEST, 0, MAKELPARAM(R.left + Each.At.x, R.top + Each.At.y)),
              Each.Code)
        << Each.At.x << "," << Each.At.y;
  }
  // Without the style bit the button still answers the hit test as HTMAXBUTTON, but pressing it
  // must leave the window minimised.
  SetWindowLong(W, GWL_STYLE, GetWindowLong(W, GWL_STYLE) & ~WS_MAXIMIZEBOX);
  pressCaption(W, {129, 12}, HTMAXBUTTON);
  EXPECT_TRUE(IsIconic(W)) << "an inactive maximise button";
  pressCaption(W, {147, 12}, HTCLOSE);
  EXPECT_FALSE(IsWindow(W)) << "the close button closes";
  // CloseWindow minimises rather than destroys, and here it fails because the window is already
  // gone.
  EXPECT_FALSE(CloseWindow(W));
}

TEST_F(GeometryTest, EnableWindowReportsThePreviousStateOnce) {
  HWND W = make(WS_POPUP, 0, 0, 10, 10);
  Heard.clear();
  EXPECT_TRUE(IsWindowEnabled(W));
  // The result tells whether the window was disabled before the call, hence FALSE for the first
  // call and TRUE for the next two.
  EXPECT_FALSE(EnableWindow(W, FALSE));
  EXPECT_TRUE(EnableWindow(W, FALSE)); // already disabled: no second message
  EXPECT_FALSE(IsWindowEnabled(W));
  EXPECT_TRUE(EnableWindow(W, TRUE));
  // Three calls but two messages, as the second call changed nothing.
  EXPECT_EQ(Heard, (std::vector<std::string>{"enable 0", "enable 1"}));
  DestroyWindow(W);
}

TEST_F(GeometryTest, WindowsArePickedByPointOverOverlappingHiddenDisabledAndTransparentChildren) {
  // A pop-up without a frame, so its client point (x, y) is the screen point (x + 100, y + 100).
  HWND Top = make(WS_POPUP | WS_VISIBLE, 100, 100, 200, 200);
  // Made in this order, so Over stacks above Under where they overlap.
  HWND Under = make(WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, Top);
  HWND Over = make(WS_CHILD | WS_VISIBLE, 50, 50, 100, 100, Top);
  HWND Hidden = make(WS_CHILD, 150, 0, 50, 50, Top);
  HWND Disabled = make(WS_CHILD | WS_VISIBLE | WS_DISABLED, 0, 150, 50, 50, Top);
  HWND Clear = make(WS_CHILD | WS_VISIBLE, 150, 150, 50, 50, Top, WS_EX_TRANSPARENT);
  // Placed in Under at 10 to 30, clear of Over, so only the depth of the search decides whether it
  // is found.
  HWND Inner = make(WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, Under);
  ASSERT_TRUE(Top && Under && Over && Hidden && Disabled && Clear && Inner);
  struct Case {
    const char *What;
    POINT Client; // in Top's client area
    UINT Flags;
    // Looks at direct children only, so it stops at Under where Inner lies. It answers Top where
    // no child qualifies and null outside Top.
    HWND Child;   // ChildWindowFromPointEx
    // Goes down to the innermost window and passes over hidden and disabled children whatever the
    // flags, as those apply to the other call only.
    HWND Deepest; // WindowFromPoint at the same place
  };
  const Case Cases[] = {
      {"under only", {20, 40}, CWP_ALL, Under, Under},
      {"overlap: the upper one", {60, 60}, CWP_ALL, Over, Over},
      {"a grandchild", {15, 15}, CWP_ALL, Under, Inner},
      {"hidden, all", {160, 10}, CWP_ALL, Hidden, Top},
      {"hidden, skipped", {160, 10}, CWP_SKIPINVISIBLE, Top, Top},
      {"disabled, all", {10, 160}, CWP_ALL, Disabled, Top},
      {"disabled, skipped", {10, 160}, CWP_SKIPDISABLED, Top, Top},
      {"transparent, all", {160, 160}, CWP_ALL, Clear, Clear},
      {"transparent, skipped", {160, 160}, CWP_SKIPTRANSPARENT, Top, Clear},
      {"outside", {250, 10}, CWP_ALL, nullptr, nullptr},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    EXPECT_EQ(ChildWindowFromPointEx(Top, C.Client, C.Flags), C.Child);
    POINT Screen{C.Client.x + 100, C.Client.y + 100};
    EXPECT_EQ(WindowFromPoint(Screen), C.Deepest);
  }
  EXPECT_EQ(ChildWindowFromPoint(Top, POINT{60, 60}), Over);
  EXPECT_EQ(GetAncestor(Inner, GA_PARENT), Under);
  EXPECT_EQ(GetAncestor(Inner, GA_ROOT), Top);
  // A hidden top-level window takes no point.
  ShowWindow(Top, SW_HIDE);
  // This is client point (20, 40), which found Under before. Under is still marked visible itself,
  // but its hidden parent keeps it from being found.
  EXPECT_EQ(WindowFromPoint(POINT{120, 140}), nullptr);
  // Re-parented, a child moves with its new parent.
  EXPECT_EQ(SetParent(Inner, Over), Under);
  EXPECT_EQ(GetParent(Inner), Over);
  EXPECT_EQ(GetWindow(Over, GW_CHILD), Inner);
  EXPECT_EQ(SetParent(Over, Inner), nullptr); // not under its own descendant
  DestroyWindow(Top);
}

TEST_F(GeometryTest, AnotherThreadsWindowIsMovedByItsOwnThread) {
  // Atomic because the owner thread writes it and this one polls it. OwnerThread is stored before
  // it, so it can be read once W is seen to be set.
  std::atomic<HWND> W{nullptr};
  DWORD OwnerThread = 0;
  std::atomic<bool> Stop{false};
  std::thread Owner([&] {
    OwnerThread = GetCurrentThreadId();
    W = make(WS_POPUP, 0, 0, 10, 10);
    // The owner has to keep pumping, since the position messages sent from the other thread are
    // delivered only while it does.
    tavisk::testing::pumpUntil(INFINITE, [&] { return Stop.load(); });
    // Destroyed on this thread because only the thread that made a window may destroy it.
    DestroyWindow(W);
  });
  ASSERT_TRUE(tavisk::user::test::pumpUntil([&] { return W != nullptr; }));
  // The owner's procedure records which thread heard the change.
  Heard.clear();
  // Returns once the owner has handled the messages, so Heard and ChangedOn can be read right
  // after it.
  ASSERT_TRUE(SetWindowPos(W, nullptr, 5, 6, 70, 80, SWP_NOZORDER));
  EXPECT_TRUE(sameRect(rectOf(W), RECT{5, 6, 75, 86}));
  EXPECT_NE(std::find(Heard.begin(), Heard.end(), "move 5,6"), Heard.end());
  EXPECT_EQ(ChangedOn, OwnerThread);
  EXPECT_NE(ChangedOn, GetCurrentThreadId());
  // Set only after the checks, as the owner destroys the window when it sees this.
  Stop = true;
  Owner.join();
}

} // namespace

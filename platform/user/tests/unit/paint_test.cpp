// The paint cycle and rendering: update regions and WM_PAINT, erasing with
// the class brush, the backing surface that keeps a drawing, children
// painting through their visible region, the classic frame, window shapes,
// layered colour keys, and what renders of a window.
#include "support/fixture.h"
#include "tools/testing/ui/image_compare.h"

#include "platform/gdi/gdi.h"
#include "platform/user/render.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using tavisk::ui::Image;
using tavisk::ui::renderWindow;

constexpr uint32_t Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF, Magenta = 0xFF00FF;

// What each window paints: a fill colour over its whole client area, or
// nothing; and a log of the paints and erases heard.
struct Painter {
  HWND Window;
  COLORREF Fill;
};
std::vector<Painter> Painters;
std::vector<std::string> Heard;
RECT LastPaint{};
BOOL LastErase = FALSE;

COLORREF fillOf(HWND W) {
  for (const Painter &P : Painters)
    if (P.Window == W)
      return P.Fill;
  return CLR_INVALID;
}

LRESULT CALLBACK paintProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  switch (Message) {
  case WM_PAINT: {
    Heard.push_back("paint");
    PAINTSTRUCT Ps;
    HDC Dc = BeginPaint(W, &Ps);
    LastPaint = Ps.rcPaint;
    LastErase = Ps.fErase;
    COLORREF Fill = fillOf(W);
    if (Dc && Fill != CLR_INVALID) {
      HBRUSH B = CreateSolidBrush(Fill);
      RECT All;
      GetClientRect(W, &All);
      FillRect(Dc, &All, B);
      DeleteObject(B);
    }
    EndPaint(W, &Ps);
    return 0;
  }
  case WM_ERASEBKGND:
    Heard.push_back("erase");
    break;
  default:
    break;
  }
  return DefWindowProc(W, Message, Wp, Lp);
}

class PaintTest : public ::testing::Test {
protected:
  void SetUp() override {
    static bool Registered = false;
    if (!Registered) {
      WNDCLASS Class{};
      Class.lpfnWndProc = paintProc;
      Class.lpszClassName = "PaintWindow";
      Class.hbrBackground = CreateSolidBrush(RGB(0, 255, 0)); // green
      ASSERT_NE(RegisterClass(&Class), 0);
      WNDCLASS Bare = Class;
      Bare.lpszClassName = "BarePaintWindow";
      Bare.hbrBackground = nullptr;
      ASSERT_NE(RegisterClass(&Bare), 0);
      Registered = true;
    }
    Painters.clear();
    Heard.clear();
  }
  HWND make(DWORD Style, int X, int Y, int W, int H, HWND Parent = nullptr, DWORD Ex = 0,
            const char *Class = "PaintWindow") {
    return CreateWindowEx(Ex, Class, "Paint", Style, X, Y, W, H, Parent, nullptr, nullptr, nullptr);
  }
  // Handles everything waiting, paints included.
  void pump() {
    MSG Msg;
    while (PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessage(&Msg);
  }
  Image render(HWND W) {
    std::optional<Image> I = renderWindow(W);
    EXPECT_TRUE(I.has_value());
    return I.value_or(Image{});
  }
};

TEST_F(PaintTest, PaintComesAfterPostedMessagesAndOnlyUntilValidated) {
  HWND W = make(WS_POPUP | WS_VISIBLE, 0, 0, 40, 30);
  ASSERT_TRUE(W);
  pump();
  Heard.clear();
  PostMessage(W, WM_USER + 1, 0, 0);
  InvalidateRect(W, nullptr, FALSE);
  PostMessage(W, WM_USER + 2, 0, 0);
  std::vector<UINT> Seen;
  MSG Msg;
  // WM_PAINT stays while the window is invalid, whatever PM_REMOVE says.
  ASSERT_TRUE(PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE));
  Seen.push_back(Msg.message);
  ASSERT_TRUE(PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE));
  Seen.push_back(Msg.message);
  for (int I = 0; I < 2; ++I) {
    ASSERT_TRUE(PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE));
    Seen.push_back(Msg.message);
  }
  EXPECT_EQ(Seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_PAINT, WM_PAINT}));
  EXPECT_EQ(GetQueueStatus(QS_PAINT) & QS_PAINT, static_cast<DWORD>(QS_PAINT));
  DispatchMessage(&Msg); // BeginPaint validates
  EXPECT_FALSE(PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE));
  // A hidden window is not painted until it shows.
  ShowWindow(W, SW_HIDE);
  InvalidateRect(W, nullptr, FALSE);
  EXPECT_FALSE(PeekMessage(&Msg, nullptr, 0, 0, PM_NOREMOVE));
  DestroyWindow(W);
}

TEST_F(PaintTest, UpdateRegionsMergeAndShrink) {
  HWND W = make(WS_POPUP, 0, 0, 100, 100);
  ValidateRect(W, nullptr);
  struct Step {
    bool Invalidate;
    RECT Rect;
    bool Any;
    RECT Box;
  };
  const Step Steps[] = {
      {true, {10, 10, 20, 20}, true, {10, 10, 20, 20}},
      {true, {50, 40, 60, 70}, true, {10, 10, 60, 70}},
      {false, {0, 0, 30, 30}, true, {50, 40, 60, 70}},
      {true, {90, 90, 200, 200}, true, {50, 40, 100, 100}}, // cut to the client area
      {false, {0, 0, 100, 100}, false, {0, 0, 0, 0}},
  };
  for (const Step &S : Steps) {
    if (S.Invalidate)
      InvalidateRect(W, &S.Rect, FALSE);
    else
      ValidateRect(W, &S.Rect);
    RECT Box{-1, -1, -1, -1};
    EXPECT_EQ(GetUpdateRect(W, &Box, FALSE), S.Any ? TRUE : FALSE);
    EXPECT_EQ(Box.left, S.Box.left);
    EXPECT_EQ(Box.top, S.Box.top);
    EXPECT_EQ(Box.right, S.Box.right);
    EXPECT_EQ(Box.bottom, S.Box.bottom);
  }
  // Redrawing off: nothing becomes invalid.
  SendMessage(W, WM_SETREDRAW, FALSE, 0);
  InvalidateRect(W, nullptr, TRUE);
  EXPECT_FALSE(GetUpdateRect(W, nullptr, FALSE));
  SendMessage(W, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(W, nullptr, TRUE);
  EXPECT_TRUE(GetUpdateRect(W, nullptr, FALSE));
  DestroyWindow(W);
}

TEST_F(PaintTest, UpdateWindowPaintsAtOnceAndADrawingStaysUntilInvalidated) {
  HWND W = make(WS_POPUP | WS_VISIBLE, 0, 0, 40, 30);
  Painters.push_back({W, RGB(255, 0, 0)});
  ASSERT_TRUE(UpdateWindow(W));
  EXPECT_EQ(Heard, (std::vector<std::string>{"paint", "erase"}));
  EXPECT_FALSE(LastErase) << "the class brush erased";
  Image I = render(W);
  ASSERT_EQ(I.Width, 40);
  EXPECT_EQ(I.at(5, 5), Red);
  // A new fill is not seen until the window is invalid again, and then
  // only where it is.
  Painters[0].Fill = RGB(0, 0, 255);
  Heard.clear();
  EXPECT_TRUE(UpdateWindow(W));
  EXPECT_TRUE(Heard.empty());
  RECT Part{0, 0, 10, 10};
  InvalidateRect(W, &Part, FALSE);
  I = render(W); // rendering paints what is pending first
  EXPECT_EQ(Heard, (std::vector<std::string>{"paint"}));
  EXPECT_EQ(LastPaint.right, 10);
  EXPECT_EQ(I.at(5, 5), Blue);
  EXPECT_EQ(I.at(20, 20), Red);
  // Erasing with the class brush where nothing paints.
  Painters.clear();
  InvalidateRect(W, nullptr, TRUE);
  I = render(W);
  EXPECT_EQ(I.at(20, 20), Green);
  DestroyWindow(W);
}

TEST_F(PaintTest, ChildrenPaintIntoTheirParentsSurfaceThroughTheirVisibleRegion) {
  struct Case {
    const char *What;
    DWORD ParentStyle, ChildStyle, ChildEx;
    uint32_t InChild;  // at (15, 15) of the parent, inside the child
    uint32_t Outside;  // at (50, 50)
  };
  const Case Cases[] = {
      {"child over parent", 0, WS_VISIBLE, 0, Red, Blue},
      {"parent clips children", WS_CLIPCHILDREN, WS_VISIBLE, 0, Red, Blue},
      {"hidden child", 0, 0, 0, Blue, Blue},
      {"colour-keyed layered child", 0, WS_VISIBLE, WS_EX_LAYERED, Blue, Blue},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    Painters.clear();
    HWND Parent = make(WS_POPUP | WS_VISIBLE | C.ParentStyle, 0, 0, 80, 60);
    HWND Child = make(WS_CHILD | C.ChildStyle, 10, 10, 20, 20, Parent, C.ChildEx);
    ASSERT_TRUE(Parent && Child);
    Painters.push_back({Parent, RGB(0, 0, 255)});
    // The layered child paints in its key colour, which lets the parent show.
    COLORREF ChildFill = (C.ChildEx & WS_EX_LAYERED) ? RGB(255, 0, 255) : RGB(255, 0, 0);
    Painters.push_back({Child, ChildFill});
    if (C.ChildEx & WS_EX_LAYERED) {
      ASSERT_TRUE(SetLayeredWindowAttributes(Child, RGB(255, 0, 255), 0, LWA_COLORKEY));
    }
    Image I = render(Parent);
    EXPECT_EQ(I.at(15, 15), C.InChild);
    EXPECT_EQ(I.at(50, 50), C.Outside);
    Image Alone = render(Child);
    EXPECT_EQ(Alone.Width, 20);
    if (C.ChildStyle & WS_VISIBLE) {
      EXPECT_EQ(Alone.at(5, 5), ChildFill == RGB(255, 0, 0) ? Red : Magenta);
    }
    DestroyWindow(Parent);
  }
}

TEST_F(PaintTest, TheClassicFrameAndAWindowShape) {
  HWND W = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 120, 90);
  ASSERT_TRUE(W);
  Image I = render(W);
  ASSERT_EQ(I.Width, 120);
  ASSERT_EQ(I.Height, 90);
  struct Probe {
    int X, Y;
    uint32_t Colour;
  };
  const Probe Probes[] = {
      {0, 50, 0xDFDFDF},  // outer raised line: 3-D light
      {1, 50, 0xFFFFFF},  // inner: highlight
      {119, 50, 0x000000}, // outer shadow: dark
      {118, 50, 0x808080}, // inner shadow
      {3, 50, 0xC0C0C0},  // the rest of the sizing frame
      {50, 5, 0x000080},  // the caption bar, between the title and the buttons
      {60, 22, 0xC0C0C0}, // the caption's last line
      {60, 50, Green},    // the client area, erased with the class brush
  };
  for (const Probe &P : Probes)
    EXPECT_EQ(I.at(P.X, P.Y), P.Colour) << P.X << "," << P.Y;
  // An elliptic shape: outside it the window shows nothing.
  ASSERT_EQ(SetWindowRgn(W, CreateEllipticRgn(0, 0, 120, 90), TRUE), 1);
  I = render(W);
  EXPECT_EQ(I.at(1, 1), 0u);
  EXPECT_EQ(I.at(60, 50), Green);
  DestroyWindow(W);
}

TEST_F(PaintTest, AMinimisedWindowRendersAsItsCaptionBarAndPaintsWholeWhenRestored) {
  // The window clips its children, so only a restore that repaints every
  // window inside it brings the child back.
  HWND W = make(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 10, 10, 200, 120);
  HWND Child = make(WS_CHILD | WS_VISIBLE, 10, 10, 40, 30, W);
  Painters.push_back({W, RGB(255, 0, 0)});
  Painters.push_back({Child, RGB(0, 0, 255)});
  UpdateWindow(W);
  UpdateWindow(Child);
  ShowWindow(W, SW_MINIMIZE);
  Image I = render(W);
  ASSERT_EQ(I.Width, GetSystemMetrics(SM_CXMINIMIZED));
  ASSERT_EQ(I.Height, GetSystemMetrics(SM_CYMINIMIZED));
  EXPECT_EQ(I.at(60, 12), 0x000080u) << "the caption bar";
  EXPECT_EQ(I.at(0, 0), 0xDFDFDFu) << "the raised frame's outer light line";
  EXPECT_EQ(I.at(159, 23), 0x000000u) << "the raised frame's outer dark line";
  for (uint32_t P : I.Pixels)
    ASSERT_TRUE(P != Red && P != Blue) << "nothing of the client area shows";

  ShowWindow(W, SW_RESTORE);
  I = render(W);
  ASSERT_EQ(I.Width, 200);
  ASSERT_EQ(I.Height, 120);
  auto atClient = [&](POINT P) {
    ClientToScreen(W, &P);
    return I.at(P.x - 10, P.y - 10);
  };
  EXPECT_EQ(atClient({25, 25}), Blue);
  EXPECT_EQ(atClient({150, 80}), Red);
  DestroyWindow(W);
}

TEST_F(PaintTest, TheMinimisedCaptionBarRendersAsItsGolden) {
  HWND W = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200);
  SetWindowText(W, "Connection log of the server");
  HMENU Bar = CreateMenu();
  AppendMenu(Bar, MF_STRING, 1, "&File");
  SetMenu(W, Bar);
  // The caption shows the window's own small icon, else its big one.
  HICON Big = LoadIcon(nullptr, IDI_INFORMATION), Small = LoadIcon(nullptr, IDI_WARNING);
  EXPECT_EQ(SendMessage(W, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(Big)), 0);
  EXPECT_EQ(SendMessage(W, WM_GETICON, ICON_SMALL2, 0), reinterpret_cast<LRESULT>(Big));
  EXPECT_EQ(SendMessage(W, WM_GETICON, ICON_SMALL, 0), 0);
  EXPECT_EQ(SendMessage(W, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(Small)), 0);
  EXPECT_EQ(SendMessage(W, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(Big)),
            reinterpret_cast<LRESULT>(Small));
  EXPECT_EQ(SendMessage(W, WM_GETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(Big));
  ShowWindow(W, SW_MINIMIZE);
  // No menu bar and no client area; the title ends where it no longer fits.
  std::optional<Image> Shot = renderWindow(W);
  ASSERT_TRUE(Shot);
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, USER_GOLDEN_DIR "/minimised_frame.png",
                                                 {8, 40}));
  DestroyWindow(W);
}

TEST_F(PaintTest, GoneWindowsAndTheirDcsAreRefused) {
  HWND W = make(WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
  HDC Dc = GetDC(W);
  ASSERT_TRUE(Dc);
  RECT R{0, 0, 5, 5};
  EXPECT_TRUE(FillRect(Dc, &R, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
  DestroyWindow(W);
  SetLastError(0);
  EXPECT_FALSE(FillRect(Dc, &R, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(0);
  EXPECT_FALSE(renderWindow(W).has_value());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(tavisk::ui::describeWindow(W).has_value());
  EXPECT_EQ(GetDC(W), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(PaintTest, WmPrintDrawsTheWindowIntoAnotherDc) {
  HWND W = make(WS_POPUP | WS_BORDER | WS_VISIBLE, 0, 0, 30, 20);
  HDC Dc = CreateCompatibleDC(nullptr);
  HBITMAP Bitmap = CreateBitmap(30, 20, 1, 32, nullptr);
  HGDIOBJ Old = SelectObject(Dc, Bitmap);
  SendMessage(W, WM_PRINT, reinterpret_cast<WPARAM>(Dc), PRF_NONCLIENT | PRF_ERASEBKGND);
  EXPECT_EQ(GetPixel(Dc, 0, 0), RGB(0, 0, 0));     // the border
  EXPECT_EQ(GetPixel(Dc, 15, 10), RGB(0, 255, 0)); // the class brush, inside it
  SelectObject(Dc, Old);
  DeleteObject(Bitmap);
  DeleteDC(Dc);
  DestroyWindow(W);
}

TEST_F(PaintTest, ADescriptionListsTheTree) {
  HWND Top = CreateWindowEx(0, "PaintWindow", "Schedule", WS_POPUP | WS_VISIBLE, 10, 20, 200, 100,
                            nullptr, nullptr, nullptr, nullptr);
  HWND Ok = CreateWindowEx(0, "BarePaintWindow", "OK", WS_CHILD | WS_VISIBLE | WS_DISABLED, 5, 6,
                           50, 20, Top, reinterpret_cast<HMENU>(1), nullptr, nullptr);
  HWND Name = CreateWindowEx(0, "BarePaintWindow", "Name", WS_CHILD | WS_VISIBLE, 60, 6, 50, 20, Top,
                             reinterpret_cast<HMENU>(2), nullptr, nullptr);
  ASSERT_TRUE(Top && Ok && Name);
  SetFocus(Name);
  std::optional<std::string> Text = tavisk::ui::describeWindow(Top);
  ASSERT_TRUE(Text);
  EXPECT_EQ(*Text, "\"PaintWindow\" id=0 \"Schedule\" (10,20,210,120) style=0x90000000 "
                   "exstyle=0x00000000 visible enabled\n"
                   "  \"BarePaintWindow\" id=2 \"Name\" (70,26,120,46) style=0x50000000 "
                   "exstyle=0x00000000 visible enabled focus\n"
                   "  \"BarePaintWindow\" id=1 \"OK\" (15,26,65,46) style=0x58000000 "
                   "exstyle=0x00000000 visible disabled\n");
  DestroyWindow(Top);
}

} // namespace

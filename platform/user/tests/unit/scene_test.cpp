// One window scene with every primitive: pens and fills, ellipse, pie,
// polygon, clipped text, a 24-bit bottom-up DIB stretched and blitted, a
// colour-keyed layered child and a window shape. Its probe pixels must be
// exact, and the whole must match the golden image (text masked).
#include "support/fixture.h"

#include "platform/gdi/gdi.h"
#include "platform/user/render.h"
#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using tavisk::ui::Image;

constexpr int Width = 200, Height = 150;
constexpr int DibW = 8, DibH = 6;
const RECT TextArea{10, 100, 110, 125};
const RECT DibAt{100, 40, 100 + DibW, 40 + DibH};

COLORREF dibColour(int X, int Y) { return RGB(20 + X * 29, 230 - Y * 37, (X * 7 + Y * 41) % 256); }
uint32_t rgb(COLORREF C) { return (GetRValue(C) << 16) | (GetGValue(C) << 8) | GetBValue(C); }

// A 24-bit DIB stored bottom row first, each row padded to four bytes.
struct Dib {
  BITMAPINFO Info{};
  std::vector<uint8_t> Bits;
  Dib() {
    Info.bmiHeader = {sizeof(BITMAPINFOHEADER), DibW, DibH, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const size_t Stride = ((DibW * 24 + 31) / 32) * 4;
    Bits.assign(Stride * DibH, 0);
    for (int Y = 0; Y < DibH; ++Y)
      for (int X = 0; X < DibW; ++X) {
        uint8_t *P = &Bits[Stride * static_cast<size_t>(DibH - 1 - Y) + static_cast<size_t>(X) * 3];
        COLORREF C = dibColour(X, Y);
        P[0] = GetBValue(C);
        P[1] = GetGValue(C);
        P[2] = GetRValue(C);
      }
  }
};

void paintScene(HDC Dc) {
  RECT All{0, 0, Width, Height};
  FillRect(Dc, &All, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // A 3-pixel red vertical line, and grey dots every 2 pixels.
  HPEN Red = CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
  HGDIOBJ OldPen = SelectObject(Dc, Red);
  MoveToEx(Dc, 20, 10, nullptr);
  LineTo(Dc, 20, 60);
  for (int X = 30; X < 60; X += 2)
    SetPixel(Dc, X, 10, RGB(128, 128, 128));
  // Fills: a hatched rectangle, an ellipse, a pie and a polygon.
  HPEN Thin = CreatePen(PS_SOLID, 1, RGB(0, 0, 128));
  SelectObject(Dc, Thin);
  HBRUSH Hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 128, 0));
  HGDIOBJ OldBrush = SelectObject(Dc, Hatch);
  Rectangle(Dc, 30, 20, 70, 50);
  HBRUSH Yellow = CreateSolidBrush(RGB(255, 255, 0));
  SelectObject(Dc, Yellow);
  Ellipse(Dc, 30, 55, 70, 90);
  Pie(Dc, 75, 55, 115, 95, 115, 75, 95, 55);
  HBRUSH Teal = CreateSolidBrush(RGB(0, 128, 128));
  SelectObject(Dc, Teal);
  const POINT Star[] = {{150, 10}, {160, 40}, {130, 22}, {170, 22}, {140, 40}};
  SetPolyFillMode(Dc, WINDING);
  Polygon(Dc, Star, 5);
  SelectObject(Dc, OldBrush);
  SelectObject(Dc, OldPen);
  DeleteObject(Hatch);
  DeleteObject(Yellow);
  DeleteObject(Teal);
  DeleteObject(Red);
  DeleteObject(Thin);
  // Clipped text.
  int Saved = SaveDC(Dc);
  IntersectClipRect(Dc, TextArea.left, TextArea.top, TextArea.right, TextArea.bottom);
  SetBkMode(Dc, TRANSPARENT);
  TextOut(Dc, TextArea.left, TextArea.top + 2, "Recording schedule, tonight", 27);
  RestoreDC(Dc, Saved);
  // The DIB stretched twice its size, then blitted 1:1.
  static const Dib Picture;
  StretchDIBits(Dc, 120, 50, DibW * 2, DibH * 2, 0, 0, DibW, DibH, Picture.Bits.data(),
                &Picture.Info, DIB_RGB_COLORS, SRCCOPY);
  SetDIBitsToDevice(Dc, DibAt.left, DibAt.top, DibW, DibH, 0, 0, 0, DibH, Picture.Bits.data(),
                    &Picture.Info, DIB_RGB_COLORS);
}

LRESULT CALLBACK sceneProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (Message != WM_PAINT)
    return DefWindowProc(W, Message, Wp, Lp);
  PAINTSTRUCT Ps;
  HDC Dc = BeginPaint(W, &Ps);
  if (GetParent(W)) {
    // The layered child: magenta (its key) with a blue square.
    HBRUSH Key = CreateSolidBrush(RGB(255, 0, 255));
    HBRUSH Blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT All{0, 0, 60, 40}, Square{20, 10, 40, 30};
    FillRect(Dc, &All, Key);
    FillRect(Dc, &Square, Blue);
    DeleteObject(Key);
    DeleteObject(Blue);
  } else {
    paintScene(Dc);
  }
  EndPaint(W, &Ps);
  return 0;
}

TEST(SceneTest, EveryPrimitiveInAWindowMatchesItsGoldenAndItsProbes) {
  WNDCLASS Class{};
  Class.lpfnWndProc = sceneProc;
  Class.lpszClassName = "SceneWindow";
  ASSERT_NE(RegisterClass(&Class), 0);
  HWND W = CreateWindow("SceneWindow", "Scene", WS_POPUP | WS_VISIBLE, 0, 0, Width, Height,
                        nullptr, nullptr, nullptr, nullptr);
  HWND Child = CreateWindowEx(WS_EX_LAYERED, "SceneWindow", "", WS_CHILD | WS_VISIBLE, 120, 90,
                              60, 40, W, nullptr, nullptr, nullptr);
  ASSERT_TRUE(W && Child);
  ASSERT_TRUE(SetLayeredWindowAttributes(Child, RGB(255, 0, 255), 0, LWA_COLORKEY));
  ASSERT_EQ(SetWindowRgn(W, CreateRoundRectRgn(0, 0, Width + 1, Height + 1, 40, 40), FALSE), 1);

  std::optional<Image> Shot = tavisk::ui::renderWindow(W);
  ASSERT_TRUE(Shot);
  ASSERT_EQ(Shot->Width, Width);
  ASSERT_EQ(Shot->Height, Height);
  struct Probe {
    int X, Y;
    uint32_t Colour;
  };
  const Probe Probes[] = {
      {19, 30, 0xFF0000}, {20, 30, 0xFF0000}, {21, 30, 0xFF0000}, // the 3-pixel line
      {18, 30, 0xFFFFFF}, {22, 30, 0xFFFFFF},
      {30, 10, 0x808080}, {31, 10, 0xFFFFFF}, {58, 10, 0x808080}, {59, 10, 0xFFFFFF},
      {0, 0, 0x000000},                      // cut off by the window's shape
      {125, 95, 0xFFFFFF},                   // the child's key shows the parent
      {150, 110, 0x0000FF},                  // the child's own square
  };
  for (const Probe &P : Probes)
    EXPECT_EQ(Shot->at(P.X, P.Y), P.Colour) << P.X << "," << P.Y;
  for (int Y = 0; Y < DibH; ++Y)
    for (int X = 0; X < DibW; ++X)
      EXPECT_EQ(Shot->at(DibAt.left + X, DibAt.top + Y), rgb(dibColour(X, Y))) << X << "," << Y;

  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, USER_GOLDEN_DIR "/scene.png", {2, 40},
                                                 {TextArea}));
  DestroyWindow(W);
}

// The comparison itself: tolerance, budget and masks.
TEST(SceneTest, ImageComparisonCountsOnlyUnmaskedPixelsBeyondTheTolerance) {
  Image A, B;
  A.Width = B.Width = 4;
  A.Height = B.Height = 2;
  A.Pixels = {0, 0, 0, 0, 0, 0, 0, 0};
  B.Pixels = {0x000003, 0x030000, 0x000100, 0x0A0000, 0, 0, 0, 0x0000FF};
  struct Case {
    int PerChannel;
    std::vector<RECT> Masks;
    int Differing;
  };
  const Case Cases[] = {{0, {}, 5}, {3, {}, 2}, {3, {{3, 0, 4, 1}}, 1}, {255, {}, 0}};
  for (const Case &C : Cases) {
    tavisk::testing::ui::Comparison R = tavisk::testing::ui::compareImages(A, B, C.PerChannel, C.Masks);
    EXPECT_TRUE(R.SameSize);
    EXPECT_EQ(R.Differing, C.Differing) << C.PerChannel;
  }
  B.Width = 8;
  B.Height = 1;
  EXPECT_FALSE(tavisk::testing::ui::compareImages(A, B, 0).SameSize);
}

} // namespace

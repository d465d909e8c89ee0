/*
 * Checks which pixels the drawing calls touch and which colour they leave there. Each test selects
 * pens or brushes into a small memory canvas, draws a shape and probes its edges, inside and
 * surroundings, where an error of one pixel would show. Raster operations and background modes are
 * compared with results computed in the test. The last test draws with enormous coordinates, to
 * hold the calls to work bounded by the bitmap.
 */
#include "canvas.h"

#include <vector>

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kBlue = RGB(0, 0, 255);

TEST(GdiDraw, RectangleFramesWithThePenAndFillsInsideRightAndBottomExclusive) {
  Canvas c(10, 10);
  Selected pen(c.dc, CreatePen(PS_SOLID, 1, kRed));
  Selected brush(c.dc, CreateSolidBrush(kBlue));
  Rectangle(c.dc, 2, 2, 7, 6);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      bool inside = x >= 2 && x < 7 && y >= 2 && y < 6;
      // The right and bottom bounds are exclusive: the frame's last column is 6 and its last row
      // 5.
      bool border = inside && (x == 2 || x == 6 || y == 2 || y == 5);
      COLORREF expected = !inside ? kWhite : border ? kRed : kBlue;
      ASSERT_EQ(c.at(x, y), expected) << x << "," << y;
    }
  // Without a pen the fill stops one pixel short on the right and bottom.
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  // Only columns 0 to 2 of row 8 are filled, where a pen would have taken the shape to column 3
  // and row 9.
  Rectangle(c.dc, 0, 8, 4, 10);
  EXPECT_EQ(c.at(2, 8), kBlue);
  EXPECT_EQ(c.at(3, 8), kWhite);
  EXPECT_EQ(c.at(2, 9), kWhite);
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
}

TEST(GdiDraw, LinesLeaveOutTheirLastPixelSoXorPolylinesTouchEachPixelOnce) {
  Canvas c(10, 10);
  Selected pen(c.dc, CreatePen(PS_SOLID, 1, kBlack));
  MoveToEx(c.dc, 1, 1, nullptr);
  LineTo(c.dc, 6, 1);
  EXPECT_EQ(c.at(1, 1), kBlack);
  EXPECT_EQ(c.at(5, 1), kBlack);
  EXPECT_EQ(c.at(6, 1), kWhite);
  // Drawing the same XOR polyline twice leaves the bitmap as it was, so no
  // corner was painted twice within one call.
  SetROP2(c.dc, R2_XORPEN);
  // A white XOR pen inverts: one visit turns a white pixel black, and a second would turn it white
  // again. Corners stay black because each segment leaves its end to the next one, and the last
  // leaves (2, 3) to the first.
  SelectObject(c.dc, GetStockObject(WHITE_PEN));
  POINT path[] = {{2, 3}, {8, 3}, {8, 8}, {2, 8}, {2, 3}};
  Polyline(c.dc, path, 5);
  EXPECT_EQ(c.at(8, 3), kBlack);
  EXPECT_EQ(c.at(2, 3), kBlack);
  EXPECT_EQ(c.at(5, 5), kWhite);
  Polyline(c.dc, path, 5);
  // Starts at row 2 because the plain line drawn earlier is still in row 1.
  for (int y = 2; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      ASSERT_EQ(c.at(x, y), kWhite) << x << "," << y;
}

TEST(GdiDraw, EveryBinaryRasterOperationCombinesPenAndDestination) {
  const COLORREF pen = RGB(0xF0, 0x0F, 0x55), dst = RGB(0xCC, 0x33, 0xFF);
  auto bits = [](COLORREF c) { return c & 0xFFFFFF; };
  // M clears the top byte that ~ sets. R2_NOTCOPYPEN, for instance, expects RGB(0x0F, 0xF0, 0xAA).
  uint32_t P = bits(pen), D = bits(dst), M = 0xFFFFFF;
  struct Case {
    int rop;
    uint32_t expected;
  } cases[] = {
      {R2_BLACK, 0},           {R2_NOTMERGEPEN, ~(P | D) & M}, {R2_MASKNOTPEN, ~P & D & M},
      {R2_NOTCOPYPEN, ~P & M}, {R2_MASKPENNOT, P & ~D & M},    {R2_NOT, ~D & M},
      {R2_XORPEN, P ^ D},      {R2_NOTMASKPEN, ~(P & D) & M},  {R2_MASKPEN, P & D},
      {R2_NOTXORPEN, ~(P ^ D) & M}, {R2_NOP, D},               {R2_MERGENOTPEN, (~P | D) & M},
      {R2_COPYPEN, P},         {R2_MERGEPENNOT, (P | ~D) & M}, {R2_MERGEPEN, P | D},
      {R2_WHITE, M},
  };
  for (const Case &k : cases) {
    Canvas c(4, 1, dst);
    Selected p(c.dc, CreatePen(PS_SOLID, 1, pen));
    SetROP2(c.dc, k.rop);
    MoveToEx(c.dc, 0, 0, nullptr);
    // Paints pixels 0 to 2. Pixel 3 is the excluded end point and shows the untouched destination.
    LineTo(c.dc, 3, 0);
    EXPECT_EQ(c.at(1, 0), COLORREF(k.expected)) << "rop " << k.rop;
    EXPECT_EQ(c.at(3, 0), dst) << "rop " << k.rop;
  }
}

TEST(GdiDraw, WidePenCoversItsWidthAcrossTheLine) {
  Canvas c(20, 20);
  Selected pen(c.dc, CreatePen(PS_SOLID, 3, kRed));
  MoveToEx(c.dc, 10, 4, nullptr);
  LineTo(c.dc, 10, 16);
  // The rows near the two ends, 4 and 16, are left out, so the shape of the line's caps does not
  // matter here.
  for (int y = 6; y < 15; ++y) {
    EXPECT_EQ(c.at(8, y), kWhite) << y;
    EXPECT_EQ(c.at(9, y), kRed) << y;
    EXPECT_EQ(c.at(10, y), kRed) << y;
    EXPECT_EQ(c.at(11, y), kRed) << y;
    EXPECT_EQ(c.at(12, y), kWhite) << y;
  }
}

TEST(GdiDraw, StyledPenPaintsGapsOnlyWhenOpaque) {
  for (int mode : {TRANSPARENT, OPAQUE}) {
    Canvas c(30, 1);
    Selected pen(c.dc, CreatePen(PS_DOT, 1, kBlack));
    SetBkMode(c.dc, mode);
    SetBkColor(c.dc, kBlue);
    MoveToEx(c.dc, 0, 0, nullptr);
    LineTo(c.dc, 30, 0);
    EXPECT_EQ(c.at(0, 0), kBlack);
    EXPECT_EQ(c.at(2, 0), kBlack);
    // A dot is three pixels on and three off. The gap takes the background colour in OPAQUE mode
    // and otherwise keeps what was there.
    EXPECT_EQ(c.at(3, 0), mode == OPAQUE ? kBlue : kWhite);
    EXPECT_EQ(c.at(6, 0), kBlack);
  }
}

TEST(GdiDraw, EllipseAndPieFillTheirInsideOnly) {
  Canvas c(40, 40);
  Selected brush(c.dc, CreateSolidBrush(kBlue));
  Ellipse(c.dc, 0, 0, 40, 20);
  EXPECT_EQ(c.at(20, 10), kBlue);
  EXPECT_EQ(c.at(0, 10), kBlack);   // the pen touches the box's left edge
  EXPECT_EQ(c.at(39, 10), kBlack);  // and its right edge, inclusive of right - 1
  EXPECT_EQ(c.at(1, 1), kWhite);
  EXPECT_EQ(c.at(38, 18), kWhite);
  // A quarter pie from 3 o'clock counter-clockwise to 12 o'clock.
  Pie(c.dc, 0, 20, 20, 40, 20, 30, 10, 20);
  // The pie's box runs from (0, 20) to (20, 40), so its centre is (10, 30), and (14, 25) lies to
  // the right of it and above.
  EXPECT_EQ(c.at(14, 25), kBlue);   // upper right quarter
  EXPECT_EQ(c.at(5, 25), kWhite);   // upper left
  EXPECT_EQ(c.at(14, 35), kWhite);  // lower right
}

TEST(GdiDraw, PolygonOutlineIncludesItsVerticesAroundTheFill) {
  Canvas c(12, 12);
  Selected brush(c.dc, CreateSolidBrush(kBlue));
  POINT square[] = {{1, 1}, {10, 1}, {10, 10}, {1, 10}};
  Polygon(c.dc, square, 4);
  // The outline reaches the vertex itself, unlike Rectangle, whose right and bottom bounds are
  // exclusive. The polygon also closes itself from the last point to the first.
  EXPECT_EQ(c.at(10, 10), kBlack);
  EXPECT_EQ(c.at(5, 5), kBlue);
  EXPECT_EQ(c.at(11, 5), kWhite);
}

TEST(GdiDraw, HatchAndPatternBrushesFollowBackgroundModeAndBrushOrigin) {
  for (int mode : {TRANSPARENT, OPAQUE}) {
    Canvas c(16, 16, kRed);
    SetBkMode(c.dc, mode);
    SetBkColor(c.dc, kBlue);
    HBRUSH hatch = CreateHatchBrush(HS_CROSS, kBlack);
    RECT all{0, 0, 16, 16};
    FillRect(c.dc, &all, hatch);
    int lines = 0, gaps = 0;
    for (int x = 0; x < 16; ++x) {
      COLORREF p = c.at(x, 0);
      lines += p == kBlack;
      gaps += p == (mode == OPAQUE ? kBlue : kRed);
    }
    // Row 0 must not fall on a horizontal line of the cross, or all 16 pixels would count as
    // lines.
    EXPECT_EQ(lines, 2);  // one vertical line per 8 pixels
    EXPECT_EQ(gaps, 14);
    DeleteObject(hatch);
  }
  // A monochrome pattern: black takes the text colour, white the background.
  uint8_t rows[4] = {0x40, 0, 0xFF, 0};  // 2 x 2: black/white over white/white
  // Rows of a CreateBitmap buffer are padded to 16 bits, hence two bytes each. In 0x40 the top bit
  // is 0 and the next is 1: black, then white.
  HBITMAP bits = CreateBitmap(2, 2, 1, 1, rows);
  HBRUSH pattern = CreatePatternBrush(bits);
  DeleteObject(bits);  // the brush keeps its own copy
  Canvas c(4, 4);
  SetTextColor(c.dc, kRed);
  SetBkColor(c.dc, kBlue);
  // Moves the pattern one pixel right, so its black column 0 lands on x = 1 and 3, and x = 0 gets
  // the white column 1.
  SetBrushOrgEx(c.dc, 1, 0, nullptr);
  RECT all{0, 0, 4, 4};
  FillRect(c.dc, &all, pattern);
  EXPECT_EQ(c.at(0, 0), kBlue);
  EXPECT_EQ(c.at(1, 0), kRed);
  EXPECT_EQ(c.at(3, 0), kRed);
  EXPECT_EQ(c.at(1, 1), kBlue);
  DeleteObject(pattern);
}

TEST(GdiDraw, PixelsHonourOriginAndBounds) {
  Canvas c(4, 4);
  SetViewportOrgEx(c.dc, 2, 1, nullptr);
  EXPECT_EQ(SetPixel(c.dc, 0, 0, RGB(1, 2, 3)), RGB(1, 2, 3));
  // GetPixel applies the origin as well, so it is reset before reading device pixel (2, 1), where
  // logical (0, 0) landed.
  SetViewportOrgEx(c.dc, 0, 0, nullptr);
  EXPECT_EQ(c.at(2, 1), RGB(1, 2, 3));
  EXPECT_EQ(SetPixel(c.dc, 4, 0, kRed), CLR_INVALID);
  EXPECT_EQ(GetPixel(c.dc, -1, 0), CLR_INVALID);
}

}  // namespace

namespace {

// Coordinates far outside the bitmap are cut to it before any work, so
// they neither take memory nor time in proportion to their size.
TEST(GdiDraw, FarAwayCoordinatesAreCutToTheBitmap) {
  // 2^30 - 1, chosen so that the distance from -far to far, 2^31 - 2, still fits in an int.
  const int far = 0x3FFFFFFF;
  Canvas c(8, 8);
  Canvas source(2, 2, RGB(255, 0, 0));
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  RECT huge{-far, -far, far, far};
  // The cases share one canvas and run in order, so the clip calls come last: excluding the huge
  // rectangle leaves nothing to draw on. PatBlt and StretchBlt take a size, not a far corner, so
  // they end at -far + far = 0 and must succeed without touching a pixel.
  struct Case {
    const char *name;
    std::function<BOOL()> call;
  } cases[] = {
      {"FillRect", [&] { return FillRect(c.dc, &huge, black); }},
      {"FrameRect", [&] { return FrameRect(c.dc, &huge, black); }},
      {"Rectangle", [&] { return Rectangle(c.dc, -far, -far, far, far); }},
      {"Ellipse", [&] { return Ellipse(c.dc, -far, -far, far, far); }},
      {"LineTo", [&] { return MoveToEx(c.dc, -far, -far, nullptr) && LineTo(c.dc, far, far); }},
      {"PatBlt", [&] { return PatBlt(c.dc, -far, -far, far, far, PATINVERT); }},
      {"StretchBlt", [&] { return StretchBlt(c.dc, -far, -far, far, far, source.dc, 0, 0, 2, 2, SRCCOPY); }},
      {"ExtTextOut", [&] { return ExtTextOut(c.dc, 0, 0, ETO_OPAQUE, &huge, "a", 1, nullptr); }},
      {"IntersectClipRect", [&] { return BOOL(IntersectClipRect(c.dc, -far, -far, far, far) != ERROR); }},
      {"ExcludeClipRect", [&] { return BOOL(ExcludeClipRect(c.dc, -far, -far, far, far) != ERROR); }},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_TRUE(k.call());
  }
  SelectClipRgn(c.dc, nullptr);
  SetLastError(0);
  // A region belongs to no bitmap it could be cut to, so one this tall is refused, although it is
  // only 10 pixels wide.
  EXPECT_EQ(CreateRectRgn(0, -far, 10, far), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
}

}  // namespace

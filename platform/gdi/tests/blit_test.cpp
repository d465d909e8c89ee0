/*
 * Checks block transfers, clipping and region arithmetic by drawing on small memory canvases and
 * probing single pixels. The blit tests compare results with values worked out by plain bit
 * arithmetic or by hand, and look at neighbouring pixels to catch writes outside the target. The
 * clip and region tests build shapes from half-open rectangles and ellipses, then ask for the
 * region kind, the bounds and hit tests.
 */
#include "canvas.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kBlue = RGB(0, 0, 255);

TEST(GdiBlit, RasterOperationsCombinePatternSourceAndDestination) {
  const COLORREF src = RGB(0xF0, 0x0F, 0x55), dst = RGB(0xCC, 0x33, 0xFF), pat = RGB(0xAA, 0x66, 0x0F);
  // M drops the top byte that ~ sets, since a colour fills only the low 24 bits. SRCAND, for
  // instance, expects RGB(0xC0, 0x03, 0x55), channel by channel.
  uint32_t S = src, D = dst, P = pat, M = 0xFFFFFF;
  struct Case {
    const char *name;
    DWORD rop;
    uint32_t expected;
  } cases[] = {
      {"SRCCOPY", SRCCOPY, S},           {"SRCAND", SRCAND, S & D},
      {"SRCPAINT", SRCPAINT, S | D},     {"SRCINVERT", SRCINVERT, S ^ D},
      {"NOTSRCCOPY", NOTSRCCOPY, ~S & M}, {"SRCERASE", SRCERASE, S & ~D & M},
      {"MERGECOPY", MERGECOPY, S & P},   {"MERGEPAINT", MERGEPAINT, (~S | D) & M},
      {"PATCOPY", PATCOPY, P},           {"PATINVERT", PATINVERT, P ^ D},
      {"DSTINVERT", DSTINVERT, ~D & M},  {"BLACKNESS", BLACKNESS, 0},
      {"WHITENESS", WHITENESS, M},       {"PATPAINT", PATPAINT, (P | ~S | D) & M},
  };
  Canvas from(3, 3, src);
  for (const Case &k : cases) {
    Canvas to(3, 3, dst);
    // Declared after the canvas, so it is destroyed first: the brush is deselected and deleted
    // while the DC still exists.
    Selected brush(to.dc, CreateSolidBrush(pat));
    EXPECT_TRUE(BitBlt(to.dc, 1, 1, 2, 2, from.dc, 0, 0, k.rop)) << k.name;
    EXPECT_EQ(to.at(1, 1), COLORREF(k.expected)) << k.name;
    // The blit starts at (1, 1), so this pixel must keep the destination colour under every
    // operation.
    EXPECT_EQ(to.at(0, 0), dst) << k.name;
  }
  EXPECT_FALSE(BitBlt(from.dc, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY)) << "a source is needed";
  Canvas to(2, 2, dst);
  EXPECT_TRUE(BitBlt(to.dc, 0, 0, 2, 2, nullptr, 0, 0, DSTINVERT)) << "no source is needed";
  EXPECT_EQ(to.at(0, 0), COLORREF(~D & M));
}

TEST(GdiBlit, OverlappingBlitWithinOneBitmapReadsTheOriginalPixels) {
  Canvas c(6, 1);
  for (int x = 0; x < 6; ++x)
    SetPixel(c.dc, x, 0, RGB(x, 0, 0));
  // Source and destination overlap by four pixels. Copying left to right in place would smear
  // pixel 0 along the row; the right result at x is the old value of x - 1.
  BitBlt(c.dc, 1, 0, 5, 1, c.dc, 0, 0, SRCCOPY);
  for (int x = 1; x < 6; ++x)
    EXPECT_EQ(c.at(x, 0), RGB(x - 1, 0, 0));
}

TEST(GdiBlit, StretchModesPickOrAverageAndNegativeSizesMirror) {
  Canvas from(4, 1);
  COLORREF row[4] = {RGB(0, 0, 0), RGB(100, 100, 100), RGB(200, 0, 0), RGB(0, 0, 200)};
  for (int x = 0; x < 4; ++x)
    SetPixel(from.dc, x, 0, row[x]);
  Canvas to(2, 1);
  SetStretchBltMode(to.dc, COLORONCOLOR);
  StretchBlt(to.dc, 0, 0, 2, 1, from.dc, 0, 0, 4, 1, SRCCOPY);
  // Halving the width gives each target pixel two source pixels, and this mode picks the second: 1
  // of the pair 0 and 1, 3 of the pair 2 and 3.
  EXPECT_EQ(to.at(0, 0), row[1]);
  EXPECT_EQ(to.at(1, 0), row[3]);
  SetStretchBltMode(to.dc, HALFTONE);
  StretchBlt(to.dc, 0, 0, 2, 1, from.dc, 0, 0, 4, 1, SRCCOPY);
  // HALFTONE averages each pair per channel: (0 + 100) / 2 = 50, then (200 + 0) / 2 = 100 for red
  // and (0 + 200) / 2 = 100 for blue.
  EXPECT_EQ(to.at(0, 0), RGB(50, 50, 50));
  EXPECT_EQ(to.at(1, 0), RGB(100, 0, 100));
  Canvas mirror(4, 1);
  // A width of -4 from x = 3 runs leftwards over columns 3 to 0, so the row arrives reversed.
  StretchBlt(mirror.dc, 3, 0, -4, 1, from.dc, 0, 0, 4, 1, SRCCOPY);
  for (int x = 0; x < 4; ++x)
    EXPECT_EQ(mirror.at(x, 0), row[3 - x]);
}

TEST(GdiBlit, TransparentBltLeavesTheKeyColourOut) {
  Canvas from(2, 2, kRed);
  SetPixel(from.dc, 1, 1, RGB(0, 255, 0));
  Canvas to(4, 4, kBlue);
  EXPECT_TRUE(TransparentBlt(to.dc, 0, 0, 4, 4, from.dc, 0, 0, 2, 2, RGB(0, 255, 0)));
  EXPECT_EQ(to.at(0, 0), kRed);
  // The key pixel (1, 1) doubles into the block (2, 2) to (3, 3), which therefore stays blue.
  EXPECT_EQ(to.at(3, 3), kBlue);
  EXPECT_EQ(to.at(2, 2), kBlue);
}

TEST(GdiBlit, MonochromeAndColourConvertThroughTextAndBackgroundColours) {
  HDC monoDc = CreateCompatibleDC(nullptr);
  // A new memory DC holds a 1 x 1 monochrome bitmap, so a bitmap compatible with it is monochrome
  // too.
  HBITMAP mono = CreateCompatibleBitmap(monoDc, 2, 1);
  HGDIOBJ old = SelectObject(monoDc, mono);
  PatBlt(monoDc, 0, 0, 2, 1, WHITENESS);
  SetPixel(monoDc, 0, 0, RGB(0, 0, 0));
  Canvas colour(2, 1);
  SetTextColor(colour.dc, kRed);
  SetBkColor(colour.dc, kBlue);
  // Black source bits take the destination DC's text colour and white bits its background colour.
  BitBlt(colour.dc, 0, 0, 2, 1, monoDc, 0, 0, SRCCOPY);
  EXPECT_EQ(colour.at(0, 0), kRed);
  EXPECT_EQ(colour.at(1, 0), kBlue);
  // Back to monochrome: the source's background colour turns white.
  SetBkColor(colour.dc, kRed);
  BitBlt(monoDc, 0, 0, 2, 1, colour.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(monoDc, 0, 0), kWhite);
  EXPECT_EQ(GetPixel(monoDc, 1, 0), RGB(0, 0, 0));
  // A bitmap cannot be deleted while a DC has it selected, so the old one goes back first.
  SelectObject(monoDc, old);
  DeleteObject(mono);
  DeleteDC(monoDc);
}

TEST(GdiClip, DrawingStaysInsideTheClipRegion) {
  Canvas c(20, 20);
  // GetPixel itself honours the clip; read around it.
  auto at = [&](int x, int y) {
    SaveDC(c.dc);
    SelectClipRgn(c.dc, nullptr);
    COLORREF p = GetPixel(c.dc, x, y);
    RestoreDC(c.dc, -1);
    return p;
  };
  HRGN round = CreateEllipticRgn(0, 0, 20, 20);
  EXPECT_EQ(SelectClipRgn(c.dc, round), COMPLEXREGION);
  DeleteObject(round);  // the DC keeps a copy
  ExcludeClipRect(c.dc, 8, 8, 12, 12);
  PatBlt(c.dc, 0, 0, 20, 20, BLACKNESS);
  EXPECT_EQ(at(0, 0), kWhite);
  EXPECT_EQ(at(4, 10), RGB(0, 0, 0));
  EXPECT_EQ(at(10, 10), kWhite);
  EXPECT_FALSE(PtVisible(c.dc, 10, 10));
  EXPECT_EQ(GetPixel(c.dc, 10, 10), CLR_INVALID);
  RECT box{};
  EXPECT_EQ(GetClipBox(c.dc, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 20);
  SelectClipRgn(c.dc, nullptr);
  EXPECT_EQ(IntersectClipRect(c.dc, 2, 2, 4, 4), SIMPLEREGION);
  PatBlt(c.dc, 0, 0, 20, 20, WHITENESS);
  // Still black from the earlier fill: the new clip covers only columns and rows 2 and 3.
  EXPECT_EQ(at(4, 10), RGB(0, 0, 0));
  EXPECT_EQ(at(3, 3), kWhite);
  EXPECT_EQ(at(1, 1), kWhite);
  // Saved states keep their clip.
  SaveDC(c.dc);
  SelectClipRgn(c.dc, nullptr);
  RestoreDC(c.dc, -1);
  // False only because the 2 to 4 clip came back; with no clip the point would be visible.
  EXPECT_FALSE(PtVisible(c.dc, 10, 10));
}

TEST(GdiRegion, CombineOffsetAndHitTests) {
  // a and b share the square from 5 to 10. r starts empty because CombineRgn needs an existing
  // region to write into.
  HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), r = CreateRectRgn(0, 0, 0, 0);
  struct Case {
    int mode;
    int kind;
    POINT in, out;
  } cases[] = {
      {RGN_AND, SIMPLEREGION, {7, 7}, {2, 2}},
      {RGN_OR, COMPLEXREGION, {12, 12}, {12, 2}},
      {RGN_XOR, COMPLEXREGION, {2, 2}, {7, 7}},
      {RGN_DIFF, COMPLEXREGION, {2, 7}, {7, 7}},
      {RGN_COPY, SIMPLEREGION, {2, 2}, {12, 12}},
  };
  for (const Case &k : cases) {
    EXPECT_EQ(CombineRgn(r, a, b, k.mode), k.kind) << k.mode;
    EXPECT_TRUE(PtInRegion(r, k.in.x, k.in.y)) << k.mode;
    EXPECT_FALSE(PtInRegion(r, k.out.x, k.out.y)) << k.mode;
  }
  CombineRgn(r, a, b, RGN_AND);
  RECT box{};
  // The intersection (5, 5, 10, 10) moves to (15, 0, 20, 5).
  EXPECT_EQ(OffsetRgn(r, 10, -5), SIMPLEREGION);
  EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 15);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.right, 20);
  EXPECT_EQ(box.bottom, 5);
  // Overlaps the region in the single pixel (19, 4), its last one.
  RECT probe{19, 4, 30, 30};
  EXPECT_TRUE(RectInRegion(r, &probe));
  HRGN same = CreateRectRgn(15, 0, 20, 5);
  EXPECT_TRUE(EqualRgn(r, same));
  CombineRgn(r, a, b, RGN_AND);
  // The destination is also both sources, so they must be read before the result replaces them.
  EXPECT_EQ(CombineRgn(r, r, r, RGN_DIFF), NULLREGION);
  for (HRGN h : {a, b, r, same})
    DeleteObject(h);
}

TEST(GdiRegion, FillAndFrameRegionsPaintWithTheBrush) {
  Canvas c(10, 10);
  HRGN r = CreateRectRgn(1, 1, 9, 9);
  HBRUSH red = CreateSolidBrush(kRed), blue = CreateSolidBrush(kBlue);
  FillRgn(c.dc, r, blue);
  // The frame is 2 wide on the vertical sides but 1 high on the horizontal ones: in row 5 columns
  // 1 and 2 are red, in column 5 only row 1 is.
  FrameRgn(c.dc, r, red, 2, 1);
  EXPECT_EQ(c.at(1, 5), kRed);
  EXPECT_EQ(c.at(2, 5), kRed);
  EXPECT_EQ(c.at(3, 5), kBlue);
  EXPECT_EQ(c.at(5, 1), kRed);
  EXPECT_EQ(c.at(5, 2), kBlue);
  EXPECT_EQ(c.at(0, 0), kWhite);
  DeleteObject(r);
  DeleteObject(red);
  DeleteObject(blue);
}

}  // namespace

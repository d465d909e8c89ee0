/*
 * Exercises the handle rules of the drawing layer through its public calls: what a new memory DC
 * holds, how saved states nest, when an object may be deleted, and how bad handles and oversize
 * bitmaps are refused. Tests that draw or select do so on a Canvas, whose bitmap is already
 * selected into its DC. The table-driven tests run a list of calls and check both the result and
 * the thread's last error, so they clear that error before each call. Objects must leave the DC,
 * and its saved states, before they can be deleted, which sets the order of the clean-up steps.
 */
#include "canvas.h"

#include <cstring>
#include <vector>

namespace {

TEST(GdiObjects, NewMemoryDcHoldsStockObjectsAndMonochromeDefaultBitmap) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetObjectType(dc), DWORD(OBJ_MEMDC));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), GetStockObject(SYSTEM_FONT));
  BITMAP bm{};
  ASSERT_EQ(GetObject(GetCurrentObject(dc, OBJ_BITMAP), sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  // Compatible with the monochrome default bitmap, so monochrome too.
  HBITMAP mono = CreateCompatibleBitmap(dc, 8, 8);
  ASSERT_EQ(GetObject(mono, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmBitsPixel, 1);
  // Eight one-bit pixels need one byte, but rows of such a bitmap are padded to 16 bits, so a row
  // takes 2.
  EXPECT_EQ(bm.bmWidthBytes, 2);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
  EXPECT_TRUE(DeleteObject(mono));
  EXPECT_TRUE(DeleteDC(dc));
}

TEST(GdiObjects, SaveAndRestoreBringBackAttributesAndObjects) {
  Canvas c(4, 4);
  HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  SetBkColor(c.dc, RGB(1, 2, 3));
  int first = SaveDC(c.dc);
  EXPECT_EQ(first, 1);
  SelectObject(c.dc, red);
  SetBkColor(c.dc, RGB(9, 9, 9));
  SetROP2(c.dc, R2_XORPEN);
  EXPECT_EQ(SaveDC(c.dc), 2);
  SetBkColor(c.dc, RGB(7, 7, 7));
  // A negative level counts back from the newest save: -1 pops level 2, taken while the background
  // was (9, 9, 9), and so undoes only the (7, 7, 7) set after it.
  EXPECT_TRUE(RestoreDC(c.dc, -1));
  EXPECT_EQ(GetBkColor(c.dc), RGB(9, 9, 9));
  // A positive level names the save itself. Going back to level 1 undoes the pen, the background
  // and the raster operation together.
  EXPECT_TRUE(RestoreDC(c.dc, first));
  EXPECT_EQ(GetBkColor(c.dc), RGB(1, 2, 3));
  EXPECT_EQ(GetROP2(c.dc), R2_COPYPEN);
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_FALSE(RestoreDC(c.dc, 1));  // nothing saved any more
  // This succeeds only because the restore took the pen out of the DC and the saved state that
  // also held it is gone.
  EXPECT_TRUE(DeleteObject(red));
}

TEST(GdiObjects, SelectedObjectsCannotBeDeletedAndStockOnesStay) {
  Canvas c(4, 4);
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  HGDIOBJ old = SelectObject(c.dc, brush);
  EXPECT_FALSE(DeleteObject(brush));
  EXPECT_FALSE(DeleteObject(c.bitmap));
  // The saved state now holds the brush too, so selecting the old one below frees the DC's current
  // slot but not the brush.
  SaveDC(c.dc);
  SelectObject(c.dc, old);
  EXPECT_FALSE(DeleteObject(brush)) << "still held by the saved state";
  RestoreDC(c.dc, -1);
  // The restore selected the brush again, so the old one has to go back in before the delete can
  // succeed.
  SelectObject(c.dc, old);
  EXPECT_TRUE(DeleteObject(brush));

  // Deleting a stock object reports success but leaves it alive, which reading it back proves.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
  LOGBRUSH log{};
  ASSERT_EQ(GetObject(GetStockObject(BLACK_BRUSH), sizeof log, &log), int(sizeof log));
  EXPECT_EQ(log.lbColor, RGB(0, 0, 0));

  // A bitmap lives in one DC at a time.
  HDC other = CreateCompatibleDC(nullptr);
  SetLastError(0);
  // The canvas still has its bitmap selected, so a second DC must refuse it.
  EXPECT_EQ(SelectObject(other, c.bitmap), nullptr);
  DeleteDC(other);
}

TEST(GdiObjects, GetObjectDescribesEachKind) {
  HPEN pen = CreatePen(PS_DASH, 1, RGB(1, 2, 3));
  LOGPEN lp{};
  // A null buffer asks for the size needed instead of a copy.
  EXPECT_EQ(GetObject(pen, 0, nullptr), int(sizeof(LOGPEN)));
  ASSERT_EQ(GetObject(pen, sizeof lp, &lp), int(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, UINT(PS_DASH));
  EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(4, 5, 6));
  LOGBRUSH lb{};
  ASSERT_EQ(GetObject(hatch, sizeof lb, &lb), int(sizeof lb));
  EXPECT_EQ(lb.lbStyle, UINT(BS_HATCHED));
  EXPECT_EQ(lb.lbHatch, ULONG_PTR(HS_CROSS));
  EXPECT_EQ(GetObject(pen, 2, &lp), 0) << "too small a buffer";
  DeleteObject(pen);
  DeleteObject(hatch);
}

// Every call refuses a handle of the wrong kind, a deleted one and a
// made-up one with ERROR_INVALID_HANDLE, and draws nothing.
TEST(GdiObjects, BadHandlesFailWithInvalidHandleAndDrawNothing) {
  Canvas c(8, 8);
  HBRUSH deletedBrush = CreateSolidBrush(RGB(255, 0, 0));
  // The variable keeps the old handle value after the delete, which gives the cases below a stale
  // handle to pass.
  DeleteObject(deletedBrush);
  HDC deletedDc = CreateCompatibleDC(nullptr);
  DeleteDC(deletedDc);
  HDC madeUp = reinterpret_cast<HDC>(uintptr_t(0x7654320));
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  RECT all{0, 0, 8, 8};
  struct Case {
    const char *name;
    // Calls that return a handle or a count are turned into a BOOL, so that one loop can expect
    // FALSE from each case.
    std::function<BOOL()> call;
  } cases[] = {
      {"FillRect with a deleted brush", [&] { return FillRect(c.dc, &all, deletedBrush); }},
      {"FillRect with a pen", [&] { return FillRect(c.dc, &all, reinterpret_cast<HBRUSH>(pen)); }},
      {"Rectangle on a deleted DC", [&] { return Rectangle(deletedDc, 0, 0, 8, 8); }},
      {"Rectangle on a pen", [&] { return Rectangle(reinterpret_cast<HDC>(pen), 0, 0, 8, 8); }},
      {"LineTo on a made-up DC", [&] { return LineTo(madeUp, 5, 5); }},
      {"SelectObject of a deleted brush", [&] { return BOOL(SelectObject(c.dc, deletedBrush) != nullptr); }},
      {"BitBlt from a deleted DC", [&] { return BitBlt(c.dc, 0, 0, 8, 8, deletedDc, 0, 0, SRCCOPY); }},
      {"PatBlt on a made-up DC", [&] { return PatBlt(madeUp, 0, 0, 8, 8, BLACKNESS); }},
      {"DeleteObject twice", [&] { return DeleteObject(deletedBrush); }},
      {"DeleteDC of a bitmap", [&] { return DeleteDC(reinterpret_cast<HDC>(c.bitmap)); }},
      {"GetObject of a deleted brush", [&] { return BOOL(GetObject(deletedBrush, 0, nullptr) != 0); }},
      {"FillRgn with a brush as region",
       [&] { return FillRgn(c.dc, reinterpret_cast<HRGN>(pen), static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))); }},
  };
  for (const Case &k : cases) {
    // Without this, the code left by the case before would satisfy the check even if this call set
    // none.
    SetLastError(0);
    EXPECT_FALSE(k.call()) << k.name;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE)) << k.name;
  }
  // The drawing cases would have left red, black or an outline here had one of them gone through.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(c.at(x, y), RGB(255, 255, 255)) << x << "," << y;
  DeleteObject(pen);
}

TEST(GdiBitmaps, OversizeBitmapsFailWithNotEnoughMemory) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bmi{};
  // One row of 16385 pixels at 32 bits is only 65,540 bytes, so this is refused for its width and
  // not for its total size.
  bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 16385, 1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  // Starts as a non-null value so that the check after the loop can tell that the failed call
  // wrote null.
  void *bits = reinterpret_cast<void *>(1);
  struct Case {
    const char *name;
    std::function<HBITMAP()> call;
  } cases[] = {
      {"too wide", [] { return CreateBitmap(16385, 1, 1, 32, nullptr); }},
      {"too tall", [] { return CreateBitmap(1, 16385, 1, 1, nullptr); }},
      {"over 256 MiB", [] { return CreateBitmap(16384, 16384, 1, 32, nullptr); }},
      {"compatible, over 256 MiB", [&] {
         // A new DC holds a monochrome bitmap, and 12000 x 12000 at one bit is only 18,000,000
         // bytes. With a 32-bit bitmap selected, the same size needs 576,000,000 bytes and passes
         // the limit of 268,435,456.
         HBITMAP colour = CreateBitmap(1, 1, 1, 32, nullptr);
         HGDIOBJ old = SelectObject(dc, colour);
         HBITMAP b = CreateCompatibleBitmap(dc, 12000, 12000);
         SelectObject(dc, old);
         DeleteObject(colour);
         return b;
       }},
      {"DIB section too wide", [&] { return CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0); }},
  };
  for (const Case &k : cases) {
    SetLastError(0);
    EXPECT_EQ(k.call(), nullptr) << k.name;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY)) << k.name;
  }
  EXPECT_EQ(bits, nullptr);
  HBITMAP largest = CreateBitmap(16384, 4096, 1, 32, nullptr);  // exactly 256 MiB
  EXPECT_NE(largest, nullptr);
  DeleteObject(largest);
  DeleteDC(dc);
}

}  // namespace

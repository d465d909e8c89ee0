/*
 * Checks how device-independent bitmaps move into, out of and under GDI bitmaps. Pixel data is
 * packed by hand at several depths and in both row orders, sent through the DIB calls, and
 * compared with colours computed from the pixel's position. Sections are tested from both sides,
 * as memory the caller writes and as a surface gdi draws on. Further tests spoil one header field
 * at a time and expect a refusal that leaves the canvas untouched. A positive height means the
 * bottom row is stored first, a negative one the top row, and much of the index arithmetic here
 * follows from that.
 */
#include "canvas.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Room for a header and the largest colour table, 256 entries for 8 bits. The table must directly
// follow the header, because info() passes the whole struct off as a BITMAPINFO, which declares
// just one entry.
struct Dib {
  BITMAPINFOHEADER header{};
  RGBQUAD colours[256]{};
  BITMAPINFO *info() { return reinterpret_cast<BITMAPINFO *>(this); }
};

// A negative h makes the DIB top-down. The image size and colour count stay 0, which for BI_RGB
// means the size implied by the dimensions and a full table for the depth.
Dib dibHeader(int w, int h, int bits) {
  Dib d;
  d.header = {sizeof(BITMAPINFOHEADER), w, h, 1, WORD(bits), BI_RGB, 0, 0, 0, 0, 0};
  return d;
}

// Bytes per row, rounded up to a whole 32-bit word. Five 24-bit pixels take 15 bytes: (120 + 31) /
// 32 = 4 words, so 16 bytes.
size_t strideOf(int w, int bits) { return ((size_t(w) * bits + 31) / 32) * 4; }

COLORREF sample(int x, int y) { return RGB(x * 40 + 3, y * 50 + 7, (x ^ y) * 20); }

// A 24-bit bottom-up DIB whose every pixel is different.
std::vector<uint8_t> bottomUp24(int w, int h) {
  std::vector<uint8_t> bits(strideOf(w, 24) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Image row 0 is stored last: with h = 4 and a 16-byte stride it starts at byte 48. Channels
      // are stored blue, green, red, the reverse of a COLORREF's byte order.
      uint8_t *p = &bits[strideOf(w, 24) * size_t(h - 1 - y) + size_t(x) * 3];
      COLORREF c = sample(x, y);
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  return bits;
}

TEST(GdiDib, EveryPixelOfABottomUp24BitDibArrivesOneToOne) {
  const int w = 5, h = 4;
  Dib d = dibHeader(w, h, 24);
  std::vector<uint8_t> bits = bottomUp24(w, h);
  {
    Canvas c(12, 12);
    // The result is the number of scan lines copied, not a plain success flag.
    EXPECT_EQ(SetDIBitsToDevice(c.dc, 3, 2, w, h, 0, 0, 0, h, bits.data(), d.info(), DIB_RGB_COLORS), h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(c.at(3 + x, 2 + y), sample(x, y)) << x << "," << y;
    // The pixels just left and right of the image's first row must keep the canvas's white.
    EXPECT_EQ(c.at(2, 2), RGB(255, 255, 255));
    EXPECT_EQ(c.at(3 + w, 2), RGB(255, 255, 255));
  }
  {
    Canvas c(12, 12);
    EXPECT_EQ(StretchDIBits(c.dc, 1, 1, w, h, 0, 0, w, h, bits.data(), d.info(), DIB_RGB_COLORS, SRCCOPY), h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(c.at(1 + x, 1 + y), sample(x, y)) << x << "," << y;
  }
  {
    // Doubled: each source pixel becomes a 2 x 2 block.
    Canvas c(12, 12);
    StretchDIBits(c.dc, 0, 0, 2 * w, 2 * h, 0, 0, w, h, bits.data(), d.info(), DIB_RGB_COLORS, SRCCOPY);
    for (int y = 0; y < 2 * h; ++y)
      for (int x = 0; x < 2 * w; ++x)
        ASSERT_EQ(c.at(x, y), sample(x / 2, y / 2)) << x << "," << y;
  }
}

TEST(GdiDib, RowsRoundTripThroughEveryDepthAndOrder) {
  const int w = 7, h = 3;
  for (int bits : {1, 4, 8, 24, 32})
    for (bool topDown : {false, true}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, " << (topDown ? "top-down" : "bottom-up"));
      Canvas c(w, h);
      // Colours every depth holds exactly: black and white alternate, with
      // the classic palette's red at (1, 0) where the depth has it.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          SetPixel(c.dc, x, y, (x + y) % 2 ? RGB(255, 255, 255) : RGB(0, 0, 0));
      // One bit per pixel can hold black and white only, so red is left out there.
      if (bits > 1)
        SetPixel(c.dc, 1, 0, RGB(255, 0, 0));
      Dib d = dibHeader(w, topDown ? -h : h, bits);
      // Filled with a non-zero byte so that a row GetDIBits leaves unwritten does not pass for
      // black.
      std::vector<uint8_t> data(strideOf(w, bits) * h, 0xAB);
      // This also fills the colour table in d, which dibHeader left all zero. SetDIBits below
      // needs that table to turn the indices of the 1-, 4- and 8-bit rows back into colours.
      ASSERT_EQ(GetDIBits(c.dc, c.bitmap, 0, h, data.data(), d.info(), DIB_RGB_COLORS), h);
      EXPECT_EQ(d.header.biSizeImage, DWORD(data.size()));

      // Starts blue, a colour the image does not contain, so a pixel that was not copied back
      // fails the comparison.
      Canvas back(w, h, RGB(0, 0, 255));
      ASSERT_EQ(SetDIBits(back.dc, back.bitmap, 0, h, data.data(), d.info(), DIB_RGB_COLORS), h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(back.at(x, y), c.at(x, y)) << x << "," << y;
    }
}

TEST(GdiDib, SectionBitsAndDrawingSeeEachOther) {
  for (int height : {4, -4}) {
    SCOPED_TRACE(height);
    Dib d = dibHeader(4, height, 24);
    void *raw = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, d.info(), DIB_RGB_COLORS, &raw, nullptr, 0);
    ASSERT_NE(section, nullptr);
    ASSERT_NE(raw, nullptr);
    auto *bits = static_cast<uint8_t *>(raw);
    size_t stride = strideOf(4, 24);
    // Four 24-bit pixels make a 12-byte stride, so in the bottom-up section the top row starts at
    // byte 36, and in the top-down one at 0.
    size_t topRow = height > 0 ? 3 * stride : 0;
    // Written by the caller, read by gdi.
    bits[topRow + 0] = 0x30;  // blue
    bits[topRow + 1] = 0x20;  // green
    bits[topRow + 2] = 0x10;  // red
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, section);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x10, 0x20, 0x30));
    // Drawn by gdi, read by the caller.
    SetPixel(dc, 3, 0, RGB(1, 2, 3));
    // Pixel 3 starts at byte 3 * 3 = 9 of its row: blue (3) at 9, green at 10, red (1) at 11.
    EXPECT_EQ(bits[topRow + 9], 3);
    EXPECT_EQ(bits[topRow + 11], 1);
    DIBSECTION ds{};
    ASSERT_EQ(GetObject(section, sizeof ds, &ds), int(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBits, raw);
    // The reported height keeps its sign, so a caller can tell the row order from it.
    EXPECT_EQ(ds.dsBmih.biHeight, height);
    EXPECT_EQ(ds.dsBm.bmWidthBytes, LONG(stride));
    SelectObject(dc, old);
    DeleteDC(dc);
    // The pixel memory belongs to the section, so raw and bits must not be used after this.
    DeleteObject(section);
  }
}

TEST(GdiDib, ThirtyTwoBitSectionsAreDrawnInPlaceInEitherRowOrder) {
  for (int height : {-2, 2}) {
    SCOPED_TRACE(height);
    Dib d = dibHeader(3, height, 32);
    void *raw = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, d.info(), DIB_RGB_COLORS, &raw, nullptr, 0);
    ASSERT_NE(section, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, section);
    HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
    RECT r{1, 0, 3, 1};  // the top row, less its first pixel
    FillRect(dc, &r, brush);
    auto *px = static_cast<uint32_t *>(raw);
    // Index of the top row's first pixel: rows are 3 pixels long, so it is 0 top-down and 3
    // bottom-up. 3 - top then gives the start of the other row.
    size_t top = height < 0 ? 0 : 3;
    // In memory red sits in bits 16 to 23 and blue in the lowest byte, so RGB(10, 20, 30) reads as
    // 0x0A141E, not as its COLORREF value 0x1E140A.
    EXPECT_EQ(px[top + 1], 0x000A141Eu);
    // A new section starts zeroed; these two pixels lie just outside the filled rectangle, one
    // beside it and one below.
    EXPECT_EQ(px[top], 0u);
    EXPECT_EQ(px[3 - top + 1], 0u);
    px[3 - top] = 0x00FF0000u;  // the caller paints the bottom-left pixel red
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 0, 0));
    SelectObject(dc, old);
    DeleteObject(brush);
    DeleteDC(dc);
    DeleteObject(section);
  }
}

TEST(GdiDib, PaletteDibsMapThroughTheirColourTable) {
  Dib d = dibHeader(4, -1, 4);
  // Only three of the sixteen entries a 4-bit DIB can have are declared, which puts index 15
  // outside the table.
  d.header.biClrUsed = 3;
  d.colours[0] = {0, 0, 255, 0};    // red
  d.colours[1] = {0, 255, 0, 0};    // green
  d.colours[2] = {255, 0, 0, 0};    // blue
  // The high nibble is the left pixel. Two bytes hold the four pixels, and two more pad the row to
  // four.
  uint8_t bits[4] = {0x01, 0x2F, 0, 0};  // indices 0, 1, 2 and 15, past the table
  Canvas c(4, 1);
  EXPECT_EQ(SetDIBitsToDevice(c.dc, 0, 0, 4, 1, 0, 0, 0, 1, bits, d.info(), DIB_RGB_COLORS), 1);
  EXPECT_EQ(c.at(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(c.at(1, 0), RGB(0, 255, 0));
  EXPECT_EQ(c.at(2, 0), RGB(0, 0, 255));
  EXPECT_EQ(c.at(3, 0), RGB(0, 0, 0)) << "an index past the table reads as black";
}

// Unscaled copies read the rows they need straight from the caller's
// storage: every depth and row order, a source window, destinations partly
// off the canvas, and scan-line bands, each pixel where it belongs.
TEST(GdiDib, UnscaledCopiesPlaceEveryPixelFromAnyDepthAndWindow) {
  const int w = 9, h = 6;
  // One copy to run. Where the window is the whole image SetDIBitsToDevice is tried, and where all
  // the scan lines are given StretchDIBits is; a case may qualify for both.
  struct Case {
    const char *name;
    int bits;
    bool topDown;
    int x, y;          // destination
    int sx, sy, sw, sh; // source window, its y measured as the call does
    UINT first, lines;  // scan lines given (SetDIBitsToDevice only)
  };
  const Case cases[] = {
      {"32 top-down", 32, true, 2, 1, 0, 0, w, h, 0, h},
      {"32 bottom-up window", 32, false, 3, 2, 2, 1, 5, 3, 0, h},
      {"24 top-down off the left and top", 24, true, -3, -2, 0, 0, w, h, 0, h},
      {"24 bottom-up off the right and bottom", 24, false, 8, 6, 0, 0, w, h, 0, h},
      {"8 bottom-up window", 8, false, 1, 1, 3, 2, 4, 4, 0, h},
      {"4 top-down", 4, true, 0, 0, 0, 0, w, h, 0, h},
      {"1 bottom-up", 1, false, 4, 0, 0, 0, w, h, 0, h},
      {"32 window past the source's edge", 32, true, 0, 0, 5, 3, 8, 8, 0, h},
      {"32 band of scan lines", 32, false, 1, 1, 0, 0, w, h, 2, 3},
      {"8 band of scan lines, top-down", 8, true, 1, 1, 0, 0, w, h, 1, 2},
  };
  // Palette entry i is a distinct colour; 1- and 4-bit pixels use fewer.
  auto colourOf = [](int index) { return RGB(index * 7 + 1, 255 - index * 5, index * 3); };
  for (const Case &k : cases) {
    for (bool stretch : {true, false}) {
      // SetDIBitsToDevice is exercised only with the full image as its window.
      if (!stretch && !(k.sw == w && k.sh == h))
        continue;
      // StretchDIBits has no parameter for a band of scan lines, so the band cases skip it.
      if (stretch && k.lines != UINT(h))
        continue;
      SCOPED_TRACE(testing::Message() << k.name << (stretch ? ", StretchDIBits" : ", SetDIBitsToDevice"));
      Dib d = dibHeader(w, k.topDown ? -h : h, k.bits);
      // Number of colour table entries, or 0 for the 24- and 32-bit depths, which store colours
      // directly. The std::max(most, 1) further down keeps the modulo from dividing by zero then.
      int most = k.bits <= 8 ? 1 << k.bits : 0;
      for (int i = 0; i < std::min(most, 256); ++i) {
        COLORREF c = colourOf(i);
        d.colours[i] = {GetBValue(c), GetGValue(c), GetRValue(c), 0};
      }
      // The image pixel (x, y) and how it is stored.
      auto expect = [&](int x, int y) {
        // Must match the index formula of the storage loop below. At 4 bits pixel (2, 3) has index
        // (6 + 15) % 16 = 5.
        int index = (x * 3 + y * 5) % std::max(most, 1);
        return most ? colourOf(index) : RGB(x * 20 + 5, y * 30 + 9, (x + y) * 11);
      };
      size_t stride = strideOf(w, k.bits);
      std::vector<uint8_t> storage(stride * h, 0);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          uint8_t *row = &storage[stride * size_t(k.topDown ? y : h - 1 - y)];
          int index = (x * 3 + y * 5) % std::max(most, 1);
          COLORREF c = expect(x, y);
          if (k.bits == 32) {
            uint8_t *p = row + x * 4;
            p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c), p[3] = 0x80;  // not alpha
          } else if (k.bits == 24) {
            uint8_t *p = row + x * 3;
            p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
          } else if (k.bits == 8) {
            row[x] = uint8_t(index);
          } else if (k.bits == 4) {
            // Two pixels share a byte, the even column in the high nibble. The |= relies on the
            // storage starting out zeroed.
            row[x / 2] |= uint8_t(index << (x % 2 ? 0 : 4));
          } else {
            // The leftmost of eight pixels is the highest bit.
            row[x / 8] |= uint8_t(index << (7 - x % 8));
          }
        }
      const int cw = 14, ch = 10;
      Canvas c(cw, ch, RGB(1, 2, 3));
      // Image rows present: storage rows [first, first + lines).
      auto present = [&](int y) {
        int r = k.topDown ? y : h - 1 - y;
        return r >= int(k.first) && r < int(k.first + k.lines);
      };
      // The window's top image row: a bottom-up DIB's y counts from its bottom.
      int top = stretch ? (k.topDown ? k.sy : h - k.sy - k.sh) : (k.topDown ? k.sy : h - k.sy - k.sh);
      if (stretch) {
        StretchDIBits(c.dc, k.x, k.y, k.sw, k.sh, k.sx, k.sy, k.sw, k.sh, storage.data(), d.info(), DIB_RGB_COLORS,
                      SRCCOPY);
      } else {
        // The call expects its data pointer at the first scan line supplied, not at the start of
        // the image, hence the offset.
        const uint8_t *band = storage.data() + stride * k.first;
        SetDIBitsToDevice(c.dc, k.x, k.y, DWORD(k.sw), DWORD(k.sh), k.sx, k.sy, k.first, k.lines, band, d.info(),
                          DIB_RGB_COLORS);
      }
      for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
          // Maps a canvas pixel back to the image pixel that should have landed there: in the
          // 32-bit bottom-up window, canvas (3, 2) comes from image (2, 2).
          int ix = x - k.x + k.sx, iy = y - k.y + top;
          // A pixel changes only if it lies in the destination, its source lies in the image and
          // that row was supplied. In the window past the edge, columns 5 to 12 are asked for but
          // 5 to 8 exist, so only canvas columns 0 to 3 are drawn.
          bool drawn = x >= k.x && x < k.x + k.sw && y >= k.y && y < k.y + k.sh && ix >= 0 && ix < w && iy >= 0 &&
                       iy < h && present(iy);
          ASSERT_EQ(c.at(x, y), drawn ? expect(ix, iy) : RGB(1, 2, 3)) << x << "," << y;
        }
    }
  }
}

// Headers that disagree with their colour table or their data are refused
// before a byte of the data is read.
TEST(GdiDib, InconsistentHeadersAreRefused) {
  struct Case {
    const char *name;
    // Breaks one rule of an otherwise valid 4 x 4, 24-bit header.
    void (*spoil)(BITMAPINFOHEADER &);
    // Malformed headers give ERROR_INVALID_PARAMETER, well-formed ones that are too large
    // ERROR_NOT_ENOUGH_MEMORY. The "too tall" image would need only 240,000 bytes, so height has a
    // limit apart from the total size.
    DWORD error;
  } cases[] = {
      {"header too small", [](BITMAPINFOHEADER &h) { h.biSize = 12; }, ERROR_INVALID_PARAMETER},
      {"two planes", [](BITMAPINFOHEADER &h) { h.biPlanes = 2; }, ERROR_INVALID_PARAMETER},
      {"odd depth", [](BITMAPINFOHEADER &h) { h.biBitCount = 7; }, ERROR_INVALID_PARAMETER},
      {"unknown compression", [](BITMAPINFOHEADER &h) { h.biCompression = 9; }, ERROR_INVALID_PARAMETER},
      {"run-length data", [](BITMAPINFOHEADER &h) { h.biCompression = BI_RLE8; }, ERROR_INVALID_PARAMETER},
      {"colour table beyond the depth",
       [](BITMAPINFOHEADER &h) {
         h.biBitCount = 4;
         // Four bits can index 16 entries, so 17 is the first count too many.
         h.biClrUsed = 17;
       },
       ERROR_INVALID_PARAMETER},
      {"image size shorter than its rows", [](BITMAPINFOHEADER &h) { h.biSizeImage = 4; }, ERROR_INVALID_PARAMETER},
      {"zero width", [](BITMAPINFOHEADER &h) { h.biWidth = 0; }, ERROR_INVALID_PARAMETER},
      {"negative width", [](BITMAPINFOHEADER &h) { h.biWidth = -4; }, ERROR_INVALID_PARAMETER},
      {"zero height", [](BITMAPINFOHEADER &h) { h.biHeight = 0; }, ERROR_INVALID_PARAMETER},
      {"too tall", [](BITMAPINFOHEADER &h) { h.biHeight = -20000; }, ERROR_NOT_ENOUGH_MEMORY},
      {"over 256 MiB", [](BITMAPINFOHEADER &h) { h.biWidth = h.biHeight = 16384; }, ERROR_NOT_ENOUGH_MEMORY},
  };
  // Enough for the 48 bytes of the unspoiled image, but far less than the oversized headers claim,
  // so those must be refused before the rows are touched.
  uint8_t data[64] = {};
  for (const Case &k : cases) {
    Dib d = dibHeader(4, 4, 24);
    k.spoil(d.header);
    Canvas c(4, 4);
    // Cleared so that the error of the previous case cannot satisfy the check below.
    SetLastError(0);
    EXPECT_EQ(SetDIBitsToDevice(c.dc, 0, 0, 4, 4, 0, 0, 0, 4, data, d.info(), DIB_RGB_COLORS), 0) << k.name;
    EXPECT_EQ(GetLastError(), k.error) << k.name;
    EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 4, 4, 0, 0, 4, 4, data, d.info(), DIB_RGB_COLORS, SRCCOPY), 0) << k.name;
    EXPECT_EQ(SetDIBits(c.dc, c.bitmap, 0, 4, data, d.info(), DIB_RGB_COLORS), 0) << k.name;
    void *bits = nullptr;
    EXPECT_EQ(CreateDIBSection(c.dc, d.info(), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << k.name;
    EXPECT_EQ(c.at(0, 0), RGB(255, 255, 255)) << k.name;
  }
  Dib d = dibHeader(4, 4, 24);
  Canvas c(4, 4);
  // The header is valid here; the call fails for its colour usage alone.
  EXPECT_EQ(SetDIBitsToDevice(c.dc, 0, 0, 4, 4, 0, 0, 0, 4, data, d.info(), DIB_PAL_COLORS), 0)
      << "no palette to index";
}

TEST(GdiDib, GetDIBitsDescribesTheBitmapWhenAskedForTheFormat) {
  Canvas c(9, 5);
  Dib d;
  d.header.biSize = sizeof(BITMAPINFOHEADER);
  // With no buffer and a bit count of 0, the call fills in the header instead of copying pixels.
  // Only biSize has to be set beforehand.
  ASSERT_NE(GetDIBits(c.dc, c.bitmap, 0, 0, nullptr, d.info(), DIB_RGB_COLORS), 0);
  EXPECT_EQ(d.header.biWidth, 9);
  EXPECT_EQ(d.header.biHeight, 5);
  EXPECT_EQ(d.header.biBitCount, 32);
  EXPECT_EQ(d.header.biSizeImage, DWORD(9 * 4 * 5));
}

}  // namespace

namespace {

TEST(GdiDib, CreateDIBitmapFillsAColourBitmapFromTheDib) {
  const int w = 3, h = 2;
  BITMAPINFO bmi{};
  bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  // Three 24-bit pixels take 9 bytes, padded to 12. The first triple is blue 10, green 20, red 30
  // of the bottom-left pixel, read back as RGB(30, 20, 10) at (0, 1).
  uint8_t bits[2][12] = {{10, 20, 30, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 255, 255, 255}};  // bottom row first
  HBITMAP made = CreateDIBitmap(nullptr, &bmi.bmiHeader, CBM_INIT, bits, &bmi, DIB_RGB_COLORS);
  ASSERT_NE(made, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, made);
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(30, 20, 10));
  EXPECT_EQ(GetPixel(dc, 2, 0), RGB(255, 255, 255));
  BITMAP bm{};
  GetObject(made, sizeof bm, &bm);
  // The bitmap has gdi's own 32-bit colour depth, not the 24 bits of the DIB it was filled from.
  EXPECT_EQ(bm.bmBitsPixel, 32);
  SelectObject(dc, old);
  DeleteObject(made);
  // No DIB has 5 bits per pixel, so creation must fail, even though the size and the data are
  // unchanged.
  bmi.bmiHeader.biBitCount = 5;
  EXPECT_EQ(CreateDIBitmap(nullptr, &bmi.bmiHeader, CBM_INIT, bits, &bmi, DIB_RGB_COLORS), nullptr);
  DeleteDC(dc);
}

}  // namespace

// One scene with every primitive, written out as a PNG, whose probe pixels
// must come out exactly.
#include "canvas.h"
#include "platform/gdi/png.h"

#include <cairo.h>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

const int kW = 160, kH = 120;
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kGrey = RGB(128, 128, 128);
const COLORREF kWhite = RGB(255, 255, 255);

// Over the 8 x 6 image red grows from 20 to 181 by column and green falls from 200 to 45 by row,
// so each pixel has its own colour and a shifted or flipped copy shows.
COLORREF dibColour(int x, int y) { return RGB(20 + x * 23, 200 - y * 31, (x * 7 + y * 13) % 256); }

struct Dib24 {
  BITMAPINFO info{};
  std::vector<uint8_t> bits;
  Dib24(int w, int h) {
    // A positive height marks the rows as stored from the bottom up, which the fill loop has to
    // match.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // Rows are padded to 32 bits. Width 8 gives (192 + 31) / 32 = 6 words, or 24 bytes; width 5
    // would need 15 bytes and take 16.
    size_t stride = ((size_t(w) * 24 + 31) / 32) * 4;
    bits.assign(stride * size_t(h), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t *p = &bits[stride * size_t(h - 1 - y) + size_t(x) * 3];  // bottom row first
        COLORREF c = dibColour(x, y);
        // The DIB stores blue first, while a COLORREF has red in its lowest byte, so the channels
        // are written one by one.
        p[0] = GetBValue(c);
        p[1] = GetGValue(c);
        p[2] = GetRValue(c);
      }
  }
};

void drawScene(HDC dc, const Dib24 &dib) {
  // Pens and fills.
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 128, 0));
  HPEN blue = CreatePen(PS_SOLID, 2, RGB(0, 0, 200));
  // The old objects are kept so that they can go back in before the deletes, as a selected object
  // cannot be deleted.
  HGDIOBJ oldBrush = SelectObject(dc, hatch), oldPen = SelectObject(dc, blue);
  Rectangle(dc, 4, 4, 40, 30);
  SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
  Ellipse(dc, 44, 4, 84, 30);
  Pie(dc, 88, 4, 118, 34, 118, 19, 103, 4);
  POINT star[] = {{130, 4}, {138, 30}, {120, 14}, {142, 14}, {124, 30}};
  // Winding mode fills the middle of the star, where its lines cross; the default mode would leave
  // it white.
  SetPolyFillMode(dc, WINDING);
  Polygon(dc, star, 5);
  RoundRect(dc, 4, 36, 40, 60, 10, 10);
  Arc(dc, 44, 36, 84, 60, 84, 48, 44, 48);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(hatch);
  DeleteObject(blue);

  // The probes: a red line three pixels wide, grey dots every other pixel.
  HPEN red = CreatePen(PS_SOLID, 3, kRed);
  oldPen = SelectObject(dc, red);
  MoveToEx(dc, 150, 40, nullptr);
  LineTo(dc, 150, 110);
  SelectObject(dc, oldPen);
  DeleteObject(red);
  // The array has two bytes because a row is padded to 16 bits; only the top two bits of the first
  // byte are pixels.
  uint8_t dots[2] = {0x40, 0};  // 2 x 1 pattern: black then white
  HBITMAP dotBits = CreateBitmap(2, 1, 1, 1, dots);
  HBRUSH dotted = CreatePatternBrush(dotBits);
  DeleteObject(dotBits);
  // A monochrome pattern takes the text colour for 0 bits and the background colour for 1 bits, so
  // even columns come out grey and odd ones white.
  SetTextColor(dc, kGrey);
  SetBkColor(dc, kWhite);
  oldBrush = SelectObject(dc, dotted);
  PatBlt(dc, 90, 40, 50, 1, PATCOPY);
  SelectObject(dc, oldBrush);
  DeleteObject(dotted);

  // The DIB, stretched and blitted 1:1.
  StretchDIBits(dc, 4, 66, 32, 24, 0, 0, 8, 6, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY);
  SetDIBitsToDevice(dc, 40, 66, 8, 6, 0, 0, 0, 6, dib.bits.data(), &dib.info, DIB_RGB_COLORS);

  // Clipped text in a region.
  HRGN round = CreateEllipticRgn(60, 60, 140, 116);
  SelectClipRgn(dc, round);
  // Selecting a clip region copies it, so the handle can go at once.
  DeleteObject(round);
  LOGFONT lf{};
  lf.lfHeight = -14;
  std::strcpy(lf.lfFaceName, "MS Shell Dlg");
  HFONT font = CreateFontIndirect(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  // The count is in bytes: 13 for the ASCII part and 3 for each of the two kanji make 19.
  TextOut(dc, 58, 80, "Clipped text \xE6\x96\xB0\xE8\xA6\x8F", 19);
  SelectObject(dc, oldFont);
  DeleteObject(font);
  SelectClipRgn(dc, nullptr);
}

// Takes the pixel reader as a function, so that the same probes run on the live DC and on the
// decoded PNG.
void expectProbes(const std::function<COLORREF(int, int)> &at) {
  // The line runs from 40 to 110; the rows next to its ends are left out, as the pen's caps shape
  // them.
  for (int y = 42; y < 108; ++y) {
    ASSERT_EQ(at(148, y), kWhite) << y;
    ASSERT_EQ(at(149, y), kRed) << y;
    ASSERT_EQ(at(150, y), kRed) << y;
    ASSERT_EQ(at(151, y), kRed) << y;
    ASSERT_EQ(at(152, y), kWhite) << y;
  }
  for (int x = 90; x < 140; ++x)
    ASSERT_EQ(at(x, 40), x % 2 == 0 ? kGrey : kWhite) << x;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      ASSERT_EQ(at(40 + x, 66 + y), dibColour(x, y)) << x << "," << y;
      // Each source pixel becomes a 4 x 4 block, sampled away from its edges: source (2, 3) is
      // read at (13, 80).
      ASSERT_EQ(at(4 + 4 * x + 1, 66 + 4 * y + 2), dibColour(x, y)) << "stretched " << x << "," << y;
    }
}

TEST(GdiScene, ProbePixelsAreExactOnScreenAndInThePng) {
  Canvas c(kW, kH);
  Dib24 dib(8, 6);
  drawScene(c.dc, dib);
  expectProbes([&](int x, int y) { return c.at(x, y); });

  // Other primitives landed where they were drawn.
  EXPECT_EQ(c.at(64, 17), RGB(192, 192, 192)) << "ellipse fill";
  EXPECT_NE(c.at(4, 4), kWhite) << "rectangle pen";
  EXPECT_EQ(c.at(131, 16), RGB(192, 192, 192)) << "star centre filled in winding mode";

  // The process id in the name keeps test runs side by side from writing to the same file.
  std::filesystem::path dir = std::filesystem::path(testing::TempDir()) /
                              ("gdi-scene-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string file = (dir / "scene.png").string();
  ASSERT_TRUE(tavisk::gdi::writePng(c.dc, file.c_str()));
  cairo_surface_t *png = cairo_image_surface_create_from_png(file.c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_image_surface_get_width(png), kW);
  const uint8_t *data = cairo_image_surface_get_data(png);
  int stride = cairo_image_surface_get_stride(png);
  auto fromPng = [&](int x, int y) {
    // Cairo keeps a pixel as a native 32-bit word with red in bits 16 to 23. The stride counts
    // bytes, so the row is found before the cast.
    uint32_t p = reinterpret_cast<const uint32_t *>(data + size_t(y) * size_t(stride))[x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  };
  expectProbes(fromPng);
  // The probes touch only a few places; this also holds the antialiased shapes and the clipped
  // text to the same pixels.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      ASSERT_EQ(fromPng(x, y), c.at(x, y)) << x << "," << y;
  cairo_surface_destroy(png);
  std::filesystem::remove_all(dir);
}

}  // namespace

/*
 * Draws the disabled look of text straight onto the target DC, and that of icons through two
 * off-screen pixel buffers. For an icon, one buffer yields the shape and the other holds a copy of
 * the target, which is stamped with both colours and copied back in one blit.
 */
#include "platform/user/internal/disabled_look.h"

#include "platform/gdi/gdi.h"

#include <cstdint>
#include <vector>

namespace tavisk::user {

void drawDisabledText(HDC Dc, const char *Text, int Length, RECT Box, UINT Format) {
  const COLORREF Old = GetTextColor(Dc);
  // The highlight goes first so that the gray text covers it where the two overlap.
  RECT Shifted{Box.left + 1, Box.top + 1, Box.right + 1, Box.bottom + 1};
  SetTextColor(Dc, GetSysColor(COLOR_3DHILIGHT));
  DrawText(Dc, Text, Length, &Shifted, Format);
  SetTextColor(Dc, GetSysColor(COLOR_GRAYTEXT));
  DrawText(Dc, Text, Length, &Box, Format);
  SetTextColor(Dc, Old);
}

namespace {

// A 32-bit top-down DIB section in a memory DC of its own, its pixels at hand.
class Pixels {
public:
  Pixels(int Width, int Height) : W(Width), H(Height), Dc(CreateCompatibleDC(nullptr)) {
    BITMAPINFO Info{};
    // The negative height puts row 0 at the top, and 32-bit rows need no padding, so at() can
    // index by Y * W + X.
    Info.bmiHeader = {sizeof(BITMAPINFOHEADER), Width, -Height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *Bits = nullptr;
    Bitmap = CreateDIBSection(Dc, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
    Data = static_cast<uint32_t *>(Bits);
    Old = Bitmap ? SelectObject(Dc, Bitmap) : nullptr;
  }
  ~Pixels() {
    // A bitmap can't be deleted while selected into a DC, so the old one goes back first.
    if (Old)
      SelectObject(Dc, Old);
    if (Bitmap)
      DeleteObject(Bitmap);
    DeleteDC(Dc);
  }
  Pixels(const Pixels &) = delete;
  Pixels &operator=(const Pixels &) = delete;
  bool ok() const { return Data != nullptr; }
  uint32_t &at(int X, int Y) { return Data[static_cast<size_t>(Y) * static_cast<size_t>(W) + static_cast<size_t>(X)]; }

  const int W, H;
  const HDC Dc;

private:
  HBITMAP Bitmap = nullptr;
  HGDIOBJ Old = nullptr;
  // Points into Bitmap's own memory, valid only as long as Bitmap; null when creation failed.
  uint32_t *Data = nullptr;
};

// COLORREF keeps red in the low byte, the DIB pixel blue: 0x000080FF becomes 0x00FF8000.
uint32_t pixelOf(COLORREF C) { return (uint32_t(GetRValue(C)) << 16) | (uint32_t(GetGValue(C)) << 8) | GetBValue(C); }

} // namespace

void drawDisabledIcon(HDC Dc, int X, int Y, HICON Icon, int Width, int Height) {
  if (Width <= 0 || Height <= 0)
    return;
  // The icon's shape: drawn on white, whatever is no longer white.
  Pixels Shape(Width, Height);
  // What lies under the icon and the highlight one pixel beyond it.
  Pixels Under(Width + 1, Height + 1);
  if (!Shape.ok() || !Under.ok())
    return;
  RECT All{0, 0, Width, Height};
  FillRect(Shape.Dc, &All, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DrawIconEx(Shape.Dc, 0, 0, Icon, Width, Height, 0, nullptr, DI_NORMAL);
  BitBlt(Under.Dc, 0, 0, Width + 1, Height + 1, Dc, X, Y, SRCCOPY);
  const uint32_t Highlight = pixelOf(GetSysColor(COLOR_3DHILIGHT)), Gray = pixelOf(GetSysColor(COLOR_GRAYTEXT));
  // A shape pixel at (0, 0) puts highlight at (1, 1), then gray at (0, 0); if (1, 1) is in the
  // shape too, its gray replaces that highlight. The mask leaves the unused top byte out of the
  // comparison.
  for (int Pass = 0; Pass < 2; ++Pass)
    for (int Row = 0; Row < Height; ++Row)
      for (int Column = 0; Column < Width; ++Column)
        if ((Shape.at(Column, Row) & 0xFFFFFFu) != 0xFFFFFFu)
          Under.at(Column + 1 - Pass, Row + 1 - Pass) = Pass == 0 ? Highlight : Gray;
  BitBlt(Dc, X, Y, Width + 1, Height + 1, Under.Dc, 0, 0, SRCCOPY);
}

} // namespace tavisk::user

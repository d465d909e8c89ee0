// A layered window where the server has no 32-bit visual (no compositor's
// ARGB visual to carry its alpha): the parts painted in its colour key are
// cut out of the X window's shape, so they show what lies behind and let
// clicks through, as the key means. The constant alpha is not shown.
#include "platform/display/x11/x11_display.h"
#include "platform/gdi/gdi.h"

#include <vector>
#include <xcb/shape.h>

namespace tavisk::x11 {

namespace {

// The runs of one row that are not the key, as [begin, end) pairs.
std::vector<int> runsOf(const uint32_t *Row, int Width, uint32_t Key) {
  std::vector<int> Runs;
  for (int X = 0; X < Width;) {
    while (X < Width && Row[X] == Key)
      ++X;
    const int Begin = X;
    while (X < Width && Row[X] != Key)
      ++X;
    if (X > Begin) {
      Runs.push_back(Begin);
      Runs.push_back(X);
    }
  }
  return Runs;
}

} // namespace

void X11Display::cutOutKey(HWND Window, xcb_window_t Id) {
  COLORREF Key = 0;
  BYTE Alpha = 255;
  DWORD Flags = 0;
  GetLayeredWindowAttributes(Window, &Key, &Alpha, &Flags);
  if (!(Flags & LWA_COLORKEY)) {
    // Nothing keyed: the whole window.
    xcb_shape_mask(Connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, Id, 0, 0, XCB_NONE);
    return;
  }
  RECT Whole{0, 0, 32767, 32767}; // clipped to the window
  ui::Image Picture;
  if (!ui::windowPicture(Window, Whole, Picture))
    return;
  const uint32_t KeyRgb = (static_cast<uint32_t>(GetRValue(Key)) << 16) |
                          (static_cast<uint32_t>(GetGValue(Key)) << 8) | GetBValue(Key);
  // One rectangle per run, rows with the same runs joined into one band.
  std::vector<xcb_rectangle_t> Rects;
  std::vector<int> Band;
  int BandTop = 0;
  auto closeBand = [&](int Bottom) {
    for (size_t I = 0; I + 1 < Band.size(); I += 2)
      Rects.push_back({static_cast<int16_t>(Band[I]), static_cast<int16_t>(BandTop),
                       static_cast<uint16_t>(Band[I + 1] - Band[I]), static_cast<uint16_t>(Bottom - BandTop)});
  };
  for (int Y = 0; Y < Picture.Height; ++Y) {
    std::vector<int> Runs = runsOf(&Picture.Pixels[static_cast<size_t>(Y) * Picture.Width], Picture.Width, KeyRgb);
    if (Y > 0 && Runs == Band)
      continue;
    closeBand(Y);
    Band = std::move(Runs);
    BandTop = Y;
  }
  closeBand(Picture.Height);
  xcb_shape_rectangles(Connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_BANDED, Id, 0,
                       0, static_cast<uint32_t>(Rects.size()), Rects.data());
  xcb_flush(Connection);
}

} // namespace tavisk::x11

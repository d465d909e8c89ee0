/*
 * Works out window geometry as plain values without touching a window. guiLayout adds the extra
 * width and height to fixed base sizes, with compactHeight choosing the compact frame's height;
 * frameSizeFor then corrects the frame for the real borders, and layoutMessageRuns separately
 * spaces out layout changes.
 */
#include "tvdeck/view/view_layout.h"

namespace tvdeck {

namespace {

RECT boxAt(int X, int Y, int Width, int Height) { return RECT{X, Y, X + Width, Y + Height}; }

int compactHeight(FilmrollPlace Filmroll, bool CurrentComponent, int ExtraHeight) {
  switch (Filmroll) {
  case FilmrollPlace::Hidden:
    return 379 + ExtraHeight;
  case FilmrollPlace::Docked:
    // The earlier component's docked strip has no room for the extra height.
    return CurrentComponent ? 512 + ExtraHeight : 482;
  case FilmrollPlace::Separate:
    return CurrentComponent ? 512 + ExtraHeight : 485 + ExtraHeight;
  }
  return 379 + ExtraHeight;
}

} // namespace

GuiLayout guiLayout(bool Compact, FilmrollPlace Filmroll, bool CurrentComponent, int ExtraWidth, int ExtraHeight) {
  const int eW = ExtraWidth, eH = ExtraHeight;
  GuiLayout L;
  if (Compact) {
    L.Frame = SIZE{340 + eW, compactHeight(Filmroll, CurrentComponent, eH)};
    L.Video = SIZE{306 + eW, 224 + eH};
    L.FilmButton = POINT{288 + eW, 309 + eH};
    L.Separator1 = boxAt(6, 299 + eH, 322 + eW, 2);
    L.Separator2 = boxAt(0, 335 + eH, 334 + eW, 2);
    return L;
  }
  // Only a docked film roll makes the standard frame taller, by 134 pixels; a separate one leaves
  // it as high as a hidden one.
  L.Frame = SIZE{646 + eW, Filmroll == FilmrollPlace::Docked ? 705 + eH : 571 + eH};
  L.Video = SIZE{612 + eW, 448 + eH};
  L.FilmButton = POINT{594 + eW, 501 + eH};
  L.Separator1 = boxAt(6, 491 + eH, 628 + eW, 2);
  L.Separator2 = boxAt(0, 527 + eH, 640 + eW, 2);
  return L;
}

SIZE frameSizeFor(SIZE Layout, SIZE NonClient) {
  if (NonClient.cx == FrameNonClientWidth && NonClient.cy == FrameNonClientHeight)
    return Layout;
  // With borders of 8 by 50, a layout of 646 by 571 becomes 648 by 577, so the client area stays
  // 640 by 527.
  return SIZE{Layout.cx + NonClient.cx - FrameNonClientWidth, Layout.cy + NonClient.cy - FrameNonClientHeight};
}

// The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x200 is 768
// ms, so the message runs.
bool layoutMessageRuns(DWORD Now, DWORD LastRun) { return DWORD(Now - LastRun) > 500; }

} // namespace tvdeck

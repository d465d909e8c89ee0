// Classic three-dimensional edges, focus frames and system colour brushes.
#include "platform/user/user.h"

#include "platform/gdi/gdi.h"
#include "platform/gdi/system_objects.h"

#include <array>
#include <atomic>
#include <mutex>

namespace tavisk::user {

namespace {

// The colours of one side pair of one edge line.
struct LineColours {
  int TopLeft;
  int BottomRight;
};

// Outer and inner lines of each raised or sunken kind; a soft edge swaps
// the two top-left colours, which makes buttons look pushed out further.
LineColours outerLine(UINT Edge, bool Soft) {
  if (Edge & BDR_RAISEDOUTER)
    return {Soft ? COLOR_3DHIGHLIGHT : COLOR_3DLIGHT, COLOR_3DDKSHADOW};
  return {Soft ? COLOR_3DDKSHADOW : COLOR_3DSHADOW, COLOR_3DHIGHLIGHT};
}

LineColours innerLine(UINT Edge, bool Soft) {
  if (Edge & BDR_RAISEDINNER)
    return {Soft ? COLOR_3DLIGHT : COLOR_3DHIGHLIGHT, COLOR_3DSHADOW};
  return {Soft ? COLOR_3DSHADOW : COLOR_3DDKSHADOW, COLOR_3DLIGHT};
}

void fill(HDC Dc, LONG L, LONG T, LONG R, LONG B, int Colour) {
  if (R <= L || B <= T)
    return;
  RECT Part{L, T, R, B};
  FillRect(Dc, &Part, GetSysColorBrush(Colour));
}

// One line of the frame round Rect, then Rect shrinks inside it on the
// sides drawn. The bottom and right lines run the full length, so they own
// the corners they share with the top and left ones.
void drawLine(HDC Dc, RECT &Rect, UINT Flags, LineColours C) {
  if (Flags & BF_TOP)
    fill(Dc, Rect.left, Rect.top, Rect.right, Rect.top + 1, C.TopLeft);
  if (Flags & BF_LEFT)
    fill(Dc, Rect.left, Rect.top, Rect.left + 1, Rect.bottom, C.TopLeft);
  if (Flags & BF_BOTTOM)
    fill(Dc, Rect.left, Rect.bottom - 1, Rect.right, Rect.bottom, C.BottomRight);
  if (Flags & BF_RIGHT)
    fill(Dc, Rect.right - 1, Rect.top, Rect.right, Rect.bottom, C.BottomRight);
  if (Flags & BF_TOP)
    ++Rect.top;
  if (Flags & BF_LEFT)
    ++Rect.left;
  if (Flags & BF_BOTTOM)
    --Rect.bottom;
  if (Flags & BF_RIGHT)
    --Rect.right;
}

} // namespace

} // namespace tavisk::user

using namespace tavisk::user;

extern "C" {

HBRUSH GetSysColorBrush(int Index) {
  if (Index < 0 || Index > COLOR_MENUBAR)
    return nullptr;
  static std::array<std::atomic<HBRUSH>, COLOR_MENUBAR + 1> Brushes{};
  static std::mutex Making;
  if (HBRUSH B = Brushes[static_cast<size_t>(Index)].load(std::memory_order_acquire))
    return B;
  std::lock_guard<std::mutex> Guard(Making);
  HBRUSH B = Brushes[static_cast<size_t>(Index)].load();
  if (!B) {
    B = CreateSolidBrush(GetSysColor(Index));
    tavisk::gdi::makeSystemObject(B);
    Brushes[static_cast<size_t>(Index)].store(B, std::memory_order_release);
  }
  return B;
}

BOOL DrawEdge(HDC Dc, LPRECT Rect, UINT Edge, UINT Flags) {
  if (!Rect || GetObjectType(Dc) == 0) {
    SetLastError(Rect ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECT Inside = *Rect;
  const bool Soft = Flags & BF_SOFT;
  int Middle = COLOR_3DFACE;
  if (Flags & (BF_MONO | BF_FLAT)) {
    // One line: black round white for mono, shadow round face for flat.
    const int Outer = (Flags & BF_MONO) ? COLOR_WINDOWFRAME : COLOR_3DSHADOW;
    Middle = (Flags & BF_MONO) ? COLOR_WINDOW : COLOR_3DFACE;
    if (Edge & BDR_OUTER)
      drawLine(Dc, Inside, Flags, {Outer, Outer});
    if (Edge & BDR_INNER)
      drawLine(Dc, Inside, Flags, {Middle, Middle});
  } else {
    if (Edge & BDR_OUTER)
      drawLine(Dc, Inside, Flags, outerLine(Edge, Soft));
    if (Edge & BDR_INNER)
      drawLine(Dc, Inside, Flags, innerLine(Edge, Soft));
  }
  if (Flags & BF_MIDDLE)
    fill(Dc, Inside.left, Inside.top, Inside.right, Inside.bottom, Middle);
  if (Flags & BF_ADJUST)
    *Rect = Inside;
  return TRUE;
}

BOOL DrawFocusRect(HDC Dc, const RECT *Rect) {
  if (!Rect || GetObjectType(Dc) == 0) {
    SetLastError(Rect ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const RECT &R = *Rect;
  if (R.right <= R.left || R.bottom <= R.top)
    return TRUE;
  // Every other pixel of the one-pixel frame is inverted; the dots keep
  // their phase along the frame, so a second call inverts the same ones.
  auto dot = [Dc](LONG X, LONG Y) {
    if (((X + Y) & 1) == 0)
      PatBlt(Dc, X, Y, 1, 1, DSTINVERT);
  };
  for (LONG X = R.left; X < R.right; ++X) {
    dot(X, R.top);
    if (R.bottom - 1 > R.top)
      dot(X, R.bottom - 1);
  }
  for (LONG Y = R.top + 1; Y < R.bottom - 1; ++Y) {
    dot(R.left, Y);
    if (R.right - 1 > R.left)
      dot(R.right - 1, Y);
  }
  return TRUE;
}

} // extern "C"

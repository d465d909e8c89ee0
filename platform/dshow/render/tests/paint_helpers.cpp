/*
 * Fills a rectangle with a solid brush made and deleted within the call.
 */
#include "paint_helpers.h"

#include "platform/gdi/gdi.h"

namespace tavisk::dshow::test {

void fillColour(HDC Dc, const RECT &Rect, COLORREF Colour) {
  HBRUSH Brush = CreateSolidBrush(Colour);
  FillRect(Dc, &Rect, Brush);
  DeleteObject(Brush);
}

} // namespace tavisk::dshow::test

// Painting for the drawing tests, kept apart from the media types (the two
// families name the bitmap header each their own way).
#pragma once

#include "platform/user/windef.h"

namespace tavisk::dshow::test {

constexpr COLORREF colour(BYTE R, BYTE G, BYTE B) { return COLORREF(R) | COLORREF(G) << 8 | COLORREF(B) << 16; }

// Fills Rect of Dc with Colour.
void fillColour(HDC Dc, const RECT &Rect, COLORREF Colour);

} // namespace tavisk::dshow::test

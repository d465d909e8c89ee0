// How a disabled item looks wherever it is drawn (menu items, buttons, check
// boxes, icon buttons): embossed, its shape once in the highlight colour one
// pixel down and right, then in gray over it.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/user/user.h"

namespace tavisk::user {

// DrawText of a disabled label, embossed; the DC's text colour is left as
// it was.
void drawDisabledText(HDC Dc, const char *Text, int Length, RECT Box, UINT Format);

// An icon as a disabled button shows it: every pixel of the icon that is
// not transparent and not white becomes the embossed shape.
void drawDisabledIcon(HDC Dc, int X, int Y, HICON Icon, int Width, int Height);

} // namespace tavisk::user

// The pixel work of image lists: reading a bitmap's pixels, turning an icon
// into premultiplied pixels, and laying an image over what a DC holds.
#pragma once

#include "platform/comctl/image_list.h"
#include "platform/gdi/gdi.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tavisk::comctl {

// Premultiplied 0xAARRGGBB pixels, rows top first.
using Pixels = std::vector<uint32_t>;

struct Picture {
  int Width = 0, Height = 0;
  Pixels Bits;
  bool HasAlpha = false; // some pixel's alpha is not 0
  uint32_t at(int X, int Y) const { return Bits[static_cast<size_t>(Y) * Width + X]; }
};

inline uint32_t colourToPixel(COLORREF C) {
  return (static_cast<uint32_t>(GetRValue(C)) << 16) | (static_cast<uint32_t>(GetGValue(C)) << 8) |
         GetBValue(C);
}

std::optional<Picture> readBitmap(HBITMAP Bitmap);
// The icon drawn at Width x Height, its alpha kept.
std::optional<Pixels> iconPixels(HICON Icon, int Width, int Height);

struct DrawRequest {
  Pixels Image;
  int ImageWidth = 0, ImageHeight = 0;
  int Width = 0, Height = 0; // the part drawn, from the image's top left
  bool Masked = true;        // false: every pixel is drawn opaque
  COLORREF Background = CLR_NONE;
  COLORREF Foreground = CLR_NONE;
  UINT Style = ILD_NORMAL;
};

bool composeImage(HDC Dc, int X, int Y, const DrawRequest &R);

} // namespace tavisk::comctl

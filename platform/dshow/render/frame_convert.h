// The uncompressed pictures the video renderers take (YUY2, RGB 24, 32,
// 565 and 555), turned into 32-bit pixels 0x00RRGGBB, rows top first, for
// drawing on a window. Free of the media types, so the drawing side can
// use it beside the drawing family.
#pragma once

#include "platform/kernel/types.h"

#include <cstddef>
#include <cstdint>

namespace tavisk::dshow::render {

// Where a picture's bytes are: its size and how its rows lie in a sample.
struct FrameLayout {
  enum class Packing { Yuy2, Rgb24, Rgb32, Rgb565, Rgb555 };
  Packing Kind = Packing::Yuy2;
  LONG Width = 0;
  LONG Rows = 0;
  bool BottomUp = false; // RGB with a positive height is stored bottom row first
  size_t Stride = 0;     // rows are padded to four bytes
  size_t bytes() const { return Stride * size_t(Rows); }
};

// Converts the picture in Data (Length bytes, at least Layout.bytes()) into
// Out, Layout.Width pixels a row, OutStride pixels apart; false when the
// sample is too short. YUY2 is studio-range BT.601; 5- and 6-bit channels
// are widened by repeating their top bits, so white stays white.
bool convertFrame(const FrameLayout &Layout, const BYTE *Data, size_t Length, uint32_t *Out, size_t OutStride);

} // namespace tavisk::dshow::render

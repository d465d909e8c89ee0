// The device-independent bitmap layout: checking a header against its colour
// table and data, and turning rows into pixels and back.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/kernel/errors.h"

#include <cstddef>
#include <cstdint>

namespace tavisk::gdi {

struct DibLayout {
  LONG width = 0;
  LONG height = 0;  // always positive; topDown tells the row order
  bool topDown = false;
  WORD bitCount = 0;
  size_t stride = 0;     // bytes per row, a multiple of 4
  size_t imageSize = 0;  // stride * height
  DWORD colourCount = 0; // entries of the colour table actually used
  const RGBQUAD *colours = nullptr;
  // Image row of the DIB's storage row `r`.
  LONG imageRow(LONG r) const { return topDown ? r : height - 1 - r; }
};

// Checks a header (and its colour table) before any of the data is read.
// False, with the last error set, when it is not a layout we read or its
// fields contradict each other: wrong header size, planes, depth or
// compression; a colour table larger than the depth allows; a stated image
// size smaller than the rows need; a size over the bitmap limits.
bool describeDib(const BITMAPINFO *info, UINT usage, DibLayout &out);

// One row of `width` pixels from DIB storage to 0x00RRGGBB words and back.
// Indices past the colour table read as black rather than past the table.
void decodeDibRow(const DibLayout &layout, const uint8_t *src, uint32_t *dst, LONG width);
void encodeDibRow(const DibLayout &layout, const uint32_t *src, uint8_t *dst, LONG width);

// The colour table GetDIBits reports for a depth of 1, 4 or 8 bits.
const RGBQUAD *defaultColours(WORD bitCount, DWORD &count);

}  // namespace tavisk::gdi

/*
 * Unpacks a picture row by row into 32-bit pixels. convertFrame checks the length once, chooses
 * the stored row for each output row and hands it to convertRow, which reads without further
 * checks. Nothing is kept between calls.
 */
#include "platform/dshow/render/frame_convert.h"

#include <algorithm>

namespace tavisk::dshow::render {

namespace {

uint32_t clamp255(int V) { return uint32_t(std::clamp(V, 0, 255)); }

// BT.601 studio range to full-range RGB in 8-bit fixed point: the same
// figures the last-frame probe uses, so its PNG and the window agree.
uint32_t rgbOfYuv(int Y, int U, int V) {
  // The added 128 is half of the 256 divided out later, so results round. Grey with Y = 235 gives
  // 298 * 219 + 128 = 65390, and >> 8 makes 255; Y = 16 gives 0.
  const int C = 298 * (Y - 16) + 128, D = U - 128, E = V - 128;
  return clamp255((C + 409 * E) >> 8) << 16 | clamp255((C - 100 * D - 208 * E) >> 8) << 8 |
         clamp255((C + 516 * D) >> 8);
}

// 16 becomes 128 | 4 = 132, and 31 becomes 248 | 7 = 255.
uint32_t widen5(uint32_t V) { return V << 3 | V >> 2; }
uint32_t widen6(uint32_t V) { return V << 2 | V >> 4; }

void convertRow(FrameLayout::Packing Kind, const BYTE *In, uint32_t *Out, LONG Width) {
  switch (Kind) {
  case FrameLayout::Packing::Yuy2:
    for (LONG X = 0; X + 1 < Width; X += 2, In += 4) {
      Out[X] = rgbOfYuv(In[0], In[1], In[3]);
      Out[X + 1] = rgbOfYuv(In[2], In[1], In[3]);
    }
    // An odd last pixel has no partner but still reads its chroma from a whole four-byte group, so
    // the stride must cover that group.
    if (Width & 1)
      Out[Width - 1] = rgbOfYuv(In[0], In[1], In[3]);
    return;
  case FrameLayout::Packing::Rgb24:
    for (LONG X = 0; X < Width; ++X, In += 3)
      Out[X] = uint32_t(In[2]) << 16 | uint32_t(In[1]) << 8 | In[0];
    return;
  case FrameLayout::Packing::Rgb32:
    for (LONG X = 0; X < Width; ++X, In += 4)
      Out[X] = uint32_t(In[2]) << 16 | uint32_t(In[1]) << 8 | In[0];
    return;
  case FrameLayout::Packing::Rgb565:
    for (LONG X = 0; X < Width; ++X, In += 2) {
      // The low byte comes first: bytes 00 F8 make 0xF800, which is red 31 and so 0xFF0000.
      const uint32_t P = uint32_t(In[0]) | uint32_t(In[1]) << 8;
      Out[X] = widen5(P >> 11) << 16 | widen6((P >> 5) & 0x3F) << 8 | widen5(P & 0x1F);
    }
    return;
  case FrameLayout::Packing::Rgb555:
    for (LONG X = 0; X < Width; ++X, In += 2) {
      const uint32_t P = uint32_t(In[0]) | uint32_t(In[1]) << 8;
      Out[X] = widen5((P >> 10) & 0x1F) << 16 | widen5((P >> 5) & 0x1F) << 8 | widen5(P & 0x1F);
    }
    return;
  }
}

} // namespace

bool convertFrame(const FrameLayout &Layout, const BYTE *Data, size_t Length, uint32_t *Out, size_t OutStride) {
  if (!Data || Length < Layout.bytes())
    return false;
  for (LONG Y = 0; Y < Layout.Rows; ++Y) {
    // With three rows stored bottom first, output row 0 reads stored row 2.
    const LONG From = Layout.BottomUp ? Layout.Rows - 1 - Y : Y;
    convertRow(Layout.Kind, Data + size_t(From) * Layout.Stride, Out + size_t(Y) * OutStride, Layout.Width);
  }
  return true;
}

} // namespace tavisk::dshow::render

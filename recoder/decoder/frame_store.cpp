/*
 * Manages picture memory: one allocation holds all three planes, and views point into it without
 * owning it. allocate and bind both end by turning the allocation's limits into plane offsets
 * through settleBounds. A view is usable only while its store keeps that allocation.
 */
#include "recoder/decoder/frame_store.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace mvdec {

static uint8_t *alignUp(uint8_t *P) {
  // Rounds up to a multiple of 32: 33 becomes 64, while 64 stays.
  return reinterpret_cast<uint8_t *>((reinterpret_cast<uintptr_t>(P) + 31) & ~uintptr_t(31));
}

bool FrameStore::allocate(int W, int H) {
  if (Raw && W == LumaPitch && H == LumaLines)
    return true;
  release();
  if (W <= 0 || H <= 0 || (W & 1) || (H & 1))
    return false;
  size_t LumaBytes = size_t(W) * size_t(H);
  size_t ChromaBytes = size_t(W / 2) * size_t(H / 2);
  // Each plane starts on a 32-byte boundary; 32 bytes of slack per plane.
  size_t Total = LumaBytes + 2 * ChromaBytes + 3 * 32;
  Raw = static_cast<uint8_t *>(std::malloc(Total));
  if (!Raw)
    return false;
  Y = alignUp(Raw);
  Cb = alignUp(Y + LumaBytes);
  Cr = alignUp(Cb + ChromaBytes);
  LumaPitch = Width = W;
  LumaLines = H;
  ChromaPitch = W / 2;
  ChromaLines = H / 2;
  Begin = Raw;
  End = Raw + Total;
  settleBounds();
  clear();
  return true;
}

void FrameStore::clear() {
  if (!Y)
    return;
  std::memset(Y, 0, size_t(LumaPitch) * size_t(LumaLines));
  std::memset(Cb, 128, size_t(ChromaPitch) * size_t(ChromaLines));
  std::memset(Cr, 128, size_t(ChromaPitch) * size_t(ChromaLines));
}

void FrameStore::bind(const FrameStore &Store, int Which) {
  Y = Store.Y;
  Cb = Store.Cb;
  Cr = Store.Cr;
  LumaPitch = Store.LumaPitch;
  LumaLines = Store.LumaLines;
  ChromaPitch = Store.ChromaPitch;
  ChromaLines = Store.ChromaLines;
  Width = Store.Width;
  Begin = Store.Begin;
  End = Store.End;
  // The bottom field's one-row step must come before the pitch doubles. With 720 x 576, its luma
  // starts 720 bytes in, with pitch 1440 and 288 lines.
  if (Which != 3 && Y) {
    if (Which == 2) {
      Y += LumaPitch;
      Cb += ChromaPitch;
      Cr += ChromaPitch;
    }
    LumaPitch *= 2;
    ChromaPitch *= 2;
    LumaLines /= 2;
    ChromaLines /= 2;
  }
  settleBounds();
}

void FrameStore::settleBounds() {
  if (!Y) {
    YLow = YHigh = CLow = CHigh = 0;
    return;
  }
  YLow = Begin - Y;
  YHigh = End - Y;
  // One range serves both chroma planes, so the tighter limit is taken at each end; in an owning
  // store Cb sets the low one and Cr the high one.
  CLow = std::max(Begin - Cb, Begin - Cr);
  CHigh = std::min(End - Cb, End - Cr);
}

void FrameStore::release() {
  std::free(Raw);
  Raw = nullptr;
  Y = Cb = Cr = nullptr;
  LumaPitch = LumaLines = ChromaPitch = ChromaLines = Width = 0;
  Begin = End = nullptr;
  settleBounds();
}

}  // namespace mvdec

// Painting onto a DC's bitmap: raster operations, the brush as a per-pixel
// source, and filling a device-coordinate region through the clip.
#pragma once

#include "platform/gdi/internal/objects.h"

#include <algorithm>
#include <vector>

namespace tavisk::gdi {

// Binary raster operation (SetROP2) on whole pixels: the code minus one is a
// truth table indexed by (pen bit << 1) | destination bit.
inline uint32_t rop2(int code, uint32_t pen, uint32_t dst) {
  unsigned table = unsigned(code - 1);
  uint32_t out = 0;
  if (table & 1) out |= ~pen & ~dst;
  if (table & 2) out |= ~pen & dst;
  if (table & 4) out |= pen & ~dst;
  if (table & 8) out |= pen & dst;
  return out & 0xFFFFFFu;
}

// Ternary raster operation of the blits: bits 16-23 of the code are a truth
// table indexed by (pattern << 2) | (source << 1) | destination.
inline uint32_t rop3(DWORD code, uint32_t pat, uint32_t src, uint32_t dst) {
  unsigned table = (code >> 16) & 0xFF;
  switch (table) {  // the common ones without the general sum
  case 0xCC: return src;
  case 0xF0: return pat;
  case 0x00: return 0;
  case 0xFF: return 0xFFFFFFu;
  default: break;
  }
  uint32_t out = 0;
  for (unsigned i = 0; i < 8; ++i) {
    if (!(table & (1u << i)))
      continue;
    uint32_t term = (i & 4 ? pat : ~pat) & (i & 2 ? src : ~src) & (i & 1 ? dst : ~dst);
    out |= term;
  }
  return out & 0xFFFFFFu;
}

inline bool ropUsesSource(DWORD code) {
  unsigned t = (code >> 16) & 0xFF;
  return ((t >> 2) & 0x33) != (t & 0x33);
}
inline bool ropUsesPattern(DWORD code) {
  unsigned t = (code >> 16) & 0xFF;
  return ((t >> 4) & 0x0F) != (t & 0x0F);
}

// The DC's bitmap for the length of one drawing call: a DIB section is
// brought up to date first and written back after.
class Target {
public:
  explicit Target(Dc &dc);
  // Only rows [first, last) will be read or written (single pixels), so
  // only those of a section are brought up to date.
  Target(Dc &dc, LONG first, LONG last);
  ~Target();
  Target(const Target &) = delete;
  Target &operator=(const Target &) = delete;

  Bitmap &bitmap() { return *bitmap_; }
  bool mono() const { return bitmap_->mono(); }
  // The part of a device-coordinate shape that may be drawn.
  Region visible(const Region &shape) const;
  // A rectangle cut to the bitmap first, so far-away coordinates from a
  // caller never turn into a huge region.
  Region visibleRect(LONG left, LONG top, LONG right, LONG bottom) const;
  Region visibleRect(const RECT &r) const { return visibleRect(r.left, r.top, r.right, r.bottom); }
  bool visible(LONG x, LONG y) const;
  // Calls f(y, left, right) for each visible span of a rectangle, as
  // visibleRect(...).forEachSpan(f) does, without building a region when
  // nothing clips the rectangle but the bitmap's edges.
  template <class F> void forEachVisibleSpan(LONG left, LONG top, LONG right, LONG bottom, F &&f) const {
    RECT r{std::max<LONG>(left, 0), std::max<LONG>(top, 0), std::min<LONG>(right, bitmap_->width),
           std::min<LONG>(bottom, bitmap_->height)};
    if (r.left >= r.right || r.top >= r.bottom)
      return;
    if ((!dc_.meta || dc_.meta->covers(r)) && (!dc_.state.clip || dc_.state.clip->covers(r))) {
      for (LONG y = r.top; y < r.bottom; ++y)
        f(y, r.left, r.right);
      return;
    }
    visibleRect(r).forEachSpan(f);
  }
  void store(LONG x, LONG y, uint32_t p) {
    bitmap_->row(y)[x] = mono() ? monoPixel(p) : p;
    touched_ = true;
  }
  uint32_t load(LONG x, LONG y) const { return bitmap_->row(y)[x]; }
  // A colour bitmap's row for writing whole runs.
  uint32_t *rowForWriting(LONG y) {
    touched_ = true;
    return bitmap_->row(y);
  }

private:
  Dc &dc_;
  std::shared_ptr<Bitmap> bitmap_;
  LONG first_ = 0, last_ = INT32_MAX;
  bool touched_ = false;
};

// The selected (or given) brush as it paints at a device pixel; `at` is
// false where the brush leaves the pixel alone (hatch gaps in transparent
// mode).
class BrushSource {
public:
  BrushSource(const Dc &dc, const Brush &brush, HGDIOBJ handle);
  bool null() const { return style_ == BS_NULL; }
  // True, with its colour, when the brush paints every pixel alike.
  bool solid(uint32_t &p) const {
    p = colour_;
    return style_ == BS_SOLID;
  }
  bool at(LONG x, LONG y, uint32_t &p) const;

private:
  UINT style_;
  uint32_t colour_ = 0, background_ = 0, text_ = 0;
  bool transparent_ = false;
  ULONG_PTR hatch_ = 0;
  POINT origin_;
  const Brush &brush_;
};

// Paints every visible pixel of a device-coordinate shape.
void fillShape(Target &target, const Region &shape, const BrushSource &brush, int rop2Code);
void fillShape(Target &target, const Region &shape, uint32_t colour, int rop2Code);

// A region from a list of pixels (any order, duplicates allowed).
Region regionFromPoints(std::vector<POINT> points);

}  // namespace tavisk::gdi

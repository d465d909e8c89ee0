// A region as sorted, disjoint spans for each pixel row. This one form serves
// region objects, clipping and the coverage of every drawn shape, so a shape
// is rasterised once and then clipped and painted span by span.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>
#include <vector>

namespace tavisk::gdi {

struct Span {
  LONG left;   // first pixel
  LONG right;  // one past the last pixel
  bool operator==(const Span &) const = default;
};

class Region {
public:
  Region() = default;
  static Region rect(LONG left, LONG top, LONG right, LONG bottom);
  static Region rect(const RECT &r) { return rect(r.left, r.top, r.right, r.bottom); }
  // Pixels whose mask byte is non-zero; the mask's (0, 0) lands on (x0, y0).
  static Region fromMask(const uint8_t *mask, int stride, int width, int height, LONG x0, LONG y0);
  static Region combine(const Region &a, const Region &b, int mode);

  bool empty() const { return rows_.empty(); }
  RECT box() const;
  // NULLREGION, SIMPLEREGION or COMPLEXREGION.
  int kind() const;
  void offset(LONG dx, LONG dy);
  bool contains(LONG x, LONG y) const;
  bool intersects(const RECT &r) const;
  // True when every pixel of a non-empty `r` is in the region.
  bool covers(const RECT &r) const;
  void addSpan(LONG y, LONG left, LONG right);  // rows must come in order
  bool operator==(const Region &) const = default;

  template <class F> void forEachSpan(F &&f) const {
    for (size_t i = 0; i < rows_.size(); ++i)
      for (const Span &s : rows_[i])
        f(top_ + LONG(i), s.left, s.right);
  }

private:
  void trim();
  LONG top_ = 0;
  std::vector<std::vector<Span>> rows_;
};

}  // namespace tavisk::gdi

// A region as horizontal bands: runs of pixel rows that share one list of
// sorted, disjoint spans. This one form serves region objects, clipping and
// the coverage of every drawn shape, so a shape is rasterised once and then
// clipped and painted span by span. A rectangle is one band whatever its
// height, so clipping a drawing call to a window's visible part costs the
// number of bands, not the number of rows.
//
// The form is canonical: no band is empty, and two touching bands never
// hold the same spans, so equal regions compare equal member by member.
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

  bool empty() const { return bands_.empty(); }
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
    for (const Band &b : bands_)
      for (LONG y = b.top; y < b.bottom; ++y)
        for (uint32_t i = b.first; i < b.first + b.count; ++i)
          f(y, spans_[i].left, spans_[i].right);
  }

private:
  struct Band {
    LONG top, bottom;     // rows [top, bottom)
    uint32_t first, count; // its spans in spans_
    bool operator==(const Band &) const = default;
  };
  const Span *spansOf(const Band &b) const { return spans_.data() + b.first; }
  // The band holding row y, or null.
  const Band *bandAt(LONG y) const;
  // Appends a band of rows [top, bottom) whose spans are the last `count`
  // of spans_, folding it into the band before when that one touches it
  // and holds the same spans.
  void closeBand(LONG top, LONG bottom, uint32_t count);

  std::vector<Band> bands_;
  std::vector<Span> spans_;
};

}  // namespace tavisk::gdi

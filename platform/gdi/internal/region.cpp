/*
 * Builds, combines and queries pixel regions whose bands index into one shared span array.
 * Building from a mask, from single rows or from two regions follows one pattern: append the spans
 * of the next rows, then hand their count to closeBand, which keeps, folds or drops them. Bands
 * therefore stay ordered top to bottom and the last band's spans stay at the end of the array,
 * which addSpan depends on. Combining sweeps down the rows in strips and, within each strip,
 * across the span edges. The row lookups search by band bottom and need that same order.
 */
#include "platform/gdi/internal/region.h"

#include <algorithm>
#include <limits>

namespace tavisk::gdi {

namespace {

constexpr LONG kBeyond = std::numeric_limits<LONG>::max();

// Every mode gives false when both inputs are false, so combineSpans has closed its last span once
// the final edge is passed.
bool keep(int mode, bool a, bool b) {
  switch (mode) {
  case RGN_AND: return a && b;
  case RGN_OR: return a || b;
  case RGN_XOR: return a != b;
  case RGN_DIFF: return a && !b;
  default: return a;
  }
}

// The spans of one row of each input combined, appended to `out`: walks the
// edges of both in order; between two neighbouring edges each input is
// either wholly in or wholly out. Returns how many spans were appended.
uint32_t combineSpans(const Span *a, size_t na, const Span *b, size_t nb, int mode, std::vector<Span> &out) {
  // With a = {0,10}, b = {4,6} and RGN_DIFF, the edges 0, 4, 6, 10 open, close, open and close a
  // span, giving {0,4} and {6,10}.
  const size_t before = out.size();
  size_t i = 0, j = 0; // edge indices: 2k is span k's left edge, 2k + 1 its right
  auto edgeA = [&] { return i < 2 * na ? (i % 2 ? a[i / 2].right : a[i / 2].left) : kBeyond; };
  auto edgeB = [&] { return j < 2 * nb ? (j % 2 ? b[j / 2].right : b[j / 2].left) : kBeyond; };
  bool inA = false, inB = false, open = false;
  LONG start = 0;
  for (;;) {
    const LONG x = std::min(edgeA(), edgeB());
    if (x == kBeyond)
      break;
    // All edges at x are consumed before the mode is tested, so spans that meet at x come out
    // joined instead of split by a zero-width gap.
    while (edgeA() == x) {
      inA = !inA;
      ++i;
    }
    while (edgeB() == x) {
      inB = !inB;
      ++j;
    }
    const bool now = keep(mode, inA, inB);
    if (now && !open) {
      start = x;
      open = true;
    } else if (!now && open) {
      out.push_back({start, x});
      open = false;
    }
  }
  return uint32_t(out.size() - before);
}

}  // namespace

// The caller must already have appended the `count` spans; when no band results they are removed
// again, so no orphaned spans remain in the array.
void Region::closeBand(LONG top, LONG bottom, uint32_t count) {
  if (count == 0 || top >= bottom) {
    spans_.resize(spans_.size() - count);
    return;
  }
  const uint32_t first = uint32_t(spans_.size() - count);
  if (!bands_.empty()) {
    Band &last = bands_.back();
    if (last.bottom == top && last.count == count &&
        std::equal(spans_.begin() + last.first, spans_.begin() + last.first + count, spans_.begin() + first)) {
      last.bottom = bottom;
      spans_.resize(first);
      return;
    }
  }
  bands_.push_back({top, bottom, first, count});
}

Region Region::rect(LONG left, LONG top, LONG right, LONG bottom) {
  Region r;
  if (left > right)
    std::swap(left, right);
  if (top > bottom)
    std::swap(top, bottom);
  if (left == right || top == bottom)
    return r;
  r.spans_.push_back({left, right});
  r.bands_.push_back({top, bottom, 0, 1});
  return r;
}

// Row bytes 0 5 5 0 9 with x0 = 10 give {11,13} and {14,15}. A row of zeros appends nothing and
// leaves a gap between bands.
Region Region::fromMask(const uint8_t *mask, int stride, int width, int height, LONG x0, LONG y0) {
  Region r;
  for (int y = 0; y < height; ++y) {
    const uint8_t *row = mask + size_t(y) * size_t(stride);
    const size_t before = r.spans_.size();
    int x = 0;
    while (x < width) {
      while (x < width && row[x] == 0)
        ++x;
      int start = x;
      while (x < width && row[x] != 0)
        ++x;
      if (x > start)
        r.spans_.push_back({x0 + start, x0 + x});
    }
    r.closeBand(y0 + y, y0 + y + 1, uint32_t(r.spans_.size() - before));
  }
  return r;
}

void Region::addSpan(LONG y, LONG left, LONG right) {
  if (left >= right)
    return;
  if (bands_.empty() || y >= bands_.back().bottom) {
    spans_.push_back({left, right});
    closeBand(y, y + 1, 1);
    return;
  }
  // Copied, not referenced, because the band is popped and the vectors grow below.
  Band last = bands_.back();
  const Span &end = spans_.back();
  if (y != last.bottom - 1 || left < end.left) {
    // Out of the expected order: the general way.
    *this = combine(*this, rect(left, y, right, y + 1), RGN_OR);
    return;
  }
  // The last row gets its own band (the spans at the end), takes the span
  // and is folded back into the band before when it matches it again.
  bands_.pop_back();
  // A one-row band needs no split: its spans already sit at the end of the array and can be
  // extended in place.
  if (last.bottom - last.top > 1) {
    bands_.push_back({last.top, y, last.first, last.count});
    for (uint32_t i = 0; i < last.count; ++i)
      spans_.push_back(spans_[last.first + i]);
  }
  // Touching counts as overlapping: {0,4} followed by 4 to 6 becomes {0,6}, keeping a real gap
  // between neighbouring spans.
  Span &tail = spans_.back();
  if (tail.right >= left)
    tail.right = std::max(tail.right, right);
  else
    spans_.push_back({left, right}), ++last.count;
  closeBand(y, y + 1, last.count);
}

RECT Region::box() const {
  RECT r{0, 0, 0, 0};
  if (bands_.empty())
    return r;
  r.left = LONG(INT32_MAX);
  r.right = LONG(INT32_MIN);
  // Spans are sorted, so the first and last of each band give its extremes.
  for (const Band &b : bands_) {
    r.left = std::min(r.left, spans_[b.first].left);
    r.right = std::max(r.right, spans_[b.first + b.count - 1].right);
  }
  r.top = bands_.front().top;
  r.bottom = bands_.back().bottom;
  return r;
}

int Region::kind() const {
  if (bands_.empty())
    return NULLREGION;
  return bands_.size() == 1 && bands_.front().count == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// A uniform shift changes neither order nor equality between bands, so nothing needs refolding.
void Region::offset(LONG dx, LONG dy) {
  for (Band &b : bands_) {
    b.top += dy;
    b.bottom += dy;
  }
  for (Span &s : spans_) {
    s.left += dx;
    s.right += dx;
  }
}

const Region::Band *Region::bandAt(LONG y) const {
  // Finds the first band ending below y, which may also start below it: with bands [0,3) and
  // [5,8), row 3 finds the second, and the top check yields null.
  auto it = std::upper_bound(bands_.begin(), bands_.end(), y, [](LONG v, const Band &b) { return v < b.bottom; });
  return it != bands_.end() && it->top <= y ? &*it : nullptr;
}

bool Region::contains(LONG x, LONG y) const {
  const Band *b = bandAt(y);
  if (!b)
    return false;
  for (const Span *s = spansOf(*b), *end = s + b->count; s != end; ++s)
    if (x >= s->left && x < s->right)
      return true;
  return false;
}

bool Region::covers(const RECT &r) const {
  auto it = std::upper_bound(bands_.begin(), bands_.end(), r.top,
                             [](LONG v, const Band &b) { return v < b.bottom; });
  LONG y = r.top;
  for (; y < r.bottom; ++it) {
    if (it == bands_.end() || it->top > y)
      return false;
    const Span *s = spansOf(*it), *end = s + it->count;
    // Neighbouring spans never touch, so one span must hold the whole width; two together would
    // leave a gap.
    while (s != end && !(s->left <= r.left && s->right >= r.right))
      ++s;
    if (s == end)
      return false;
    y = it->bottom;
  }
  return true;
}

bool Region::intersects(const RECT &r) const {
  auto it = std::upper_bound(bands_.begin(), bands_.end(), r.top,
                             [](LONG v, const Band &b) { return v < b.bottom; });
  // Comparisons are strict because right and bottom are exclusive: a span {0,10} misses a
  // rectangle starting at 10.
  for (; it != bands_.end() && it->top < r.bottom; ++it)
    for (const Span *s = spansOf(*it), *end = s + it->count; s != end; ++s)
      if (s->left < r.right && s->right > r.left)
        return true;
  return false;
}

Region Region::combine(const Region &a, const Region &b, int mode) {
  if (mode == RGN_COPY)
    return a;
  Region r;
  if (a.empty() && b.empty())
    return r;
  // The rows the result can have: both inputs' for a union or an exclusive
  // or, the overlap for an intersection, the first input's for a difference.
  const LONG aTop = a.empty() ? kBeyond : a.bands_.front().top, aBottom = a.empty() ? 0 : a.bands_.back().bottom;
  const LONG bTop = b.empty() ? kBeyond : b.bands_.front().top, bBottom = b.empty() ? 0 : b.bands_.back().bottom;
  LONG y, end;
  if (mode == RGN_AND) {
    if (a.empty() || b.empty())
      return r;
    // Inputs with no common rows give end <= y, so the loop is skipped and the result is empty.
    y = std::max(aTop, bTop);
    end = std::min(aBottom, bBottom);
  } else if (mode == RGN_DIFF) {
    if (a.empty())
      return r;
    if (b.empty())
      return a;
    y = aTop;
    end = aBottom;
  } else {
    if (a.empty())
      return b;
    if (b.empty())
      return a;
    y = std::min(aTop, bTop);
    end = std::max(aBottom, bBottom);
  }
  auto ia = a.bands_.begin(), ib = b.bands_.begin();
  while (y < end) {
    while (ia != a.bands_.end() && ia->bottom <= y)
      ++ia;
    while (ib != b.bands_.end() && ib->bottom <= y)
      ++ib;
    const bool inA = ia != a.bands_.end() && ia->top <= y, inB = ib != b.bands_.end() && ib->top <= y;
    const LONG nextA = inA ? ia->bottom : ia != a.bands_.end() ? ia->top : kBeyond;
    const LONG nextB = inB ? ib->bottom : ib != b.bands_.end() ? ib->top : kBeyond;
    // The strip ends at the nearest row where either input changes. Passed bands were skipped
    // above, so next is greater than y and the loop advances.
    const LONG next = std::min({nextA, nextB, end});
    if (inA || inB) {
      const uint32_t count = combineSpans(inA ? a.spansOf(*ia) : nullptr, inA ? ia->count : 0,
                                          inB ? b.spansOf(*ib) : nullptr, inB ? ib->count : 0, mode, r.spans_);
      // A union of rows [0,10) with a narrower [4,6) inside it yields three strips with equal
      // spans, folded here into one band.
      r.closeBand(y, next, count);
    }
    y = next;
  }
  return r;
}

}  // namespace tavisk::gdi

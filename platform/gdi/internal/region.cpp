#include "platform/gdi/internal/region.h"

#include <algorithm>

namespace tavisk::gdi {

Region Region::rect(LONG left, LONG top, LONG right, LONG bottom) {
  Region r;
  if (left > right)
    std::swap(left, right);
  if (top > bottom)
    std::swap(top, bottom);
  if (left == right || top == bottom)
    return r;
  r.top_ = top;
  r.rows_.assign(size_t(bottom - top), std::vector<Span>{{left, right}});
  return r;
}

Region Region::fromMask(const uint8_t *mask, int stride, int width, int height, LONG x0, LONG y0) {
  Region r;
  r.top_ = y0;
  r.rows_.resize(size_t(std::max(height, 0)));
  for (int y = 0; y < height; ++y) {
    const uint8_t *row = mask + size_t(y) * size_t(stride);
    auto &spans = r.rows_[size_t(y)];
    int x = 0;
    while (x < width) {
      while (x < width && row[x] == 0)
        ++x;
      int start = x;
      while (x < width && row[x] != 0)
        ++x;
      if (x > start)
        spans.push_back({x0 + start, x0 + x});
    }
  }
  r.trim();
  return r;
}

void Region::addSpan(LONG y, LONG left, LONG right) {
  if (left >= right)
    return;
  if (rows_.empty())
    top_ = y;
  while (top_ + LONG(rows_.size()) <= y)
    rows_.emplace_back();
  auto &row = rows_[size_t(y - top_)];
  if (!row.empty() && row.back().right >= left)
    row.back().right = std::max(row.back().right, right);
  else
    row.push_back({left, right});
}

void Region::trim() {
  size_t first = 0;
  while (first < rows_.size() && rows_[first].empty())
    ++first;
  size_t last = rows_.size();
  while (last > first && rows_[last - 1].empty())
    --last;
  if (first == last) {
    rows_.clear();
    top_ = 0;
    return;
  }
  rows_.erase(rows_.begin() + ptrdiff_t(last), rows_.end());
  rows_.erase(rows_.begin(), rows_.begin() + ptrdiff_t(first));
  top_ += LONG(first);
}

RECT Region::box() const {
  RECT r{0, 0, 0, 0};
  if (rows_.empty())
    return r;
  r.left = LONG(INT32_MAX);
  r.right = LONG(INT32_MIN);
  for (const auto &row : rows_) {
    if (row.empty())
      continue;
    r.left = std::min(r.left, row.front().left);
    r.right = std::max(r.right, row.back().right);
  }
  r.top = top_;
  r.bottom = top_ + LONG(rows_.size());
  return r;
}

int Region::kind() const {
  if (rows_.empty())
    return NULLREGION;
  const auto &first = rows_.front();
  for (const auto &row : rows_)
    if (row.size() != 1 || row != first)
      return COMPLEXREGION;
  return SIMPLEREGION;
}

void Region::offset(LONG dx, LONG dy) {
  if (rows_.empty())
    return;
  top_ += dy;
  for (auto &row : rows_)
    for (Span &s : row) {
      s.left += dx;
      s.right += dx;
    }
}

bool Region::contains(LONG x, LONG y) const {
  if (y < top_ || y >= top_ + LONG(rows_.size()))
    return false;
  for (const Span &s : rows_[size_t(y - top_)])
    if (x >= s.left && x < s.right)
      return true;
  return false;
}

bool Region::covers(const RECT &r) const {
  if (r.top < top_ || r.bottom > top_ + LONG(rows_.size()))
    return false;
  for (LONG y = r.top; y < r.bottom; ++y) {
    const std::vector<Span> &row = rows_[size_t(y - top_)];
    bool inside = false;
    for (const Span &s : row)
      if (s.left <= r.left && s.right >= r.right) {
        inside = true;
        break;
      }
    if (!inside)
      return false;
  }
  return true;
}

bool Region::intersects(const RECT &r) const {
  LONG y0 = std::max(r.top, top_), y1 = std::min(r.bottom, top_ + LONG(rows_.size()));
  for (LONG y = y0; y < y1; ++y)
    for (const Span &s : rows_[size_t(y - top_)])
      if (s.left < r.right && s.right > r.left)
        return true;
  return false;
}

namespace {

bool keep(int mode, bool a, bool b) {
  switch (mode) {
  case RGN_AND: return a && b;
  case RGN_OR: return a || b;
  case RGN_XOR: return a != b;
  case RGN_DIFF: return a && !b;
  default: return a;
  }
}

bool inside(const std::vector<Span> &row, LONG x) {
  for (const Span &s : row)
    if (x >= s.left && x < s.right)
      return true;
  return false;
}

// Combines two rows by walking every edge of both: between two neighbouring
// edges each input is either wholly in or wholly out.
void combineRow(const std::vector<Span> *a, const std::vector<Span> *b, int mode, std::vector<Span> &out) {
  static const std::vector<Span> none;
  const auto &ra = a ? *a : none;
  const auto &rb = b ? *b : none;
  std::vector<LONG> edges;
  edges.reserve(2 * (ra.size() + rb.size()));
  for (const Span &s : ra) {
    edges.push_back(s.left);
    edges.push_back(s.right);
  }
  for (const Span &s : rb) {
    edges.push_back(s.left);
    edges.push_back(s.right);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  for (size_t i = 0; i + 1 < edges.size(); ++i) {
    LONG x0 = edges[i], x1 = edges[i + 1];
    if (!keep(mode, inside(ra, x0), inside(rb, x0)))
      continue;
    if (!out.empty() && out.back().right == x0)
      out.back().right = x1;
    else
      out.push_back({x0, x1});
  }
}

}  // namespace

Region Region::combine(const Region &a, const Region &b, int mode) {
  if (mode == RGN_COPY)
    return a;
  Region r;
  bool aEmpty = a.rows_.empty(), bEmpty = b.rows_.empty();
  if (aEmpty && bEmpty)
    return r;
  LONG top = aEmpty ? b.top_ : bEmpty ? a.top_ : std::min(a.top_, b.top_);
  LONG aBottom = a.top_ + LONG(a.rows_.size()), bBottom = b.top_ + LONG(b.rows_.size());
  LONG bottom = aEmpty ? bBottom : bEmpty ? aBottom : std::max(aBottom, bBottom);
  r.top_ = top;
  r.rows_.resize(size_t(bottom - top));
  for (LONG y = top; y < bottom; ++y) {
    const std::vector<Span> *ra = (!aEmpty && y >= a.top_ && y < aBottom) ? &a.rows_[size_t(y - a.top_)] : nullptr;
    const std::vector<Span> *rb = (!bEmpty && y >= b.top_ && y < bBottom) ? &b.rows_[size_t(y - b.top_)] : nullptr;
    combineRow(ra, rb, mode, r.rows_[size_t(y - top)]);
  }
  r.trim();
  return r;
}

}  // namespace tavisk::gdi

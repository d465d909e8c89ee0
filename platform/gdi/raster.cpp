/*
 * Paints regions into a DC's bitmap with a brush or a plain colour. A Target pulls the bitmap's
 * rows when built and pushes them when destroyed, if drawing touched them; in between, it trims
 * shapes to what the DC may paint. fillShape() walks the spans of the trimmed region, asks a
 * BrushSource for each pixel's colour and mixes it with the destination through rop2(), with
 * shorter routes for null and solid brushes.
 */
#include "platform/gdi/internal/raster.h"

#include <algorithm>

namespace tavisk::gdi {

Target::Target(Dc &dc) : dc_(dc), bitmap_(dc.state.bitmap) { bitmap_->pull(); }

// Limits the pull and the later push to the given rows. visible() still trims to the whole bitmap,
// so the caller must keep its drawing inside those rows.
Target::Target(Dc &dc, LONG first, LONG last) : dc_(dc), bitmap_(dc.state.bitmap), first_(first), last_(last) {
  bitmap_->pull(first_, last_);
}

Target::~Target() {
  if (touched_)
    bitmap_->push(first_, last_);
}

Region Target::visible(const Region &shape) const {
  Region r = Region::combine(shape, Region::rect(0, 0, bitmap_->width, bitmap_->height), RGN_AND);
  if (dc_.meta)
    r = Region::combine(r, *dc_.meta, RGN_AND);
  if (dc_.state.clip)
    r = Region::combine(r, *dc_.state.clip, RGN_AND);
  return r;
}

Region Target::visibleRect(LONG left, LONG top, LONG right, LONG bottom) const {
  // Same outcome as visible() for a rectangle, but the bitmap's edges are applied with plain
  // arithmetic, and nothing is combined when no pixel is left.
  left = std::max<LONG>(left, 0);
  top = std::max<LONG>(top, 0);
  right = std::min<LONG>(right, bitmap_->width);
  bottom = std::min<LONG>(bottom, bitmap_->height);
  if (left >= right || top >= bottom)
    return Region();
  Region r = Region::rect(left, top, right, bottom);
  if (dc_.meta)
    r = Region::combine(r, *dc_.meta, RGN_AND);
  return dc_.state.clip ? Region::combine(r, *dc_.state.clip, RGN_AND) : r;
}

bool Target::visible(LONG x, LONG y) const {
  if (x < 0 || y < 0 || x >= bitmap_->width || y >= bitmap_->height)
    return false;
  if (dc_.meta && !dc_.meta->contains(x, y))
    return false;
  return !dc_.state.clip || dc_.state.clip->contains(x, y);
}

namespace {

// Eight rows of eight bits, most significant bit leftmost.
constexpr uint8_t kHatch[6][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0xFF},                                  // horizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},             // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},             // forward diagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},             // backward diagonal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0xFF},             // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},             // diagonal cross
};

// The % operator keeps the sign of v, so a negative remainder is shifted up: wrap(-3, 8) goes from
// -3 to 5. Patterns thus repeat unbroken to the left of and above the brush origin.
LONG wrap(LONG v, LONG n) {
  LONG m = v % n;
  return m < 0 ? m + n : m;
}

}  // namespace

BrushSource::BrushSource(const Dc &dc, const Brush &brush, HGDIOBJ handle)
    : style_(brush.log.lbStyle), hatch_(brush.log.lbHatch), origin_(dc.state.brushOrg), brush_(brush) {
  // The stock DC_BRUSH takes its colour from the DC, so it is recognised by its handle, not by its
  // contents.
  COLORREF c = handle == stockHandle(DC_BRUSH) ? dc.state.dcBrushColor : brush.log.lbColor;
  colour_ = toPixel(c);
  background_ = toPixel(dc.state.bkColor);
  text_ = toPixel(dc.state.textColor);
  transparent_ = dc.state.bkMode == TRANSPARENT;
}

// Returns false, leaving p unset, where the destination must stay as it is: the gaps of a hatch in
// transparent mode, or a style not handled here.
bool BrushSource::at(LONG x, LONG y, uint32_t &p) const {
  switch (style_) {
  case BS_SOLID:
    p = colour_;
    return true;
  case BS_HATCHED: {
    LONG px = wrap(x - origin_.x, 8), py = wrap(y - origin_.y, 8);
    // Column 0 is bit 7, so px 5 tests bit 2.
    bool on = (kHatch[hatch_ < 6 ? hatch_ : 0][py] >> (7 - px)) & 1;
    if (!on && transparent_)
      return false;
    p = on ? colour_ : background_;
    return true;
  }
  case BS_PATTERN: {
    LONG px = wrap(x - origin_.x, brush_.patternWidth), py = wrap(y - origin_.y, brush_.patternHeight);
    uint32_t v = brush_.pattern[size_t(py) * size_t(brush_.patternWidth) + size_t(px)];
    // A monochrome pattern paints its black in the text colour and its
    // white in the background colour.
    p = brush_.patternMono ? (v ? background_ : text_) : v;
    return true;
  }
  default:
    return false;
  }
}

void fillShape(Target &target, const Region &shape, const BrushSource &brush, int rop2Code) {
  if (brush.null())
    return;
  uint32_t colour;
  if (brush.solid(colour))
    return fillShape(target, shape, colour, rop2Code);
  target.visible(shape).forEachSpan([&](LONG y, LONG left, LONG right) {
    for (LONG x = left; x < right; ++x) {
      uint32_t p;
      if (brush.at(x, y, p))
        target.store(x, y, rop2(rop2Code, p, target.load(x, y)));
    }
  });
}

void fillShape(Target &target, const Region &shape, uint32_t colour, int rop2Code) {
  // Most fills paint one colour over a colour bitmap: whole runs at once.
  if (rop2Code == R2_COPYPEN && !target.mono()) {
    // R2_COPYPEN ignores what is underneath, so no pixel is loaded first.
    target.visible(shape).forEachSpan([&](LONG y, LONG left, LONG right) {
      uint32_t *row = target.rowForWriting(y);
      std::fill(row + left, row + right, colour & 0xFFFFFFu);
    });
    return;
  }
  target.visible(shape).forEachSpan([&](LONG y, LONG left, LONG right) {
    for (LONG x = left; x < right; ++x)
      target.store(x, y, rop2(rop2Code, colour, target.load(x, y)));
  });
}

Region regionFromPoints(std::vector<POINT> points) {
  // Spans are added row by row and left to right; each point covers the single pixel from x up to
  // but not including x + 1.
  std::sort(points.begin(), points.end(),
            [](const POINT &a, const POINT &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  Region r;
  for (const POINT &p : points)
    r.addSpan(p.y, p.x, p.x + 1);
  return r;
}

}  // namespace tavisk::gdi

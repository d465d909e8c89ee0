// Region objects, clipping, and painting regions.
#include "platform/gdi/internal/raster.h"
#include "platform/gdi/internal/shape.h"

#include <algorithm>

using namespace tavisk::gdi;

namespace {

// Shaped regions are rasterised row by row; taller ones are refused rather
// than allowed to take unbounded time and memory.
constexpr LONG kMaxRegionRows = 1 << 16;

// Both differences are tested because callers may pass the edges in either order. They are taken
// in 64 bits, since edges near opposite ends of the int range differ by more than 32 signed bits
// can hold. Exactly 65536 rows still pass.
bool sizeAllowed(LONG top, LONG bottom) {
  if (int64_t(bottom) - int64_t(top) > kMaxRegionRows || int64_t(top) - int64_t(bottom) > kMaxRegionRows) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  return true;
}

// Wraps a region in a new object and returns its handle. The callers already hold lock().
HRGN make(Region region) {
  auto object = std::make_shared<RegionObject>();
  object->region = std::move(region);
  return static_cast<HRGN>(insert(object));
}

std::shared_ptr<RegionObject> getRegion(HRGN h) { return get<RegionObject>(h, OBJ_REGION); }

// Puts the edges in order, so a box given as left 10, right 2 becomes left 2, right 10.
RECT normalised(LONG l, LONG t, LONG r, LONG b) {
  return RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

// What the DC can reach: its bitmap, or a window DC's visible part of it.
Region bitmapArea(const Dc &dc) {
  Region area = Region::rect(0, 0, dc.state.bitmap->width, dc.state.bitmap->height);
  return dc.meta ? Region::combine(area, *dc.meta, RGN_AND) : area;
}

// With no clip selected, the whole reachable area stands in for it, which gives the combining
// modes something to work on. A selected clip comes back as it is and may reach beyond the bitmap.
Region currentClip(const Dc &dc) { return dc.state.clip ? *dc.state.clip : bitmapArea(dc); }

// The result code shared by the clipping functions. It describes the clip after trimming to the
// reachable area, so a clip lying wholly off the bitmap counts as empty.
int clipKind(const Dc &dc) { return Region::combine(currentClip(dc), bitmapArea(dc), RGN_AND).kind(); }

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  std::lock_guard guard(lock());
  if (!sizeAllowed(top, bottom))
    return nullptr;
  return make(Region::rect(left, top, right, bottom));
}

HRGN CreateRectRgnIndirect(const RECT *rect) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  std::lock_guard guard(lock());
  // The width is bounded as well, because fillPath() allocates a mask covering the whole box, not
  // just a list of rows.
  if (!sizeAllowed(top, bottom) || !sizeAllowed(left, right))
    return nullptr;
  RECT box = normalised(left, top, right, bottom);
  return make(fillPath(box, ALTERNATE, [&](cairo_t *cr) {
    // Halving in floating point keeps odd sizes exact: a box from 0 to 5 has its centre and radius
    // at 2.5.
    ellipsePath(cr, (box.left + box.right) / 2.0, (box.top + box.bottom) / 2.0, (box.right - box.left) / 2.0,
                (box.bottom - box.top) / 2.0);
  }));
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int w, int h) {
  std::lock_guard guard(lock());
  if (!sizeAllowed(top, bottom) || !sizeAllowed(left, right))
    return nullptr;
  RECT box = normalised(left, top, right, bottom);
  return make(fillPath(box, ALTERNATE, [&](cairo_t *cr) {
    // The caller gives the full width and height of the corner ellipse; the path wants radii, so w
    // = 20 becomes 10.
    roundRectPath(cr, box.left, box.top, box.right, box.bottom, w / 2.0, h / 2.0);
  }));
}

HRGN CreatePolygonRgn(const POINT *points, int count, int fillMode) {
  std::lock_guard guard(lock());
  if (!points || count < 2 || (fillMode != ALTERNATE && fillMode != WINDING)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // fillPath() drops whatever falls outside its area, so the box must enclose every vertex. Its
  // right and bottom are exclusive: with a largest x of 10, the last column that can be filled is
  // 9.
  RECT box{points[0].x, points[0].y, points[0].x, points[0].y};
  for (int i = 1; i < count; ++i) {
    box.left = std::min(box.left, points[i].x);
    box.top = std::min(box.top, points[i].y);
    box.right = std::max(box.right, points[i].x);
    box.bottom = std::max(box.bottom, points[i].y);
  }
  if (!sizeAllowed(box.top, box.bottom) || !sizeAllowed(box.left, box.right))
    return nullptr;
  return make(fillPath(box, fillMode, [&](cairo_t *cr) {
    cairo_move_to(cr, points[0].x, points[0].y);
    for (int i = 1; i < count; ++i)
      cairo_line_to(cr, points[i].x, points[i].y);
    cairo_close_path(cr);
  }));
}

// Stores the result in dest, which must already be a region and may also be one of the sources, as
// the combination is finished before it is assigned.
int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
  std::lock_guard guard(lock());
  auto d = getRegion(dest), a = getRegion(src1);
  if (!d || !a)
    return ERROR;
  if (mode < RGN_AND || mode > RGN_COPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR;
  }
  // A copy needs one source only, so it is handled before src2 is looked up and src2 may be null.
  if (mode == RGN_COPY) {
    d->region = a->region;
    return d->region.kind();
  }
  auto b = getRegion(src2);
  if (!b)
    return ERROR;
  d->region = Region::combine(a->region, b->region, mode);
  return d->region.kind();
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
  std::lock_guard guard(lock());
  auto r = getRegion(rgn);
  if (!r)
    return ERROR;
  r->region.offset(dx, dy);
  return r->region.kind();
}

int GetRgnBox(HRGN rgn, LPRECT rect) {
  std::lock_guard guard(lock());
  auto r = getRegion(rgn);
  if (!r || !rect) {
    if (r)
      SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR;
  }
  *rect = r->region.box();
  return r->region.kind();
}

BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
  std::lock_guard guard(lock());
  auto r = getRegion(rgn);
  if (!r || !sizeAllowed(top, bottom))
    return FALSE;
  // Replaces the contents of the existing object, so the handle stays valid for whoever holds it.
  r->region = Region::rect(left, top, right, bottom);
  return TRUE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  std::lock_guard guard(lock());
  auto ra = getRegion(a), rb = getRegion(b);
  if (!ra || !rb)
    return FALSE;
  return ra->region == rb->region;
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
  std::lock_guard guard(lock());
  auto r = getRegion(rgn);
  return r && r->region.contains(x, y);
}

BOOL RectInRegion(HRGN rgn, const RECT *rect) {
  std::lock_guard guard(lock());
  auto r = getRegion(rgn);
  if (!r || !rect)
    return FALSE;
  return r->region.intersects(normalised(rect->left, rect->top, rect->right, rect->bottom));
}

namespace {

// Common body of FillRgn(), FrameRgn() and PaintRgn(). A null hbr selects the DC's current brush,
// and w and h matter only when frame is true.
BOOL paintRegion(HDC hdc, HRGN rgn, HBRUSH hbr, bool frame, int w, int h) {
  std::lock_guard guard(lock());
  auto dc = getDc(hdc);
  if (!dc)
    return FALSE;
  auto r = getRegion(rgn);
  if (!r)
    return FALSE;
  HGDIOBJ brushHandle = hbr ? HGDIOBJ(hbr) : dc->state.brushHandle;
  auto brush = get<Brush>(brushHandle, OBJ_BRUSH);
  if (!brush)
    return FALSE;
  // The region is in logical coordinates, so a copy is shifted to device pixels and the caller's
  // object stays where it was.
  Region shape = r->region;
  POINT origin = dc->toDevice(0, 0);
  shape.offset(origin.x, origin.y);
  if (frame) {
    // The frame is what the region loses when shrunk by w across and h down.
    Region inner = shape;
    // Example: for a region 10 wide and 6 high with w = 2 and h = 1, the four shifted copies
    // overlap in columns 2 to 7 and rows 1 to 4. Subtracting that leaves 2 columns at each side
    // and 1 row at top and bottom.
    for (POINT d : {POINT{w, 0}, POINT{-w, 0}, POINT{0, h}, POINT{0, -h}}) {
      Region moved = shape;
      moved.offset(d.x, d.y);
      inner = Region::combine(inner, moved, RGN_AND);
    }
    shape = Region::combine(shape, inner, RGN_DIFF);
  }
  // Built after the lock was taken, so it is destroyed first and its push of the changed rows
  // still happens under the lock.
  Target target(*dc);
  fillShape(target, shape, BrushSource(*dc, *brush, brushHandle), R2_COPYPEN);
  return TRUE;
}

}  // namespace

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
  // Null has to be refused here, because paintRegion() would take it as a request for the DC's own
  // brush.
  if (!brush) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return paintRegion(hdc, rgn, brush, false, 0, 0);
}

BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int w, int h) {
  if (!brush) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return paintRegion(hdc, rgn, brush, true, w, h);
}

BOOL PaintRgn(HDC hdc, HRGN rgn) { return paintRegion(hdc, rgn, nullptr, false, 0, 0); }

int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) {
  std::lock_guard guard(lock());
  auto dc = getDc(hdc);
  if (!dc)
    return ERROR;
  if (mode < RGN_AND || mode > RGN_COPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR;
  }
  // A null region with RGN_COPY removes the clip altogether. The other modes need an operand, so
  // null is an error for them.
  if (!rgn) {
    if (mode != RGN_COPY) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return ERROR;
    }
    dc->state.clip.reset();
    return clipKind(*dc);
  }
  auto r = getRegion(rgn);
  if (!r)
    return ERROR;
  // The region's coordinates are used as device pixels, without toDevice(). The clip holds its own
  // value, so later changes to rgn do not affect it.
  dc->state.clip = mode == RGN_COPY ? r->region : Region::combine(currentClip(*dc), r->region, mode);
  return clipKind(*dc);
}

int SelectClipRgn(HDC hdc, HRGN rgn) { return ExtSelectClipRgn(hdc, rgn, RGN_COPY); }

namespace {

int clipRect(HDC hdc, int left, int top, int right, int bottom, int mode) {
  std::lock_guard guard(lock());
  auto dc = getDc(hdc);
  if (!dc)
    return ERROR;
  // The corners are converted first and ordered afterwards, so the caller may give them either way
  // round.
  POINT a = dc->toDevice(left, top), b = dc->toDevice(right, bottom);
  // Only the part over the bitmap can matter (selecting a bitmap resets the clip).
  RECT r = intersect(RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)},
                     RECT{0, 0, dc->state.bitmap->width, dc->state.bitmap->height});
  // A rectangle wholly off the bitmap arrives here empty: RGN_AND then leaves an empty clip, while
  // RGN_DIFF removes nothing.
  dc->state.clip = Region::combine(currentClip(*dc), Region::rect(r), mode);
  return clipKind(*dc);
}

}  // namespace

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  return clipRect(hdc, left, top, right, bottom, RGN_AND);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  return clipRect(hdc, left, top, right, bottom, RGN_DIFF);
}

int OffsetClipRgn(HDC hdc, int dx, int dy) {
  std::lock_guard guard(lock());
  auto dc = getDc(hdc);
  if (!dc)
    return ERROR;
  // Without a selected clip there is nothing to move, and the DC stays unclipped. The offsets are
  // applied as device pixels.
  if (dc->state.clip)
    dc->state.clip->offset(dx, dy);
  return clipKind(*dc);
}

int GetClipBox(HDC hdc, LPRECT rect) {
  std::lock_guard guard(lock());
  auto dc = getDc(hdc);
  if (!dc)
    return ERROR;
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR;
  }
  Region visible = Region::combine(currentClip(*dc), bitmapArea(*dc), RGN_AND);
  RECT box = visible.box();
  // The box is in device pixels; subtracting the position of logical (0, 0) turns it back into
  // logical ones. With that origin at x = 20, a left edge of 30 is reported as 10.
  POINT o = dc->toDevice(0, 0);
  *rect = RECT{box.left - o.x, box.top - o.y, box.right - o.x, box.bottom - o.y};
  return visible.kind();
}

int GetClipRgn(HDC hdc, HRGN rgn) {
  std::lock_guard guard(lock());
  auto dc = getDc(hdc);
  if (!dc)
    return -1;
  auto r = getRegion(rgn);
  if (!r)
    return -1;
  // Returns 0 and leaves rgn untouched when no clip is selected, 1 when the clip was copied into
  // it, and -1 for a bad handle. The limit held in meta is not part of the copy.
  if (!dc->state.clip)
    return 0;
  r->region = *dc->state.clip;
  return 1;
}

BOOL PtVisible(HDC hdc, int x, int y) {
  std::lock_guard guard(lock());
  auto dc = getDc(hdc);
  if (!dc)
    return -1;
  POINT p = dc->toDevice(x, y);
  // Both tests are needed, because a selected clip may extend past the bitmap or past the visible
  // part of a window DC.
  return currentClip(*dc).contains(p.x, p.y) && bitmapArea(*dc).contains(p.x, p.y);
}

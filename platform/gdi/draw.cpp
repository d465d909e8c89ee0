// Lines and shapes. Each call turns its shape into two regions, the pen's
// outline and the brush's interior (less the outline), and paints each pixel
// once, so raster operations such as XOR see every pixel a single time.
#include "platform/gdi/internal/raster.h"
#include "platform/gdi/internal/shape.h"

#include <algorithm>
#include <cstdlib>

using namespace tavisk::gdi;

namespace {

// Lengths of the dashes and gaps of styled one-pixel pens, alternately on
// and off.
const std::vector<LONG> &dashPattern(UINT style) {
  // Even positions are drawn and odd ones are gaps, so each list needs an even length to repeat
  // properly. The empty `solid` list gives a period of 0, which line() takes as no dashing.
  static const std::vector<LONG> solid, dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6}, dashDotDot{9, 3, 3, 3, 3, 3};
  switch (style) {
  case PS_DASH: return dash;
  case PS_DOT: return dot;
  case PS_DASHDOT: return dashDot;
  case PS_DASHDOTDOT: return dashDotDot;
  default: return solid;
  }
}

// `off` is filled only by one-pixel polylines with a dash pattern. Wide pens and curves leave it
// empty and so come out solid.
struct Outline {
  Region on;   // painted in the pen's colour
  Region off;  // gaps of a styled pen, painted in the background colour when opaque
};

// Holds the pen's settings and the target for a single drawing call. It keeps a reference to the
// DC, so it must not outlive the lock and shared pointer held by draw().
class Drawing {
public:
  explicit Drawing(Dc &dc) : dc_(dc), target_(dc) {
    const Pen &pen = *dc.state.pen;
    style_ = pen.log.lopnStyle & PS_STYLE_MASK;
    // A width of 0 or less becomes one pixel. The width is taken as pixels and does not go through
    // toDevice.
    width_ = std::max<LONG>(1, pen.log.lopnWidth.x);
    // The stock DC_PEN is recognised by its handle, and its colour then comes from the DC and not
    // from the pen object.
    COLORREF c = dc.state.penHandle == stockHandle(DC_PEN) ? dc.state.dcPenColor : pen.log.lopnColor;
    colour_ = toPixel(c);
    // The whole bitmap. Shapes are cut to it before rasterising, which bounds the work for huge
    // coordinates.
    area_ = RECT{0, 0, dc.state.bitmap->width, dc.state.bitmap->height};
  }

  bool penNull() const { return style_ == PS_NULL; }
  LONG penWidth() const { return width_; }
  bool insideFrame() const { return style_ == PS_INSIDEFRAME; }
  const RECT &area() const { return area_; }
  POINT device(LONG x, LONG y) const { return dc_.toDevice(x, y); }

  // The outline along device points; every segment leaves out its last
  // pixel, which the next segment (or nothing, for an open line) draws.
  Outline polyline(const std::vector<POINT> &points, bool closed) const {
    Outline o;
    if (penNull() || points.size() < 2)
      return o;
    // Wide lines are stroked by cairo along pixel centres, hence the 0.5. A horizontal line at y =
    // 10 with width 3 is centred on 10.5 and covers 9 to 12, which is rows 9, 10 and 11.
    if (width_ > 1) {
      RECT box = intersect(boundsOf(points, width_), area_);
      o.on = strokePath(box, double(width_), [&](cairo_t *cr) {
        cairo_move_to(cr, points[0].x + 0.5, points[0].y + 0.5);
        for (size_t i = 1; i < points.size(); ++i)
          cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
        if (closed)
          cairo_close_path(cr);
      });
      return o;
    }
    std::vector<POINT> on, off;
    const std::vector<LONG> &pattern = dashPattern(style_);
    LONG period = 0;
    for (LONG len : pattern)
      period += len;
    // Distance travelled so far, passed from segment to segment so that the dash pattern runs on
    // round corners and does not restart at each point.
    int64_t position = 0;
    size_t n = points.size();
    // Four points give three segments when open and four when closed, the last one wrapping to
    // point 0 through the modulo. As each segment omits its end pixel, a closed outline has its
    // corners drawn by the segments that start there.
    for (size_t i = 0; i + 1 < n + (closed ? 1 : 0); ++i)
      position = line(points[i], points[(i + 1) % n], pattern, period, position, on, off);
    o.on = regionFromPoints(std::move(on));
    o.off = regionFromPoints(std::move(off));
    return o;
  }

  // An outline from a path through pixel centres.
  Outline curve(const RECT &box, const PathBuilder &path) const {
    Outline o;
    if (penNull())
      return o;
    // The stroke spreads to both sides of the path, so the box has to grow before it is cut to the
    // bitmap, or the outer part of a wide pen would be lost.
    RECT grown{box.left - width_, box.top - width_, box.right + width_, box.bottom + width_};
    o.on = strokePath(intersect(grown, area_), double(width_), path);
    return o;
  }

  Region bounded(const RECT &box) const { return Region::rect(intersect(box, area_)); }

  Region fill(const RECT &box, const PathBuilder &path) const {
    return fillPath(intersect(box, area_), dc_.state.polyFillMode, path);
  }

  // The interior is painted first, without the pixels the pen's solid part covers. Under XOR a
  // pixel hit by both would show a mix of brush and pen. In transparent mode the gaps of a styled
  // pen are left alone here, so whatever lies beneath shows through.
  void paint(const Region &interior, const Outline &outline) {
    if (!interior.empty()) {
      BrushSource brush(dc_, *dc_.state.brush, dc_.state.brushHandle);
      fillShape(target_, Region::combine(interior, outline.on, RGN_DIFF), brush, dc_.state.rop2);
    }
    fillShape(target_, outline.on, colour_, dc_.state.rop2);
    if (!outline.off.empty() && dc_.state.bkMode == OPAQUE)
      fillShape(target_, outline.off, toPixel(dc_.state.bkColor), dc_.state.rop2);
  }

private:
  static RECT boundsOf(const std::vector<POINT> &points, LONG margin) {
    RECT r{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const POINT &p : points) {
      r.left = std::min(r.left, p.x);
      r.top = std::min(r.top, p.y);
      r.right = std::max(r.right, p.x);
      r.bottom = std::max(r.bottom, p.y);
    }
    // The extra 1 makes the right and bottom edges exclusive. Points from x = 5 to x = 9 with a
    // margin of 3 give a box from 2 to 13.
    return RECT{r.left - margin, r.top - margin, r.right + margin + 1, r.bottom + margin + 1};
  }

  // The pixels from a towards b (b left out), stepping along the longer
  // axis and rounding the other; only steps that can land inside the bitmap
  // are walked, so a line to a far-away point costs no more than a short one.
  int64_t line(POINT a, POINT b, const std::vector<LONG> &pattern, LONG period, int64_t position,
               std::vector<POINT> &on, std::vector<POINT> &off) const {
    // Widened to 64 bits before subtracting, because the distance between two far-apart points may
    // not fit in a LONG.
    int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    bool xMajor = std::llabs(dx) >= std::llabs(dy);
    int64_t steps = xMajor ? std::llabs(dx) : std::llabs(dy);
    // Both ends on the same pixel: nothing is drawn and the dash position stays put. This also
    // keeps the divisions by `steps` below away from zero.
    if (steps == 0)
      return position;
    int64_t major0 = xMajor ? a.x : a.y, majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
    int64_t minor0 = xMajor ? a.y : a.x, minorDelta = xMajor ? dy : dx;
    int64_t limit = xMajor ? area_.right : area_.bottom;
    // Steps i with 0 <= major0 + i * majorStep < limit.
    int64_t first = majorStep > 0 ? -major0 : major0 - (limit - 1);
    int64_t last = majorStep > 0 ? limit - 1 - major0 : major0;
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, steps - 1);
    for (int64_t i = first; i <= last; ++i) {
      int64_t major = major0 + i * majorStep;
      // Rounded to the nearest pixel, halves away from the start.
      int64_t num = 2 * i * minorDelta;
      // Negative offsets are negated before dividing, since integer division truncates towards
      // zero; both directions therefore mirror each other. From (0, 0) to (4, 2) the pixels are
      // (0, 0), (1, 1), (2, 1) and (3, 2).
      int64_t minor = minor0 + (num >= 0 ? (num + steps) / (2 * steps) : -((-num + steps) / (2 * steps)));
      POINT p = xMajor ? POINT{LONG(major), LONG(minor)} : POINT{LONG(minor), LONG(major)};
      // The loop limits already keep the longer axis inside the bitmap, but the other axis can
      // still stray out.
      if (p.x < area_.left || p.x >= area_.right || p.y < area_.top || p.y >= area_.bottom)
        continue;
      bool drawn = true;
      if (period) {
        // `i` counts from the true start of the segment, so steps skipped by clipping still
        // advance the pattern. For PS_DASH the period is 24: a position of 20 passes the 18 drawn
        // pixels, leaves 2, and falls in the gap of 6.
        int64_t at = (position + i) % period;
        for (size_t k = 0; k < pattern.size(); ++k) {
          if (at < pattern[k]) {
            drawn = (k % 2) == 0;
            break;
          }
          at -= pattern[k];
        }
      }
      (drawn ? on : off).push_back(p);
    }
    // The full length is added even if part of the segment was clipped, which keeps the dashes of
    // the next segment in phase.
    return position + steps;
  }

  Dc &dc_;
  Target target_;
  UINT style_ = PS_SOLID;
  LONG width_ = 1;
  uint32_t colour_ = 0;
  RECT area_;
};

// Holds the lock and a reference to the DC for the whole of `f`. Callers that take pointers check
// them before entering, and the result of `f` becomes the API result.
template <class F> BOOL draw(HDC hdc, F &&f) {
  std::lock_guard guard(lock());
  auto dc = getDc(hdc);
  if (!dc)
    return FALSE;
  Drawing d(*dc);
  return f(*dc, d);
}

// Corners are converted first and sorted afterwards, so they may be given in any order. Right and
// bottom are exclusive.
RECT deviceBox(const Drawing &d, int left, int top, int right, int bottom) {
  POINT a = d.device(left, top), b = d.device(right, bottom);
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// The box a curved outline is centred in: pixel centres of the bounding
// box's outer pixels, pulled in by half the pen for an inside-frame pen.
struct Frame {
  double left, top, right, bottom;
  double cx() const { return (left + right) / 2; }
  double cy() const { return (top + bottom) / 2; }
  double rx() const { return (right - left) / 2; }
  double ry() const { return (bottom - top) / 2; }
};

Frame outlineFrame(const Drawing &d, const RECT &box) {
  // For a box from 0 to 10 and a pen 3 wide, the plain inset of 0.5 centres the stroke on 0.5 and
  // 9.5, so it reaches from -1 to 11. An inside-frame pen gets 1.5, and the stroke then fills
  // exactly 0 to 10.
  double inset = 0.5 + (d.insideFrame() ? (d.penWidth() - 1) / 2.0 : 0.0);
  return Frame{box.left + inset, box.top + inset, box.right - inset, box.bottom - inset};
}

// Common body of Pie and Arc. The two radial points only have to be converted and moved to pixel
// centres; arcPath receives them as given. An arc passes an empty interior, so the brush is not
// used for it.
BOOL arcShape(HDC hdc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2, bool pie) {
  return draw(hdc, [&](Dc &, Drawing &d) {
    RECT box = deviceBox(d, left, top, right, bottom);
    POINT s = d.device(x1, y1), e = d.device(x2, y2);
    Frame f = outlineFrame(d, box);
    auto path = [&](cairo_t *cr) {
      arcPath(cr, f.cx(), f.cy(), f.rx(), f.ry(), s.x + 0.5, s.y + 0.5, e.x + 0.5, e.y + 0.5, pie);
    };
    Region interior = pie ? d.fill(box, path) : Region();
    d.paint(interior, d.curve(box, path));
    return TRUE;
  });
}

}  // namespace

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  std::lock_guard guard(lock());
  auto dc = getDc(hdc);
  if (!dc)
    return FALSE;
  if (old)
    *old = dc->state.current;
  // Stored in logical units and converted only by LineTo, so an origin changed in between shifts
  // the start of the line as well.
  dc->state.current = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  return draw(hdc, [&](Dc &dc, Drawing &d) {
    POINT from = d.device(dc.state.current.x, dc.state.current.y);
    // The end pixel is left out: from (0, 0) to (5, 0), columns 0 to 4 are drawn. A following
    // LineTo begins on that pixel, so joined lines do not paint it twice.
    d.paint(Region(), d.polyline({from, d.device(x, y)}, false));
    // Moves on even when the pen is null or the line falls outside the bitmap, so a chain of calls
    // keeps its place.
    dc.state.current = POINT{x, y};
    return TRUE;
  });
}

// Takes every point from the array, and neither reads nor moves the current position that LineTo
// uses.
BOOL Polyline(HDC hdc, const POINT *points, int count) {
  if (!points || count < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return draw(hdc, [&](Dc &, Drawing &d) {
    std::vector<POINT> device;
    for (int i = 0; i < count; ++i)
      device.push_back(d.device(points[i].x, points[i].y));
    d.paint(Region(), d.polyline(device, false));
    return TRUE;
  });
}

BOOL Polygon(HDC hdc, const POINT *points, int count) {
  if (!points || count < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return draw(hdc, [&](Dc &, Drawing &d) {
    std::vector<POINT> device;
    // Starts inside out so that the first point replaces all four edges. The 1 added to right and
    // bottom below makes those edges exclusive.
    RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int i = 0; i < count; ++i) {
      POINT p = d.device(points[i].x, points[i].y);
      device.push_back(p);
      box = RECT{std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x + 1),
                 std::max(box.bottom, p.y + 1)};
    }
    Region interior = d.fill(box, [&](cairo_t *cr) {
      // The fill path uses whole coordinates, without the 0.5 used for pen strokes. A square from
      // 0 to 10 encloses pixels 0 to 9, and the outline adds the line at 10.
      cairo_move_to(cr, device[0].x, device[0].y);
      for (size_t i = 1; i < device.size(); ++i)
        cairo_line_to(cr, device[i].x, device[i].y);
      cairo_close_path(cr);
    });
    d.paint(interior, d.polyline(device, true));
    return TRUE;
  });
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  return draw(hdc, [&](Dc &, Drawing &d) {
    RECT box = deviceBox(d, left, top, right, bottom);
    // A rectangle less than two pixels wide or high draws nothing, yet counts as success.
    if (box.right - box.left < 2 || box.bottom - box.top < 2)
      return TRUE;
    // Without a pen the fill stops one pixel short on the right and bottom.
    if (d.penNull()) {
      d.paint(d.bounded(RECT{box.left, box.top, box.right - 1, box.bottom - 1}), Outline());
      return TRUE;
    }
    Region interior = d.bounded(box);
    Outline outline;
    // One-pixel pens go through polyline, which places exact pixels and supports dashes. Right and
    // bottom are exclusive, so a box from 0 to 10 has its corners at 0 and 9. Wider pens are
    // stroked along the frame.
    if (d.penWidth() == 1) {
      outline = d.polyline({{box.left, box.top}, {box.right - 1, box.top}, {box.right - 1, box.bottom - 1},
                            {box.left, box.bottom - 1}},
                           true);
    } else {
      Frame f = outlineFrame(d, box);
      outline = d.curve(box, [&](cairo_t *cr) {
        cairo_rectangle(cr, f.left, f.top, f.right - f.left, f.bottom - f.top);
      });
    }
    d.paint(interior, outline);
    return TRUE;
  });
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int w, int h) {
  return draw(hdc, [&](Dc &, Drawing &d) {
    RECT box = deviceBox(d, left, top, right, bottom);
    Frame f = outlineFrame(d, box);
    // `w` and `h` are the full size of the corner ellipse, and the path wants radii. Dividing by
    // 2.0 keeps the half of an odd size: 5 gives 2.5.
    auto path = [&](cairo_t *cr) { roundRectPath(cr, f.left, f.top, f.right, f.bottom, w / 2.0, h / 2.0); };
    d.paint(d.fill(box, path), d.curve(box, path));
    return TRUE;
  });
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  return draw(hdc, [&](Dc &, Drawing &d) {
    RECT box = deviceBox(d, left, top, right, bottom);
    Frame f = outlineFrame(d, box);
    // One path serves both fill and stroke, and paint() removes the overlap. A box from 0 to 10
    // gives centre 5 and radius 4.5, so the line runs through the centres of the outermost pixels.
    auto path = [&](cairo_t *cr) { ellipsePath(cr, f.cx(), f.cy(), f.rx(), f.ry()); };
    d.paint(d.fill(box, path), d.curve(box, path));
    return TRUE;
  });
}

BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2, int yr2) {
  return arcShape(hdc, left, top, right, bottom, xr1, yr1, xr2, yr2, true);
}

BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2, int yr2) {
  return arcShape(hdc, left, top, right, bottom, xr1, yr1, xr2, yr2, false);
}

namespace {

// FillRect and FrameRect: the brush over the rectangle, or over its
// one-pixel border, whatever the drawing mode.
int paintRect(HDC hdc, const RECT *rect, HBRUSH hbr, bool frame) {
  std::lock_guard guard(lock());
  auto dc = getDc(hdc);
  if (!dc)
    return FALSE;
  // The brush is the caller's and need not be selected into the DC. The lookup also demands the
  // brush type, so other handles fail.
  auto brush = get<Brush>(hbr, OBJ_BRUSH);
  if (!brush)
    return FALSE;
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  POINT a = dc->toDevice(rect->left, rect->top), b = dc->toDevice(rect->right, rect->bottom);
  // The corners are not sorted here, unlike in deviceBox: an empty or reversed rectangle succeeds
  // without painting.
  if (a.x >= b.x || a.y >= b.y)
    return TRUE;
  Target target(*dc);
  Region shape = target.visibleRect(a.x, a.y, b.x, b.y);
  // The border is what remains after removing the rectangle shrunk by one pixel on each side. For
  // 10 by 10 pixels inside the bitmap, 100 less 64 leaves 36. The inner corners come from the
  // unclipped rectangle, so clipping does not move the border.
  if (frame)
    shape = Region::combine(shape, target.visibleRect(a.x + 1, a.y + 1, b.x - 1, b.y - 1), RGN_DIFF);
  fillShape(target, shape, BrushSource(*dc, *brush, hbr), R2_COPYPEN);
  return TRUE;
}

}  // namespace

int FillRect(HDC hdc, const RECT *rect, HBRUSH hbr) { return paintRect(hdc, rect, hbr, false); }

int FrameRect(HDC hdc, const RECT *rect, HBRUSH hbr) { return paintRect(hdc, rect, hbr, true); }

/*
 * Turns geometric shapes into pixel regions using Cairo. A caller gives fillPath() or strokePath()
 * a bounding area and a path builder; rasterise() draws the path into a temporary mask of that
 * size and converts it to a Region, so whatever lies outside the area is lost. The ellipse, arc
 * and rounded-rectangle helpers only add to the current path and leave filling or stroking to
 * those two functions.
 */
#include "platform/gdi/internal/shape.h"

#include <algorithm>
#include <cmath>

namespace tavisk::gdi {

RECT intersect(const RECT &a, const RECT &b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Rectangles that do not overlap give all zeros, never one with reversed edges.
  if (r.left >= r.right || r.top >= r.bottom)
    return RECT{0, 0, 0, 0};
  return r;
}

namespace {

Region rasterise(const RECT &area, const std::function<void(cairo_t *)> &draw) {
  int w = int(area.right - area.left), h = int(area.bottom - area.top);
  // An empty area, or a mask that Cairo cannot create, yields an empty region and sets no error.
  if (w <= 0 || h <= 0)
    return Region();
  cairo_surface_t *mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mask);
    return Region();
  }
  cairo_t *cr = cairo_create(mask);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // Moves the area's corner to the mask's origin: with area.left at 100, x = 103 lands in column
  // 3. fromMask() gets the same corner to undo this.
  cairo_translate(cr, -double(area.left), -double(area.top));
  draw(cr);
  cairo_destroy(cr);
  // Pending drawing must be flushed before the pixels are read, and the surface must live until
  // fromMask() is done with them.
  cairo_surface_flush(mask);
  Region r = Region::fromMask(cairo_image_surface_get_data(mask), cairo_image_surface_get_stride(mask), w, h,
                              area.left, area.top);
  cairo_surface_destroy(mask);
  return r;
}

}  // namespace

Region fillPath(const RECT &area, int fillMode, const PathBuilder &path) {
  return rasterise(area, [&](cairo_t *cr) {
    cairo_set_fill_rule(cr, fillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    path(cr);
    cairo_fill(cr);
  });
}

Region strokePath(const RECT &area, double width, const PathBuilder &path) {
  return rasterise(area, [&](cairo_t *cr) {
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    path(cr);
    cairo_stroke(cr);
  });
}

void ellipsePath(cairo_t *cr, double cx, double cy, double rx, double ry) {
  if (rx <= 0 || ry <= 0)
    return;
  // Restoring the matrix after the path is built keeps the scaling out of a later stroke, whose
  // width would otherwise be stretched.
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_close_path(cr);
  cairo_restore(cr);
}

void arcPath(cairo_t *cr, double cx, double cy, double rx, double ry, double x1, double y1, double x2, double y2,
             bool pie) {
  if (rx <= 0 || ry <= 0)
    return;
  // Angles on the unit circle the ellipse is scaled from; y grows downwards,
  // so counter-clockwise on screen is Cairo's negative direction.
  double a1 = std::atan2((y1 - cy) / ry, (x1 - cx) / rx);
  double a2 = std::atan2((y2 - cy) / ry, (x2 - cx) / rx);
  // The end must lie below the start for a negative sweep. From 0 to pi/2 becomes 0 to -3pi/2,
  // three quarters of a turn; equal angles give the full ellipse.
  if (a2 >= a1)
    a2 -= 2 * M_PI;
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  if (pie)
    cairo_move_to(cr, 0, 0);
  else
    cairo_new_sub_path(cr);
  cairo_arc_negative(cr, 0, 0, 1, a1, a2);
  if (pie)
    cairo_close_path(cr);
  cairo_restore(cr);
}

void roundRectPath(cairo_t *cr, double left, double top, double right, double bottom, double rx, double ry) {
  // Radii are capped at half the box so that opposite corners cannot overlap: a width of 10 turns
  // rx = 8 into 5.
  rx = std::min(rx, (right - left) / 2);
  ry = std::min(ry, (bottom - top) / 2);
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    return;
  }
  auto corner = [&](double cx, double cy, double from, double to) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, from, to);
    cairo_restore(cr);
  };
  // cairo_arc() joins each corner to the end of the previous one, which draws the straight sides.
  cairo_new_sub_path(cr);
  corner(right - rx, top + ry, -M_PI / 2, 0);
  corner(right - rx, bottom - ry, 0, M_PI / 2);
  corner(left + rx, bottom - ry, M_PI / 2, M_PI);
  corner(left + rx, top + ry, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

}  // namespace tavisk::gdi

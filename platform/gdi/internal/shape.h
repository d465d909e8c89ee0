// Shapes rasterised to regions through Cairo without anti-aliasing, so each
// pixel is either in (its centre inside the path) or out.
#pragma once

#include "platform/gdi/internal/region.h"

#include <cairo.h>
#include <functional>

namespace tavisk::gdi {

using PathBuilder = std::function<void(cairo_t *)>;

// `area` bounds the work: pixels outside it are never part of the result.
Region fillPath(const RECT &area, int fillMode, const PathBuilder &path);
Region strokePath(const RECT &area, double width, const PathBuilder &path);

// An ellipse centred on (cx, cy); nothing when a radius is not positive.
void ellipsePath(cairo_t *cr, double cx, double cy, double rx, double ry);
// The arc of that ellipse from the radial through (x1, y1) counter-clockwise
// to the radial through (x2, y2); with `pie`, closed through the centre.
void arcPath(cairo_t *cr, double cx, double cy, double rx, double ry, double x1, double y1, double x2, double y2,
             bool pie);
void roundRectPath(cairo_t *cr, double left, double top, double right, double bottom, double rx, double ry);

RECT intersect(const RECT &a, const RECT &b);

}  // namespace tavisk::gdi

// Drawing the system icons and cursors from their figures, anti-aliased on
// a 32 x 32 ARGB image, the same on every run.
#include "platform/user/internal/icon.h"
#include "platform/user/internal/system_icon_tables.h"

#include <cairo.h>

#include <cstring>

namespace tavisk::user {

namespace {

constexpr int Side = 32;

// cairo takes each channel as 0 to 1, not premultiplied: 0xFFD01010 gives red 208 / 255, about
// 0.82, and alpha 1.
void setColour(cairo_t *Cr, uint32_t Argb) {
  cairo_set_source_rgba(Cr, ((Argb >> 16) & 0xFF) / 255.0, ((Argb >> 8) & 0xFF) / 255.0,
                        (Argb & 0xFF) / 255.0, (Argb >> 24) / 255.0);
}

// Fills first and strokes second along the same path, so the inner half of the outline lies on top
// of the fill.
void draw(cairo_t *Cr, const Figure &F) {
  cairo_new_path(Cr);
  const GridPoint *Pt = F.Points;
  switch (F.Kind) {
  case FigureKind::Circle:
    cairo_arc(Cr, Pt[0].X, Pt[0].Y, Pt[1].X, 0, 2 * 3.14159265358979323846);
    break;
  case FigureKind::Polygon:
  case FigureKind::Line:
    cairo_move_to(Cr, Pt[0].X, Pt[0].Y);
    for (int I = 1; I < F.Count; ++I)
      cairo_line_to(Cr, Pt[I].X, Pt[I].Y);
    if (F.Kind == FigureKind::Polygon)
      cairo_close_path(Cr);
    break;
  }
  // cairo would close an open path in order to fill it, so lines are left out.
  if (F.Fill && F.Kind != FigureKind::Line) {
    setColour(Cr, F.Fill);
    cairo_fill_preserve(Cr);
  }
  if (F.Stroke) {
    setColour(Cr, F.Stroke);
    cairo_set_line_width(Cr, F.Width);
    cairo_stroke(Cr);
  }
  cairo_new_path(Cr);
}

// Finds the row for Id, paints its figures in order on a surface that starts transparent, then
// copies the pixels out. An unknown Id returns nullopt before any surface is made.
std::optional<IconImage> drawFrom(const SystemImage *Table, size_t Count, WORD Id) {
  const SystemImage *Found = nullptr;
  for (size_t I = 0; I < Count; ++I)
    if (Table[I].Id == Id)
      Found = &Table[I];
  if (!Found)
    return std::nullopt;
  cairo_surface_t *S = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Side, Side);
  cairo_t *Cr = cairo_create(S);
  cairo_set_antialias(Cr, CAIRO_ANTIALIAS_GRAY);
  cairo_set_line_join(Cr, CAIRO_LINE_JOIN_MITER);
  for (size_t I = 0; I < Found->Count; ++I)
    draw(Cr, Found->Figures[I]);
  cairo_destroy(Cr);
  // Pending drawing must reach the surface's memory before it is read directly below.
  cairo_surface_flush(S);
  IconImage Image;
  Image.Width = Side;
  Image.Height = Side;
  Image.Hot = POINT{Found->HotX, Found->HotY};
  Image.Pixels.resize(Side * Side);
  // The stride is in bytes and chosen by cairo, at least 32 * 4 = 128, while Pixels is tightly
  // packed, so rows are copied one by one.
  const int Stride = cairo_image_surface_get_stride(S);
  const unsigned char *Rows = cairo_image_surface_get_data(S);
  for (int Y = 0; Y < Side; ++Y)
    std::memcpy(&Image.Pixels[static_cast<size_t>(Y) * Side], Rows + static_cast<size_t>(Y) * Stride,
                Side * 4);
  cairo_surface_destroy(S);
  return Image;
}

} // namespace

std::optional<IconImage> drawSystemIcon(WORD Id) {
  return drawFrom(SystemIcons, SystemIconCount, Id);
}

std::optional<IconImage> drawSystemCursor(WORD Id) {
  return drawFrom(SystemCursors, SystemCursorCount, Id);
}

} // namespace tavisk::user

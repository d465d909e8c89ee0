// Pens and brushes.
#include "platform/gdi/internal/objects.h"

using namespace tavisk::gdi;

HPEN CreatePen(int style, int width, COLORREF color) {
  LOGPEN log{UINT(style), {width, 0}, color};
  return CreatePenIndirect(&log);
}

HPEN CreatePenIndirect(const LOGPEN *log) {
  std::lock_guard guard(lock());
  // Only the bits under PS_STYLE_MASK are checked, so other style bits do not cause a refusal.
  if (!log || (log->lopnStyle & PS_STYLE_MASK) > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto pen = std::make_shared<Pen>();
  pen->log = *log;
  // The y half of the width carries no meaning, so it is stored as zero whatever the caller left
  // in it.
  pen->log.lopnWidth.y = 0;
  if (pen->log.lopnWidth.x < 0)
    pen->log.lopnWidth.x = 0;
  // Styled lines are one pixel wide; a wider one draws solid.
  UINT style = pen->log.lopnStyle & PS_STYLE_MASK;
  // Example: PS_DOT with width 3 is stored as PS_SOLID with width 3, while with width 0 or 1 it
  // stays dotted.
  if (pen->log.lopnWidth.x > 1 && style >= PS_DASH && style <= PS_DASHDOTDOT)
    pen->log.lopnStyle = PS_SOLID;
  return static_cast<HPEN>(insert(pen));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  LOGBRUSH log{BS_SOLID, color, 0};
  return CreateBrushIndirect(&log);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  // A negative hatch turns into a huge unsigned value here, so the single upper-bound test in
  // CreateBrushIndirect() rejects it too.
  LOGBRUSH log{BS_HATCHED, color, ULONG_PTR(hatch)};
  return CreateBrushIndirect(&log);
}

HBRUSH CreatePatternBrush(HBITMAP hbm) {
  LOGBRUSH log{BS_PATTERN, 0, reinterpret_cast<ULONG_PTR>(hbm)};
  return CreateBrushIndirect(&log);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH *log) {
  std::lock_guard guard(lock());
  if (!log) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto brush = std::make_shared<Brush>();
  brush->log = *log;
  switch (log->lbStyle) {
  case BS_SOLID:
  case BS_NULL:
    break;
  case BS_HATCHED:
    if (log->lbHatch > HS_DIAGCROSS) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    break;
  case BS_PATTERN: {
    auto bitmap = get<Bitmap>(reinterpret_cast<HGDIOBJ>(log->lbHatch), OBJ_BITMAP);
    if (!bitmap)
      return nullptr;
    // The brush keeps its own copy of the pixels and size, taken after pull(), so later drawing
    // into the bitmap does not change the brush.
    bitmap->pull();
    brush->patternWidth = bitmap->width;
    brush->patternHeight = bitmap->height;
    brush->pattern = bitmap->copy();
    brush->patternMono = bitmap->mono();
    break;
  }
  default:
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return static_cast<HBRUSH>(insert(brush));
}

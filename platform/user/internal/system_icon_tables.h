// The system icons and cursors as figures on a 32 x 32 grid: what each is
// drawn of lives in the tables, the drawing in system_icons.cpp.
#pragma once

#include "platform/kernel/types.h"

#include <cstddef>

namespace tavisk::user {

enum class FigureKind { Polygon, Circle, Line };

struct GridPoint {
  float X, Y;
};

// A polygon (its corners), a circle (centre and a point giving the radius
// in X) or an open line. Colours are 0xAARRGGBB; 0 draws nothing.
struct Figure {
  FigureKind Kind;
  uint32_t Fill;
  uint32_t Stroke;
  float Width;
  int Count;
  GridPoint Points[14];
};

struct SystemImage {
  WORD Id;
  int HotX, HotY;
  const Figure *Figures;
  size_t Count;
};

extern const SystemImage SystemIcons[];
extern const size_t SystemIconCount;
extern const SystemImage SystemCursors[];
extern const size_t SystemCursorCount;

} // namespace tavisk::user

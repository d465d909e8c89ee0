/*
 * Holds the shapes of the system icons and cursors as constant data. Each picture is an array of
 * figures listed back to front, since they are painted in array order and later ones cover earlier
 * ones. The two tables at the end tie an id and a hot spot to such an array and its length, and a
 * drawing routine looks pictures up there by id.
 */
#include "platform/user/internal/system_icon_tables.h"

namespace tavisk::user {

namespace {

// Alpha is 0xFF throughout, which keeps even Black non-zero; a plain 0 would mean no paint.
constexpr uint32_t Black = 0xFF000000, White = 0xFFFFFFFF, Red = 0xFFD01010,
                   Blue = 0xFF2050C0, Yellow = 0xFFF0D000, Navy = 0xFF000080,
                   Green = 0xFF20A020;

constexpr FigureKind P = FigureKind::Polygon, C = FigureKind::Circle, L = FigureKind::Line;

// ---- Icons -----------------------------------------------------------------------------
const Figure Application[] = {
    {P, White, Black, 1, 4, {{2, 4}, {30, 4}, {30, 28}, {2, 28}}},
    {P, Navy, 0, 0, 4, {{3, 5}, {29, 5}, {29, 10}, {3, 10}}},
};
// The white strokes must follow the disc or it would hide them. A circle's second point holds its
// radius, so {14, 0} around x = 16 spans 2 to 30.
const Figure Error[] = {
    {C, Red, Black, 1, 2, {{16, 16}, {14, 0}}},
    {L, 0, White, 3.5f, 2, {{10, 10}, {22, 22}}},
    {L, 0, White, 3.5f, 2, {{22, 10}, {10, 22}}},
};
const Figure Question[] = {
    {C, White, Black, 1, 2, {{16, 16}, {14, 0}}},
    {L, 0, Blue, 3.5f, 6, {{11, 12}, {12, 8}, {16, 7}, {20, 8}, {21, 12}, {16, 16}}},
    {L, 0, Blue, 3.5f, 2, {{16, 16}, {16, 20}}},
    {C, Blue, 0, 0, 2, {{16, 25}, {2, 0}}},
};
const Figure Warning[] = {
    {P, Yellow, Black, 1, 3, {{16, 2}, {30, 29}, {2, 29}}},
    {P, Black, 0, 0, 4, {{14.5f, 10}, {17.5f, 10}, {17, 21}, {15, 21}}},
    {C, Black, 0, 0, 2, {{16, 25}, {1.8f, 0}}},
};
const Figure Information[] = {
    {C, White, Black, 1, 2, {{16, 16}, {14, 0}}},
    {C, Blue, 0, 0, 2, {{16, 9}, {2.2f, 0}}},
    {P, Blue, 0, 0, 4, {{14, 13}, {18, 13}, {18, 25}, {14, 25}}},
};
const Figure Logo[] = {
    {P, Red, 0, 0, 4, {{3, 3}, {15, 3}, {15, 15}, {3, 15}}},
    {P, Green, 0, 0, 4, {{17, 3}, {29, 3}, {29, 15}, {17, 15}}},
    {P, Blue, 0, 0, 4, {{3, 17}, {15, 17}, {15, 29}, {3, 29}}},
    {P, Yellow, 0, 0, 4, {{17, 17}, {29, 17}, {29, 29}, {17, 29}}},
};

// ---- Cursors ---------------------------------------------------------------------------
#define ARROW_AT(x, y)                                                                         \
  {P, White, Black, 1, 7,                                                                      \
   {{x, y}, {x, y + 16}, {x + 4, y + 12}, {x + 7, y + 18}, {x + 9, y + 17}, {x + 6, y + 11},   \
    {x + 11, y + 11}}}
// The half-unit offset puts the 1-wide outline of the upright edge exactly on pixel column 0, from
// x = 0 to 1.
const Figure Arrow[] = {ARROW_AT(0.5f, 0.5f)};
const Figure Beam[] = {
    {L, 0, Black, 1.5f, 2, {{16, 7}, {16, 25}}},
    {L, 0, Black, 1.5f, 2, {{12, 6}, {20, 6}}},
    {L, 0, Black, 1.5f, 2, {{12, 26}, {20, 26}}},
};
// The corners are listed crosswise, so the outline crosses itself at (16, 16) and fills as two
// triangles.
const Figure Hourglass[] = {
    {P, White, Black, 1, 4, {{8, 3}, {24, 3}, {8, 29}, {24, 29}}},
    {L, 0, Black, 2, 2, {{7, 3}, {25, 3}}},
    {L, 0, Black, 2, 2, {{7, 29}, {25, 29}}},
};
const Figure Cross[] = {
    {L, 0, Black, 1.5f, 2, {{16, 4}, {16, 28}}},
    {L, 0, Black, 1.5f, 2, {{4, 16}, {28, 16}}},
};
const Figure UpArrow[] = {
    {P, White, Black, 1, 7, {{16, 2}, {24, 12}, {19, 12}, {19, 28}, {13, 28}, {13, 12}, {8, 12}}},
};
// A double arrow across the cell, for each sizing direction.
#define DOUBLE_ARROW(ax, ay, bx, by)                                                           \
  {L, 0, Black, 2, 2, {{ax, ay}, {bx, by}}}
#define HEADS_WE                                                                               \
  {P, Black, 0, 0, 3, {{3, 16}, {9, 10}, {9, 22}}}, {P, Black, 0, 0, 3, {{29, 16}, {23, 10}, {23, 22}}}
#define HEADS_NS                                                                               \
  {P, Black, 0, 0, 3, {{16, 3}, {10, 9}, {22, 9}}}, {P, Black, 0, 0, 3, {{16, 29}, {10, 23}, {22, 23}}}
// The shaft stops one unit short of each tip: at x = 4 the head is already 2 units high, as thick
// as the shaft, so no blunt end sticks out.
const Figure SizeWE[] = {DOUBLE_ARROW(4, 16, 28, 16), HEADS_WE};
const Figure SizeNS[] = {DOUBLE_ARROW(16, 4, 16, 28), HEADS_NS};
const Figure SizeNWSE[] = {
    DOUBLE_ARROW(6, 6, 26, 26),
    {P, Black, 0, 0, 3, {{5, 5}, {13, 5}, {5, 13}}},
    {P, Black, 0, 0, 3, {{27, 27}, {19, 27}, {27, 19}}},
};
const Figure SizeNESW[] = {
    DOUBLE_ARROW(26, 6, 6, 26),
    {P, Black, 0, 0, 3, {{27, 5}, {19, 5}, {27, 13}}},
    {P, Black, 0, 0, 3, {{5, 27}, {13, 27}, {5, 19}}},
};
const Figure SizeAll[] = {DOUBLE_ARROW(4, 16, 28, 16), DOUBLE_ARROW(16, 4, 16, 28), HEADS_WE,
                          HEADS_NS};
// Fill 0 keeps the ring hollow. The slash ends about 10.6 from the centre, within the ring's band
// of 9.5 to 12.5, so the two join.
const Figure No[] = {
    {C, 0, Red, 3, 2, {{16, 16}, {11, 0}}},
    {L, 0, Red, 3, 2, {{8.5f, 8.5f}, {23.5f, 23.5f}}},
};
// The count must match the points listed: unlisted ones are zero, so a count too high would pull
// the outline to (0, 0). At most 14 fit.
const Figure Hand[] = {
    {P, White, Black, 1, 12,
     {{10, 1}, {13, 1}, {13, 11}, {22, 12}, {25, 15}, {25, 24}, {22, 30}, {12, 30}, {5, 21},
      {5, 17}, {10, 20}, {10, 1}}},
};
const Figure Starting[] = {
    ARROW_AT(0.5f, 0.5f),
    {P, White, Black, 1, 4, {{17, 14}, {27, 14}, {17, 30}, {27, 30}}},
};

// The argument must be the array itself, since sizeof on a pointer would give a wrong count.
#define ENTRY(id, x, y, figures) {id, x, y, figures, sizeof(figures) / sizeof(figures[0])}

} // namespace

// Icon and cursor ids overlap: 32512 is Application here and Arrow below, so a lookup must choose
// its table first.
const SystemImage SystemIcons[] = {
    ENTRY(32512, 16, 16, Application), ENTRY(32513, 16, 16, Error),
    ENTRY(32514, 16, 16, Question),    ENTRY(32515, 16, 16, Warning),
    ENTRY(32516, 16, 16, Information), ENTRY(32517, 16, 16, Logo),
};
const size_t SystemIconCount = sizeof(SystemIcons) / sizeof(SystemIcons[0]);

// Hot spots follow the shapes and must move with them: UpArrow's (16, 2) is its tip, and Hand's
// (11, 1) lies on the end of the finger.
const SystemImage SystemCursors[] = {
    ENTRY(32512, 0, 0, Arrow),       ENTRY(32513, 16, 16, Beam),
    ENTRY(32514, 16, 16, Hourglass), ENTRY(32515, 16, 16, Cross),
    ENTRY(32516, 16, 2, UpArrow),    ENTRY(32642, 16, 16, SizeNWSE),
    ENTRY(32643, 16, 16, SizeNESW),  ENTRY(32644, 16, 16, SizeWE),
    ENTRY(32645, 16, 16, SizeNS),    ENTRY(32646, 16, 16, SizeAll),
    ENTRY(32648, 16, 16, No),        ENTRY(32649, 11, 1, Hand),
    ENTRY(32650, 0, 0, Starting),
};
const size_t SystemCursorCount = sizeof(SystemCursors) / sizeof(SystemCursors[0]);

} // namespace tavisk::user

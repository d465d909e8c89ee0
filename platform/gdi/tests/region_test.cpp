// Regions against a plain pixel grid: every operation on random shapes
// must give the same pixels as the grid, and equal pixel sets must give
// equal regions (the banded form is canonical, which EqualRgn relies on).
#include "platform/gdi/internal/region.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace tavisk::gdi {
namespace {

// Edges are drawn from 0 to Side inclusive; as right and bottom edges are exclusive, Side itself
// is the edge just past the last pixel.
constexpr int Side = 24;
using Grid = std::array<std::array<bool, Side>, Side>;

// Samples only the pixels inside the grid, so a stray pixel outside it goes unseen here; the
// comparisons of whole regions catch that.
Grid gridOf(const Region &r) {
  Grid g{};
  for (int y = 0; y < Side; ++y)
    for (int x = 0; x < Side; ++x)
      g[y][x] = r.contains(x, y);
  return g;
}

// The region built from a grid row by row, span by span.
Region regionOf(const Grid &g) {
  Region r;
  for (int y = 0; y < Side; ++y)
    for (int x = 0; x < Side;) {
      if (!g[y][x]) {
        ++x;
        continue;
      }
      // Spans are half-open: set pixels 3, 4 and 5 give start 3 and x 6. The scan then goes on
      // from x, which is clear or past the row's end.
      int start = x;
      while (x < Side && g[y][x])
        ++x;
      r.addSpan(y, start, x);
    }
  return r;
}

// Holds one set of pixels twice, as a region and as a grid. Both start empty, and each step must
// be applied to both or the comparisons mean nothing.
struct Shape {
  Region region;
  Grid grid{};
};

// A few rectangles joined in random ways: bands of every kind.
Shape randomShape(std::mt19937 &rng) {
  // The range from RGN_AND to RGN_DIFF takes in RGN_OR and RGN_XOR, which lie between them, and
  // leaves out RGN_COPY.
  std::uniform_int_distribution<int> at(0, Side), mode(RGN_AND, RGN_DIFF);
  Shape s;
  for (int i = 0; i < 5; ++i) {
    // The corners come in no order and may coincide. With l 9 and r 4 the piece covers columns 4
    // to 8; with l equal to r it is empty.
    int l = at(rng), t = at(rng), r = at(rng), b = at(rng);
    Region piece = Region::rect(l, t, r, b);
    // The shape is still empty at the first piece, and AND or DIFF with an empty set would leave
    // it so.
    int m = i == 0 ? RGN_OR : mode(rng);
    s.region = Region::combine(s.region, piece, m);
    for (int y = 0; y < Side; ++y)
      for (int x = 0; x < Side; ++x) {
        bool in = x >= std::min(l, r) && x < std::max(l, r) && y >= std::min(t, b) && y < std::max(t, b);
        bool &p = s.grid[y][x];
        p = m == RGN_AND ? p && in : m == RGN_OR ? p || in : m == RGN_XOR ? p != in : p && !in;
      }
  }
  return s;
}

TEST(GdiRegionModel, CombiningMatchesThePixelsAndStaysCanonical) {
  // A fixed seed repeats the same shapes on each run, so the round number in a failure message
  // leads back to its case.
  std::mt19937 rng(56);
  for (int round = 0; round < 400; ++round) {
    Shape a = randomShape(rng), b = randomShape(rng);
    // Checks an operand first, so that a failure further down points at the combining under test
    // and not at its input.
    ASSERT_EQ(gridOf(a.region), a.grid) << round;
    for (int mode : {RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF}) {
      Region r = Region::combine(a.region, b.region, mode);
      Grid want{};
      bool any = false;
      for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
          bool p = a.grid[y][x], q = b.grid[y][x];
          want[y][x] = mode == RGN_AND ? p && q : mode == RGN_OR ? p || q : mode == RGN_XOR ? p != q : p && !q;
          any = any || want[y][x];
        }
      ASSERT_EQ(gridOf(r), want) << round << " mode " << mode;
      EXPECT_EQ(r.empty(), !any);
      // Built another way, the same pixels are the same region.
      EXPECT_EQ(r, regionOf(want)) << round << " mode " << mode;
    }
  }
}

TEST(GdiRegionModel, QueriesAnswerAsThePixelsDo) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> at(0, Side);
  for (int round = 0; round < 300; ++round) {
    Shape s = randomShape(rng);
    RECT box = s.region.box();
    int kind = s.region.kind();
    // Starts inside out so that the first set pixel fixes all four edges: pixel (5, 7) alone gives
    // {5, 7, 6, 8}.
    RECT tight{Side, Side, 0, 0};
    for (int y = 0; y < Side; ++y)
      for (int x = 0; x < Side; ++x)
        if (s.grid[y][x])
          tight = RECT{std::min<LONG>(tight.left, x), std::min<LONG>(tight.top, y), std::max<LONG>(tight.right, x + 1),
                       std::max<LONG>(tight.bottom, y + 1)};
    // With no pixels the tight box is still inside out, so there are no edges to compare.
    if (s.region.empty()) {
      EXPECT_EQ(kind, NULLREGION);
      continue;
    }
    EXPECT_EQ(box.left, tight.left);
    EXPECT_EQ(box.top, tight.top);
    EXPECT_EQ(box.right, tight.right);
    EXPECT_EQ(box.bottom, tight.bottom);
    // A region is simple exactly when it fills its bounding box; a single clear pixel in the box
    // makes it complex.
    bool full = true;
    for (LONG y = tight.top; y < tight.bottom; ++y)
      for (LONG x = tight.left; x < tight.right; ++x)
        full = full && s.grid[y][x];
    EXPECT_EQ(kind, full ? SIMPLEREGION : COMPLEXREGION) << round;
    for (int probe = 0; probe < 20; ++probe) {
      int l = at(rng), t = at(rng), r = at(rng), b = at(rng);
      RECT q{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
      // A query without pixels would leave all true and some false for want of anything to test,
      // so it is skipped.
      if (q.left == q.right || q.top == q.bottom)
        continue;
      bool all = true, some = false;
      for (LONG y = q.top; y < q.bottom; ++y)
        for (LONG x = q.left; x < q.right; ++x) {
          all = all && s.grid[y][x];
          some = some || s.grid[y][x];
        }
      EXPECT_EQ(s.region.covers(q), all) << round;
      EXPECT_EQ(s.region.intersects(q), some) << round;
    }
    // Moved, every pixel moves with it.
    Region moved = s.region;
    // Moving up by 2 takes row 0 to row -2, so the lookups below also cover negative coordinates.
    moved.offset(3, -2);
    for (int y = 0; y < Side; ++y)
      for (int x = 0; x < Side; ++x)
        ASSERT_EQ(moved.contains(x + 3, y - 2), s.grid[y][x]);
  }
}

TEST(GdiRegionModel, MasksAndOutOfOrderSpans) {
  std::mt19937 rng(3);
  std::bernoulli_distribution bit(0.4);
  for (int round = 0; round < 100; ++round) {
    Grid g{};
    std::array<uint8_t, Side * Side> mask{};
    // Rows 1, 4, 7 and so on copy the row above. Row 0 is never one of them, so y - 1 stays inside
    // the grid.
    for (int y = 0; y < Side; ++y)
      for (int x = 0; x < Side; ++x) {
        // Repeated rows make tall bands.
        g[y][x] = (y % 3 == 1) ? g[y - 1][x] : bit(rng);
        mask[size_t(y * Side + x)] = g[y][x] ? 0xFF : 0;
      }
    Region fromMask = Region::fromMask(mask.data(), Side, Side, Side, 0, 0);
    EXPECT_EQ(gridOf(fromMask), g);
    EXPECT_EQ(fromMask, regionOf(g));
    // Spans of a row given right to left, and rows revisited.
    Region backwards;
    // Each one-pixel span touches the one added before it when their pixels are neighbours, so
    // addSpan has to join them for the result to equal the region made from whole runs.
    for (int y = 0; y < Side; ++y)
      for (int x = Side - 1; x >= 0; --x)
        if (g[y][x])
          backwards.addSpan(y, x, x + 1);
    // Row 0 comes round again after the rows below it, with pixels it already has, so these calls
    // must change nothing.
    for (int x = 0; x < Side; ++x)
      if (g[0][x])
        backwards.addSpan(0, x, x + 1);
    EXPECT_EQ(backwards, fromMask);
  }
}

}  // namespace
}  // namespace tavisk::gdi

#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>

TEST(MulDiv, RoundsHalvesAwayFromZeroAndReportsFailureAsMinusOne) {
  struct Case {
    int number, numerator, denominator, expected;
  } cases[] = {
      {10, 3, 4, 8},            // 7.5 rounds up
      {-10, 3, 4, -8},          // -7.5 rounds away from zero
      {10, -3, -4, 8},          // two negatives make a positive
      {7, 1, 3, 2},             // 2.33 rounds down
      {12, 96, 72, 16},         // points to pixels at 96 DPI
      {0x40000000, 4, 2, -1},   // result beyond 32 bits
      {0x40000000, 4, 4, 0x40000000},  // 64-bit product, fitting result
      {5, 5, 0, -1},            // no denominator
  };
  for (const Case &c : cases)
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
        << c.number << " * " << c.numerator << " / " << c.denominator;
}

/*
 * Scales an integer by a fraction, dividing magnitudes and restoring the sign last.
 */
#include "platform/kernel/arith.h"

#include <cstdint>
#include <limits>

int MulDiv(int Number, int Numerator, int Denominator) {
  if (Denominator == 0)
    return -1;
  int64_t product = int64_t(Number) * Numerator;
  int64_t divisor = Denominator;
  // Work on magnitudes so the rounding is symmetric around zero.
  bool negative = (product < 0) != (divisor < 0);
  uint64_t p = product < 0 ? uint64_t(-product) : uint64_t(product);
  uint64_t d = divisor < 0 ? uint64_t(-divisor) : uint64_t(divisor);
  // Half the divisor is added to round: 7 / 2 becomes (7 + 1) / 2 = 4, and -7 / 2 becomes -4.
  uint64_t q = (p + d / 2) / d;
  // The negative side reaches one further, to -2147483648.
  uint64_t limit = uint64_t(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
  if (q > limit)
    return -1;
  return negative ? int(-int64_t(q)) : int(q);
}

// Integer arithmetic helpers of the platform.
#pragma once

#include "platform/kernel/types.h"

extern "C" {
// Number * Numerator / Denominator through a 64-bit product, rounded to the
// nearest integer (halves away from zero). -1 when Denominator is 0 or the
// result does not fit in 32 bits.
TAVISK_PLATFORM_API int MulDiv(int Number, int Numerator, int Denominator);
}

// AVX2 build of the SSE2 prediction kernels (motion_comp_simd.h): the same
// operations in the three-operand encoding, so the same pixels with fewer
// instructions.
//
// This file alone is built for AVX2; the kernels it includes are static, so
// no other file can end up calling this file's copies.
#include "recoder/decoder/dsp.h"

#include "recoder/decoder/motion_comp_simd.h"

namespace mvdec {

void installPredict_avx2(PixelDsp &Dsp) { installPredictSimd(Dsp); }

}  // namespace mvdec

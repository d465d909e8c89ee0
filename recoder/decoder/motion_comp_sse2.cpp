// SSE2 twin of motion_comp.cpp; the kernels are in motion_comp_simd.h.
#include "recoder/decoder/dsp.h"

#include "recoder/decoder/motion_comp_simd.h"

namespace mvdec {

void installPredict_sse2(PixelDsp &Dsp) { installPredictSimd(Dsp); }

void mccomb_sse2(uint8_t *A, const uint8_t *B) {
  for (int I = 0; I < kPredBytes; I += 16) {
    __m128i *PA = reinterpret_cast<__m128i *>(A + I);
    _mm_storeu_si128(PA, _mm_avg_epu8(_mm_loadu_si128(PA), _mm_loadu_si128(reinterpret_cast<const __m128i *>(B + I))));
  }
}

}  // namespace mvdec

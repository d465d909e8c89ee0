// SSE2 twins of the block SADs: one PSADBW per row of 16 (or two rows of 8).
#include <emmintrin.h>

#include "codec/mvenc/me_kernels.h"

namespace mvenc {

int32_t sad16Sse2(const uint8_t *A, const uint8_t *B, ptrdiff_t Stride, int Rows) {
  __m128i Acc = _mm_setzero_si128();
  for (int R = 0; R < Rows; ++R, A += Stride, B += Stride) {
    __m128i X = _mm_loadu_si128(reinterpret_cast<const __m128i *>(A));
    __m128i Y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(B));
    Acc = _mm_add_epi64(Acc, _mm_sad_epu8(X, Y));
  }
  return _mm_cvtsi128_si32(_mm_add_epi64(Acc, _mm_srli_si128(Acc, 8)));
}

int32_t sad8Sse2(const uint8_t *A, const uint8_t *B, ptrdiff_t Stride, int Rows) {
  __m128i Acc = _mm_setzero_si128();
  int R = 0;
  for (; R + 1 < Rows; R += 2, A += 2 * Stride, B += 2 * Stride) {
    __m128i X = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(A)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i *>(A + Stride)));
    __m128i Y = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(B)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i *>(B + Stride)));
    Acc = _mm_add_epi64(Acc, _mm_sad_epu8(X, Y));
  }
  if (R < Rows) {
    __m128i X = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(A));
    __m128i Y = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(B));
    Acc = _mm_add_epi64(Acc, _mm_sad_epu8(X, Y));
  }
  return _mm_cvtsi128_si32(_mm_add_epi64(Acc, _mm_srli_si128(Acc, 8)));
}

}  // namespace mvenc

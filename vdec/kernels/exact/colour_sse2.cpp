// The packed YUV row kernels of colour.cpp in SSE2: pavgb is exactly the
// rounded-up average of two samples, and the unpacks interleave luma with
// the chroma pairs, so the results equal the plain kernels byte for byte.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace vdec {

void averageRowPlain(const uint8_t *A, const uint8_t *B, int N, uint8_t *Out);
void packYuy2RowPlain(const uint8_t *L, const uint8_t *U, const uint8_t *V, int Pairs, uint8_t *O);

static inline __m128i load16(const uint8_t *P) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(P));
}
static inline void store16(uint8_t *P, __m128i V) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(P), V);
}

void averageRowSse2(const uint8_t *A, const uint8_t *B, int N, uint8_t *Out) {
  int I = 0;
  for (; I + 16 <= N; I += 16)
    store16(Out + I, _mm_avg_epu8(load16(A + I), load16(B + I)));
  averageRowPlain(A + I, B + I, N - I, Out + I);
}

void packYuy2RowSse2(const uint8_t *L, const uint8_t *U, const uint8_t *V, int Pairs, uint8_t *O) {
  int I = 0;
  for (; I + 16 <= Pairs; I += 16) {
    const __m128i Chroma0 = _mm_unpacklo_epi8(load16(U + I), load16(V + I));  // U V of pairs 0-7
    const __m128i Chroma1 = _mm_unpackhi_epi8(load16(U + I), load16(V + I));  // pairs 8-15
    const __m128i Luma0 = load16(L + 2 * I), Luma1 = load16(L + 2 * I + 16);
    store16(O + 4 * I, _mm_unpacklo_epi8(Luma0, Chroma0));
    store16(O + 4 * I + 16, _mm_unpackhi_epi8(Luma0, Chroma0));
    store16(O + 4 * I + 32, _mm_unpacklo_epi8(Luma1, Chroma1));
    store16(O + 4 * I + 48, _mm_unpackhi_epi8(Luma1, Chroma1));
  }
  packYuy2RowPlain(L + 2 * I, U + I, V + I, Pairs - I, O + 4 * I);
}

}  // namespace vdec

// The packed YUV row kernels of colour.cpp in AVX2, 32 pairs a step; the
// rest of a row goes through the SSE2 kernels. AVX2 unpacks stay within
// each 128-bit half, so the chroma pairs are regrouped before the unpack
// and the two halves of each result after it, which leaves every byte
// where the SSE2 and plain kernels put it.
#include <immintrin.h>

#include <cstdint>

namespace vdec {

void packYuy2RowSse2(const uint8_t *L, const uint8_t *U, const uint8_t *V, int Pairs, uint8_t *O);
void packYuy2AverageRowSse2(const uint8_t *L, const uint8_t *Ua, const uint8_t *Ub,
                            const uint8_t *Va, const uint8_t *Vb, int Pairs, uint8_t *O);

static inline __m256i load32(const uint8_t *P) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(P));
}
static inline void store32(uint8_t *P, __m256i V) {
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(P), V);
}

// 32 pairs from 64 luma samples and 32 U and V samples.
static inline void pack32(const uint8_t *L, __m256i U, __m256i V, uint8_t *O) {
  // Quadwords 0, 2, 1, 3: the low halves of the unpacks then hold pairs
  // 0-7 and 8-15, the high halves 16-23 and 24-31.
  U = _mm256_permute4x64_epi64(U, 0xD8);
  V = _mm256_permute4x64_epi64(V, 0xD8);
  const __m256i Chroma0 = _mm256_unpacklo_epi8(U, V);  // U V of pairs 0-7 | 8-15
  const __m256i Chroma1 = _mm256_unpackhi_epi8(U, V);  // pairs 16-23 | 24-31
  const __m256i Luma0 = load32(L), Luma1 = load32(L + 32);
  const __m256i Lo0 = _mm256_unpacklo_epi8(Luma0, Chroma0);  // pairs 0-3 | 8-11
  const __m256i Hi0 = _mm256_unpackhi_epi8(Luma0, Chroma0);  // pairs 4-7 | 12-15
  const __m256i Lo1 = _mm256_unpacklo_epi8(Luma1, Chroma1);
  const __m256i Hi1 = _mm256_unpackhi_epi8(Luma1, Chroma1);
  store32(O, _mm256_permute2x128_si256(Lo0, Hi0, 0x20));
  store32(O + 32, _mm256_permute2x128_si256(Lo0, Hi0, 0x31));
  store32(O + 64, _mm256_permute2x128_si256(Lo1, Hi1, 0x20));
  store32(O + 96, _mm256_permute2x128_si256(Lo1, Hi1, 0x31));
}

void packYuy2RowAvx2(const uint8_t *L, const uint8_t *U, const uint8_t *V, int Pairs, uint8_t *O) {
  int I = 0;
  for (; I + 32 <= Pairs; I += 32)
    pack32(L + 2 * I, load32(U + I), load32(V + I), O + 4 * I);
  packYuy2RowSse2(L + 2 * I, U + I, V + I, Pairs - I, O + 4 * I);
}

void packYuy2AverageRowAvx2(const uint8_t *L, const uint8_t *Ua, const uint8_t *Ub,
                            const uint8_t *Va, const uint8_t *Vb, int Pairs, uint8_t *O) {
  int I = 0;
  for (; I + 32 <= Pairs; I += 32)
    pack32(L + 2 * I, _mm256_avg_epu8(load32(Ua + I), load32(Ub + I)),
           _mm256_avg_epu8(load32(Va + I), load32(Vb + I)), O + 4 * I);
  packYuy2AverageRowSse2(L + 2 * I, Ua + I, Ub + I, Va + I, Vb + I, Pairs - I, O + 4 * I);
}

}  // namespace vdec

// The packed YUV row kernels of colour.cpp in SSE2: pavgb is exactly the
// rounded-up average of two samples, and the unpacks interleave luma with
// the chroma pairs, so the results equal the plain kernels byte for byte.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace vdec {

void averageRowPlain(const uint8_t *A, const uint8_t *B, int N, uint8_t *Out);
void packYuy2RowPlain(const uint8_t *L, const uint8_t *U, const uint8_t *V, int Pairs, uint8_t *O);
void packYuy2AverageRowPlain(const uint8_t *L, const uint8_t *Ua, const uint8_t *Ub,
                             const uint8_t *Va, const uint8_t *Vb, int Pairs, uint8_t *O);

static inline __m128i load16(const uint8_t *P) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(P));
}
static inline void store16(uint8_t *P, __m128i V) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(P), V);
}

static inline __m128i load8(const uint8_t *P) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(P));
}

// A row of 720 (360 chroma pairs) ends in 8 samples past the last group of
// 16; a half-width step takes them, so only odd leftovers go the plain way.
void averageRowSse2(const uint8_t *A, const uint8_t *B, int N, uint8_t *Out) {
  int I = 0;
  for (; I + 16 <= N; I += 16)
    store16(Out + I, _mm_avg_epu8(load16(A + I), load16(B + I)));
  if (I + 8 <= N) {
    _mm_storel_epi64(reinterpret_cast<__m128i *>(Out + I), _mm_avg_epu8(load8(A + I), load8(B + I)));
    I += 8;
  }
  averageRowPlain(A + I, B + I, N - I, Out + I);
}

// Packs Pairs luma pairs with the chroma ChromaAt(Offset, Load) gives for
// the pairs from Offset (Load reads 16 or 8 samples of one plane); answers
// how many pairs it packed, a multiple of 8.
template <class ChromaAt>
static inline int packGroups(const uint8_t *L, int Pairs, uint8_t *O, ChromaAt Chroma) {
  int I = 0;
  for (; I + 16 <= Pairs; I += 16) {
    __m128i U, V;
    Chroma(I, load16, U, V);
    const __m128i Chroma0 = _mm_unpacklo_epi8(U, V);  // U V of pairs 0-7
    const __m128i Chroma1 = _mm_unpackhi_epi8(U, V);  // pairs 8-15
    const __m128i Luma0 = load16(L + 2 * I), Luma1 = load16(L + 2 * I + 16);
    store16(O + 4 * I, _mm_unpacklo_epi8(Luma0, Chroma0));
    store16(O + 4 * I + 16, _mm_unpackhi_epi8(Luma0, Chroma0));
    store16(O + 4 * I + 32, _mm_unpacklo_epi8(Luma1, Chroma1));
    store16(O + 4 * I + 48, _mm_unpackhi_epi8(Luma1, Chroma1));
  }
  if (I + 8 <= Pairs) {
    __m128i U, V;
    Chroma(I, load8, U, V);
    const __m128i Chroma0 = _mm_unpacklo_epi8(U, V);
    const __m128i Luma0 = load16(L + 2 * I);
    store16(O + 4 * I, _mm_unpacklo_epi8(Luma0, Chroma0));
    store16(O + 4 * I + 16, _mm_unpackhi_epi8(Luma0, Chroma0));
    I += 8;
  }
  return I;
}

void packYuy2RowSse2(const uint8_t *L, const uint8_t *U, const uint8_t *V, int Pairs, uint8_t *O) {
  const int I = packGroups(L, Pairs, O, [U, V](int At, auto Load, __m128i &Cu, __m128i &Cv) {
    Cu = Load(U + At);
    Cv = Load(V + At);
  });
  packYuy2RowPlain(L + 2 * I, U + I, V + I, Pairs - I, O + 4 * I);
}

// pavgb forms the chroma average in the same pass that packs it.
void packYuy2AverageRowSse2(const uint8_t *L, const uint8_t *Ua, const uint8_t *Ub,
                            const uint8_t *Va, const uint8_t *Vb, int Pairs, uint8_t *O) {
  const int I =
      packGroups(L, Pairs, O, [Ua, Ub, Va, Vb](int At, auto Load, __m128i &Cu, __m128i &Cv) {
        Cu = _mm_avg_epu8(Load(Ua + At), Load(Ub + At));
        Cv = _mm_avg_epu8(Load(Va + At), Load(Vb + At));
      });
  packYuy2AverageRowPlain(L + 2 * I, Ua + I, Ub + I, Va + I, Vb + I, Pairs - I, O + 4 * I);
}

}  // namespace vdec

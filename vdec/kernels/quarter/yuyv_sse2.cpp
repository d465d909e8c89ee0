// The progressive packed-YUV conversion of the plain set in SSE2: each row
// takes the chroma row at half its index, and the unpacks interleave luma
// with the chroma pairs, so the bytes equal the plain converter's.
#include "vdec/kernels/quarter/quarter.h"

#include <emmintrin.h>

namespace vdec::quarter {

static inline __m128i load16(const uint8_t *P) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(P));
}
static inline void store16(uint8_t *P, __m128i V) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(P), V);
}

// Y0 Cb Y1 Cr for each pair of pixels; an odd width's last pixel gets its
// luma and Cb only.
static void packRow(const uint8_t *L, const uint8_t *U, const uint8_t *V, int Width, uint8_t *O) {
  const int Pairs = Width / 2;
  int I = 0;
  for (; I + 16 <= Pairs; I += 16) {
    const __m128i Cb = load16(U + I), Cr = load16(V + I);
    const __m128i Chroma0 = _mm_unpacklo_epi8(Cb, Cr), Chroma1 = _mm_unpackhi_epi8(Cb, Cr);
    const __m128i Luma0 = load16(L + 2 * I), Luma1 = load16(L + 2 * I + 16);
    store16(O + 4 * I, _mm_unpacklo_epi8(Luma0, Chroma0));
    store16(O + 4 * I + 16, _mm_unpackhi_epi8(Luma0, Chroma0));
    store16(O + 4 * I + 32, _mm_unpacklo_epi8(Luma1, Chroma1));
    store16(O + 4 * I + 48, _mm_unpackhi_epi8(Luma1, Chroma1));
  }
  for (; I < Pairs; ++I) {
    O[4 * I] = L[2 * I];
    O[4 * I + 1] = U[I];
    O[4 * I + 2] = L[2 * I + 1];
    O[4 * I + 3] = V[I];
  }
  if (Width & 1) {
    O[4 * Pairs] = L[2 * Pairs];
    O[4 * Pairs + 1] = U[Pairs];
  }
}

void yuyvProgressiveSse2(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, uint8_t *Dst,
                         int Width, int Rows, int Pitch) {
  if (Width < 1 || Rows < 1)
    return;
  const ptrdiff_t ChromaWidth = (Width + 1) / 2;
  for (int R = 0; R < Rows; ++R) {
    const ptrdiff_t Chroma = (R / 2) * ChromaWidth;
    packRow(Y + static_cast<ptrdiff_t>(R) * Width, Cb + Chroma, Cr + Chroma, Width,
            Dst + static_cast<ptrdiff_t>(R) * Pitch);
  }
}

}  // namespace vdec::quarter

// The 8 x 8 transpose of 16-bit values in SSE2 registers, shared by the
// encoder's and the decoders' transforms.
#pragma once

#include <emmintrin.h>

namespace sse2 {

// In place: lane j of R[i] becomes lane i of R[j]. Static, so that every
// file gets its own copy: one built for AVX2 may include this too without
// the linker handing its copy to callers on processors without AVX2.
static inline void transpose8x8Epi16(__m128i R[8]) {
  __m128i A0 = _mm_unpacklo_epi16(R[0], R[1]), A1 = _mm_unpackhi_epi16(R[0], R[1]);
  __m128i A2 = _mm_unpacklo_epi16(R[2], R[3]), A3 = _mm_unpackhi_epi16(R[2], R[3]);
  __m128i A4 = _mm_unpacklo_epi16(R[4], R[5]), A5 = _mm_unpackhi_epi16(R[4], R[5]);
  __m128i A6 = _mm_unpacklo_epi16(R[6], R[7]), A7 = _mm_unpackhi_epi16(R[6], R[7]);
  __m128i B0 = _mm_unpacklo_epi32(A0, A2), B1 = _mm_unpackhi_epi32(A0, A2);
  __m128i B2 = _mm_unpacklo_epi32(A1, A3), B3 = _mm_unpackhi_epi32(A1, A3);
  __m128i B4 = _mm_unpacklo_epi32(A4, A6), B5 = _mm_unpackhi_epi32(A4, A6);
  __m128i B6 = _mm_unpacklo_epi32(A5, A7), B7 = _mm_unpackhi_epi32(A5, A7);
  R[0] = _mm_unpacklo_epi64(B0, B4);
  R[1] = _mm_unpackhi_epi64(B0, B4);
  R[2] = _mm_unpacklo_epi64(B1, B5);
  R[3] = _mm_unpackhi_epi64(B1, B5);
  R[4] = _mm_unpacklo_epi64(B2, B6);
  R[5] = _mm_unpackhi_epi64(B2, B6);
  R[6] = _mm_unpacklo_epi64(B3, B7);
  R[7] = _mm_unpackhi_epi64(B3, B7);
}

}  // namespace sse2

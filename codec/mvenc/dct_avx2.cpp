// AVX2 twins of the fast-class transforms: two blocks at a time, one in each
// 128-bit lane, through the passes of dct_lanes.inc. Every operation there
// stays within its lane, so each block gets exactly the SSE2 twin's (and the
// plain form's) values.
#include <immintrin.h>

#include "codec/mvenc/context.h"
#include "codec/mvenc/dct.h"

namespace mvenc {

namespace {

using Lanes = __m256i;
inline Lanes add(Lanes A, Lanes B) { return _mm256_add_epi16(A, B); }
inline Lanes sub(Lanes A, Lanes B) { return _mm256_sub_epi16(A, B); }
inline Lanes mulhi(Lanes A, Lanes K) { return _mm256_mulhi_epi16(A, K); }
inline Lanes sar1(Lanes A) { return _mm256_srai_epi16(A, 1); }
inline Lanes shl1(Lanes A) { return _mm256_slli_epi16(A, 1); }
inline Lanes splat(int16_t V) { return _mm256_set1_epi16(V); }
inline Lanes zero() { return _mm256_setzero_si256(); }
inline Lanes addSat(Lanes A, Lanes B) { return _mm256_adds_epi16(A, B); }
inline Lanes lessThan(Lanes A, Lanes B) { return _mm256_cmpgt_epi16(B, A); }
inline Lanes unpackLo16(Lanes A, Lanes B) { return _mm256_unpacklo_epi16(A, B); }
inline Lanes unpackHi16(Lanes A, Lanes B) { return _mm256_unpackhi_epi16(A, B); }
inline Lanes unpackLo32(Lanes A, Lanes B) { return _mm256_unpacklo_epi32(A, B); }
inline Lanes unpackHi32(Lanes A, Lanes B) { return _mm256_unpackhi_epi32(A, B); }
inline Lanes unpackLo64(Lanes A, Lanes B) { return _mm256_unpacklo_epi64(A, B); }
inline Lanes unpackHi64(Lanes A, Lanes B) { return _mm256_unpackhi_epi64(A, B); }

#include "codec/mvenc/dct_lanes.inc"

// Row Y of block A in the low lane, of block B in the high one.
inline Lanes loadPair(const int16_t *A, const int16_t *B) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(A))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i *>(B)), 1);
}
inline void storePair(int16_t *A, int16_t *B, Lanes V) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(A), _mm256_castsi256_si128(V));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(B), _mm256_extracti128_si256(V, 1));
}

// Blocks at SrcA and SrcB, rows Pitch apart in both.
void forwardDctPair(const int16_t *SrcA, const int16_t *SrcB, int Pitch, int16_t *DstA, int16_t *DstB) {
  Lanes R[8];
  for (int Y = 0; Y < 8; ++Y)
    R[Y] = loadPair(SrcA + Y * Pitch, SrcB + Y * Pitch);
  forwardPass<true>(R, R);
  transpose8x8(R);
  forwardPass<false>(R, R);
  for (int U = 0; U < 8; ++U)
    storePair(DstA + 8 * U, DstB + 8 * U, R[U]);
}

void inverseDctPair(const int16_t *SrcA, const int16_t *SrcB, int16_t *DstA, int16_t *DstB, int Pitch) {
  Lanes R[8], Z[8];
  for (int U = 0; U < 8; ++U)
    R[U] = loadPair(SrcA + 8 * U, SrcB + 8 * U);
  inversePass<false>(R, Z);
  transpose8x8(Z);
  inversePass<true>(Z, R);
  const Lanes Lo = splat(-256), Hi = splat(255);
  for (int Y = 0; Y < 8; ++Y)
    storePair(DstA + Y * Pitch, DstB + Y * Pitch,
              _mm256_min_epi16(_mm256_max_epi16(_mm256_srai_epi16(R[Y], 6), Lo), Hi));
}

}  // namespace

void forwardDctFastAvx2(Gv &G, const int16_t *Src, int16_t *Dst, uint8_t DctType) {
  setDctAddressing(G, DctType);
  for (int K = 0; K < 4; K += 2) {
    const int16_t *A = Src + (K / 2) * G.DctLowerOffset;
    forwardDctPair(A, A + 8, G.DctRowPitch, Dst + 64 * K, Dst + 64 * (K + 1));
  }
  forwardDctPair(Src + 256, Src + 320, 8, Dst + 256, Dst + 320);
}

void inverseDctFastAvx2(Gv &G, const int16_t *Src, int16_t *Dst) {
  for (int K = 0; K < 4; K += 2) {
    int16_t *A = Dst + (K / 2) * G.DctLowerOffset;
    inverseDctPair(Src + 64 * K, Src + 64 * (K + 1), A, A + 8, G.DctRowPitch);
  }
  inverseDctPair(Src + 256, Src + 320, Dst + 256, Dst + 320, 8);
}

}  // namespace mvenc

// SSE2 twins of the fast-class transforms: one block at a time, the passes
// of dct_lanes.inc on 128-bit registers.
#include <emmintrin.h>

#include "codec/mvenc/context.h"
#include "codec/mvenc/dct.h"

namespace mvenc {

namespace {

using Lanes = __m128i;
inline Lanes add(Lanes A, Lanes B) { return _mm_add_epi16(A, B); }
inline Lanes sub(Lanes A, Lanes B) { return _mm_sub_epi16(A, B); }
inline Lanes mulhi(Lanes A, Lanes K) { return _mm_mulhi_epi16(A, K); }
inline Lanes sar1(Lanes A) { return _mm_srai_epi16(A, 1); }
inline Lanes shl1(Lanes A) { return _mm_slli_epi16(A, 1); }
inline Lanes splat(int16_t V) { return _mm_set1_epi16(V); }
inline Lanes zero() { return _mm_setzero_si128(); }
inline Lanes addSat(Lanes A, Lanes B) { return _mm_adds_epi16(A, B); }
inline Lanes lessThan(Lanes A, Lanes B) { return _mm_cmplt_epi16(A, B); }
inline Lanes unpackLo16(Lanes A, Lanes B) { return _mm_unpacklo_epi16(A, B); }
inline Lanes unpackHi16(Lanes A, Lanes B) { return _mm_unpackhi_epi16(A, B); }
inline Lanes unpackLo32(Lanes A, Lanes B) { return _mm_unpacklo_epi32(A, B); }
inline Lanes unpackHi32(Lanes A, Lanes B) { return _mm_unpackhi_epi32(A, B); }
inline Lanes unpackLo64(Lanes A, Lanes B) { return _mm_unpacklo_epi64(A, B); }
inline Lanes unpackHi64(Lanes A, Lanes B) { return _mm_unpackhi_epi64(A, B); }

#include "codec/mvenc/dct_lanes.inc"

inline __m128i load(const int16_t *P) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(P)); }
inline void store(int16_t *P, __m128i V) { _mm_storeu_si128(reinterpret_cast<__m128i *>(P), V); }

}  // namespace

void forwardDctBlockFastSse2(const int16_t *Src, int Pitch, int16_t Dst[64]) {
  // The first pass runs down the columns: row y of the block is lane vector
  // X[y]. Its outputs, transposed, are the inputs of the second pass, whose
  // outputs are the rows of the transposed coefficient block.
  __m128i R[8];
  for (int Y = 0; Y < 8; ++Y)
    R[Y] = load(Src + Y * Pitch);
  forwardPass<true>(R, R);
  transpose8x8(R);
  forwardPass<false>(R, R);
  for (int U = 0; U < 8; ++U)
    store(Dst + 8 * U, R[U]);
}

void inverseDctBlockFastSse2(const int16_t Src[64], int16_t *Dst, int Pitch) {
  __m128i R[8], Z[8];
  for (int U = 0; U < 8; ++U)
    R[U] = load(Src + 8 * U);
  inversePass<false>(R, Z);
  transpose8x8(Z);
  inversePass<true>(Z, R);
  const __m128i Lo = splat(-256), Hi = splat(255);
  for (int Y = 0; Y < 8; ++Y)
    store(Dst + Y * Pitch, _mm_min_epi16(_mm_max_epi16(_mm_srai_epi16(R[Y], 6), Lo), Hi));
}

void forwardDctFastSse2(Gv &G, const int16_t *Src, int16_t *Dst, uint8_t DctType) {
  setDctAddressing(G, DctType);
  for (int K = 0; K < 4; ++K)
    forwardDctBlockFastSse2(Src + (K % 2) * 8 + (K / 2) * G.DctLowerOffset, G.DctRowPitch, Dst + 64 * K);
  forwardDctBlockFastSse2(Src + 256, 8, Dst + 256);
  forwardDctBlockFastSse2(Src + 320, 8, Dst + 320);
}

void inverseDctFastSse2(Gv &G, const int16_t *Src, int16_t *Dst) {
  for (int K = 0; K < 4; ++K)
    inverseDctBlockFastSse2(Src + 64 * K, Dst + (K % 2) * 8 + (K / 2) * G.DctLowerOffset, G.DctRowPitch);
  inverseDctBlockFastSse2(Src + 256, Dst + 256, 8);
  inverseDctBlockFastSse2(Src + 320, Dst + 320, 8);
}

}  // namespace mvenc

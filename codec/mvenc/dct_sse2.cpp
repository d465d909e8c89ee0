// SSE2 twins of the fast-class transforms. Each pass of the plain code works
// on eight values that wrap at 16 bits; here one pass handles eight columns
// (or rows) at once, one lane each, with the same wrapping adds, arithmetic
// shifts and upper-half products, so the results are identical.
#include <emmintrin.h>

#include "codec/common/transpose_sse2.h"
#include "codec/mvenc/context.h"
#include "codec/mvenc/dct.h"

namespace mvenc {

namespace {

inline __m128i add(__m128i A, __m128i B) { return _mm_add_epi16(A, B); }
inline __m128i sub(__m128i A, __m128i B) { return _mm_sub_epi16(A, B); }
inline __m128i mulhi(__m128i A, __m128i K) { return _mm_mulhi_epi16(A, K); }
inline __m128i sar1(__m128i A) { return _mm_srai_epi16(A, 1); }
inline __m128i splat(int16_t V) { return _mm_set1_epi16(V); }

// forwardPass of dct.cpp, eight lanes at a time; Y may alias X.
template <bool First>
inline void forwardPass(const __m128i X[8], __m128i Y[8]) {
  const FastDctConstants &K = DctFast;
  const __m128i One = splat(1);
  auto Twice = [](__m128i V) { return First ? _mm_slli_epi16(V, 1) : V; };
  __m128i S07 = Twice(add(X[0], X[7])), D07 = Twice(sub(X[0], X[7]));
  __m128i S16 = Twice(add(X[1], X[6])), D16 = Twice(sub(X[1], X[6]));
  __m128i S25 = Twice(add(X[2], X[5])), D25 = Twice(sub(X[2], X[5]));
  __m128i S34 = Twice(add(X[3], X[4])), D34 = Twice(sub(X[3], X[4]));
  __m128i A0 = add(S07, S34), A1 = Twice(sub(S07, S34));
  __m128i A2 = add(S16, S25), A3 = Twice(sub(S16, S25));
  __m128i E = sub(D16, D25), F = add(D16, D25), B1, B2;
  const __m128i T2 = splat(K.T2);
  Y[0] = add(A0, A2);
  Y[4] = sub(A0, A2);
  if (First) {
    const __m128i R2 = splat(K.R2);
    Y[2] = sar1(add(add(mulhi(A3, T2), A1), One));
    Y[6] = sar1(add(sub(mulhi(A1, T2), A3), One));
    B1 = sar1(add(add(E, One), mulhi(E, R2)));
    B2 = sar1(add(add(F, One), mulhi(F, R2)));
  } else {
    const __m128i C4 = splat(K.C4);
    Y[2] = add(A1, mulhi(A3, T2));
    Y[6] = sub(mulhi(A1, T2), A3);
    B1 = add(E, mulhi(E, C4));
    B2 = add(F, mulhi(F, C4));
  }
  const __m128i T1 = splat(K.T1), T3 = splat(K.T3);
  __m128i C1 = add(D34, B1), C2 = sub(D34, B1), C3 = sub(D07, B2), Cx = add(D07, B2);
  Y[1] = add(Cx, mulhi(C1, T1));
  Y[7] = sub(mulhi(Cx, T1), C1);
  Y[3] = sub(sub(C3, C2), mulhi(C2, T3));
  Y[5] = add(add(C3, C2), mulhi(C3, T3));
}

// inversePass of dct.cpp, eight lanes at a time.
template <bool Second>
inline void inversePass(const __m128i X[8], __m128i Z[8]) {
  const FastDctConstants &K = DctFast;
  const __m128i One = splat(1);
  const __m128i K1 = splat(K.K1), K2 = splat(K.K2), K3 = splat(K.K3), R2 = splat(K.R2);
  __m128i P17 = add(X[1], sar1(add(mulhi(X[7], K1), One)));
  __m128i Q17 = sub(sar1(add(mulhi(X[1], K1), One)), X[7]);
  __m128i P35 = add(X[3], sar1(add(add(X[5], mulhi(X[5], K3)), One)));
  __m128i Q35 = sub(X[5], sar1(add(add(X[3], mulhi(X[3], K3)), One)));
  __m128i B0 = add(P17, P35), B3 = add(Q17, Q35);
  __m128i Dp = sub(P17, P35), Dq = sub(Q17, Q35);
  __m128i Gd = sub(Dp, Dq), Hd = add(Dp, Dq);
  __m128i B1 = sar1(add(add(Hd, mulhi(Hd, R2)), One));
  __m128i B2 = sar1(add(add(Gd, mulhi(Gd, R2)), One));
  __m128i R26 = add(X[2], sar1(add(add(X[6], mulhi(X[6], K2)), One)));
  __m128i S26 = sub(sar1(add(add(X[2], mulhi(X[2], K2)), One)), X[6]);
  __m128i S = add(X[0], X[4]), D = sub(X[0], X[4]);
  if (Second) {
    // Saturating + 32, then - 1 for negative values (adding the all-ones
    // mask of the sign with saturation).
    const __m128i Zero = _mm_setzero_si128(), Half = splat(32);
    S = _mm_adds_epi16(_mm_adds_epi16(S, Half), _mm_cmplt_epi16(S, Zero));
    D = _mm_adds_epi16(_mm_adds_epi16(D, Half), _mm_cmplt_epi16(D, Zero));
  }
  __m128i E0 = add(S, R26), E3 = sub(S, R26), E1 = add(D, S26), E2 = sub(D, S26);
  Z[0] = add(E0, B0);
  Z[1] = add(E1, B1);
  Z[2] = add(E2, B2);
  Z[3] = add(E3, B3);
  Z[4] = sub(E3, B3);
  Z[5] = sub(E2, B2);
  Z[6] = sub(E1, B1);
  Z[7] = sub(E0, B0);
}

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
  sse2::transpose8x8Epi16(R);
  forwardPass<false>(R, R);
  for (int U = 0; U < 8; ++U)
    store(Dst + 8 * U, R[U]);
}

void inverseDctBlockFastSse2(const int16_t Src[64], int16_t *Dst, int Pitch) {
  __m128i R[8], Z[8];
  for (int U = 0; U < 8; ++U)
    R[U] = load(Src + 8 * U);
  inversePass<false>(R, Z);
  sse2::transpose8x8Epi16(Z);
  inversePass<true>(Z, R);
  const __m128i Lo = splat(-256), Hi = splat(255);
  for (int Y = 0; Y < 8; ++Y)
    store(Dst + Y * Pitch, _mm_min_epi16(_mm_max_epi16(_mm_srai_epi16(R[Y], 6), Lo), Hi));
}

void forwardDctFastSse2(Gv &G, const int16_t *Src, int16_t *Dst, uint8_t DctType) {
  G.DctLowerOffset = DctType ? 16 : 128;
  G.DctRowPitch = DctType ? 32 : 16;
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

// SSE2 twins of the fast-class quantisers and inverse quantisers: eight
// coefficients per step with the same 16-bit reciprocals, upper-half
// products and wrapping arithmetic as the plain forms in quant.cpp.
#include <emmintrin.h>

#include "codec/mvenc/context.h"
#include "codec/mvenc/quant.h"

namespace mvenc {

namespace {

inline __m128i load(const int16_t *P) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(P)); }
inline void store(int16_t *P, __m128i V) { _mm_storeu_si128(reinterpret_cast<__m128i *>(P), V); }

const int16_t *tableOf(const std::vector<int16_t> &T, int Set) { return T.data() + 64 * Set; }

// |x| with 16-bit wrap (-32768 stays -32768), as abs16 of the plain form.
inline __m128i abs16(__m128i X, __m128i Sign) { return _mm_sub_epi16(_mm_xor_si128(X, Sign), Sign); }

// The level limit is symmetric, so limiting before giving the level the
// coefficient's sign equals the plain form's limiting after it.
inline __m128i signedLevel(__m128i Level, __m128i Sign, __m128i Max) {
  __m128i C = _mm_min_epi16(_mm_max_epi16(Level, _mm_sub_epi16(_mm_setzero_si128(), Max)), Max);
  return _mm_sub_epi16(_mm_xor_si128(C, Sign), Sign);
}

}  // namespace

void quantIntraFastSse2(Gv &G, int16_t *Blocks, int, int Code, const int32_t *P) {
  int Precision = P[kPwDcPrecision];
  if (Precision < 0 || Precision > 3)
    raiseError(MVENC_E_DC_PRECISION);
  const int S = 3 - Precision;
  const __m128i Max = _mm_set1_epi16(G.mpeg1() ? 255 : 2047);
  const __m128i R = _mm_set1_epi16(G.ScaleReciprocal[Code]), One = _mm_set1_epi16(1);
  for (int B = 0; B < 6; ++B) {
    int16_t *Blk = Blocks + 64 * B;
    const int16_t *T = tableOf(B < 4 ? G.YIqI : G.CIqI, P[B < 4 ? kPwMatrixSet : kPwMatrixSet + 2]);
    const int Dc = int16_t(uint16_t(Blk[0] + 8)) >> 4;
    for (int I = 0; I < 64; I += 8) {
      __m128i X = load(Blk + I);
      __m128i M = _mm_slli_epi16(_mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(load(T + I), R), One), 1), 1);
      __m128i Sign = _mm_srai_epi16(X, 15);
      __m128i Level = _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(abs16(X, Sign), M), One), 1);
      store(Blk + I, signedLevel(Level, Sign, Max));
    }
    Blk[0] = S ? int16_t(uint16_t(uint16_t(Dc + (1 << (S - 1))) >> S)) : int16_t(Dc);
  }
}

int quantNonIntraFastSse2(Gv &G, int16_t *Blocks, int, int Code, const int32_t *P) {
  const __m128i Max = _mm_set1_epi16(G.mpeg1() ? 255 : 2047);
  const __m128i R = _mm_set1_epi16(G.ScaleReciprocal[Code]), One = _mm_set1_epi16(1);
  int Cbp = 0;
  for (int B = 0; B < 6; ++B) {
    int16_t *Blk = Blocks + 64 * B;
    const int16_t *T = tableOf(B < 4 ? G.YNiqI : G.CNiqI, P[B < 4 ? kPwMatrixSet + 1 : kPwMatrixSet + 3]);
    __m128i Any = _mm_setzero_si128();
    for (int I = 0; I < 64; I += 8) {
      __m128i X = load(Blk + I);
      __m128i M = _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(load(T + I), R), One), 1);
      __m128i Sign = _mm_srai_epi16(X, 15);
      __m128i Level = signedLevel(_mm_mulhi_epi16(abs16(X, Sign), M), Sign, Max);
      store(Blk + I, Level);
      Any = _mm_or_si128(Any, Level);
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(Any, _mm_setzero_si128())) != 0xFFFF)
      Cbp |= 32 >> B;
  }
  return Cbp;
}

void inverseQuantIntraFastSse2(Gv &G, int16_t *Blocks, int Scale, const int32_t *P) {
  const int Shift = 6 - P[kPwDcPrecision];
  const int16_t *II = tableOf(G.YIqII, P[kPwMatrixSet]);
  const __m128i Q = _mm_set1_epi16(int16_t(Scale));
  __m128i M[8];
  for (int I = 0; I < 8; ++I)
    M[I] = _mm_mullo_epi16(load(II + 8 * I), Q);
  for (int B = 0; B < 6; ++B) {
    int16_t *Blk = Blocks + 64 * B;
    const int16_t Dc = int16_t(uint16_t(uint16_t(Blk[0]) << Shift));
    for (int I = 0; I < 8; ++I)
      store(Blk + 8 * I, _mm_mullo_epi16(load(Blk + 8 * I), M[I]));
    Blk[0] = Dc;
  }
}

void inverseQuantNonIntraFastSse2(Gv &G, int16_t *Blocks, int Scale, const int32_t *P) {
  const int16_t *II = tableOf(G.YNiqII, P[kPwMatrixSet + 1]);
  const __m128i Q = _mm_set1_epi16(int16_t(Scale)), Zero = _mm_setzero_si128();
  __m128i M[8];
  for (int I = 0; I < 8; ++I)
    M[I] = _mm_mullo_epi16(load(II + 8 * I), Q);
  for (int B = 0; B < 6; ++B) {
    int16_t *Blk = Blocks + 64 * B;
    for (int I = 0; I < 8; ++I) {
      __m128i L = load(Blk + 8 * I);
      __m128i Sign = _mm_srai_epi16(L, 15);
      __m128i Prod = _mm_mullo_epi16(L, M[I]);
      // (2 level + sign) m / 2: the product plus half of m toward the
      // level's sign, rounded toward minus infinity; a zero product stays 0.
      __m128i Half = _mm_srai_epi16(_mm_sub_epi16(_mm_xor_si128(M[I], Sign), Sign), 1);
      __m128i V = _mm_andnot_si128(_mm_cmpeq_epi16(Prod, Zero), _mm_add_epi16(Prod, Half));
      store(Blk + 8 * I, V);
    }
  }
}

uint64_t nonzeroMaskSse2(const int16_t Block[64]) {
  // Packing to bytes saturates, which keeps every non-zero value non-zero.
  const __m128i Zero = _mm_setzero_si128();
  uint64_t Mask = 0;
  for (int I = 0; I < 64; I += 16) {
    __m128i Bytes = _mm_packs_epi16(load(Block + I), load(Block + I + 8));
    uint32_t Zeros = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(Bytes, Zero)));
    Mask |= uint64_t(~Zeros & 0xFFFF) << I;
  }
  return Mask;
}

uint64_t scanMaskSse2(const int16_t Block[64], bool Alternate) {
  return scanOrderOf(nonzeroMaskSse2(Block), Alternate);
}

}  // namespace mvenc

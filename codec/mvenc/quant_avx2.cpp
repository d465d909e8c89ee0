// AVX2 twins of the fast-class quantisers: sixteen coefficients per step
// with the SSE2 twins' 16-bit reciprocals, upper-half products and wrapping
// arithmetic (quant_sse2.cpp), so every level is the plain form's.
#include <immintrin.h>

#include "codec/mvenc/context.h"
#include "codec/mvenc/dct.h"
#include "codec/mvenc/quant.h"

namespace mvenc {

namespace {

inline __m256i load(const int16_t *P) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(P)); }
inline void store(int16_t *P, __m256i V) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(P), V); }

const int16_t *tableOf(const std::vector<int16_t> &T, int Set) { return T.data() + 64 * Set; }

// |x| with 16-bit wrap (-32768 stays -32768).
inline __m256i abs16(__m256i X, __m256i Sign) { return _mm256_sub_epi16(_mm256_xor_si256(X, Sign), Sign); }

// The level limit is symmetric, so limiting before giving the level the
// coefficient's sign equals the plain form's limiting after it.
inline __m256i signedLevel(__m256i Level, __m256i Sign, __m256i Max) {
  __m256i C = _mm256_min_epi16(_mm256_max_epi16(Level, _mm256_sub_epi16(_mm256_setzero_si256(), Max)), Max);
  return _mm256_sub_epi16(_mm256_xor_si256(C, Sign), Sign);
}

}  // namespace

void quantIntraFastAvx2(Gv &G, int16_t *Blocks, int, int Code, const int32_t *P) {
  int Precision = P[kPwDcPrecision];
  if (Precision < 0 || Precision > 3)
    raiseError(MVENC_E_DC_PRECISION);
  const int S = 3 - Precision;
  const __m256i Max = _mm256_set1_epi16(G.mpeg1() ? 255 : 2047);
  const __m256i R = _mm256_set1_epi16(G.ScaleReciprocal[Code]), One = _mm256_set1_epi16(1);
  for (int B = 0; B < 6; ++B) {
    int16_t *Blk = Blocks + 64 * B;
    const int16_t *T = tableOf(B < 4 ? G.YIqI : G.CIqI, P[B < 4 ? kPwMatrixSet : kPwMatrixSet + 2]);
    const int Dc = int16_t(uint16_t(Blk[0] + 8)) >> 4;
    for (int I = 0; I < 64; I += 16) {
      __m256i X = load(Blk + I);
      __m256i M = _mm256_slli_epi16(
          _mm256_srai_epi16(_mm256_add_epi16(_mm256_mulhi_epi16(load(T + I), R), One), 1), 1);
      __m256i Sign = _mm256_srai_epi16(X, 15);
      __m256i Level = _mm256_srai_epi16(_mm256_add_epi16(_mm256_mulhi_epi16(abs16(X, Sign), M), One), 1);
      store(Blk + I, signedLevel(Level, Sign, Max));
    }
    Blk[0] = S ? int16_t(uint16_t(uint16_t(Dc + (1 << (S - 1))) >> S)) : int16_t(Dc);
  }
}

uint64_t scanMaskAvx2(const int16_t Block[64], bool Alternate) {
  // The levels as bytes in storage order, 32 to a register (packing
  // saturates, which keeps every non-zero level non-zero; it interleaves
  // the lanes, which the 64-bit permutation undoes).
  auto bytesOf = [](const int16_t *L) {
    return _mm256_permute4x64_epi64(_mm256_packs_epi16(load(L), load(L + 16)), 0xD8);
  };
  const __m256i Low = bytesOf(Block), High = bytesOf(Block + 32);
  // Each storage quarter in both lanes, so an in-lane byte shuffle can move
  // its values to any scan position.
  const __m256i Quarter[4] = {_mm256_permute2x128_si256(Low, Low, 0x00), _mm256_permute2x128_si256(Low, Low, 0x11),
                              _mm256_permute2x128_si256(High, High, 0x00),
                              _mm256_permute2x128_si256(High, High, 0x11)};
  uint64_t Mask = 0;
  for (int Half = 0; Half < 2; ++Half) {
    const uint8_t(*Shuffle)[32] = ScanShuffle[Alternate][Half];
    __m256i Scanned = _mm256_setzero_si256();
    for (int Q = 0; Q < 4; ++Q)
      Scanned = _mm256_or_si256(
          Scanned, _mm256_shuffle_epi8(Quarter[Q], _mm256_loadu_si256(reinterpret_cast<const __m256i *>(Shuffle[Q]))));
    const uint32_t Zeros = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(Scanned, _mm256_setzero_si256())));
    Mask |= uint64_t(~Zeros) << (32 * Half);
  }
  return Mask;
}

int quantNonIntraFastAvx2(Gv &G, int16_t *Blocks, int, int Code, const int32_t *P) {
  const __m256i Max = _mm256_set1_epi16(G.mpeg1() ? 255 : 2047);
  const __m256i R = _mm256_set1_epi16(G.ScaleReciprocal[Code]), One = _mm256_set1_epi16(1);
  int Cbp = 0;
  for (int B = 0; B < 6; ++B) {
    int16_t *Blk = Blocks + 64 * B;
    const int16_t *T = tableOf(B < 4 ? G.YNiqI : G.CNiqI, P[B < 4 ? kPwMatrixSet + 1 : kPwMatrixSet + 3]);
    __m256i Any = _mm256_setzero_si256();
    for (int I = 0; I < 64; I += 16) {
      __m256i X = load(Blk + I);
      __m256i M = _mm256_srai_epi16(_mm256_add_epi16(_mm256_mulhi_epi16(load(T + I), R), One), 1);
      __m256i Sign = _mm256_srai_epi16(X, 15);
      __m256i Level = signedLevel(_mm256_mulhi_epi16(abs16(X, Sign), M), Sign, Max);
      store(Blk + I, Level);
      Any = _mm256_or_si256(Any, Level);
    }
    if (!_mm256_testz_si256(Any, Any))
      Cbp |= 32 >> B;
  }
  return Cbp;
}

}  // namespace mvenc

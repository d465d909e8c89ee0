// AVX2 twins of the block SADs: one VPSADBW covers two rows of 16 or four
// rows of 8. Rows left over go through the SSE2 form's steps, so every row
// count gives the plain sum.
#include <immintrin.h>

#include "codec/mvenc/me_kernels.h"

namespace mvenc {

namespace {

inline __m128i load8(const uint8_t *P) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(P)); }
inline __m128i load16(const uint8_t *P) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(P)); }

// The four 64-bit partial sums of a VPSADBW accumulator, added.
inline int32_t total(__m256i Acc) {
  const __m128i S = _mm_add_epi64(_mm256_castsi256_si128(Acc), _mm256_extracti128_si256(Acc, 1));
  return _mm_cvtsi128_si32(_mm_add_epi64(S, _mm_srli_si128(S, 8)));
}

}  // namespace

int32_t sad16Avx2(const uint8_t *A, const uint8_t *B, ptrdiff_t Stride, int Rows) {
  __m256i Acc = _mm256_setzero_si256();
  int R = 0;
  for (; R + 1 < Rows; R += 2, A += 2 * Stride, B += 2 * Stride) {
    const __m256i X = _mm256_inserti128_si256(_mm256_castsi128_si256(load16(A)), load16(A + Stride), 1);
    const __m256i Y = _mm256_inserti128_si256(_mm256_castsi128_si256(load16(B)), load16(B + Stride), 1);
    Acc = _mm256_add_epi64(Acc, _mm256_sad_epu8(X, Y));
  }
  if (R < Rows)
    Acc = _mm256_add_epi64(Acc, _mm256_castsi128_si256(_mm_sad_epu8(load16(A), load16(B))));
  return total(Acc);
}

int32_t sad8Avx2(const uint8_t *A, const uint8_t *B, ptrdiff_t Stride, int Rows) {
  __m256i Acc = _mm256_setzero_si256();
  auto four = [Stride](const uint8_t *P) {
    const __m128i Lo = _mm_unpacklo_epi64(load8(P), load8(P + Stride));
    const __m128i Hi = _mm_unpacklo_epi64(load8(P + 2 * Stride), load8(P + 3 * Stride));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Lo), Hi, 1);
  };
  int R = 0;
  for (; R + 3 < Rows; R += 4, A += 4 * Stride, B += 4 * Stride)
    Acc = _mm256_add_epi64(Acc, _mm256_sad_epu8(four(A), four(B)));
  // The upper 128 bits stay zero below: a 128-bit cast of the sum keeps them.
  __m128i Rest = _mm_setzero_si128();
  for (; R < Rows; ++R, A += Stride, B += Stride)
    Rest = _mm_add_epi64(Rest, _mm_sad_epu8(load8(A), load8(B)));
  return total(_mm256_add_epi64(Acc, _mm256_zextsi128_si256(Rest)));
}

// Two rows at once, one per lane. VMPSADBW gives the 4-sample SADs of one
// group of the current row at eight consecutive reference offsets; the two
// groups of an 8-sample row (reference offsets 0 and 4; the immediate holds
// one choice per lane) added give the 8-wide SADs, of which offsets 0, Step
// and 2 Step are kept. Sums stay below 16 bits (at most 16 rows x 8 x 255).
template <int Step>
static void sad8Triple(const uint8_t *Cur, const uint8_t *Ref, ptrdiff_t Stride, int Rows, int32_t Out[3]) {
  // Reference samples 0 to 7 + 2 Step of a row, and no more: two 8-byte loads.
  auto row = [](const uint8_t *P) {
    return _mm_unpacklo_epi64(load8(P), _mm_srli_epi64(load8(P + 2 * Step), 64 - 16 * Step));
  };
  __m256i Acc = _mm256_setzero_si256();
  int R = 0;
  for (; R + 1 < Rows; R += 2, Cur += 2 * Stride, Ref += 2 * Stride) {
    const __m256i A = _mm256_inserti128_si256(_mm256_castsi128_si256(row(Ref)), row(Ref + Stride), 1);
    const __m256i B = _mm256_inserti128_si256(_mm256_castsi128_si256(load8(Cur)), load8(Cur + Stride), 1);
    Acc = _mm256_add_epi16(Acc, _mm256_add_epi16(_mm256_mpsadbw_epu8(A, B, 0), _mm256_mpsadbw_epu8(A, B, 5 | 5 << 3)));
  }
  __m128i Sum = _mm_add_epi16(_mm256_castsi256_si128(Acc), _mm256_extracti128_si256(Acc, 1));
  if (R < Rows) {
    const __m128i A = row(Ref), B = load8(Cur);
    Sum = _mm_add_epi16(Sum, _mm_add_epi16(_mm_mpsadbw_epu8(A, B, 0), _mm_mpsadbw_epu8(A, B, 5)));
  }
  Out[0] = _mm_extract_epi16(Sum, 0);
  Out[1] = _mm_extract_epi16(Sum, Step);
  Out[2] = _mm_extract_epi16(Sum, 2 * Step);
}

void sad8TripleAvx2(const uint8_t *Cur, const uint8_t *Ref, ptrdiff_t Stride, int Rows, int Step, int32_t Out[3]) {
  if (Step == 1)
    sad8Triple<1>(Cur, Ref, Stride, Rows, Out);
  else
    sad8Triple<2>(Cur, Ref, Stride, Rows, Out);
}

// Five candidates two samples apart: VMPSADBW over a 16-sample reference
// row gives offsets 0 to 7, of which 0, 2, 4 and 6 are kept; offset 8 is a
// plain PSADBW of the row's last 8 samples, two rows per call.
void sad8FiveAvx2(const uint8_t *Cur, const uint8_t *Ref, ptrdiff_t Stride, int Rows, int32_t Out[5]) {
  __m256i Acc = _mm256_setzero_si256();
  __m128i Last = _mm_setzero_si128();
  int R = 0;
  for (; R + 1 < Rows; R += 2, Cur += 2 * Stride, Ref += 2 * Stride) {
    const __m128i C0 = load8(Cur), C1 = load8(Cur + Stride);
    const __m256i A = _mm256_inserti128_si256(_mm256_castsi128_si256(load16(Ref)), load16(Ref + Stride), 1);
    const __m256i C = _mm256_inserti128_si256(_mm256_castsi128_si256(C0), C1, 1);
    Acc = _mm256_add_epi16(Acc, _mm256_add_epi16(_mm256_mpsadbw_epu8(A, C, 0), _mm256_mpsadbw_epu8(A, C, 5 | 5 << 3)));
    Last = _mm_add_epi64(Last, _mm_sad_epu8(_mm_unpacklo_epi64(load8(Ref + 8), load8(Ref + Stride + 8)),
                                            _mm_unpacklo_epi64(C0, C1)));
  }
  __m128i Sum = _mm_add_epi16(_mm256_castsi256_si128(Acc), _mm256_extracti128_si256(Acc, 1));
  if (R < Rows) {
    const __m128i A = load16(Ref), C = load8(Cur);
    Sum = _mm_add_epi16(Sum, _mm_add_epi16(_mm_mpsadbw_epu8(A, C, 0), _mm_mpsadbw_epu8(A, C, 5)));
    Last = _mm_add_epi64(Last, _mm_sad_epu8(load8(Ref + 8), C));
  }
  Out[0] = _mm_extract_epi16(Sum, 0);
  Out[1] = _mm_extract_epi16(Sum, 2);
  Out[2] = _mm_extract_epi16(Sum, 4);
  Out[3] = _mm_extract_epi16(Sum, 6);
  Out[4] = _mm_cvtsi128_si32(_mm_add_epi64(Last, _mm_srli_si128(Last, 8)));
}

// The 3x3 neighbourhood in one pass, two current rows at a time as above.
// Current rows r and r + 1 meet reference rows r + Dy and r + 1 + Dy; the
// pair of reference rows of Dy = 2 is the pair of Dy = 0 for the next two
// current rows, so each reference row is loaded once.
void sad8NineAvx2(const uint8_t *Cur, const uint8_t *Ref, ptrdiff_t Stride, int Rows, int32_t Out[9]) {
  // Reference samples 0 to 9 of a row, and no more.
  auto row = [](const uint8_t *P) { return _mm_unpacklo_epi64(load8(P), _mm_srli_epi64(load8(P + 2), 48)); };
  auto pair = [](__m128i Lo, __m128i Hi) { return _mm256_inserti128_si256(_mm256_castsi128_si256(Lo), Hi, 1); };
  auto sad = [](__m256i A, __m256i B) {
    return _mm256_add_epi16(_mm256_mpsadbw_epu8(A, B, 0), _mm256_mpsadbw_epu8(A, B, 5 | 5 << 3));
  };
  __m256i Acc0 = _mm256_setzero_si256(), Acc1 = Acc0, Acc2 = Acc0;
  __m128i R0 = row(Ref), R1 = row(Ref + Stride);
  int R = 0;
  for (; R + 1 < Rows; R += 2, Cur += 2 * Stride, Ref += 2 * Stride) {
    const __m128i R2 = row(Ref + 2 * Stride), R3 = row(Ref + 3 * Stride);
    const __m256i C = pair(load8(Cur), load8(Cur + Stride));
    Acc0 = _mm256_add_epi16(Acc0, sad(pair(R0, R1), C));
    Acc1 = _mm256_add_epi16(Acc1, sad(pair(R1, R2), C));
    Acc2 = _mm256_add_epi16(Acc2, sad(pair(R2, R3), C));
    R0 = R2;
    R1 = R3;
  }
  __m128i Sum[3] = {_mm_add_epi16(_mm256_castsi256_si128(Acc0), _mm256_extracti128_si256(Acc0, 1)),
                    _mm_add_epi16(_mm256_castsi256_si128(Acc1), _mm256_extracti128_si256(Acc1, 1)),
                    _mm_add_epi16(_mm256_castsi256_si128(Acc2), _mm256_extracti128_si256(Acc2, 1))};
  if (R < Rows) {  // the last current row meets reference rows R to R + 2
    const __m128i C = load8(Cur), Ref2 = row(Ref + 2 * Stride);
    const __m128i Row[3] = {R0, R1, Ref2};
    for (int Dy = 0; Dy < 3; ++Dy)
      Sum[Dy] = _mm_add_epi16(Sum[Dy], _mm_add_epi16(_mm_mpsadbw_epu8(Row[Dy], C, 0), _mm_mpsadbw_epu8(Row[Dy], C, 5)));
  }
  for (int Dy = 0; Dy < 3; ++Dy) {
    Out[3 * Dy] = _mm_extract_epi16(Sum[Dy], 0);
    Out[3 * Dy + 1] = _mm_extract_epi16(Sum[Dy], 1);
    Out[3 * Dy + 2] = _mm_extract_epi16(Sum[Dy], 2);
  }
}

}  // namespace mvenc

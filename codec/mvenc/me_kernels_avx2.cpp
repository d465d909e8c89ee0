// Block SADs for processors with AVX2, in VEX-encoded 128-bit code: PSADBW
// on registers holding two 8-sample rows (or one row twice). Both wider forms
// ran slower on the processors we meet: 256-bit operations split into two
// halves there, and (V)MPSADBW costs several times a PSADBW while computing
// eight offsets of which these searches keep at most four. Every row count
// gives the plain sum; loads cover only the samples the candidate blocks
// cover.
#include <immintrin.h>

#include "codec/mvenc/me_kernels.h"

namespace mvenc {

namespace {

inline __m128i load8(const uint8_t *P) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(P)); }
inline __m128i load16(const uint8_t *P) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(P)); }
// Eight samples at Lo in the low half and eight at Hi in the high half.
inline __m128i pair(const uint8_t *Lo, const uint8_t *Hi) {
  return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(load8(Lo)), reinterpret_cast<const double *>(Hi)));
}
// Eight samples at P in both halves. Rows start at any byte, so the load is
// the unaligned 64-bit integer one, duplicated in the register: the double
// form (MOVDDUP from memory) is a plain double read to the compiler, which
// needs 8-byte alignment.
inline __m128i twice(const uint8_t *P) {
  const __m128i Row = load8(P);
  return _mm_unpacklo_epi64(Row, Row);
}
inline __m128i sad(__m128i A, __m128i B) { return _mm_sad_epu8(A, B); }

// Both 64-bit halves of a PSADBW accumulator, added (sums stay below 2^16).
inline int32_t total(__m128i Acc) { return _mm_cvtsi128_si32(_mm_add_epi64(Acc, _mm_unpackhi_epi64(Acc, Acc))); }
inline int32_t low(__m128i Acc) { return _mm_cvtsi128_si32(Acc); }
inline int32_t high(__m128i Acc) { return _mm_extract_epi32(Acc, 2); }

// Totals of four accumulators, stored as four 32-bit words.
inline void store4(int32_t *Out, __m128i A, __m128i B, __m128i C, __m128i D) {
  const __m128i Ab = _mm_add_epi64(A, _mm_slli_epi64(B, 32)), Cd = _mm_add_epi64(C, _mm_slli_epi64(D, 32));
  const __m128i Sum = _mm_add_epi32(_mm_unpacklo_epi64(Ab, Cd), _mm_unpackhi_epi64(Ab, Cd));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(Out), Sum);
}

template <int Rows> inline int32_t sad16Fixed(const uint8_t *A, const uint8_t *B, ptrdiff_t Stride) {
  __m128i Acc0 = _mm_setzero_si128(), Acc1 = Acc0;
  for (int R = 0; R < Rows; R += 2) {
    Acc0 = _mm_add_epi64(Acc0, sad(load16(A + R * Stride), load16(B + R * Stride)));
    Acc1 = _mm_add_epi64(Acc1, sad(load16(A + (R + 1) * Stride), load16(B + (R + 1) * Stride)));
  }
  return total(_mm_add_epi64(Acc0, Acc1));
}

template <int Rows> inline int32_t sad8Fixed(const uint8_t *A, const uint8_t *B, ptrdiff_t Stride) {
  __m128i Acc0 = _mm_setzero_si128(), Acc1 = Acc0;
  for (int R = 0; R < Rows; R += 4) {
    Acc0 = _mm_add_epi64(Acc0, sad(pair(A + R * Stride, A + (R + 1) * Stride),
                                   pair(B + R * Stride, B + (R + 1) * Stride)));
    Acc1 = _mm_add_epi64(Acc1, sad(pair(A + (R + 2) * Stride, A + (R + 3) * Stride),
                                   pair(B + (R + 2) * Stride, B + (R + 3) * Stride)));
  }
  return total(_mm_add_epi64(Acc0, Acc1));
}

}  // namespace

int32_t sad16Avx2(const uint8_t *A, const uint8_t *B, ptrdiff_t Stride, int Rows) {
  // Whole macroblocks and field blocks, the common cases, unrolled.
  if (Rows == 16)
    return sad16Fixed<16>(A, B, Stride);
  if (Rows == 8)
    return sad16Fixed<8>(A, B, Stride);
  __m128i Acc = _mm_setzero_si128();
  for (int R = 0; R < Rows; ++R, A += Stride, B += Stride)
    Acc = _mm_add_epi64(Acc, sad(load16(A), load16(B)));
  return total(Acc);
}

int32_t sad8Avx2(const uint8_t *A, const uint8_t *B, ptrdiff_t Stride, int Rows) {
  if (Rows == 16)
    return sad8Fixed<16>(A, B, Stride);
  if (Rows == 8)
    return sad8Fixed<8>(A, B, Stride);
  __m128i Acc = _mm_setzero_si128();
  int R = 0;
  for (; R + 1 < Rows; R += 2, A += 2 * Stride, B += 2 * Stride)
    Acc = _mm_add_epi64(Acc, sad(pair(A, A + Stride), pair(B, B + Stride)));
  if (R < Rows)
    Acc = _mm_add_epi64(Acc, sad(load8(A), load8(B)));
  return total(Acc);
}

// The current row twice against the candidates at 0 and Step in one
// register, and the one at 2 Step alone (the current row's sum in its high
// half is ignored).
template <int Step>
static void sad8Triple(const uint8_t *Cur, const uint8_t *Ref, ptrdiff_t Stride, int Rows, int32_t Out[3]) {
  __m128i Near = _mm_setzero_si128(), Far = Near;
  for (int R = 0; R < Rows; ++R, Cur += Stride, Ref += Stride) {
    const __m128i C = twice(Cur);
    Near = _mm_add_epi64(Near, sad(C, pair(Ref, Ref + Step)));
    Far = _mm_add_epi64(Far, sad(C, load8(Ref + 2 * Step)));
  }
  Out[0] = low(Near);
  Out[1] = high(Near);
  Out[2] = low(Far);
}

void sad8TripleAvx2(const uint8_t *Cur, const uint8_t *Ref, ptrdiff_t Stride, int Rows, int Step, int32_t Out[3]) {
  if (Step == 1)
    sad8Triple<1>(Cur, Ref, Stride, Rows, Out);
  else
    sad8Triple<2>(Cur, Ref, Stride, Rows, Out);
}

// Five candidates two samples apart over a 16-sample reference row: the
// row's two halves are the candidates at 0 and 8, one pair load gives 2
// and 4, one more load 6; each against the current row twice.
void sad8FiveAvx2(const uint8_t *Cur, const uint8_t *Ref, ptrdiff_t Stride, int Rows, int32_t Out[5]) {
  __m128i Ends = _mm_setzero_si128(), Inner = Ends, Six = Ends;
  for (int R = 0; R < Rows; ++R, Cur += Stride, Ref += Stride) {
    const __m128i C = twice(Cur);
    Ends = _mm_add_epi64(Ends, sad(C, load16(Ref)));
    Inner = _mm_add_epi64(Inner, sad(C, pair(Ref + 2, Ref + 4)));
    Six = _mm_add_epi64(Six, sad(C, load8(Ref + 6)));
  }
  Out[0] = low(Ends);
  Out[1] = low(Inner);
  Out[2] = high(Inner);
  Out[3] = low(Six);
  Out[4] = high(Ends);
}

// The 3x3 neighbourhood, two current rows at a time against pairs of
// reference rows for each column offset. Current rows r, r + 1 meet
// reference rows (r, r + 1), (r + 1, r + 2) and (r + 2, r + 3); the first
// and last pairs are loaded, the middle one is made of their halves, and the
// last is the first of the next step, so each reference row is loaded once
// per column offset. The three offsets advance together: that spills a few
// sums but keeps three independent chains in flight, which ran faster than
// one offset at a time and than a 256-bit form with two offsets a register.
namespace {

// One column offset of the neighbourhood: its sums for the three rows of
// candidates and the pair of reference rows the next step starts from.
struct NineColumn {
  __m128i Top, Up = _mm_setzero_si128(), Centre = Up, Down = Up;

  explicit NineColumn(__m128i First) : Top(First) {}

  // Current rows C (a pair) against the reference rows from Top down to the
  // pair at Next.
  inline __attribute__((always_inline)) void step(__m128i C, const uint8_t *Next, ptrdiff_t Stride) {
    const __m128i Bottom = pair(Next, Next + Stride);
    Up = _mm_add_epi64(Up, sad(C, Top));
    Centre = _mm_add_epi64(Centre, sad(C, _mm_alignr_epi8(Bottom, Top, 8)));
    Down = _mm_add_epi64(Down, sad(C, Bottom));
    Top = Bottom;
  }

  // A last single current row C against Top's two rows and the row at Last.
  inline __attribute__((always_inline)) void last(__m128i C, const uint8_t *Last) {
    Up = _mm_add_epi64(Up, sad(C, _mm_move_epi64(Top)));
    Centre = _mm_add_epi64(Centre, sad(C, _mm_srli_si128(Top, 8)));
    Down = _mm_add_epi64(Down, sad(C, load8(Last)));
  }
};

}  // namespace

void sad8NineAvx2(const uint8_t *Cur, const uint8_t *Ref, ptrdiff_t Stride, int Rows, int32_t Out[9]) {
  NineColumn L(pair(Ref, Ref + Stride)), M(pair(Ref + 1, Ref + Stride + 1)), R(pair(Ref + 2, Ref + Stride + 2));
  int Row = 0;
  for (; Row + 1 < Rows; Row += 2, Cur += 2 * Stride, Ref += 2 * Stride) {
    const __m128i C = pair(Cur, Cur + Stride);
    const uint8_t *Next = Ref + 2 * Stride;
    L.step(C, Next, Stride);
    M.step(C, Next + 1, Stride);
    R.step(C, Next + 2, Stride);
  }
  if (Row < Rows) {  // the last current row meets reference rows Row to Row + 2
    const __m128i C = load8(Cur);
    const uint8_t *Last = Ref + 2 * Stride;
    L.last(C, Last);
    M.last(C, Last + 1);
    R.last(C, Last + 2);
  }
  store4(Out, L.Up, M.Up, R.Up, L.Centre);
  store4(Out + 4, M.Centre, R.Centre, L.Down, M.Down);
  Out[8] = total(R.Down);
}

}  // namespace mvenc

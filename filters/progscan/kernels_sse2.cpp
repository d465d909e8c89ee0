// The SSE2 twins of the picture kernels. The de-interlacers work on 16-byte
// steps (8 pixels) with one 8-byte step (4 pixels) at the end of a line; the
// adaptive decision runs on 16-bit lanes with compare masks in place of the
// plain form's branches. The colour converters take 8 pixels per step, each
// product the high half of a 16 x 16 multiply, clipping by the saturating
// pack, and leave pixels past the last whole step to the plain form.
#include "filters/progscan/kernels.h"

#include <cstring>
#include <emmintrin.h>

#include "filters/progscan/kernel_tables.h"

namespace progscan {

static inline __m128i load8(const uint8_t *P) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(P)); }
static inline __m128i load16(const uint8_t *P) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(P)); }
static inline void store8(uint8_t *P, __m128i V) { _mm_storel_epi64(reinterpret_cast<__m128i *>(P), V); }
static inline void store16(uint8_t *P, __m128i V) { _mm_storeu_si128(reinterpret_cast<__m128i *>(P), V); }

void averageLineSse2(const uint8_t *Above, const uint8_t *, const uint8_t *Below, uint8_t *Out, int Bytes) {
  int I = 0;
  for (; I + 16 <= Bytes; I += 16)
    store16(Out + I, _mm_avg_epu8(load16(Above + I), load16(Below + I)));
  if (I < Bytes)  // Bytes is a multiple of 8
    store8(Out + I, _mm_avg_epu8(load8(Above + I), load8(Below + I)));
}

// Four pixels as 16-bit lanes (luma, chroma, luma, chroma, ...).
static inline __m128i adaptive4(__m128i A, __m128i E, __m128i B) {
  const __m128i Zero = _mm_setzero_si128();
  const __m128i D1 = _mm_sub_epi16(A, E), D2 = _mm_sub_epi16(E, B);
  const __m128i Comb = _mm_or_si128(_mm_and_si128(_mm_cmpgt_epi16(D1, Zero), _mm_cmplt_epi16(D2, Zero)),
                                    _mm_and_si128(_mm_cmplt_epi16(D1, Zero), _mm_cmpgt_epi16(D2, Zero)));
  const __m128i Abs1 = _mm_max_epi16(D1, _mm_sub_epi16(Zero, D1));
  const __m128i Abs2 = _mm_max_epi16(D2, _mm_sub_epi16(Zero, D2));
  const __m128i Smaller = _mm_min_epi16(Abs1, Abs2);
  const __m128i Sum = _mm_add_epi16(A, B);
  const __m128i Rounding = _mm_set1_epi16(kAdaptiveRounding);
  const __m128i LumaLanes = _mm_set1_epi32(0xFFFF);

  // The weakest rule first, so each stronger rule that also holds overwrites
  // it: the first rule in table order wins, as in the plain form.
  __m128i Result = E;
  for (int R = kAdaptiveRuleCount - 1; R >= 0; --R) {
    const AdaptiveRule &Rule = kAdaptiveRules[R];
    __m128i Take = _mm_and_si128(Comb, _mm_cmpgt_epi16(Smaller, _mm_set1_epi16(Rule.Threshold)));
    // Only the luma decides: copy each luma lane's decision onto its chroma.
    Take = _mm_and_si128(Take, LumaLanes);
    Take = _mm_or_si128(Take, _mm_slli_epi32(Take, 16));
    __m128i V = _mm_add_epi16(_mm_mullo_epi16(Sum, _mm_set1_epi16(Rule.Outer)),
                              _mm_mullo_epi16(E, _mm_set1_epi16(Rule.Self)));
    V = _mm_srli_epi16(_mm_add_epi16(V, Rounding), kAdaptiveShift);
    Result = _mm_or_si128(_mm_and_si128(Take, V), _mm_andnot_si128(Take, Result));
  }
  return Result;
}

void adaptiveLineSse2(const uint8_t *Above, const uint8_t *Self, const uint8_t *Below, uint8_t *Out, int Bytes) {
  const __m128i Zero = _mm_setzero_si128();
  int I = 0;
  for (; I + 16 <= Bytes; I += 16) {
    const __m128i A = load16(Above + I), E = load16(Self + I), B = load16(Below + I);
    const __m128i Lo = adaptive4(_mm_unpacklo_epi8(A, Zero), _mm_unpacklo_epi8(E, Zero), _mm_unpacklo_epi8(B, Zero));
    const __m128i Hi = adaptive4(_mm_unpackhi_epi8(A, Zero), _mm_unpackhi_epi8(E, Zero), _mm_unpackhi_epi8(B, Zero));
    store16(Out + I, _mm_packus_epi16(Lo, Hi));
  }
  if (I < Bytes) {
    const __m128i V = adaptive4(_mm_unpacklo_epi8(load8(Above + I), Zero), _mm_unpacklo_epi8(load8(Self + I), Zero),
                                _mm_unpacklo_epi8(load8(Below + I), Zero));
    store8(Out + I, _mm_packus_epi16(V, V));
  }
}

namespace {
struct Rgb16 {
  __m128i R, G, B;  // eight pixels, 16-bit lanes, not yet limited
};
}  // namespace

// Eight pixels from P. Next holds the four groups after P's first one: the
// line's following bytes, or for the line's last step P's own groups shifted
// down with the last one repeated (it has no group after it).
static inline Rgb16 eightPixels(const uint8_t *P, bool LastStep) {
  const ColourCoefficients &K = kBt601;
  const __m128i V = load16(P);
  const __m128i Next = LastStep ? _mm_shuffle_epi32(V, _MM_SHUFFLE(3, 3, 2, 1)) : load16(P + 4);
  const __m128i Low16 = _mm_set1_epi32(0xFFFF);
  const __m128i Y = _mm_and_si128(V, _mm_set1_epi16(0xFF));
  // 32-bit lanes U_j | V_j << 16, and the rounded means with the next group.
  const __m128i C = _mm_srli_epi16(V, 8);
  const __m128i Mean = _mm_avg_epu16(C, _mm_srli_epi16(Next, 8));
  // Pixel 2j takes its group's chroma, pixel 2j + 1 the mean.
  const __m128i U = _mm_or_si128(_mm_and_si128(C, Low16), _mm_slli_epi32(Mean, 16));
  const __m128i Vv = _mm_or_si128(_mm_srli_epi32(C, 16), _mm_andnot_si128(Low16, Mean));

  const __m128i Yt = _mm_mulhi_epi16(
      _mm_slli_epi16(_mm_max_epi16(_mm_sub_epi16(Y, _mm_set1_epi16(16)), _mm_setzero_si128()), 6),
      _mm_set1_epi16(K.Luma));
  const __m128i Cb = _mm_slli_epi16(_mm_sub_epi16(U, _mm_set1_epi16(128)), 6);
  const __m128i Cr = _mm_slli_epi16(_mm_sub_epi16(Vv, _mm_set1_epi16(128)), 6);
  const __m128i Base = _mm_add_epi16(Yt, _mm_set1_epi16(K.Rounding));
  Rgb16 Out;
  Out.R = _mm_srai_epi16(_mm_add_epi16(Base, _mm_mulhi_epi16(Cr, _mm_set1_epi16(K.CrToR))), 3);
  Out.G = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(Base, _mm_mulhi_epi16(Cb, _mm_set1_epi16(K.CbToG))),
                                       _mm_mulhi_epi16(Cr, _mm_set1_epi16(K.CrToG))),
                         3);
  Out.B = _mm_srai_epi16(_mm_add_epi16(Base, _mm_mulhi_epi16(Cb, _mm_set1_epi16(K.CbToB))), 3);
  return Out;
}

// Limits 16-bit lanes to 0..255, still as 16-bit lanes.
static inline __m128i limit(__m128i V) {
  return _mm_unpacklo_epi8(_mm_packus_epi16(V, V), _mm_setzero_si128());
}

// Runs Step on every whole group of 8 pixels from First, then the plain form
// on what is left of the line.
template <typename StepFn>
static void eachStep(const uint8_t *Src, uint8_t *Dst, int First, int Width, RgbLine Plain, StepFn Step) {
  int P = First;
  for (; P + 8 <= Width; P += 8)
    Step(eightPixels(Src + 2 * P, P + 8 == Width), Dst, P);
  if (P < Width)
    Plain(Src, Dst, P, Width);
}

void rgb24LineSse2(const uint8_t *Src, uint8_t *Dst, int First, int Width) {
  eachStep(Src, Dst, First, Width, rgb24LinePlain, [](const Rgb16 &C, uint8_t *Out, int P) {
    const __m128i Zero = _mm_setzero_si128();
    const __m128i Bg = _mm_unpacklo_epi8(_mm_packus_epi16(C.B, C.B), _mm_packus_epi16(C.G, C.G));
    const __m128i R0 = _mm_unpacklo_epi8(_mm_packus_epi16(C.R, C.R), Zero);
    alignas(16) uint32_t Pixels[8];  // B | G << 8 | R << 16
    _mm_store_si128(reinterpret_cast<__m128i *>(Pixels), _mm_unpacklo_epi16(Bg, R0));
    _mm_store_si128(reinterpret_cast<__m128i *>(Pixels + 4), _mm_unpackhi_epi16(Bg, R0));
    uint8_t *D = Out + 3 * P;
    // Four bytes at a time, each store's spare byte overwritten by the next
    // pixel; the last pixel stores three so nothing past it is touched.
    for (int I = 0; I < 7; ++I)
      std::memcpy(D + 3 * I, &Pixels[I], 4);
    std::memcpy(D + 21, &Pixels[7], 3);
  });
}

void rgb565LineSse2(const uint8_t *Src, uint8_t *Dst, int First, int Width) {
  eachStep(Src, Dst, First, Width, rgb565LinePlain, [](const Rgb16 &C, uint8_t *Out, int P) {
    const __m128i R = limit(C.R), G = limit(C.G), B = limit(C.B);
    const __m128i Word = _mm_or_si128(
        _mm_or_si128(_mm_slli_epi16(_mm_and_si128(R, _mm_set1_epi16(0xF8)), 8),
                     _mm_slli_epi16(_mm_and_si128(G, _mm_set1_epi16(0xFC)), 3)),
        _mm_srli_epi16(B, 3));
    store16(Out + 2 * P, Word);
  });
}

void rgb555LineSse2(const uint8_t *Src, uint8_t *Dst, int First, int Width) {
  eachStep(Src, Dst, First, Width, rgb555LinePlain, [](const Rgb16 &C, uint8_t *Out, int P) {
    const __m128i R = limit(C.R), G = limit(C.G), B = limit(C.B);
    const __m128i Word = _mm_or_si128(
        _mm_or_si128(_mm_slli_epi16(_mm_and_si128(R, _mm_set1_epi16(0xF8)), 7),
                     _mm_slli_epi16(_mm_and_si128(G, _mm_set1_epi16(0xF8)), 2)),
        _mm_srli_epi16(B, 3));
    store16(Out + 2 * P, Word);
  });
}

}  // namespace progscan

// SSE2 twins of the prediction, prediction-error, decision and
// reconstruction kernels of predict.cpp. Rows of 16 and 8 samples take the
// vector path; any other width falls back to the plain form, so the results
// are identical for every input.
#include <emmintrin.h>

#include <cstddef>

#include "codec/mvenc/predict.h"

namespace mvenc {

namespace {

// Any width other than 16 loads eight samples and leaves the upper half of the register zero, so
// callers must turn other widths away first.
inline __m128i loadRow(const uint8_t *P, int W) {
  return W == 16 ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(P))
                 : _mm_loadl_epi64(reinterpret_cast<const __m128i *>(P));
}
// For width 8 just eight bytes are written, so the samples to the right of the block in a plane
// stay untouched.
inline void storeRow(uint8_t *P, __m128i V, int W) {
  if (W == 16)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(P), V);
  else
    _mm_storel_epi64(reinterpret_cast<__m128i *>(P), V);
}
inline __m128i load16(const int16_t *P) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(P)); }
inline void store16(int16_t *P, __m128i V) { _mm_storeu_si128(reinterpret_cast<__m128i *>(P), V); }

// (a + b + c + d + 2) >> 2 of unsigned bytes, exactly, in 16-bit halves.
inline __m128i mean4(__m128i A, __m128i B, __m128i C, __m128i D) {
  // Chained byte averages would round more than once: 0, 0, 0, 1 would give 1, while (0 + 0 + 0 +
  // 1 + 2) >> 2 is 0. The sum reaches at most 4 * 255 + 2 = 1022, so 16-bit lanes hold it and the
  // final pack never saturates.
  const __m128i Z = _mm_setzero_si128(), Two = _mm_set1_epi16(2);
  __m128i Lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(A, Z), _mm_unpacklo_epi8(B, Z)),
                             _mm_add_epi16(_mm_unpacklo_epi8(C, Z), _mm_unpacklo_epi8(D, Z)));
  __m128i Hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(A, Z), _mm_unpackhi_epi8(B, Z)),
                             _mm_add_epi16(_mm_unpackhi_epi8(C, Z), _mm_unpackhi_epi8(D, Z)));
  return _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(Lo, Two), 2), _mm_srli_epi16(_mm_add_epi16(Hi, Two), 2));
}

}  // namespace

// XOR leaves nonzero bits where samples differ and OR gathers them, so a difference in any row
// survives to the next test. The tests stand after two luminance rows, after all of luminance and
// after chrominance, each sparing the reads that follow when it fails.
bool samplesEqualSse2(const MacroblockView &A, const MacroblockView &B) {
  const __m128i Zero = _mm_setzero_si128();
  // Each zero byte sets one of the 16 mask bits, so 0xFFFF means that no byte differs.
  auto none = [&Zero](__m128i Differs) { return _mm_movemask_epi8(_mm_cmpeq_epi8(Differs, Zero)) == 0xFFFF; };
  // Two rows a step, the pointers stepped: unrolled whole, the loops would
  // hold every row's address at once and spill them.
  const uint8_t *Ay = A.Samples[0], *By = B.Samples[0];
  const ptrdiff_t Pa = A.Pitch[0], Pb = B.Pitch[0];
  // The pointers are captured by reference, so each call reads at the rows where Ay and By stand
  // at that moment.
  auto twoRows = [&] {
    return _mm_or_si128(_mm_xor_si128(loadRow(Ay, 16), loadRow(By, 16)),
                        _mm_xor_si128(loadRow(Ay + Pa, 16), loadRow(By + Pb, 16)));
  };
  // Most predictions that differ do so in the first luminance rows already,
  // and the rest in luminance.
  __m128i Differs = twoRows();
  if (!none(Differs))
    return false;
#pragma GCC unroll 1
  // Rows 0 and 1 are already in Differs, so the pointers move before the read; the last pass reads
  // rows 14 and 15.
  for (int Y = 2; Y < 16; Y += 2) {
    Ay += 2 * Pa;
    By += 2 * Pb;
    Differs = _mm_or_si128(Differs, twoRows());
  }
  if (!none(Differs))
    return false;
  // Chrominance rows of 8, two to a register.
  for (int P = 1; P < 3; ++P) {
    const uint8_t *Ac = A.Samples[P], *Bc = B.Samples[P];
    const ptrdiff_t Qa = A.Pitch[P], Qb = B.Pitch[P];
#pragma GCC unroll 1
    for (int Y = 0; Y < 8; Y += 2, Ac += 2 * Qa, Bc += 2 * Qb)
      Differs = _mm_or_si128(Differs, _mm_xor_si128(_mm_unpacklo_epi64(loadRow(Ac, 8), loadRow(Ac + Qa, 8)),
                                                    _mm_unpacklo_epi64(loadRow(Bc, 8), loadRow(Bc + Qb, 8))));
  }
  // Differs was zero when luminance ended, so this result depends on chrominance alone.
  return none(Differs);
}

// One width and one half-sample case per loop, so no row tests either.
template <int W, bool Hx, bool Hy>
static void predictRows(const uint8_t *Src, ptrdiff_t Line, int H, uint8_t *Out, int OutPitch) {
  // Hx needs one sample to the right of the block and Hy one row below it: a 16x16 block with both
  // reads 17x17 reference samples, which must be readable.
  for (int Y = 0; Y < H; ++Y, Src += Line, Out += OutPitch) {
    const __m128i A = loadRow(Src, W);
    __m128i V;
    if constexpr (!Hx && !Hy)
      V = A;
    else if constexpr (Hx && !Hy)
      V = _mm_avg_epu8(A, loadRow(Src + 1, W));
    else if constexpr (!Hx)
      V = _mm_avg_epu8(A, loadRow(Src + Line, W));
    else
      V = mean4(A, loadRow(Src + 1, W), loadRow(Src + Line, W), loadRow(Src + Line + 1, W));
    storeRow(Out, V, W);
  }
}

// Turns the run-time half-sample flags into template arguments once per block, which keeps the
// choice out of the row loop.
template <int W>
static void predictRowsOf(const uint8_t *Src, ptrdiff_t Line, int Hx, int Hy, int H, uint8_t *Out, int OutPitch) {
  if (Hy)
    (Hx ? predictRows<W, true, true> : predictRows<W, false, true>)(Src, Line, H, Out, OutPitch);
  else
    (Hx ? predictRows<W, true, false> : predictRows<W, false, false>)(Src, Line, H, Out, OutPitch);
}

void predictBlockSse2(const uint8_t *Ref, int Stride, int LineStep, int Mx, int My, int W, int H, uint8_t *Out,
                      int OutPitch) {
  if (W != 16 && W != 8) {
    predictBlock(Ref, Stride, LineStep, Mx, My, W, H, Out, OutPitch);
    return;
  }
  // The shift rounds down and the mask gives the matching half: Mx = -3 becomes Ix = -2 and Hx =
  // 1, that is -2 + 0.5 = -1.5 samples.
  const int Ix = Mx >> 1, Hx = Mx & 1, Iy = My >> 1, Hy = My & 1;
  // The vertical vector and the lower neighbour both move in units of Line, so with a LineStep of
  // 2 the prediction stays within one field.
  const ptrdiff_t Line = ptrdiff_t(Stride) * LineStep;
  const uint8_t *Src = Ref + Iy * Line + Ix;
  (W == 16 ? predictRowsOf<16> : predictRowsOf<8>)(Src, Line, Hx, Hy, H, Out, OutPitch);
}

void averageBlocksSse2(uint8_t *A, const uint8_t *B, int W, int H, int Pitch) {
  if (W != 16 && W != 8) {
    averageBlocks(A, B, W, H, Pitch);
    return;
  }
  // The mean replaces A in place. The byte average rounds halves up, so 3 and 4 give 4.
  for (int Y = 0; Y < H; ++Y)
    storeRow(A + Y * Pitch, _mm_avg_epu8(loadRow(A + Y * Pitch, W), loadRow(B + Y * Pitch, W)), W);
}

void predictionErrorSse2(const uint8_t *Src, int Stride, const uint8_t *Pred, int PredPitch, int W, int H,
                         int16_t *Diff, int16_t *PredOut) {
  if (W != 16 && W != 8) {
    predictionError(Src, Stride, Pred, PredPitch, W, H, Diff, PredOut);
    return;
  }
  const __m128i Z = _mm_setzero_si128();
  // Diff rows are packed W values apart whatever the source pitch. Pred and PredOut step at the
  // end of the body, which intra blocks never reach, so a null Pred is not advanced.
  for (int Y = 0; Y < H; ++Y, Src += Stride, Diff += W) {
    __m128i S = loadRow(Src, W);
    // Zero-extends the samples to 16 bits; for width 8 the high half holds nothing of the block
    // and is not stored.
    __m128i SLo = _mm_unpacklo_epi8(S, Z), SHi = _mm_unpackhi_epi8(S, Z);
    if (!Pred) {
      store16(Diff, SLo);
      if (W == 16)
        store16(Diff + 8, SHi);
      continue;
    }
    __m128i P = loadRow(Pred, W);
    __m128i PLo = _mm_unpacklo_epi8(P, Z), PHi = _mm_unpackhi_epi8(P, Z);
    // The difference of two samples lies in -255..255, so the 16-bit subtraction cannot wrap.
    store16(Diff, _mm_sub_epi16(SLo, PLo));
    store16(PredOut, PLo);
    if (W == 16) {
      store16(Diff + 8, _mm_sub_epi16(SHi, PHi));
      store16(PredOut + 8, PHi);
    }
    Pred += PredPitch;
    PredOut += W;
  }
}

bool macroblockErrorSse2(const MacroblockView &Src, const MacroblockView &Pred, int16_t Diff[384],
                         int16_t PredOut[384]) {
  // This must come before the first store, since a false return promises that Diff and PredOut are
  // unwritten.
  if (samplesEqualSse2(Src, Pred))
    return false;
  predictionErrorSse2(Src.Samples[0], Src.Pitch[0], Pred.Samples[0], Pred.Pitch[0], 16, 16, Diff, PredOut);
  predictionErrorSse2(Src.Samples[1], Src.Pitch[1], Pred.Samples[1], Pred.Pitch[1], 8, 8, Diff + 256, PredOut + 256);
  predictionErrorSse2(Src.Samples[2], Src.Pitch[2], Pred.Samples[2], Pred.Pitch[2], 8, 8, Diff + 320, PredOut + 320);
  return true;
}

int sumAbsLumaErrorSse2(const int16_t *Diff) {
  __m128i Sum = _mm_setzero_si128();
  for (int I = 0; I < 256; I += 8) {
    // S is 0 or -1 by sign, and (V ^ S) - S is the absolute value: -5 becomes 4, then 4 + 1 = 5.
    // -32768 stays as it is.
    __m128i V = load16(Diff + I), S = _mm_srai_epi16(V, 15);
    Sum = _mm_add_epi16(Sum, _mm_sub_epi16(_mm_xor_si128(V, S), S));
  }
  // The lanes wrap at 16 bits as the plain sum does; so does their total.
  Sum = _mm_add_epi16(Sum, _mm_srli_si128(Sum, 8));
  Sum = _mm_add_epi16(Sum, _mm_srli_si128(Sum, 4));
  Sum = _mm_add_epi16(Sum, _mm_srli_si128(Sum, 2));
  // The low lane now holds the sum of all eight. It is sign-extended, so a large total can come
  // out negative: 256 errors of 200 sum to 51200, returned as -14336.
  return int16_t(_mm_cvtsi128_si32(Sum));
}

int decideDctTypeSse2(const int16_t *Diff) {
  const __m128i Bias = _mm_set1_epi16(128), Ones = _mm_set1_epi16(1);
  // Halving before the subtraction keeps the later differences within 16 bits. The bias cancels in
  // them.
  auto W = [&](const int16_t *P) { return _mm_add_epi16(_mm_srai_epi16(load16(P), 1), Bias); };
  // |a - b| of values within -16384..16511: the difference fits 16 bits.
  auto AbsDiff = [](__m128i A, __m128i B) {
    // SSE2 has no 16-bit absolute value, so the larger of D and -D is taken.
    __m128i D = _mm_sub_epi16(A, B);
    return _mm_max_epi16(D, _mm_sub_epi16(_mm_setzero_si128(), D));
  };
  __m128i F = _mm_setzero_si128(), D = _mm_setzero_si128();
  for (int G = 0; G < 4; ++G)
    for (int C = 0; C < 16; C += 8) {
      // Each group is four rows of 16, handled as two halves of eight columns; rows of different
      // groups are not compared.
      const int16_t *P = Diff + 64 * G + C;
      __m128i W0 = W(P), W1 = W(P + 16), W2 = W(P + 32), W3 = W(P + 48);
      // Pairs of lanes summed into 32 bits, so no total can wrap.
      F = _mm_add_epi32(F, _mm_madd_epi16(AbsDiff(W0, W1), Ones));
      F = _mm_add_epi32(F, _mm_madd_epi16(AbsDiff(W2, W3), Ones));
      // F compares neighbouring lines (0-1, 2-3), while D compares lines two apart (0-2, 1-3),
      // which belong to the same field.
      D = _mm_add_epi32(D, _mm_madd_epi16(AbsDiff(W0, W2), Ones));
      D = _mm_add_epi32(D, _mm_madd_epi16(AbsDiff(W1, W3), Ones));
    }
  auto Total = [](__m128i V) {
    V = _mm_add_epi32(V, _mm_srli_si128(V, 8));
    V = _mm_add_epi32(V, _mm_srli_si128(V, 4));
    return _mm_cvtsi128_si32(V);
  };
  // A tie selects field DCT, so an all-zero error returns 1.
  return Total(F) >= Total(D) ? 1 : 0;
}

void reconstructBlockSse2(const int16_t *Residual, int ResidualPitch, const int16_t *Pred, int PredPitch, bool Intra,
                          uint8_t *Out, int Stride, int W, int H) {
  if (W != 16 && W != 8) {
    reconstructBlock(Residual, ResidualPitch, Pred, PredPitch, Intra, Out, Stride, W, H);
    return;
  }
  for (int Y = 0; Y < H; ++Y, Residual += ResidualPitch, Pred += PredPitch, Out += Stride) {
    // For width 8 the second half is not read, because it lies outside the block's row; the zeros
    // put in its place are packed but not stored.
    __m128i Lo = load16(Residual), Hi = W == 16 ? load16(Residual + 8) : _mm_setzero_si128();
    if (!Intra) {
      // Prediction is added before the pack, so the limit applies to the final sample: 250 + 20
      // stores 255. Pred is not read for intra blocks.
      Lo = _mm_add_epi16(Lo, load16(Pred));
      if (W == 16)
        Hi = _mm_add_epi16(Hi, load16(Pred + 8));
    }
    // Signed saturation to 0..255, as the plain form's limit.
    storeRow(Out, _mm_packus_epi16(Lo, Hi), W);
  }
}

}  // namespace mvenc

// AVX2 twins of the prediction error (of a block and of a whole macroblock)
// and the luminance error sum of predict.cpp. For the error, one row of 16
// samples or two rows of 8 widen to sixteen 16-bit lanes in one step; other
// shapes and intra blocks take the SSE2 form, and the macroblock's samples
// check is the SSE2 one, so the results are identical for every input.
#include <immintrin.h>

#include <cstddef>

#include "codec/mvenc/predict.h"

namespace mvenc {

namespace {

inline __m128i load8(const uint8_t *P) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(P)); }
inline __m128i load16(const uint8_t *P) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(P)); }
inline void store(int16_t *P, __m256i V) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(P), V); }

// Diff = source - prediction and PredOut = prediction: sixteen values.
inline void errorOf(__m128i Source, __m128i Pred, int16_t *Diff, int16_t *PredOut) {
  const __m256i S = _mm256_cvtepu8_epi16(Source), P = _mm256_cvtepu8_epi16(Pred);
  store(Diff, _mm256_sub_epi16(S, P));
  store(PredOut, P);
}

// The error of a 16x16 (W 16) or 8x8 (W 8, two rows a step: rows of 8 are
// contiguous in the outputs) block with its loop unrolled, for the
// macroblock's own shapes.
template <int W>
inline void errorOfBlock(const uint8_t *Src, ptrdiff_t Stride, const uint8_t *Pred, ptrdiff_t PredPitch,
                         int16_t *Diff, int16_t *PredOut) {
  if constexpr (W == 16) {
#pragma GCC unroll 16
    for (int Y = 0; Y < 16; ++Y)
      errorOf(load16(Src + Y * Stride), load16(Pred + Y * PredPitch), Diff + 16 * Y, PredOut + 16 * Y);
  } else {
#pragma GCC unroll 4
    for (int Y = 0; Y < 8; Y += 2)
      errorOf(_mm_unpacklo_epi64(load8(Src + Y * Stride), load8(Src + (Y + 1) * Stride)),
              _mm_unpacklo_epi64(load8(Pred + Y * PredPitch), load8(Pred + (Y + 1) * PredPitch)), Diff + 8 * Y,
              PredOut + 8 * Y);
  }
}

}  // namespace

bool macroblockErrorAvx2(const MacroblockView &Src, const MacroblockView &Pred, int16_t Diff[384],
                         int16_t PredOut[384]) {
  if (samplesEqualSse2(Src, Pred))
    return false;
  errorOfBlock<16>(Src.Samples[0], Src.Pitch[0], Pred.Samples[0], Pred.Pitch[0], Diff, PredOut);
  errorOfBlock<8>(Src.Samples[1], Src.Pitch[1], Pred.Samples[1], Pred.Pitch[1], Diff + 256, PredOut + 256);
  errorOfBlock<8>(Src.Samples[2], Src.Pitch[2], Pred.Samples[2], Pred.Pitch[2], Diff + 320, PredOut + 320);
  return true;
}

void predictionErrorAvx2(const uint8_t *Src, int Stride, const uint8_t *Pred, int PredPitch, int W, int H,
                         int16_t *Diff, int16_t *PredOut) {
  if ((W != 16 && W != 8) || (W == 8 && H % 2 != 0) || !Pred) {
    predictionErrorSse2(Src, Stride, Pred, PredPitch, W, H, Diff, PredOut);
    return;
  }
  if (W == 16) {
    for (int Y = 0; Y < H; ++Y, Src += Stride, Pred += PredPitch, Diff += 16, PredOut += 16)
      errorOf(load16(Src), load16(Pred), Diff, PredOut);
    return;
  }
  // Rows of 8 are contiguous in the outputs: two at once.
  for (int Y = 0; Y < H; Y += 2, Src += 2 * Stride, Pred += 2 * PredPitch, Diff += 16, PredOut += 16)
    errorOf(_mm_unpacklo_epi64(load8(Src), load8(Src + Stride)),
            _mm_unpacklo_epi64(load8(Pred), load8(Pred + PredPitch)), Diff, PredOut);
}

int sumAbsLumaErrorAvx2(const int16_t *Diff) {
  __m256i Sum = _mm256_setzero_si256();
  for (int I = 0; I < 256; I += 16)
    Sum = _mm256_add_epi16(Sum, _mm256_abs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(Diff + I))));
  // Every lane wraps at 16 bits as the plain sum does, and so does the total:
  // the order of wrapping additions does not change their result.
  __m128i S = _mm_add_epi16(_mm256_castsi256_si128(Sum), _mm256_extracti128_si256(Sum, 1));
  S = _mm_add_epi16(S, _mm_srli_si128(S, 8));
  S = _mm_add_epi16(S, _mm_srli_si128(S, 4));
  S = _mm_add_epi16(S, _mm_srli_si128(S, 2));
  return int16_t(_mm_cvtsi128_si32(S));
}

}  // namespace mvenc

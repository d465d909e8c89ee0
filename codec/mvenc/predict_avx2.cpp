// AVX2 twin of the prediction error of predict.cpp: one row of 16 samples,
// or two rows of 8, widen to sixteen 16-bit lanes in one step. Other shapes
// take the SSE2 form, so the results are identical for every input.
#include <immintrin.h>

#include "codec/mvenc/predict.h"

namespace mvenc {

namespace {

inline __m128i load8(const uint8_t *P) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(P)); }
inline __m128i load16(const uint8_t *P) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(P)); }
inline void store(int16_t *P, __m256i V) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(P), V); }

// Diff = source - prediction, PredOut = prediction, or Diff = source alone
// without a prediction: sixteen values at a time.
inline void errorOf(__m128i Source, const uint8_t *Pred, int16_t *Diff, int16_t *PredOut) {
  const __m256i S = _mm256_cvtepu8_epi16(Source);
  if (!Pred) {
    store(Diff, S);
    return;
  }
  const __m256i P = _mm256_cvtepu8_epi16(load16(Pred));
  store(Diff, _mm256_sub_epi16(S, P));
  store(PredOut, P);
}

}  // namespace

void predictionErrorAvx2(const uint8_t *Src, int Stride, const uint8_t *Pred, int W, int H, int16_t *Diff,
                         int16_t *PredOut) {
  if (W == 16) {
    for (int Y = 0; Y < H; ++Y, Src += Stride, Diff += 16, PredOut += 16) {
      errorOf(load16(Src), Pred, Diff, PredOut);
      if (Pred)
        Pred += 16;
    }
    return;
  }
  if (W != 8 || H % 2 != 0) {
    predictionErrorSse2(Src, Stride, Pred, W, H, Diff, PredOut);
    return;
  }
  // Rows of 8 are contiguous in the prediction and the outputs: two at once.
  for (int Y = 0; Y < H; Y += 2, Src += 2 * Stride, Diff += 16, PredOut += 16) {
    errorOf(_mm_unpacklo_epi64(load8(Src), load8(Src + Stride)), Pred, Diff, PredOut);
    if (Pred)
      Pred += 16;
  }
}

}  // namespace mvenc

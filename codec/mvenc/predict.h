// Motion-compensated prediction, prediction error and reconstruction of one
// macroblock, with the sample interpolation of a standard decoder.
#pragma once

#include <cstdint>

namespace mvenc {

// Predicts a W x H block from Ref (pointing at the block's own position in
// the reference plane) displaced by the half-sample vector (Mx, My). Rows are
// LineStep picture lines apart in both the reference and the block (2 for one
// field of a frame). Out has pitch OutPitch.
void predictBlock(const uint8_t *Ref, int Stride, int LineStep, int Mx, int My, int W, int H, uint8_t *Out,
                  int OutPitch);

// (a + b + 1) >> 1 for every sample: the bidirectional mean.
void averageBlocks(uint8_t *A, const uint8_t *B, int W, int H, int Pitch);

// Prediction error of a W x H block (W values per output row): Diff = source
// minus prediction, PredOut = prediction (kept for the reconstruction). With
// no prediction (intra) Diff holds the source samples and PredOut is unused.
// Pred rows are PredPitch samples apart (a prediction buffer, or the
// reference picture itself for whole-sample vectors).
void predictionError(const uint8_t *Src, int Stride, const uint8_t *Pred, int PredPitch, int W, int H, int16_t *Diff,
                     int16_t *PredOut);

// Wrapping 16-bit sum of |v| over 256 luminance error values.
int sumAbsLumaError(const int16_t *Diff);

// 1 (field DCT) when the frame-line activity is not below the field-line
// activity of the 16x16 luminance values, else 0.
int decideDctType(const int16_t *Diff);

// Stores residual + prediction (or the residual alone for intra) into a
// plane, limited to 0..255.
void reconstructBlock(const int16_t *Residual, int ResidualPitch, const int16_t *Pred, int PredPitch, bool Intra,
                      uint8_t *Out, int Stride, int W, int H);

#if defined(__x86_64__) || defined(__i386__)
// SSE2 twins (predict_sse2.cpp), identical results for every input.
void predictBlockSse2(const uint8_t *Ref, int Stride, int LineStep, int Mx, int My, int W, int H, uint8_t *Out,
                      int OutPitch);
void averageBlocksSse2(uint8_t *A, const uint8_t *B, int W, int H, int Pitch);
void predictionErrorSse2(const uint8_t *Src, int Stride, const uint8_t *Pred, int PredPitch, int W, int H,
                         int16_t *Diff, int16_t *PredOut);
int sumAbsLumaErrorSse2(const int16_t *Diff);
int decideDctTypeSse2(const int16_t *Diff);
void reconstructBlockSse2(const int16_t *Residual, int ResidualPitch, const int16_t *Pred, int PredPitch, bool Intra,
                          uint8_t *Out, int Stride, int W, int H);
// AVX2 twins (predict_avx2.cpp), identical results for every input.
void predictionErrorAvx2(const uint8_t *Src, int Stride, const uint8_t *Pred, int PredPitch, int W, int H,
                         int16_t *Diff, int16_t *PredOut);
int sumAbsLumaErrorAvx2(const int16_t *Diff);
#endif

}  // namespace mvenc

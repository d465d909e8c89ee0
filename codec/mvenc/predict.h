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

// Where one plane set of a macroblock is read: Y (16x16), Cb and Cr (8x8),
// each with its row pitch.
struct MacroblockView {
  const uint8_t *Samples[3] = {};
  int Pitch[3] = {};
};

// The prediction error of a whole macroblock with a prediction: when every
// source sample equals its prediction, returns false and writes nothing
// (the error is zero, and a caller skips what it would have fed); otherwise
// writes Diff and PredOut as predictionError does for the three planes
// (luminance at 0, Cb at 256, Cr at 320) and returns true.
bool macroblockError(const MacroblockView &Src, const MacroblockView &Pred, int16_t Diff[384],
                     int16_t PredOut[384]);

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
// Whether the two views' samples are equal (the macroblock error kernels'
// first look; shared by the SSE2 and AVX2 twins).
bool samplesEqualSse2(const MacroblockView &A, const MacroblockView &B);
bool macroblockErrorSse2(const MacroblockView &Src, const MacroblockView &Pred, int16_t Diff[384],
                         int16_t PredOut[384]);
int sumAbsLumaErrorSse2(const int16_t *Diff);
int decideDctTypeSse2(const int16_t *Diff);
void reconstructBlockSse2(const int16_t *Residual, int ResidualPitch, const int16_t *Pred, int PredPitch, bool Intra,
                          uint8_t *Out, int Stride, int W, int H);
// AVX2 twins (predict_avx2.cpp), identical results for every input.
void predictionErrorAvx2(const uint8_t *Src, int Stride, const uint8_t *Pred, int PredPitch, int W, int H,
                         int16_t *Diff, int16_t *PredOut);
bool macroblockErrorAvx2(const MacroblockView &Src, const MacroblockView &Pred, int16_t Diff[384],
                         int16_t PredOut[384]);
int sumAbsLumaErrorAvx2(const int16_t *Diff);
#endif

}  // namespace mvenc

// Pixel kernels of the decoder (inverse DCT, motion-compensated prediction,
// averaging of two predictions), each with a plain C++ twin. Every variant
// gives exactly the pixels of its plain twin; tests compare them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mvdec {

// Avx2 adds AVX2 twins where they pay and keeps the SSE2 ones elsewhere.
enum class SimdLevel { Plain, Sse2, Avx2 };

// A macroblock prediction: 16 x 16 luma, then 8 x 8 Cb, then 8 x 8 Cr, with
// no gaps (384 bytes). Rows are 16 bytes for luma and 8 for chroma.
constexpr int kPredLumaStride = 16;
constexpr int kPredChromaStride = 8;
constexpr int kPredCbOffset = 256;
constexpr int kPredCrOffset = 320;
constexpr int kPredBytes = 384;

// Coefficient blocks are 64 values in the inverse DCT's internal order
// (element row r, column c at 8 * ((c & 3) | (r & 4)) + ((r & 3) | (c & 4))),
// scaled by 8. Mask bit k is set when any of the internal indices 4k..4k+3 is
// non-zero. The kernels clear the block after reading it.
inline constexpr int idctIndex(int Row, int Col) {
  return 8 * ((Col & 3) | (Row & 4)) + ((Row & 3) | (Col & 4));
}

// A block whose only non-zero coefficient is the DC transforms to one flat
// value, exactly what the full transform gives: with the DC scaled by 8 the
// first pass yields 16 * DC / 8 everywhere and the second rounds that to
// (DC + 32) >> 6. The kernels take this short way.
inline bool idctDcOnly(const int16_t *Block, uint32_t Mask) {
  return Mask <= 1 && Block[1] == 0 && Block[2] == 0 && Block[3] == 0;
}
inline int idctDcValue(int16_t Dc) {
  int V = Dc + 32;
  return (V > 32767 ? 32767 : V) >> 6;
}

struct PixelDsp {
  // Intra: samples saturated to 0-255, stored. Inter: sample plus prediction
  // byte, saturated; Pred may be Dst with the same stride (the prediction
  // formed in place). Intra blocks always transform rows 0-3.
  void (*idctPut)(int16_t *Block, uint32_t Mask, uint8_t *Dst, ptrdiff_t Stride);
  void (*idctAdd)(int16_t *Block, uint32_t Mask, const uint8_t *Pred, ptrdiff_t PredStride,
                  uint8_t *Dst, ptrdiff_t Stride);
  // Two blocks at once, Blocks[0..63] with Masks[0] into DstA (prediction
  // PredA) and Blocks[64..127] with Masks[1] into DstB (PredB), each exactly
  // as idctPut / idctAdd alone would store it. The destinations may be side
  // by side (DstB == DstA + 8) or apart.
  void (*idctPut2)(int16_t *Blocks, const uint32_t Masks[2], uint8_t *DstA, uint8_t *DstB, ptrdiff_t Stride);
  void (*idctAdd2)(int16_t *Blocks, const uint32_t Masks[2], const uint8_t *PredA, const uint8_t *PredB,
                   ptrdiff_t PredStride, uint8_t *DstA, uint8_t *DstB, ptrdiff_t Stride);
  // Prediction of a Width x Rows block (Width 16 or 8) at half-pel phase
  // Phase = 2 * vertical half + horizontal half.
  void (*predict[2][4])(uint8_t *Dst, ptrdiff_t DstStride, const uint8_t *Src, ptrdiff_t SrcStride,
                        int Rows);
  // Both 8-wide chroma blocks at once, exactly as predict[1][Phase] on each:
  // Cb from SrcCb into DstCb, Cr from SrcCr into DstCr, with shared strides.
  void (*predictChroma[4])(uint8_t *DstCb, uint8_t *DstCr, ptrdiff_t DstStride, const uint8_t *SrcCb,
                           const uint8_t *SrcCr, ptrdiff_t SrcStride, int Rows);
  // As predict[0] and predictChroma, but each predicted byte P is averaged
  // into the byte D already there: (D + P + 1) >> 1, what mccomb gives for
  // two whole predictions.
  void (*averageLuma[4])(uint8_t *Dst, ptrdiff_t DstStride, const uint8_t *Src, ptrdiff_t SrcStride, int Rows);
  void (*averageChroma[4])(uint8_t *DstCb, uint8_t *DstCr, ptrdiff_t DstStride, const uint8_t *SrcCb,
                           const uint8_t *SrcCr, ptrdiff_t SrcStride, int Rows);
  // Every byte of A becomes (A + B + 1) >> 1, over a 384-byte prediction.
  void (*mccomb)(uint8_t *A, const uint8_t *B);
};

// The plain table, then overridden up to Max where this build and processor
// offer a variant.
PixelDsp makePixelDsp(SimdLevel Max);

// The levels this processor runs, lowest first (for tests of the twins).
std::vector<SimdLevel> availableSimdLevels();

// The level decoders take by default: the best the processor offers, unless
// forcePlainKernels(true) was called (or TAVISK_FORCE_PLAIN is set in the
// environment), which caps it at Plain.
SimdLevel defaultSimdLevel();
void forcePlainKernels(bool Force);

// The plain twins, for tests and for the variants' own fall-backs.
void idctPut_c(int16_t *Block, uint32_t Mask, uint8_t *Dst, ptrdiff_t Stride);
void idctAdd_c(int16_t *Block, uint32_t Mask, const uint8_t *Pred, ptrdiff_t PredStride, uint8_t *Dst,
               ptrdiff_t Stride);
void idctPut2_c(int16_t *Blocks, const uint32_t Masks[2], uint8_t *DstA, uint8_t *DstB, ptrdiff_t Stride);
void idctAdd2_c(int16_t *Blocks, const uint32_t Masks[2], const uint8_t *PredA, const uint8_t *PredB,
                ptrdiff_t PredStride, uint8_t *DstA, uint8_t *DstB, ptrdiff_t Stride);
// Fills PixelDsp::predict, predictChroma, averageLuma and averageChroma with
// the plain twins.
void installPredict_c(PixelDsp &Dsp);
void mccomb_c(uint8_t *A, const uint8_t *B);

#if defined(__x86_64__)
void idctPut_sse2(int16_t *Block, uint32_t Mask, uint8_t *Dst, ptrdiff_t Stride);
void idctAdd_sse2(int16_t *Block, uint32_t Mask, const uint8_t *Pred, ptrdiff_t PredStride, uint8_t *Dst,
                  ptrdiff_t Stride);
void installPredict_sse2(PixelDsp &Dsp);
void mccomb_sse2(uint8_t *A, const uint8_t *B);
void idctPut2_sse2(int16_t *Blocks, const uint32_t Masks[2], uint8_t *DstA, uint8_t *DstB, ptrdiff_t Stride);
void idctAdd2_sse2(int16_t *Blocks, const uint32_t Masks[2], const uint8_t *PredA, const uint8_t *PredB,
                   ptrdiff_t PredStride, uint8_t *DstA, uint8_t *DstB, ptrdiff_t Stride);
// The SSE2 prediction kernels built for AVX2 (same pixels, fewer instructions).
void installPredict_avx2(PixelDsp &Dsp);
void idctPut_avx2(int16_t *Block, uint32_t Mask, uint8_t *Dst, ptrdiff_t Stride);
void idctAdd_avx2(int16_t *Block, uint32_t Mask, const uint8_t *Pred, ptrdiff_t PredStride, uint8_t *Dst,
                  ptrdiff_t Stride);
void idctPut2_avx2(int16_t *Blocks, const uint32_t Masks[2], uint8_t *DstA, uint8_t *DstB, ptrdiff_t Stride);
void idctAdd2_avx2(int16_t *Blocks, const uint32_t Masks[2], const uint8_t *PredA, const uint8_t *PredB,
                   ptrdiff_t PredStride, uint8_t *DstA, uint8_t *DstB, ptrdiff_t Stride);
#endif

}  // namespace mvdec

// Motion-compensated prediction of one block at a half-pel phase, and the
// averaging of two macroblock predictions. Half-pel samples round up:
// (a + b + 1) >> 1 between two samples, (a + b + c + d + 2) >> 2 between four.
#include "recoder/decoder/dsp.h"

namespace mvdec {

// Average: the prediction is averaged into what Dst holds, rounding up, as
// mccomb would average a second prediction.
template <int Width, int Phase, bool Average = false>
static void predict_c(uint8_t *Dst, ptrdiff_t DstStride, const uint8_t *Src, ptrdiff_t SrcStride, int Rows) {
  for (int R = 0; R < Rows; ++R, Dst += DstStride, Src += SrcStride) {
    const uint8_t *Below = Src + SrcStride;
    for (int C = 0; C < Width; ++C) {
      int V;
      switch (Phase) {
      case 0: V = Src[C]; break;
      case 1: V = (Src[C] + Src[C + 1] + 1) >> 1; break;
      case 2: V = (Src[C] + Below[C] + 1) >> 1; break;
      default: V = (Src[C] + Src[C + 1] + Below[C] + Below[C + 1] + 2) >> 2; break;
      }
      Dst[C] = static_cast<uint8_t>(Average ? (Dst[C] + V + 1) >> 1 : V);
    }
  }
}

template <int Phase, bool Average = false>
static void predictChroma_c(uint8_t *DstCb, uint8_t *DstCr, ptrdiff_t DstStride, const uint8_t *SrcCb,
                            const uint8_t *SrcCr, ptrdiff_t SrcStride, int Rows) {
  predict_c<8, Phase, Average>(DstCb, DstStride, SrcCb, SrcStride, Rows);
  predict_c<8, Phase, Average>(DstCr, DstStride, SrcCr, SrcStride, Rows);
}

void installPredict_c(PixelDsp &Dsp) {
  Dsp.predictChroma[0] = predictChroma_c<0>;
  Dsp.predictChroma[1] = predictChroma_c<1>;
  Dsp.predictChroma[2] = predictChroma_c<2>;
  Dsp.predictChroma[3] = predictChroma_c<3>;
  Dsp.averageLuma[0] = predict_c<16, 0, true>;
  Dsp.averageLuma[1] = predict_c<16, 1, true>;
  Dsp.averageLuma[2] = predict_c<16, 2, true>;
  Dsp.averageLuma[3] = predict_c<16, 3, true>;
  Dsp.averageChroma[0] = predictChroma_c<0, true>;
  Dsp.averageChroma[1] = predictChroma_c<1, true>;
  Dsp.averageChroma[2] = predictChroma_c<2, true>;
  Dsp.averageChroma[3] = predictChroma_c<3, true>;
  Dsp.predict[0][0] = predict_c<16, 0>;
  Dsp.predict[0][1] = predict_c<16, 1>;
  Dsp.predict[0][2] = predict_c<16, 2>;
  Dsp.predict[0][3] = predict_c<16, 3>;
  Dsp.predict[1][0] = predict_c<8, 0>;
  Dsp.predict[1][1] = predict_c<8, 1>;
  Dsp.predict[1][2] = predict_c<8, 2>;
  Dsp.predict[1][3] = predict_c<8, 3>;
}

void mccomb_c(uint8_t *A, const uint8_t *B) {
  for (int I = 0; I < kPredBytes; ++I)
    A[I] = static_cast<uint8_t>((A[I] + B[I] + 1) >> 1);
}

}  // namespace mvdec

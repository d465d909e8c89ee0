// Motion-compensated prediction of one block at a half-pel phase, and the
// averaging of two macroblock predictions. Half-pel samples round up:
// (a + b + 1) >> 1 between two samples, (a + b + c + d + 2) >> 2 between four.
#include "recoder/decoder/dsp.h"

namespace mvdec {

template <int Width, int Phase>
static void predict_c(uint8_t *Dst, ptrdiff_t DstStride, const uint8_t *Src, ptrdiff_t SrcStride, int Rows) {
  for (int R = 0; R < Rows; ++R, Dst += DstStride, Src += SrcStride) {
    const uint8_t *Below = Src + SrcStride;
    for (int C = 0; C < Width; ++C) {
      switch (Phase) {
      case 0: Dst[C] = Src[C]; break;
      case 1: Dst[C] = static_cast<uint8_t>((Src[C] + Src[C + 1] + 1) >> 1); break;
      case 2: Dst[C] = static_cast<uint8_t>((Src[C] + Below[C] + 1) >> 1); break;
      default:
        Dst[C] = static_cast<uint8_t>((Src[C] + Src[C + 1] + Below[C] + Below[C + 1] + 2) >> 2);
        break;
      }
    }
  }
}

template <int Phase>
static void predictChroma_c(uint8_t *DstCb, uint8_t *DstCr, ptrdiff_t DstStride, const uint8_t *SrcCb,
                            const uint8_t *SrcCr, ptrdiff_t SrcStride, int Rows) {
  predict_c<8, Phase>(DstCb, DstStride, SrcCb, SrcStride, Rows);
  predict_c<8, Phase>(DstCr, DstStride, SrcCr, SrcStride, Rows);
}

void installPredict_c(PixelDsp &Dsp) {
  Dsp.predictChroma[0] = predictChroma_c<0>;
  Dsp.predictChroma[1] = predictChroma_c<1>;
  Dsp.predictChroma[2] = predictChroma_c<2>;
  Dsp.predictChroma[3] = predictChroma_c<3>;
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

// Inverse quantisation of one block into 32-bit coefficients in raster order.
#include "vdec/kernels/plain/plain.h"

namespace vdec::plain {

namespace {
enum class Rule { Mpeg1Intra, Mpeg1NonIntra, Mpeg2Intra, Mpeg2NonIntra };
}  // namespace

template <Rule R>
static void dequant(int32_t *Block, const CoefList &List, int Q) {
  constexpr bool Intra = R == Rule::Mpeg1Intra || R == Rule::Mpeg2Intra;
  constexpr bool Mpeg2 = R == Rule::Mpeg2Intra || R == Rule::Mpeg2NonIntra;
  int Parity = 0;
  if (Intra) {
    // The list keeps the DC predictor's value, eight times the coefficient.
    Block[0] = List.Dc >> 3;
    Parity = Block[0] & 1;
  }
  const int Count = List.Count < 0 ? 0 : (List.Count > 64 ? 64 : List.Count);
  const int64_t Scale = Q < 0 ? 0 : Q;
  for (int K = 0; K < Count; ++K) {
    const int64_t L = (List.Levels[K] >> 1) & 0x7FFFFFFF;
    const int64_t W = List.Weights[K];
    int64_t M;
    if (Intra)
      M = (W * Scale * L) >> 4;
    else  // a zero level (a forbidden escape) stays zero
      M = L == 0 ? 0 : ((2 * L + 1) * W * Scale) >> 5;
    if (!Mpeg2 && M != 0 && (M & 1) == 0)
      M -= 1;
    if (M > 2047)
      M = 2047;
    Parity ^= static_cast<int>(M & 1);
    Block[List.Positions[K] & 63] = static_cast<int32_t>((List.Levels[K] & 1) ? -M : M);
  }
  if (Mpeg2 && Parity == 0)
    Block[63] ^= 1;  // two's complement: 0 <-> 1, -1 <-> -2
}

void dequantIntraMpeg1(int32_t *Block, const CoefList &List, int Q) {
  dequant<Rule::Mpeg1Intra>(Block, List, Q);
}
void dequantNonIntraMpeg1(int32_t *Block, const CoefList &List, int Q) {
  dequant<Rule::Mpeg1NonIntra>(Block, List, Q);
}
void dequantIntraMpeg2(int32_t *Block, const CoefList &List, int Q) {
  dequant<Rule::Mpeg2Intra>(Block, List, Q);
}
void dequantNonIntraMpeg2(int32_t *Block, const CoefList &List, int Q) {
  dequant<Rule::Mpeg2NonIntra>(Block, List, Q);
}

}  // namespace vdec::plain

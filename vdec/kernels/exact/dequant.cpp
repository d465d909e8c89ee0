// Inverse quantisation of a block's run/level list into the transform layout.
#include "vdec/kernels/kernels.h"

namespace vdec {

namespace {
enum class Rule { Mpeg1Intra, Mpeg1NonIntra, Mpeg2Intra, Mpeg2NonIntra };
}  // namespace

template <Rule R>
static uint16_t dequant(int16_t *Block, const CoefList &List, int Q) {
  constexpr bool Intra = R == Rule::Mpeg1Intra || R == Rule::Mpeg2Intra;
  constexpr bool Mpeg2 = R == Rule::Mpeg2Intra || R == Rule::Mpeg2NonIntra;
  uint16_t Mask = 0;
  // Parity of the sum of the coefficients: bit 3 of each stored value is
  // the parity of its coefficient, and every position is written once.
  int Parity = 0;
  if (Intra) {
    Block[0] = static_cast<int16_t>(List.Dc);
    Mask = 1;
    Parity = (List.Dc >> 3) & 1;
  }
  int Count = List.Count < 0 ? 0 : (List.Count > 64 ? 64 : List.Count);
  const int64_t Scale = Q < 0 ? 0 : Q;
  for (int K = 0; K < Count; ++K) {
    int64_t M = (List.Levels[K] >> 1) & 0x7FFFFFFF;
    bool Negative = List.Levels[K] & 1;
    int64_t W = List.Weights[K];
    int64_t V;
    if (R == Rule::Mpeg2Intra)
      V = (M * W * Scale) >> 4;
    else if (R == Rule::Mpeg1Intra)
      V = (2 * M * W * Scale) >> 5;
    else
      V = M == 0 ? 0 : ((2 * M + 1) * W * Scale) >> 5;
    if (!Mpeg2 && V != 0 && (V & 1) == 0)
      V -= 1;
    if (V > 2047)
      V = 2047;
    int Pos = List.Positions[K] & 63;
    Block[Pos] = static_cast<int16_t>(Negative ? -8 * V : 8 * V);
    Parity ^= static_cast<int>(V & 1);
    Mask |= static_cast<uint16_t>(1u << (Pos >> 2));
  }
  if (Mpeg2 && Parity == 0) {
    // Mismatch control: make the sum odd by moving F[7][7] by one.
    Block[63] = static_cast<int16_t>(Block[63] ^ 8);
    Mask |= 0x8000;
  }
  return Mask;
}

uint16_t DequantIntraMpeg1(int16_t *Block, const CoefList &List, int Q) {
  return dequant<Rule::Mpeg1Intra>(Block, List, Q);
}
uint16_t DequantNonIntraMpeg1(int16_t *Block, const CoefList &List, int Q) {
  return dequant<Rule::Mpeg1NonIntra>(Block, List, Q);
}
uint16_t DequantIntraMpeg2(int16_t *Block, const CoefList &List, int Q) {
  return dequant<Rule::Mpeg2Intra>(Block, List, Q);
}
uint16_t DequantNonIntraMpeg2(int16_t *Block, const CoefList &List, int Q) {
  return dequant<Rule::Mpeg2NonIntra>(Block, List, Q);
}

}  // namespace vdec

// Inverse quantisation and the 4-point inverse DCT of vdecpenq.
//
// The transform is the even half of the 8-point one (2217 ~ 4096 x 0.541196,
// 3135 ~ 4096 x 0.765367, 7568 ~ 4096 x 1.847759, so that the odd outputs
// weigh x1 by 5352 and x3 by 5351), columns first with three fractional
// bits kept, then rows; (s + 131072) >> 18 gives a lone DC coefficient F
// the full-size gain, (F + 4) >> 3 in every sample.
#include "vdec/kernels/quarter/quarter.h"

#include <algorithm>

namespace vdec::quarter {

namespace {
enum class Rule { Mpeg1Intra, Mpeg1NonIntra, Mpeg2Intra, Mpeg2NonIntra };
}  // namespace

template <Rule R>
static void dequant(int32_t *Set, const CoefList &List, int Q) {
  constexpr bool Intra = R == Rule::Mpeg1Intra || R == Rule::Mpeg2Intra;
  constexpr bool Mpeg1 = R == Rule::Mpeg1Intra || R == Rule::Mpeg1NonIntra;
  if (Intra)
    Set[0] = List.Dc >> 3;  // the list keeps eight times the DC coefficient
  const int Count = List.Count < 0 ? 0 : (List.Count > 64 ? 64 : List.Count);
  const int64_t Scale = Q < 0 ? 0 : Q;
  for (int K = 0; K < Count; ++K) {
    const int64_t L = (List.Levels[K] >> 1) & 0x7FFFFFFF;
    const int64_t W = List.Weights[K];
    int64_t M = Intra ? (W * Scale * L) >> 4 : (L == 0 ? 0 : ((2 * L + 1) * W * Scale) >> 5);
    if (Mpeg1 && M != 0 && (M & 1) == 0)
      M -= 1;
    M = std::min<int64_t>(M, 2047);
    Set[List.Positions[K] & 15] = static_cast<int32_t>((List.Levels[K] & 1) ? -M : M);
  }
}

void dequantIntraMpeg1(int32_t *S, const CoefList &L, int Q) {
  dequant<Rule::Mpeg1Intra>(S, L, Q);
}
void dequantNonIntraMpeg1(int32_t *S, const CoefList &L, int Q) {
  dequant<Rule::Mpeg1NonIntra>(S, L, Q);
}
void dequantIntraMpeg2(int32_t *S, const CoefList &L, int Q) {
  dequant<Rule::Mpeg2Intra>(S, L, Q);
}
void dequantNonIntraMpeg2(int32_t *S, const CoefList &L, int Q) {
  dequant<Rule::Mpeg2NonIntra>(S, L, Q);
}

// Columns in place, then the sums of every row into Sums[16] (row-major).
static void transform(int32_t *Set, int64_t Sums[16]) {
  int32_t Ac = 0;
  for (int I = 1; I < 16; ++I)
    Ac |= Set[I];
  if (Ac == 0) {
    // The DC alone: both passes round only zeros away, so every column
    // holds 8 x DC (in 32 bits, as the column pass stores it) and every
    // row sum is that times 4096.
    std::fill_n(Sums, 16, int64_t{static_cast<int32_t>(int64_t{Set[0]} * 8)} * 4096);
    return;
  }
  for (int U = 0; U < 4; ++U) {
    const int64_t X0 = Set[U], X1 = Set[4 + U], X2 = Set[8 + U], X3 = Set[12 + U];
    const int64_t E = (X0 + X2) * 65536, D = (X0 - X2) * 65536;
    const int64_t Z = 2217 * (16 * X1 + 16 * X3);
    const int64_t O0 = Z + 3135 * 16 * X1, O1 = Z - 7568 * 16 * X3;
    Set[U] = static_cast<int32_t>((E + O0 + 4096) >> 13);
    Set[4 + U] = static_cast<int32_t>((D + O1 + 4096) >> 13);
    Set[8 + U] = static_cast<int32_t>((D - O1 + 4096) >> 13);
    Set[12 + U] = static_cast<int32_t>((E - O0 + 4096) >> 13);
  }
  for (int V = 0; V < 4; ++V) {
    const int64_t R0 = Set[4 * V], R1 = Set[4 * V + 1], R2 = Set[4 * V + 2], R3 = Set[4 * V + 3];
    const int64_t E = (R0 + R2) * 4096, D = (R0 - R2) * 4096;
    const int64_t Z = 2217 * (R1 + R3);
    const int64_t O0 = Z + 3135 * R1, O1 = Z - 7568 * R3;
    int64_t *S = Sums + 4 * V;
    S[0] = E + O0;
    S[1] = D + O1;
    S[2] = D - O1;
    S[3] = E - O0;
  }
}

static int64_t sample(int64_t S) { return (S + 131072) >> 18; }
static uint8_t toByte(int64_t V) { return static_cast<uint8_t>(std::clamp<int64_t>(V, 0, 255)); }

// Writes the 16 samples Sample(v, u) to rows Stride apart, limiting them to
// 0..255 one by one only when one is outside (their OR then has a bit above
// the lowest eight).
template <class SampleAt>
static void writeSamples(uint8_t *Dst, ptrdiff_t Stride, SampleAt Sample) {
  int64_t S[16], Any = 0;
  for (int I = 0; I < 16; ++I)
    Any |= S[I] = Sample(I >> 2, I & 3);
  const bool Inside = (Any & ~int64_t{255}) == 0;
  for (int V = 0; V < 4; ++V, Dst += Stride)
    for (int U = 0; U < 4; ++U)
      Dst[U] = Inside ? static_cast<uint8_t>(S[4 * V + U]) : toByte(S[4 * V + U]);
}

void idctIntraStorePlain(int32_t *Set, uint8_t *Dst, ptrdiff_t Stride) {
  int64_t Sums[16];
  transform(Set, Sums);
  std::fill_n(Set, 16, 0);
  writeSamples(Dst, Stride, [&](int V, int U) { return sample(Sums[4 * V + U]); });
}

template <class RowOffset>
static void addRows(int32_t *Set, uint8_t *Dst, ptrdiff_t Stride, const uint8_t *Pred,
                    RowOffset Offset) {
  int64_t Sums[16];
  transform(Set, Sums);
  std::fill_n(Set, 16, 0);
  // The residual limited to -256..255 and then added would be limited to
  // 0..255 just as the unlimited sum is: it is added as it comes. The
  // prediction is read whole before any sample is written (it may be Dst).
  writeSamples(Dst, Stride, [&](int V, int U) {
    return Pred[Offset(V) + U] + sample(Sums[4 * V + U]);
  });
}

void idctAdd(int32_t *Set, uint8_t *Dst, ptrdiff_t Stride, const uint8_t *Pred) {
  addRows(Set, Dst, Stride, Pred, [](int V) { return 4 * V; });
}

void idctAddInPlacePlain(int32_t *Set, uint8_t *Dst, ptrdiff_t Stride) {
  addRows(Set, Dst, Stride, Dst, [Stride](int V) { return V * Stride; });
}

void idctIntraStore(int32_t *Set, uint8_t *Dst, ptrdiff_t Stride) {
#if defined(__SSE2__)
  if (!usePlainKernels())
    return idctIntraStoreSse2(Set, Dst, Stride);
#endif
  idctIntraStorePlain(Set, Dst, Stride);
}

void idctAddInPlace(int32_t *Set, uint8_t *Dst, ptrdiff_t Stride) {
#if defined(__SSE2__)
  if (!usePlainKernels())
    return idctAddInPlaceSse2(Set, Dst, Stride);
#endif
  idctAddInPlacePlain(Set, Dst, Stride);
}

void idctAddField(int32_t *Set, uint8_t *Dst, ptrdiff_t Stride, const uint8_t *Pred) {
  // Rows 0 and 2 of one prediction block, then of the block two places on.
  addRows(Set, Dst, Stride, Pred, [](int V) { return 8 * (V & 1) + 32 * (V >> 1); });
}

}  // namespace vdec::quarter

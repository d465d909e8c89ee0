// The kernels of vdecpenq: which coefficients are kept, inverse
// quantisation, the 4-point inverse DCT, and quarter-sample prediction
// with its last-row rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "codec/common/mpeg12_tables.h"
#include "vdec/kernels/plain/plain.h"
#include "vdec/kernels/quarter/quarter.h"

namespace {

namespace quarter = vdec::quarter;
using vdec::CoefList;

// The scan positions whose coefficients land in the 4 x 4 corner.
std::vector<int> keptScanPositions(const uint8_t *Scan) {
  std::vector<int> Kept;
  for (int I = 0; I < 64; ++I)
    if (quarter::setPosition(Scan[I]) >= 0)
      Kept.push_back(I);
  return Kept;
}

TEST(QuarterCoefficients, KeptPositions) {
  EXPECT_EQ(keptScanPositions(mpeg12::kZigzagScan),
            (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 17, 18, 24}));
  EXPECT_EQ(keptScanPositions(mpeg12::kAlternateScan),
            (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 18, 19, 20, 21, 24, 25}));
  // Raster (row 2, column 3) is set position 11.
  EXPECT_EQ(quarter::setPosition(8 * 2 + 3), 11);
  EXPECT_EQ(quarter::setPosition(63), -1);
}

CoefList listOf(std::initializer_list<std::array<int, 4>> Entries, int DcTimesEight = 0) {
  CoefList L{};
  for (const auto &E : Entries) {
    L.Positions[L.Count] = E[0];
    L.Levels[L.Count] = E[1] * 2 + E[2];
    L.Weights[L.Count] = E[3];
    ++L.Count;
  }
  L.Dc = DcTimesEight;
  return L;
}

TEST(QuarterDequant, RulesWithoutMismatchControl) {
  struct Case {
    void (*Kernel)(int32_t *, const CoefList &, int);
    CoefList List;
    int Quant, Position, Expected;
  };
  const Case Cases[] = {
      {quarter::dequantIntraMpeg1, listOf({{1, 1, 0, 15}}), 1, 1, 0},  // below 16: zero
      {quarter::dequantIntraMpeg1, listOf({{5, 3, 1, 16}}), 4, 5, -11},  // 12, made odd
      {quarter::dequantNonIntraMpeg1, listOf({{15, 255, 0, 16}}), 62, 15, 2047},
      {quarter::dequantIntraMpeg2, listOf({{4, 2, 1, 16}}, 8 * 512), 4, 4, -8},
      {quarter::dequantIntraMpeg2, listOf({}, 8 * 1024), 2, 0, 1024},
      {quarter::dequantNonIntraMpeg2, listOf({{3, 2000, 1, 64}}), 62, 3, -2047},
  };
  for (const Case &C : Cases) {
    int32_t Set[16] = {};
    C.Kernel(Set, C.List, C.Quant);
    EXPECT_EQ(Set[C.Position], C.Expected) << C.Position;
    // No mismatch control: nothing else is written.
    for (int I = 1; I < 16; ++I)
      EXPECT_TRUE(I == C.Position || Set[I] == 0) << I;
  }
}

TEST(QuarterIdct, DcGivesTheFullSizeGain) {
  for (int Dc : {1024, 1020, 800, 4, 3, -100}) {
    int32_t Set[16] = {Dc};
    uint8_t Out[16];
    quarter::idctIntraStore(Set, Out, 4);
    for (uint8_t V : Out)
      EXPECT_EQ(V, std::clamp((Dc + 4) >> 3, 0, 255)) << Dc;
  }
}

// The low 4 x 4 frequencies of an 8 x 8 block at half resolution: the
// 4-point inverse DCT with the full transform's scale, within 1.
TEST(QuarterIdct, WithinOneOfDoublePrecision) {
  std::mt19937 Rng(77);
  for (int Trial = 0; Trial < 3000; ++Trial) {
    int32_t Set[16] = {};
    const int Range = Trial % 2 ? 300 : 40;
    for (int K = 0, Count = 1 + int(Rng() % 16); K < Count; ++K)
      Set[Rng() % 16] = static_cast<int32_t>(Rng() % (2 * Range + 1)) - Range;
    Set[0] += 1024;
    double Ref[16];
    for (int Y = 0; Y < 4; ++Y)
      for (int X = 0; X < 4; ++X) {
        double Sum = 0;
        for (int V = 0; V < 4; ++V)
          for (int U = 0; U < 4; ++U)
            Sum += (U ? std::sqrt(2.0) : 1.0) * (V ? std::sqrt(2.0) : 1.0) * Set[4 * V + U] *
                   std::cos((2 * X + 1) * U * M_PI / 8) * std::cos((2 * Y + 1) * V * M_PI / 8);
        Ref[4 * Y + X] = Sum / 8;
      }
    uint8_t Pred[48];
    for (uint8_t &P : Pred)
      P = static_cast<uint8_t>(Rng() % 16);
    int32_t A[16], B[16];
    std::memcpy(A, Set, sizeof A);
    std::memcpy(B, Set, sizeof B);
    uint8_t Intra[16], Added[16], Field[16];
    quarter::idctIntraStore(Set, Intra, 4);
    quarter::idctAdd(A, Added, 4, Pred);
    quarter::idctAddField(B, Field, 4, Pred);
    const int FieldRow[4] = {0, 8, 32, 40};
    for (int Y = 0; Y < 4; ++Y)
      for (int X = 0; X < 4; ++X) {
        const double R = std::round(Ref[4 * Y + X]);
        ASSERT_NEAR(Intra[4 * Y + X], std::clamp(R, 0.0, 255.0), 1.0) << Trial;
        ASSERT_NEAR(Added[4 * Y + X], std::clamp(R + Pred[4 * Y + X], 0.0, 255.0), 1.0) << Trial;
        ASSERT_NEAR(Field[4 * Y + X], std::clamp(R + Pred[FieldRow[Y] + X], 0.0, 255.0), 1.0)
            << Trial;
      }
  }
}

// The 4-point transform in full: both passes on every column and row in
// 64 bits, the column results kept in 32 bits as the set stores them.
void fullQuarterSums(const int32_t *Set, int64_t Sums[16]) {
  int32_t C[16];
  for (int U = 0; U < 4; ++U) {
    const int64_t X0 = Set[U], X1 = Set[4 + U], X2 = Set[8 + U], X3 = Set[12 + U];
    const int64_t E = (X0 + X2) * 65536, D = (X0 - X2) * 65536;
    const int64_t Z = 2217 * (16 * X1 + 16 * X3);
    const int64_t O0 = Z + 3135 * 16 * X1, O1 = Z - 7568 * 16 * X3;
    C[U] = static_cast<int32_t>((E + O0 + 4096) >> 13);
    C[4 + U] = static_cast<int32_t>((D + O1 + 4096) >> 13);
    C[8 + U] = static_cast<int32_t>((D - O1 + 4096) >> 13);
    C[12 + U] = static_cast<int32_t>((E - O0 + 4096) >> 13);
  }
  for (int V = 0; V < 4; ++V) {
    const int64_t R0 = C[4 * V], R1 = C[4 * V + 1], R2 = C[4 * V + 2], R3 = C[4 * V + 3];
    const int64_t E = (R0 + R2) * 4096, D = (R0 - R2) * 4096, Z = 2217 * (R1 + R3);
    const int64_t O0 = Z + 3135 * R1, O1 = Z - 7568 * R3;
    const int64_t Row[4] = {E + O0, D + O1, D - O1, E - O0};
    std::copy_n(Row, 4, Sums + 4 * V);
  }
}

// DC-only sets skip the passes and in-range samples skip their limits;
// neither may change a sample: DC-only sets over the whole 32-bit range and
// sparse sets of stream-like and far larger values, stored and added (in
// place and from a separate prediction), against the full transform.
TEST(QuarterIdct, ShortcutsEqualTheFullTransform) {
  std::mt19937 Rng(4509);
  for (int Trial = 0; Trial < 20000; ++Trial) {
    int32_t Set[16] = {};
    if (Trial % 3 == 0) {
      Set[0] = static_cast<int32_t>(Rng());
    } else {
      const int32_t Range = Trial % 3 == 1 ? 2047 : 1 << 24;
      for (int K = 0, Count = 1 + int(Rng() % 4); K < Count; ++K)
        Set[Rng() % 16] = static_cast<int32_t>(int64_t(Rng() % (2 * uint32_t(Range) + 1)) - Range);
    }
    int64_t Sums[16];
    fullQuarterSums(Set, Sums);
    uint8_t Pred[16], InPlace[16], Intra[16], Added[16];
    for (uint8_t &P : Pred)
      P = static_cast<uint8_t>(Rng());
    std::memcpy(InPlace, Pred, 16);
    int32_t A[16], B[16];
    std::memcpy(A, Set, sizeof A);
    std::memcpy(B, Set, sizeof B);
    quarter::idctIntraStore(Set, Intra, 4);
    quarter::idctAdd(A, Added, 4, Pred);
    quarter::idctAddInPlace(B, InPlace, 4);
    for (int I = 0; I < 16; ++I) {
      const int64_t S = (Sums[I] + 131072) >> 18;
      const auto Byte = [](int64_t X) { return static_cast<int>(std::clamp<int64_t>(X, 0, 255)); };
      ASSERT_EQ(Intra[I], Byte(S)) << "trial " << Trial << " sample " << I;
      ASSERT_EQ(Added[I], Byte(Pred[I] + std::clamp<int64_t>(S, -256, 255))) << "trial " << Trial;
      ASSERT_EQ(InPlace[I], Added[I]) << "trial " << Trial;
    }
  }
}

#if defined(__SSE2__)
// The SSE2 transform, stored and added in place, equals the plain one: every
// sign pattern of sixteen coefficients at the largest magnitude it takes
// (the sums nearest the 32-bit lanes' limits), dense and sparse random sets,
// DC alone, and sets just past its range (which it hands to the plain form).
// Both leave the set cleared.
TEST(QuarterIdct, Sse2EqualsPlain) {
  std::mt19937 Rng(4510);
  auto check = [&](const int32_t (&Set)[16], const char *Kind, int Case) {
    uint8_t Pred[4 * 7];
    for (uint8_t &P : Pred)
      P = static_cast<uint8_t>(Rng());
    uint8_t Out[4][4 * 7];
    int32_t Sets[4][16];
    for (int K = 0; K < 4; ++K) {
      std::memcpy(Sets[K], Set, sizeof Set);
      std::memcpy(Out[K], Pred, sizeof Pred);
    }
    quarter::idctIntraStorePlain(Sets[0], Out[0], 7);
    quarter::idctIntraStoreSse2(Sets[1], Out[1], 7);
    quarter::idctAddInPlacePlain(Sets[2], Out[2], 7);
    quarter::idctAddInPlaceSse2(Sets[3], Out[3], 7);
    ASSERT_EQ(0, std::memcmp(Out[0], Out[1], sizeof Pred)) << Kind << " stored, case " << Case;
    ASSERT_EQ(0, std::memcmp(Out[2], Out[3], sizeof Pred)) << Kind << " added, case " << Case;
    for (int K = 0; K < 4; ++K)
      for (int32_t C : Sets[K])
        ASSERT_EQ(C, 0) << Kind << " case " << Case;
  };
  for (int Signs = 0; Signs < 65536; ++Signs) {
    int32_t Set[16];
    for (int I = 0; I < 16; ++I)
      Set[I] = Signs >> I & 1 ? -2048 : 2048;
    check(Set, "extremes", Signs);
  }
  for (int Case = 0; Case < 20000; ++Case) {
    int32_t Set[16] = {};
    const int Kind = Case % 4;
    const uint32_t Range = Kind == 3 ? 2049 : 2048;
    if (Kind == 0) {
      Set[0] = static_cast<int32_t>(Rng() % 4097) - 2048;
    } else {
      const int Count = Kind == 1 ? 16 : 1 + int(Rng() % 4);
      for (int K = 0; K < Count; ++K)
        Set[Kind == 1 ? K : int(Rng() % 16)] =
            static_cast<int32_t>(Rng() % (2 * Range + 1)) - static_cast<int32_t>(Range);
    }
    if (Kind == 3)
      Set[Rng() % 16] = Rng() & 1 ? 2049 : -2049;
    check(Set, Kind == 0 ? "dc" : Kind == 1 ? "dense" : Kind == 2 ? "sparse" : "past the range",
          Case);
  }
}
#endif

int interp(int A, int B, int F) {
  const int Weights[4][2] = {{4, 0}, {3, 1}, {2, 2}, {1, 3}};
  return F == 2 ? (A + B + 1) >> 1 : (Weights[F][0] * A + Weights[F][1] * B + 2) >> 2;
}

// Every fraction pair: horizontal first, then vertical on the rounded
// horizontal results; with the last-row flag the last row is the source
// row itself, interpolated horizontally only.
TEST(QuarterPredict, FractionsAndLastRow) {
  uint8_t Src[5 * 8];
  std::mt19937 Rng(5);
  for (uint8_t &S : Src)
    S = static_cast<uint8_t>(Rng());
  for (int H : {4, 2})
    for (int Last = 0; Last < 2; ++Last)
      for (int Fx = 0; Fx < 4; ++Fx)
        for (int Fy = 0; Fy < 4; ++Fy) {
          uint8_t Dst[16];
          quarter::predict(Src, 8, Fx, Fy, Dst, 4, H, Last != 0);
          for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < 4; ++X) {
              auto Hor = [&](int Row) {
                return interp(Src[8 * Row + X], Src[8 * Row + X + 1], Fx);
              };
              const bool Own = Last && Y == H - 1;
              const int E = Own ? Hor(Y) : interp(Hor(Y), Hor(Y + 1), Fy);
              ASSERT_EQ(Dst[4 * Y + X], E) << Fx << Fy << " H " << H << " last " << Last;
            }
        }
  // Fraction 2 both ways is the rounded average of the rounded horizontal
  // averages, not the four-sample mean: (0, 1) over (0, 0) gives
  // ((1 + 0 + 1) >> 1) = 1, where (0 + 1 + 0 + 0 + 2) >> 2 would be 0.
  const uint8_t Pair[2 * 5] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  uint8_t Dst[8];
  quarter::predict(Pair, 5, 2, 2, Dst, 4, 1, false);
  EXPECT_EQ(Dst[0], 1);
}

// Under the last-row flag nothing below the block is read: the source is
// exactly the block's rows (plus a column for the fraction), so the
// address sanitizer catches any read past it.
TEST(QuarterPredict, LastRowReadsNothingBelow) {
  for (int H : {4, 2}) {
    std::vector<uint8_t> Src(size_t(5) * H, 9);
    uint8_t Dst[16];
    quarter::predict(Src.data(), 5, 3, 3, Dst, 4, H, true);
    for (int I = 0; I < 4 * H; ++I)
      EXPECT_EQ(Dst[I], 9);
  }
}

}  // namespace

namespace {

// A block 8 samples wide predicts as two blocks of 4 side by side, for every
// pair of fractions, both heights and the last-row rule.
TEST(QuarterPredict, EightWideEqualsTwoOfFour) {
  std::mt19937 Rng(4506);
  std::vector<uint8_t> Src(16 * 12);
  for (auto &B : Src)
    B = static_cast<uint8_t>(Rng());
  for (int Fx = 0; Fx < 4; ++Fx)
    for (int Fy = 0; Fy < 4; ++Fy)
      for (int H : {2, 4, 8})
        for (bool Last : {false, true}) {
          uint8_t Wide[8 * 8] = {}, Pair[8 * 8] = {};
          vdec::quarter::predict8(Src.data() + 1, 16, Fx, Fy, Wide, 8, H, Last);
          vdec::quarter::predict(Src.data() + 1, 16, Fx, Fy, Pair, 8, H, Last);
          vdec::quarter::predict(Src.data() + 5, 16, Fx, Fy, Pair + 4, 8, H, Last);
          ASSERT_EQ(0, std::memcmp(Wide, Pair, sizeof Wide)) << Fx << " " << Fy << " " << H;
        }
}

#if defined(__SSE2__)
// The SSE2 predictors, storing and averaging, equal the plain ones for
// every pair of fractions, width, height and the last-row rule, on a source
// holding exactly what the plain predictor reads (so the address sanitizer
// sees any read beyond it), at every alignment of its rows.
TEST(QuarterPredict, Sse2EqualsPlain) {
  std::mt19937 Rng(4507);
  for (int W : {4, 8})
    for (int H : {2, 4, 8})
      for (int Fx = 0; Fx < 4; ++Fx)
        for (int Fy = 0; Fy < 4; ++Fy)
          for (bool Last : {false, true})
            for (int Offset = 0; Offset < 4; ++Offset) {
              const int Stride = 17 + Offset;
              const int Rows = H + (Fy != 0 && !Last ? 1 : 0);
              const int Width = W + (Fx != 0 ? 1 : 0);
              std::vector<uint8_t> Src(size_t(Stride) * (Rows - 1) + Offset + Width);
              for (auto &B : Src)
                B = static_cast<uint8_t>(Rng());
              uint8_t Plain[8 * 8], Simd[8 * 8];
              std::memset(Plain, 0xA5, sizeof Plain);
              std::memset(Simd, 0xA5, sizeof Simd);
              namespace q = vdec::quarter;
              const auto PlainKernel = W == 8 ? q::predict8Plain : q::predictPlain;
              const auto SimdKernel = W == 8 ? q::predict8Sse2 : q::predictSse2;
              PlainKernel(Src.data() + Offset, Stride, Fx, Fy, Plain, 8, H, Last);
              SimdKernel(Src.data() + Offset, Stride, Fx, Fy, Simd, 8, H, Last);
              ASSERT_EQ(0, std::memcmp(Plain, Simd, sizeof Plain))
                  << "W " << W << " H " << H << " F " << Fx << Fy << " last " << Last;
              // Averaged into what the destination holds.
              for (int I = 0; I < 64; ++I)
                Plain[I] = Simd[I] = static_cast<uint8_t>(Rng());
              q::predictAveragePlain(Src.data() + Offset, Stride, Fx, Fy, Plain, 8, W, H, Last);
              q::predictAverageSse2(Src.data() + Offset, Stride, Fx, Fy, Simd, 8, W, H, Last);
              ASSERT_EQ(0, std::memcmp(Plain, Simd, sizeof Plain))
                  << "average W " << W << " H " << H << " F " << Fx << Fy << " last " << Last;
            }
}
#endif

// Both chroma blocks in one call give, in both twins, what two 4-wide
// predictions (or averagings) from the same place in the two planes give,
// for every pair of fractions and the heights the core and others ask for,
// on planes holding exactly what the blocks read (so the address sanitizer
// sees any read beyond them), at every alignment of their rows.
TEST(QuarterPredict, ChromaPairEqualsTwoBlocks) {
  namespace q = vdec::quarter;
  std::mt19937 Rng(4508);
  const auto randomBytes = [&Rng](size_t Count) {
    std::vector<uint8_t> Bytes(Count);
    for (auto &B : Bytes)
      B = static_cast<uint8_t>(Rng());
    return Bytes;
  };
  for (int H : {2, 4, 8})
    for (int Fx = 0; Fx < 4; ++Fx)
      for (int Fy = 0; Fy < 4; ++Fy)
        for (bool Average : {false, true})
          for (int Offset = 0; Offset < 4; ++Offset) {
            const ptrdiff_t Stride = 13 + Offset, DstStride = 6;
            const size_t Size = size_t(Stride) * (H + (Fy != 0) - 1) + Offset + 4 + (Fx != 0);
            const std::vector<uint8_t> Cb = randomBytes(Size), Cr = randomBytes(Size);
            const std::vector<uint8_t> Old[2] = {randomBytes(DstStride * 8),
                                                 randomBytes(DstStride * 8)};
            const uint8_t *Src[2] = {Cb.data() + Offset, Cr.data() + Offset};
            std::vector<uint8_t> Want[2] = {Old[0], Old[1]};
            for (int Plane = 0; Plane < 2; ++Plane)
              if (Average)
                q::predictAveragePlain(Src[Plane], Stride, Fx, Fy, Want[Plane].data(), DstStride,
                                       4, H, false);
              else
                q::predictPlain(Src[Plane], Stride, Fx, Fy, Want[Plane].data(), DstStride, H,
                                false);
            for (int Plain = 0; Plain < 2; ++Plain) {
              q::setPlainKernels(Plain != 0);
              std::vector<uint8_t> Out[2] = {Old[0], Old[1]};
              q::predictChromaPair(Src[0], Src[1], Stride, Fx, Fy, Out[0].data(), Out[1].data(),
                                   DstStride, H, Average);
              for (int Plane = 0; Plane < 2; ++Plane)
                ASSERT_EQ(Out[Plane], Want[Plane])
                    << (Plain ? "plain" : "SSE2") << " H " << H << " F " << Fx << Fy
                    << " average " << Average << " offset " << Offset << " plane " << Plane;
            }
            q::setPlainKernels(false);
          }
}

#if defined(__SSE2__)
// The SSE2 packed-YUV conversion equals the plain one byte for byte, odd
// and even widths on either side of its 16-pair step, odd and even row
// counts, writing nothing beyond each row's bytes.
TEST(QuarterColour, PackedYuvSse2EqualsPlain) {
  std::mt19937 Rng(4508);
  for (int Width : {1, 2, 3, 31, 32, 33, 34, 63, 64, 65, 100})
    for (int Rows : {1, 2, 3, 6}) {
      const int ChromaWidth = (Width + 1) / 2, ChromaRows = (Rows + 1) / 2;
      std::vector<uint8_t> Y(size_t(Width) * Rows), Cb(size_t(ChromaWidth) * ChromaRows),
          Cr(Cb.size());
      for (auto *P : {&Y, &Cb, &Cr})
        for (auto &B : *P)
          B = static_cast<uint8_t>(Rng());
      const int Pitch = 2 * Width + 6;
      std::vector<uint8_t> Plain(size_t(Pitch) * Rows, 0x5A), Simd(Plain);
      vdec::plain::yuyvProgressive(Y.data(), Cb.data(), Cr.data(), Plain.data(), Width, Rows,
                                   Pitch);
      vdec::quarter::yuyvProgressiveSse2(Y.data(), Cb.data(), Cr.data(), Simd.data(), Width, Rows,
                                         Pitch);
      ASSERT_EQ(Plain, Simd) << Width << " x " << Rows;
    }
}
#endif

}  // namespace

// The post-processing parameter block and the luminance filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "vdec/kernels/kernels.h"

namespace {

// All four lanes of an entry must hold the same value. The cast keeps the low 16 bits of Value, so
// 65535 can be written as a plain int in the tables.
void expectEntry(const vdec::PostParamBlock &B, int Entry, int Value) {
  for (int Lane = 0; Lane < 4; ++Lane)
    EXPECT_EQ(B.Entry[Entry][Lane], static_cast<uint16_t>(Value)) << "entry " << Entry;
}

TEST(PostParams, EntriesByIirMode) {
  struct Case {
    int IIRMode, E11, E12;
  };
  for (const Case &C : {Case{0, 32755, 32743}, Case{2, 32755, 32743}, Case{3, 32647, 32527}}) {
    // Zeroing the block first is what lets the checks of entries 0 and 16 show that neither was
    // written.
    vdec::PostParamBlock B{};
    vdec::SetPostParams(B, C.IIRMode, 2, 6, 9, 11);
    // Index 0 only fills the place, as the loop starts at 1. Div 6 lands in entry 1, CorrThr 11 in
    // entry 7 and EdgeThr 9 in entry 8.
    const int Expected[16] = {0, 6, 4, 2, 32527, 32543, 16, 11, 9, 65535, 1, C.E11, C.E12, 15, 8, 120};
    for (int E = 1; E < 16; ++E)
      expectEntry(B, E, Expected[E]);
    expectEntry(B, 0, 0);   // scratch entries are not written
    expectEntry(B, 16, 0);
  }
}

TEST(PostParams, ThresholdsKeepTheirLowSixteenBits) {
  vdec::PostParamBlock B{};
  vdec::SetPostParams(B, 0, 1, 70000, 65536 + 5, 65536 + 7);
  // 70000 - 65536 = 4464 is what remains of the divisor.
  expectEntry(B, 1, 70000 & 0xFFFF);
  expectEntry(B, 8, 5);
  expectEntry(B, 7, 7);
}

// A 16 x 8 plane whose rows are one line across the vertical block edge at
// column 8 (columns 3 to 12 are the taps p0 to p9).
std::vector<uint8_t> filterLine(const int Line[10], int Strength, int Div, int EdgeThr,
                                int CorrThr) {
  std::vector<uint8_t> Src(16 * 8), Dst(16 * 8, 0);
  // Clamping the index repeats p0 in columns 0 to 2 and p9 in columns 13 to 15, so the line runs
  // flat to both sides of the plane. The block edge falls between p4 (column 7) and p5 (column 8).
  for (int R = 0; R < 8; ++R)
    for (int X = 0; X < 16; ++X)
      Src[R * 16 + X] = static_cast<uint8_t>(Line[std::clamp(X - 3, 0, 9)]);
  vdec::PostParamBlock B{};
  vdec::SetPostParams(B, 0, Strength, Div, EdgeThr, CorrThr);
  vdec::PostFilterPlane(Src.data(), Dst.data(), 16, 8, B, Strength, 0, false, true, false);
  return std::vector<uint8_t>(Dst.begin() + 4, Dst.begin() + 12);  // p1 to p8
}

TEST(Deblock, EdgeCases) {
  // The step across the edge is 10: a divisor of 64 lets it be smoothed, while a divisor of 10
  // leaves it as it is.
  const int Step[10] = {50, 50, 50, 50, 50, 60, 60, 60, 60, 60};
  // The step across the edge is 12. The two Ramp cases differ only in EdgeThr, 5 against 40, and
  // only p5 comes out different, 42 against 41.
  const int Ramp[10] = {0, 0, 10, 20, 30, 42, 54, 64, 64, 64};
  struct Case {
    const char *Name;
    const int *Line;
    int Strength, Div, EdgeThr, CorrThr;
    std::vector<uint8_t> Expected;  // p1 to p8, limited to 16-240 on store
  };
  const Case Cases[] = {
      {"weak", Step, 3, 64, 0, 0, {50, 50, 51, 53, 57, 59, 60, 60}},
      {"medium", Step, 2, 64, 0, 20, {50, 51, 52, 55, 55, 58, 59, 60}},
      {"strong", Step, 1, 64, 100, 0, {50, 51, 52, 55, 55, 58, 59, 60}},
      {"step_at_divisor_kept", Step, 3, 10, 0, 0, {50, 50, 50, 50, 60, 60, 60, 60}},
      {"strong_edge_mode", Ramp, 1, 64, 5, 0, {16, 16, 20, 31, 42, 54, 64, 64}},
      {"strong_plain", Ramp, 1, 64, 40, 0, {16, 16, 20, 31, 41, 54, 64, 64}},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(filterLine(C.Line, C.Strength, C.Div, C.EdgeThr, C.CorrThr), C.Expected) << C.Name;
}

TEST(Temporal, TableAndLinear) {
  struct Case {
    int IIRMode, Cur, Prev, Expected;
  };
  // In mode 3 the result is Cur plus fifteen sixteenths of the limited difference: 116 - 15 = 101,
  // and 20 + 112.5 rounds to 133.
  const Case Cases[] = {
      {2, 100, 105, 103},  // difference 5: +3
      {2, 100, 113, 100},  // beyond 12: no change
      {0, 100, 94, 98},    // difference -6: -2
      {3, 116, 100, 101},  // fifteen sixteenths of the way
      {3, 20, 220, 133},   // difference limited to 120 (then 16-240)
  };
  for (const Case &C : Cases) {
    // Dst goes in holding the previous picture and comes out holding the result, so it must be
    // filled before the call.
    std::vector<uint8_t> Src(64, static_cast<uint8_t>(C.Cur)), Dst(64, static_cast<uint8_t>(C.Prev));
    vdec::PostParamBlock B{};
    vdec::SetPostParams(B, C.IIRMode, 1, 10, 10, 10);
    vdec::PostFilterPlane(Src.data(), Dst.data(), 8, 8, B, 1, C.IIRMode, false, false, true);
    EXPECT_EQ(Dst[27], C.Expected) << C.IIRMode << " " << C.Cur << " " << C.Prev;
  }
}

TEST(Store, LimitsToStudioRange) {
  std::vector<uint8_t> Src = {0, 15, 16, 128, 240, 241, 255, 7};
  Src.resize(64, 128);
  std::vector<uint8_t> Dst(64);
  vdec::PostParamBlock B{};
  vdec::SetPostParams(B, 0, 1, 10, 10, 10);
  // With all three flags off the samples are still limited on store: 15 becomes 16 and 241 becomes
  // 240, while 16 and 240 stay.
  vdec::PostFilterPlane(Src.data(), Dst.data(), 8, 8, B, 1, 0, false, false, false);
  EXPECT_EQ(std::vector<uint8_t>(Dst.begin(), Dst.begin() + 8),
            (std::vector<uint8_t>{16, 16, 16, 128, 240, 240, 240, 16}));
}

}  // namespace

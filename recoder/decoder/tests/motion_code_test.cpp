// Motion vector components read from one 32-bit look against the same
// components written bit by bit and reconstructed the plain way: every
// motion code and sign, residuals at both ends and between, every range,
// predictors inside and outside the range, whatever bits follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "codec/common/mpeg12_tables.h"
#include "recoder/decoder/motion_code.h"
#include "recoder/decoder/vlc.h"

namespace mvdec {
namespace {

// The reconstruction written out plainly: the difference from the
// code and residual, then one wrap by the range and a clamp.
int plainComponent(int Pred, int Code, int Residual, int RSize) {
  int Delta = 0;
  if (Code) {
    Delta = ((std::abs(Code) - 1) << RSize) + Residual + 1;
    if (Code < 0)
      Delta = -Delta;
  }
  const int Low = -(16 << RSize), High = (16 << RSize) - 1, Range = 32 << RSize;
  int V = Pred + Delta;
  if (V < Low)
    V += Range;
  else if (V > High)
    V -= Range;
  return std::clamp(V, Low, High);
}

TEST(MotionComponents, OneLookReadsAsTheBitsAreWritten) {
  const VlcEntry *Codes = vlcTables().MotionCode;
  for (int RSize : {0, 1, 2, 5, 8, 13, 14}) {
    SCOPED_TRACE(testing::Message() << "range " << RSize);
    const int Half = 16 << RSize;
    // Predictors at and around the ends of the range, and doubled ones
    // (frame predictors carried over from field vectors) beyond it.
    const int Preds[] = {0, 1, -1, -Half, Half - 1, -Half + 3, Half - 4, -2 * Half, 2 * Half - 2, 3 * Half};
    const int MaxResidual = (1 << RSize) - 1;
    const int Residuals[] = {0, MaxResidual / 2, MaxResidual};
    for (int Code = -16; Code <= 16; ++Code) {
      for (int Residual : Residuals) {
        for (int Pred : Preds) {
          for (uint32_t Tail : {0u, ~0u}) {
            // Code, sign, residual, then Tail's bits, at the top of Look.
            const mpeg12::VlcCode &C = mpeg12::kMotionCode[std::abs(Code)];
            uint64_t Bits = C.Code;
            int Length = C.Length;
            if (Code) {
              Bits = (Bits << 1) | (Code < 0);
              Bits = (Bits << RSize) | static_cast<uint64_t>(Residual);
              Length += 1 + RSize;
            }
            const uint32_t Look = static_cast<uint32_t>(((Bits << (64 - Length)) | (uint64_t(Tail) >> Length)) >> 32);
            const MotionComponent M = readMotionComponent(Codes, Look, Pred, RSize);
            ASSERT_EQ(M.Length, Length) << "code " << Code << " residual " << Residual;
            ASSERT_EQ(M.Value, plainComponent(Pred, Code, Residual, RSize))
                << "code " << Code << " residual " << Residual << " predictor " << Pred;
          }
        }
      }
    }
  }
}

// Eleven zero bits start no motion code: nothing is read, the predictor
// stands.
TEST(MotionComponents, NoCodeReadsNothing) {
  const MotionComponent M = readMotionComponent(vlcTables().MotionCode, 0x001FFFFFu, 7, 3);
  EXPECT_EQ(M.Length, 0);
  EXPECT_EQ(M.Value, 7);
}

}  // namespace
}  // namespace mvdec

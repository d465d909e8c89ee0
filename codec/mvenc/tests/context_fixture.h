// An encoder context after set-param, for tests that drive single stages,
// header writers and coders, with an output buffer and bit-string helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/mvenc/context.h"
#include "codec/mvenc/stages.h"
#include "harness.h"

namespace mvenc_test {

class ContextTest : public ::testing::Test {
protected:
  void open(const MvencParam &Param, int CodePath = 0) {
    close();
    ASSERT_EQ(iInitCorvaneMpegEncoderQvxo(CodePath, &H), 0u);
    P = Param;
    ASSERT_EQ(iSetParamCorvaneMpegEncoderQvxo(&P, H), 0u);
    Out.assign(1 << 16, 0xEE);
    H->Bits.bind(Out.data());
    H->Bits.Pending = 0;
    H->Scan = mvenc::scanTransposed(false);
  }
  void close() {
    if (!H)
      return;
    iFinalizeCorvaneMpegEncoderQvxo(H);
    iExitCorvaneMpegEncoderQvxo(&H);
  }
  void TearDown() override { close(); }
  Gv &g() { return *H; }

  // The complete bytes written since the last bind, as a string of 0 and 1.
  std::string bits() const {
    std::string S;
    for (int I = 0; I < H->Bits.byteCount() * 8; ++I)
      S += ((Out[size_t(I / 8)] >> (7 - I % 8)) & 1) ? '1' : '0';
    return S;
  }
  std::vector<uint8_t> bytes() const { return {Out.begin(), Out.begin() + H->Bits.byteCount()}; }
  void rebind() {
    H->Bits.bind(Out.data());
    H->Bits.Pending = 0;
  }

  HMVENC H = nullptr;
  MvencParam P = {};
  std::vector<uint8_t> Out;
};

// Writes with a fresh writer and returns the bits written, flushing a
// partial byte with zero bits.
template <typename Fn> std::string bitString(Fn &&Write, int *Count = nullptr) {
  std::vector<uint8_t> Buffer(256, 0);
  mvenc::BitWriter W;
  W.bind(Buffer.data());
  Write(W);
  int N = W.Pending;
  W.alignBits();
  std::string S;
  for (int I = 0; I < N; ++I)
    S += ((Buffer[size_t(I / 8)] >> (7 - I % 8)) & 1) ? '1' : '0';
  if (Count)
    *Count = N;
  return S;
}

}  // namespace mvenc_test

// The encoder's output bytes for fixed inputs, recorded as checksums. Speed
// work changes how the stages compute, never what they compute: every case
// here must keep its bytes, on every code path and with the plain twins
// forced. A mismatch prints the new checksum; a changed stream is a fault
// unless the change to the output was meant and is explained in its commit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "harness.h"

namespace {

using namespace mvenc_test;

uint64_t fnv1a(const std::vector<uint8_t> &Bytes) {
  uint64_t H = 14695981039346656037ull;
  for (uint8_t B : Bytes)
    H = (H ^ B) * 1099511628211ull;
  return H;
}

// The process-wide plain-twin setting, restored when the case ends.
class ForcePlain {
public:
  explicit ForcePlain(bool On) : On_(On) {
    if (On_)
      setenv("TAVISK_FORCE_PLAIN", "1", 1);
  }
  ~ForcePlain() {
    if (On_)
      unsetenv("TAVISK_FORCE_PLAIN");
  }

private:
  bool On_;
};

enum class Source { Progressive, Interlaced, Mpeg1Cif };

struct Case {
  const char *Name;
  Source Kind;
  int Speed, CutAt, Frames;
  int32_t Paths[10];  // all equal: the initialisation's path; else per family
  uint64_t Checksum;
  size_t Bytes;
};

// The transcoder's families: path 6 everywhere but the quantiser (4).
#define TRANSCODER_PATHS {6, 6, 6, 6, 4, 6, 6, 6, 6, 4}
#define ALL(P) {P, P, P, P, P, P, P, P, P, P}

const Case kCases[] = {
    {"progressive_ref", Source::Progressive, 2, -1, 18, ALL(0),
     0x8661c198b9636413ull, 243039},
    {"progressive_mmx", Source::Progressive, 2, -1, 18, ALL(4),
     0x7052813cb6137285ull, 243039},
    {"progressive_sse", Source::Progressive, 2, -1, 18, ALL(6),
     0xd562d733210b7429ull, 243039},
    {"progressive_sse2", Source::Progressive, 2, -1, 18, ALL(7),
     0xd562d733210b7429ull, 243039},
    {"progressive_fast_cut", Source::Progressive, 5, 9, 18, ALL(7),
     0xad980b0217d843a5ull, 319552},
    {"interlaced_ref", Source::Interlaced, 3, -1, 18, ALL(0),
     0xa2ac63ac9f3ee6f5ull, 243039},
    {"interlaced_mmx", Source::Interlaced, 3, -1, 18, ALL(4),
     0x734b930d74159524ull, 243039},
    {"interlaced_sse2", Source::Interlaced, 3, -1, 18, ALL(7),
     0x8b9863973596017bull, 243039},
    {"interlaced_fast_cut", Source::Interlaced, 6, 7, 18, ALL(6),
     0x359397f9386a6789ull, 336990},
    {"mpeg1_ref", Source::Mpeg1Cif, 2, -1, 33, ALL(0),
     0x76525c30fd9d9ac6ull, 150424},
    {"mpeg1_mmx", Source::Mpeg1Cif, 2, -1, 33, ALL(4),
     0x9595279a4e00f90bull, 150424},
    {"mpeg1_transcoder", Source::Mpeg1Cif, 2, -1, 33, TRANSCODER_PATHS,
     0xbc2fdbac2de33994ull, 150424},
    {"mpeg1_transcoder_cut", Source::Mpeg1Cif, 4, 20, 33, TRANSCODER_PATHS,
     0x55a28184b088a83dull, 161831},
    {"mpeg1_sse2", Source::Mpeg1Cif, 2, -1, 33, ALL(7),
     0xbc2fdbac2de33994ull, 150424},
};

void PrintTo(const Case &C, std::ostream *Os) { *Os << C.Name; }

MvencParam paramFor(const Case &C) {
  MvencParam P;
  switch (C.Kind) {
  case Source::Progressive:
    P = baseParam(720, 480, false, 4000000);
    P.iFormat = MVENC_FORMAT_PROGRESSIVE;
    break;
  case Source::Interlaced:
    P = baseParam(720, 480, false, 4000000);
    break;
  case Source::Mpeg1Cif:
    // The transcoder's VideoCD-type target.
    P = baseParam(352, 240, true, 1151929);
    P.iFormat = 7;
    P.iStartVbvDelay = 20481;
    break;
  }
  bool PerFamily = false;
  for (int I = 1; I < 10; ++I)
    PerFamily |= C.Paths[I] != C.Paths[0];
  if (PerFamily) {
    P.iUseCodePaths = 1;
    for (int I = 0; I < 10; ++I)
      P.iCodePath[I] = C.Paths[I];
  }
  return P;
}

class EncoderGolden : public testing::TestWithParam<Case> {};

TEST_P(EncoderGolden, OutputBytesKeepTheirChecksum) {
  const Case &C = GetParam();
  for (bool Plain : {false, true}) {
    SCOPED_TRACE(Plain ? "plain twins forced" : "code path's kernels");
    ForcePlain Setting(Plain);
    const EncodeResult R = encode(paramFor(C), C.Frames, C.Paths[0], C.Speed, false, C.CutAt);
    ASSERT_EQ(R.SetParamResult & MVENC_SEVERITY_ERROR, 0u);
    ASSERT_FALSE(R.Stream.empty());
    EXPECT_EQ(R.Stream.size(), C.Bytes);
    EXPECT_EQ(fnv1a(R.Stream), C.Checksum) << std::hex << "0x" << fnv1a(R.Stream) << std::dec << ", "
                                           << R.Stream.size() << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, EncoderGolden, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &I) { return std::string(I.param.Name); });

}  // namespace

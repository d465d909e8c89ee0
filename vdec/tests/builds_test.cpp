// The three builds in one process: each is a decoder of its own, with its
// own state and work areas, so decoding two streams call by call in two
// builds gives each stream's pictures exactly as decoding it alone does.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vdec/vdec.h"

namespace {

std::vector<uint8_t> fixture(const char *Name) {
  std::ifstream In(std::string(TAVISK_SOURCE_DIR) + "/vdec/tests/corpus/" + Name, std::ios::binary);
  std::vector<uint8_t> Bytes{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  Bytes.erase(Bytes.begin(), Bytes.begin() + 2);  // the fuzz seeds' option bytes
  Bytes.insert(Bytes.end(), {0, 0, 1, 0xB7});
  return Bytes;
}

struct Build {
  int32_t (*Init)(const uint8_t **, const uint8_t **, int32_t *);
  int32_t (*AFrame)(DecodeFrameDesc *);
  int32_t (*Exit)();
};
const Build kMmx{MpegDecInitMMX, MpegDecAFrameMMX, MpegDecExitMMX};
const Build kPen{MpegDecInitPen, MpegDecAFramePen, MpegDecExitPen};
const Build kPenQ{MpegDecInitPenQ, MpegDecAFramePenQ, MpegDecExitPenQ};

// One stream in one build, advanced a call at a time into RGB 5-6-5.
class StreamRun {
public:
  StreamRun(const Build &B, std::vector<uint8_t> Stream) : Lib(B), Data(std::move(Stream)) {
    Current = Data.data();
    End = Data.data() + Data.size();
    Lib.Init(&Current, &End, &Bit);
    Out.assign(48 * 32 * 2, 0);
    D.outputFormat = 5;
    D.outputPitch = 48 * 2;
    D.decodeMask = 7;
    D.outputBuffer = Out.data();
  }
  bool step() {
    if (Done)
      return false;
    Done = Lib.AFrame(&D) != 0;
    if (D.skipped == 0)
      Pictures.push_back(Out);
    return true;
  }
  void finish() {
    while (step()) {
    }
    Lib.Exit();
  }

  const Build &Lib;
  std::vector<uint8_t> Data, Out;
  const uint8_t *Current, *End;
  int32_t Bit = 0;
  DecodeFrameDesc D{};
  bool Done = false;
  std::vector<std::vector<uint8_t>> Pictures;
};

TEST(Builds, InterleavedDecodersKeepApart) {
  const std::vector<uint8_t> Mpeg1 = fixture("mpeg1_ipb_32x32.seed");
  const std::vector<uint8_t> Mpeg2 = fixture("mpeg2_interlaced_48x32.seed");
  const Build *Pairs[][2] = {{&kPen, &kPenQ}, {&kPenQ, &kMmx}, {&kMmx, &kPen}};
  for (const auto &Pair : Pairs) {
    StreamRun AloneA(*Pair[0], Mpeg1), AloneB(*Pair[1], Mpeg2);
    AloneA.finish();
    AloneB.finish();
    StreamRun A(*Pair[0], Mpeg1), B(*Pair[1], Mpeg2);
    while (A.step() | B.step()) {
    }
    A.Lib.Exit();
    B.Lib.Exit();
    ASSERT_FALSE(AloneA.Pictures.empty());
    ASSERT_FALSE(AloneB.Pictures.empty());
    EXPECT_EQ(A.Pictures, AloneA.Pictures);
    EXPECT_EQ(B.Pictures, AloneB.Pictures);
  }
}

}  // namespace

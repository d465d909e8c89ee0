// Sources cut off anywhere: a short program stream (one second of MPEG-2
// video with B pictures and Layer II sound) ended at points spread over
// every phase of its packs, at the end, at the start, and with a stretch
// lost in the middle. Each conversion must end, converted or with an error
// result, without touching memory it does not own (the address sanitizer
// build checks that). A lost stretch makes the decoder pass over pictures it
// cannot place; a later call then runs out of data and stops on the
// buffer's guard bytes, which once wrapped an unsigned count and overran
// the heap.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recoder/pipeline/tests/transcode_driver.h"

namespace recoder_testing {
namespace {

std::vector<uint8_t> readSource(const std::string &Path) {
  std::ifstream F(Path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(F), {});
}

const std::string kShortSource = std::string(TAVISK_SOURCE_DIR) + "/recoder/pipeline/tests/corpus/ntsc_cif_mpeg2.mpg";

TEST(TranscodeTruncated, WholeSourceConverts) {
  const std::vector<uint8_t> Source = readSource(kShortSource);
  ASSERT_GT(Source.size(), 10000u);
  const TranscodeRun R = transcodeBytes(Source);
  EXPECT_EQ(R.Failure, 0) << R.Stage;
  EXPECT_FALSE(R.Output.empty());
}

// A prime stride puts the cuts at every offset within a 2048-byte pack
// over the length of the source, mid-picture and mid-header alike.
TEST(TranscodeTruncated, EveryCutEndsCleanly) {
  const std::vector<uint8_t> Source = readSource(kShortSource);
  ASSERT_GT(Source.size(), 10000u);
  int Converted = 0;
  for (size_t Cut = 1; Cut < Source.size(); Cut += 523) {
    SCOPED_TRACE(Cut);
    const std::vector<uint8_t> Part(Source.begin(), Source.begin() + ptrdiff_t(Cut));
    const TranscodeRun R = transcodeBytes(Part);
    if (R.Failure == 0) {
      ++Converted;
      EXPECT_FALSE(R.Output.empty());
    }
  }
  // Most of the second survives the late cuts.
  EXPECT_GT(Converted, 0);
}

TEST(TranscodeTruncated, EveryStartEndsCleanly) {
  const std::vector<uint8_t> Source = readSource(kShortSource);
  ASSERT_GT(Source.size(), 10000u);
  for (size_t Cut = 1; Cut < Source.size(); Cut += 523) {
    SCOPED_TRACE(Cut);
    const std::vector<uint8_t> Part(Source.begin() + ptrdiff_t(Cut), Source.end());
    const TranscodeRun R = transcodeBytes(Part);
    if (R.Failure == 0) {
      EXPECT_FALSE(R.Output.empty());
    }
  }
}

TEST(TranscodeTruncated, EveryLostStretchEndsCleanly) {
  const std::vector<uint8_t> Source = readSource(kShortSource);
  ASSERT_GT(Source.size(), 10000u);
  for (size_t Cut = 1; Cut + 3000 < Source.size(); Cut += 523) {
    SCOPED_TRACE(Cut);
    std::vector<uint8_t> Part(Source);
    Part.erase(Part.begin() + ptrdiff_t(Cut), Part.begin() + ptrdiff_t(Cut + 3000));
    const TranscodeRun R = transcodeBytes(Part);
    if (R.Failure == 0) {
      EXPECT_FALSE(R.Output.empty());
    }
  }
}

}  // namespace
}  // namespace recoder_testing

// The thumbnail decoder through the outside library's stand-in, over
// streams ffmpeg made: the first intra picture against ffmpeg's own decode
// of it, the shrink to the index picture, and streams whose pictures the
// picture buffer cannot hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/kernel/testing/temp_root.h"
#include "recoder/decoder/output_routines.h"
#include "recoder/pipeline/tests/peer_tools.h"
#include "shelfview/thumbdec/mpeg_thumbnail.h"
#include "shelfview/thumbdec/tests/stream_builder.h"

namespace shelfview {
namespace {

using namespace thumbdec_testing;
using recoder_testing::capture;
using recoder_testing::haveTool;
using recoder_testing::readFile;
using recoder_testing::TempDir;

constexpr size_t kPeerBlock = 1 << 20;

// Sources made once for the program: a 6 Mbit/s MPEG-2 program stream at
// 720 x 480, an MPEG-1 system stream at 352 x 240, and a 1920 x 1088 one.
struct PeerSources {
  TempDir Dir;
  bool Made = false;
  std::string Mpeg2, Mpeg1, Large;

  PeerSources() {
    if (!haveTool("ffmpeg"))
      return;
    Mpeg2 = Dir.path("dvd.mpg");
    Mpeg1 = Dir.path("sif.mpg");
    Large = Dir.path("large.mpg");
    const std::string Source = "ffmpeg -v error -y -f lavfi -i testsrc2=size=";
    std::string Out;
    Made = capture(Source + "720x480:rate=30000/1001 -t 3 -c:v mpeg2video -b:v 6M -minrate 6M -maxrate 6M "
                            "-bufsize 1835k -g 15 -bf 2 -pix_fmt yuv420p -f vob '" + Mpeg2 + "'", Out) &&
           capture(Source + "352x240:rate=30000/1001 -t 2 -c:v mpeg1video -b:v 1150k -g 15 -bf 2 "
                            "-pix_fmt yuv420p -f mpeg '" + Mpeg1 + "'", Out) &&
           capture(Source + "1920x1088:rate=30000/1001 -t 1 -c:v mpeg2video -b:v 8M -g 15 -bf 2 "
                            "-pix_fmt yuv420p -f vob '" + Large + "'", Out);
  }
};

const PeerSources &sources() {
  static PeerSources S;
  return S;
}

// ffmpeg's decode of the first intra picture (planar 4:2:0), turned into
// B, G, R rows bottom-up by the decoder's own colour conversion: what is
// compared is the decoding, not two colour conversions' chroma filters.
Bytes ffmpegFirstIntra(const std::string &File, int Width, int Height) {
  std::string Planar;
  capture("ffmpeg -v error -i '" + File + "' -vf 'select=eq(pict_type\\,I)' -frames:v 1 -pix_fmt yuv420p "
          "-f rawvideo -",
          Planar);
  const size_t Luma = size_t(Width) * Height;
  if (Planar.size() != Luma * 3 / 2)
    return {};
  const auto *Y = reinterpret_cast<const uint8_t *>(Planar.data());
  const uint8_t *Cb = Y + Luma, *Cr = Cb + Luma / 4;
  const int Pitch = Width * 3;
  Bytes Out(size_t(Pitch) * Height, 0);
  const mvdec::RoutineTable &T = mvdec::routineSet(mvdec::RoutineSet::Weighted, mvdec::SimdLevel::Plain);
  T.rgb24ProgressiveExact(Y, Cb, Cr, Out.data(), Width, Height, Pitch, Width);
  T.convertTail(mvdec::OutputKind::Rgb24, mvdec::ScanMode::Progressive, Y, Cb, Cr, Out.data(), Width, Height, Pitch,
                Width);
  return Out;
}

double psnr(const Bytes &Reference, const uint8_t *Ours) {
  double Sum = 0;
  for (size_t I = 0; I < Reference.size(); ++I)
    Sum += double(int(Reference[I]) - int(Ours[I])) * double(int(Reference[I]) - int(Ours[I]));
  const double Mse = Sum / double(Reference.size());
  return Mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / Mse);
}

Bytes firstBlock(const std::string &File) {
  Bytes All = readFile(File);
  if (All.size() > kPeerBlock)
    All.resize(kPeerBlock);
  return All;
}

class ThumbPeerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("TAVISK_LIBRARY_PATH", TAVISK_BIN_DIR, 1);
    if (!sources().Made)
      GTEST_SKIP() << "ffmpeg is needed";
  }
  tavisk::kernel::test::TempRoot Root{"thumbpeer"};
};

TEST_F(ThumbPeerTest, TheFirstIntraPictureMatchesFfmpegsDecode) {
  struct Case {
    std::string File;
    int Width, Height;
  };
  for (const Case &C : {Case{sources().Mpeg2, 720, 480}, Case{sources().Mpeg1, 352, 240}}) {
    const Bytes Block = firstBlock(C.File);
    CMpegThumbnail T;
    const int Stopped = T.DecodePicture(Block.data(), int(Block.size()));
    EXPECT_GT(Stopped, 0) << C.File;
    EXPECT_LE(Stopped, int(Block.size()));
    ASSERT_TRUE(T.decoded()) << C.File;
    ASSERT_EQ(T.pictureWidth(), C.Width);
    ASSERT_EQ(T.pictureHeight(), C.Height);
    const Bytes Reference = ffmpegFirstIntra(C.File, C.Width, C.Height);
    ASSERT_EQ(Reference.size(), size_t(C.Width) * C.Height * 3);
    const double Psnr = psnr(Reference, T.outputBuffer());
    RecordProperty("psnr_" + std::to_string(C.Width), std::to_string(Psnr));
    EXPECT_GT(Psnr, 35.0) << C.File;
  }
}

// 720 x 480 to 80 x 60: every ninth column of every eighth row, in the
// picture buffer's row order.
TEST_F(ThumbPeerTest, TheIndexPictureTakesEveryNinthColumnOfEveryEighthRow) {
  const Bytes Block = firstBlock(sources().Mpeg2);
  CMpegThumbnail T;
  T.DecodePicture(Block.data(), int(Block.size()));
  ASSERT_EQ(T.pictureWidth(), 720);
  Bytes Thumb(80 * 60 * 3 + 3, 0xEE);
  ASSERT_TRUE(T.ScaleTo(Thumb.data(), 80, 60));
  const uint8_t *Picture = T.outputBuffer();
  size_t Differ = 0, Varied = 0;
  for (int Y = 0; Y < 60; ++Y)
    for (int X = 0; X < 80; ++X)
      for (int K = 0; K < 3; ++K) {
        const uint8_t Want = Picture[(size_t(Y) * 8 * 720 + size_t(X) * 9) * 3 + K];
        Differ += Thumb[(size_t(Y) * 80 + X) * 3 + K] != Want;
        Varied += Want != Picture[0];
      }
  EXPECT_EQ(Differ, 0u);
  EXPECT_GT(Varied, 1000u);  // a picture, not a flat field
  EXPECT_EQ(Thumb.back(), 0xEE);
}

// A sequence larger than the picture buffer holds is never started.
TEST_F(ThumbPeerTest, ASequenceLargerThanThePictureBufferIsNotDecoded) {
  const Bytes Block = firstBlock(sources().Large);
  CMpegThumbnail T;
  const int Stopped = T.DecodePicture(Block.data(), int(Block.size()));
  EXPECT_GE(Stopped, 0);
  EXPECT_FALSE(T.decoded());
  const uint8_t *P = T.outputBuffer();
  EXPECT_TRUE(std::all_of(P, P + CMpegThumbnail::kOutputBytes, [](uint8_t B) { return B == 0; }));
  Bytes Thumb(80 * 60 * 3, 0xAA);
  T.ScaleTo(Thumb.data(), 80, 60);
  EXPECT_TRUE(std::all_of(Thumb.begin(), Thumb.end(), [](uint8_t B) { return B == 0; }));
}

// A stream that starts as 720 x 480 and goes on as 1920 x 1088 inside the
// fed bytes: the decoder decodes the large picture but is told it may write
// only a 720 x 480 one, so nothing lands past the buffer (the sanitizer
// build checks the writes).
TEST_F(ThumbPeerTest, ASequenceGrowingPastThePictureBufferWritesNothingPastIt) {
  Bytes Block = mpeg2Pack();
  append(Block, mpeg2Packet(0xE0, sequenceHeader(720, 480)));
  Bytes Large = firstBlock(sources().Large);
  Large.resize(kPeerBlock - Block.size());
  append(Block, Large);
  CMpegThumbnail T;
  const int Stopped = T.DecodePicture(Block.data(), int(Block.size()));
  EXPECT_GT(Stopped, 0);
  EXPECT_TRUE(T.decoded());
  const uint8_t *P = T.outputBuffer();
  EXPECT_TRUE(std::all_of(P, P + CMpegThumbnail::kOutputBytes, [](uint8_t B) { return B == 0; }));
}

} // namespace
} // namespace shelfview

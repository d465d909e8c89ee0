// Pictures through the filter against ffmpeg's decode of the same
// ffmpeg-made elementary stream, for each output the filter connects with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "mvdecfilt/tests/harness.h"
#include "recoder/decoder/tests/peer_util.h"

namespace mvdecfilt::test {
namespace {

using mvdec::testing::haveTool;
using mvdec::testing::readFile;
using mvdec::testing::run;
using mvdec::testing::TempDir;

constexpr int W = 176, H = 144, Frames = 12;

// The stream's sequence header and extensions, as a splitter would put them
// in the input type.
CMediaType typeOf(const std::vector<uint8_t> &Stream) {
  size_t End = 4;
  while (End + 4 <= Stream.size() &&
         !(Stream[End] == 0 && Stream[End + 1] == 0 && Stream[End + 2] == 1 && Stream[End + 3] != 0xB5))
    ++End;
  return mpeg2Type(std::vector<uint8_t>(Stream.begin(), Stream.begin() + ptrdiff_t(End)));
}

class FilterPeer : public FilterTest {};

TEST_F(FilterPeer, PicturesMatchFfmpegInEveryOutput) {
  if (!haveTool("ffmpeg"))
    GTEST_SKIP() << "ffmpeg is not installed";
  TempDir Dir;
  const std::string Stream = Dir.path("s.m2v");
  ASSERT_TRUE(run("ffmpeg -nostdin -loglevel error -y -f lavfi -i gradients=size=176x144:rate=25:speed=0.05:x0=0:y0=0:x1=175:y1=143:nb_colors=2:c0=0x2050c0:c1=0xe0a040 -frames:v 12 "
                  "-c:v mpeg2video -q:v 2 -g 6 -bf 2 -f mpeg2video " + Stream));
  const std::vector<uint8_t> Bytes = readFile(Stream);
  ASSERT_FALSE(Bytes.empty());

  struct Case {
    const char *Name;
    const GUID *Subtype;
    const char *PixelFormat;  // ffmpeg's output to compare with
    int BytesPerPixel;
    int ReferenceBytesPerPixel;
  };
  const Case Cases[] = {
      {"YUY2", &MEDIASUBTYPE_YUY2, "yuyv422", 2, 2},
      {"RGB24", &MEDIASUBTYPE_RGB24, "bgr24", 3, 3},
      // Against full 8-bit colour: two 5-6-5 roundings would differ by a step.
      {"RGB565", &MEDIASUBTYPE_RGB565, "bgr24", 2, 3},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    TearDown();
    SetUp();
    const std::string Reference = Dir.path(std::string(C.Name) + ".raw");
    ASSERT_TRUE(run("ffmpeg -nostdin -loglevel error -y -i " + Stream + " -f rawvideo -pix_fmt " + C.PixelFormat +
                    " " + Reference));
    const std::vector<uint8_t> Raw = readFile(Reference);
    const size_t Frame = size_t(W) * H * C.BytesPerPixel;
    const size_t ReferenceFrame = size_t(W) * H * C.ReferenceBytesPerPixel;
    ASSERT_EQ(Raw.size(), ReferenceFrame * Frames);

    connect(typeOf(Bytes), *C.Subtype);
    for (size_t At = 0; At < Bytes.size(); At += 4096) {
      const size_t Length = std::min<size_t>(4096, Bytes.size() - At);
      ASSERT_EQ(send(Bytes.data() + At, Length, At == 0 ? std::optional<REFERENCE_TIME>(0) : std::nullopt, At == 0,
                     At == 0),
                S_OK);
    }
    static const uint8_t End[4] = {0, 0, 1, 0xB7};
    ASSERT_EQ(send(End, 4), S_OK);
    ASSERT_EQ(kept().size(), size_t(Frames));
    for (size_t K = 0; K < kept().size(); ++K) {
      const std::vector<uint8_t> &Ours = kept()[K].Bytes;
      ASSERT_EQ(Ours.size(), Frame);
      // Only the first sample is stamped: the call that takes in the first P
      // picture moves the extrapolated time on too.
      if (K > 0) {
        EXPECT_EQ(kept()[K].Start - kept()[K - 1].Start, K == 1 ? 800000 : 400000) << K;
      }
      std::vector<uint8_t> Theirs(Raw.begin() + ptrdiff_t(K * ReferenceFrame),
                                  Raw.begin() + ptrdiff_t((K + 1) * ReferenceFrame));
      if (*C.Subtype == MEDIASUBTYPE_YUY2) {
        // Luma as decoded; chroma also carries how each side fills in the
        // rows 4:2:0 leaves out.
        std::vector<uint8_t> LumaA, LumaB;
        for (size_t I = 0; I < Ours.size(); I += 2) {
          LumaA.push_back(Ours[I]);
          LumaB.push_back(Theirs[I]);
        }
        EXPECT_GE(mvdec::testing::psnr(LumaA, LumaB), 40.0) << "picture " << K;
        EXPECT_GE(mvdec::testing::psnr(Ours, Theirs), 35.0) << "picture " << K;
        continue;
      }
      // A bottom-up bitmap: its last row is the picture's top.
      std::vector<uint8_t> Flipped = Ours;
      const size_t Row = size_t(W) * C.BytesPerPixel;
      for (int Y = 0; Y < H; ++Y)
        std::memcpy(Flipped.data() + size_t(Y) * Row, Ours.data() + size_t(H - 1 - Y) * Row, Row);
      auto channels = [&](const std::vector<uint8_t> &Packed) {
        if (*C.Subtype != MEDIASUBTYPE_RGB565)
          return Packed;
        // 5-6-5 widened to blue, green, red bytes by repeating the top bits.
        std::vector<uint8_t> Out;
        for (size_t I = 0; I + 1 < Packed.size(); I += 2) {
          const int P = Packed[I] | Packed[I + 1] << 8;
          const int R = P >> 11, G = (P >> 5) & 63, B = P & 31;
          Out.push_back(uint8_t(B << 3 | B >> 2));
          Out.push_back(uint8_t(G << 2 | G >> 4));
          Out.push_back(uint8_t(R << 3 | R >> 2));
        }
        return Out;
      };
      const double Psnr = mvdec::testing::psnr(channels(Flipped), Theirs);
      // Cutting colour to 5-6-5 alone costs about 38 dB against full colour.
      const double Least = *C.Subtype == MEDIASUBTYPE_RGB565 ? 36.0 : 40.0;
      EXPECT_GE(Psnr, Least) << "picture " << K;
    }
  }
}

}  // namespace
}  // namespace mvdecfilt::test

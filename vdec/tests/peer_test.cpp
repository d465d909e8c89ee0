// Streams made by ffmpeg decode within PSNR bounds of ffmpeg's own decode,
// into packed YUV and into 24-bit RGB.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vdec/kernels/kernels.h"
#include "vdec/vdec.h"

namespace {

bool haveFfmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

class TempDir {
public:
  TempDir() {
    char Template[] = "/tmp/vdec_peer_XXXXXX";
    if (char *P = mkdtemp(Template))
      Dir = P;
  }
  ~TempDir() {
    if (!Dir.empty())
      std::system(("rm -rf '" + Dir + "'").c_str());
  }
  std::string path(const std::string &Name) const { return Dir + "/" + Name; }

private:
  std::string Dir;
};

std::vector<uint8_t> readFile(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

struct Picture {
  int Type = 0;
  std::vector<uint8_t> Bytes;
};

// Decodes a whole elementary stream with the library into Format.
std::vector<Picture> decode(const std::vector<uint8_t> &Stream, int W, int H, int Format,
                            int BytesPerPixel, int Progscan = 0) {
  std::vector<uint8_t> Data = Stream;
  const uint8_t End[4] = {0, 0, 1, 0xB7};
  Data.insert(Data.end(), End, End + 4);
  const uint8_t *Current = Data.data();
  const uint8_t *Last = Data.data() + Data.size();
  int32_t Bit = 0;
  MpegDecInitMMX(&Current, &Last, &Bit);
  std::vector<uint8_t> Out(static_cast<size_t>(W) * H * BytesPerPixel);
  DecodeFrameDesc D{};
  D.outputFormat = Format;
  D.outputPitch = W * BytesPerPixel;
  D.decodeMask = 7;
  D.progscan = Progscan;
  D.outputBuffer = Out.data();
  std::vector<Picture> Pictures;
  for (int Guard = 0; Guard < 10000; ++Guard) {
    int32_t R = MpegDecAFrameMMX(&D);
    if (D.skipped == 0)
      Pictures.push_back({D.pictureType, Out});
    if (R != 0)
      break;
  }
  MpegDecExitMMX();
  return Pictures;
}

double psnr(const uint8_t *A, const uint8_t *B, size_t N) {
  double Sum = 0;
  for (size_t I = 0; I < N; ++I) {
    double D = double(A[I]) - double(B[I]);
    Sum += D * D;
  }
  if (Sum == 0)
    return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * double(N) / Sum);
}

// RGB 5-6-5 words as 8-bit R, G, B components.
std::vector<uint8_t> components565(const std::vector<uint8_t> &Words) {
  std::vector<uint8_t> Out;
  for (size_t I = 0; I + 1 < Words.size(); I += 2) {
    int W = Words[I] | Words[I + 1] << 8;
    Out.push_back(static_cast<uint8_t>((W >> 11) << 3));
    Out.push_back(static_cast<uint8_t>(((W >> 5) & 63) << 2));
    Out.push_back(static_cast<uint8_t>((W & 31) << 3));
  }
  return Out;
}

struct Case {
  const char *Name;
  int Width, Height;
  const char *Options;   // encoder options
  bool Interlaced;       // pictures carry progressive_frame 0
};

// Each case exercises one part of the syntax.
const Case kCases[] = {
    {"mpeg1_ipb", 352, 288, "-c:v mpeg1video -g 12 -bf 2 -q:v 5", false},
    {"mpeg1_custom_matrices", 176, 144,
     "-c:v mpeg1video -g 9 -bf 1 -q:v 4 -intra_matrix "
     "8,16,16,18,18,20,22,24,24,26,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,"
     "46,47,48,49,50,51,52,53,54,55,56,57,58,59,60,61,62,63,64,65,66,67,68,69,70,71,72,73,74,75,76,"
     "77,78,79 -inter_matrix "
     "16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,"
     "46,47,48,49,50,51,52,53,54,55,56,57,58,59,60,61,62,63,64,65,66,67,68,69,70,71,72,73,74,75,76,"
     "77,78,79",
     false},
    {"mpeg2_progressive", 352, 288, "-c:v mpeg2video -g 12 -bf 2 -q:v 5", false},
    {"mpeg2_altscan_intravlc_nonlinear", 352, 288,
     "-c:v mpeg2video -g 12 -bf 2 -q:v 3 -qmax 28 -alternate_scan 1 -intra_vlc 1 -non_linear_quant 1",
     true},  // the encoder marks alternate-scan pictures as not progressive
    {"mpeg2_interlaced", 352, 288,
     "-c:v mpeg2video -g 12 -bf 2 -b:v 2500k -flags +ildct+ilme -top 1", true},
    {"mpeg2_width_360", 360, 240, "-c:v mpeg2video -g 6 -bf 2 -q:v 4", false},
};

class PeerDecode : public ::testing::TestWithParam<Case> {};

// Makes the stream and ffmpeg's planar decode of it.
bool makeStream(const TempDir &T, const Case &C, std::vector<uint8_t> &Stream,
                std::vector<uint8_t> &Reference) {
  std::string Size = std::to_string(C.Width) + "x" + std::to_string(C.Height);
  std::string Make = "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + Size +
                     ":rate=25 -frames:v 30 -threads 1 -pix_fmt yuv420p " + C.Options +
                     " -f rawvideo '" + T.path("s.mpv") + "'";
  // -f rawvideo keeps the elementary stream as the encoder wrote it.
  std::string Ref = "ffmpeg -v error -y -threads 1 -f mpegvideo -i '" + T.path("s.mpv") +
                    "' -fps_mode passthrough -f rawvideo -pix_fmt yuv420p '" + T.path("r.yuv") + "'";
  if (std::system(Make.c_str()) != 0 || std::system(Ref.c_str()) != 0)
    return false;
  Stream = readFile(T.path("s.mpv"));
  Reference = readFile(T.path("r.yuv"));
  return !Stream.empty() && !Reference.empty();
}

TEST_P(PeerDecode, PackedYuvAndRgbMatchFfmpeg) {
  if (!haveFfmpeg())
    GTEST_SKIP() << "ffmpeg is not installed";
  const Case &C = GetParam();
  TempDir T;
  std::vector<uint8_t> Stream, Reference;
  ASSERT_TRUE(makeStream(T, C, Stream, Reference));
  const int W = C.Width, H = C.Height;
  const size_t FrameSize = size_t(W) * H * 3 / 2;
  const size_t Frames = Reference.size() / FrameSize;
  ASSERT_EQ(Frames, 30u);

  // Packed YUV: take the planes back out of the packed rows.
  std::vector<Picture> Yuy2 = decode(Stream, W, H, 1, 2);
  ASSERT_EQ(Yuy2.size(), Frames);
  double WorstY = 99, WorstC = 99;
  for (size_t F = 0; F < Frames; ++F) {
    const uint8_t *Ref = Reference.data() + F * FrameSize;
    const uint8_t *RefCb = Ref + W * H, *RefCr = RefCb + W * H / 4;
    std::vector<uint8_t> Y(size_t(W) * H), Cb(size_t(W) * H / 4), Cr(size_t(W) * H / 4);
    const std::vector<uint8_t> &P = Yuy2[F].Bytes;
    for (int R = 0; R < H; ++R)
      for (int X = 0; X < W; ++X)
        Y[size_t(R) * W + X] = P[size_t(R) * W * 2 + 2 * X];
    // Rows that carry a chroma row unblended: 2k (progressive), or 4m for
    // even and 4m + 3 for odd chroma rows (interlaced).
    for (int K = 0; K < H / 2; ++K) {
      int Line = C.Interlaced ? ((K & 1) ? 4 * (K / 2) + 3 : 4 * (K / 2)) : 2 * K;
      for (int I = 0; I < W / 2; ++I) {
        Cb[size_t(K) * W / 2 + I] = P[size_t(Line) * W * 2 + 4 * I + 1];
        Cr[size_t(K) * W / 2 + I] = P[size_t(Line) * W * 2 + 4 * I + 3];
      }
    }
    WorstY = std::min(WorstY, psnr(Y.data(), Ref, Y.size()));
    WorstC = std::min(WorstC, std::min(psnr(Cb.data(), RefCb, Cb.size()),
                                       psnr(Cr.data(), RefCr, Cr.size())));
  }
  RecordProperty("worst_psnr_y", std::to_string(WorstY));
  RecordProperty("worst_psnr_c", std::to_string(WorstC));
  std::printf("%s: worst PSNR Y %.2f dB, chroma %.2f dB\n", C.Name, WorstY, WorstC);
  EXPECT_GT(WorstY, 50.0);
  EXPECT_GT(WorstC, 50.0);

  // The other formats against ffmpeg's planes run through the same
  // converter: 24-bit RGB, RGB 5-6-5, and de-interlaced packed YUV.
  struct Output {
    const char *Name;
    int Format, Bytes, Progscan;
    vdec::Converter Progressive, Interlaced;
    double Bound;
  };
  const Output Outputs[] = {
      {"RGB24", 3, 3, 0, vdec::yuv420_rgb24_frame_progressive_exact,
       vdec::yuv420_rgb24_frame_interlaced_exact, 48.0},
      {"RGB565", 5, 2, 0, vdec::yuv420_rgb565_frame_progressive,
       vdec::yuv420_rgb565_frame_interlaced, 45.0},
      {"YUY2 de-interlaced", 1, 2, 1, vdec::yuv420_yuy2_frame_progressive,
       vdec::yuv420_yuy2_frame_de_interlaced, 50.0},
  };
  for (const Output &O : Outputs) {
    std::vector<Picture> Got = decode(Stream, W, H, O.Format, O.Bytes, O.Progscan);
    ASSERT_EQ(Got.size(), Frames) << O.Name;
    std::vector<uint8_t> Expected(size_t(W) * H * O.Bytes);
    double Worst = 99;
    for (size_t F = 0; F < Frames; ++F) {
      const uint8_t *Ref = Reference.data() + F * FrameSize;
      (C.Interlaced ? O.Interlaced : O.Progressive)(Ref, Ref + W * H, Ref + W * H + W * H / 4,
                                                    Expected.data(), W, H, W * O.Bytes);
      if (O.Format == 5) {
        // Compare the colour components, not the bytes of the words.
        std::vector<uint8_t> A = components565(Got[F].Bytes), B = components565(Expected);
        Worst = std::min(Worst, psnr(A.data(), B.data(), A.size()));
        continue;
      }
      Worst = std::min(Worst, psnr(Got[F].Bytes.data(), Expected.data(), Expected.size()));
    }
    std::printf("%s: worst PSNR %s %.2f dB\n", C.Name, O.Name, Worst);
    EXPECT_GT(Worst, O.Bound) << O.Name;
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, PeerDecode, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &I) { return I.param.Name; });

}  // namespace

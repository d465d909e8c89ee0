// Streams made by ffmpeg at test time, decoded by ffmpeg and by us: same
// number of pictures, same order, and close pictures (the inverse DCTs
// differ by design, so not bit for bit).
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "recoder/decoder/cpu_features.h"
#include "recoder/decoder/dsp.h"
#include "recoder/decoder/output_routines.h"
#include "recoder/decoder/tests/peer_util.h"

namespace mvdec {
namespace {

using namespace mvdec::testing;

// Name doubles as the suffix of the test's name, so it must be unique and hold only letters,
// digits and underscores. Options goes into a shell command and is also searched for "ildct" to
// tell the interlaced streams.
struct StreamCase {
  const char *Name;
  int Width, Height;
  const char *Source;  // lavfi source
  const char *Options; // encoder options
};

// What each stream covers is in its name.
const StreamCase kStreams[] = {
    {"mpeg1_352x240", 352, 240, "testsrc", "-c:v mpeg1video -g 12 -bf 2 -q:v 5"},
    {"mpeg2_progressive_720x576", 720, 576, "testsrc", "-c:v mpeg2video -g 15 -bf 2 -b:v 5M"},
    {"mpeg2_interlaced_altscan_nonlinear_720x480", 720, 480, "mandelbrot",
     "-c:v mpeg2video -g 12 -bf 2 -q:v 5 -qmax 28 -flags +ilme+ildct -alternate_scan 1 -non_linear_quant 1 -top 1"},
    {"mpeg2_interlaced_bottom_first_intravlc_dc10_720x576", 720, 576, "testsrc",
     "-c:v mpeg2video -g 9 -bf 2 -b:v 4M -flags +ilme+ildct -top 0 -intra_vlc 1 -dc 10"},
    {"mpeg2_no_b_352x240", 352, 240, "mandelbrot", "-c:v mpeg2video -g 20 -bf 0 -q:v 3"},
    {"mpeg2_cropped_700x476", 700, 476, "testsrc", "-c:v mpeg2video -g 12 -bf 2 -b:v 3M -flags +ilme+ildct"},
};

// The tests share the way streams are made, not the streams: gtest builds a new fixture for each
// test, so each one encodes into its own directory, which goes when the fixture does.
class PeerStreams : public ::testing::TestWithParam<StreamCase> {
protected:
  void SetUp() override {
    if (!haveTool("ffmpeg"))
      GTEST_SKIP() << "ffmpeg is not installed";
  }
  // Encodes the case and decodes it with ffmpeg; answers the stream.
  std::vector<uint8_t> make(const StreamCase &C, std::vector<std::vector<uint8_t>> &Reference, int Frames = 24) {
    // A second call within one test overwrites both files, but by then the first stream and its
    // reference are already in memory.
    std::string Es = Dir.path("stream.m2v"), Raw = Dir.path("reference.yuv");
    std::string Encode = "ffmpeg -nostdin -loglevel error -y -f lavfi -i " + std::string(C.Source) +
                         "=size=" + std::to_string(C.Width) + "x" + std::to_string(C.Height) +
                         ":rate=25 -frames:v " + std::to_string(Frames) + " " + C.Options +
                         " -threads 1 -f mpeg2video " + Es;
    // Passthrough writes each decoded picture once, with none repeated or dropped to hold a frame
    // rate, so the number of pictures in the file can be compared with ours.
    std::string Decode = "ffmpeg -nostdin -loglevel error -y -threads 1 -i " + Es +
                         " -fps_mode passthrough -f rawvideo -pix_fmt yuv420p " + Raw;
    // A failed command only records a failure here, as a function that returns a value can't use
    // ASSERT. A file that was never written then reads as empty, which is why some callers assert
    // that Reference is not empty.
    EXPECT_TRUE(run(Encode)) << Encode;
    EXPECT_TRUE(run(Decode)) << Decode;
    Reference = splitPlanar(readFile(Raw), C.Width, C.Height);
    return readFile(Es);
  }
  TempDir Dir;
};

TEST_P(PeerStreams, EveryPictureInOrderAbove40dB) {
  const StreamCase &C = GetParam();
  std::vector<std::vector<uint8_t>> Reference;
  std::vector<uint8_t> Stream = make(C, Reference);
  ASSERT_FALSE(Reference.empty());
  std::vector<DecodedPicture> Ours = decodeStream(Stream);
  ASSERT_EQ(Ours.size(), Reference.size());
  double Worst = 99;
  for (size_t I = 0; I < Ours.size(); ++I) {
    ASSERT_EQ(Ours[I].Width, C.Width);
    ASSERT_EQ(Ours[I].Height, C.Height);
    double P = psnr(Ours[I].Bytes, Reference[I]);
    // With 8-bit samples 40 dB is a mean squared error of 255 * 255 / 10000, about 6.5, or roughly
    // 2.5 steps a sample. Luma and chroma count together as one run of bytes.
    EXPECT_GT(P, 40.0) << "picture " << I;
    Worst = std::min(Worst, P);
  }
  RecordProperty("worst_psnr", std::to_string(Worst));
  std::printf("%s: %zu pictures, worst PSNR %.2f dB\n", C.Name, Ours.size(), Worst);
}

TEST_P(PeerStreams, PlainKernelsGiveThePicturesOfTheSimdOnes) {
  std::vector<std::vector<uint8_t>> Reference;
  std::vector<uint8_t> Stream = make(GetParam(), Reference, 12);
  std::vector<DecodedPicture> Fast = decodeStream(Stream);
  // The switch takes no decoder, so it reaches beyond this test. It goes back before the first
  // ASSERT, because a failed ASSERT returns at once and would leave later tests in the process on
  // the plain kernels.
  forcePlainKernels(true);
  std::vector<DecodedPicture> Plain = decodeStream(Stream);
  forcePlainKernels(false);
  ASSERT_EQ(Fast.size(), Plain.size());
  for (size_t I = 0; I < Fast.size(); ++I)
    ASSERT_EQ(Fast[I].Bytes, Plain[I].Bytes) << "picture " << I;
}

// The bytes of 16-bit RGB output as 8-bit channels, so that a step of one
// in green counts as one and not as 32 in the low byte.
std::vector<uint8_t> channels(const std::vector<uint8_t> &Bytes, int32_t Format) {
  if (Format != DOC_RGB565 && Format != DOC_RGB555)
    return Bytes;
  std::vector<uint8_t> Out;
  Out.reserve(Bytes.size() / 2 * 3);
  for (size_t I = 0; I + 1 < Bytes.size(); I += 2) {
    const unsigned W = Bytes[I] | Bytes[I + 1] << 8;
    const bool Six = Format == DOC_RGB565;
    // The cast drops what lies above the channel: in 555 a set bit 15 gives 0x8000 >> 10 = 32,
    // then 32 << 3 = 256, which is stored as 0. A 565 word of 0xFFFF becomes 248, 252, 248.
    Out.push_back(uint8_t((W >> (Six ? 11 : 10)) << 3));
    Out.push_back(uint8_t(((W >> 5) & (Six ? 63 : 31)) << (Six ? 2 : 3)));
    Out.push_back(uint8_t((W & 31) << 3));
  }
  return Out;
}

// The packed and RGB outputs of every stream: as many pictures as ffmpeg
// decodes, each exactly the plain conversion (of the set this processor
// selects) of our planar picture, and within 40 dB of the same conversion
// of ffmpeg's picture.
TEST_P(PeerStreams, PackedAndRgbOutputsConvertEveryPicture) {
  const StreamCase &C = GetParam();
  std::vector<std::vector<uint8_t>> Reference;
  std::vector<uint8_t> Stream = make(C, Reference, 12);
  ASSERT_FALSE(Reference.empty());
  const std::vector<DecodedPicture> Planar = decodeStream(Stream);
  ASSERT_EQ(Planar.size(), Reference.size());
  const bool Interlaced = std::string(C.Options).find("ildct") != std::string::npos;
  const RoutineTable &T = routineSet(
      (CpuFeatureFlags() & CPU_INTEGER_SSE) ? RoutineSet::ByteAverage : RoutineSet::Weighted, SimdLevel::Plain);
  struct Format {
    const char *Name;
    int32_t Code;
    int Bytes;
    OutputKind Kind;
    // The packed YUV interlaced routine takes a scratch row as a ninth argument, so it does not
    // fit this pointer type and convert calls it by name.
    FrameRoutine Progressive, InterlacedRoutine;  // null: the packed YUV interlaced routine
  };
  const Format Formats[] = {
      {"YUY2", DOC_YUY2, 2, OutputKind::Yuy2, T.yuy2Progressive, nullptr},
      {"RGB24", DOC_RGB24, 3, OutputKind::Rgb24, T.rgb24ProgressiveExact, T.rgb24InterlacedExact},
      {"RGB565", DOC_RGB565, 2, OutputKind::Rgb565, T.rgb565Progressive, T.rgb565Interlaced},
      {"RGB555", DOC_RGB555, 2, OutputKind::Rgb555, T.rgb555Progressive, T.rgb555Interlaced},
  };
  const int W = C.Width, H = C.Height;
  for (const Format &F : Formats) {
    const int Pitch = F.Bytes * W;
    auto convert = [&](const std::vector<uint8_t> &P) {
      std::vector<uint8_t> Out(size_t(Pitch) * H, 0);
      // The planes lie end to end, chroma halved both ways: for 720x576 Cb starts at byte 414720
      // and Cr at 518400.
      const uint8_t *Y = P.data(), *Cb = Y + size_t(W) * H, *Cr = Cb + size_t(W / 2) * (H / 2);
      std::vector<uint8_t> Scratch(2 * size_t(W));
      if (!Interlaced)
        F.Progressive(Y, Cb, Cr, Out.data(), W, H, Pitch, W);
      else if (F.InterlacedRoutine)
        F.InterlacedRoutine(Y, Cb, Cr, Out.data(), W, H, Pitch, W);
      else
        T.yuy2Interlaced(Y, Cb, Cr, Out.data(), W, H, Pitch, W, Scratch.data());
      // The tail step follows the frame routine on the same buffer, and its scan mode must match
      // the routine chosen above. Out starts as zeros, so a row that neither of them writes stays
      // zero in the expected picture.
      T.convertTail(F.Kind, Interlaced ? ScanMode::Interlaced : ScanMode::Progressive, Y, Cb, Cr, Out.data(), W, H,
                    Pitch, W);
      return Out;
    };
    DecodeOptions Options;
    Options.Format = F.Code;
    Options.Pitch = Pitch;
    const std::vector<DecodedPicture> Ours = decodeStream(Stream, Options);
    ASSERT_EQ(Ours.size(), Planar.size()) << F.Name;
    double Worst = 99;
    for (size_t I = 0; I < Ours.size(); ++I) {
      ASSERT_EQ(Ours[I].Bytes, convert(Planar[I].Bytes)) << F.Name << " picture " << I;
      // Both sides go through the same conversion, so the PSNR measures the decoding difference as
      // it looks after conversion, not a difference between two converters.
      const double P = psnr(channels(Ours[I].Bytes, F.Code), channels(convert(Reference[I]), F.Code));
      EXPECT_GT(P, 40.0) << F.Name << " picture " << I;
      Worst = std::min(Worst, P);
    }
    std::printf("%s %s: %zu pictures, worst PSNR %.2f dB\n", C.Name, F.Name, Ours.size(), Worst);
  }
}

INSTANTIATE_TEST_SUITE_P(Ffmpeg, PeerStreams, ::testing::ValuesIn(kStreams),
                         [](const ::testing::TestParamInfo<StreamCase> &I) { return std::string(I.param.Name); });

// Runs fixed streams with TEST_F while keeping make and the ffmpeg check. No parameter is set for
// these tests, so they index kStreams and must not call GetParam.
class PeerBehaviour : public PeerStreams {};

TEST_F(PeerBehaviour, TwoInstancesOnTwoThreadsDecodeAsOneAtATime) {
  std::vector<std::vector<uint8_t>> RefA, RefB;
  std::vector<uint8_t> A = make(kStreams[0], RefA, 12);
  TempDir Other;
  std::vector<uint8_t> B = make(kStreams[2], RefB, 12);
  std::vector<DecodedPicture> SerialA = decodeStream(A), SerialB = decodeStream(B);
  std::vector<DecodedPicture> ThreadA, ThreadB;
  // decodeStream takes the stream by value, so each thread decodes its own copy and fills its own
  // vector. Both joins must come before the vectors are read.
  std::thread Ta([&] { ThreadA = decodeStream(A); });
  std::thread Tb([&] { ThreadB = decodeStream(B); });
  Ta.join();
  Tb.join();
  ASSERT_EQ(ThreadA.size(), SerialA.size());
  ASSERT_EQ(ThreadB.size(), SerialB.size());
  for (size_t I = 0; I < SerialA.size(); ++I)
    EXPECT_EQ(ThreadA[I].Bytes, SerialA[I].Bytes);
  for (size_t I = 0; I < SerialB.size(); ++I)
    EXPECT_EQ(ThreadB[I].Bytes, SerialB[I].Bytes);
}

// Hidden pictures must still be decoded, since later ones predict from them: a group may run to 15
// pictures, well past the 7 calls without output.
TEST_F(PeerBehaviour, NoOutputKeepsTheReferenceChain) {
  std::vector<std::vector<uint8_t>> Reference;
  std::vector<uint8_t> Stream = make(kStreams[1], Reference, 20);
  std::vector<DecodedPicture> All = decodeStream(Stream);
  DecodeOptions Options;
  Options.NoOutputFirst = 7;
  std::vector<DecodedPicture> Late = decodeStream(Stream, Options);
  ASSERT_FALSE(Late.empty());
  ASSERT_LT(Late.size(), All.size());
  // NoOutputFirst counts calls, and a call need not yield a picture, so the number lost is
  // measured rather than taken to be 7. The lists are lined up at their ends: with 20 and 14
  // pictures, Late[0] is compared with All[6].
  size_t Skip = All.size() - Late.size();
  for (size_t I = 0; I < Late.size(); ++I)
    EXPECT_EQ(Late[I].Bytes, All[I + Skip].Bytes) << "picture " << I;
}

// Packed YUV: B pictures go straight from reconstruction to the buffer,
// macroblock by macroblock; every picture must equal the frame routine's
// conversion of the planar picture.
TEST_F(PeerBehaviour, DirectMacroblockOutputEqualsFrameConversion) {
  for (int Progscan : {0, 1}) {
    for (const StreamCase &C : {kStreams[2], kStreams[4]}) {
      std::vector<std::vector<uint8_t>> Reference;
      std::vector<uint8_t> Stream = make(C, Reference, 12);
      DecodeOptions Planar, Packed;
      Planar.Progscan = Packed.Progscan = Progscan;
      Packed.Format = DOC_YUY2;
      Packed.Pitch = 2 * C.Width;
      std::vector<DecodedPicture> P = decodeStream(Stream, Planar), Y = decodeStream(Stream, Packed);
      ASSERT_EQ(P.size(), Y.size());
      const RoutineTable &T = *routineTable();
      bool Interlaced = std::strstr(C.Options, "ildct") != nullptr;
      for (size_t I = 0; I < P.size(); ++I) {
        const uint8_t *Yp = P[I].Bytes.data();
        const uint8_t *Cb = Yp + C.Width * C.Height, *Cr = Cb + C.Width * C.Height / 4;
        std::vector<uint8_t> Want(size_t(2 * C.Width) * C.Height);
        std::vector<uint8_t> Scratch(size_t(2 * C.Width));
        // Progscan matters only for an interlaced stream: a progressive one is expected to give
        // the same conversion for both values.
        if (!Interlaced)
          T.yuy2Progressive(Yp, Cb, Cr, Want.data(), C.Width, C.Height, 2 * C.Width, C.Width);
        else if (Progscan)
          T.yuy2DeInterlaced(Yp, Cb, Cr, Want.data(), C.Width, C.Height, 2 * C.Width, C.Width);
        else
          T.yuy2Interlaced(Yp, Cb, Cr, Want.data(), C.Width, C.Height, 2 * C.Width, C.Width, Scratch.data());
        EXPECT_EQ(Y[I].Bytes, Want) << C.Name << " picture " << I << " type " << Y[I].Type;
      }
    }
  }
}

// The reduced planar formats, from the full-size planar picture: format 19
// halves both ways (352-byte luma rows of a 720-pixel picture), 20 takes
// three quarters of the width, 21 every second row; rows advance by their
// length rounded up to the granularity.
TEST_F(PeerBehaviour, ReducedPlanarFormatsScaleTheFullPicture) {
  const StreamCase &C = kStreams[2];
  std::vector<std::vector<uint8_t>> Reference;
  std::vector<uint8_t> Stream = make(C, Reference, 6);
  std::vector<DecodedPicture> Full = decodeStream(Stream);
  const RoutineTable &T = routineSet(RoutineSet::Weighted);
  struct Case {
    int32_t Format;
    int Luma, Chroma;  // bytes a row
    RowScaler Scale;   // null: copy
  };
  const int W = C.Width, H = C.Height;
  // 352 and 528 are half and three quarters of 704, not of 720: scaling starts at the left edge
  // and the length passed in decides where the row stops.
  const Case Cases[] = {{DOC_PLANAR_HALF, 352, 176, T.scaleRow2to1},
                        {DOC_PLANAR_3Q, 528, 264, T.scaleRow4to3},
                        {DOC_PLANAR_FULLW, W, W / 2, nullptr}};
  for (const Case &K : Cases) {
    DecodeOptions Options;
    Options.Format = K.Format;
    Options.Pitch = 64;  // row granularity
    std::vector<DecodedPicture> Small = decodeStream(Stream, Options);
    ASSERT_EQ(Small.size(), Full.size());
    for (size_t I = 0; I < Full.size(); ++I) {
      const uint8_t *Y = Full[I].Bytes.data(), *Cb = Y + W * H, *Cr = Cb + W * H / 4;
      std::vector<uint8_t> Want;
      auto rows = [&](const uint8_t *Plane, int Stride, int Rows, int Length) {
        // Each of the three formats, the full-width one included, keeps the even rows only, so 480
        // luma rows give 240 and 240 chroma rows give 120.
        for (int R = 0; R < Rows; R += 2) {
          // Rounds the length up to a multiple of 64: 528 becomes 576 and 176 becomes 192, while
          // 384 would stay as it is.
          std::vector<uint8_t> Row((Length + 63) / 64 * 64, 0);
          if (K.Scale)
            K.Scale(Row.data(), Plane + R * Stride, Length);
          else
            std::memcpy(Row.data(), Plane + R * Stride, size_t(Length));
          Want.insert(Want.end(), Row.begin(), Row.end());
        }
      };
      rows(Y, W, H, K.Luma);
      rows(Cb, W / 2, H / 2, K.Chroma);
      rows(Cr, W / 2, H / 2, K.Chroma);
      // decodeStream returns 2 * width * height bytes for these formats, more than the planes
      // fill: 691200 against 138240 for the half format. So only a lower bound can be checked.
      ASSERT_GE(Small[I].Bytes.size(), Want.size());
      // Compare row by row, skipping the padding bytes the decoder leaves.
      size_t Pos = 0;
      // Pos runs on through the three planes and serves both buffers, because Want was built with
      // the same row advance.
      for (int Plane = 0; Plane < 3; ++Plane) {
        int Length = Plane ? K.Chroma : K.Luma;
        int Rows = Plane ? H / 4 : H / 2;
        size_t Advance = size_t((Length + 63) / 64 * 64);
        for (int R = 0; R < Rows; ++R, Pos += Advance)
          ASSERT_EQ(std::memcmp(Small[I].Bytes.data() + Pos, Want.data() + Pos, size_t(Length)), 0)
              << "format " << K.Format << " picture " << I << " plane " << Plane << " row " << R;
      }
    }
  }
}

// RGB: format 14 is format 3 upside down; post-processing keeps the output
// luma inside 16..240 (seen through the packed-YUV output).
TEST_F(PeerBehaviour, RgbRowOrderAndPostProcessedRange) {
  const StreamCase &C = kStreams[0];
  std::vector<std::vector<uint8_t>> Reference;
  std::vector<uint8_t> Stream = make(C, Reference, 6);
  DecodeOptions Up, Down;
  Up.Format = DOC_RGB24;
  Down.Format = DOC_RGB24_TOPDOWN;
  Up.Pitch = Down.Pitch = 3 * C.Width;
  std::vector<DecodedPicture> A = decodeStream(Stream, Up), B = decodeStream(Stream, Down);
  ASSERT_EQ(A.size(), B.size());
  for (size_t I = 0; I < A.size(); ++I)
    for (int R = 0; R < C.Height; ++R)
      ASSERT_EQ(std::memcmp(A[I].Bytes.data() + R * Up.Pitch, B[I].Bytes.data() + (C.Height - 1 - R) * Up.Pitch,
                            size_t(Up.Pitch)),
                0)
          << "picture " << I << " row " << R;

  DecodeOptions Post;
  Post.Format = DOC_YUY2;
  Post.Pitch = 2 * C.Width;
  Post.PostProcessing = true;
  std::vector<DecodedPicture> P = decodeStream(Stream, Post);
  ASSERT_EQ(P.size(), A.size());
  // YUY2 alternates luma and chroma bytes and begins with luma, so a step of two tests luma alone;
  // chroma may lie outside the range.
  for (const DecodedPicture &Pic : P)
    for (size_t X = 0; X < Pic.Bytes.size(); X += 2)
      ASSERT_TRUE(Pic.Bytes[X] >= 16 && Pic.Bytes[X] <= 240) << "luma " << int(Pic.Bytes[X]);
}

}  // namespace
}  // namespace mvdec

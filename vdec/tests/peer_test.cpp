// Streams made by ffmpeg decode within PSNR bounds of ffmpeg's own decode,
// in every build: vdecmmx and vdecpen into packed YUV and RGB against
// ffmpeg's planes, vdecpenq against ffmpeg's decode scaled to half size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "recoder/decoder/tests/peer_util.h"
#include "recoder/decoder/tests/stream_builder.h"
#include "vdec/tests/field_stream.h"
#include "vdec/kernels/kernels.h"
#include "vdec/kernels/plain/plain.h"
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

// One build of the library: its exports, the colour conversions it uses
// (applied to ffmpeg's planes for the reference pictures), and whether it
// delivers pictures at half size.
struct Build {
  const char *Name;
  int32_t (*Init)(const uint8_t **, const uint8_t **, int32_t *);
  int32_t (*AFrame)(DecodeFrameDesc *);
  int32_t (*Exit)();
  const vdec::ConverterRow *(*Converters)(int32_t);
  bool Quarter;
};

const Build kMmx{"vdecmmx", MpegDecInitMMX, MpegDecAFrameMMX, MpegDecExitMMX,
                 vdec::exactConverters, false};
const Build kPen{"vdecpen", MpegDecInitPen, MpegDecAFramePen, MpegDecExitPen,
                 vdec::plain::converters, false};
const Build kPenQ{"vdecpenq", MpegDecInitPenQ, MpegDecAFramePenQ, MpegDecExitPenQ,
                  vdec::plain::converters, true};

// Decodes a whole elementary stream with one build into Format; W and H are
// the delivered size.
std::vector<Picture> decode(const Build &Lib, const std::vector<uint8_t> &Stream, int W, int H,
                            int Format, int BytesPerPixel, int Progscan = 0) {
  std::vector<uint8_t> Data = Stream;
  const uint8_t End[4] = {0, 0, 1, 0xB7};
  Data.insert(Data.end(), End, End + 4);
  const uint8_t *Current = Data.data();
  const uint8_t *Last = Data.data() + Data.size();
  int32_t Bit = 0;
  Lib.Init(&Current, &Last, &Bit);
  std::vector<uint8_t> Out(static_cast<size_t>(W) * H * BytesPerPixel);
  DecodeFrameDesc D{};
  D.outputFormat = Format;
  D.outputPitch = W * BytesPerPixel;
  D.decodeMask = 7;
  D.progscan = Progscan;
  D.outputBuffer = Out.data();
  std::vector<Picture> Pictures;
  for (int Guard = 0; Guard < 10000; ++Guard) {
    int32_t R = Lib.AFrame(&D);
    if (D.skipped == 0)
      Pictures.push_back({D.pictureType, Out});
    if (R != 0)
      break;
  }
  Lib.Exit();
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
  // Worst luma and chroma PSNR allowed at half size. Field prediction there
  // reads every second row of a half-size reference, whose rows each blend
  // both fields: field-predicted streams drift further from the scaled
  // full decode (as ffmpeg's own half-size decoding does).
  double QuarterY = 39.0, QuarterC = 30.0;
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
     false, 35.0, 26.0},
    {"mpeg2_progressive", 352, 288, "-c:v mpeg2video -g 12 -bf 2 -q:v 5", false},
    {"mpeg2_altscan_intravlc_nonlinear", 352, 288,
     "-c:v mpeg2video -g 12 -bf 2 -q:v 3 -qmax 28 -alternate_scan 1 -intra_vlc 1 -non_linear_quant 1",
     true},  // the encoder marks alternate-scan pictures as not progressive
    {"mpeg2_interlaced", 352, 288,
     "-c:v mpeg2video -g 12 -bf 2 -b:v 2500k -flags +ildct+ilme -top 1", true, 30.0, 24.0},
    {"mpeg2_width_360", 360, 240, "-c:v mpeg2video -g 6 -bf 2 -q:v 4", false},

    {"mpeg2_width_354_height_242", 354, 242, "-c:v mpeg2video -g 6 -bf 2 -q:v 4", false},
};

// Makes the stream and ffmpeg's planar decode of it.
bool makeStream(const TempDir &T, const Case &C, std::vector<uint8_t> &Stream,
                std::vector<uint8_t> &Reference) {
  std::string Size = std::to_string(C.Width) + "x" + std::to_string(C.Height);
  std::string Make = "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + Size +
                     ":rate=25 -frames:v 30 -threads 1 -pix_fmt yuv420p " + C.Options +
                     " -f rawvideo '" + T.path("s.mpv") + "'";
  // -f rawvideo keeps the elementary stream as the encoder wrote it.
  std::string Ref = "ffmpeg -v error -y -threads 1 -f mpegvideo -i '" + T.path("s.mpv") +
                    "' -fps_mode passthrough -f rawvideo -pix_fmt yuv420p '" + T.path("r.yuv") +
                    "'";
  if (std::system(Make.c_str()) != 0 || std::system(Ref.c_str()) != 0)
    return false;
  Stream = readFile(T.path("s.mpv"));
  Reference = readFile(T.path("r.yuv"));
  return !Stream.empty() && !Reference.empty();
}

// One picture of a planar 4:2:0 file (chroma (W + 1) / 2 x (H + 1) / 2).
struct Planes {
  const uint8_t *Y, *Cb, *Cr;
};
size_t planarSize(int W, int H) { return size_t(W) * H + 2 * size_t((W + 1) / 2) * ((H + 1) / 2); }
Planes planesOf(const std::vector<uint8_t> &File, size_t Frame, int W, int H) {
  const uint8_t *Y = File.data() + Frame * planarSize(W, H);
  const uint8_t *Cb = Y + size_t(W) * H;
  return {Y, Cb, Cb + size_t((W + 1) / 2) * ((H + 1) / 2)};
}

// A W x H plane at half size, (W / 2 rounded up) x (H / 2 rounded up):
// each sample the rounded mean of the 2 x 2 samples it covers (fewer at an
// odd edge).
void halvePlane(const uint8_t *Src, int W, int H, std::vector<uint8_t> &Out) {
  const int Hw = (W + 1) / 2, Hh = (H + 1) / 2;
  for (int Y = 0; Y < Hh; ++Y)
    for (int X = 0; X < Hw; ++X) {
      int Sum = 0, Count = 0;
      for (int Dy = 0; Dy < 2 && 2 * Y + Dy < H; ++Dy)
        for (int Dx = 0; Dx < 2 && 2 * X + Dx < W; ++Dx, ++Count)
          Sum += Src[size_t(2 * Y + Dy) * W + 2 * X + Dx];
      Out.push_back(static_cast<uint8_t>((Sum + Count / 2) / Count));
    }
}

// ffmpeg's decode scaled to half size: picture W x H into (W / 2) x (H / 2)
// with chroma halved from the full chroma planes.
std::vector<uint8_t> halveDecode(const std::vector<uint8_t> &Full, int W, int H) {
  std::vector<uint8_t> Out;
  const size_t Frames = Full.size() / planarSize(W, H);
  const int Cw = (W + 1) / 2, Ch = (H + 1) / 2;
  for (size_t F = 0; F < Frames; ++F) {
    const Planes P = planesOf(Full, F, W, H);
    std::vector<uint8_t> Y;
    halvePlane(P.Y, W, H, Y);
    // An odd full size leaves a last half-size column or row of its own.
    for (int R = 0; R < H / 2; ++R)
      Out.insert(Out.end(), Y.begin() + size_t(R) * ((W + 1) / 2),
                 Y.begin() + size_t(R) * ((W + 1) / 2) + W / 2);
    halvePlane(P.Cb, Cw, Ch, Out);
    halvePlane(P.Cr, Cw, Ch, Out);
  }
  return Out;
}

class PeerDecode : public ::testing::TestWithParam<std::tuple<Build, Case>> {};

TEST_P(PeerDecode, PackedYuvAndRgbMatchFfmpeg) {
  if (!haveFfmpeg())
    GTEST_SKIP() << "ffmpeg is not installed";
  const Build &Lib = std::get<0>(GetParam());
  const Case &C = std::get<1>(GetParam());
  TempDir T;
  std::vector<uint8_t> Stream, Reference;
  ASSERT_TRUE(makeStream(T, C, Stream, Reference));
  if (Lib.Quarter)
    Reference = halveDecode(Reference, C.Width, C.Height);
  // vdecmmx's converters work on pairs: an odd size loses its last column
  // or row there. The plain builds deliver every sample.
  const int W = Lib.Quarter ? C.Width / 2 : C.Width, H = Lib.Quarter ? C.Height / 2 : C.Height;
  const int Cw = (W + 1) / 2, Ch = (H + 1) / 2;
  const size_t Frames = Reference.size() / planarSize(W, H);
  ASSERT_EQ(Frames, 30u);
  // Half-size pictures always go out through the progressive conversions.
  const bool Interlaced = C.Interlaced && !Lib.Quarter;

  // Packed YUV: take the planes back out of the packed rows.
  std::vector<Picture> Yuy2 = decode(Lib, Stream, W, H, 1, 2);
  ASSERT_EQ(Yuy2.size(), Frames);
  const size_t Pitch = size_t(W) * 2;
  double WorstY = 99, WorstC = 99;
  for (size_t F = 0; F < Frames; ++F) {
    const Planes Ref = planesOf(Reference, F, W, H);
    std::vector<uint8_t> Y(size_t(W) * H), Cb(size_t(Cw) * Ch), Cr(size_t(Cw) * Ch);
    const std::vector<uint8_t> &P = Yuy2[F].Bytes;
    for (int R = 0; R < H; ++R)
      for (int X = 0; X < W; ++X)
        Y[size_t(R) * W + X] = P[size_t(R) * Pitch + 2 * X];
    // Rows that carry a chroma row unblended: 2k (progressive), or 2k for
    // even and 2k + 1 for odd chroma rows (interlaced). An odd width's last
    // pixel carries Cb only.
    for (int K = 0; K < Ch; ++K) {
      int Line = Interlaced && (K & 1) ? 2 * K + 1 : 2 * K;
      for (int I = 0; I < Cw; ++I) {
        Cb[size_t(K) * Cw + I] = P[size_t(Line) * Pitch + 4 * I + 1];
        Cr[size_t(K) * Cw + I] = 2 * I + 1 < W ? P[size_t(Line) * Pitch + 4 * I + 3]
                                               : Ref.Cr[size_t(K) * Cw + I];
      }
    }
    WorstY = std::min(WorstY, psnr(Y.data(), Ref.Y, Y.size()));
    WorstC = std::min(WorstC, std::min(psnr(Cb.data(), Ref.Cb, Cb.size()),
                                       psnr(Cr.data(), Ref.Cr, Cr.size())));
  }
  RecordProperty("worst_psnr_y", std::to_string(WorstY));
  RecordProperty("worst_psnr_c", std::to_string(WorstC));
  std::printf("%s %s: worst PSNR Y %.2f dB, chroma %.2f dB\n", Lib.Name, C.Name, WorstY, WorstC);
  // At half size the reference is ffmpeg's full decode averaged over 2 x 2
  // samples, which keeps more detail than the sixteen lowest frequencies.
  const double BoundY = Lib.Quarter ? C.QuarterY : 50.0, BoundC = Lib.Quarter ? C.QuarterC : 50.0;
  EXPECT_GT(WorstY, BoundY);
  EXPECT_GT(WorstC, BoundC);

  // The other formats against ffmpeg's planes run through the build's own
  // conversion: 24-bit RGB, RGB 5-6-5, and de-interlaced packed YUV.
  struct Output {
    const char *Name;
    int Format, Progscan;
    double Bound, QuarterMargin;  // the quarter bound: QuarterC + QuarterMargin
  };
  const Output Outputs[] = {
      {"RGB24", 3, 0, 48.0, -2.5},
      {"RGB565", 5, 0, 45.0, -2.5},
      {"YUY2 de-interlaced", 1, 1, 50.0, 2.0},
  };
  for (const Output &O : Outputs) {
    const vdec::ConverterRow *Row = Lib.Converters(O.Format);
    ASSERT_NE(Row, nullptr);
    std::vector<Picture> Got = decode(Lib, Stream, W, H, O.Format, Row->Bytes, O.Progscan);
    ASSERT_EQ(Got.size(), Frames) << O.Name;
    vdec::Converter Convert =
        !Interlaced ? Row->Progressive : (O.Progscan ? Row->DeInterlaced : Row->Interlaced);
    std::vector<uint8_t> Expected(size_t(W) * H * Row->Bytes);
    double Worst = 99;
    for (size_t F = 0; F < Frames; ++F) {
      const Planes Ref = planesOf(Reference, F, W, H);
      Convert(Ref.Y, Ref.Cb, Ref.Cr, Expected.data(), W, H, W * Row->Bytes);
      if (O.Format == 5) {
        // Compare the colour components, not the bytes of the words.
        std::vector<uint8_t> A = components565(Got[F].Bytes), B = components565(Expected);
        Worst = std::min(Worst, psnr(A.data(), B.data(), A.size()));
        continue;
      }
      Worst = std::min(Worst, psnr(Got[F].Bytes.data(), Expected.data(), Expected.size()));
    }
    std::printf("%s %s: worst PSNR %s %.2f dB\n", Lib.Name, C.Name, O.Name, Worst);
    EXPECT_GT(Worst, Lib.Quarter ? C.QuarterC + O.QuarterMargin : O.Bound) << O.Name;
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, PeerDecode,
                         ::testing::Combine(::testing::Values(kMmx, kPen, kPenQ),
                                            ::testing::ValuesIn(kCases)),
                         [](const ::testing::TestParamInfo<std::tuple<Build, Case>> &I) {
                           return std::string(std::get<0>(I.param).Name) + "_" +
                                  std::get<1>(I.param).Name;
                         });

// A 486-line interlaced picture (the broadcast height, not a multiple of
// four) in every output format and vertical mode: every byte of every row
// is written, whatever the buffer held, and nothing past the rows.
class TallInterlaced : public ::testing::TestWithParam<Build> {};

TEST_P(TallInterlaced, EveryRowIsWritten) {
  if (!haveFfmpeg())
    GTEST_SKIP() << "ffmpeg is not installed";
  const Build &Lib = GetParam();
  const Case C{"tall", 96, 486, "-c:v mpeg2video -g 3 -bf 1 -q:v 4 -flags +ildct+ilme -top 1", true};
  TempDir T;
  std::vector<uint8_t> Stream, Reference;
  ASSERT_TRUE(makeStream(T, C, Stream, Reference));
  const int W = Lib.Quarter ? C.Width / 2 : C.Width, H = Lib.Quarter ? C.Height / 2 : C.Height;
  for (int Format : {1, 3, 5, 7})
    for (int Progscan : {0, 1}) {
      const vdec::ConverterRow *Row = Lib.Converters(Format);
      ASSERT_NE(Row, nullptr);
      const size_t Pitch = size_t(W) * Row->Bytes + 4;
      // Two decodes into buffers filled with different bytes.
      std::vector<uint8_t> Out[2];
      for (int Fill = 0; Fill < 2; ++Fill) {
        std::vector<uint8_t> Data = Stream;
        const uint8_t End[4] = {0, 0, 1, 0xB7};
        Data.insert(Data.end(), End, End + 4);
        const uint8_t *Current = Data.data(), *Last = Data.data() + Data.size();
        int32_t Bit = 0;
        Lib.Init(&Current, &Last, &Bit);
        Out[Fill].assign(Pitch * H + 16, Fill ? 0xFF : 0x00);
        DecodeFrameDesc D{};
        D.outputFormat = Format;
        D.outputPitch = static_cast<int32_t>(Pitch);
        D.decodeMask = 7;
        D.progscan = Progscan;
        D.outputBuffer = Out[Fill].data();
        while (Lib.AFrame(&D) == 0 && D.skipped != 0) {
        }
        Lib.Exit();
        ASSERT_EQ(D.skipped, 0) << Format;
      }
      for (int R = 0; R < H; ++R) {
        const size_t Run = size_t(W) * Row->Bytes;
        const uint8_t *A = Out[0].data() + R * Pitch, *B = Out[1].data() + R * Pitch;
        ASSERT_TRUE(std::equal(A, A + Run, B)) << "format " << Format << " progscan "
                                               << Progscan << ": row " << R << " not written";
        for (size_t I = Run; I < Pitch; ++I)
          ASSERT_EQ(A[I], 0x00) << "format " << Format << " row " << R;
      }
      for (size_t I = Pitch * H; I < Out[0].size(); ++I)
        ASSERT_EQ(Out[0][I], 0x00) << "format " << Format;
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, TallInterlaced, ::testing::Values(kMmx, kPen, kPenQ),
                         [](const ::testing::TestParamInfo<Build> &I) {
                           return std::string(I.param.Name);
                         });

// Dual prime, which ffmpeg's encoder never writes: a 64 x 64 interlaced
// stream written here bit by bit, an I frame whose blocks carry only DC
// levels and a P frame whose every macroblock is predicted by dual prime
// without residual. Prediction is exact and a DC-only block is flat in
// every transform, so the full-size builds must equal ffmpeg's decode.
class DualPrimeStream : public mvdec::testing::StreamBuilder {
public:
  static constexpr int kSize = 64;

  std::vector<uint8_t> build() {
    sequenceHeader(kSize, kSize);
    startCode(0xB5);
    bits(1, 4);     // sequence extension
    bits(0x48, 8);  // main profile, main level
    bits(0, 1);     // interlaced sequence
    bits(1, 2);     // 4:2:0
    bits(0, 4);     // size extensions
    bits(0, 12);    // bit rate extension
    bits(1, 1);     // marker
    bits(0, 8);
    bits(0, 1);     // low_delay
    bits(0, 7);
    gop(true);
    picture(0, 1);
    for (int Row = 0; Row < 4; ++Row)
      for (int Col = 0; Col < 4; ++Col) {
        beginMacroblock(Row, Col);
        bits(1, 1);  // macroblock_type: intra
        bits(0, 1);  // dct_type: frame
        const int Base = 20 + 45 * Col + 30 * Row;
        const int Levels[6] = {Base, Base + 19, Base + 37, Base + 7, 60 + 30 * Col, 200 - 25 * Row};
        int Pred[3] = {128, 128, 128};
        for (int B = 0; B < 6; ++B) {
          const int Cc = B < 4 ? 0 : B - 3, Diff = Levels[B] - Pred[Cc];
          Pred[Cc] = Levels[B];
          int Size = 0;
          for (int A = Diff < 0 ? -Diff : Diff; A; A >>= 1)
            ++Size;
          code(Cc == 0 ? mpeg12::kDcSizeLuma[Size] : mpeg12::kDcSizeChroma[Size]);
          if (Size)
            bits(Diff > 0 ? Diff : Diff + (1 << Size) - 1, Size);
          code(mpeg12::kEndOfBlockZero);
        }
      }
    picture(1, 2);
    uint32_t Seed = 7;
    auto next = [&](int Range) {
      Seed = Seed * 1103515245u + 12345u;
      return int((Seed >> 16) % unsigned(2 * Range + 1)) - Range;
    };
    for (int Row = 0; Row < 4; ++Row)
      for (int Col = 0; Col < 4; ++Col) {
        beginMacroblock(Row, Col);
        code({mpeg12::kMbTypeP[2].Code, mpeg12::kMbTypeP[2].Length});  // forward, not coded
        bits(3, 2);  // frame_motion_type: dual prime
        // Top field first: the opposite-parity vectors are the vector x 1
        // (bottom from top, one line up) and x 3 (top from bottom, one
        // line down), plus the differential. All must stay inside.
        for (;;) {
          const int Mx = next(9), My = next(5), Dh = next(1), Dv = next(1);
          if (!fits(Col, Row, Mx, My) ||
              !fits(Col, Row, opposite(Mx, 1, 0, Dh), opposite(My, 1, -1, Dv)) ||
              !fits(Col, Row, opposite(Mx, 3, 0, Dh), opposite(My, 3, 1, Dv)))
            continue;
          component(Mx);
          code(mpeg12::kDmVector[Dh + 1]);
          component(My);
          code(mpeg12::kDmVector[Dv + 1]);
          break;
        }
      }
    sequenceEnd();
    return Bytes;
  }

private:
  // Picture header and coding extension of a frame picture, top field
  // first, field and frame prediction allowed, f_code 1 forward.
  void picture(int TemporalReference, int Type) {
    startCode(0x00);
    bits(TemporalReference, 10);
    bits(Type, 3);
    bits(0xFFFF, 16);
    if (Type == 2)
      bits(0x7, 4);
    bits(0, 1);
    startCode(0xB5);
    bits(8, 4);
    bits(Type == 2 ? 1 : 15, 4);
    bits(Type == 2 ? 1 : 15, 4);
    bits(15, 4);
    bits(15, 4);
    bits(0, 2);  // intra_dc_precision
    bits(3, 2);  // frame picture
    bits(1, 1);  // top field first
    bits(0, 1);  // frame_pred_frame_dct
    bits(0, 6);
    bits(0, 1);  // progressive_frame
    bits(0, 1);
  }
  // A slice per macroblock, so that every vector is its own delta.
  void beginMacroblock(int Row, int Col) {
    slice(Row + 1, 4);
    addressIncrement(Col + 1);
  }
  void component(int Delta) {
    code(mpeg12::kMotionCode[Delta < 0 ? -Delta : Delta]);
    if (Delta)
      bits(Delta < 0, 1);
  }
  static int opposite(int V, int M, int Correction, int Dm) {
    return ((V * M + (V > 0)) >> 1) + Correction + Dm;
  }
  // A field vector (field lines) of the macroblock's 8 field lines.
  static bool fits(int Col, int Row, int Mx, int My) {
    const int Sx = 16 * Col + (Mx >> 1), Sy = 8 * Row + (My >> 1);
    return Sx >= 0 && Sx + 16 + (Mx & 1) <= kSize && Sy >= 0 && Sy + 8 + (My & 1) <= kSize / 2;
  }
};

class DualPrime : public ::testing::TestWithParam<Build> {};

TEST_P(DualPrime, FramePicturesMatchFfmpeg) {
  if (!haveFfmpeg())
    GTEST_SKIP() << "ffmpeg is not installed";
  const Build &Lib = GetParam();
  const int Full = DualPrimeStream::kSize;
  std::vector<uint8_t> Stream = DualPrimeStream().build();
  TempDir T;
  {
    std::ofstream Out(T.path("dp.m2v"), std::ios::binary);
    Out.write(reinterpret_cast<const char *>(Stream.data()), std::streamsize(Stream.size()));
  }
  const std::string Ref = "ffmpeg -v error -y -threads 1 -f mpegvideo -i '" + T.path("dp.m2v") +
                          "' -fps_mode passthrough -f rawvideo -pix_fmt yuv420p '" +
                          T.path("r.yuv") + "'";
  ASSERT_EQ(std::system(Ref.c_str()), 0);
  std::vector<uint8_t> Reference = readFile(T.path("r.yuv"));
  const int W = Lib.Quarter ? Full / 2 : Full, H = W;
  if (Lib.Quarter)
    Reference = halveDecode(Reference, Full, Full);
  ASSERT_EQ(Reference.size(), 2 * planarSize(W, H));
  // Our stream ends in a sequence end code already; decode() adds another.
  std::vector<Picture> Ours = decode(Lib, Stream, W, H, 1, 2);
  ASSERT_EQ(Ours.size(), 2u);
  for (size_t F = 0; F < 2; ++F) {
    const Planes Ref = planesOf(Reference, F, W, H);
    std::vector<uint8_t> Y(size_t(W) * H);
    for (size_t I = 0; I < Y.size(); ++I)
      Y[I] = Ours[F].Bytes[2 * I];
    // Cb from the rows that carry a chroma row unblended (the pictures are
    // interlaced; half-size ones go out progressive).
    std::vector<uint8_t> Cb;
    for (int K = 0; K < H / 2; ++K) {
      const int Line = !Lib.Quarter && (K & 1) ? 2 * K + 1 : 2 * K;
      for (int I = 0; I < W / 2; ++I)
        Cb.push_back(Ours[F].Bytes[size_t(Line) * W * 2 + 4 * I + 1]);
    }
    const double PsnrY = psnr(Y.data(), Ref.Y, Y.size());
    const double PsnrC = psnr(Cb.data(), Ref.Cb, Cb.size());
    std::printf("%s dual prime picture %zu: PSNR Y %.2f dB, Cb %.2f dB\n", Lib.Name, F, PsnrY,
                PsnrC);
    // Half size: the I frame's flat blocks halve exactly; the prediction
    // of the P frame reads the half-size fields.
    const double Bound = Lib.Quarter && F == 1 ? 30.0 : 99.0;
    EXPECT_GE(PsnrY, Bound) << F;
    EXPECT_GE(PsnrC, Bound) << F;
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, DualPrime, ::testing::Values(kMmx, kPen, kPenQ),
                         [](const ::testing::TestParamInfo<Build> &I) {
                           return std::string(I.param.Name);
                         });

// Field pictures, which ffmpeg's encoder never writes: streams written here
// (field_stream.h) with field, 16 x 8 and dual-prime prediction, skipped
// macroblocks and second fields predicted from their first, mixed with
// frame pictures, in both field orders. Every frame reaches the output once,
// in display order, as ffmpeg and the reference decoder decode it.
struct FieldCase {
  const char *Name;
  vdec::testing::FieldStreamOptions Options;
  double Bound;  // worst PSNR of any frame, full size (99: identical)
  double QuarterBound;
};

vdec::testing::FieldStreamOptions fieldOptions(int W, int H, int Frames, bool Tff, int FrameEvery,
                                               bool Residual, uint32_t Seed) {
  vdec::testing::FieldStreamOptions O;
  O.Width = W;
  O.Height = H;
  O.Frames = Frames;
  O.TopFieldFirst = Tff;
  O.FrameEvery = FrameEvery;
  O.Residual = Residual;
  O.Seed = Seed;
  return O;
}

const FieldCase kFieldCases[] = {
    // Flat blocks and predictions inside the references: exact everywhere.
    {"top_first_fields", fieldOptions(128, 96, 13, true, 0, false, 3), 99.0, 33.0},
    {"bottom_first_mixed", fieldOptions(128, 96, 13, false, 3, false, 5), 99.0, 33.0},
    // A residual, whose mismatch control makes transforms differ slightly.
    {"top_first_mixed_residual", fieldOptions(176, 128, 10, true, 4, true, 7), 40.0, 33.0},
    {"bottom_first_residual_720", fieldOptions(720, 480, 7, false, 5, true, 11), 40.0, 33.0},
    // The same kind of content as frame pictures only.
    {"frame_pictures", fieldOptions(128, 96, 13, true, 1, false, 3), 99.0, 33.0},
};

// The packed YUV lines of a frame decoded as two field pictures, written
// field by field as the top-field and bottom-field macroblock writers
// stretch chroma within each field: top line 2k takes field chroma row k
// and line 2k + 1 the average of rows k and k + 1 (row k alone at the
// field's end); bottom line 2k + 1 takes row k and line 2k the average of
// rows k - 1 and k (row 0 alone at the field's start).
std::vector<uint8_t> fieldWriterOutput(const Planes &P, int W, int H) {
  std::vector<uint8_t> Out(size_t(W) * H * 2);
  const int Cw = W / 2, FieldChromaRows = H / 4;
  for (int Parity = 0; Parity < 2; ++Parity)
    for (int Line = 0; Line < H / 2; ++Line) {
      int A, B;  // the field chroma rows blended for this line
      if (Parity == 0) {
        A = Line / 2;
        B = Line % 2 && A + 1 < FieldChromaRows ? A + 1 : A;
      } else {
        B = Line / 2;
        A = Line % 2 == 0 && B > 0 ? B - 1 : B;
      }
      const int FrameLine = 2 * Line + Parity;
      uint8_t *Row = Out.data() + size_t(FrameLine) * W * 2;
      for (int X = 0; X < W; ++X)
        Row[2 * X] = P.Y[size_t(FrameLine) * W + X];
      const size_t RowA = size_t(2 * A + Parity) * Cw, RowB = size_t(2 * B + Parity) * Cw;
      for (int I = 0; I < Cw; ++I) {
        Row[4 * I + 1] = uint8_t((P.Cb[RowA + I] + P.Cb[RowB + I] + 1) >> 1);
        Row[4 * I + 3] = uint8_t((P.Cr[RowA + I] + P.Cr[RowB + I] + 1) >> 1);
      }
    }
  return Out;
}

class FieldPictures : public ::testing::TestWithParam<std::tuple<Build, FieldCase>> {};

TEST_P(FieldPictures, EveryFrameMatchesFfmpegAndTheReferenceDecoder) {
  if (!haveFfmpeg())
    GTEST_SKIP() << "ffmpeg is not installed";
  const Build &Lib = std::get<0>(GetParam());
  const FieldCase &C = std::get<1>(GetParam());
  const int FullW = C.Options.Width, FullH = C.Options.Height;
  const std::vector<uint8_t> Stream = vdec::testing::makeFieldStream(C.Options);
  TempDir T;
  {
    std::ofstream Out(T.path("f.m2v"), std::ios::binary);
    Out.write(reinterpret_cast<const char *>(Stream.data()), std::streamsize(Stream.size()));
  }
  const std::string Ref = "ffmpeg -v error -y -threads 1 -f mpegvideo -i '" + T.path("f.m2v") +
                          "' -fps_mode passthrough -f rawvideo -pix_fmt yuv420p '" +
                          T.path("r.yuv") + "'";
  ASSERT_EQ(std::system(Ref.c_str()), 0);
  const std::vector<uint8_t> FullReference = readFile(T.path("r.yuv"));
  const size_t Frames = size_t(C.Options.Frames);
  ASSERT_EQ(FullReference.size(), Frames * planarSize(FullW, FullH));

  // The reference decoder agrees with ffmpeg (full size).
  const std::vector<mvdec::testing::DecodedPicture> Recoder = mvdec::testing::decodeStream(Stream);
  ASSERT_EQ(Recoder.size(), Frames);

  std::vector<uint8_t> Reference =
      Lib.Quarter ? halveDecode(FullReference, FullW, FullH) : FullReference;
  const int W = Lib.Quarter ? FullW / 2 : FullW, H = Lib.Quarter ? FullH / 2 : FullH;
  const std::vector<Picture> Ours = decode(Lib, Stream, W, H, 1, 2);
  ASSERT_EQ(Ours.size(), Frames);
  double Worst = 99, WorstRecoder = 99;
  for (size_t F = 0; F < Frames; ++F) {
    const Planes P = planesOf(Reference, F, W, H);
    std::vector<uint8_t> Y(size_t(W) * H), Cb, Cr;
    for (size_t I = 0; I < Y.size(); ++I)
      Y[I] = Ours[F].Bytes[2 * I];
    // Chroma from the rows that carry a chroma row unblended (interlaced
    // at full size, progressive at half size).
    for (int K = 0; K < H / 2; ++K) {
      const int Line = !Lib.Quarter && (K & 1) ? 2 * K + 1 : 2 * K;
      for (int I = 0; I < W / 2; ++I) {
        Cb.push_back(Ours[F].Bytes[size_t(Line) * W * 2 + 4 * I + 1]);
        Cr.push_back(Ours[F].Bytes[size_t(Line) * W * 2 + 4 * I + 3]);
      }
    }
    const double Frame = std::min({psnr(Y.data(), P.Y, Y.size()), psnr(Cb.data(), P.Cb, Cb.size()),
                                   psnr(Cr.data(), P.Cr, Cr.size())});
    Worst = std::min(Worst, Frame);
    if (!Lib.Quarter)
      WorstRecoder = std::min(WorstRecoder, psnr(Y.data(), Recoder[F].Bytes.data(), Y.size()));
    EXPECT_GE(Frame, Lib.Quarter ? C.QuarterBound : C.Bound) << "frame " << F;
    // Where the decode is exact, the whole frame as it went out (in bands
    // while decoding, in vdecmmx) equals what the field writers give (for
    // frame pictures too: the interlaced conversion stretches chroma within
    // each field alike).
    if (!Lib.Quarter && C.Bound >= 99.0) {
      EXPECT_TRUE(Ours[F].Bytes == fieldWriterOutput(P, W, H)) << "frame " << F;
    }
  }
  std::printf("%s %s: worst PSNR against ffmpeg %.2f dB", Lib.Name, C.Name, Worst);
  if (!Lib.Quarter)
    std::printf(", against the reference decoder %.2f dB", WorstRecoder);
  std::printf("\n");
  if (!Lib.Quarter) {
    EXPECT_GE(WorstRecoder, C.Bound);
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, FieldPictures,
                         ::testing::Combine(::testing::Values(kMmx, kPen, kPenQ),
                                            ::testing::ValuesIn(kFieldCases)),
                         [](const ::testing::TestParamInfo<std::tuple<Build, FieldCase>> &I) {
                           return std::string(std::get<0>(I.param).Name) + "_" +
                                  std::get<1>(I.param).Name;
                         });

}  // namespace

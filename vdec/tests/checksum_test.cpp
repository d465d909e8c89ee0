// The pictures each build delivers, pinned by checksum: several streams made
// by ffmpeg, every output format and vertical mode, decoded and hashed, and
// compared with the checksums recorded in checksums.inc. Any change to how
// the decoder computes must leave every picture byte for byte as it was.
// vdecmmx and vdecpenq are checked with their SSE2 kernels and with the
// plain ones forced.
//
// A stream ffmpeg makes differently (another version) is reported as skipped,
// not failed: the checksums belong to the exact streams they were made from.
// To record the table anew (after a deliberate change of output), run with
// VDEC_RECORD_CHECKSUMS=1 and replace the build's lines with what it prints.
//
// Compiled once per build, against that build's core.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vdec/core/decoder_state.h"
#include "vdec/vdec.h"
#if VDEC_HAS_POST_PROCESSING
#include "vdec/kernels/kernels.h"
#endif

#define VDEC_STRINGIFY_(X) #X
#define VDEC_STRINGIFY(X) VDEC_STRINGIFY_(X)

namespace {

const char *const kBuild = VDEC_STRINGIFY(VDEC_BUILD_SUFFIX);

// FNV-1a, 64 bits.
class Hash {
public:
  void add(const uint8_t *P, size_t N) {
    for (size_t I = 0; I < N; ++I)
      V = (V ^ P[I]) * 0x100000001B3ull;
  }
  void add(int32_t X) {
    uint8_t B[4];
    std::memcpy(B, &X, 4);
    add(B, 4);
  }
  uint64_t value() const { return V; }

private:
  uint64_t V = 0xCBF29CE484222325ull;
};

uint64_t hashOf(const std::vector<uint8_t> &Bytes) {
  Hash H;
  H.add(Bytes.data(), Bytes.size());
  return H.value();
}

struct Source {
  const char *Name;
  const char *Make;  // ffmpeg input and encoder options
  int Width, Height;
};

const Source kSources[] = {
    {"mpeg1_ipb", "-f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 15 "
                  "-c:v mpeg1video -g 12 -bf 2 -q:v 5", 352, 288},
    {"mpeg1_fine_matrices", "-f lavfi -i mandelbrot=size=176x144:rate=25 -frames:v 12 "
                            "-c:v mpeg1video -g 6 -bf 1 -q:v 1 -qmin 1 -intra_matrix "
                            "8,16,16,18,18,20,22,24,24,26,26,27,28,29,30,31,32,33,34,35,36,37,38,"
                            "39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,57,58,59,60,61,"
                            "62,63,64,65,66,67,68,69,70,71,72,73,74,75,76,77,78,79",
     176, 144},
    {"mpeg2_progressive", "-f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 15 "
                          "-c:v mpeg2video -g 12 -bf 2 -q:v 4", 352, 288},
    {"mpeg2_interlaced", "-f lavfi -i mandelbrot=size=720x480:rate=30000/1001 -frames:v 12 "
                         "-c:v mpeg2video -g 6 -bf 2 -b:v 8M -maxrate 9M -bufsize 1835k "
                         "-flags +ildct+ilme -top 1", 720, 480},
    {"mpeg2_altscan_intravlc_nonlinear", "-f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 12 "
                                         "-c:v mpeg2video -g 12 -bf 2 -q:v 2 -qmin 1 -qmax 28 -dc 10 "
                                         "-alternate_scan 1 -intra_vlc 1 -non_linear_quant 1 "
                                         "-flags +ildct+ilme", 352, 288},
    {"mpeg2_odd_size", "-f lavfi -i testsrc2=size=354x242:rate=25 -frames:v 12 "
                       "-c:v mpeg2video -g 6 -bf 2 -q:v 4", 354, 242},
};

struct Output {
  const char *Name;
  int Format, Progscan, Bytes;
  bool Post;  // vdecmmx's post-processing on
};

const Output kOutputs[] = {
    {"yuy2", 1, 0, 2, false},   {"yuy2_deinterlaced", 1, 1, 2, false},
    {"rgb24", 3, 0, 3, false},  {"rgb24_deinterlaced", 4, 1, 3, false},
    {"rgb565", 5, 0, 2, false}, {"rgb565_deinterlaced", 6, 1, 2, false},
    {"rgb555", 7, 0, 2, false}, {"rgb555_deinterlaced", 8, 1, 2, false},
    {"null", 2, 0, 2, false},
#if VDEC_HAS_POST_PROCESSING
    {"yuy2_post", 1, 0, 2, true},
#endif
};

struct Recorded {
  const char *Build, *Source, *Output;
  uint64_t Stream, Pictures;
};

const Recorded kRecorded[] = {
#include "checksums.inc"
};

// Decodes the whole stream into one output and hashes every call's result:
// the picture type, the skipped flag and the output buffer of each call that
// delivered a picture (the buffer is not cleared between pictures, so rows a
// conversion leaves alone count as they are).
uint64_t decodeHash(const std::vector<uint8_t> &Stream, const Source &Src, const Output &O) {
  std::vector<uint8_t> Data = Stream;
  const uint8_t End[4] = {0, 0, 1, 0xB7};
  Data.insert(Data.end(), End, End + 4);
  const uint8_t *Current = Data.data(), *Last = Data.data() + Data.size();
  int32_t Bit = 0;
  VDEC_EXPORT_NAME(MpegDecInit)(&Current, &Last, &Bit);
  const int Shift = vdec::KernelSet::kScaleShift;
  const int W = Src.Width >> Shift, H = Src.Height >> Shift;
  std::vector<uint8_t> Out(size_t(W) * H * O.Bytes, 0x5A);
  DecodeFrameDesc D{};
  D.outputFormat = O.Format;
  D.outputPitch = W * O.Bytes;
  D.decodeMask = 7;
  D.progscan = O.Progscan;
  D.outputBuffer = Out.data();
  if (O.Post) {
    D.MPEGpostSwitch = D.MPEGpostSwitch2 = 1;
    D.VerticalDeblock = D.HorizontalDeblock = D.TemporalIIR = 1;
    D.StrongDiv = 60;
    D.MediumDiv = 40;
    D.WeakDiv = 20;
    D.EdgeThr = 12;
    D.CorrThr = 8;
  }
  Hash H2;
  int Pictures = 0;
  for (int Call = 0; Call < 1000; ++Call) {
    if (O.Post) {
      // Every strength and temporal mode in turn.
      D.DBmode = 1 + Call % 3;
      D.IIRMode = Call % 4;
    }
    const int32_t R = VDEC_EXPORT_NAME(MpegDecAFrame)(&D);
    H2.add(R);
    H2.add(D.pictureType);
    H2.add(D.skipped);
    if (D.skipped == 0) {
      ++Pictures;
      H2.add(Out.data(), Out.size());
    }
    if (R != 0)
      break;
  }
  VDEC_EXPORT_NAME(MpegDecExit)();
  EXPECT_GT(Pictures, 0) << Src.Name << " " << O.Name;
  return H2.value();
}

std::vector<uint8_t> makeStream(const Source &Src) {
  char Template[] = "/tmp/vdec_checksum_XXXXXX";
  const char *Dir = mkdtemp(Template);
  if (!Dir)
    return {};
  const std::string Path = std::string(Dir) + "/s.mpv";
  const std::string Make = std::string("ffmpeg -nostdin -v error -y ") + Src.Make +
                           " -threads 1 -pix_fmt yuv420p -f rawvideo '" + Path + "'";
  std::vector<uint8_t> Bytes;
  if (std::system(Make.c_str()) == 0) {
    std::ifstream In(Path, std::ios::binary);
    Bytes.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  }
  std::system(("rm -rf '" + std::string(Dir) + "'").c_str());
  return Bytes;
}

const Recorded *recorded(const Source &Src, const Output &O) {
  for (const Recorded &R : kRecorded)
    if (!std::strcmp(R.Build, kBuild) && !std::strcmp(R.Source, Src.Name) &&
        !std::strcmp(R.Output, O.Name))
      return &R;
  return nullptr;
}

class Checksums : public ::testing::TestWithParam<Source> {};

TEST_P(Checksums, PicturesEqualTheRecordedOnes) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ffmpeg is not installed";
  const Source &Src = GetParam();
  const std::vector<uint8_t> Stream = makeStream(Src);
  ASSERT_FALSE(Stream.empty());
  const uint64_t StreamHash = hashOf(Stream);
  const bool Record = std::getenv("VDEC_RECORD_CHECKSUMS") != nullptr;
  bool Skipped = false;
  for (const Output &O : kOutputs) {
    const uint64_t Got = decodeHash(Stream, Src, O);
#if VDEC_HAS_SIMD_TWINS
    // The plain twins of the SSE2 kernels give the same pictures.
    vdec::KernelSet::setPlainKernels(true);
    const uint64_t Plain = decodeHash(Stream, Src, O);
    vdec::KernelSet::setPlainKernels(false);
    EXPECT_EQ(Plain, Got) << Src.Name << " " << O.Name << ": plain kernels differ";
#endif
    if (Record) {
      std::printf("    {\"%s\", \"%s\", \"%s\", 0x%016llxull, 0x%016llxull},\n", kBuild, Src.Name,
                  O.Name, static_cast<unsigned long long>(StreamHash),
                  static_cast<unsigned long long>(Got));
      continue;
    }
    const Recorded *R = recorded(Src, O);
    ASSERT_NE(R, nullptr) << "no checksum recorded for " << Src.Name << " " << O.Name;
    if (R->Stream != StreamHash) {
      Skipped = true;
      continue;
    }
    EXPECT_EQ(R->Pictures, Got) << Src.Name << " " << O.Name;
  }
  if (Skipped)
    GTEST_SKIP() << "ffmpeg made another stream than the one the checksums were recorded from";
}

INSTANTIATE_TEST_SUITE_P(Streams, Checksums, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<Source> &I) {
                           return std::string(I.param.Name);
                         });

}  // namespace

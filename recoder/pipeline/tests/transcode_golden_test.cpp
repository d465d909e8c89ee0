// The transcoder's output bytes for fixed program streams, recorded as
// checksums, at each processor level the pipeline knows and with the plain
// twins forced. Speed work changes how the stages compute, never what they
// compute. The sources are made by ffmpeg in its bit-exact mode; an ffmpeg
// that makes a different source skips the case rather than failing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "recoder/pipeline/tests/peer_tools.h"
#include "recoder/pipeline/tests/transcode_driver.h"
#include "recoder/pipeline/transcode_handle.h"

namespace recoder_testing {
namespace {

uint64_t fnv1a(const std::vector<uint8_t> &Bytes) {
  uint64_t H = 14695981039346656037ull;
  for (uint8_t B : Bytes)
    H = (H ^ B) * 1099511628211ull;
  return H;
}

struct Source {
  const char *Name;
  const char *Ffmpeg;  // arguments between "ffmpeg" and the output file
  uint64_t Checksum;   // of the source ffmpeg made when the outputs were recorded
};

const Source kSources[] = {
    {"mandelbrot_interlaced_48k",
     "-f lavfi -i mandelbrot=s=720x480:r=30000/1001 -f lavfi -i sine=f=1000:r=48000 -t 2 "
     "-c:v mpeg2video -b:v 6M -maxrate 8M -bufsize 1835k -g 15 -bf 2 -flags +ilme+ildct "
     "-c:a mp2 -b:a 224k -ac 2 -f vob",
     0x316181aed62de551ull},
    {"testsrc2_progressive_44k1",
     "-f lavfi -i testsrc2=s=720x480:r=30000/1001 -f lavfi -i sine=f=440:r=44100 -t 2 "
     "-c:v mpeg2video -b:v 5M -maxrate 8M -bufsize 1835k -g 12 -bf 2 "
     "-c:a mp2 -b:a 192k -ac 2 -f vob",
     0x1047f7ce15a0ad27ull},
    {"pal_720x576_32k_mono",
     "-f lavfi -i testsrc=s=720x576:r=25 -f lavfi -i sine=f=300:r=32000 -t 2 "
     "-c:v mpeg2video -b:v 4M -maxrate 8M -bufsize 1835k -g 15 -bf 2 "
     "-c:a mp2 -b:a 96k -ac 1 -f vob",
     0x7e365cae6d99a1aaull},
};

struct Conversion {
  const char *Source;
  int32_t Level;  // processor level: 0 plain integer, 1 MMX, 3 integer SSE
  bool Plain;     // plain twins forced
  uint64_t Checksum;
  size_t Bytes;
};

const Conversion kConversions[] = {
    {"mandelbrot_interlaced_48k", 0, false, 0xf915e8ae499ceacaull, 381136},
    {"mandelbrot_interlaced_48k", 1, false, 0x7c517cd0da460517ull, 381136},
    {"mandelbrot_interlaced_48k", 3, false, 0x6e1ad91bfb713f6dull, 381136},
    {"mandelbrot_interlaced_48k", 3, true, 0x6e1ad91bfb713f6dull, 381136},
    {"testsrc2_progressive_44k1", 1, false, 0x158d043c53bc0fd9ull, 381136},
    {"testsrc2_progressive_44k1", 3, false, 0x03229ff3eb887d26ull, 381136},
    {"pal_720x576_32k_mono", 3, false, 0x2fd5e922f4cc4b75ull, 383460},
    {"pal_720x576_32k_mono", 3, true, 0x2fd5e922f4cc4b75ull, 383460},
};

void PrintTo(const Source &S, std::ostream *Os) { *Os << S.Name; }

class TranscodeGolden : public testing::TestWithParam<Source> {};

TEST_P(TranscodeGolden, OutputBytesKeepTheirChecksum) {
  if (!haveTool("ffmpeg"))
    GTEST_SKIP() << "ffmpeg is needed to make the sources";
  const Source &S = GetParam();
  TempDir Dir;
  const std::string Path = Dir.path("source.mpg");
  const std::string Command = std::string("ffmpeg -nostdin -v error -y -threads 1 ") + S.Ffmpeg +
                              " -fflags +bitexact -flags:v +bitexact -flags:a +bitexact '" + Path + "'";
  ASSERT_EQ(std::system(Command.c_str()), 0);
  const uint64_t SourceSum = fnv1a(readFile(Path));
  if (SourceSum != S.Checksum)
    GTEST_SKIP() << "this ffmpeg makes another source (0x" << std::hex << SourceSum << ")";

  for (const Conversion &R : kConversions) {
    if (std::string(R.Source) != S.Name)
      continue;
    SCOPED_TRACE(testing::Message() << "level " << R.Level << (R.Plain ? ", plain twins" : ""));
    if (R.Plain)
      setenv("TAVISK_FORCE_PLAIN", "1", 1);
    const TranscodeRun Out = transcodeFile(Path, [&](TranscodeHandle *H) {
      H->Video->ProcessorLevel = R.Level;
      H->Audio->ProcessorLevel = R.Level;
    });
    unsetenv("TAVISK_FORCE_PLAIN");
    ASSERT_EQ(Out.Failure, 0) << Out.Stage;
    EXPECT_EQ(Out.Output.size(), R.Bytes);
    EXPECT_EQ(fnv1a(Out.Output), R.Checksum)
        << std::hex << "0x" << fnv1a(Out.Output) << std::dec << ", " << Out.Output.size() << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, TranscodeGolden, testing::ValuesIn(kSources),
                         [](const testing::TestParamInfo<Source> &I) { return std::string(I.param.Name); });

}  // namespace
}  // namespace recoder_testing

// Decodes an MPEG-1/MPEG-2 elementary stream with one build of the software
// decoder library as fast as it goes, into packed YUV (or nothing with
// --null), and prints the pictures and the time taken. vdec_compare.sh runs
// it for every build beside mpeg2dec and prints the ratios.
//   vdec_bench {vdecmmx|vdecpen|vdecpenq} STREAM [--null]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bench/common/stream_feeder.h"
#include "vdec/vdec.h"

namespace {

struct Build {
  const char *Name;
  int32_t (*Init)(const uint8_t **, const uint8_t **, int32_t *);
  int32_t (*AFrame)(DecodeFrameDesc *);
  int32_t (*Exit)();
};

const Build kBuilds[] = {
    {"vdecmmx", MpegDecInitMMX, MpegDecAFrameMMX, MpegDecExitMMX},
    {"vdecpen", MpegDecInitPen, MpegDecAFramePen, MpegDecExitPen},
    {"vdecpenq", MpegDecInitPenQ, MpegDecAFramePenQ, MpegDecExitPenQ},
};

}  // namespace

int main(int Argc, char **Argv) {
  const Build *Lib = nullptr;
  for (const Build &B : kBuilds)
    if (Argc > 1 && std::strcmp(Argv[1], B.Name) == 0)
      Lib = &B;
  if (Argc < 3 || !Lib) {
    std::fprintf(stderr, "usage: %s {vdecmmx|vdecpen|vdecpenq} STREAM [--null]\n", Argv[0]);
    return 2;
  }
  std::FILE *In = std::fopen(Argv[2], "rb");
  if (!In) {
    std::fprintf(stderr, "%s: cannot open %s\n", Argv[0], Argv[2]);
    return 1;
  }
  const bool Null = Argc > 3 && std::strcmp(Argv[3], "--null") == 0;

  bench::StreamFeeder Feed(In);
  const uint8_t *Current = nullptr, *End = nullptr;
  int32_t Bit = 0;
  Feed.top(Current, End);
  Lib->Init(&Current, &End, &Bit);
  // Left uninitialised: only the rows the decoder writes are touched, the
  // same rows for every picture.
  std::unique_ptr<uint8_t[]> Output(new uint8_t[4096u * 4096u * 2u]);
  DecodeFrameDesc D{};
  D.outputFormat = Null ? 2 : 1;
  D.decodeMask = 7;
  D.outputBuffer = Output.get();
  int Pictures = 0;
  auto Start = std::chrono::steady_clock::now();
  for (;;) {
    Feed.top(Current, End);
    D.outputPitch = (D.width > 0 ? D.width : 720) * 2;
    int32_t R = Lib->AFrame(&D);
    Pictures += D.skipped == 0;
    if (R != 0)
      break;
  }
  double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  Lib->Exit();
  std::fclose(In);
  std::printf("%s: %d pictures in %.3f s (%.1f per second)\n", Lib->Name, Pictures, Seconds,
              Pictures / Seconds);
  return 0;
}

// Decodes an MPEG-1/2 video elementary stream with the suite's decoder and
// reports the decoding time; optionally writes the pictures as planar 4:2:0.
// The stream is fed through a small sliding window, as a demultiplexer feeds
// the decoder (bench/common/stream_feeder.h).
// With --format every picture is also converted: yuy2 (packed 4:2:2, whose
// B pictures go out macroblock by macroblock) or rgb565.
//   mvdec_bench FILE [--repeat N] [--dump OUT.yuv] [--plain] [--format yuy2|rgb565]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bench/common/stream_feeder.h"
#include "recoder/decoder/dsp.h"
#include "recoder/decoder/mpeg3dec.h"

namespace {

int decodeOnce(const char *Path, std::FILE *Dump, int32_t Format) {
  std::FILE *In = std::fopen(Path, "rb");
  if (!In)
    return -1;
  bench::StreamFeeder Feed(In);
  const uint8_t *Cur = nullptr, *End = nullptr;
  int32_t Bit = 0;
  DecoderInstance *D = nullptr;
  if (Mpeg3DecInit(&D, &Cur, &End, &Bit) != 0) {
    std::fclose(In);
    return -1;
  }
  DecodeFrameDesc Desc{};
  Desc.decodeMask = 7;
  // Not cleared: the decoder writes every byte it hands out.
  std::unique_ptr<uint8_t[]> Picture(new uint8_t[4096 * 4096 * 2]);
  if (Dump) {
    Desc.outputFormat = DOC_PLANAR;
    Desc.outputPitch = 0;
    Desc.outputBuffer = Picture.get();
  } else if (Format) {
    // Both formats take two bytes a pixel; the pitch is set per sequence.
    Desc.outputFormat = Format;
    Desc.outputPitch = 0;
    Desc.outputBuffer = Picture.get();
  }
  int Frames = 0;
  for (;;) {
    Feed.top(Cur, End);
    // The width is known once the first call has read the sequence header.
    if (Format && !Dump)
      Desc.outputPitch = 2 * (Desc.width > 0 ? Desc.width : 4096);
    int R = Mpeg3DecAFrame(D, &Desc);
    if (!Desc.skipped) {
      ++Frames;
      if (Dump)
        std::fwrite(Picture.get(), 1, size_t(Desc.width) * Desc.height * 3 / 2, Dump);
    }
    if (R != 0)
      break;
  }
  Mpeg3DecExit(D);
  std::fclose(In);
  return Frames;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [--repeat N] [--dump OUT.yuv] [--plain] [--format yuy2|rgb565]\n", argv[0]);
    return 2;
  }
  int Repeat = 1;
  int32_t Format = 0;
  const char *DumpPath = nullptr;
  for (int I = 2; I < argc; ++I) {
    if (!std::strcmp(argv[I], "--repeat") && I + 1 < argc)
      Repeat = std::atoi(argv[++I]);
    else if (!std::strcmp(argv[I], "--dump") && I + 1 < argc)
      DumpPath = argv[++I];
    else if (!std::strcmp(argv[I], "--plain"))
      mvdec::forcePlainKernels(true);
    else if (!std::strcmp(argv[I], "--format") && I + 1 < argc) {
      ++I;
      Format = !std::strcmp(argv[I], "yuy2") ? DOC_YUY2 : !std::strcmp(argv[I], "rgb565") ? DOC_RGB565 : -1;
      if (Format < 0) {
        std::fprintf(stderr, "unknown format %s\n", argv[I]);
        return 2;
      }
    }
  }
  std::FILE *Dump = DumpPath ? std::fopen(DumpPath, "wb") : nullptr;
  auto Start = std::chrono::steady_clock::now();
  int Frames = 0;
  for (int I = 0; I < Repeat; ++I)
    Frames = decodeOnce(argv[1], I == 0 ? Dump : nullptr, Format);
  double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  if (Dump)
    std::fclose(Dump);
  if (Frames < 0) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::printf("frames %d seconds %.4f\n", Frames, Seconds);
  return Frames > 0 ? 0 : 1;
}

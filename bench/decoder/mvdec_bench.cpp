// Decodes an MPEG-1/2 video elementary stream with the suite's decoder and
// reports the decoding time; optionally writes the pictures as planar 4:2:0.
// The stream is fed through a sliding window, as a demultiplexer feeds the
// decoder: the window always holds at least 1 MiB ahead of the cursor (more
// than any picture), and the stream is closed with a sequence end code.
// With --format every picture is also converted: yuy2 (packed 4:2:2, whose
// B pictures go out macroblock by macroblock) or rgb565.
//   mvdec_bench FILE [--repeat N] [--dump OUT.yuv] [--plain] [--format yuy2|rgb565]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/mman.h>

#include "recoder/decoder/dsp.h"
#include "recoder/decoder/mpeg3dec.h"

namespace {

constexpr size_t kWindow = 4 << 20;
constexpr size_t kAhead = 1 << 20;

// The bench's own buffers (the window, the output picture) are big and
// touched once through: in 4 KiB pages their first touches alone cost
// about a tenth of the run, more than the decoder's own memory. They ask
// for huge pages instead (where the system offers none, nothing changes).
struct FreeDeleter {
  void operator()(uint8_t *P) const { std::free(P); }
};
using HugeBuffer = std::unique_ptr<uint8_t[], FreeDeleter>;

HugeBuffer hugeBuffer(size_t Size) {
  constexpr size_t kHuge = 2 << 20;
  Size = (Size + kHuge - 1) & ~(kHuge - 1);
  void *P = nullptr;
  if (posix_memalign(&P, kHuge, Size) != 0)
    std::abort();
  madvise(P, Size, MADV_HUGEPAGE);
  return HugeBuffer(static_cast<uint8_t *>(P));
}

class Feeder {
public:
  explicit Feeder(std::FILE *In) : In(In), Buffer(hugeBuffer(kWindow + 4)) {}

  // Keeps at least kAhead bytes after the cursor while the file lasts.
  void top(const uint8_t *&Cur, const uint8_t *&End) {
    if (Done || size_t(End - Cur) >= kAhead)
      return;
    size_t Left = size_t(End - Cur);
    if (Left != 0) // the first fill has no cursor yet
      std::memmove(Buffer.get(), Cur, Left);
    size_t Got = std::fread(Buffer.get() + Left, 1, kWindow - Left, In);
    Left += Got;
    if (Got == 0 || std::feof(In)) {
      static const uint8_t SequenceEnd[4] = {0, 0, 1, 0xB7};
      std::memcpy(Buffer.get() + Left, SequenceEnd, 4);
      Left += 4;
      Done = true;
    }
    Cur = Buffer.get();
    End = Buffer.get() + Left;
  }

private:
  std::FILE *In;
  HugeBuffer Buffer;
  bool Done = false;
};

int decodeOnce(const char *Path, std::FILE *Dump, int32_t Format) {
  std::FILE *In = std::fopen(Path, "rb");
  if (!In)
    return -1;
  Feeder Feed(In);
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
  HugeBuffer Picture = hugeBuffer(4096 * 4096 * 2);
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

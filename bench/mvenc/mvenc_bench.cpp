// Encodes planar 4:2:0 frames with the suite's MPEG video encoder and reports
// the time spent in the encoder calls.
//   mvenc_bench IN.yuv OUT.m2v WIDTH HEIGHT [--bitrate BITS] [--progressive] [--plain] [--reference]
//               [--frames N]
// GOP 15 with two B-pictures, 29.97 Hz, MPEG-2. --plain forces the plain C++
// twins of the SIMD kernels (TAVISK_FORCE_PLAIN: the same stream, no SIMD);
// --reference takes code path 0 (the reference integer class); --frames
// codes N pictures, reading the input again from its start as often as it
// takes (long runs without a long file).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/mvenc/mvenc.h"

namespace {

MvencParam param(int W, int H, int BitRate, bool Progressive) {
  MvencParam P = {};
  P.iFormat = Progressive ? MVENC_FORMAT_PROGRESSIVE : 0;
  P.iWidth = W;
  P.iHeight = H;
  P.iChromaWidth = W / 2;
  P.iChromaHeight = H / 2;
  P.iDisplayWidth = -1;
  P.iDisplayHeight = H;
  for (int32_t &S : P.iSearchRange)
    S = -1;
  P.iNumOfQmatrix = 2;
  P.iGopN = 15;
  P.iGopM = 3;
  P.iAspectRatio = 2;
  P.iFrameRateCode = 4;  // 30000/1001
  P.iBitRate = BitRate;
  P.iVbvBufferSize = 1835008;
  P.iStartVbvDelay = int32_t(0.75 * P.iVbvBufferSize / BitRate * 90000);
  P.iOptions = MVENC_OPT_NO_SCENE_CHANGE;
  return P;
}

}  // namespace

int main(int Argc, char **Argv) {
  if (Argc < 5) {
    std::fprintf(stderr, "usage: %s IN.yuv OUT.m2v WIDTH HEIGHT [--bitrate BITS] [--progressive] [--plain] [--reference]\n",
                 Argv[0]);
    return 2;
  }
  const int W = std::atoi(Argv[3]), H = std::atoi(Argv[4]);
  int BitRate = 4000000, CodePath = -1;
  long Frames = -1;
  bool Progressive = false;
  for (int I = 5; I < Argc; ++I) {
    if (!std::strcmp(Argv[I], "--bitrate") && I + 1 < Argc)
      BitRate = std::atoi(Argv[++I]);
    else if (!std::strcmp(Argv[I], "--progressive"))
      Progressive = true;
    else if (!std::strcmp(Argv[I], "--plain"))
      setenv("TAVISK_FORCE_PLAIN", "1", 1);
    else if (!std::strcmp(Argv[I], "--reference"))
      CodePath = 0;
    else if (!std::strcmp(Argv[I], "--frames") && I + 1 < Argc)
      Frames = std::atol(Argv[++I]);
  }
  std::FILE *In = std::fopen(Argv[1], "rb");
  std::FILE *Out = std::fopen(Argv[2], "wb");
  if (!In || !Out) {
    std::fprintf(stderr, "cannot open %s or %s\n", Argv[1], Argv[2]);
    return 1;
  }
  // Frames are read one at a time, as a capture source delivers them.
  const size_t FrameBytes = size_t(W) * H * 3 / 2;
  std::vector<uint8_t> Frame(FrameBytes), Next(FrameBytes);
  if (std::fread(Frame.data(), 1, FrameBytes, In) != FrameBytes) {
    std::fprintf(stderr, "no frames\n");
    return 1;
  }

  HMVENC E = nullptr;
  MvencParam P = param(W, H, BitRate, Progressive);
  if (iInitCorvaneMpegEncoderQvxo(CodePath, &E) != 0 || iSetParamCorvaneMpegEncoderQvxo(&P, E) != 0) {
    std::fprintf(stderr, "encoder set-up failed\n");
    return 1;
  }
  std::vector<uint8_t> Buffer(size_t(P.iOutBufferSize) + 64);
  double Seconds = 0;
  size_t Total = 0;
  size_t N = 0;
  // The next frame, from the input's start again when it ends and more
  // frames are asked for.
  auto readNext = [&](size_t Done) {
    if (Frames >= 0 && long(Done) >= Frames)
      return false;
    if (std::fread(Next.data(), 1, FrameBytes, In) == FrameBytes)
      return true;
    if (Frames < 0)
      return false;
    std::rewind(In);
    return std::fread(Next.data(), 1, FrameBytes, In) == FrameBytes;
  };
  for (bool More = true; More; ++N) {
    More = readNext(N + 1);
    MvencFrameSlot &Slot = *P.pprFrameRing[N % size_t(P.iNumOfFrames)];
    const uint8_t *Src = Frame.data();
    for (int R = 0; R < H; ++R)
      std::memcpy(Slot.pucFrame + R * P.iLumaStride, Src + size_t(R) * W, size_t(W));
    uint8_t *Chroma = Slot.pucFrame + P.iLumaStride * H;
    for (int R = 0; R < H; ++R)  // Cb rows, then Cr rows
      std::memcpy(Chroma + R * P.iChromaStride, Src + size_t(W) * H + size_t(R) * (W / 2), size_t(W / 2));
    Slot.iFilled = 1;
    Slot.iFrameNo = int32_t(N);
    int32_t Bytes = 0;
    const auto Start = std::chrono::steady_clock::now();
    const uint32_t Result = !More
                                ? iLastEncodeCorvaneMpegEncoderQvxo(Buffer.data(), int32_t(N), &Bytes, E)
                                : iEncodeCorvaneMpegEncoderQvxo(Buffer.data(), int32_t(N), &Bytes, E);
    Seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    if (Result & MVENC_SEVERITY_ERROR) {
      std::fprintf(stderr, "encode failed at frame %zu: %u\n", N, Result & 0xFFFF);
      return 1;
    }
    std::fwrite(Buffer.data(), 1, size_t(Bytes), Out);
    Total += size_t(Bytes);
    Frame.swap(Next);
  }
  std::fclose(In);
  std::fclose(Out);
  iFinalizeCorvaneMpegEncoderQvxo(E);
  iExitCorvaneMpegEncoderQvxo(&E);
  std::printf("%zu frames, %zu bytes, %.3f s in the encoder, %.1f frames/s\n", N, Total, Seconds,
              double(N) / Seconds);
  return 0;
}

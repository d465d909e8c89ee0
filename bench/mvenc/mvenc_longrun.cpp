// Does the encoder's cost per picture depend on how long it has been
// running? Encodes a long 720x480 29.97 Hz MPEG-2 sequence (by default ten
// minutes: 17982 pictures) of a moving synthetic picture made in memory, and
// compares the processor time per encode call and the resident memory near the start
// with those near the end. The picture maker is not timed.
//   mvenc_longrun [PICTURES] [--plain]
// Prints the time per picture of every window of 900 pictures, then the
// first and the last window and their ratio; a ratio near 1 means no growth.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "codec/mvenc/mvenc.h"

namespace {

constexpr int kWidth = 720, kHeight = 480;
constexpr int kWindow = 900;   // pictures per measured window (30 s)
constexpr int kWarmUp = 60;    // pictures before the first window

// Picture n: a scrolling diagonal ramp, a box moving on a circle-like path,
// and fine texture that changes every picture, so every picture type and
// both prediction directions are exercised all the time.
void makePicture(int N, int LumaStride, int ChromaStride, uint8_t *Frame) {
  for (int Y = 0; Y < kHeight; ++Y) {
    uint8_t *Row = Frame + size_t(Y) * LumaStride;
    for (int X = 0; X < kWidth; ++X)
      Row[X] = uint8_t((X + Y + 3 * N) & 0xFF);
  }
  const int Bx = 200 + ((N * 5) % 300), By = 100 + ((N * 3) % 240);
  uint32_t Noise = 0x9E3779B9u * uint32_t(N + 1);
  for (int Y = By; Y < By + 96 && Y < kHeight; ++Y)
    for (int X = Bx; X < Bx + 128 && X < kWidth; ++X) {
      Noise = Noise * 1664525u + 1013904223u;
      Frame[size_t(Y) * LumaStride + X] = uint8_t(40 + ((X - Bx) / 16 + (Y - By) / 16) % 2 * 150 + (Noise >> 28));
    }
  uint8_t *Chroma = Frame + size_t(LumaStride) * kHeight;
  for (int Y = 0; Y < kHeight; ++Y)  // Cb rows, then Cr rows
    std::memset(Chroma + size_t(Y) * ChromaStride, 128 + ((Y + N) % 64) - 32, kWidth / 2);
}

MvencParam param() {
  MvencParam P = {};
  P.iWidth = kWidth;
  P.iHeight = kHeight;
  P.iChromaWidth = kWidth / 2;
  P.iChromaHeight = kHeight / 2;
  P.iDisplayWidth = -1;
  P.iDisplayHeight = kHeight;
  for (int32_t &S : P.iSearchRange)
    S = -1;
  P.iNumOfQmatrix = 2;
  P.iGopN = 15;
  P.iGopM = 3;
  P.iAspectRatio = 2;
  P.iFrameRateCode = 4;  // 30000/1001
  P.iBitRate = 4000000;
  P.iVbvBufferSize = 1835008;
  P.iStartVbvDelay = int32_t(0.75 * P.iVbvBufferSize / P.iBitRate * 90000);
  P.iOptions = MVENC_OPT_NO_SCENE_CHANGE;
  return P;
}

// Resident set in KiB from /proc (0 where it cannot be read).
long residentKiB() {
  std::ifstream Statm("/proc/self/statm");
  long Pages = 0, Resident = 0;
  if (!(Statm >> Pages >> Resident))
    return 0;
  return Resident * 4;
}

struct Window {
  double Seconds = 0;
  int Count = 0;
  double perPictureMs() const { return Count ? 1000.0 * Seconds / Count : 0; }
};

}  // namespace

int main(int Argc, char **Argv) {
  int Pictures = 17982;  // ten minutes at 29.97 Hz
  const int CodePath = -1;
  for (int I = 1; I < Argc; ++I) {
    if (!std::strcmp(Argv[I], "--plain"))
      setenv("TAVISK_FORCE_PLAIN", "1", 1);  // the plain twins of the kernels
    else
      Pictures = std::atoi(Argv[I]);
  }
  if (Pictures < kWarmUp + 2 * kWindow) {
    std::fprintf(stderr, "need at least %d pictures\n", kWarmUp + 2 * kWindow);
    return 2;
  }
  HMVENC E = nullptr;
  MvencParam P = param();
  if (iInitCorvaneMpegEncoderQvxo(CodePath, &E) != 0 || iSetParamCorvaneMpegEncoderQvxo(&P, E) != 0) {
    std::fprintf(stderr, "encoder set-up failed\n");
    return 1;
  }
  std::vector<uint8_t> Buffer(size_t(P.iOutBufferSize) + 64);
  Window First, Last, Current;
  long RssFirst = 0, RssLast = 0;
  long long Bytes = 0;
  for (int N = 0; N < Pictures; ++N) {
    MvencFrameSlot &Slot = *P.pprFrameRing[N % P.iNumOfFrames];
    makePicture(N, P.iLumaStride, P.iChromaStride, Slot.pucFrame);
    Slot.iFilled = 1;
    Slot.iFrameNo = N;
    int32_t Written = 0;
    const bool End = N + 1 == Pictures;
    // Processor time of this process, so other work on the machine does not
    // show up as cost.
    const std::clock_t Start = std::clock();
    const uint32_t Result = End ? iLastEncodeCorvaneMpegEncoderQvxo(Buffer.data(), N, &Written, E)
                                : iEncodeCorvaneMpegEncoderQvxo(Buffer.data(), N, &Written, E);
    const double Seconds = double(std::clock() - Start) / CLOCKS_PER_SEC;
    if (Result & MVENC_SEVERITY_ERROR) {
      std::fprintf(stderr, "encode failed at picture %d: %u\n", N, Result & 0xFFFF);
      return 1;
    }
    Bytes += Written;
    if (N >= kWarmUp && N < kWarmUp + kWindow) {
      First.Seconds += Seconds;
      ++First.Count;
    } else if (N >= Pictures - kWindow - 1 && !End) {  // the flush call is not a picture's cost
      Last.Seconds += Seconds;
      ++Last.Count;
    }
    if (N == kWarmUp + kWindow)
      RssFirst = residentKiB();
    // One line per window, so a trend shows apart from the content's ups
    // and downs.
    Current.Seconds += Seconds;
    if (++Current.Count == kWindow) {
      std::printf("pictures %5d-%5d: %.3f ms per picture\n", N + 1 - kWindow, N, Current.perPictureMs());
      Current = Window();
    }
  }
  RssLast = residentKiB();
  iFinalizeCorvaneMpegEncoderQvxo(E);
  iExitCorvaneMpegEncoderQvxo(&E);
  const double Minutes = Pictures / (30000.0 / 1001.0) / 60.0;
  std::printf("%d pictures (%.1f min of video), %.0f bit/s\n", Pictures, Minutes,
              double(Bytes) * 8 / (Pictures / (30000.0 / 1001.0)));
  std::printf("per picture: %.3f ms over pictures %d-%d, %.3f ms over the last %d; ratio last/first %.3f\n",
              First.perPictureMs(), kWarmUp, kWarmUp + kWindow - 1, Last.perPictureMs(), Last.Count,
              First.perPictureMs() > 0 ? Last.perPictureMs() / First.perPictureMs() : 0.0);
  std::printf("resident memory: %ld KiB after the first window, %ld KiB at the end\n", RssFirst, RssLast);
  return 0;
}

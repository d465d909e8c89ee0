// Each picture routine of the de-interlacing filter on 720 x 480, plain
// beside SSE2. The counter "xRealTime" is pictures a second over 29.97; the
// target is at least 20.
#include "filters/progscan/engine.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int W = 720, H = 480;

// Built on the first call and then shared by every benchmark. The fixed seed gives each run the
// same bytes.
const std::vector<uint8_t> &picture() {
  static const std::vector<uint8_t> P = [] {
    // Two bytes a pixel make rows of 1440 bytes. Even rows hold 90 to 113 and odd rows 160 to 183,
    // so neighbouring rows always differ by at least 47.
    std::vector<uint8_t> V(size_t(2) * W * H);
    std::mt19937 Random(7);
    // A combed picture: fields that disagree, so the adaptive rules fire.
    for (size_t I = 0; I < V.size(); ++I)
      V[I] = uint8_t(((I / (2 * W)) % 2 ? 160 : 90) + Random() % 24);
    return V;
  }();
  return P;
}

enum Routine { Average, Adaptive0, None, Rgb24, Rgb565, Rgb555 };

void run(benchmark::State &State, Routine R, bool Sse2) {
  // Made before the timed loop, so building the engine costs the measurement nothing.
  std::unique_ptr<progscan::ProgscanEngine> Engine = progscan::makeProgscanEngine(Sse2 ? 0x2000 : 0, false);
  // Three bytes a pixel, as RGB24 needs; the 16-bit RGB formats fill only two thirds of it.
  std::vector<uint8_t> Out(size_t(3) * W * H);
  const uint8_t *In = picture().data();
  for (auto _ : State) {
    switch (R) {
    case Average:
      Engine->ProcessAverage(In, Out.data(), W, H, W);
      break;
    case Adaptive0:
      Engine->ProcessAdaptive0(In, Out.data(), W, H, W);
      break;
    case None:
      Engine->ProcessNone(In, Out.data(), W, H, W);
      break;
    case Rgb24:
      Engine->Yuy2ToRgb24(In, Out.data(), W, H);
      break;
    case Rgb565:
      Engine->Yuy2ToRgb565(In, Out.data(), W, H);
      break;
    case Rgb555:
      Engine->Yuy2ToRgb555(In, Out.data(), W, H);
      break;
    }
    // Without these two calls the compiler could drop the writes to a buffer that nothing reads.
    benchmark::DoNotOptimize(Out.data());
    benchmark::ClobberMemory();
  }
  // kIsRate divides by the measured time: 5994 pictures in one second show as 200.
  State.counters["xRealTime"] =
      benchmark::Counter(double(State.iterations()) / 29.97, benchmark::Counter::kIsRate);
}

// R is both pasted into the benchmark's name and passed as the enumerator.
#define PROGSCAN_BENCH(R)                                                                                            \
  BENCHMARK_CAPTURE(run, R##_plain, R, false)->Unit(benchmark::kMicrosecond);                                        \
  BENCHMARK_CAPTURE(run, R##_sse2, R, true)->Unit(benchmark::kMicrosecond);

PROGSCAN_BENCH(Average)
PROGSCAN_BENCH(Adaptive0)
PROGSCAN_BENCH(None)
PROGSCAN_BENCH(Rgb24)
PROGSCAN_BENCH(Rgb565)
PROGSCAN_BENCH(Rgb555)

}  // namespace

BENCHMARK_MAIN();

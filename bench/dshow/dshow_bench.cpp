// What the graph costs on top of the work its filters do:
//   dshow_bench [FRAMES]
// 1. FRAMES (default 300) 720x480 YUY2 frames through a numbered source, a
//    copying transform and the null renderer, run without a clock, against
//    the same work (number the frame, copy it) in a plain loop. Five runs
//    each; prints min/median/max and the ratio of the medians (target: at
//    most 1.15).
// 2. The same graph with 1 KB samples: the cost of one sample through the
//    graph, less the cost of copying 1 KB.
#include "filters/test_filters.h"

#include "platform/kernel/machine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace tavisk::dshow;
using namespace tavisk::dshow::test;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

// Seconds for Frames frames of FrameBytes through the graph.
double throughGraph(LONG Frames, LONG Width, LONG Height, LONG FrameBytes) {
  IGraphBuilder *Graph = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void **>(&Graph)))) {
    std::fprintf(stderr, "no filter graph\n");
    std::exit(1);
  }
  IBaseFilter *Source = asFilter(new NumberedSource(Frames, videoType(MEDIASUBTYPE_YUY2, Width, Height, FrameBytes)));
  IBaseFilter *Copy = asFilter(new CopyTransform);
  IBaseFilter *Null = nullptr;
  CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void **>(&Null));
  Graph->AddFilter(Source, "Source");
  Graph->AddFilter(Copy, "Copy");
  Graph->AddFilter(Null, "Null");
  IPin *Out = pinOf(Source, PINDIR_OUTPUT), *CopyIn = pinOf(Copy, PINDIR_INPUT);
  IPin *CopyOut = pinOf(Copy, PINDIR_OUTPUT), *NullIn = pinOf(Null, PINDIR_INPUT);
  if (Graph->ConnectDirect(Out, CopyIn, nullptr) != S_OK || Graph->ConnectDirect(CopyOut, NullIn, nullptr) != S_OK) {
    std::fprintf(stderr, "cannot connect\n");
    std::exit(1);
  }
  IMediaFilter *AsFilter = nullptr;
  IMediaControl *Control = nullptr;
  IMediaEventEx *Events = nullptr;
  Graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void **>(&AsFilter));
  Graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void **>(&Control));
  Graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void **>(&Events));
  AsFilter->SetSyncSource(nullptr);
  Clock::time_point Start = Clock::now();
  Control->Run();
  LONG Code = 0;
  Events->WaitForCompletion(-1, &Code);
  double Took = seconds(Start);
  Control->Stop();
  for (IUnknown *I : std::initializer_list<IUnknown *>{Out, CopyIn, CopyOut, NullIn, AsFilter, Control, Events,
                                                       Source, Copy, Null, Graph})
    I->Release();
  return Took;
}

// The same work without the graph: buffers allocated as the allocators do
// when the graph starts (three from the source, two from the transform, used
// in turn), then each frame numbered and copied.
double plainLoop(LONG Frames, size_t FrameBytes) {
  Clock::time_point Start = Clock::now();
  std::unique_ptr<uint8_t[]> From[3], To[2];
  for (auto &B : From)
    B.reset(new uint8_t[FrameBytes]);
  for (auto &B : To)
    B.reset(new uint8_t[FrameBytes]);
  for (LONG N = 0; N < Frames; ++N) {
    uint8_t *In = From[size_t(N) % 3].get(), *Out = To[size_t(N) % 2].get();
    uint32_t Number = uint32_t(N);
    std::memcpy(In, &Number, sizeof Number);
    std::memcpy(Out, In, FrameBytes);
    asm volatile("" : : "r"(Out) : "memory");
  }
  return seconds(Start);
}

struct Spread {
  double Min, Median, Max;
};

template <class Fn> Spread measure(Fn Run) {
  std::vector<double> Times;
  for (int I = 0; I < 5; ++I)
    Times.push_back(Run());
  std::sort(Times.begin(), Times.end());
  return {Times.front(), Times[2], Times.back()};
}

} // namespace

int main(int argc, char **argv) {
  LONG Frames = argc > 1 ? std::atol(argv[1]) : 300;
  std::string Root = (std::filesystem::temp_directory_path() / "dshow-bench-XXXXXX").string();
  if (!mkdtemp(Root.data()))
    return 1;
  setenv("TAVISK_ROOT", Root.c_str(), 1);
  tavisk::kernel::resetMachineRootForTests();
  tavisk::kernel::writeDefaultDrives();
  CoInitialize(nullptr);
  HMODULE Module = LoadLibrary((std::string("Z:") + DSHOW_BENCH_BIN_DIR + "/dshowgraph.so").c_str());
  auto Register = Module ? reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void *>(GetProcAddress(Module, "DllRegisterServer")))
                         : nullptr;
  if (!Register || FAILED(Register())) {
    std::fprintf(stderr, "cannot register the graph module\n");
    return 1;
  }

  const LONG Width = 720, Height = 480;
  const size_t Bytes = size_t(Width) * Height * 2;
  Spread Graph = measure([&] { return throughGraph(Frames, Width, Height, 0); });
  Spread Plain = measure([&] { return plainLoop(Frames, Bytes); });
  std::printf("720x480 YUY2, %ld frames, no clock (seconds: min / median / max)\n", long(Frames));
  std::printf("  graph: %.4f / %.4f / %.4f\n", Graph.Min, Graph.Median, Graph.Max);
  std::printf("  plain: %.4f / %.4f / %.4f\n", Plain.Min, Plain.Median, Plain.Max);
  std::printf("  ratio of medians: %.3f (target <= 1.15)\n", Graph.Median / Plain.Median);

  const LONG Small = 20000;
  Spread SmallGraph = measure([&] { return throughGraph(Small, 16, 16, 1024); });
  Spread SmallPlain = measure([&] { return plainLoop(Small, 1024); });
  std::printf("1 KB samples, %ld of them: %.2f us per sample through the graph (%.2f us in a plain loop)\n",
              long(Small), SmallGraph.Median / Small * 1e6, SmallPlain.Median / Small * 1e6);

  FreeLibrary(Module);
  CoUninitialize();
  std::filesystem::remove_all(Root);
  return 0;
}

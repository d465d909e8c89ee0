// The splitter against ffmpeg on the same program stream:
//   splitter_bench [SECONDS]
// Writes SECONDS (default 300) of an 8 Mbit/s MPEG-2 program stream with
// Layer II sound, then five runs each of: "File Source (Async.)", the
// splitter and two null renderers, run without a clock; and
// `ffmpeg -c copy -f null` on the same file. Prints min/median/max and the
// ratio of the medians (target: at most 2).
#include "bench/common/filter_graph.h"
#include "platform/dshow/base/base.h"
#include "platform/dshow/mpegsplit/tests/program_builder.h"

#include "platform/dshow/mpeg_guids.h"
#include "platform/kernel/machine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using tavisk::bench::create;
using tavisk::bench::pinOf;
using tavisk::bench::registerModule;
using tavisk::bench::measure;
using tavisk::bench::Spread;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

// Makes and releases a whole graph for each run and returns only the seconds from Run to
// completion, so the set-up is not charged to the splitter.
double throughGraph(const char *Path) {
  IGraphBuilder *Graph = nullptr;
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                   reinterpret_cast<void **>(&Graph));
  IBaseFilter *Source = nullptr;
  IBaseFilter *Splitter = create(CLSID_MMSPLITTER);
  // One renderer for each of the two streams, as a null renderer has a single input.
  IBaseFilter *Nulls[2] = {create(CLSID_NullRenderer), create(CLSID_NullRenderer)};
  if (!Graph || !Splitter || !Nulls[0] || !Nulls[1] || FAILED(Graph->AddSourceFilter(Path, Path, &Source))) {
    std::fprintf(stderr, "cannot build the graph\n");
    std::exit(1);
  }
  Graph->AddFilter(Splitter, "Splitter");
  Graph->AddFilter(Nulls[0], "Null video");
  Graph->AddFilter(Nulls[1], "Null audio");
  IPin *Out = pinOf(Source, PINDIR_OUTPUT), *In = pinOf(Splitter, PINDIR_INPUT);
  if (Graph->ConnectDirect(Out, In, nullptr) != S_OK) {
    std::fprintf(stderr, "the splitter takes no stream\n");
    std::exit(1);
  }
  Out->Release();
  In->Release();
  for (int I = 0; I < 2; ++I) {
    IPin *Split = pinOf(Splitter, PINDIR_OUTPUT, I), *Null = pinOf(Nulls[I], PINDIR_INPUT);
    Graph->ConnectDirect(Split, Null, nullptr);
    Split->Release();
    Null->Release();
  }
  IMediaFilter *AsFilter = nullptr;
  IMediaControl *Control = nullptr;
  IMediaEventEx *Events = nullptr;
  Graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void **>(&AsFilter));
  Graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void **>(&Control));
  Graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void **>(&Events));
  // No clock, so the renderers drop samples at once instead of holding them until they are due.
  AsFilter->SetSyncSource(nullptr);
  Clock::time_point Start = Clock::now();
  Control->Run();
  LONG Code = 0;
  Events->WaitForCompletion(-1, &Code);
  // Taken before Stop, so that shutting the graph down is not part of the result.
  double Took = seconds(Start);
  Control->Stop();
  for (IUnknown *I : std::initializer_list<IUnknown *>{AsFilter, Control, Events, Source, Splitter, Nulls[0],
                                                       Nulls[1], Graph})
    I->Release();
  return Took;
}

// The time covers starting the shell and ffmpeg as well as the copy. All streams are mapped, as
// the graph also reads both video and sound, and the null format writes no output.
double throughFfmpeg(const std::string &HostPath) {
  const std::string Command = "ffmpeg -nostdin -v error -i '" + HostPath + "' -map 0 -c copy -f null - ";
  Clock::time_point Start = Clock::now();
  if (std::system(Command.c_str()) != 0) {
    std::fprintf(stderr, "ffmpeg failed\n");
    std::exit(1);
  }
  return seconds(Start);
}

} // namespace

int main(int argc, char **argv) {
  const int Seconds = argc > 1 ? std::atoi(argv[1]) : 300;
  std::string Root = (std::filesystem::temp_directory_path() / "splitter-bench-XXXXXX").string();
  if (!mkdtemp(Root.data()))
    return 1;
  // The root must be in place before the drives are written and the modules registered, since both
  // belong in the temporary folder.
  setenv("TAVISK_ROOT", Root.c_str(), 1);
  tavisk::kernel::resetMachineRootForTests();
  tavisk::kernel::writeDefaultDrives();
  CoInitialize(nullptr);
  if (!registerModule(SPLITTER_BENCH_BIN_DIR, "dshowgraph.so") || !registerModule(SPLITTER_BENCH_BIN_DIR, "mpegsplit.so")) {
    std::fprintf(stderr, "cannot register the modules\n");
    return 1;
  }

  // 8 Mbit/s: about 33,000 bytes a picture at 29.97 a second, and 192 kbit/s
  // of sound.
  tavisk::dshow::mpegsplit::test::ProgramSpec Spec;
  // 29.97 pictures a second as a whole-number fraction, rounded down: 300 s give 8991. The LL
  // suffix does the product in 64 bits, so a long duration does not overflow before the division.
  Spec.Pictures = int(Seconds * 30000LL / 1001);
  Spec.GopLength = 15;
  Spec.PictureBytes = 33000;
  // A Layer II frame holds 1152 samples, so 300 s at 48 kHz give 12,500 frames.
  Spec.AudioFrames = int(Seconds * 48000LL / 1152);
  // The mux rate of a program stream counts units of 50 bytes a second, or 400 bits, which makes
  // this 20,500. The 8.2 Mbit/s lie just above the roughly 7.91 of video and 0.19 of sound.
  Spec.MuxRate = 8200000 / 400;
  const std::vector<uint8_t> Stream = tavisk::dshow::mpegsplit::test::buildProgram(Spec);
  const char *Path = "C:\\bench.mpg";
  const std::string Host = *tavisk::kernel::hostPathFromSuitePath(Path);
  std::filesystem::create_directories(std::filesystem::path(Host).parent_path());
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before either side opens it.
  std::ofstream(Host, std::ios::binary).write(reinterpret_cast<const char *>(Stream.data()), std::streamsize(Stream.size()));

  Spread Graph = measure([&] { return throughGraph(Path); });
  Spread Ffmpeg = measure([&] { return throughFfmpeg(Host); });
  std::printf("%d s program stream, %.1f MB, no clock (seconds: min / median / max)\n", Seconds,
              double(Stream.size()) / 1e6);
  std::printf("  splitter graph: %.3f / %.3f / %.3f\n", Graph.Min, Graph.Median, Graph.Max);
  std::printf("  ffmpeg -c copy: %.3f / %.3f / %.3f\n", Ffmpeg.Min, Ffmpeg.Median, Ffmpeg.Max);
  // This compares times, not speeds, so lower is better: 0.30 s for the graph against 0.20 s for
  // ffmpeg gives 1.5 and meets the target.
  std::printf("  ratio of medians: %.3f (target <= 2)\n", Graph.Median / Ffmpeg.Median);

  CoUninitialize();
  std::filesystem::remove_all(Root);
  return 0;
}

// Decoding through the graph against the reference decoder called directly:
//   decode_bench [SECONDS]
// ffmpeg writes SECONDS (default 60) of 720x480 MPEG-2 at 8 Mbit/s in a
// program stream, and the same video as an elementary stream. Five runs
// each of: "File Source (Async.)", the splitter, the video decoder stand-in
// (YUY2) and the null renderer, without a clock; and the decoder wrapper fed
// the elementary stream in 64 KB pieces, decoding into three YUY2 pictures
// in turn (the buffers the decoder's output allocator has).
// Prints min/median/max and the speed of the graph as a share of the direct
// call's (target: at least 0.9).
#include "bench/common/filter_graph.h"
#include "platform/dshow/base/base.h"
#include "platform/dshow/mpeg_guids.h"
#include "platform/kernel/machine.h"
#include "platform/outside/mpegvdec/mpegvdec.h"
#include "recoder/decoder/decoder_wrapper.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// Joins the first output of From to the first input of To with no filter put in between. A failure
// ends the program, so callers need no check; the pin references taken here are given back once
// the connection stands.
void connect(IGraphBuilder *Graph, IBaseFilter *From, IBaseFilter *To) {
  IPin *Out = pinOf(From, PINDIR_OUTPUT), *In = pinOf(To, PINDIR_INPUT);
  if (!Out || !In || Graph->ConnectDirect(Out, In, nullptr) != S_OK) {
    std::fprintf(stderr, "cannot connect\n");
    std::exit(1);
  }
  Out->Release();
  In->Release();
}

// Builds a new graph for each run, so no run meets filters already used by another. Only the
// stretch from Run to completion is timed; creating, connecting and releasing the filters stay
// outside it.
double throughGraph(const char *Path, long *Pictures) {
  IGraphBuilder *Graph = nullptr;
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                   reinterpret_cast<void **>(&Graph));
  IBaseFilter *Source = nullptr;
  IBaseFilter *Splitter = create(CLSID_MMSPLITTER), *Decoder = create(CLSID_OutsideMpegVideoDecoder);
  IBaseFilter *Null = create(CLSID_NullRenderer);
  if (!Graph || !Splitter || !Decoder || !Null || FAILED(Graph->AddSourceFilter(Path, Path, &Source))) {
    std::fprintf(stderr, "cannot build the graph\n");
    std::exit(1);
  }
  Graph->AddFilter(Splitter, "Splitter");
  Graph->AddFilter(Decoder, "Decoder");
  Graph->AddFilter(Null, "Null");
  connect(Graph, Source, Splitter);
  connect(Graph, Splitter, Decoder); // the first output is the video
  connect(Graph, Decoder, Null);
  IMediaFilter *AsFilter = nullptr;
  IMediaControl *Control = nullptr;
  IMediaEventEx *Events = nullptr;
  Graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void **>(&AsFilter));
  Graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void **>(&Control));
  Graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void **>(&Events));
  // Without a clock the renderer does not wait for presentation times, so the graph runs as fast
  // as it can decode. This has to be set before Run.
  AsFilter->SetSyncSource(nullptr);
  Clock::time_point Start = Clock::now();
  Control->Run();
  LONG Code = 0;
  // A timeout of -1 waits without limit for the graph to report its end.
  Events->WaitForCompletion(-1, &Code);
  double Took = seconds(Start);
  // The count is read after the clock has been stopped, so asking for it costs the graph nothing.
  // If the renderer lacks this interface, the count stays 0.
  ITaviskRenderProbe *Probe = nullptr;
  LONG Count = 0;
  if (SUCCEEDED(Null->QueryInterface(IID_ITaviskRenderProbe, reinterpret_cast<void **>(&Probe)))) {
    Probe->GetRenderedCount(&Count);
    Probe->Release();
  }
  *Pictures = Count;
  Control->Stop();
  // The graph's own reference goes last, after the interfaces obtained from it and the filters in
  // it.
  for (IUnknown *I : std::initializer_list<IUnknown *>{AsFilter, Control, Events, Source, Splitter, Decoder, Null,
                                                       Graph})
    I->Release();
  return Took;
}

// Decodes the whole elementary stream without a graph. The time includes opening the wrapper and
// allocating the pictures, work that throughGraph does before its clock starts.
double direct(const std::vector<uint8_t> &Es, long *Pictures) {
  Clock::time_point Start = Clock::now();
  auto W = DecoderWrapper::open(size_t(4) << 20);
  // Three pictures used in turn, as the decoder's output allocator has them.
  std::vector<uint8_t> Pictures3[3];
  // YUY2 takes two bytes a pixel: 720 * 480 * 2 = 691,200 bytes a picture, in rows of 1440 bytes
  // as set in outputPitch.
  for (auto &P : Pictures3)
    P.resize(size_t(720) * 480 * 2);
  DecodeFrameDesc Desc{};
  Desc.outputFormat = DOC_YUY2;
  Desc.outputPitch = 720 * 2;
  Desc.decodeMask = 7;
  Desc.progscan = 1;
  long Count = 0;
  // Decodes until the wrapper holds no more than Keep. It shares Desc and Count with the code
  // around it, so the turn of the buffers carries on from one call to the next.
  auto drain = [&](int32_t Keep) {
    while (W->held() > Keep) {
      // Count picks the buffer: pictures 0, 1, 2, 3 go to buffers 0, 1, 2, 0. A skipped picture
      // does not raise Count, so the next decode uses the same buffer again.
      Desc.outputBuffer = Pictures3[size_t(Count) % 3].data();
      W->decode(Desc);
      Count += Desc.skipped ? 0 : 1;
    }
  };
  for (size_t At = 0; At < Es.size(); At += 65536) {
    W->append(Es.data() + At, std::min<size_t>(65536, Es.size() - At));
    // One is left held while more input may follow. Only after endStream does the drain go down to
    // 0, or the last one would be missing from the count.
    drain(1);
  }
  W->endStream();
  drain(0);
  *Pictures = Count;
  return seconds(Start);
}

} // namespace

int main(int argc, char **argv) {
  const int Seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  std::string Root = (std::filesystem::temp_directory_path() / "decode-bench-XXXXXX").string();
  // mkdtemp replaces the X characters in place, which is why Root is a modifiable string.
  if (!mkdtemp(Root.data()))
    return 1;
  // The variable is set before the root is reset and the drives are written, so that they are made
  // in the temporary folder that is deleted at the end.
  setenv("TAVISK_ROOT", Root.c_str(), 1);
  tavisk::kernel::resetMachineRootForTests();
  tavisk::kernel::writeDefaultDrives();
  CoInitialize(nullptr);
  if (!registerModule(DECODE_BENCH_BIN_DIR, "dshowgraph.so") || !registerModule(DECODE_BENCH_BIN_DIR, "mpegsplit.so") || !registerModule(DECODE_BENCH_BIN_DIR, "mpegvdec.so")) {
    std::fprintf(stderr, "cannot register the modules\n");
    return 1;
  }
  const char *Path = "C:\\decode.mpg";
  // The same file has two names: the graph opens the suite path, while ffmpeg and the streams here
  // need the host's path.
  const std::string Host = *tavisk::kernel::hostPathFromSuitePath(Path);
  std::filesystem::create_directories(std::filesystem::path(Host).parent_path());
  const std::string Es = Host + ".m2v";
  // The second command copies the video out of the first one's result without encoding it again,
  // so both sides decode the same coded pictures. The && keeps it from running on a failed encode.
  const std::string Make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=720x480:rate=30000/1001 -f lavfi -i "
                           "sine=sample_rate=48000 -t " +
                           std::to_string(Seconds) +
                           " -c:v mpeg2video -b:v 8M -maxrate 8M -bufsize 1835k -g 15 -bf 2 -c:a mp2 -f vob '" + Host +
                           "' && ffmpeg -nostdin -v error -y -i '" + Host + "' -map 0:v -c copy -f mpeg2video '" + Es +
                           "'";
  if (std::system(Make.c_str()) != 0) {
    std::fprintf(stderr, "ffmpeg failed\n");
    return 1;
  }
  std::ifstream In(Es, std::ios::binary);
  const std::vector<uint8_t> Elementary((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());

  long GraphPictures = 0, DirectPictures = 0;
  // Each run overwrites the picture count, so the number printed is that of the last run. Equal
  // counts on both sides show that they did the same work.
  Spread Graph = measure([&] { return throughGraph(Path, &GraphPictures); });
  Spread Direct = measure([&] { return direct(Elementary, &DirectPictures); });
  std::printf("%d s of 720x480 MPEG-2 at 8 Mbit/s, decoded to YUY2 (seconds: min / median / max)\n", Seconds);
  std::printf("  graph:  %.3f / %.3f / %.3f (%ld pictures)\n", Graph.Min, Graph.Median, Graph.Max, GraphPictures);
  std::printf("  direct: %.3f / %.3f / %.3f (%ld pictures)\n", Direct.Min, Direct.Median, Direct.Max, DirectPictures);
  // Speed is the inverse of time, so the direct time is on top: 2.0 s direct and 2.2 s through the
  // graph give 0.909, which meets the target.
  std::printf("  graph speed / direct speed: %.3f (target >= 0.9)\n", Direct.Median / Graph.Median);

  CoUninitialize();
  std::filesystem::remove_all(Root);
  return 0;
}

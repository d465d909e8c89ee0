// Plays a program stream through "File Source (Async.)", the MPEG-2
// splitter, the decoder filter (YUY2 or RGB565 output) and the null renderer,
// without a clock, and prints the pictures rendered and the processor time
// (user + system, every thread) of the graph's run alone: from Run to the
// stop after completion, without making the machine root, registering the
// modules and building the graph. graph_compare.sh times it against mpeg2dec
// on the same file.
//   mvdecfilt_graph_bench FILE yuy2|rgb565
#include "mvdecfilt/mvdecfilt.h"
#include "bench/common/filter_graph.h"
#include "platform/dshow/base/base.h"
#include "platform/dshow/mpeg_guids.h"
#include "platform/kernel/machine.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace {

using tavisk::bench::create;
using tavisk::bench::pinOf;
using tavisk::bench::registerModule;

// Processor time of every thread of the process so far, in seconds.
double processSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// Connects the first pins, in the offered type of Subtype when one is given.
bool connect(IGraphBuilder *Graph, IBaseFilter *From, IBaseFilter *To, const GUID *Subtype = nullptr) {
  IPin *Out = pinOf(From, PINDIR_OUTPUT), *In = pinOf(To, PINDIR_INPUT);
  bool Done = false;
  if (Out && In && !Subtype) {
    Done = Graph->ConnectDirect(Out, In, nullptr) == S_OK;
  } else if (Out && In) {
    IEnumMediaTypes *Types = nullptr;
    AM_MEDIA_TYPE *Type = nullptr;
    if (SUCCEEDED(Out->EnumMediaTypes(&Types))) {
      while (!Done && Types->Next(1, &Type, nullptr) == S_OK) {
        if (Type->subtype == *Subtype)
          Done = Graph->ConnectDirect(Out, In, Type) == S_OK;
        DeleteMediaType(Type);
      }
      Types->Release();
    }
  }
  if (Out)
    Out->Release();
  if (In)
    In->Release();
  return Done;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE yuy2|rgb565\n", argv[0]);
    return 2;
  }
  const GUID &Subtype = std::string(argv[2]) == "rgb565" ? MEDIASUBTYPE_RGB565 : MEDIASUBTYPE_YUY2;
  std::string Root = (std::filesystem::temp_directory_path() / "mvdecfilt-graph-bench-XXXXXX").string();
  if (!mkdtemp(Root.data()))
    return 1;
  setenv("TAVISK_ROOT", Root.c_str(), 1);
  tavisk::kernel::resetMachineRootForTests();
  tavisk::kernel::writeDefaultDrives();
  CoInitialize(nullptr);
  int Result = 1;
  if (registerModule(GRAPH_BENCH_BIN_DIR, "dshowgraph.so") && registerModule(GRAPH_BENCH_BIN_DIR, "mpegsplit.so") && registerModule(GRAPH_BENCH_BIN_DIR, "mvdecfilt.so")) {
    const std::string Path = "Z:" + std::filesystem::absolute(argv[1]).string();
    IGraphBuilder *Graph = nullptr;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     reinterpret_cast<void **>(&Graph));
    IBaseFilter *Source = nullptr;
    IBaseFilter *Splitter = create(CLSID_MMSPLITTER), *Decoder = create(CLSID_MpegVideoDecoder);
    IBaseFilter *Null = create(CLSID_NullRenderer);
    if (Graph && Splitter && Decoder && Null && SUCCEEDED(Graph->AddSourceFilter(Path.c_str(), "Source", &Source))) {
      Graph->AddFilter(Splitter, "Splitter");
      Graph->AddFilter(Decoder, "Decoder");
      Graph->AddFilter(Null, "Null");
      // The splitter's first output is the video.
      if (connect(Graph, Source, Splitter) && connect(Graph, Splitter, Decoder) &&
          connect(Graph, Decoder, Null, &Subtype)) {
        IMediaFilter *AsFilter = nullptr;
        IMediaControl *Control = nullptr;
        IMediaEventEx *Events = nullptr;
        Graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void **>(&AsFilter));
        Graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void **>(&Control));
        Graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void **>(&Events));
        AsFilter->SetSyncSource(nullptr);
        const double Before = processSeconds();
        Control->Run();
        LONG Code = 0;
        Events->WaitForCompletion(-1, &Code);
        ITaviskRenderProbe *Probe = nullptr;
        LONG Count = 0;
        if (SUCCEEDED(Null->QueryInterface(IID_ITaviskRenderProbe, reinterpret_cast<void **>(&Probe)))) {
          Probe->GetRenderedCount(&Count);
          Probe->Release();
        }
        Control->Stop();
        const double Run = processSeconds() - Before;
        std::printf("%ld pictures\ngraph run %.3f s\n", long(Count), Run);
        for (IUnknown *I : std::initializer_list<IUnknown *>{AsFilter, Control, Events})
          I->Release();
        Result = 0;
      } else {
        std::fprintf(stderr, "cannot connect the graph\n");
      }
    } else {
      std::fprintf(stderr, "cannot build the graph\n");
    }
    for (IUnknown *I : std::initializer_list<IUnknown *>{Source, Splitter, Decoder, Null, Graph})
      if (I)
        I->Release();
  } else {
    std::fprintf(stderr, "cannot register the modules\n");
  }
  CoUninitialize();
  std::filesystem::remove_all(Root);
  return Result;
}

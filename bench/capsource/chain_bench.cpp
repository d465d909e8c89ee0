// The whole playback chain from a capsule against the same chain from a file:
//   capsource_chain_bench [SECONDS]
// ffmpeg writes SECONDS (default 20) of a 720x480 MPEG-2 program of about
// 8 Mbit/s (a moving test picture with noise, so that the pictures carry what
// a broadcast's would) with Layer II sound; the same bytes are stored as a
// capsule and as a file in the benchmark's machine root. A first play from
// the file counts the pictures. Then five runs each, taking turns, of: the
// capsule source, the MPEG-2 splitter, the playback decoders and two null
// renderers, without a clock; and "File Source (Async.)" in the capsule
// source's place. Prints min/median/max and the ratio of the medians, file
// over capsule (target: at least 0.9).
#include "bench_database.h"

#include "filters/capsource/capsource_filter.h"
#include "bench/common/filter_graph.h"
#include "platform/dshow/base/base.h"
#include "platform/dshow/mpeg_guids.h"
#include "platform/outside/mpegadec/mpegadec.h"
#include "platform/outside/mpegvdec/mpegvdec.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace {

using tavisk::bench::create;
using tavisk::bench::pinOf;
using tavisk::bench::registerModule;
using tavisk::bench::Spread;
using tavisk::bench::spread;

using Clock = std::chrono::steady_clock;

bool connect(IGraphBuilder *Graph, IBaseFilter *From, int OutIndex, IBaseFilter *To) {
  IPin *Out = pinOf(From, PINDIR_OUTPUT, OutIndex), *In = pinOf(To, PINDIR_INPUT);
  const bool Done = Out && In && Graph->ConnectDirect(Out, In, nullptr) == S_OK;
  if (Out)
    Out->Release();
  if (In)
    In->Release();
  return Done;
}

[[noreturn]] void fail(const char *What) {
  std::fprintf(stderr, "%s\n", What);
  std::exit(1);
}

// One play of the chain behind Source (already in Graph), in seconds. Pictures
// is the count every play must render; 0 takes this play's count.
double play(IGraphBuilder *Graph, IBaseFilter *Source, LONG &Pictures) {
  IBaseFilter *Splitter = create(CLSID_MMSPLITTER);
  IBaseFilter *Video = create(CLSID_OutsideMpegVideoDecoder), *Audio = create(CLSID_OutsideMpegAudioDecoder);
  IBaseFilter *Nulls[2] = {create(CLSID_NullRenderer), create(CLSID_NullRenderer)};
  if (!Splitter || !Video || !Audio || !Nulls[0] || !Nulls[1])
    fail("cannot make the chain's filters");
  Graph->AddFilter(Splitter, "Splitter");
  Graph->AddFilter(Video, "Video decoder");
  Graph->AddFilter(Audio, "Audio decoder");
  Graph->AddFilter(Nulls[0], "Null video");
  Graph->AddFilter(Nulls[1], "Null audio");
  // The splitter's first output is the video, its second the sound.
  if (!connect(Graph, Source, 0, Splitter) || !connect(Graph, Splitter, 0, Video) ||
      !connect(Graph, Splitter, 1, Audio) || !connect(Graph, Video, 0, Nulls[0]) || !connect(Graph, Audio, 0, Nulls[1]))
    fail("cannot connect the chain");
  IMediaFilter *AsFilter = nullptr;
  IMediaControl *Control = nullptr;
  IMediaEventEx *Events = nullptr;
  Graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void **>(&AsFilter));
  Graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void **>(&Control));
  Graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void **>(&Events));
  AsFilter->SetSyncSource(nullptr);
  const Clock::time_point Start = Clock::now();
  Control->Run();
  LONG Code = 0;
  Events->WaitForCompletion(-1, &Code);
  const double Took = std::chrono::duration<double>(Clock::now() - Start).count();
  Control->Stop();
  ITaviskRenderProbe *Probe = nullptr;
  LONG Count = 0;
  if (SUCCEEDED(Nulls[0]->QueryInterface(IID_ITaviskRenderProbe, reinterpret_cast<void **>(&Probe)))) {
    Probe->GetRenderedCount(&Count);
    Probe->Release();
  }
  if (Pictures == 0)
    Pictures = Count;
  if (Code != EC_COMPLETE || Count != Pictures || Count == 0) {
    std::fprintf(stderr, "the play ended with %ld after %ld of %ld pictures\n", long(Code), long(Count),
                 long(Pictures));
    std::exit(1);
  }
  for (IUnknown *I : std::initializer_list<IUnknown *>{AsFilter, Control, Events, Splitter, Video, Audio, Nulls[0],
                                                       Nulls[1]})
    I->Release();
  return Took;
}

IGraphBuilder *newGraph() {
  IGraphBuilder *Graph = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void **>(&Graph))))
    fail("cannot make a graph");
  return Graph;
}

double fromCapsule(HWND Window, DWORD TapeID, LONG &Pictures) {
  IGraphBuilder *Graph = newGraph();
  HRESULT Result = S_OK;
  auto *Source = new capsource::CapsourceFilter(nullptr, capsource::makeDatabaseTapeAccess(), &Result);
  IBaseFilter *AsFilter = nullptr;
  Source->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void **>(&AsFilter));
  Graph->AddFilter(AsFilter, "Capsule Source");
  if (Source->put_KavoParam(DWORD(reinterpret_cast<uintptr_t>(Window)), TapeID, 1) != S_OK ||
      Source->Load("bench", nullptr) != S_OK)
    fail("the capsule source cannot open the capsule");
  const double Took = play(Graph, AsFilter, Pictures);
  Source->CloseTape();
  AsFilter->Release();
  Graph->Release();
  return Took;
}

double fromFile(const char *Path, LONG &Pictures) {
  IGraphBuilder *Graph = newGraph();
  IBaseFilter *Source = nullptr;
  if (FAILED(Graph->AddSourceFilter(Path, Path, &Source)))
    fail("the file source cannot open the file");
  const double Took = play(Graph, Source, Pictures);
  Source->Release();
  Graph->Release();
  return Took;
}

} // namespace

int main(int argc, char **argv) {
  const int Seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const vaultdb_bench::BenchDatabase Db =
      vaultdb_bench::openBenchDatabase(std::filesystem::temp_directory_path(), "capsource-chain", "ChainBench");
  if (!Db.Window)
    return 1;
  CoInitialize(nullptr);
  for (const char *Module : {"dshowgraph.so", "mpegsplit.so", "mpegvdec.so", "mpegadec.so"})
    if (!registerModule(VAULTDB_BENCH_BIN_DIR, Module))
      fail("cannot register the modules");

  const char *Path = "C:\\chain.mpg";
  const std::string Host = *tavisk::kernel::hostPathFromSuitePath(Path);
  const std::string Command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 "
                              "-f lavfi -i sine=frequency=1000:sample_rate=48000 -t " + std::to_string(Seconds) +
                              " -vf noise=alls=12:allf=t -c:v mpeg2video -b:v 8M -maxrate 8M -bufsize 1835k -g 15 -bf 2"
                              " -c:a mp2 -b:a 192k -f vob '" + Host + "'";
  if (std::system(Command.c_str()) != 0)
    fail("ffmpeg failed");
  std::ifstream In(Host, std::ios::binary);
  const std::vector<uint8_t> Program(std::istreambuf_iterator<char>(In), {});

  DWORD TapeID = 0;
  TapeInfo *Writer = nullptr;
  ULONGLONG Written = 0;
  if (KavoCreateTape(Db.Window, &TapeID, "chain", 1, "bench", 0, 1) != 0 ||
      KavoOpenTape(Db.Window, &Writer, TapeID, 1) != 0 ||
      KavoWriteMovieData(Db.Window, Program.data(), DWORD(Program.size()), 0, &Written, Writer) != 0 ||
      KavoCloseTape(Db.Window, Writer) != 0 || Written != Program.size())
    fail("cannot store the capsule");

  // A first play from the file counts the pictures every play must show;
  // taking turns then spreads the machine's other work over both chains.
  LONG Pictures = 0;
  fromFile(Path, Pictures);
  std::vector<double> Capsule, File;
  for (int Run = 0; Run < 5; ++Run) {
    Capsule.push_back(fromCapsule(Db.Window, TapeID, Pictures));
    File.push_back(fromFile(Path, Pictures));
  }
  const Spread C = spread(Capsule), F = spread(File);
  std::printf("%d s of 720x480 MPEG-2 at about 8 Mbit/s with Layer II sound, %.1f MB, %ld pictures, no clock\n",
              Seconds, double(Program.size()) / 1e6, long(Pictures));
  std::printf("  (seconds: min / median / max of five runs)\n");
  std::printf("  capsule source:        %.3f / %.3f / %.3f\n", C.Min, C.Median, C.Max);
  std::printf("  File Source (Async.):  %.3f / %.3f / %.3f\n", F.Min, F.Median, F.Max);
  std::printf("  file / capsule, medians: %.3f (target >= 0.9); best runs: %.3f\n", F.Median / C.Median,
              F.Min / C.Min);

  KavoDBClose(Db.Window);
  CoUninitialize();
  std::filesystem::remove_all(Db.Root);
  return 0;
}

// The player's playback graph on a server recording against the network
// source filter in a bare graph with the same filters:
//   roamview_bench [FOLDER] [SECONDS]
// FOLDER (default: the system's temporary folder) holds the machine root;
// the suite's encoder and multiplexer write SECONDS (default 30) of 720x480
// MPEG-2 at 6 Mbit/s with Layer II sound, as a recording holds it, which
// the real tvserver program serves as a tape. Then,
// taking turns, three runs each of, from nothing to the end of the stream
// with no clock (the renderers are the null renderer under the renderers'
// class identifiers, so only the splitting and the decoding take time):
// - CPlaybackGraph: source kind 2, open, run;
// - a graph built by hand: the MPEG-2 splitter, the video and audio decoder
//   filters (set as the player sets them: time scale, de-interlacing on)
//   and the two renderers added by class identifier, the network source
//   filter in mode 2 loaded with the same name, its pin rendered.
// Prints min/median/max and the ratio of the medians, player over bare
// (target: at most 1.15). Then the start of playback: nine runs each, from
// the command to the video renderer's first picture (target: at most 1.3).
#include "../tvserver/bench_server.h"

#include "roamview/graph/playback_graph.h"

#include "bench/common/filter_graph.h"
#include "codec/psmux/tests/encoder_harness.h"
#include "common/secret_digest.h"
#include "filters/madecfilt/madecfilt.h"
#include "mvdecfilt/mvdecfilt.h"
#include "netsrcfilt/netsrcfilt.h"
#include "platform/dshow/base/base.h"
#include "platform/dshow/mpeg_guids.h"
#include "platform/dshow/render_interfaces.h"
#include "vaultdb/vaultdb.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using tavisk::bench::create;
using tavisk::bench::pinOf;
using tavisk::bench::registerModule;
using tavisk::bench::Spread;
using tavisk::bench::spread;

using namespace tvserver_bench;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

// The server, stopped on the way out whatever happens.
Server *Running = nullptr;

[[noreturn]] void fail(const char *What) {
  std::fprintf(stderr, "%s\n", What);
  if (Running)
    Running->stop();
  std::exit(1);
}

// Takes the clock away: every sample is due at once.
void withoutClock(IGraphBuilder *Graph) {
  IMediaFilter *Clockless = nullptr;
  Graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void **>(&Clockless));
  if (!Clockless)
    fail("the graph lacks IMediaFilter");
  Clockless->SetSyncSource(nullptr);
  Clockless->Release();
}

// Waits for the end of every stream of the running Graph, then stops it.
void waitForTheEnd(IGraphBuilder *Graph) {
  IMediaEvent *Events = nullptr;
  IMediaControl *Control = nullptr;
  Graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void **>(&Events));
  Graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void **>(&Control));
  if (!Events || !Control)
    fail("the graph lacks an interface");
  // The graph's events, polled as the player polls, until the end.
  bool Complete = false;
  const Clock::time_point Start = Clock::now();
  while (!Complete && secondsSince(Start) < 120) {
    LONG Code = 0;
    LONG_PTR One = 0, Two = 0;
    while (!Complete && Events->GetEvent(&Code, &One, &Two, 10) == S_OK) {
      Complete = Code == EC_COMPLETE;
      if (Code == EC_ERRORABORT || Code == EC_USERABORT) {
        IMediaPosition *At = nullptr;
        REFTIME Now = -1, Length = -1;
        Graph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void **>(&At));
        if (At) {
          At->get_CurrentPosition(&Now);
          At->get_Duration(&Length);
          At->Release();
        }
        std::fprintf(stderr, "event %ld (0x%lx) at %.3f of %.3f s\n", long(Code), long(One) & 0xFFFFFFFFL, Now, Length);
        fail("the graph stopped");
      }
      Events->FreeEventParams(Code, One, Two);
    }
  }
  if (!Complete)
    fail("the stream did not end");
  Control->Stop();
  Events->Release();
  Control->Release();
}

// Waits until the video renderer of the running Graph has its first
// picture: the start of playback as the user sees it.
void waitForFirstPicture(IGraphBuilder *Graph) {
  IBaseFilter *Renderer = nullptr;
  if (FAILED(Graph->FindFilterByName("Video Renderer", &Renderer)) || !Renderer)
    fail("no video renderer");
  ITaviskRenderProbe *Probe = nullptr;
  Renderer->QueryInterface(IID_ITaviskRenderProbe, reinterpret_cast<void **>(&Probe));
  Renderer->Release();
  if (!Probe)
    fail("the renderer tells nothing");
  LONG Count = 0;
  const Clock::time_point Start = Clock::now();
  while (Count < 1 && secondsSince(Start) < 30) {
    Probe->GetRenderedCount(&Count);
    if (Count < 1)
      Sleep(1);
  }
  Probe->Release();
  if (Count < 1)
    fail("no picture came");
}

enum class Until { End, FirstPicture };

void runTo(IGraphBuilder *Graph, Until What) {
  if (What == Until::End)
    waitForTheEnd(Graph);
  else
    waitForFirstPicture(Graph);
}

// The player's way to a picture: the view's open of a server capsule (the
// graph built, the video hidden while it is prepared, the hold released,
// then shown and run from the resume position).
double throughPlayer(const std::string &Name, Until What) {
  const Clock::time_point Start = Clock::now();
  roamview::CPlaybackGraph Player;
  Player.SetSource(2, 2);
  Player.SetGrowing(0);
  if (!Player.Open(Name))
    fail("the playback graph does not open the tape");
  withoutClock(Player.graph());
  Player.Hide(1, 1);
  Player.Hold(0);
  Player.Show(1, 1);
  if (!Player.SeekAndRun(0, 0))
    fail("the playback graph does not run");
  runTo(Player.graph(), What);
  const double Took = secondsSince(Start);
  Player.TearDown();
  return Took;
}

double throughBareGraph(const std::string &Name, Until What) {
  const Clock::time_point Start = Clock::now();
  IGraphBuilder *Graph = nullptr;
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                   reinterpret_cast<void **>(&Graph));
  if (!Graph)
    fail("no graph manager");
  struct Part {
    const CLSID *Class;
    const char *Name;
  } const Parts[] = {{&CLSID_MMSPLITTER, "MPEG-2 Splitter"}, {&CLSID_MpegVideoDecoder, nullptr},
                     {&CLSID_MadecFilter, nullptr},         {&CLSID_VideoRenderer, "Video Renderer"},
                     {&CLSID_DSoundRender, "Audio Renderer"}, {&CLSID_NetSourceFilter, nullptr}};
  std::vector<IBaseFilter *> Filters;
  for (const Part &P : Parts) {
    IBaseFilter *F = create(*P.Class);
    if (!F || FAILED(Graph->AddFilter(F, P.Name)))
      fail("a filter is missing");
    Filters.push_back(F);
  }
  // The decoders set as the player sets them: their time scale, and
  // de-interlacing on.
  for (IBaseFilter *Decoder : {Filters[1], Filters[2]}) {
    IDecoderTimeScale *Scale = nullptr;
    if (SUCCEEDED(Decoder->QueryInterface(IID_IDecoderTimeScale, reinterpret_cast<void **>(&Scale))) && Scale) {
      Scale->SetTimeScale(1);
      Scale->Release();
    }
  }
  IMpegProp *Mpeg = nullptr;
  if (SUCCEEDED(Filters[1]->QueryInterface(IID_IMpegProp, reinterpret_cast<void **>(&Mpeg))) && Mpeg) {
    Mpeg->putProperty(1025, 1);
    Mpeg->Release();
  }
  IBaseFilter *Source = Filters.back();
  ISourceControl *Control = nullptr;
  IFileSourceFilter *File = nullptr;
  Source->QueryInterface(IID_ISourceControl, reinterpret_cast<void **>(&Control));
  Source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void **>(&File));
  if (!Control || !File || Control->SetSourceMode(2) != S_OK || Control->SetGrowing(0) != S_OK ||
      File->Load(Name.c_str(), nullptr) != S_OK)
    fail("the filter cannot open the tape");
  Control->Release();
  File->Release();
  IPin *Out = pinOf(Source, PINDIR_OUTPUT);
  if (!Out || FAILED(Graph->Render(Out)))
    fail("the source's pin does not render");
  Out->Release();
  withoutClock(Graph);
  IMediaControl *Run = nullptr;
  Graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void **>(&Run));
  if (!Run || FAILED(Run->Run()))
    fail("the bare graph does not run");
  runTo(Graph, What);
  const double Took = secondsSince(Start);
  Run->Stop();
  Run->Release();
  for (IBaseFilter *F : Filters) {
    Graph->RemoveFilter(F);
    F->Release();
  }
  Graph->Release();
  return Took;
}

// Pictures pictures (29.97 a second) of 720x480 MPEG-2 with their sound,
// as the capture filter hands them to the suite's encoder and multiplexer.
std::vector<uint8_t> suiteStream(uint32_t Pictures) {
  psmux_test::EncoderConfig C;
  C.MuxType = PSMUX_TYPE_MPEG2_PROGRAM;
  C.VideoType = PSMUX_VIDEO_MPEG2_INTERLACED;
  C.Width = 720;
  C.Height = 480;
  C.VideoBitRate = 6000000;
  psmux_test::EncoderHarness E(C);
  if (E.InitResult != 0 || E.setup() != 0 || E.systemHeader() != 0)
    return {};
  uint64_t SoundDone = 0;
  DWORD Status = 0;
  for (uint32_t K = 0; K < Pictures; ++K) {
    const bool Last = K + 1 == Pictures;
    E.putPicture(K, Last);
    const uint64_t SoundEnd = uint64_t(K + 1) * C.InputRate * 1001 / 30000;
    E.putSound(SoundDone, uint32_t(SoundEnd - SoundDone), Last);
    SoundDone = SoundEnd;
    E.drain(Status);
  }
  if (E.finish() != 0)
    return {};
  return E.Stream;
}

} // namespace

int main(int argc, char **argv) {
  namespace fs = std::filesystem;
  const std::string Base = fs::absolute(argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path()).string();
  const int Seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
  MachineRoot Root(Base, "roamview-bench");
  if (!Root.ok())
    fail("cannot make a machine root");
  std::string Error;
  WSADATA Sockets;
  if (!setUpMachine(Root.Path, TVSERVER_BENCH_BIN_DIR, "bench", Error) || WSAStartup(MAKEWORD(2, 2), &Sockets) != 0) {
    std::fprintf(stderr, "machine set-up failed: %s\n", Error.c_str());
    return 1;
  }
  const std::string Key = tavisk::deriveServerKey("bench");
  CoInitialize(nullptr);
  // The renderers' classes become the null renderer in this machine only.
  HMODULE Renderers = LoadLibrary((std::string("Z:") + RENDERERS_MODULE).c_str());
  auto Register = Renderers ? reinterpret_cast<HRESULT (*)()>(
                                  reinterpret_cast<void *>(GetProcAddress(Renderers, "DllRegisterServer")))
                            : nullptr;
  if (!Register || FAILED(Register()))
    fail("cannot register the null renderers");

  const std::vector<uint8_t> Program = suiteStream(uint32_t(Seconds * 30000LL / 1001));
  if (Program.empty())
    fail("the encoder wrote nothing");

  WNDCLASS Class{};
  Class.lpfnWndProc = DefWindowProc;
  Class.lpszClassName = "RoamviewBench";
  RegisterClass(&Class);
  HWND Me = CreateWindowEx(0, "RoamviewBench", "bench", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  SetProp(Me, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  DWORD TapeID = 0;
  TapeInfo *Tape = nullptr;
  bool Stored = !Program.empty() && KavoDBInitialize(Me, 0) == 0 &&
                KavoCreateTape(Me, &TapeID, "bench", 1, "bench", 0, 2) == 0 && KavoOpenTape(Me, &Tape, TapeID, 1) == 0;
  for (size_t Done = 0; Stored && Done < Program.size(); Done += 1 << 20) {
    ULONGLONG Written = 0;
    const DWORD Piece = DWORD(std::min<size_t>(1 << 20, Program.size() - Done));
    Stored = KavoWriteMovieData(Me, Program.data() + Done, Piece, 0, &Written, Tape) == 0 && Written == Piece;
  }
  if (!Stored || KavoCloseTape(Me, Tape) != 0)
    fail("cannot write the tape");

  Server S{TVSERVER_BENCH_BIN_DIR};
  Running = &S;
  if (!S.start(Root.Path)) {
    S.stop();
    fail("the server did not start");
  }
  const std::string Name = "127.0.0.1:" + std::to_string(TapeID) + "P=" + tavisk::computeLoginToken(Key, 0x7F000001);
  std::vector<double> Player, Bare;
  for (int Run = 0; Run < 3; ++Run) {
    Player.push_back(throughPlayer(Name, Until::End));
    Bare.push_back(throughBareGraph(Name, Until::End));
  }
  // The start of playback: from the command to the first picture.
  std::vector<double> PlayerStart, BareStart;
  for (int Run = 0; Run < 9; ++Run) {
    PlayerStart.push_back(throughPlayer(Name, Until::FirstPicture));
    BareStart.push_back(throughBareGraph(Name, Until::FirstPicture));
  }
  const Spread P = spread(Player), B = spread(Bare);
  std::printf("%d s of 720x480 MPEG-2 (%.1f MiB) from the real server, to the end without a clock\n", Seconds,
              double(Program.size()) / 1048576.0);
  std::printf("  seconds: min / median / max of three runs\n");
  std::printf("  CPlaybackGraph, source kind 2:      %.3f / %.3f / %.3f\n", P.Min, P.Median, P.Max);
  std::printf("  bare graph, the same filters:       %.3f / %.3f / %.3f\n", B.Min, B.Median, B.Max);
  std::printf("  player / bare, medians: %.3f (target <= 1.15); best runs: %.3f\n", P.Median / B.Median,
              P.Min / B.Min);

  const Spread PS = spread(PlayerStart), BS = spread(BareStart);
  std::printf("start of playback, command to the first picture (ms): min / median / max of nine runs\n");
  std::printf("  CPlaybackGraph as the view opens it: %.1f / %.1f / %.1f\n", PS.Min * 1000, PS.Median * 1000,
              PS.Max * 1000);
  std::printf("  bare graph, the same filters:       %.1f / %.1f / %.1f\n", BS.Min * 1000, BS.Median * 1000,
              BS.Max * 1000);
  std::printf("  player / bare, medians: %.3f (target <= 1.3); best runs: %.3f\n", PS.Median / BS.Median,
              PS.Min / BS.Min);

  S.stop();
  CoUninitialize();
  KavoDBClose(Me);
  DestroyWindow(Me);
  return 0;
}

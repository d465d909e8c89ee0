// The encode-and-multiplex filter against psmux alone, in a machine root of
// its own; run it pinned to one core so both take the same processor:
//   taskset -c 0 encmux_bench [SECONDS]
// SECONDS (default 60) of 720x480 29.97 fps pictures and 48 kHz stereo PCM
// of the synthetic TV card tuned to its stereo station:
// 1. psmux fed in a plain loop (the pictures and blocks drawn as the card
//    draws them), 4 Mbit/s video, 256 kbit/s sound;
// 2. the same through a graph: the card's video and audio capture filters,
//    "ENCMUX", "Capsule Writer" into a tape, the graph's clock at 4 times
//    real time (TAVISK_CLOCK_RATE=4), from Run to the end notice.
// Prints processor time per stream second of each, their ratio (target: the
// filter keeps at least 0.9 of psmux's speed), and the notices the run
// posted (the target is 1 then 2: no lag, no overflow).
#include "filters/capsink/capsink.h"
#include "filters/encmux/enc_params.h"
#include "filters/encmux/encmux.h"
#include "filters/encmux/library_binding.h"
#include "filters/encmux/tests/card_capture.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/dshow/tvcard/picture.h"
#include "platform/dshow/tvcard/tones.h"
#include "tools/setup/setup.h"
#include "vaultdb/vaultdb.h"

#include "platform/com/com.h"
#include "platform/kernel/machine.h"
#include "platform/user/user.h"
#include "tools/testing/pump.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

using namespace encmux::test;

namespace {

// Picture size and sound rate are shared by the psmux loop, the encoder parameters and the report,
// so both runs encode the same format.
constexpr LONG Width = 720, Height = 480;
constexpr DWORD Rate = 48000;
// In 100 ns units: 10,000,000 * 1001 / 30000 = 333,666.7, rounded up.
constexpr REFERENCE_TIME FrameTime = 333667;
// Antenna channel 4 in region 1: the set-up's stereo station, number 2.
constexpr long Channel = 4;
constexpr uint32_t Station = 2;
constexpr long StereoMode = 2;

// The process clock adds up the time of all threads, so the graph's worker threads are counted,
// while time spent waiting on the paced clock is not.
double processSeconds() {
  timespec T{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
  return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}

// Changes only the first video entry, which must already exist. Both runs go through here, so
// their size and bit rate cannot drift apart; every other parameter stays as the caller had it.
void setParams(PsmuxSetup &Setup) {
  PsmuxVideoParam &V = *Setup.ppVideoParam[0];
  V.dwWidth = V.dwDisplayWidth = Width;
  V.dwHeight = V.dwDisplayHeight = Height;
  V.dwBitRate = 4000000;
}

// psmux alone; processor seconds, or -1.
double plainLoop(int Seconds) {
  // Declared before the function table so that it is destroyed after it, and is still there for
  // every call made below.
  encmux::LoadedLibrary Library;
  encmux::PsmuxBinding P;
  if (FAILED(encmux::bindPsmux(Library, P)))
    return -1;
  encmux::OwnedEncParams Params;
  setParams(Params.setup());
  Params.setup().dwVideoCount = 1;
  Params.setup().dwAudioCount = 1;
  using namespace tavisk::tvcard;
  std::vector<BYTE> Picture(pictureBytes(PictureFormat::Yuy2, Width, Height));
  // Room for one second of stereo; a single picture needs at most 1602 sample pairs of it.
  std::vector<int16_t> Sound(size_t(Rate) * 2);
  const ToneParams Tones = toneOfStation(Station, ToneLayout::Stereo);
  PictureParams Drawn;
  Drawn.Signal = true;
  Drawn.Station = Station;
  Drawn.Input = PhysConn_Video_Tuner;
  Drawn.Channel = int32_t(Channel);
  // Rounded down to whole pictures: 60 s gives 1798.2, so 1798 are encoded.
  const uint32_t Pictures = uint32_t(Seconds * 30000.0 / 1001);
  // Timing begins after the library is bound and the buffers are allocated, but includes psmux's
  // own set-up.
  double Start = processSeconds();
  PsmuxEncoder *Handle = nullptr;
  PsmuxMuxData Out{};
  if (encmux::psmuxFailed(P.Init(&Handle)) || encmux::psmuxFailed(P.Setup(&Params.setup(), Handle)) ||
      encmux::psmuxFailed(P.GetSystemHeader(&Out, Handle)))
    return -1;
  // Takes multiplexed data until psmux reports a stopping status, and throws it away, since only
  // the cost of the calls matters. Between pictures any nonzero status ends the loop; at the end
  // of the stream only status 2 does. Returns false if psmux fails.
  auto Drain = [&](bool Final) {
    for (;;) {
      PsmuxMuxData Data{};
      if (encmux::psmuxFailed(P.GetMuxData(&Data, Handle)))
        return false;
      PsmuxInfo Info{};
      P.GetInfo(&Info, Handle);
      P.FlusMuxData(Handle);
      if (Final ? Data.dwStatus == 2 : Data.dwStatus != 0)
        return true;
    }
  };
  uint64_t SoundDone = 0;
  for (uint32_t K = 0; K < Pictures; ++K) {
    const bool Last = K + 1 == Pictures;
    Drawn.Frame = K;
    Drawn.Time = REFERENCE_TIME(K) * FrameTime;
    drawPicture(Drawn, Picture.data());
    PsmuxVideoData V{};
    V.dwFrameNumber = K;
    V.pPicture = Picture.data();
    V.dwLast = Last;
    if (encmux::psmuxFailed(P.PutVideoData(&V, Handle)))
      return -1;
    // The end is computed from the picture number rather than by adding a rounded length, so no
    // error builds up: 1601.6 pairs per picture give ends 1601, 3203, 4804, 6406, 8008, that is,
    // blocks of 1601 or 1602. The 64-bit product matters, as 32 bits would overflow at the 90th
    // picture.
    uint64_t SoundEnd = uint64_t(K + 1) * Rate * 1001 / 30000;
    fillTones(Tones, Sound.data(), size_t(SoundEnd - SoundDone), 2, SoundDone, int(Rate));
    PsmuxAudioData A{};
    A.pSamples = Sound.data();
    A.dwSampleCount = DWORD(SoundEnd - SoundDone);
    A.dwSampleRate = Rate;
    A.dwChannels = 2;
    A.dwLast = Last;
    if (encmux::psmuxFailed(P.PutAudioData(&A, Handle)) || !Drain(false))
      return -1;
    SoundDone = SoundEnd;
  }
  if (!Drain(true) || encmux::psmuxFailed(P.GetLastMuxData(&Out, Handle)))
    return -1;
  P.Exit(&Handle);
  return processSeconds() - Start;
}

// Releases its pointer at the end of the scope, which lets graphRun return early from any step. It
// is not to be copied, because both copies would release the same reference.
template <class T> struct Ref {
  T *P = nullptr;
  ~Ref() {
    if (P)
      P->Release();
  }
  // Hands out the raw slot without releasing what it holds, so use it only while the pointer is
  // still null.
  void **out() { return reinterpret_cast<void **>(&P); }
  T *operator->() const { return P; }
};

// Filled by noticeProc in order of arrival and never cleared, then printed by main.
std::vector<WPARAM> Notices;

LRESULT CALLBACK noticeProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message == WM_ENCODE_NOTIFY)
    Notices.push_back(W);
  return DefWindowProc(Window, Message, W, L);
}

// Count is the total since the program began, not the number of new notices: waiting for 2 after
// the first has come waits for one more.
bool pumpUntilNotices(size_t Count, DWORD Ms) {
  return tavisk::testing::pumpUntil(Ms, [Count] { return Notices.size() >= Count; });
}

// The graph; processor seconds from Run to the end notice, or -1.
double graphRun(HWND Window, int Seconds, double ClockRate) {
  DWORD TapeID = 0;
  if (KavoCreateTape(Window, &TapeID, "encmux bench", 1, "encmux_bench", 0, DWORD(QualtabGetDefaultTapeQuality())))
    return -1;
  // Locals are destroyed in reverse order, so the graph's reference goes after those to its
  // filters and to the card declared below.
  Ref<IGraphBuilder> Graph;
  Ref<IMediaControl> Control;
  Ref<IBaseFilter> Encoder, Writer;
  Ref<IEncmux> Enc;
  Ref<ICapsink> Sink;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, Graph.out())) ||
      FAILED(Graph->QueryInterface(IID_IMediaControl, Control.out())) ||
      FAILED(CoCreateInstance(CLSID_Encmux, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, Encoder.out())) ||
      FAILED(CoCreateInstance(CLSID_Capsink, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, Writer.out())))
    return -1;
  CardCapture Card;
  std::string Step;
  if (FAILED(Card.build(Graph.P, Channel, StereoMode, &Step))) {
    std::printf("the card's side of the graph: cannot %s\n", Step.c_str());
    return -1;
  }
  Graph->AddFilter(Encoder.P, "ENCMUX");
  Graph->AddFilter(Writer.P, "Capsule Writer");
  Encoder->QueryInterface(IID_IEncmux, Enc.out());
  Writer->QueryInterface(IID_ICapsink, Sink.out());
  // Reads the filter's current parameters, alters the video fields and puts them back, which keeps
  // its other settings. ExitEncParams pairs with InitEncParams.
  PsmuxSetup Params;
  Enc->InitEncParams(&Params);
  Enc->get_EncParams(&Params);
  setParams(Params);
  Enc->put_EncParams(&Params);
  Enc->ExitEncParams(&Params);
  auto Connect = [&](IPin *Out, IBaseFilter *To, const char *InName) {
    Ref<IPin> In;
    To->FindPin(InName, &In.P);
    return Out && In.P && SUCCEEDED(Graph->ConnectDirect(Out, In.P, nullptr));
  };
  Ref<IPin> EncoderOut;
  Encoder->FindPin("Output", &EncoderOut.P);
  int Result = -1;
  // The order matters: pins are connected and the tape opened before encoding starts, and the
  // notice window is set before StartEncode so that the first notice has somewhere to go. That
  // notice must come within 10 s, before timing begins.
  if (!Connect(Card.VideoOut, Encoder.P, "Video Input") || !Connect(Card.AudioOut, Encoder.P, "Audio Input") ||
      !Connect(EncoderOut.P, Writer.P, "Input") ||
      FAILED(Sink->put_TapeID(DWORD(uintptr_t(Window)), TapeID, WM_WRITER_NOTIFY)) || FAILED(Sink->OpenTape(&Result)) ||
      FAILED(Enc->SetNotifyWindow(Window, WM_ENCODE_NOTIFY)) || FAILED(Enc->StartEncode(Card.TvAudio, nullptr)) ||
      !pumpUntilNotices(1, 10000))
    return -1;
  double Start = processSeconds();
  if (FAILED(Control->Run()))
    return -1;
  // The condition never holds, so this pumps messages for the whole period: 60 stream seconds at
  // rate 4 take 15,000 ms.
  tavisk::testing::pumpUntil(DWORD(Seconds * 1000 / ClockRate), [] { return false; });
  Enc->StopEncode();
  bool Ended = pumpUntilNotices(2, 120000);
  // Taken before Stop and CloseTape, which keeps the tear-down out of the figure.
  double Used = processSeconds() - Start;
  Control->Stop();
  Sink->CloseTape(&Result);
  return Ended ? Used : -1;
}

} // namespace

int main(int argc, char **argv) {
  int Seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  // atoi gives 0 for text that is not a number, so such an argument also falls back to the
  // default.
  if (Seconds <= 0)
    Seconds = 60;
  // Must match the value put in TAVISK_CLOCK_RATE, since graphRun divides its running time by it.
  const double ClockRate = 4;
  setenv("TAVISK_CLOCK_RATE", "4", 1);
  setenv("TAVISK_LIBRARY_PATH", ENCMUX_BENCH_BIN_DIR, 1);
  std::string Root = (std::filesystem::temp_directory_path() / "encmux-bench-XXXXXX").string();
  // mkdtemp writes the final name into Root itself, so the lines below see the real directory.
  if (!mkdtemp(Root.data()))
    return 1;
  setenv("TAVISK_ROOT", Root.c_str(), 1);
  // Comes after TAVISK_ROOT is set, so that the set-up below works in the temporary root.
  tavisk::kernel::resetMachineRootForTests();
  std::string Error;
  if (!tavisk::setup::setUpMachine(tavisk::setup::defaultInstallation(), &Error)) {
    std::printf("machine set-up failed: %s\n", Error.c_str());
    return 1;
  }
  CoInitialize(nullptr);
  WNDCLASS Class{};
  Class.lpfnWndProc = noticeProc;
  Class.lpszClassName = "EncmuxBench";
  RegisterClass(&Class);
  HWND Window = CreateWindowEx(0, "EncmuxBench", "bench", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  SetProp(Window, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  if (KavoDBInitialize(Window, 4) != 0) {
    std::printf("database set-up failed\n");
    return 1;
  }

  double Plain = plainLoop(Seconds);
  double Filter = graphRun(Window, Seconds, ClockRate);
  // Checked after both runs, so the message shows which one returned -1.
  if (Plain < 0 || Filter < 0) {
    std::printf("benchmark failed (psmux %.3f, graph %.3f)\n", Plain, Filter);
    return 1;
  }
  std::printf("%d s of 720x480 29.97 fps with 48 kHz stereo, clock at %.0fx:\n", Seconds, ClockRate);
  std::printf("  psmux in a plain loop     %8.1f ms processor time per stream second\n", Plain * 1000 / Seconds);
  std::printf("  ENCMUX in the graph       %8.1f ms processor time per stream second\n", Filter * 1000 / Seconds);
  // psmux's time is on top, so 1 means the graph adds nothing and 0.9 means it uses about 1.11
  // times the processor time.
  std::printf("  ratio (psmux / graph)     %.3f  (target >= 0.9)\n", Plain / Filter);
  std::printf("  notices:");
  for (WPARAM Code : Notices)
    std::printf(" %u", unsigned(Code));
  std::printf("  (target: 1 2)\n");

  // The database is closed while the window it was opened with still exists, and before its files
  // are removed.
  KavoDBClose(Window);
  DestroyWindow(Window);
  CoUninitialize();
  std::error_code Ignored;
  // The error_code form does not throw when a file cannot be removed, so a leftover directory does
  // not spoil a finished run.
  std::filesystem::remove_all(Root, Ignored);
  return 0;
}

// The suite's main job in the demo: a tape at the model's default quality,
// 10 s of a station recorded through the capture component as the timer
// recording manager drives it, then played back as the viewer plays it,
// with one played picture written as PNG. Where a display shows the demo's
// windows the tape plays in a window there, with its sound.
#include "tools/demo/demo_recording.h"
#include "tools/demo/demo_video_window.h"
#include "tools/demo/library_exports.h"

#include "capgraph/capgraph.h"
#include "capgraph/graph_probe.h"
#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "vaultdb/vaultdb.h"

#include "platform/dshow/render_interfaces.h"
#include "platform/kernel/machine.h"
#include "platform/user/display.h"
#include "platform/user/user.h"
#include "tools/testing/pump.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tavisk::demo {

namespace {

// The exports the demo calls, bound once the machine is set up.
struct Libraries {
  // Each pointer takes its type from the library's own declaration, so the calls below are checked
  // against the real signature although the address is found by name at run time.
  decltype(&QualtabGetQvxcomGUID) GetQvxcomGUID;
  decltype(&QualtabGetDefaultTapeQuality) GetDefaultTapeQuality;
  decltype(&CHANDB_CHANDBtoKavo) ChannelToId;
  decltype(&KavoDBInitialize) DBInitialize;
  decltype(&KavoDBClose) DBClose;
  decltype(&KavoCreateTapeWithSuffix) CreateTape;
  decltype(&KavoGetTapeInfo) GetTapeInfo;
  decltype(&KavoFreeTape) FreeTape;
};
// Holds null pointers until bindLibraries() has returned true, which is why recordAndPlay() calls
// that before anything else.
Libraries Lib;

bool bindLibraries() {
  HMODULE Qualtab = LoadLibrary("qualtab.dll"), Chandb = LoadLibrary("chandb.dll"),
          Vaultdb = LoadLibrary("vaultdb.dll");
  if (!Qualtab || !Chandb || !Vaultdb) {
    std::fprintf(stderr, "tavisk-demo: the lookup and database libraries do not load (error %u)\n",
                 unsigned(GetLastError()));
    return false;
  }
  // The values are matched to the fields by position, so keep this list in the order of the
  // struct. A missing export does not come back as false: exportOf() prints its name and ends the
  // process.
  Lib = {EXPORT_OF(Qualtab, QualtabGetQvxcomGUID), EXPORT_OF(Qualtab, QualtabGetDefaultTapeQuality),
         EXPORT_OF(Chandb, CHANDB_CHANDBtoKavo),    EXPORT_OF(Vaultdb, KavoDBInitialize),
         EXPORT_OF(Vaultdb, KavoDBClose),           EXPORT_OF(Vaultdb, KavoCreateTapeWithSuffix),
         EXPORT_OF(Vaultdb, KavoGetTapeInfo),       EXPORT_OF(Vaultdb, KavoFreeTape)};
  return true;
}

constexpr DWORD RecordSeconds = 10;

// The notices the component's filters and graphs post to the demo's window.
struct Notices {
  // The WPARAM of each encoder notice in order of arrival. record() expects 1 first, and takes the
  // arrival of a second entry as the sign that the encoder has finished.
  std::vector<WPARAM> Encoder;
  // Counts notices only; play() fetches the event codes themselves with GetEvent.
  size_t CapsuleEvents = 0;
};
Notices Seen;

// Runs on the thread that created the window, the same one that waits in record() and play(), so
// Seen needs no lock.
LRESULT CALLBACK noticeWindow(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message == WM_ENCODE_NOTIFY)
    Seen.Encoder.push_back(W);
  else if (Message == WM_CAPSULE_EVENT)
    ++Seen.CapsuleEvents;
  return DefWindowProc(Window, Message, W, L);
}

using tavisk::testing::pumpUntil;

// Owns one COM reference and releases it at the end of the scope. Copying is deleted because two
// owners would release the same reference twice.
template <class I> struct Ref {
  I *P = nullptr;
  Ref() = default;
  Ref(const Ref &) = delete;
  Ref &operator=(const Ref &) = delete;
  ~Ref() {
    if (P)
      P->Release();
  }
  // Hands out the bare pointer's address without releasing what it holds, so use it only on an
  // empty Ref.
  void **out() { return reinterpret_cast<void **>(&P); }
  I *operator->() const { return P; }
};

// Always returns false, so a caller can report and leave in one expression. E_FAIL, for example,
// prints as 0x80004005.
bool fail(const char *Step, HRESULT Result) {
  std::fprintf(stderr, "tavisk-demo: %s failed (0x%08x)\n", Step, unsigned(Result));
  return false;
}

bool createComponent(Ref<ICapgraph> &Capgraph) {
  GUID Clsid{};
  if (Lib.GetQvxcomGUID(&Clsid) != 0)
    return fail("QualtabGetQvxcomGUID", E_FAIL);
  HRESULT Result = CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICapgraph, Capgraph.out());
  return SUCCEEDED(Result) || fail("creating the capture component", Result);
}

// Each step runs only if the one before it succeeded, and the first failure is reported and skips
// the rest. Once InitCapgraph has succeeded, every path meets again at the two exit calls.
bool record(HWND Me, DWORD TapeID, DWORD Quality) {
  Ref<ICapgraph> Capgraph;
  if (!createComponent(Capgraph))
    return false;
  HRESULT Result = Capgraph->InitCapgraph(Me, CAPGRAPH_CLIENT_RECORDER);
  if (FAILED(Result))
    return fail("InitCapgraph", Result);
  Ref<IQvxlTVTuner> Tuner;
  Capgraph->QueryInterface(IID_IQvxlTVTuner, Tuner.out());
  HWND Holder = nullptr;
  uint16_t Channel = 0;
  Lib.ChannelToId(DemoChannel, 0, &Channel);
  DWORD Opened = 0, Closed = 0;
  bool Ok = false;
  if (FAILED(Result = Tuner->InitGraph(Me, CAPGRAPH_CLIENT_RECORDER, &Holder))) {
    fail("InitGraph", Result);
  } else if ((Result = Tuner->SetTVChannel(Channel)) != S_OK) {
    // Only S_OK passes here: a success code such as S_FALSE, which the FAILED tests of the other
    // steps let through, also ends the recording.
    fail("SetTVChannel", Result);
  } else if (FAILED(Result = Tuner->SetEncParams(Quality))) {
    fail("SetEncParams", Result);
  } else if (FAILED(Result = Tuner->StartCapture1stStep(Me, &Opened, TapeID))) {
    std::fprintf(stderr, "tavisk-demo: the tape did not open (database code %u)\n", unsigned(Opened));
    fail("StartCapture1stStep", Result);
  } else if (!pumpUntil(10000, [] { return !Seen.Encoder.empty(); }) || Seen.Encoder.front() != 1) {
    // Reached when no notice came within 10 s or the first one was not 1; the empty test before
    // front() guards the first case. Capture has already begun, so both stop steps run.
    fail("waiting for the encoder to start", E_FAIL);
    Tuner->StopCapture1stStep();
    Tuner->StopCapture2ndStep(&Closed);
  } else if (FAILED(Result = Tuner->StartCapture2ndStep())) {
    fail("StartCapture2ndStep", Result);
  } else {
    std::printf("Recording %u s of channel %u...\n", unsigned(RecordSeconds), unsigned(DemoChannel));
    std::fflush(stdout);
    // The condition is never true, so this lasts the full 10 * 1000 = 10000 ms while messages are
    // still dispatched, which a plain Sleep would not do.
    pumpUntil(RecordSeconds * 1000, [] { return false; });
    Tuner->StopCapture1stStep();
    // The start notice is entry one, so a size of 2 means another came after the stop. The tape is
    // closed next even if the 60 s run out.
    pumpUntil(60000, [] { return Seen.Encoder.size() >= 2; });
    Tuner->StopCapture2ndStep(&Closed);
    // Closed is a database code, not an HRESULT; the cast only lets fail() print it.
    Ok = Closed == 0 || fail("closing the tape", HRESULT(Closed));
  }
  Tuner->ExitGraph(Me);
  Capgraph->ExitCapgraph(CAPGRAPH_CLIENT_RECORDER);
  return Ok;
}

// Where a display shows the demo's windows, a window of the picture's size
// for the tape, in the renderer's colour key; null headless.
std::unique_ptr<VideoWindow> showVideo(IQvxlVideoCapsule *Capsule, IBaseFilter *Renderer) {
  if (!tavisk::ui::displayAttached() || !Renderer)
    return nullptr;
  Ref<IVMRWindowlessControl> Windowless;
  LONG Width = 0, Height = 0;
  COLORREF Key = 0;
  // The order matters: the later calls go through the pointer that the first one fills, and ||
  // stops at the first failure.
  if (FAILED(Renderer->QueryInterface(IID_IVMRWindowlessControl, Windowless.out())) ||
      FAILED(Windowless->GetNativeVideoSize(&Width, &Height, nullptr, nullptr)) ||
      FAILED(Windowless->GetColorKey(&Key)) || Width <= 0 || Height <= 0)
    return nullptr;
  // The callback keeps a plain pointer to the capsule and holds no reference, so the window must
  // go before the capsule is released.
  auto Shown = std::make_unique<VideoWindow>("tavisk-demo: the recorded tape", int(Width), int(Height), Key,
                                             [Capsule](HWND Window, HDC Dc) { Capsule->RepaintVideo(Window, Dc); });
  // A window that could not be made leaves a null handle; returning null for it gives play() a
  // single test for its fallback.
  return Shown->handle() ? std::move(Shown) : nullptr;
}

bool play(HWND Me, DWORD TapeID, const std::string &PngPath) {
  Ref<ICapgraph> Capgraph;
  if (!createComponent(Capgraph))
    return false;
  HRESULT Result = Capgraph->InitCapgraph(Me, CAPGRAPH_CLIENT_VIEWER);
  if (FAILED(Result))
    return fail("InitCapgraph", Result);
  Ref<IQvxlVideoCapsule> Capsule;
  Capgraph->QueryInterface(IID_IQvxlVideoCapsule, Capsule.out());
  HWND Holder = nullptr;
  bool Ok = false;
  if (FAILED(Result = Capsule->InitGraph(Me, 0, &Holder, TapeID, 0, 0, 0))) {
    fail("the playback graph", Result);
  } else if (FAILED(Result = Capsule->InitVideoCapsuleSource(Me, TapeID, 1))) {
    fail("InitVideoCapsuleSource", Result);
  } else {
    // Set before StartPlay so that events from the very start of playback reach noticeWindow.
    Capsule->SetNotifyWindow(Me);
    Ref<ITaviskGraphProbe> Probe;
    Ref<IFilterGraph> Graph;
    Ref<IBaseFilter> Video, Sound;
    Ref<ITaviskRenderProbe> Drawn, Played;
    // The probes are optional for playing, but without the video one Pictures stays 0 and play()
    // returns false. Without the sound one only the printed count is affected.
    Capgraph->QueryInterface(IID_ITaviskGraphProbe, Probe.out());
    if (Probe.P && Probe->GetCapsuleGraph(&Graph.P) == S_OK) {
      Graph->FindFilterByName("Video Renderer", &Video.P);
      Graph->FindFilterByName("Audio Renderer", &Sound.P);
    }
    if (Video.P)
      Video->QueryInterface(IID_ITaviskRenderProbe, Drawn.out());
    if (Sound.P)
      Sound->QueryInterface(IID_ITaviskRenderProbe, Played.out());
    std::unique_ptr<VideoWindow> Shown = showVideo(Capsule.P, Video.P);
    if (Shown)
      Capsule->SetVideoPosition(Shown->handle(), 0, 0, Shown->width(), Shown->height(), 0);
    else
      Capsule->SetVideoPosition(Me, 0, 0, 720, 480, 0);
    std::printf("Playing it back%s...\n", Shown ? " in a window on the display, with its sound" : "");
    std::fflush(stdout);
    bool Complete = false;
    size_t Drained = 0;
    if (FAILED(Result = Capsule->StartPlay())) {
      fail("StartPlay", Result);
    } else {
      // Drained on every 0x776, as the viewer does.
      pumpUntil(60000, [&] {
        // Catches up with the notices counted so far: with 3 seen and 1 drained it makes two
        // passes. One pass may empty the queue, and the next then simply finds nothing.
        for (; Drained < Seen.CapsuleEvents; ++Drained) {
          LONG Code = 0;
          while (Capsule->GetEvent(&Code) == S_OK)
            Complete = Complete || Code == EC_COMPLETE || Code == EC_ERRORABORT;
        }
        return Complete;
      });
    }
    LONG Pictures = 0, Blocks = 0;
    if (Drawn.P)
      Drawn->GetRenderedCount(&Pictures);
    if (Played.P)
      Played->GetRenderedCount(&Blocks);
    std::printf("Played %ld pictures and %ld sound blocks%s.\n", long(Pictures), long(Blocks),
                Complete ? " to the end" : " (the end did not come)");
    if (Drawn.P && Drawn->WriteLastFrame(PngPath.c_str()) == S_OK) {
      std::optional<std::string> Host = tavisk::kernel::hostPathFromSuitePath(PngPath);
      std::printf("Last played picture: %s\n", Host ? Host->c_str() : PngPath.c_str());
    }
    Capsule->StopPlay();
    if (Shown) {
      // Destroyed while the capsule is still alive, since a repaint calls into it.
      Shown.reset();
      std::printf("The playback window closes.\n");
    }
    Ok = Complete && Pictures > 0;
  }
  // The filter, graph and probe references belonged to the block above, so they are released
  // before the graph is taken down.
  Capsule->ExitGraph(Me);
  Capgraph->ExitCapgraph(CAPGRAPH_CLIENT_VIEWER);
  return Ok;
}

} // namespace

bool recordAndPlay(const std::string &DataFolder) {
  if (!bindLibraries())
    return false;
  if (FAILED(CoInitialize(nullptr)))
    return fail("CoInitialize", E_FAIL);
  WNDCLASS Class{};
  Class.lpfnWndProc = noticeWindow;
  Class.lpszClassName = "TaviskDemo";
  RegisterClass(&Class);
  // Never shown; it receives the notices and serves as the database client. Its 720 x 480 matches
  // the rectangle play() uses when there is no display window.
  HWND Me = CreateWindowEx(0, "TaviskDemo", "tavisk-demo", WS_POPUP, 0, 0, 720, 480, nullptr, nullptr, nullptr,
                           nullptr);
  SetProp(Me, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  bool Ok = false;
  if (DWORD Code = Lib.DBInitialize(Me, 4); Code != 0) {
    std::fprintf(stderr, "tavisk-demo: the recordings database does not open (%u)\n", unsigned(Code));
  } else {
    const DWORD Quality = DWORD(Lib.GetDefaultTapeQuality());
    DWORD TapeID = 0;
    DWORD Made = Lib.CreateTape(Me, &TapeID, "tavisk-demo", 1, "tavisk-demo", 0, Quality);
    if (Made != 0) {
      std::fprintf(stderr, "tavisk-demo: no tape could be made (%u)\n", unsigned(Made));
    } else if (record(Me, TapeID, Quality)) {
      TapeInfo *Info = nullptr;
      // Failing to read the tape's details only drops this line; playback still goes ahead.
      if (Lib.GetTapeInfo(Me, TapeID, &Info) == 0 && Info)
        std::printf("Tape %u \"%s\": %u ms, %llu bytes of movie data, quality TQ%u\n", unsigned(TapeID), Info->Name,
                    unsigned(Info->Length), static_cast<unsigned long long>(Info->MovieSize), unsigned(Quality));
      Lib.FreeTape(Me, Info);
      Ok = play(Me, TapeID, DataFolder + "\\tavisk-demo-frame.png");
    }
    Lib.DBClose(Me);
  }
  // record() and play() have released their component references by now, so none outlives
  // CoUninitialize.
  DestroyWindow(Me);
  CoFreeUnusedLibraries();
  CoUninitialize();
  return Ok;
}

} // namespace tavisk::demo

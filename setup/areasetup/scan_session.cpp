/*
 * A session owns the capture component, the sweep engine and the scan thread, and keeps them in
 * Parts so that the header needs none of their types. start checks the settings, opens the
 * component, lends its interfaces to the engine and starts the thread last. The engine's messages
 * and channels come back through Parts, which passes them to the page window and to the sink. To
 * close, the thread must be stopped before end takes the pointers away.
 */
#include "setup/areasetup/scan_session.h"

#include "setup/areasetup/auto_tune_messages.h"
#include "setup/areasetup/auto_tune_sweep.h"
#include "setup/areasetup/scan_thread.h"

#include "capgraph/capgraph.h"
#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/com/com.h"

namespace areasetup {

namespace {

// Clearing the pointer lets end run twice, or after an open that got only part of the way.
template <class T> void release(T *&Pointer) {
  if (Pointer)
    Pointer->Release();
  Pointer = nullptr;
}

} // namespace

struct ScanSession::Parts : SweepListener {
  Parts(int Region, FoundChannelSink &Found) : Engine(Region), Found(Found) {}

  void post(UINT Message, WPARAM W) override { PostMessage(Page, Message, W, 0); }
  HRESULT addFoundChannel(ULONG Hz, bool NoChannel) override { return Found.addFoundChannel(Hz, NoChannel); }

  WPARAM open(HWND Window);

  CAutoTuneSweep Engine;
  // Declared after Engine, so it is destroyed before the engine its thread runs.
  ScanThread Thread;
  // Only a reference is kept, so the sink must outlive the session.
  FoundChannelSink &Found;
  HWND Page = nullptr;
  IBaseFilter *Filter = nullptr;
  ICapgraph *Capgraph = nullptr;
  IQvxlTVTuner *Tuner = nullptr;
  bool CapgraphOpen = false;
  bool GraphOpen = false;
  // What the engine borrows: the tuning interface is held, the others are
  // the component's own pointers, lent while its graph exists.
  IZezuTVFrequencyTuning *Tuning = nullptr;
  IMediaControl *Control = nullptr;
  IAMTVTuner *TvTuner = nullptr;
  IAMAnalogVideoDecoder *Decoder = nullptr;
};

// Each early return leaves what was acquired so far in the members, and end releases it. The two
// Open flags are set only after their Init call succeeded, so end makes no Exit call without a
// matching Init.
WPARAM ScanSession::Parts::open(HWND Window) {
  GUID Class{};
  if (QualtabGetQvxcomGUID(&Class) != 0 ||
      FAILED(CoCreateInstance(Class, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void **>(&Filter))))
    return ScanNoComponent;
  if (FAILED(Filter->QueryInterface(IID_ICapgraph, reinterpret_cast<void **>(&Capgraph))))
    return ScanNoCapgraph;
  if (FAILED(Filter->QueryInterface(IID_IQvxlTVTuner, reinterpret_cast<void **>(&Tuner))))
    return ScanNoTuner;
  if (FAILED(Capgraph->InitCapgraph(Window, CAPGRAPH_CLIENT_AREASETUP)))
    return ScanInitCapgraph;
  CapgraphOpen = true;
  HWND Holder = nullptr;
  // Fails while another program (the viewer) holds the tuner.
  if (FAILED(Tuner->InitGraph(Window, CAPGRAPH_CLIENT_AREASETUP, &Holder)))
    return ScanInitGraph;
  GraphOpen = true;
  // The component lends the four parts for the graph's life, without a
  // reference; only the tuning interface asked for here is ours to release.
  IUnknown *TuningObject = nullptr;
  if (FAILED(Tuner->GetFrequencyTuning(&TuningObject)) || !TuningObject ||
      FAILED(TuningObject->QueryInterface(IID_IZezuTVFrequencyTuning, reinterpret_cast<void **>(&Tuning))) ||
      FAILED(Tuner->GetIMediaControl(&Control)) || FAILED(Tuner->GetIAMTVTuner(&TvTuner)) ||
      FAILED(Tuner->GetIAMAnalogVideoDecoder(&Decoder)))
    return ScanNoTuningParts;
  return ScanStarted;
}

ScanSession::ScanSession(int Region, FoundChannelSink &Found) : P(std::make_unique<Parts>(Region, Found)) {}

ScanSession::~ScanSession() {
  // end does not stop the thread itself, and Run uses the pointers that end clears.
  stopThread();
  end(P->Page);
}

WPARAM ScanSession::start(HWND Page, int Region) {
  P->Page = Page;
  P->Engine.SetRegion(Region);
  WPARAM Failure = ScanStarted;
  // All three standards are tried before the component is opened, so bad settings are reported
  // without taking the tuner.
  if (!P->Engine.LoadStandardSettings(ScanPal) || !P->Engine.LoadStandardSettings(ScanSecam) ||
      !P->Engine.LoadStandardSettings(ScanNtsc))
    Failure = ScanBadSettings;
  else
    Failure = P->open(Page);
  if (Failure == ScanStarted) {
    P->Engine.Bind(P.get(), P->Tuning, P->Control, P->TvTuner, P->Decoder);
    P->Thread.stop();
    // Starting comes after Bind because Run returns at once when it has no listener.
    if (FAILED(P->Thread.start(P->Engine)))
      Failure = ScanNoThread;
  }
  // These codes are not 0, which tells them apart from the 0 that Run posts when a sweep was
  // stopped or failed.
  if (Failure != ScanStarted)
    PostMessage(Page, WM_AUTOTUNE_FAILED, Failure, 0);
  return Failure;
}

void ScanSession::stopThread() { P->Thread.stop(); }

void ScanSession::tuneFirstChannel(uint32_t Channel, int Band) {
  uint16_t Id = 0;
  // Channel 0 or a failed lookup leaves the tuner as it is.
  if (P->Tuner && Channel > 0 && CHANDB_CHANDBtoKavo(uint16_t(Channel), uint16_t(Band), &Id) == 0)
    P->Tuner->SetTVChannel(Id);
}

void ScanSession::end(HWND Page) {
  // The order runs from borrower to owner: the engine lets go first, then the lent pointers are
  // dropped, because they are valid only until ExitGraph, and the component's own interfaces are
  // released last.
  P->Engine.Bind(nullptr, nullptr, nullptr, nullptr, nullptr);
  release(P->Tuning);
  P->Control = nullptr;
  P->TvTuner = nullptr;
  P->Decoder = nullptr;
  if (P->Tuner && P->GraphOpen)
    P->Tuner->ExitGraph(Page);
  P->GraphOpen = false;
  release(P->Tuner);
  if (P->Capgraph && P->CapgraphOpen)
    P->Capgraph->ExitCapgraph(CAPGRAPH_CLIENT_AREASETUP);
  P->CapgraphOpen = false;
  release(P->Capgraph);
  release(P->Filter);
}

} // namespace areasetup

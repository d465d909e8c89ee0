/*
 * Ties two input pins, a worker and one output pin into a DirectShow filter. The worker is built
 * on the queues of the video and audio pins, and deliver sends tagged payloads downstream through
 * the output pin. The output's media type and buffer size follow from the encode parameters, so
 * these are frozen while it is connected. A run starts with StartEncode, which needs all three
 * pins connected, and is normally ended by asking the sound input to stop. FilterLock guards the
 * parameters and the notice window.
 */
#include "filters/encmux/encmux_filter.h"

#include "filters/common/capsule_format.h"

#include "platform/com/objbase.h"
#include "platform/user/user.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace encmux {

static char InputName[] = "Input";
static char OutputName[] = "Output";
static const AMOVIESETUP_MEDIATYPE VideoTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2},
                                                   {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}};
static const AMOVIESETUP_MEDIATYPE AudioTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_None}};
static const AMOVIESETUP_MEDIATYPE StreamTypes[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM},
                                                    {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG1VideoCD},
                                                    {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG1System},
                                                    {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_TRANSPORT}};
// The number before each type list must equal the length of that array: 2, 1 and 4 here. The 3 in
// EncmuxSetup counts these entries in the same way.
static const AMOVIESETUP_PIN Pins[] = {
    {InputName, FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, "Output", 2, VideoTypes},
    {InputName, FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, "Output", 1, AudioTypes},
    {OutputName, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, "Input", 4, StreamTypes},
};
const AMOVIESETUP_FILTER EncmuxSetup = {&CLSID_Encmux, "ENCMUX", 0x200000, 3, Pins};

// The output's stream kinds, in the order it offers them.
static const GUID *const OutputSubtypes[] = {&MEDIASUBTYPE_MPEG2_PROGRAM, &MEDIASUBTYPE_MPEG1VideoCD,
                                             &MEDIASUBTYPE_MPEG1System, &MEDIASUBTYPE_MPEG2_TRANSPORT};

// The subtype a mux type delivers, or null when any will do.
static const GUID *subtypeOfMuxType(DWORD MuxType) {
  switch (MuxType) {
  case 0:
    return &MEDIASUBTYPE_MPEG1VideoCD;
  case 1:
    return &MEDIASUBTYPE_MPEG1System;
  case 2:
  case 5:
    return &MEDIASUBTYPE_MPEG2_PROGRAM;
  case 3:
    return &MEDIASUBTYPE_MPEG2_TRANSPORT;
  default:
    return nullptr;
  }
}

// ---- Output --------------------------------------------------------------------

EncmuxOutputPin::EncmuxOutputPin(EncmuxFilter *Filter, HRESULT *Result)
    : CBaseOutputPin("EncmuxOutputPin", Filter, Filter->Lock(), Result, "Output"), Owner(Filter) {}

// Accepting a type also records which inputs are connected at that moment, and DecideBufferSize
// reads those counts. With a mux type that subtypeOfMuxType does not know, any stream subtype
// passes.
HRESULT EncmuxOutputPin::CheckMediaType(const CMediaType *Type) {
  if (*Type->Type() != MEDIATYPE_Stream)
    return S_FALSE;
  PsmuxSetup &Setup = Owner->params();
  const GUID *Wanted = subtypeOfMuxType(Setup.dwMuxType);
  if (Wanted && *Type->Subtype() != *Wanted)
    return S_FALSE;
  Setup.dwVideoCount = Owner->videoPin().IsConnected() ? 1 : 0;
  Setup.dwAudioCount = Owner->audioPin().IsConnected() ? 1 : 0;
  return S_OK;
}

// Offers the whole table whatever the mux type is; CheckMediaType turns down the entries that do
// not match it.
HRESULT EncmuxOutputPin::GetMediaType(int Position, CMediaType *Type) {
  if (Position < 0)
    return E_INVALIDARG;
  if (Position >= int(std::size(OutputSubtypes)))
    return VFW_S_NO_MORE_ITEMS;
  Type->InitMediaType();
  Type->SetType(&MEDIATYPE_Stream);
  Type->SetSubtype(OutputSubtypes[Position]);
  return S_OK;
}

HRESULT EncmuxOutputPin::DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) {
  const PsmuxSetup &Setup = Owner->params();
  uint64_t BitRate = 0;
  if (Setup.dwVideoCount)
    BitRate += Setup.ppVideoParam[0]->dwBitRate;
  if (Setup.dwAudioCount)
    BitRate += Setup.ppAudioParam[0]->dwBitRate;
  // The byte rate of the counted streams, times one and a half. With the default rates and both
  // inputs counted: 3670000 + 256000 = 3926000 bits, / 8 = 490750, * 1.5 = 736125 bytes.
  uint64_t Size = uint64_t(double(BitRate / 8) * 1.5);
  // Whatever the rates, a thumbnail sample must fit.
  Size = std::max<uint64_t>(Size, tavisk::capsule::SampleTagSize + 4 + tavisk::capsule::RecordSize);
  Request->cBuffers = std::max<LONG>(Request->cBuffers, 1);
  Request->cbBuffer = std::max<LONG>(Request->cbBuffer, LONG(Size));
  ALLOCATOR_PROPERTIES Actual{};
  HRESULT Result = Allocator->SetProperties(Request, &Actual);
  if (FAILED(Result))
    return Result;
  // An allocator may report success and still grant less than was asked, so the size it settled on
  // is compared as well.
  return Actual.cbBuffer < Request->cbBuffer ? E_FAIL : S_OK;
}

// ---- Filter --------------------------------------------------------------------

CUnknown *EncmuxFilter::CreateInstance(LPUNKNOWN Outer, HRESULT *Result) {
  auto *Made = new (std::nothrow) EncmuxFilter(Outer, Result);
  if (!Made) {
    *Result = E_OUTOFMEMORY;
    return nullptr;
  }
  // The constructor reports failure through Result and still leaves an object behind, possibly
  // without a worker. The destructor copes with that state.
  if (FAILED(*Result)) {
    delete Made;
    return nullptr;
  }
  return Made;
}

// A caller that passes a Binding supplies the psmux entry points itself, and then neither library
// is loaded here. The order matters: the worker needs the pins' queues and the binding, and its
// thread starts once it is fully built. An early return leaves Worker null.
EncmuxFilter::EncmuxFilter(LPUNKNOWN Outer, HRESULT *Result, const PsmuxBinding *Binding)
    : CBaseFilter("ENCMUX", Outer, &FilterLock, CLSID_Encmux, Result) {
  Tuning = readTuning();
  Video = std::make_unique<VideoInputPin>(this, Result);
  Audio = std::make_unique<AudioInputPin>(this, Result);
  Output = std::make_unique<EncmuxOutputPin>(this, Result);
  Video->MaxBuffers = Tuning.VideoMaxBuffers;
  Video->GiveupBuffers = Tuning.VideoGiveupBuffers;
  Audio->MaxBuffers = Tuning.AudioMaxBuffers;
  Audio->GiveupBuffers = Tuning.AudioGiveupBuffers;
  VideoRegular = Tuning.VideoRegularBuffers;
  AudioRegular = Tuning.AudioRegularBuffers;

  PsmuxBinding Bound;
  if (Binding) {
    Bound = *Binding;
  } else if (HRESULT Bind = bindPsmux(PsmuxLibrary, Bound); FAILED(Bind)) {
    *Result = Bind;
    return;
  }
  Worker = std::make_unique<EncmuxWorker>(*this, Video->queue(), Audio->queue(), Bound, Tuning);
  if (HRESULT Started = Worker->startThread(int(Tuning.ThreadPriority)); FAILED(Started)) {
    *Result = Started;
    return;
  }
  if (!Binding) {
    if (HRESULT Bind = bindQualtab(QualtabLibrary, HardwareCode); FAILED(Bind))
      *Result = Bind;
  }
}

// The worker goes before the libraries are freed, since it was built on the entry points bound
// from psmux. If the filter is still running, the inputs are stopped first and given 100 ms before
// their queues are emptied. Worker is null when construction ended early.
EncmuxFilter::~EncmuxFilter() {
  if (Worker) {
    if (m_State == State_Running) {
      stopInputs();
      Sleep(100);
      Video->queue().clear();
      Audio->queue().clear();
    }
    Worker.reset();
  }
  QualtabLibrary.free();
  PsmuxLibrary.free();
}

STDMETHODIMP EncmuxFilter::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  if (!Object)
    return E_POINTER;
  if (Iid == IID_IEncmux)
    return GetInterface(static_cast<IEncmux *>(this), Object);
  if (Iid == IID_ISpecifyPropertyPages)
    return GetInterface(static_cast<ISpecifyPropertyPages *>(this), Object);
  return CBaseFilter::NonDelegatingQueryInterface(Iid, Object);
}

CBasePin *EncmuxFilter::GetPin(int Index) {
  switch (Index) {
  case 0:
    return Video.get();
  case 1:
    return Audio.get();
  case 2:
    return Output.get();
  default:
    return nullptr;
  }
}

const AMOVIESETUP_FILTER *EncmuxFilter::GetSetupData() { return &EncmuxSetup; }

// The inner block ends the lock before EndOfStream is called. An unconnected video input has no
// upstream filter to signal the end of its stream, so the filter does it here and in Run.
STDMETHODIMP EncmuxFilter::Pause() {
  HRESULT Result;
  {
    CAutoLock Hold(&FilterLock);
    Result = CBaseFilter::Pause();
  }
  if (!Video->IsConnected())
    Video->EndOfStream();
  return Result;
}

STDMETHODIMP EncmuxFilter::Run(REFERENCE_TIME Start) {
  HRESULT Result;
  {
    CAutoLock Hold(&FilterLock);
    Result = CBaseFilter::Run(Start);
  }
  if (!Video->IsConnected())
    Video->EndOfStream();
  return Result;
}

STDMETHODIMP EncmuxFilter::SetNotifyWindow(HWND Window, UINT Message) {
  CAutoLock Hold(&FilterLock);
  NotifyWindow = Window;
  NotifyMessage = Message;
  return S_OK;
}

STDMETHODIMP EncmuxFilter::InitEncParams(PsmuxSetup *Setup) {
  if (!Setup)
    return E_POINTER;
  return initEncParams(*Setup) ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP EncmuxFilter::ExitEncParams(PsmuxSetup *Setup) {
  if (!Setup)
    return E_POINTER;
  exitEncParams(*Setup);
  return S_OK;
}

// Setup needs its sub-records in place, as InitEncParams leaves them. With null lists just the
// top-level words are filled in.
STDMETHODIMP EncmuxFilter::get_EncParams(PsmuxSetup *Setup) {
  if (!Setup)
    return E_POINTER;
  CAutoLock Hold(&FilterLock);
  copyValueWords(Params.setup(), *Setup);
  return S_OK;
}

STDMETHODIMP EncmuxFilter::put_EncParams(const PsmuxSetup *Setup) {
  if (!Setup)
    return E_POINTER;
  CAutoLock Hold(&FilterLock);
  // The output's type and buffer size were agreed from the current parameters, so a change now
  // would no longer match the connection.
  if (Output->IsConnected())
    return E_FAIL;
  copyValueWords(*Setup, Params.setup());
  if (PageWindow)
    PostMessage(PageWindow, WM_ENCMUX_PARAMS_CHANGED, 0, 0);
  return S_OK;
}

STDMETHODIMP EncmuxFilter::StartEncode(IAMTVAudio *TvAudio, IUnknown *Held) {
  CAutoLock Hold(&FilterLock);
  if (!Video->IsConnected() || !Audio->IsConnected() || !Output->IsConnected())
    return E_FAIL;
  // The worker is set up before either input starts. If it refuses, the inputs are left as they
  // were, and the caller sees E_FAIL whatever the worker's own result was.
  if (FAILED(Worker->setUpRun(Params.setup(), Held)))
    return E_FAIL;
  Video->startRun(Worker->videoGiveup());
  Audio->startRun(Worker->audioGiveup(), TvAudio);
  return S_OK;
}

STDMETHODIMP EncmuxFilter::StopEncode() {
  // A run waiting for a graph that does not run ends here: no picture will
  // come to make the stop request, and the next StartEncode needs the worker
  // idle. Once the graph runs, the client has been told the run is set up
  // and waits for its end: the inputs stop in turn as always, and the worker
  // ends the run with its notice even if it has not begun encoding yet.
  bool GraphRuns = false;
  if (FAILED(isRunning(GraphRuns)))
    GraphRuns = false;
  // The worker is asked to cancel just when the graph is not running. If it has no waiting run to
  // cancel, the ordinary stop below applies.
  if (!GraphRuns && Worker->cancelWaitingRun()) {
    stopInputs();
    Audio->releaseTvAudio();
    return S_OK;
  }
  // Only a running input is asked to stop. A stop already under way is
  // left to finish: moving the sound input from "after the next sample"
  // straight to stopped would skip the step that passes the stop on to the
  // video input, and the run would never end.
  int Expected = PIN_RUNNING;
  // If the input is in any other state the exchange changes nothing and the call still returns
  // S_OK, so repeated stops do no harm. S_OK means the stop was requested, not that the run has
  // ended.
  Audio->Stop.compare_exchange_strong(Expected, PIN_STOP_AFTER_NEXT);
  return S_OK;
}

STDMETHODIMP EncmuxFilter::SetPageWindow(HWND Window) {
  PageWindow = Window;
  return S_OK;
}

STDMETHODIMP EncmuxFilter::get_VideoGiveupBuffers(DWORD *Count) {
  if (!Count)
    return E_POINTER;
  *Count = Worker->videoGiveup();
  return S_OK;
}

// The worker holds this value; the video input is handed it by the next StartEncode.
STDMETHODIMP EncmuxFilter::put_VideoGiveupBuffers(DWORD Count) {
  Worker->setVideoGiveup(Count);
  return S_OK;
}

STDMETHODIMP EncmuxFilter::get_AudioGiveupBuffers(DWORD *Count) {
  if (!Count)
    return E_POINTER;
  *Count = Worker->audioGiveup();
  return S_OK;
}

STDMETHODIMP EncmuxFilter::put_AudioGiveupBuffers(DWORD Count) {
  Worker->setAudioGiveup(Count);
  return S_OK;
}

STDMETHODIMP EncmuxFilter::GetPages(CAUUID *Pages) {
  if (!Pages)
    return E_POINTER;
  // COM rules make the caller the owner of this array, to be freed with CoTaskMemFree, so it must
  // come from the matching allocator.
  Pages->pElems = static_cast<GUID *>(CoTaskMemAlloc(sizeof(GUID)));
  if (!Pages->pElems) {
    Pages->cElems = 0;
    return E_OUTOFMEMORY;
  }
  Pages->cElems = 1;
  Pages->pElems[0] = CLSID_EncmuxPropertyPage;
  return S_OK;
}

// Each sample starts with a four-byte head, the tag and a zero word, followed by payload. With
// room for 1000 payload bytes, a stream payload of 2500 goes out as 1000, 1000 and 500, each under
// its own head. An empty payload still sends one sample holding just the head. On failure, pieces
// already delivered stay delivered.
HRESULT EncmuxFilter::deliver(uint16_t Tag, const uint8_t *Payload, size_t Length) {
  // A stream payload larger than a buffer goes in pieces; the writer
  // appends them in order.
  do {
    IMediaSample *Sample = nullptr;
    HRESULT Result = Output->GetDeliveryBuffer(&Sample, nullptr, nullptr, 0);
    if (FAILED(Result))
      return Result;
    BYTE *Data = nullptr;
    Sample->GetPointer(&Data);
    size_t Room = size_t(std::max<LONG>(Sample->GetSize(), 0));
    // Room must exceed the head, or Part would be 0 and the loop would never finish. Payloads with
    // other tags are not split, so they must fit whole.
    if (!Data || Room <= tavisk::capsule::SampleTagSize ||
        (Tag != tavisk::capsule::CAPSINK_TAG_STREAM && Room < tavisk::capsule::SampleTagSize + Length)) {
      Sample->Release();
      return E_FAIL;
    }
    size_t Part = std::min(Length, Room - tavisk::capsule::SampleTagSize);
    const uint16_t Head[2] = {Tag, 0};
    std::memcpy(Data, Head, sizeof Head);
    if (Part)
      std::memcpy(Data + sizeof Head, Payload, Part);
    Sample->SetActualDataLength(LONG(sizeof Head + Part));
    Result = Output->Deliver(Sample);
    Sample->Release();
    if (FAILED(Result))
      return Result;
    Payload += Part;
    Length -= Part;
  } while (Length > 0);
  return S_OK;
}

// Asks with a zero timeout, so it does not wait for a state change to complete. On failure Running
// keeps its old value, and the caller must choose what that means.
HRESULT EncmuxFilter::isRunning(bool &Running) {
  FILTER_STATE State = State_Stopped;
  HRESULT Result = GetState(0, &State);
  if (FAILED(Result))
    return Result;
  Running = State == State_Running;
  return S_OK;
}

// Sets both inputs straight to stopped, without the hand-over from sound to video that StopEncode
// relies on. It fits when no run is left to finish in order.
void EncmuxFilter::stopInputs() {
  Video->Stop = PIN_STOPPED;
  Audio->Stop = PIN_STOPPED;
}

// Window and message are copied together under the lock, so a concurrent SetNotifyWindow cannot
// mix old and new. Posting happens after the lock is released and does not wait for the receiver.
// With no window set, the notice is dropped.
void EncmuxFilter::notify(WPARAM Code, LPARAM Value) {
  HWND Window;
  UINT Message;
  {
    CAutoLock Hold(&FilterLock);
    Window = NotifyWindow;
    Message = NotifyMessage;
  }
  if (Window)
    PostMessage(Window, Message, Code, Value);
}

} // namespace encmux

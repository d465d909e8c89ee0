// The graph as one object: its interfaces, its clock, and running, pausing
// and stopping every filter in order, downstream first.
#include "platform/dshow/graph/filter_graph.h"

#include "platform/dshow/graph/system_clock.h"

#include <algorithm>
#include <new>

namespace tavisk::dshow {

namespace {

// The stream starts this long after Run, so every filter has its start time
// before the first sample is due (clock units, 100 ns).
constexpr REFERENCE_TIME RunLatency = 10 * MILLISECONDS;

// Looks one connection downstream: true when one of Filter's outputs is connected to a pin of a
// filter in Targets.
bool feedsAny(IBaseFilter *Filter, const std::vector<IBaseFilter *> &Targets) {
  IEnumPins *Enum = nullptr;
  if (FAILED(Filter->EnumPins(&Enum)))
    return false;
  bool Found = false;
  IPin *Pin = nullptr;
  while (!Found && Enum->Next(1, &Pin, nullptr) == S_OK) {
    PIN_DIRECTION D;
    IPin *Peer = nullptr;
    if (SUCCEEDED(Pin->QueryDirection(&D)) && D == PINDIR_OUTPUT && Pin->ConnectedTo(&Peer) == S_OK && Peer) {
      PIN_INFO Info{};
      if (SUCCEEDED(Peer->QueryPinInfo(&Info)) && Info.pFilter) {
        Found = std::find(Targets.begin(), Targets.end(), Info.pFilter) != Targets.end();
        Info.pFilter->Release();
      }
      Peer->Release();
    }
    Pin->Release();
  }
  Enum->Release();
  return Found;
}

} // namespace

// The event is manual-reset and starts unsignalled. A constructor cannot return an error, so
// failure goes to Result, which the creator must check before using the object.
FilterGraph::FilterGraph(LPUNKNOWN Outer, HRESULT *Result)
    : CUnknown("Filter graph", Outer, Result), m_EventHandle(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {
  if (!m_EventHandle && Result)
    *Result = E_OUTOFMEMORY;
}

FilterGraph::~FilterGraph() {
  // Stop comes first so that streaming has ended before filters go. RemoveFilter then shortens the
  // list by one each time, which ends the loop, and takes the clock from the filter before the
  // graph gives up its own reference.
  Stop();
  while (!m_Filters.empty())
    RemoveFilter(m_Filters.back().Filter);
  if (m_pClock)
    m_pClock->Release();
  if (m_EventHandle)
    CloseHandle(m_EventHandle);
}

CUnknown *FilterGraph::CreateInstance(LPUNKNOWN Outer, HRESULT *Result) {
  return new (std::nothrow) FilterGraph(Outer, Result);
}

STDMETHODIMP FilterGraph::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  // IFilterGraph2 derives from the other two, so one pointer serves all three; IMediaEventEx and
  // IMediaFilter below cover their bases the same way. The casts matter: they pick the right
  // vtable pointer inside an object with many interfaces.
  if (Iid == IID_IFilterGraph || Iid == IID_IGraphBuilder || Iid == IID_IFilterGraph2)
    return GetInterface(static_cast<IFilterGraph2 *>(this), Object);
  if (Iid == IID_IMediaControl)
    return GetInterface(static_cast<IMediaControl *>(this), Object);
  if (Iid == IID_IMediaEvent || Iid == IID_IMediaEventEx)
    return GetInterface(static_cast<IMediaEventEx *>(this), Object);
  if (Iid == IID_IMediaEventSink)
    return GetInterface(static_cast<IMediaEventSink *>(this), Object);
  if (Iid == IID_IMediaFilter || Iid == IID_IPersist)
    return GetInterface(static_cast<IMediaFilter *>(this), Object);
  if (Iid == IID_IMediaSeeking)
    return GetInterface(static_cast<IMediaSeeking *>(this), Object);
  if (Iid == IID_IMediaPosition)
    return GetInterface(static_cast<IMediaPosition *>(this), Object);
  if (Iid == IID_IBasicAudio)
    return GetInterface(static_cast<IBasicAudio *>(this), Object);
  if (Iid == IID_IVideoWindow)
    return GetInterface(static_cast<IVideoWindow *>(this), Object);
  if (Iid == IID_IAMGraphStreams)
    return GetInterface(static_cast<IAMGraphStreams *>(this), Object);
  return CUnknown::NonDelegatingQueryInterface(Iid, Object);
}

STDMETHODIMP FilterGraph::GetClassID(CLSID *Clsid) {
  if (!Clsid)
    return E_POINTER;
  *Clsid = CLSID_FilterGraph;
  return S_OK;
}

// Orders filters so that consumers come before what feeds them. For a source, decoder and renderer
// added in that order, the renderer is taken first because it feeds nothing, then the decoder,
// whose target is no longer in Left, then the source. The pointers are borrowed from m_Filters, so
// the caller must hold m_GraphLock.
std::vector<IBaseFilter *> FilterGraph::downstreamFirst() {
  std::vector<IBaseFilter *> Left, Ordered;
  for (const Entry &E : m_Filters)
    Left.push_back(E.Filter);
  // A filter goes once nothing it feeds is left; a cycle (which Connect
  // refuses) would end the loop with the rest in any order.
  while (!Left.empty()) {
    auto It = std::find_if(Left.begin(), Left.end(), [&](IBaseFilter *F) { return !feedsAny(F, Left); });
    if (It == Left.end())
      It = Left.begin();
    Ordered.push_back(*It);
    Left.erase(It);
  }
  return Ordered;
}

// Finds the filters where streams end: those with a connected input that either have no output pin
// or are flagged as renderers. An unconnected renderer is left out, since no data can reach it.
// Pause takes m_RenderersLeft from this count.
std::vector<IBaseFilter *> FilterGraph::renderers() {
  std::vector<IBaseFilter *> Found;
  for (const Entry &E : m_Filters) {
    IEnumPins *Enum = nullptr;
    if (FAILED(E.Filter->EnumPins(&Enum)))
      continue;
    bool HasOutput = false, HasConnectedInput = false;
    IPin *Pin = nullptr;
    while (Enum->Next(1, &Pin, nullptr) == S_OK) {
      PIN_DIRECTION D;
      Pin->QueryDirection(&D);
      IPin *Peer = nullptr;
      if (D == PINDIR_OUTPUT)
        HasOutput = true;
      else if (Pin->ConnectedTo(&Peer) == S_OK && Peer) {
        HasConnectedInput = true;
        Peer->Release();
      }
      Pin->Release();
    }
    Enum->Release();
    IAMFilterMiscFlags *Flags = nullptr;
    bool Says = false;
    if (SUCCEEDED(E.Filter->QueryInterface(IID_IAMFilterMiscFlags, reinterpret_cast<void **>(&Flags)))) {
      Says = (Flags->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER) != 0;
      Flags->Release();
    }
    if (HasConnectedInput && (!HasOutput || Says))
      Found.push_back(E.Filter);
  }
  return Found;
}

HRESULT FilterGraph::ensureClock() {
  // m_ClockChosen stays set after SetSyncSource(nullptr), so a caller who wants no clock is not
  // given the default one at the next Pause.
  if (m_ClockChosen || m_pClock)
    return S_OK;
  return SetDefaultSyncSource();
}

STDMETHODIMP FilterGraph::SetDefaultSyncSource() {
  CAutoLock Guard(&m_GraphLock);
  IReferenceClock *Clock = nullptr;
  // A filter that brings its own clock (an audio renderer) drives the graph.
  for (const Entry &E : m_Filters)
    if (SUCCEEDED(E.Filter->QueryInterface(IID_IReferenceClock, reinterpret_cast<void **>(&Clock))))
      break;
  if (!Clock) {
    HRESULT Result = S_OK;
    CUnknown *Made = SystemClock::CreateInstance(nullptr, &Result);
    if (!Made)
      return E_OUTOFMEMORY;
    // A new CUnknown starts with a count of 0. This reference keeps it alive through the query;
    // releasing it then leaves only Clock's, or destroys the object when the query failed.
    Made->NonDelegatingAddRef();
    Result = Made->NonDelegatingQueryInterface(IID_IReferenceClock, reinterpret_cast<void **>(&Clock));
    Made->NonDelegatingRelease();
    if (FAILED(Result))
      return Result;
  }
  HRESULT Result = SetSyncSource(Clock);
  Clock->Release();
  return Result;
}

STDMETHODIMP FilterGraph::SetSyncSource(IReferenceClock *Clock) {
  CAutoLock Guard(&m_GraphLock);
  if (m_State == State_Running)
    return VFW_E_NOT_STOPPED;
  for (const Entry &E : m_Filters) {
    HRESULT Result = E.Filter->SetSyncSource(Clock);
    if (FAILED(Result))
      return Result;
  }
  // The new clock is referenced before the old one is released, because they may be the same
  // object.
  if (Clock)
    Clock->AddRef();
  if (m_pClock)
    m_pClock->Release();
  m_pClock = Clock;
  m_ClockChosen = true;
  queueEvent({Clock ? EC_CLOCK_CHANGED : EC_CLOCK_UNSET, 0, 0});
  return S_OK;
}

STDMETHODIMP FilterGraph::GetSyncSource(IReferenceClock **Clock) {
  if (!Clock)
    return E_POINTER;
  CAutoLock Guard(&m_GraphLock);
  *Clock = m_pClock;
  if (m_pClock)
    m_pClock->AddRef();
  return S_OK;
}

// Downstream filters go first, so they can accept data by the time the filters feeding them start
// to send it. The first failure ends the walk; filters already paused stay so until Stop.
HRESULT FilterGraph::pauseFilters() {
  for (IBaseFilter *F : downstreamFirst()) {
    HRESULT Result = F->Pause();
    if (FAILED(Result))
      return Result;
  }
  return S_OK;
}

STDMETHODIMP FilterGraph::Pause() {
  CAutoLock Guard(&m_GraphLock);
  if (m_State == State_Paused)
    return S_OK;
  if (m_State == State_Stopped) {
    HRESULT Result = ensureClock();
    if (FAILED(Result))
      return Result;
    // Stop keeps the position: the stream goes on from where it stopped.
    if (m_bResumePosition) {
      // Cleared so that the seek is done once per stop. The references that seekingRenderers hands
      // over are released in the loop.
      m_bResumePosition = false;
      LONGLONG Position = m_StoppedPosition;
      for (IMediaSeeking *Seeking : seekingRenderers()) {
        Seeking->SetPositions(&Position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        Seeking->Release();
      }
    }
    m_PausedAt = 0;
    // The count is set before the filters pause, so nothing that happens to it during cueing is
    // overwritten. The lock ends with this block and is not held across pauseFilters.
    std::lock_guard<std::mutex> Lock(m_EventLock);
    m_RenderersLeft = int(renderers().size());
  } else if (m_pClock) {
    REFERENCE_TIME Now = 0;
    m_pClock->GetTime(&Now);
    // Stream time reached so far: with m_tStart at 50,000,000 and the clock at 70,000,000 it is
    // 20,000,000, or 2 seconds. Before the start time is reached the difference is negative and 0
    // is kept.
    m_PausedAt = std::max<REFERENCE_TIME>(0, Now - m_tStart);
  }
  HRESULT Result = pauseFilters();
  // Set even after a failure, since Stop returns at once in the stopped state and would leave the
  // filters that did pause active.
  m_State = State_Paused;
  return Result;
}

STDMETHODIMP FilterGraph::Run(REFERENCE_TIME Start) {
  CAutoLock Guard(&m_GraphLock);
  if (m_State == State_Running)
    return S_OK;
  if (m_State == State_Stopped) {
    HRESULT Result = Pause();
    if (FAILED(Result))
      return Result;
  }
  // Zero asks for a start as soon as possible. With the clock at 100,000,000 and m_PausedAt at
  // 20,000,000, Start is 80,000,000 plus RunLatency, so stream time 20,000,000 comes exactly
  // RunLatency from now. Without a clock, Start stays 0.
  if (Start == 0 && m_pClock) {
    REFERENCE_TIME Now = 0;
    m_pClock->GetTime(&Now);
    // Paused at stream time t, the stream goes on from t.
    Start = Now + RunLatency - m_PausedAt;
  }
  m_tStart = Start;
  HRESULT Result = S_OK;
  // Unlike in pauseFilters, a failure does not end the walk: the remaining filters still run, and
  // the first error is returned.
  for (IBaseFilter *F : downstreamFirst()) {
    HRESULT Each = F->Run(Start);
    if (FAILED(Each) && SUCCEEDED(Result))
      Result = Each;
  }
  m_State = State_Running;
  return Result;
}

STDMETHODIMP FilterGraph::Run() { return Run(REFERENCE_TIME(0)); }

STDMETHODIMP FilterGraph::Stop() {
  CAutoLock Guard(&m_GraphLock);
  if (m_State == State_Stopped)
    return S_OK;
  HRESULT Result = S_OK;
  // The walk goes on after an error, and the first error is returned. The graph lock is held while
  // streaming threads end, so a streaming thread that waited for m_GraphLock would deadlock here.
  for (IBaseFilter *F : downstreamFirst()) {
    HRESULT Each = F->Stop();
    if (FAILED(Each) && SUCCEEDED(Result))
      Result = Each;
  }
  // Read once every streaming thread has been joined: a sample that was
  // being rendered when Stop came is counted, so the position names the last
  // picture shown and the next run resumes there.
  LONGLONG Position = 0;
  // m_bResumePosition makes the next Pause from the stopped state seek to this position. Without
  // S_OK nothing is stored.
  if (GetCurrentPosition(&Position) == S_OK) {
    m_StoppedPosition = Position;
    m_bResumePosition = true;
  }
  m_State = State_Stopped;
  m_PausedAt = 0;
  return Result;
}

STDMETHODIMP FilterGraph::GetState(DWORD Timeout, FILTER_STATE *State) {
  if (!State)
    return E_POINTER;
  // The filters are referenced under the lock and waited on outside it, so other calls can go on
  // during a long wait and a filter removed meanwhile is not destroyed.
  std::vector<IBaseFilter *> Filters;
  FILTER_STATE Now;
  {
    CAutoLock Guard(&m_GraphLock);
    Now = m_State;
    for (const Entry &E : m_Filters) {
      E.Filter->AddRef();
      Filters.push_back(E.Filter);
    }
  }
  *State = Now;
  // One deadline for all: each filter waits (on its own event) for what is
  // left of it.
  ULONGLONG Deadline = Timeout == INFINITE ? 0 : GetTickCount64() + Timeout;
  bool Intermediate = false, CantCue = false;
  HRESULT Failure = S_OK;
  for (IBaseFilter *F : Filters) {
    DWORD Left = INFINITE;
    // With a Timeout of 500 ms, a first filter that takes 300 leaves 200 for the next. Past the
    // deadline Left is 0: the remaining filters are still asked, but with no time to wait.
    if (Timeout != INFINITE) {
      ULONGLONG Tick = GetTickCount64();
      Left = Tick >= Deadline ? 0 : DWORD(Deadline - Tick);
    }
    FILTER_STATE Each;
    HRESULT Result = Now == State_Stopped ? S_OK : F->GetState(Left, &Each);
    if (Result == VFW_S_STATE_INTERMEDIATE)
      Intermediate = true;
    else if (Result == VFW_S_CANT_CUE)
      CantCue = true;
    else if (FAILED(Result) && SUCCEEDED(Failure))
      Failure = Result;
    F->Release();
  }
  // An error outweighs a filter that cannot cue, which outweighs one still changing state.
  if (FAILED(Failure))
    return Failure;
  if (CantCue)
    return VFW_S_CANT_CUE;
  return Intermediate ? VFW_S_STATE_INTERMEDIATE : S_OK;
}

STDMETHODIMP FilterGraph::GetState(LONG Timeout, OAFilterState *State) {
  if (!State)
    return E_POINTER;
  FILTER_STATE Now;
  // A negative timeout waits without limit. Now is filled even when this call fails, as the other
  // overload stores the state before it waits.
  HRESULT Result = GetState(DWORD(Timeout < 0 ? INFINITE : DWORD(Timeout)), &Now);
  *State = Now;
  return Result;
}

// Cues the graph and stops it again, so renderers get the chance to show the picture at the
// current position. The wait has no limit, and its result does not keep Stop from being called.
STDMETHODIMP FilterGraph::StopWhenReady() {
  HRESULT Result = Pause();
  if (FAILED(Result))
    return Result;
  FILTER_STATE State;
  GetState(DWORD(INFINITE), &State);
  return Stop();
}

STDMETHODIMP FilterGraph::RenderFile(BSTR File) { return RenderFile(static_cast<LPCOLESTR>(File), nullptr); }

STDMETHODIMP FilterGraph::AddSourceFilter(BSTR File, IDispatch **Filter) {
  if (Filter)
    *Filter = nullptr;
  return E_NOTIMPL;
}

// --- IAMGraphStreams ---------------------------------------------------------------

namespace {

// Walks up depth first from an input pin: the connected output pin, then its filter, then that
// filter's inputs with whatever lies above them. It stops at the first hit, whose reference goes
// to the caller. Flags choose which of these are asked, not how far the walk goes; Input itself is
// not asked.
HRESULT searchUpstream(IPin *Input, REFIID Iid, void **Object, DWORD Flags, int Depth) {
  // Bounds the recursion, which a loop of connections would otherwise keep going.
  if (Depth > 32)
    return E_NOINTERFACE;
  IPin *Peer = nullptr;
  if (Input->ConnectedTo(&Peer) != S_OK || !Peer)
    return E_NOINTERFACE;
  HRESULT Result = E_NOINTERFACE;
  if (Flags & AM_INTF_SEARCH_OUTPUT_PIN)
    Result = Peer->QueryInterface(Iid, Object);
  PIN_INFO Info{};
  if (FAILED(Result) && SUCCEEDED(Peer->QueryPinInfo(&Info)) && Info.pFilter) {
    if (Flags & AM_INTF_SEARCH_FILTER)
      Result = Info.pFilter->QueryInterface(Iid, Object);
    IEnumPins *Enum = nullptr;
    if (FAILED(Result) && SUCCEEDED(Info.pFilter->EnumPins(&Enum))) {
      IPin *Pin = nullptr;
      while (FAILED(Result) && Enum->Next(1, &Pin, nullptr) == S_OK) {
        PIN_DIRECTION D;
        if (SUCCEEDED(Pin->QueryDirection(&D)) && D == PINDIR_INPUT) {
          if (Flags & AM_INTF_SEARCH_INPUT_PIN)
            Result = Pin->QueryInterface(Iid, Object);
          if (FAILED(Result))
            Result = searchUpstream(Pin, Iid, Object, Flags, Depth + 1);
        }
        Pin->Release();
      }
      Enum->Release();
    }
    Info.pFilter->Release();
  }
  Peer->Release();
  return Result;
}

} // namespace

STDMETHODIMP FilterGraph::FindUpstreamInterface(IPin *Pin, REFIID Iid, void **Object, DWORD Flags) {
  if (!Pin || !Object)
    return E_POINTER;
  *Object = nullptr;
  if (Flags == 0)
    Flags = AM_INTF_SEARCH_INPUT_PIN | AM_INTF_SEARCH_OUTPUT_PIN | AM_INTF_SEARCH_FILTER;
  PIN_DIRECTION D;
  if (FAILED(Pin->QueryDirection(&D)))
    return E_INVALIDARG;
  if (D == PINDIR_INPUT)
    return searchUpstream(Pin, Iid, Object, Flags, 0);
  // From an output pin: the pin itself, its filter, and on up.
  HRESULT Result = (Flags & AM_INTF_SEARCH_OUTPUT_PIN) ? Pin->QueryInterface(Iid, Object) : E_NOINTERFACE;
  PIN_INFO Info{};
  // On a hit the later tests are skipped, so Info holds no reference that this early return would
  // leak.
  if (SUCCEEDED(Result) || FAILED(Pin->QueryPinInfo(&Info)) || !Info.pFilter)
    return Result;
  if (Flags & AM_INTF_SEARCH_FILTER)
    Result = Info.pFilter->QueryInterface(Iid, Object);
  IEnumPins *Enum = nullptr;
  if (FAILED(Result) && SUCCEEDED(Info.pFilter->EnumPins(&Enum))) {
    IPin *Each = nullptr;
    while (FAILED(Result) && Enum->Next(1, &Each, nullptr) == S_OK) {
      PIN_DIRECTION ED;
      if (SUCCEEDED(Each->QueryDirection(&ED)) && ED == PINDIR_INPUT)
        Result = searchUpstream(Each, Iid, Object, Flags, 0);
      Each->Release();
    }
    Enum->Release();
  }
  Info.pFilter->Release();
  return Result;
}

// Stored and answered; the graph keeps one clock either way.
STDMETHODIMP FilterGraph::SyncUsingStreamOffset(BOOL UseStreamOffset) {
  CAutoLock Guard(&m_GraphLock);
  BOOL Was = m_SyncUsingStreamOffset;
  m_SyncUsingStreamOffset = UseStreamOffset;
  return Was ? S_OK : S_FALSE;
}

STDMETHODIMP FilterGraph::SetMaxGraphLatency(REFERENCE_TIME MaxLatency) {
  CAutoLock Guard(&m_GraphLock);
  // The latency is accepted only while SyncUsingStreamOffset is switched on; otherwise the stored
  // value stays as it was.
  if (!m_SyncUsingStreamOffset)
    return E_FAIL;
  m_MaxLatency = MaxLatency;
  return S_OK;
}

// --- IBasicAudio ---------------------------------------------------------------------

#define TAVISK_FORWARD_AUDIO(Call)                                                                         \
  CAutoLock Guard(&m_GraphLock);                                                                           \
  for (const Entry &E : m_Filters) {                                                                       \
    IBasicAudio *Audio = nullptr;                                                                          \
    if (SUCCEEDED(E.Filter->QueryInterface(IID_IBasicAudio, reinterpret_cast<void **>(&Audio)))) {         \
      HRESULT Result = Audio->Call;                                                                        \
      Audio->Release();                                                                                    \
      return Result;                                                                                       \
    }                                                                                                      \
  }                                                                                                        \
  return E_NOTIMPL;

// The four audio calls go to the first filter, in the order added, that has IBasicAudio, and
// return its result. Later ones are not touched; with none, the answer is E_NOTIMPL.
STDMETHODIMP FilterGraph::put_Volume(LONG Volume) { TAVISK_FORWARD_AUDIO(put_Volume(Volume)) }
STDMETHODIMP FilterGraph::get_Volume(LONG *Volume) { TAVISK_FORWARD_AUDIO(get_Volume(Volume)) }
STDMETHODIMP FilterGraph::put_Balance(LONG Balance) { TAVISK_FORWARD_AUDIO(put_Balance(Balance)) }
STDMETHODIMP FilterGraph::get_Balance(LONG *Balance) { TAVISK_FORWARD_AUDIO(get_Balance(Balance)) }

} // namespace tavisk::dshow

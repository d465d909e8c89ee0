/*
 * Hands samples from one input pin to a derived renderer's DoRenderSample when they fall due. The
 * pin forwards its calls to the filter, and Receive keeps the upstream thread in WaitForRenderTime
 * until the sample is due, the filter stops or a flush begins. Stop, Pause and Run take
 * m_InterfaceLock first and m_RendererLock inside it, then set m_evWake so that a blocked thread
 * reads the state again. The position object learns the time of each timed sample that gets past
 * the wait. The video renderer adds the dropping of late pictures, the quality figures and the
 * kept frame.
 */
#include "platform/dshow/base/renderer.h"

#include "platform/kernel/internal/paths.h"

#include <algorithm>
#include <new>

// --- CRendererInputPin -------------------------------------------------------------

CRendererInputPin::CRendererInputPin(CBaseRenderer *Renderer, HRESULT *Result, LPCOLESTR Name)
    : CBaseInputPin("Renderer pin", Renderer, Renderer->Lock(), Result, Name), m_pRenderer(Renderer) {}

// Any answer of the base pin but S_OK, S_FALSE included, ends the call here, so the renderer sees
// only samples the base pin let through.
STDMETHODIMP CRendererInputPin::Receive(IMediaSample *Sample) {
  HRESULT Result = CBaseInputPin::Receive(Sample);
  if (Result != S_OK)
    return Result;
  return m_pRenderer->Receive(Sample);
}

STDMETHODIMP CRendererInputPin::EndOfStream() {
  HRESULT Result = CheckStreaming();
  if (Result != S_OK)
    return Result;
  return m_pRenderer->EndOfStream();
}

// The base pin hears of the flush first, then the renderer wakes a blocked Receive. EndFlush goes
// the other way round, so the renderer's flags are clear before the pin ends its flush.
STDMETHODIMP CRendererInputPin::BeginFlush() {
  CBaseInputPin::BeginFlush();
  return m_pRenderer->BeginFlush();
}

STDMETHODIMP CRendererInputPin::EndFlush() {
  m_pRenderer->EndFlush();
  return CBaseInputPin::EndFlush();
}

STDMETHODIMP CRendererInputPin::NewSegment(REFERENCE_TIME Start, REFERENCE_TIME Stop, double Rate) {
  return CBaseInputPin::NewSegment(Start, Stop, Rate);
}

HRESULT CRendererInputPin::CheckMediaType(const CMediaType *Type) { return m_pRenderer->CheckMediaType(Type); }

// The renderer is asked first: if it refuses the type, the base pin is not told of it.
HRESULT CRendererInputPin::SetMediaType(const CMediaType *Type) {
  HRESULT Result = m_pRenderer->SetMediaType(Type);
  return FAILED(Result) ? Result : CBaseInputPin::SetMediaType(Type);
}

HRESULT CRendererInputPin::CompleteConnect(IPin *Receive) { return m_pRenderer->CompleteConnect(Receive); }

HRESULT CRendererInputPin::BreakConnect() {
  m_pRenderer->BreakConnect();
  return CBaseInputPin::BreakConnect();
}

HRESULT CRendererInputPin::Active() {
  HRESULT Result = m_pRenderer->Active();
  return FAILED(Result) ? Result : CBaseInputPin::Active();
}

HRESULT CRendererInputPin::Inactive() {
  m_pRenderer->Inactive();
  return CBaseInputPin::Inactive();
}

// --- CBaseRenderer -------------------------------------------------------------------

CBaseRenderer::CBaseRenderer(REFCLSID Clsid, LPCSTR Name, LPUNKNOWN Outer, HRESULT *Result)
    : CBaseFilter(Name, Outer, &m_InterfaceLock, Clsid, Result), m_evReady(CreateEvent(nullptr, TRUE, FALSE, nullptr)),
      m_evWake(CreateEvent(nullptr, TRUE, FALSE, nullptr)), m_evAdvise(CreateEvent(nullptr, FALSE, FALSE, nullptr)) {
  if ((!m_evReady || !m_evWake || !m_evAdvise) && Result)
    *Result = E_OUTOFMEMORY;
  // The position object exists from the start, so every rendered sample
  // registers its time with it.
  HRESULT Made = S_OK;
  // During construction this call reaches CBaseRenderer's own GetPin even if a derived class
  // overrides it, and it makes the input pin the position object needs.
  if (CBasePin *Pin = GetPin(0))
    m_pPosition = new (std::nothrow) CRendererPosPassThru("Renderer position", GetOwner(), &Made, Pin);
  // The filter holds the position object by its own count. A plain AddRef would go to the owner
  // passed as outer, and the filter would keep itself alive.
  if (m_pPosition)
    m_pPosition->NonDelegatingAddRef();
  else if (Result)
    *Result = E_OUTOFMEMORY;
}

CBaseRenderer::~CBaseRenderer() {
  // Stop uses the pin and the events, so it runs before they go. The derived part is already
  // destroyed here, so an Inactive override is not reached from this call; a derived renderer that
  // depends on its own must be stopped earlier.
  Stop();
  if (m_pPosition)
    m_pPosition->NonDelegatingRelease();
  delete m_pInputPin;
  for (HANDLE H : {m_evReady, m_evWake, m_evAdvise})
    if (H)
      CloseHandle(H);
}

// Makes the pin on first use and returns the same one afterwards, without adding a reference; the
// filter deletes it. Null means another index than 0, or no memory.
CBasePin *CBaseRenderer::GetPin(int Index) {
  CAutoLock Guard(&m_InterfaceLock);
  if (Index != 0)
    return nullptr;
  if (!m_pInputPin) {
    HRESULT Result = S_OK;
    m_pInputPin = new (std::nothrow) CRendererInputPin(this, &Result, "In");
  }
  return m_pInputPin;
}

STDMETHODIMP CBaseRenderer::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  if (Iid == IID_IMediaSeeking || Iid == IID_IMediaPosition) {
    if (!m_pPosition)
      return E_OUTOFMEMORY;
    // The non-delegating call is needed: the object's plain QueryInterface goes to its owner and
    // would come back here.
    return m_pPosition->NonDelegatingQueryInterface(Iid, Object);
  }
  if (Iid == IID_ITaviskRenderProbe)
    return GetInterface(static_cast<ITaviskRenderProbe *>(this), Object);
  return CBaseFilter::NonDelegatingQueryInterface(Iid, Object);
}

// The event stays set until WaitForRenderTime resets it, so a wake that comes before the wait is
// not lost. The callers here hold m_RendererLock.
void CBaseRenderer::WakeStreaming() { SetEvent(m_evWake); }

void CBaseRenderer::SetReady() { SetEvent(m_evReady); }

STDMETHODIMP CBaseRenderer::Stop() {
  CAutoLock Guard(&m_InterfaceLock);
  bool WasActive = false;
  {
    // The state changes first, so a Receive blocked in a wait lets go
    // before the pin decommits and upstream joins its thread.
    std::lock_guard<std::mutex> Lock(m_RendererLock);
    // Read before the state is overwritten, so a second Stop, such as the destructor's, finds the
    // filter stopped and leaves the pin alone.
    WasActive = m_State != State_Stopped;
    m_State = State_Stopped;
    m_bEOS = false;
    m_bEOSDelivered = false;
    ResetEvent(m_evReady);
    WakeStreaming();
  }
  // m_RendererLock is free again by now. A Receive that was woken needs it to leave its wait and
  // count its sample as dropped, and the pin could not finish stopping while that thread hung.
  if (WasActive && m_pInputPin && m_pInputPin->IsConnected())
    return m_pInputPin->Inactive();
  return S_OK;
}

STDMETHODIMP CBaseRenderer::Pause() {
  CAutoLock Guard(&m_InterfaceLock);
  bool FromStop = m_State == State_Stopped;
  // Only a start from stopped clears the counts and flags; a pause while running keeps them, and
  // any sample held. It is done before the base class's Pause, after which samples may already
  // arrive.
  if (FromStop) {
    std::lock_guard<std::mutex> Lock(m_RendererLock);
    m_cRendered = m_cDropped = m_cLate = 0;
    m_TotalLate = 0;
    m_bEOS = m_bEOSDelivered = m_bHaveSample = m_bFlushing = false;
    m_bFirstOfSegment = true;
    ResetEvent(m_evReady);
  }
  HRESULT Result = CBaseFilter::Pause();
  if (FAILED(Result))
    return Result;
  std::lock_guard<std::mutex> Lock(m_RendererLock);
  // Nothing to wait for without an upstream filter, or with a sample held.
  if (!m_pInputPin || !m_pInputPin->IsConnected() || m_bHaveSample || m_bEOS)
    SetReady();
  // A thread waiting for the clock wakes, finds the filter paused and holds its sample until the
  // next change.
  WakeStreaming();
  return S_OK;
}

STDMETHODIMP CBaseRenderer::Run(REFERENCE_TIME Start) {
  {
    CAutoLock Guard(&m_InterfaceLock);
    HRESULT Result = CBaseFilter::Run(Start);
    if (FAILED(Result))
      return Result;
    // The state is already running here. Whichever thread gets this lock first, the streaming
    // thread either reads the new state or finds the event set after its own reset.
    std::lock_guard<std::mutex> Lock(m_RendererLock);
    WakeStreaming();
  }
  // An end of stream that arrived while paused is reported now, with both locks released.
  SendEndOfStreamIfDue();
  return S_OK;
}

STDMETHODIMP CBaseRenderer::GetState(DWORD Timeout, FILTER_STATE *State) {
  if (!State)
    return E_POINTER;
  FILTER_STATE Now;
  {
    // The lock covers only the read. Held through the wait below, it would block Stop, Pause and
    // Run for up to Timeout.
    CAutoLock Guard(&m_InterfaceLock);
    Now = m_State;
  }
  *State = Now;
  if (Now != State_Paused)
    return S_OK;
  // No polling: the wait ends when a sample or the end arrives.
  if (WaitForSingleObject(m_evReady, Timeout) != WAIT_OBJECT_0)
    return VFW_S_STATE_INTERMEDIATE;
  return S_OK;
}

// Each turn of the loop reads the state afresh under the lock, then waits without it. A stop or
// flush is tested first, so it wins over a sample that is due.
HRESULT CBaseRenderer::WaitForRenderTime(IMediaSample *Sample) {
  REFERENCE_TIME Start = 0, End = 0;
  bool Timed = SUCCEEDED(Sample->GetTime(&Start, &End));
  // With a start of 20,000,000 and 5,000,000 ahead, the sample is let go at 15,000,000. A start of
  // 3,000,000 would give -2,000,000 and becomes 0, the moment the stream starts.
  if (Timed)
    Start = std::max<REFERENCE_TIME>(0, Start - RenderAhead(Sample));
  m_LastLate = 0;
  for (;;) {
    IReferenceClock *Clock = nullptr;
    REFERENCE_TIME Base = 0;
    {
      std::lock_guard<std::mutex> Lock(m_RendererLock);
      if (m_State == State_Stopped || m_bFlushing)
        return S_FALSE;
      // Running without a clock, nothing waits: the common fast path.
      if (m_State == State_Running && (!m_pClock || !Timed))
        return S_OK;
      // Reset under the lock that state changes take before they set it,
      // so no change between here and the wait is missed.
      ResetEvent(m_evWake);
      // The wait runs outside the lock, so the clock gets a reference of its own that each way out
      // below releases.
      if (m_State == State_Running) {
        Clock = m_pClock;
        Clock->AddRef();
        Base = m_tStart;
      }
    }
    if (!Clock) {
      // Paused: hold the sample until the state changes.
      WaitForSingleObject(m_evWake, INFINITE);
      continue;
    }
    const ClockWait Waited = WaitForClock(Sample, Clock, Base, Start);
    // m_LastLate stays 0 and no quality message goes out, so the sample counts as on time.
    if (Waited == ClockWait::NoAdvise) {
      Clock->Release();
      return S_OK;
    }
    REFERENCE_TIME Now = 0;
    // The end of the wait alone proves nothing; the clock decides. With Base 50,000,000 and Start
    // 10,000,000, a reading of 59,999,000 loops again, and 60,020,000 lets the sample go 20,000
    // units (2 ms) late.
    if (Waited == ClockWait::Over && SUCCEEDED(Clock->GetTime(&Now)) && Now >= Base + Start) {
      m_LastLate = Now - (Base + Start);
      SendQuality(m_LastLate, Start);
      Clock->Release();
      return S_OK;
    }
    Clock->Release();
  }
}

CBaseRenderer::ClockWait CBaseRenderer::WaitForClock(IMediaSample *, IReferenceClock *Clock, REFERENCE_TIME Base,
                                                    REFERENCE_TIME Due) {
  // An advise the clock fired just before an earlier Unadvise may have
  // left the event set: clear it, and trust only the clock's time.
  ResetEvent(m_evAdvise);
  DWORD_PTR Cookie = 0;
  if (FAILED(Clock->AdviseTime(Base, Due, m_evAdvise, &Cookie)))
    return ClockWait::NoAdvise;
  HANDLE Both[2] = {m_evAdvise, m_evWake};
  // If both events are set, the lower index wins and the answer is Over. That loses no state
  // change: the caller loops and reads the state, or Receive checks it again before rendering.
  if (WaitForMultipleObjects(2, Both, FALSE, INFINITE) == WAIT_OBJECT_0)
    return ClockWait::Over;
  // The advise is still pending here and must be withdrawn; one that has fired is spent.
  Clock->Unadvise(Cookie);
  return ClockWait::Changed;
}

void CBaseRenderer::SendQuality(REFERENCE_TIME Late, REFERENCE_TIME TimeStamp) {
  m_TotalLate += Late;
  IPin *Peer = m_pInputPin ? m_pInputPin->GetConnected() : nullptr;
  if (!Peer)
    return;
  IQualityControl *Upstream = nullptr;
  if (FAILED(Peer->QueryInterface(IID_IQualityControl, reinterpret_cast<void **>(&Upstream))))
    return;
  // The proportion falls by one for each millisecond late: 250,000 units are 25 ms and give 975.
  // From 999 ms on it stays at 1, so it does not reach 0. A sample exactly on time is sent as
  // Flood with 1000.
  Quality Q{Late > 0 ? Famine : Flood, Late > 0 ? 1000 - LONG(std::min<REFERENCE_TIME>(Late / 10000, 999)) : 1000,
            Late, TimeStamp};
  Upstream->Notify(static_cast<IBaseFilter *>(this), Q);
  Upstream->Release();
}

// Takes m_RendererLock before the wait, again after it and once more after the rendering, but
// holds it through neither the wait nor the drawing, so state changes and the probe can get in.
HRESULT CBaseRenderer::Receive(IMediaSample *Sample) {
  {
    std::lock_guard<std::mutex> Lock(m_RendererLock);
    // After the end of the stream, samples are refused until a flush or a stop clears the flag.
    if (m_bEOS)
      return VFW_E_SAMPLE_REJECTED_EOS;
    if (m_bFlushing)
      return S_FALSE;
    m_bHaveSample = true;
    // OnReceiveFirstSample runs with m_RendererLock held. The mutex is not recursive, so an
    // override must not call anything that takes it, such as GetRenderedCount.
    if (m_State == State_Paused) {
      OnReceiveFirstSample(Sample);
      SetReady();
    }
  }
  HRESULT Wait = WaitForRenderTime(Sample);
  bool FirstOfSegment = false;
  if (Wait == S_OK) {
    // A flush may have begun since the wait let the sample go: it is
    // dropped then, else marked so the flush waits until it is rendered.
    std::lock_guard<std::mutex> Lock(m_RendererLock);
    if (m_bFlushing || m_State == State_Stopped) {
      Wait = S_FALSE;
    } else {
      m_bRendering = true;
      FirstOfSegment = m_bFirstOfSegment;
      m_bFirstOfSegment = false;
    }
  }
  if (Wait != S_OK) {
    std::lock_guard<std::mutex> Lock(m_RendererLock);
    m_bHaveSample = false;
    ++m_cDropped;
    return m_State == State_Stopped ? VFW_E_WRONG_STATE : S_FALSE;
  }
  // Kept for ShouldDropLate, which measures the first half second of a segment from here. A sample
  // without a time counts as 0.
  if (FirstOfSegment) {
    REFERENCE_TIME Start = 0, End = 0;
    m_SegmentFirst = SUCCEEDED(Sample->GetTime(&Start, &End)) ? Start : 0;
  }
  // For the first sample of a segment ShouldDropLate is not even asked, so its count of drops in a
  // row stays as it was.
  const bool Drop = !FirstOfSegment && ShouldDropLate(Sample, m_LastLate);
  HRESULT Result = S_OK;
  if (!Drop) {
    OnRenderStart(Sample);
    Result = DoRenderSample(Sample);
    OnRenderEnd(Sample);
    KeepLastFrame(Sample);
  }
  REFERENCE_TIME Start = 0, End = 0;
  bool Timed = SUCCEEDED(Sample->GetTime(&Start, &End));
  std::lock_guard<std::mutex> Lock(m_RendererLock);
  m_bHaveSample = false;
  m_bRendering = false;
  // A waiting BeginFlush gets the lock only when this method returns, so the position and counts
  // below are complete before the flush goes on.
  m_RenderDone.notify_all();
  // Sample times count from the segment's start, positions from the start of the media. In a
  // segment begun at 50,000,000, a sample at 400,000 registers 50,400,000.
  if (Timed && m_pPosition && m_pInputPin)
    m_pPosition->RegisterMediaTime(Start + m_pInputPin->CurrentStartTime(), End + m_pInputPin->CurrentStartTime());
  if (Drop) {
    ++m_cDropped;
    ++m_cLate;
  }
  if (Timed) {
    if (m_cRendered == 0)
      m_FirstTime = Start;
    m_LastTime = Start;
  }
  ++m_cRendered;
  return Result;
}

HRESULT CBaseRenderer::EndOfStream() {
  {
    std::lock_guard<std::mutex> Lock(m_RendererLock);
    if (m_bFlushing)
      return S_FALSE;
    m_bEOS = true;
    // The end also cues a paused graph, since no sample may follow that would.
    SetReady();
  }
  SendEndOfStreamIfDue();
  return S_OK;
}

void CBaseRenderer::SendEndOfStreamIfDue() {
  {
    std::lock_guard<std::mutex> Lock(m_RendererLock);
    // The test and the mark share one hold of the lock, so when EndOfStream and Run come together
    // only one of them sends the event.
    if (!m_bEOS || m_bEOSDelivered || m_State != State_Running)
      return;
    m_bEOSDelivered = true;
  }
  NotifyEvent(EC_COMPLETE, S_OK, 0);
}

HRESULT CBaseRenderer::BeginFlush() {
  // The wait below gives this lock up so that Receive can finish. BeginFlush must not be called
  // from within DoRenderSample: it would wait for the very rendering it is called from.
  std::unique_lock<std::mutex> Lock(m_RendererLock);
  m_bFlushing = true;
  m_bEOS = false;
  m_bEOSDelivered = false;
  WakeStreaming();
  // A sample past its last check finishes first: once the flush has begun,
  // whatever the renderer shows or counts belongs to the new segment.
  m_RenderDone.wait(Lock, [this] { return !m_bRendering; });
  return S_OK;
}

HRESULT CBaseRenderer::EndFlush() {
  std::lock_guard<std::mutex> Lock(m_RendererLock);
  m_bFlushing = false;
  m_bHaveSample = false;
  m_bFirstOfSegment = true;
  // Paused, the graph is cued again only by a sample from the new position.
  if (m_State == State_Paused)
    ResetEvent(m_evReady);
  // Until the next sample registers its time, position queries go upstream.
  if (m_pPosition)
    m_pPosition->ResetMediaTime();
  return S_OK;
}

STDMETHODIMP CBaseRenderer::GetRenderedCount(LONG *Count) {
  if (!Count)
    return E_POINTER;
  std::lock_guard<std::mutex> Lock(m_RendererLock);
  *Count = m_cRendered;
  return S_OK;
}

STDMETHODIMP CBaseRenderer::GetFirstAndLastTime(REFERENCE_TIME *First, REFERENCE_TIME *Last) {
  if (!First || !Last)
    return E_POINTER;
  std::lock_guard<std::mutex> Lock(m_RendererLock);
  if (m_cRendered == 0)
    return VFW_E_SAMPLE_TIME_NOT_SET;
  *First = m_FirstTime;
  *Last = m_LastTime;
  return S_OK;
}

STDMETHODIMP CBaseRenderer::IsEndOfStream() {
  std::lock_guard<std::mutex> Lock(m_RendererLock);
  return m_bEOS ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseRenderer::WriteLastFrame(LPCOLESTR) { return E_FAIL; }

// --- CBaseVideoRenderer ------------------------------------------------------------

CBaseVideoRenderer::CBaseVideoRenderer(REFCLSID Clsid, LPCSTR Name, LPUNKNOWN Outer, HRESULT *Result)
    : CBaseRenderer(Clsid, Name, Outer, Result) {}

STDMETHODIMP CBaseVideoRenderer::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  if (Iid == IID_IQualProp)
    return GetInterface(static_cast<IQualProp *>(this), Object);
  return CBaseRenderer::NonDelegatingQueryInterface(Iid, Object);
}

STDMETHODIMP CBaseVideoRenderer::get_FramesDroppedInRenderer(int *Frames) {
  if (!Frames)
    return E_POINTER;
  std::lock_guard<std::mutex> Lock(m_RendererLock);
  *Frames = m_cDropped;
  return S_OK;
}

STDMETHODIMP CBaseVideoRenderer::get_FramesDrawn(int *Frames) {
  if (!Frames)
    return E_POINTER;
  // m_cRendered includes pictures dropped for lateness: 100 that reached their time with 8 of them
  // late give 92 drawn.
  std::lock_guard<std::mutex> Lock(m_RendererLock);
  *Frames = m_cRendered - m_cLate;
  return S_OK;
}

STDMETHODIMP CBaseVideoRenderer::get_AvgFrameRate(int *HundredthsPerSecond) {
  if (!HundredthsPerSecond)
    return E_POINTER;
  std::lock_guard<std::mutex> Lock(m_RendererLock);
  // Counts the gaps between pictures, not the pictures: 31 samples whose first and last starts lie
  // 10,000,000 units (one second) apart have 30 gaps and give 3000, or 30.00 a second. One sample,
  // or no span, gives 0.
  REFERENCE_TIME Span = m_LastTime - m_FirstTime;
  *HundredthsPerSecond = m_cRendered > 1 && Span > 0 ? int((m_cRendered - 1) * 100 * UNITS / Span) : 0;
  return S_OK;
}

STDMETHODIMP CBaseVideoRenderer::get_Jitter(int *Milliseconds) { return get_AvgSyncOffset(Milliseconds); }

STDMETHODIMP CBaseVideoRenderer::get_AvgSyncOffset(int *Milliseconds) {
  if (!Milliseconds)
    return E_POINTER;
  std::lock_guard<std::mutex> Lock(m_RendererLock);
  *Milliseconds = m_cRendered ? int(m_TotalLate / m_cRendered / MILLISECONDS) : 0;
  return S_OK;
}

STDMETHODIMP CBaseVideoRenderer::get_DevSyncOffset(int *Milliseconds) {
  if (!Milliseconds)
    return E_POINTER;
  *Milliseconds = 0;
  return S_OK;
}

// At 25 pictures a second the length is 400,000 units. Past the filling time, a picture 350,000
// late is shown and one 900,000 late is dropped; after four drops in a row the fifth is shown and
// the count starts again.
bool CBaseVideoRenderer::ShouldDropLate(IMediaSample *Sample, REFERENCE_TIME Late) {
  constexpr REFERENCE_TIME kDefaultLength = UNITS / 30;
  constexpr LONG kMostInRow = 4;
  REFERENCE_TIME Start = 0, End = 0;
  REFERENCE_TIME Length = SUCCEEDED(Sample->GetTime(&Start, &End)) && End > Start ? End - Start : kDefaultLength;
  // The pipeline's fill after a start or a seek; a picture later than
  // this, or later in the stream, was held back by something else.
  constexpr REFERENCE_TIME kFill = UNITS / 2;
  const bool Filling = Start - m_SegmentFirst < kFill && Late <= kFill;
  if (Late <= Length || Filling || m_cDroppedInRow >= kMostInRow) {
    m_cDroppedInRow = 0;
    return false;
  }
  ++m_cDroppedInRow;
  return true;
}

void CBaseVideoRenderer::KeepLastFrame(IMediaSample *Sample) {
  BYTE *Data = nullptr;
  if (FAILED(Sample->GetPointer(&Data)) || !m_pInputPin)
    return;
  // A lock of its own: WriteLastFrame holds it while the PNG is written, which delays the next
  // kept frame but not the state changes.
  std::lock_guard<std::mutex> Lock(m_FrameLock);
  m_LastFrame.keep(m_pInputPin->CurrentMediaType(), Data, Sample->GetActualDataLength());
}

STDMETHODIMP CBaseVideoRenderer::WriteLastFrame(LPCOLESTR PngPath) {
  if (!PngPath)
    return E_POINTER;
  std::optional<std::string> Host = tavisk::kernel::hostPathFromSuitePath(PngPath);
  if (!Host)
    return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  std::lock_guard<std::mutex> Lock(m_FrameLock);
  return m_LastFrame.writePng(*Host);
}

// Seeking the graph: every renderer that seeks is asked, and passes the call
// upstream to the source. A seek while running pauses the filters, moves,
// and runs them again with the new segment starting now.
#include "platform/dshow/graph/filter_graph.h"

namespace tavisk::dshow {

// Each pointer carries the reference QueryInterface gave it, so the caller must end with
// releaseAll. Callers hold m_GraphLock.
std::vector<IMediaSeeking *> FilterGraph::seekingRenderers() {
  std::vector<IMediaSeeking *> Found;
  for (IBaseFilter *F : renderers()) {
    IMediaSeeking *Seeking = nullptr;
    if (SUCCEEDED(F->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void **>(&Seeking))))
      Found.push_back(Seeking);
  }
  return Found;
}

namespace {

void releaseAll(std::vector<IMediaSeeking *> &List) {
  for (IMediaSeeking *S : List)
    S->Release();
}

} // namespace

// The first renderer that answers.
#define TAVISK_FIRST_RENDERER(Call)                                                                        \
  CAutoLock Guard(&m_GraphLock);                                                                           \
  std::vector<IMediaSeeking *> List = seekingRenderers();                                                  \
  HRESULT Result = E_NOTIMPL;                                                                              \
  for (IMediaSeeking *S : List) {                                                                          \
    Result = S->Call;                                                                                      \
    if (SUCCEEDED(Result))                                                                                 \
      break;                                                                                               \
  }                                                                                                        \
  releaseAll(List);                                                                                        \
  return Result;

STDMETHODIMP FilterGraph::GetCapabilities(DWORD *Capabilities) {
  if (!Capabilities)
    return E_POINTER;
  CAutoLock Guard(&m_GraphLock);
  std::vector<IMediaSeeking *> List = seekingRenderers();
  // With no renderer to ask, All would stay ~0 and claim every capability.
  if (List.empty())
    return E_NOTIMPL;
  // What every renderer can do.
  DWORD All = ~0u;
  // 0x3F from one renderer and 0x29 from another leave 0x29. A renderer that fails makes it 0, and
  // later ones cannot raise it.
  for (IMediaSeeking *S : List) {
    DWORD Each = 0;
    if (SUCCEEDED(S->GetCapabilities(&Each)))
      All &= Each;
    else
      All = 0;
  }
  releaseAll(List);
  *Capabilities = All;
  return S_OK;
}

// Narrows the asked bits to those GetCapabilities reports. With 0x20 on offer, asking 0x21 writes
// back 0x20 with S_FALSE, asking 0x1 writes 0 with E_FAIL, and asking 0 gives S_OK.
STDMETHODIMP FilterGraph::CheckCapabilities(DWORD *Capabilities) {
  if (!Capabilities)
    return E_POINTER;
  DWORD Have = 0;
  HRESULT Result = GetCapabilities(&Have);
  if (FAILED(Result))
    return Result;
  DWORD Asked = *Capabilities;
  *Capabilities &= Have;
  if (*Capabilities == Asked)
    return S_OK;
  return *Capabilities ? S_FALSE : E_FAIL;
}

// A refusal is S_FALSE, a success code: compare with S_OK, as SUCCEEDED takes both answers for
// yes.
STDMETHODIMP FilterGraph::IsFormatSupported(const GUID *Format) {
  if (!Format)
    return E_POINTER;
  return *Format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

STDMETHODIMP FilterGraph::QueryPreferredFormat(GUID *Format) {
  if (!Format)
    return E_POINTER;
  *Format = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

STDMETHODIMP FilterGraph::GetTimeFormat(GUID *Format) { return QueryPreferredFormat(Format); }
STDMETHODIMP FilterGraph::IsUsingTimeFormat(const GUID *Format) { return IsFormatSupported(Format); }

STDMETHODIMP FilterGraph::SetTimeFormat(const GUID *Format) {
  if (!Format)
    return E_POINTER;
  return *Format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_NOTIMPL;
}

// A null format stands for the current one. Media time is the one format SetTimeFormat accepts, so
// the value passes unchanged.
STDMETHODIMP FilterGraph::ConvertTimeFormat(LONGLONG *Target, const GUID *TargetFormat, LONGLONG Source,
                                            const GUID *SourceFormat) {
  if (!Target)
    return E_POINTER;
  if ((TargetFormat && *TargetFormat != TIME_FORMAT_MEDIA_TIME) ||
      (SourceFormat && *SourceFormat != TIME_FORMAT_MEDIA_TIME))
    return E_INVALIDARG;
  *Target = Source;
  return S_OK;
}

// The macro supplies the rest of the body, the return included, so nothing can follow it. Without
// a seeking renderer the answer is E_NOTIMPL; if all fail, it is the last one's error. Its locals
// are Guard, List, Result and S, names a parameter must not take.
STDMETHODIMP FilterGraph::GetDuration(LONGLONG *Duration) {
  if (!Duration)
    return E_POINTER;
  TAVISK_FIRST_RENDERER(GetDuration(Duration))
}

STDMETHODIMP FilterGraph::GetStopPosition(LONGLONG *Stop) {
  if (!Stop)
    return E_POINTER;
  TAVISK_FIRST_RENDERER(GetStopPosition(Stop))
}

STDMETHODIMP FilterGraph::GetCurrentPosition(LONGLONG *Current) {
  if (!Current)
    return E_POINTER;
  TAVISK_FIRST_RENDERER(GetCurrentPosition(Current))
}

STDMETHODIMP FilterGraph::GetAvailable(LONGLONG *Earliest, LONGLONG *Latest) {
  TAVISK_FIRST_RENDERER(GetAvailable(Earliest, Latest))
}

STDMETHODIMP FilterGraph::GetRate(double *Rate) {
  if (!Rate)
    return E_POINTER;
  TAVISK_FIRST_RENDERER(GetRate(Rate))
}

STDMETHODIMP FilterGraph::GetPreroll(LONGLONG *Preroll) {
  if (!Preroll)
    return E_POINTER;
  *Preroll = 0;
  return S_OK;
}

// Either pointer may be null to leave that position out; if reading Current fails, Stop is not
// read.
STDMETHODIMP FilterGraph::GetPositions(LONGLONG *Current, LONGLONG *Stop) {
  HRESULT Result = S_OK;
  if (Current)
    Result = GetCurrentPosition(Current);
  if (SUCCEEDED(Result) && Stop)
    Result = GetStopPosition(Stop);
  return Result;
}

STDMETHODIMP FilterGraph::SetRate(double Rate) {
  if (Rate <= 0)
    return E_INVALIDARG;
  TAVISK_FIRST_RENDERER(SetRate(Rate))
}

STDMETHODIMP FilterGraph::SetPositions(LONGLONG *Current, DWORD CurrentFlags, LONGLONG *Stop, DWORD StopFlags) {
  CAutoLock Guard(&m_GraphLock);
  std::vector<IMediaSeeking *> List = seekingRenderers();
  if (List.empty())
    return E_NOTIMPL;
  // Remembered before the pause, since it decides at the end whether to run again; a paused or
  // stopped graph is not started by a seek.
  FILTER_STATE Was = m_State;
  if (Was == State_Running)
    pauseFilters();
  HRESULT Result = E_NOTIMPL;
  // Unlike the getters this asks every renderer and does not stop at a success. One success
  // outweighs failures: E_FAIL then S_OK gives S_OK, and S_OK then E_FAIL stays S_OK.
  for (IMediaSeeking *S : List) {
    HRESULT Each = S->SetPositions(Current, CurrentFlags, Stop, StopFlags);
    if (SUCCEEDED(Each) || Result == E_NOTIMPL)
      Result = Each;
  }
  releaseAll(List);
  // A call that moves the stop position alone skips this: the stream goes on, so its time and its
  // pending ends still count.
  if ((CurrentFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning) {
    // A new segment starts at stream time 0, and every renderer will send
    // its end again; an explicit position also replaces the one kept at Stop.
    m_PausedAt = 0;
    m_bResumePosition = false;
    // m_EventLock is taken inside m_GraphLock; code holding m_EventLock must not ask for the graph
    // lock, or two threads could block each other.
    std::lock_guard<std::mutex> Lock(m_EventLock);
    // Counted over renderers(), not List: Notify expects an end from renderers that cannot seek
    // too.
    m_RenderersLeft = int(renderers().size());
    // An end the application has not read yet belongs to the stream before
    // the seek: heard now, it would stop a player that just moved on.
    if (m_DefaultComplete) {
      std::erase_if(m_Events, [](const Event &E) { return E.Code == EC_COMPLETE; });
      if (m_Events.empty())
        ResetEvent(m_EventHandle);
    }
  }
  // The filters were paused above, so m_State is made to say so before Run starts them again.
  if (Was == State_Running) {
    m_State = State_Paused;
    Run(REFERENCE_TIME(0));
  }
  return Result;
}

} // namespace tavisk::dshow

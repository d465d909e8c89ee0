/*
 * Answers position and seeking calls at both ends of a graph. On the renderer's side, CPosPassThru
 * sends them to the pin connected upstream, but takes the current position from the last sample
 * time registered with CRendererPosPassThru while that is valid. CMediaPositionOverSeeking puts
 * IMediaPosition's seconds on top of the same IMediaSeeking calls. On the source's side,
 * CSourceSeeking keeps start, stop, duration and rate under a lock it is given, and calls
 * ChangeStart, ChangeStop or ChangeRate after it has stored new values and released that lock.
 */
#include "platform/dshow/base/seeking.h"

#include <cmath>

// --- CPosPassThru ----------------------------------------------------------------

CPosPassThru::CPosPassThru(LPCSTR Name, LPUNKNOWN Outer, HRESULT *Result, IPin *Pin)
    : CUnknown(Name, Outer, Result), m_pPin(Pin) {
  // A null pin is reported only through Result and the object is built all the same, so its maker
  // has to check: GetPeerSeeking uses the pin without a test.
  if (!Pin && Result)
    *Result = E_POINTER;
}

STDMETHODIMP CPosPassThru::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  if (Iid == IID_IMediaSeeking)
    return GetInterface(static_cast<IMediaSeeking *>(this), Object);
  // IMediaPosition derives from IDispatch, so one pointer answers for both.
  if (Iid == IID_IMediaPosition || Iid == IID_IDispatch)
    return GetInterface(static_cast<IMediaPosition *>(this), Object);
  return CUnknown::NonDelegatingQueryInterface(Iid, Object);
}

const tavisk::com::DispatchTable &NoDispatchMembers() {
  // The graph's dual interfaces are reached through their vtables; no
  // member is called by name.
  static const tavisk::com::DispatchMember None[] = {{DISPID_UNKNOWN, "", 0, 0, {}, nullptr}};
  // C++ allows no empty array, hence the single entry. Both statics are built on the first call
  // and last until the program ends, so the reference handed out stays valid.
  static const tavisk::com::DispatchTable Table(None);
  return Table;
}

// Looks the peer up anew on each call, so a reconnected pin needs no update here. On S_OK the
// caller owns the reference in Seeking and must release it. An unconnected pin gives
// VFW_E_NOT_CONNECTED, a peer without IMediaSeeking E_NOTIMPL.
HRESULT CPosPassThru::GetPeerSeeking(IMediaSeeking **Seeking) {
  *Seeking = nullptr;
  IPin *Peer = nullptr;
  if (FAILED(m_pPin->ConnectedTo(&Peer)) || !Peer)
    return VFW_E_NOT_CONNECTED;
  HRESULT Result = Peer->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void **>(Seeking));
  Peer->Release();
  return FAILED(Result) ? E_NOTIMPL : S_OK;
}

// Each IMediaSeeking call goes to the peer as it is.
#define TAVISK_PASS_THROUGH(Call)                                                                          \
  IMediaSeeking *Peer = nullptr;                                                                           \
  HRESULT Result = GetPeerSeeking(&Peer);                                                                  \
  if (FAILED(Result))                                                                                      \
    return Result;                                                                                         \
  Result = Peer->Call;                                                                                     \
  Peer->Release();                                                                                         \
  return Result;

// The macro declares its own Peer and Result and returns on every path, so it must be the last
// thing in a body and nothing after it would run.
STDMETHODIMP CPosPassThru::GetCapabilities(DWORD *C) { TAVISK_PASS_THROUGH(GetCapabilities(C)) }
STDMETHODIMP CPosPassThru::CheckCapabilities(DWORD *C) { TAVISK_PASS_THROUGH(CheckCapabilities(C)) }
STDMETHODIMP CPosPassThru::IsFormatSupported(const GUID *F) { TAVISK_PASS_THROUGH(IsFormatSupported(F)) }
STDMETHODIMP CPosPassThru::QueryPreferredFormat(GUID *F) { TAVISK_PASS_THROUGH(QueryPreferredFormat(F)) }
STDMETHODIMP CPosPassThru::GetTimeFormat(GUID *F) { TAVISK_PASS_THROUGH(GetTimeFormat(F)) }
STDMETHODIMP CPosPassThru::IsUsingTimeFormat(const GUID *F) { TAVISK_PASS_THROUGH(IsUsingTimeFormat(F)) }
STDMETHODIMP CPosPassThru::SetTimeFormat(const GUID *F) { TAVISK_PASS_THROUGH(SetTimeFormat(F)) }
STDMETHODIMP CPosPassThru::GetDuration(LONGLONG *D) { TAVISK_PASS_THROUGH(GetDuration(D)) }
STDMETHODIMP CPosPassThru::GetStopPosition(LONGLONG *S) { TAVISK_PASS_THROUGH(GetStopPosition(S)) }
STDMETHODIMP CPosPassThru::ConvertTimeFormat(LONGLONG *T, const GUID *TF, LONGLONG S, const GUID *SF) {
  TAVISK_PASS_THROUGH(ConvertTimeFormat(T, TF, S, SF))
}
STDMETHODIMP CPosPassThru::SetPositions(LONGLONG *C, DWORD CF, LONGLONG *S, DWORD SF) {
  TAVISK_PASS_THROUGH(SetPositions(C, CF, S, SF))
}
STDMETHODIMP CPosPassThru::GetAvailable(LONGLONG *E, LONGLONG *L) { TAVISK_PASS_THROUGH(GetAvailable(E, L)) }
STDMETHODIMP CPosPassThru::SetRate(double R) { TAVISK_PASS_THROUGH(SetRate(R)) }
STDMETHODIMP CPosPassThru::GetRate(double *R) { TAVISK_PASS_THROUGH(GetRate(R)) }
STDMETHODIMP CPosPassThru::GetPreroll(LONGLONG *P) { TAVISK_PASS_THROUGH(GetPreroll(P)) }

// The last registered sample tells what has reached the renderer, which upstream, working ahead of
// it, cannot know. Without a valid time, as after a flush, the peer is asked instead.
STDMETHODIMP CPosPassThru::GetCurrentPosition(LONGLONG *Current) {
  if (!Current)
    return E_POINTER;
  LONGLONG Start = 0, End = 0;
  if (GetMediaTime(&Start, &End) == S_OK) {
    *Current = Start;
    return S_OK;
  }
  TAVISK_PASS_THROUGH(GetCurrentPosition(Current))
}

STDMETHODIMP CPosPassThru::GetPositions(LONGLONG *Current, LONGLONG *Stop) {
  LONGLONG Start = 0, End = 0;
  // Only the current position is known here; the stop position still comes from upstream. If that
  // call fails, its error is returned though Current is already filled in. A caller that passes no
  // Current goes straight to the peer.
  if (Current && GetMediaTime(&Start, &End) == S_OK) {
    *Current = Start;
    return Stop ? GetStopPosition(Stop) : S_OK;
  }
  TAVISK_PASS_THROUGH(GetPositions(Current, Stop))
}

// --- CMediaPositionOverSeeking ---------------------------------------------------

static LONGLONG toUnits(REFTIME Seconds) { return LONGLONG(std::llround(Seconds * double(UNITS))); }
// 15,000,000 units are 1.5 seconds. On the way back toUnits rounds to the nearest unit, so a
// product that falls just short of a whole number does not lose one.
static REFTIME toSeconds(LONGLONG Units) { return double(Units) / double(UNITS); }

STDMETHODIMP CMediaPositionOverSeeking::get_Duration(REFTIME *Length) {
  if (!Length)
    return E_POINTER;
  // Starts at 0 so that Length gets a defined value even when the call fails without writing one;
  // the caller learns of the failure from the result. The other getters here work the same way.
  LONGLONG Units = 0;
  HRESULT Result = PositionSeeking()->GetDuration(&Units);
  *Length = toSeconds(Units);
  return Result;
}

// Moves the position and leaves the stop alone: 2.5 seconds become an absolute seek to 25,000,000,
// with no stop pointer and no positioning for it.
STDMETHODIMP CMediaPositionOverSeeking::put_CurrentPosition(REFTIME Time) {
  LONGLONG Units = toUnits(Time);
  return PositionSeeking()->SetPositions(&Units, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

STDMETHODIMP CMediaPositionOverSeeking::get_CurrentPosition(REFTIME *Time) {
  if (!Time)
    return E_POINTER;
  LONGLONG Units = 0;
  HRESULT Result = PositionSeeking()->GetCurrentPosition(&Units);
  *Time = toSeconds(Units);
  return Result;
}

STDMETHODIMP CMediaPositionOverSeeking::get_StopTime(REFTIME *Time) {
  if (!Time)
    return E_POINTER;
  LONGLONG Units = 0;
  HRESULT Result = PositionSeeking()->GetStopPosition(&Units);
  *Time = toSeconds(Units);
  return Result;
}

// The mirror of put_CurrentPosition: only the stop changes, and the position is passed as not to
// be moved.
STDMETHODIMP CMediaPositionOverSeeking::put_StopTime(REFTIME Time) {
  LONGLONG Units = toUnits(Time);
  return PositionSeeking()->SetPositions(nullptr, AM_SEEKING_NoPositioning, &Units, AM_SEEKING_AbsolutePositioning);
}

STDMETHODIMP CMediaPositionOverSeeking::get_PrerollTime(REFTIME *Time) {
  if (!Time)
    return E_POINTER;
  LONGLONG Units = 0;
  HRESULT Result = PositionSeeking()->GetPreroll(&Units);
  *Time = toSeconds(Units);
  return Result;
}

// Capability is a copy, since CheckCapabilities writes the supported bits back into it. Only S_OK
// gives -1, the automation value for true. A failed call, for instance for want of a connection,
// reads as 0 while the method itself still returns S_OK.
HRESULT CMediaPositionOverSeeking::canSeek(DWORD Capability, LONG *Can) {
  if (!Can)
    return E_POINTER;
  *Can = PositionSeeking()->CheckCapabilities(&Capability) == S_OK ? -1 : 0;
  return S_OK;
}

STDMETHODIMP CMediaPositionOverSeeking::CanSeekForward(LONG *Can) { return canSeek(AM_SEEKING_CanSeekForwards, Can); }
STDMETHODIMP CMediaPositionOverSeeking::CanSeekBackward(LONG *Can) {
  return canSeek(AM_SEEKING_CanSeekBackwards, Can);
}

// --- CRendererPosPassThru --------------------------------------------------------

CRendererPosPassThru::CRendererPosPassThru(LPCSTR Name, LPUNKNOWN Outer, HRESULT *Result, IPin *Pin)
    : CPosPassThru(Name, Outer, Result, Pin) {}

// Registers the sample's own stamps with no segment start added. After a seek these are not media
// positions, so CBaseRenderer adds the start itself and calls the other overload. A sample without
// a time leaves the last position as it was.
HRESULT CRendererPosPassThru::RegisterMediaTime(IMediaSample *Sample) {
  REFERENCE_TIME Start = 0, End = 0;
  if (FAILED(Sample->GetTime(&Start, &End)))
    return S_FALSE;
  return RegisterMediaTime(Start, End);
}

// The streaming thread writes while an application may be reading; the lock keeps start and end
// from the same sample. Clearing m_bReset makes the pair valid for GetMediaTime.
HRESULT CRendererPosPassThru::RegisterMediaTime(LONGLONG Start, LONGLONG End) {
  CAutoLock Guard(&m_PositionLock);
  m_StartMedia = Start;
  m_EndMedia = End;
  m_bReset = false;
  return S_OK;
}

HRESULT CRendererPosPassThru::ResetMediaTime() {
  CAutoLock Guard(&m_PositionLock);
  // The old numbers stay but no longer count: GetMediaTime answers S_FALSE until the next
  // registration.
  m_bReset = true;
  return S_OK;
}

// Moves the position to the stop, since the last sample's start lies short of it: with a last
// start of 99,600,000 and a stop of 100,000,000, the position becomes 100,000,000. If upstream
// gives no stop, the last position stays.
HRESULT CRendererPosPassThru::EOS() {
  LONGLONG Stop = 0;
  if (SUCCEEDED(GetStopPosition(&Stop)))
    return RegisterMediaTime(Stop, Stop);
  return S_OK;
}

// S_FALSE is a success code, so callers must compare with S_OK; SUCCEEDED would accept a time that
// was never written. Both pointers must be valid.
HRESULT CRendererPosPassThru::GetMediaTime(LONGLONG *Start, LONGLONG *End) {
  CAutoLock Guard(&m_PositionLock);
  if (m_bReset)
    return S_FALSE;
  *Start = m_StartMedia;
  *End = m_EndMedia;
  return S_OK;
}

// --- CSourceSeeking --------------------------------------------------------------

CSourceSeeking::CSourceSeeking(LPCSTR Name, LPUNKNOWN Outer, HRESULT *Result, CCritSec *Lock)
    : CUnknown(Name, Outer, Result), m_rtDuration(MAX_TIME), m_rtStop(MAX_TIME),
      m_dwSeekingCaps(AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanSeekAbsolute |
                      AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration),
      m_pLock(Lock) {}

STDMETHODIMP CSourceSeeking::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  if (Iid == IID_IMediaSeeking)
    return GetInterface(static_cast<IMediaSeeking *>(this), Object);
  return CUnknown::NonDelegatingQueryInterface(Iid, Object);
}

STDMETHODIMP CSourceSeeking::GetCapabilities(DWORD *Capabilities) {
  if (!Capabilities)
    return E_POINTER;
  *Capabilities = m_dwSeekingCaps;
  return S_OK;
}

// Leaves in Capabilities the asked bits that are supported. With the constructor's set, asking for
// forward seeking and the current position leaves forward seeking alone and returns S_FALSE;
// asking for the current position alone leaves 0 and returns E_FAIL.
STDMETHODIMP CSourceSeeking::CheckCapabilities(DWORD *Capabilities) {
  if (!Capabilities)
    return E_POINTER;
  DWORD Asked = *Capabilities;
  *Capabilities &= m_dwSeekingCaps;
  if (*Capabilities == Asked)
    return S_OK;
  return *Capabilities ? S_FALSE : E_FAIL;
}

STDMETHODIMP CSourceSeeking::IsFormatSupported(const GUID *Format) {
  if (!Format)
    return E_POINTER;
  return *Format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

STDMETHODIMP CSourceSeeking::QueryPreferredFormat(GUID *Format) {
  if (!Format)
    return E_POINTER;
  *Format = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

// Media time is the one format there is, so the preferred format is also the current one.
STDMETHODIMP CSourceSeeking::GetTimeFormat(GUID *Format) { return QueryPreferredFormat(Format); }

STDMETHODIMP CSourceSeeking::IsUsingTimeFormat(const GUID *Format) { return IsFormatSupported(Format); }

STDMETHODIMP CSourceSeeking::SetTimeFormat(const GUID *Format) {
  if (!Format)
    return E_POINTER;
  // Nothing is stored: accepting media time changes nothing, and any other format is refused.
  return *Format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CSourceSeeking::GetDuration(LONGLONG *Duration) {
  if (!Duration)
    return E_POINTER;
  // The duration and the stop are both MAX_TIME from construction until something sets them.
  CAutoLock Guard(m_pLock);
  *Duration = m_rtDuration;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::GetStopPosition(LONGLONG *Stop) {
  if (!Stop)
    return E_POINTER;
  CAutoLock Guard(m_pLock);
  *Stop = m_rtStop;
  return S_OK;
}

// A source does not know how far downstream got; the renderer does.
STDMETHODIMP CSourceSeeking::GetCurrentPosition(LONGLONG *) { return E_NOTIMPL; }

STDMETHODIMP CSourceSeeking::ConvertTimeFormat(LONGLONG *Target, const GUID *TargetFormat, LONGLONG Source,
                                               const GUID *SourceFormat) {
  if (!Target)
    return E_POINTER;
  // A null format stands for the current one, which is media time. Both sides then use the same
  // units, and the value passes through unchanged.
  bool TargetOk = !TargetFormat || *TargetFormat == TIME_FORMAT_MEDIA_TIME;
  bool SourceOk = !SourceFormat || *SourceFormat == TIME_FORMAT_MEDIA_TIME;
  if (!TargetOk || !SourceOk)
    return E_INVALIDARG;
  *Target = Source;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::SetPositions(LONGLONG *Current, DWORD CurrentFlags, LONGLONG *Stop, DWORD StopFlags) {
  // The mask splits the kind of move from flags such as AM_SEEKING_ReturnTime. Zero means no move,
  // and then the pointer may be null.
  DWORD CurrentHow = CurrentFlags & AM_SEEKING_PositioningBitsMask;
  DWORD StopHow = StopFlags & AM_SEEKING_PositioningBitsMask;
  // Tested before anything is stored, so a refused call leaves both positions as they were.
  if ((CurrentHow && !Current) || (StopHow && !Stop))
    return E_INVALIDARG;
  {
    CAutoLock Guard(m_pLock);
    if (CurrentHow == AM_SEEKING_AbsolutePositioning)
      m_rtStart = *Current;
    else if (CurrentHow == AM_SEEKING_RelativePositioning)
      m_rtStart = m_rtStart + *Current;
    // The start is already the new one here, and an incremental stop counts from it: a seek to
    // 20,000,000 with an increment of 50,000,000 stops at 70,000,000. A relative stop counts from
    // the old stop instead.
    if (StopHow == AM_SEEKING_AbsolutePositioning)
      m_rtStop = *Stop;
    else if (StopHow == AM_SEEKING_IncrementalPositioning)
      m_rtStop = m_rtStart + *Stop;
    else if (StopHow == AM_SEEKING_RelativePositioning)
      m_rtStop = m_rtStop + *Stop;
    // A relative seek can go below the beginning: from 30,000,000 back by 50,000,000 gives
    // -20,000,000, which becomes 0.
    if (m_rtStart < 0)
      m_rtStart = 0;
    // Comes after the limit at 0, so the caller gets the position that was stored, as an absolute
    // time even for a relative seek.
    if ((CurrentFlags & AM_SEEKING_ReturnTime) && Current)
      *Current = m_rtStart;
    if ((StopFlags & AM_SEEKING_ReturnTime) && Stop)
      *Stop = m_rtStop;
  }
  HRESULT Result = S_OK;
  // Both calls run with the lock released, so that they may wait for a thread that needs it. Start
  // and stop are both stored by now, so ChangeStop already finds the new start.
  if (StopHow)
    Result = ChangeStop();
  if (CurrentHow)
    Result = ChangeStart();
  return Result;
}

STDMETHODIMP CSourceSeeking::GetPositions(LONGLONG *Current, LONGLONG *Stop) {
  CAutoLock Guard(m_pLock);
  // This is where the last seek put the start, not how far playback has got.
  if (Current)
    *Current = m_rtStart;
  if (Stop)
    *Stop = m_rtStop;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::GetAvailable(LONGLONG *Earliest, LONGLONG *Latest) {
  CAutoLock Guard(m_pLock);
  if (Earliest)
    *Earliest = 0;
  if (Latest)
    *Latest = m_rtDuration;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::SetRate(double Rate) {
  // Zero and negative rates are refused, so there is no playing backwards through this interface;
  // 0.5 is half speed.
  if (Rate <= 0)
    return E_INVALIDARG;
  {
    CAutoLock Guard(m_pLock);
    m_dRateSeeking = Rate;
  }
  // The lock is free again and the new rate already stored when ChangeRate runs.
  return ChangeRate();
}

STDMETHODIMP CSourceSeeking::GetRate(double *Rate) {
  if (!Rate)
    return E_POINTER;
  CAutoLock Guard(m_pLock);
  *Rate = m_dRateSeeking;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::GetPreroll(LONGLONG *Preroll) {
  if (!Preroll)
    return E_POINTER;
  *Preroll = 0;
  return S_OK;
}

/*
 * Joins a source switch, a request queue and one output pin into a DirectShow source filter. Load
 * hands a name to the switch, whose source then supplies the stream that the queue serves to the
 * pin. Calls meant for one kind of source ask the switch for it and do nothing more when the
 * pointer is null. Calls that read or change a source's stream state take the source lock, while
 * the hold and growing flags are set without it.
 */
#include "netsrcfilt/filter.h"

#include "netsrcfilt/source_name.h"

#include <cstring>
#include <new>

namespace {

const AMOVIESETUP_MEDIATYPE OutputTypes[] = {{&MEDIATYPE_Stream, &GUID_NULL}};
char OutputPinName[] = "Output";
const AMOVIESETUP_PIN OutputPins[] = {
    {OutputPinName, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, OutputTypes},
};

} // namespace

const AMOVIESETUP_FILTER NetSourceSetup = {&CLSID_NetSourceFilter, "Corvane Vidmora Source Filter", 0x00400000, 1,
                                           OutputPins};

// Result must hold success on entry: the constructor body writes it only on failure, and any
// failure code deletes the new filter.
CUnknown *CNetSourceFilter::CreateInstance(LPUNKNOWN Outer, HRESULT *Result) {
  auto *Filter = new (std::nothrow) CNetSourceFilter(Outer, Result);
  if (!Filter) {
    *Result = E_OUTOFMEMORY;
    return nullptr;
  }
  if (FAILED(*Result)) {
    delete Filter;
    return nullptr;
  }
  return Filter;
}

CNetSourceFilter::CNetSourceFilter(LPUNKNOWN Outer, HRESULT *Result)
    : CBaseFilter("Corvane Vidmora Source Filter", Outer, &m_csFilter, CLSID_NetSourceFilter, Result),
      m_mt(&MEDIATYPE_Stream) {
  try {
    m_pSwitch = std::make_unique<CSourceSwitch>();
    m_pQueue = std::make_unique<CAsyncRequestQueue>(m_pSwitch.get());
    // The queue's callbacks keep the switch as a raw pointer, so the switch must be made first and
    // outlive the queue.
    m_pQueue->SetFlushNotice([Switch = m_pSwitch.get()] { Switch->FlushHook(); });
    m_pQueue->SetHeldCheck([Switch = m_pSwitch.get()] { return Switch->Held(); });
    m_pQueue->SetAtOnceCheck(
        [Switch = m_pSwitch.get()](LONGLONG Position, LONG Length) { return Switch->ServesAtOnce(Position, Length); });
    m_pPin = std::make_unique<CNetSourcePin>(Result, this, &m_csFilter, m_pQueue.get(), m_pSwitch.get());
  } catch (const std::bad_alloc &) {
    *Result = E_OUTOFMEMORY;
  }
}

// The graph has stopped and nothing is read any more: the queue's worker
// ends first, then the source closes, then the pin goes.
CNetSourceFilter::~CNetSourceFilter() {
  m_pQueue.reset();
  // The switch is null here when the constructor ran out of memory before making it.
  if (m_pSwitch)
    m_pSwitch->Close();
  m_pPin.reset();
  m_pSwitch.reset();
}

STDMETHODIMP CNetSourceFilter::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  if (!Object)
    return E_POINTER;
  if (Iid == IID_IFileSourceFilter)
    return GetInterface(static_cast<IFileSourceFilter *>(this), Object);
  if (Iid == IID_IMediaFilter)
    return GetInterface(static_cast<IBaseFilter *>(this), Object);
  if (Iid == IID_ISourceControl)
    return GetInterface(static_cast<ISourceControl *>(this), Object);
  if (Iid == IID_ISourceControl2)
    return GetInterface(static_cast<ISourceControl2 *>(this), Object);
  // The page is reachable: a caller that asks for the filter's pages can
  // make the page class it names.
  if (Iid == IID_ISpecifyPropertyPages)
    return GetInterface(static_cast<ISpecifyPropertyPages *>(this), Object);
  return CBaseFilter::NonDelegatingQueryInterface(Iid, Object);
}

CBasePin *CNetSourceFilter::GetPin(int Index) { return Index == 0 ? m_pPin.get() : nullptr; }

const AMOVIESETUP_FILTER *CNetSourceFilter::GetSetupData() { return &NetSourceSetup; }

STDMETHODIMP CNetSourceFilter::Stop() {
  // The base class takes this lock again, which works because its owner may re-enter a CCritSec.
  // Holding it here keeps another state change from coming between the hook and the base call.
  CAutoLock Guard(&m_csFilter);
  m_pSwitch->StopHook();
  return CBaseFilter::Stop();
}

STDMETHODIMP CNetSourceFilter::Pause() {
  CAutoLock Guard(&m_csFilter);
  m_pSwitch->PauseHook();
  return CBaseFilter::Pause();
}

STDMETHODIMP CNetSourceFilter::Run(REFERENCE_TIME Start) {
  CAutoLock Guard(&m_csFilter);
  m_pSwitch->RunHook();
  return CBaseFilter::Run(Start);
}

// The length is checked before the name is stored, so a name that is too long leaves the earlier
// one for GetCurFile, while one refused as not text has already replaced it. A name of exactly
// MaxNameBytes bytes passes.
STDMETHODIMP CNetSourceFilter::Load(LPCOLESTR Name, const AM_MEDIA_TYPE *) {
  if (!Name)
    return E_POINTER;
  if (std::strlen(Name) > netsrc::MaxNameBytes)
    return netsrc::NameTooLong;
  // The name is kept as given, for GetCurFile, even if it is not text.
  try {
    m_pFileName = std::make_unique<std::string>(Name);
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
  if (netsrc::checkName(Name) != S_OK)
    return netsrc::NameNotText;
  // A source that does not open fails its reads; the player learns of it
  // when the pin does not render.
  m_pSwitch->Open(Name);
  return S_OK;
}

// With nothing loaded this still succeeds, with a null name. The caller frees the string with
// CoTaskMemFree.
STDMETHODIMP CNetSourceFilter::GetCurFile(LPOLESTR *Name, AM_MEDIA_TYPE *Type) {
  if (!Name)
    return E_POINTER;
  *Name = nullptr;
  if (m_pFileName) {
    const size_t Bytes = m_pFileName->size() + 1;
    *Name = static_cast<LPOLESTR>(CoTaskMemAlloc(Bytes));
    if (!*Name)
      return E_OUTOFMEMORY;
    std::memcpy(*Name, m_pFileName->c_str(), Bytes);
  }
  if (Type) {
    std::memset(Type, 0, sizeof *Type);
    Type->majortype = MEDIATYPE_Stream;
  }
  return S_OK;
}

STDMETHODIMP CNetSourceFilter::SetSourceMode(LONG Mode) {
  m_pSwitch->SetMode(Mode);
  return S_OK;
}

STDMETHODIMP CNetSourceFilter::AddFile(LPCOLESTR Path) {
  if (!Path)
    return E_POINTER;
  const HRESULT Checked = netsrc::checkName(Path);
  if (Checked != S_OK)
    return Checked;
  // Without a file source nothing is added, and S_OK then means only that the name passed the
  // check.
  if (netsrc::FileListSource *Files = m_pSwitch->FileSource()) {
    CAutoLock Guard(m_pSwitch->SourceLock());
    Files->AddFile(Path);
  }
  return S_OK;
}

// The flag is set first, so that a request waiting for data sees it and
// lets go of the source; the pause it may send then waits for the source
// lock, as the command connection is one request's at a time.
STDMETHODIMP CNetSourceFilter::SetHold(LONG Hold) {
  if (netsrc::LiveSocketSource *Live = m_pSwitch->LiveSource())
    Live->SetHold(Hold);
  if (netsrc::ServerTapeSource *Tape = m_pSwitch->ServerTapeSource()) {
    Tape->SetHold(Hold);
    CAutoLock Guard(m_pSwitch->SourceLock());
    Tape->PauseAction();
  }
  return S_OK;
}

STDMETHODIMP CNetSourceFilter::SetGrowing(LONG Growing) {
  // FileListSource keeps this flag in an atomic, so it is set without the source lock.
  if (netsrc::FileListSource *Files = m_pSwitch->FileSource())
    Files->SetGrowing(Growing);
  if (netsrc::ServerTapeSource *Tape = m_pSwitch->ServerTapeSource())
    Tape->SetGrowing(Growing);
  if (netsrc::CapsuleSource *Capsule = m_pSwitch->CapsuleSource())
    Capsule->SetGrowing(Growing);
  return S_OK;
}

STDMETHODIMP CNetSourceFilter::GetLength(LONGLONG *Bytes, double *Seconds) {
  // Null pointers and a mode without a length both give S_OK with the outputs untouched, so a
  // caller should preset them.
  if (!Bytes || !Seconds)
    return S_OK;
  if (netsrc::FileListSource *Files = m_pSwitch->FileSource()) {
    CAutoLock Guard(m_pSwitch->SourceLock());
    Files->GetLength(Bytes, Seconds);
  }
  if (netsrc::ServerTapeSource *Tape = m_pSwitch->ServerTapeSource()) {
    CAutoLock Guard(m_pSwitch->SourceLock());
    Tape->GetLength(Bytes, Seconds);
  }
  if (netsrc::CapsuleSource *Capsule = m_pSwitch->CapsuleSource()) {
    CAutoLock Guard(m_pSwitch->SourceLock());
    Capsule->GetLength(Bytes, Seconds);
  }
  return S_OK;
}

STDMETHODIMP CNetSourceFilter::SetLength(LONG Low, LONG High) {
  if (netsrc::ServerTapeSource *Tape = m_pSwitch->ServerTapeSource()) {
    CAutoLock Guard(m_pSwitch->SourceLock());
    // The unsigned casts stop sign extension: High 1 with Low -1 gives 0x1FFFFFFFF, or 8589934591,
    // where a signed Low would set all the upper bits.
    Tape->SetLength(int64_t(uint64_t(uint32_t(High)) << 32 | uint32_t(Low)));
  }
  return S_OK;
}

// The live clock waits for data: it ends with a close or a flush, or after
// the data wait, leaving its outputs as they were.
STDMETHODIMP CNetSourceFilter::GetLiveClock(LONGLONG *Bytes, double *Seconds) {
  if (!Bytes || !Seconds)
    return S_OK;
  // The source lock is held through the whole wait. SetHold can still end it, as it sets the live
  // source's flag without that lock.
  if (netsrc::LiveSocketSource *Live = m_pSwitch->LiveSource()) {
    CAutoLock Guard(m_pSwitch->SourceLock());
    Live->GetLiveClock(Bytes, Seconds);
  }
  return S_OK;
}

STDMETHODIMP CNetSourceFilter::SetLiveStreamType(LONG Type) {
  // Open hands the ring its kind and rate, so a type set after Load changes the headers at once
  // but the ring only at the next Open.
  if (netsrc::LiveSocketSource *Live = m_pSwitch->LiveSource()) {
    CAutoLock Guard(m_pSwitch->SourceLock());
    Live->SetStreamType(Type);
  }
  return S_OK;
}

STDMETHODIMP CNetSourceFilter::GetLiveBuffered(LONGLONG *Bytes, double *Seconds) {
  if (!Bytes || !Seconds)
    return S_OK;
  if (netsrc::LiveSocketSource *Live = m_pSwitch->LiveSource()) {
    CAutoLock Guard(m_pSwitch->SourceLock());
    Live->GetLiveBuffered(Bytes, Seconds);
  }
  return S_OK;
}

STDMETHODIMP CNetSourceFilter::SetReencodeNotifyWindow(LONG Window) {
  // A window handle has 32 significant bits, so a LONG can carry it, widened with its sign. The
  // source passes it to the ring in Open, so it must be set before Load.
  if (netsrc::LiveSocketSource *Live = m_pSwitch->LiveSource())
    Live->SetNotifyWindow(reinterpret_cast<HWND>(static_cast<LONG_PTR>(Window)));
  return S_OK;
}

STDMETHODIMP CNetSourceFilter::GetPages(CAUUID *Pages) {
  if (!Pages)
    return E_POINTER;
  // The count stays 0 until the array exists, so a failed allocation leaves an empty list. The
  // caller frees the array with CoTaskMemFree.
  Pages->cElems = 0;
  Pages->pElems = static_cast<GUID *>(CoTaskMemAlloc(sizeof(GUID)));
  if (!Pages->pElems)
    return E_OUTOFMEMORY;
  Pages->cElems = 1;
  Pages->pElems[0] = CLSID_NetSourcePropertyPage;
  return S_OK;
}

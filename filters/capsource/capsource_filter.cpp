#include "filters/capsource/capsource_filter.h"

#include <cstring>
#include <new>
#include <vector>

#include "filters/capsource/pack_scan.h"

namespace capsource {

namespace {
const REGPINTYPES kStream = {&MEDIATYPE_Stream, &GUID_NULL};
char OutputName[] = "Output";
const REGFILTERPINS kPins[] = {{OutputName, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, "Input", 1, &kStream}};

// The two types the pin offers: an MPEG-1 system stream read in units of
// 512 bytes, an MPEG-2 program stream read byte by byte.
struct OfferedType {
  const GUID *Subtype;
  ULONG SampleSize;
};
const OfferedType kOffered[] = {{&MEDIASUBTYPE_MPEG1System, 512}, {&MEDIASUBTYPE_MPEG2_PROGRAM, 1}};

HWND windowOf(DWORD Value) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(Value)); }
}  // namespace

const AMOVIESETUP_FILTER g_CapsourceSetup = {&CLSID_Capsource, "Corvane Video Capsule Source Filter", 0x400000, 1,
                                             kPins};

CapsourceFilter::CapsourceFilter(LPUNKNOWN Outer, std::unique_ptr<TapeAccess> Tape, HRESULT *Result)
    : CAsyncReader("Corvane Video Capsule Source Filter", Outer, &Stream, Result, CLSID_Capsource),
      m_Tape(std::move(Tape)) {
  m_mt.InitMediaType();
  m_mt.SetType(&MEDIATYPE_Stream);
  m_mt.SetSubtype(&MEDIASUBTYPE_MPEG2_PROGRAM);
}

CapsourceFilter::~CapsourceFilter() {
  Stream.Cancel(true);
  CloseTape();
}

STDMETHODIMP CapsourceFilter::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  if (Iid == IID_ICapsource)
    return GetInterface(static_cast<ICapsource *>(this), Object);
  if (Iid == IID_IFileSourceFilter)
    return GetInterface(static_cast<IFileSourceFilter *>(this), Object);
  return CAsyncReader::NonDelegatingQueryInterface(Iid, Object);
}

// --- ICapsource -----------------------------------------------------------------------

STDMETHODIMP CapsourceFilter::put_KavoParam(DWORD Window, DWORD TapeID, DWORD Mode) {
  CAutoLock Guard(&m_csFilter);
  m_Window = Window;
  CloseTape();
  if (TapeID == 0)
    TapeID = 1;
  if (Mode != 1 && Mode != 2)
    return E_FAIL;
  return m_Tape->open(windowOf(Window), TapeID, Mode == 2) == 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CapsourceFilter::CloseTape() {
  CAutoLock Guard(&m_csFilter);
  if (m_Tape->isOpen()) {
    // No read may be under way on a tape being closed.
    Stream.Lock();
    m_Tape->close();
    Stream.reset();
    Stream.Unlock();
  }
  return S_OK;
}

STDMETHODIMP CapsourceFilter::Load(LPCOLESTR Name, const AM_MEDIA_TYPE *) {
  if (!Name)
    return E_POINTER;
  CAutoLock Guard(&m_csFilter);
  if (!m_Tape->isOpen())
    return E_FAIL;
  Stream.Lock();
  const HRESULT Result = loadOpenTape();
  Stream.Unlock();
  if (SUCCEEDED(Result)) {
    m_bLoaded = true;  // the pin is there once there is something to read
    IncrementPinVersion();
  }
  return Result;
}

HRESULT CapsourceFilter::loadOpenTape() {
  // A viewer may open a recording in its first seconds, before the writer
  // has vouched for any picture: wait for them as a chasing read would.
  const bool Recording = m_Tape->openedFacts().Status == kStatusRecording;
  for (int Try = 0;; ++Try) {
    bool RanOut = false;
    const HRESULT Result = loadOnce(&RanOut);
    if (Result == S_OK || !RanOut || !Recording || Try == kLoadWaitTries)
      return Result;
    Sleep(kChaseRetryMs);
    m_Tape->reload();
    // Once the recording has ended, what is there is all there will be:
    // one more look decides.
    TapeFacts Now;
    if (m_Tape->queryFacts(Now) != 0 || Now.Status != kStatusRecording)
      Try = kLoadWaitTries - 1;
  }
}

HRESULT CapsourceFilter::loadOnce(bool *RanOut) {
  if (m_Tape->seek(0) != 0)
    return E_FAIL;
  uint8_t First[kFirstPackBytes];
  uint64_t Got = 0;
  const DWORD Code = m_Tape->read(First, sizeof First, &Got);
  if (Code != 0 || Got != sizeof First) {
    *RanOut = Code == kEndOfData || (Code == 0 && Got < sizeof First);
    return E_FAIL;
  }
  const bool Mpeg2 = isMpeg2Pack(First);
  if (Mpeg2 && findSequenceHeader(RanOut) != S_OK)
    return E_FAIL;
  const uint64_t MuxRate = muxRateOf(First, Mpeg2);

  const TapeFacts Opened = m_Tape->openedFacts();
  bool Chasing = Opened.Status == kStatusRecording;
  int64_t Length = Chasing ? int64_t(MuxRate / 8 * kChasingSeconds) : Opened.MovieSize;
  if (Chasing) {
    // The recording may have ended since the tape was opened; when the
    // question fails, the chase goes on.
    TapeFacts Now;
    if (m_Tape->queryFacts(Now) == 0 && Now.Status != kStatusRecording) {
      Chasing = false;
      Length = Now.MovieSize;
      m_Tape->reload();
    }
  }
  if (!Chasing && !Mpeg2)
    Length = presentedOf(Length);
  if (m_Tape->seek(0) != 0)
    return E_FAIL;
  Stream.setUp(m_Tape.get(), Length, !Mpeg2, Chasing);
  m_MpegType = Mpeg2 ? 0 : 1;
  m_mt.SetSubtype(Mpeg2 ? &MEDIASUBTYPE_MPEG2_PROGRAM : &MEDIASUBTYPE_MPEG1System);
  m_mt.SetSampleSize(kOffered[Mpeg2 ? 1 : 0].SampleSize);
  m_mt.SetTemporalCompression(TRUE);
  return S_OK;
}

// An MPEG-2 capsule must carry a video sequence header at the start of a
// video packet's payload somewhere, or there is no picture to show.
HRESULT CapsourceFilter::findSequenceHeader(bool *RanOut) {
  if (m_Tape->seek(0) != 0)
    return E_FAIL;
  std::vector<uint8_t> Block(kScanBlockBytes);
  for (;;) {
    uint64_t Got = 0;
    const DWORD Code = m_Tape->read(Block.data(), Block.size(), &Got);
    if (Got > Block.size())
      return E_FAIL;
    if (packsHoldSequenceHeader(Block.data(), size_t(Got)))
      return S_OK;
    if (Code != 0 || Got < Block.size()) {
      *RanOut = Code == kEndOfData || Code == 0;
      return E_FAIL;  // the data ended without one
    }
  }
}

STDMETHODIMP CapsourceFilter::get_TapeLength(DWORD *LengthMs) {
  if (!LengthMs)
    return E_POINTER;
  CAutoLock Guard(&m_csFilter);
  *LengthMs = m_Tape->isOpen() ? m_Tape->openedFacts().LengthMs : 1;
  return S_OK;
}

STDMETHODIMP CapsourceFilter::get_MovieSize(ULONGLONG *Bytes) {
  if (!Bytes)
    return E_POINTER;
  CAutoLock Guard(&m_csFilter);
  *Bytes = m_Tape->isOpen() ? ULONGLONG(m_Tape->openedFacts().MovieSize) : 1;
  return S_OK;
}

STDMETHODIMP CapsourceFilter::get_MpegType(DWORD *Type) {
  if (!Type)
    return E_POINTER;
  *Type = m_MpegType;
  return S_OK;
}

STDMETHODIMP CapsourceFilter::GetCurFile(LPOLESTR *File, AM_MEDIA_TYPE *Type) {
  if (!File)
    return E_POINTER;
  *File = nullptr;
  if (!Type)
    return S_OK;
  CMediaType Current;
  Current.InitMediaType();
  Current.SetType(&MEDIATYPE_Stream);
  Current.SetSubtype(m_MpegType ? &MEDIASUBTYPE_MPEG1System : &MEDIASUBTYPE_MPEG2_PROGRAM);
  return CopyMediaType(Type, &Current);
}

// --- State ------------------------------------------------------------------------------

STDMETHODIMP CapsourceFilter::Stop() {
  Stream.Cancel(true);
  return CAsyncReader::Stop();
}

STDMETHODIMP CapsourceFilter::Pause() {
  Stream.Cancel(false);
  return CAsyncReader::Pause();
}

// --- The pin's types --------------------------------------------------------------------

HRESULT CapsourceFilter::GetPinMediaType(int Position, CMediaType *Type) {
  if (Position < 0)
    return E_INVALIDARG;
  if (Position >= int(std::size(kOffered)))
    return VFW_S_NO_MORE_ITEMS;
  Type->InitMediaType();
  Type->SetType(&MEDIATYPE_Stream);
  Type->SetSubtype(kOffered[Position].Subtype);
  Type->SetSampleSize(kOffered[Position].SampleSize);
  Type->SetTemporalCompression(TRUE);
  return S_OK;
}

HRESULT CapsourceFilter::CheckPinMediaType(const CMediaType *Type) {
  if (*Type->Type() != MEDIATYPE_Stream)
    return S_FALSE;
  return *Type->Subtype() == MEDIASUBTYPE_MPEG1System || *Type->Subtype() == MEDIASUBTYPE_MPEG2_PROGRAM ? S_OK
                                                                                                        : S_FALSE;
}

}  // namespace capsource

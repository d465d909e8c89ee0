#include "platform/dshow/base/source.h"

#include <algorithm>

CSource::CSource(LPCSTR Name, LPUNKNOWN Outer, CLSID Clsid, HRESULT *Result)
    : CBaseFilter(Name, Outer, &m_cStateLock, Clsid, Result) {}

CSource::~CSource() {
  // Each stream removes itself as it goes.
  while (!m_paStreams.empty())
    delete m_paStreams.back();
}

int CSource::GetPinCount() {
  CAutoLock Guard(&m_cStateLock);
  return int(m_paStreams.size());
}

CBasePin *CSource::GetPin(int Index) {
  CAutoLock Guard(&m_cStateLock);
  return Index >= 0 && size_t(Index) < m_paStreams.size() ? m_paStreams[size_t(Index)] : nullptr;
}

HRESULT CSource::AddPin(CSourceStream *Stream) {
  CAutoLock Guard(&m_cStateLock);
  m_paStreams.push_back(Stream);
  IncrementPinVersion();
  return S_OK;
}

STDMETHODIMP CSource::Stop() {
  // The threads end first, outside the state lock: CBaseFilter::Stop holds
  // it while the pins go inactive, and a thread that asked for it just then
  // would wait for the stop while the stop waited to join the thread.
  std::vector<CSourceStream *> Streams;
  {
    CAutoLock Guard(&m_cStateLock);
    if (m_State != State_Stopped)
      Streams = m_paStreams;
  }
  for (CSourceStream *Stream : Streams)
    if (Stream->IsConnected())
      Stream->Inactive();
  return CBaseFilter::Stop();
}

HRESULT CSource::RemovePin(CSourceStream *Stream) {
  CAutoLock Guard(&m_cStateLock);
  auto It = std::find(m_paStreams.begin(), m_paStreams.end(), Stream);
  if (It == m_paStreams.end())
    return S_FALSE;
  m_paStreams.erase(It);
  IncrementPinVersion();
  return S_OK;
}

CSourceStream::CSourceStream(LPCSTR ObjectName, HRESULT *Result, CSource *Filter, LPCOLESTR PinName)
    : CBaseOutputPin(ObjectName, Filter, Filter->pStateLock(), Result, PinName), m_pFilter(Filter) {
  Filter->AddPin(this);
}

CSourceStream::~CSourceStream() {
  stopThread();
  m_pFilter->RemovePin(this);
}

HRESULT CSourceStream::CheckMediaType(const CMediaType *Type) {
  CMediaType Mine;
  if (FAILED(GetMediaType(&Mine)))
    return E_FAIL;
  return Mine == *Type ? S_OK : E_FAIL;
}

HRESULT CSourceStream::GetMediaType(int Position, CMediaType *Type) {
  if (Position < 0)
    return E_INVALIDARG;
  if (Position > 0)
    return VFW_S_NO_MORE_ITEMS;
  return GetMediaType(Type);
}

HRESULT CSourceStream::Active() {
  if (m_pFilter->IsActive())
    return S_FALSE;
  if (!IsConnected())
    return NOERROR;
  HRESULT Result = CBaseOutputPin::Active();
  if (FAILED(Result))
    return Result;
  startThread();
  return S_OK;
}

HRESULT CSourceStream::Inactive() {
  if (!IsConnected())
    return NOERROR;
  Stopping = true;
  // Decommitting first wakes a thread waiting for a buffer.
  HRESULT Result = CBaseOutputPin::Inactive();
  stopThread();
  return Result;
}

HRESULT CSourceStream::RestartFromNewPosition() {
  if (!ThreadExists())
    return S_FALSE;
  Stopping = true;
  // Downstream drops what it holds and stops waiting, so the thread can see
  // the stop.
  DeliverBeginFlush();
  stopThread();
  DeliverEndFlush();
  startThread();
  return S_OK;
}

void CSourceStream::startThread() {
  if (Worker.joinable())
    return;
  Stopping = false;
  Worker = std::thread([this] {
    if (SUCCEEDED(OnThreadCreate())) {
      OnThreadStartPlay();
      DoBufferProcessingLoop();
    }
    OnThreadDestroy();
  });
}

void CSourceStream::stopThread() {
  Stopping = true;
  // Without a time-out: a thread left running could still deliver from a
  // pin that is going away. The stop flag, the decommit and the filter's own
  // wake-ups reach the thread wherever it waits, and CSource::Stop joins it
  // without holding the state lock, so it always comes back.
  if (Worker.joinable() && Worker.get_id() != std::this_thread::get_id())
    Worker.join();
}

HRESULT CSourceStream::DoBufferProcessingLoop() {
  while (!Stopping) {
    IMediaSample *Sample = nullptr;
    HRESULT Result = GetDeliveryBuffer(&Sample, nullptr, nullptr, 0);
    if (FAILED(Result))
      return S_OK; // decommitted: we are stopping
    if (Stopping) {
      Sample->Release();
      return S_OK;
    }
    Result = FillBuffer(Sample);
    if (Result == S_OK) {
      Result = Deliver(Sample);
      Sample->Release();
      // Downstream wants no more (S_FALSE) or failed: stop quietly; a
      // flush restarts the thread when it was a seek.
      if (Result != S_OK)
        return S_OK;
    } else if (Result == S_FALSE) {
      Sample->Release();
      DeliverEndOfStream();
      return S_OK;
    } else {
      Sample->Release();
      // The reason first: the end of the stream follows from it.
      m_pFilter->NotifyEvent(EC_ERRORABORT, Result, 0);
      DeliverEndOfStream();
      return Result;
    }
  }
  return S_OK;
}

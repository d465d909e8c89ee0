/*
 * Lets a splitter pull stream bytes by turning its media samples into byte ranges for the request
 * queue. While connecting, the pin offers two MPEG stream types, notes whether the peer asks for
 * IAsyncReader and ends the switch's connect phase. After that, Request and SyncReadAligned both
 * work out their range in rangeOf, while SyncRead passes a plain position and length straight on.
 * The queue and the switch are borrowed pointers that must outlive the pin's use of them.
 */
#include "netsrcfilt/output_pin.h"

#include <algorithm>
#include <climits>

CNetSourcePin::CNetSourcePin(HRESULT *Result, CBaseFilter *Filter, CCritSec *Lock, CAsyncRequestQueue *Queue,
                             CSourceSwitch *Switch)
    : CBasePin("Net source output pin", Filter, Lock, Result, "Output", PINDIR_OUTPUT), m_pQueue(Queue),
      m_pSwitch(Switch) {}

STDMETHODIMP CNetSourcePin::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  if (Iid == IID_IAsyncReader) {
    // The query itself is the evidence that the peer can pull; CompleteConnect tests this flag.
    m_bQueriedForAsyncReader = true;
    return GetInterface(static_cast<IAsyncReader *>(this), Object);
  }
  return CBasePin::NonDelegatingQueryInterface(Iid, Object);
}

HRESULT CNetSourcePin::GetMediaType(int Position, CMediaType *Type) {
  if (Position < 0)
    return E_INVALIDARG;
  // Two types are offered, MPEG-1 system first; a position past them ends the enumeration with a
  // success code, not an error.
  if (Position > 1)
    return VFW_S_NO_MORE_ITEMS;
  Type->InitMediaType();
  Type->SetType(&MEDIATYPE_Stream);
  if (Position == 0) {
    Type->SetSubtype(&MEDIASUBTYPE_MPEG1System);
    Type->SetSampleSize(512);
  } else {
    Type->SetSubtype(&MEDIASUBTYPE_MPEG2_PROGRAM);
    Type->SetSampleSize(1);
  }
  Type->SetTemporalCompression(TRUE);
  return S_OK;
}

HRESULT CNetSourcePin::CheckMediaType(const CMediaType *Type) {
  CAutoLock Guard(m_pLock);
  // S_FALSE refuses the type yet passes SUCCEEDED, so a caller has to compare with S_OK.
  if (*Type->Type() != MEDIATYPE_Stream)
    return S_FALSE;
  const GUID &Sub = *Type->Subtype();
  return Sub == MEDIASUBTYPE_MPEG1System || Sub == MEDIASUBTYPE_MPEG2_PROGRAM ? S_OK : S_FALSE;
}

HRESULT CNetSourcePin::CheckConnect(IPin *Pin) {
  // Cleared for each attempt, so that a query made by an earlier peer does not count for this one.
  m_bQueriedForAsyncReader = false;
  return CBasePin::CheckConnect(Pin);
}

HRESULT CNetSourcePin::BreakConnect() {
  m_bQueriedForAsyncReader = false;
  return CBasePin::BreakConnect();
}

// The splitter has read what it needs of the stream's start and end by now:
// from here on the sources serve their real bytes, even if this peer is
// refused.
HRESULT CNetSourcePin::CompleteConnect(IPin *Receive) {
  m_pSwitch->EndConnectPhase(0);
  if (!m_bQueriedForAsyncReader)
    return VFW_E_NO_TRANSPORT;
  return CBasePin::CompleteConnect(Receive);
}

STDMETHODIMP CNetSourcePin::RequestAllocator(IMemAllocator *Preferred, ALLOCATOR_PROPERTIES *Properties,
                                             IMemAllocator **Actual) {
  if (!Properties || !Actual)
    return E_POINTER;
  *Actual = nullptr;
  const LONG Align = m_pQueue->Alignment();
  ALLOCATOR_PROPERTIES Want = *Properties;
  // The alignment asked for is kept only if it is a multiple of the queue's: with 512, a request
  // for 1 becomes 512 and 1024 stays.
  if (Want.cbAlign == 0 || Want.cbAlign % Align != 0)
    Want.cbAlign = Align;
  ALLOCATOR_PROPERTIES Got{};
  // The peer's allocator is taken only if the alignment it settles on also suits the queue;
  // otherwise the pin makes its own below.
  if (Preferred && SUCCEEDED(Preferred->SetProperties(&Want, &Got)) && Got.cbAlign % Align == 0) {
    // The caller receives a reference of its own here. An allocator made below hands over the one
    // it was created with.
    Preferred->AddRef();
    *Actual = Preferred;
    return S_OK;
  }
  IMemAllocator *Made = nullptr;
  HRESULT Result = CreateMemoryAllocator(&Made);
  if (FAILED(Result) || !Made)
    return Result == E_NOINTERFACE ? E_NOINTERFACE : E_OUTOFMEMORY;
  Result = Made->SetProperties(&Want, &Got);
  if (SUCCEEDED(Result) && Got.cbAlign % Align == 0) {
    *Actual = Made;
    return S_OK;
  }
  Made->Release();
  return FAILED(Result) ? Result : VFW_E_BADALIGN;
}

// Sample times are byte positions multiplied by UNITS (10,000,000), so a start time of
// 20,480,000,000 means byte 2048.
HRESULT CNetSourcePin::rangeOf(IMediaSample *Sample, LONGLONG *Start, LONG *Length, BYTE **Buffer) {
  if (!Sample)
    return E_POINTER;
  REFERENCE_TIME From = 0, To = 0;
  HRESULT Result = Sample->GetTime(&From, &To);
  if (FAILED(Result))
    return Result;
  // The sample's times come from the puller: they may not name more than
  // the sample's buffer holds, nor a place before the start.
  if (From < 0 || To < From)
    return VFW_E_BUFFER_OVERFLOW;
  *Start = From / UNITS;
  LONGLONG Bytes = To / UNITS - *Start;
  LONGLONG Total = 0, Available = 0;
  m_pQueue->Length(&Total, &Available);
  // A stated length is the source's (a server's word): the end is worked
  // out without overflow however long it claims to be.
  const LONG Align = m_pQueue->Alignment();
  // The end is rounded up to the alignment so that the last read stays aligned: 1000 bytes at 512
  // give 1024. A total too close to the largest value gives the largest multiple instead.
  const LONGLONG Rounded = Total <= 0 ? 0 : Total > LLONG_MAX - Align ? LLONG_MAX / Align * Align
                                                                       : (Total + Align - 1) / Align * Align;
  // For 1000 bytes at alignment 512, a sample from 512 to 1536 is cut to 512 bytes, and its stop
  // time becomes the true end, 1000. A start beyond the rounded end gives a length of 0.
  if (Bytes > Rounded - *Start) {
    Bytes = std::max<LONGLONG>(0, Rounded - *Start);
    REFERENCE_TIME End = Total > LLONG_MAX / UNITS ? LLONG_MAX : Total * UNITS;
    Sample->SetTime(&From, &End);
  }
  // Tested after the cut, so a range reaching past the stream's end may still fit. GetSize returns
  // a LONG, so passing this test also keeps the cast below from losing bits.
  if (Bytes > Sample->GetSize())
    return VFW_E_BUFFER_OVERFLOW;
  *Length = LONG(Bytes);
  return Sample->GetPointer(Buffer);
}

STDMETHODIMP CNetSourcePin::Request(IMediaSample *Sample, DWORD_PTR User) {
  LONGLONG Start = 0;
  LONG Bytes = 0;
  BYTE *Buffer = nullptr;
  HRESULT Result = rangeOf(Sample, &Start, &Bytes, &Buffer);
  if (FAILED(Result))
    return Result;
  // The sample travels along as the request's context, which is how WaitForNext gets it back.
  return m_pQueue->Request(Start, Bytes, TRUE, Buffer, Sample, User);
}

STDMETHODIMP CNetSourcePin::WaitForNext(DWORD Timeout, IMediaSample **Sample, DWORD_PTR *User) {
  if (!Sample || !User)
    return E_POINTER;
  LPVOID Context = nullptr;
  LONG Actual = 0;
  HRESULT Result = m_pQueue->WaitForNext(Timeout, &Context, User, &Actual);
  *Sample = static_cast<IMediaSample *>(Context);
  // There may be no sample to hand out, and after a failure the sample is returned with its data
  // length left alone.
  if (*Sample && SUCCEEDED(Result))
    (*Sample)->SetActualDataLength(Actual);
  return Result;
}

STDMETHODIMP CNetSourcePin::SyncReadAligned(IMediaSample *Sample) {
  LONGLONG Start = 0;
  LONG Bytes = 0;
  BYTE *Buffer = nullptr;
  HRESULT Result = rangeOf(Sample, &Start, &Bytes, &Buffer);
  if (FAILED(Result))
    return Result;
  LONG Actual = 0;
  Result = m_pQueue->SyncReadAligned(Start, Bytes, Buffer, &Actual);
  // Set on failure too; Actual starts at 0, so the sample does not keep a length from earlier use.
  Sample->SetActualDataLength(Actual);
  return Result;
}

STDMETHODIMP CNetSourcePin::SyncRead(LONGLONG Position, LONG Length, BYTE *Buffer) {
  return m_pQueue->SyncRead(Position, Length, Buffer);
}

STDMETHODIMP CNetSourcePin::Length(LONGLONG *Total, LONGLONG *Available) {
  if (!Total || !Available)
    return E_POINTER;
  return m_pQueue->Length(Total, Available);
}

// CNetSourcePin: the filter's one output pin, "Output". A splitter pulls
// from it through IAsyncReader; a peer that does not ask for the reader
// cannot be served, so its connection is refused.
#pragma once

#include "netsrcfilt/request_queue.h"
#include "netsrcfilt/source_switch.h"

class CNetSourcePin : public CBasePin, public IAsyncReader {
public:
  CNetSourcePin(HRESULT *Result, CBaseFilter *Filter, CCritSec *Lock, CAsyncRequestQueue *Queue,
                CSourceSwitch *Switch);
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override { return NonDelegatingQueryInterface(Iid, Object); }
  STDMETHODIMP_(ULONG) AddRef() override { return NonDelegatingAddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return NonDelegatingRelease(); }
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;

  HRESULT CheckMediaType(const CMediaType *Type) override;
  HRESULT GetMediaType(int Position, CMediaType *Type) override;
  HRESULT CheckConnect(IPin *Pin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin *Receive) override;
  STDMETHODIMP QueryInternalConnections(IPin **, ULONG *) override { return E_NOTIMPL; }
  STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
  STDMETHODIMP BeginFlush() override { return m_pQueue->BeginFlush(); }
  STDMETHODIMP EndFlush() override { return m_pQueue->EndFlush(); }

  STDMETHODIMP RequestAllocator(IMemAllocator *Preferred, ALLOCATOR_PROPERTIES *Properties,
                                IMemAllocator **Actual) override;
  STDMETHODIMP Request(IMediaSample *Sample, DWORD_PTR User) override;
  STDMETHODIMP WaitForNext(DWORD Timeout, IMediaSample **Sample, DWORD_PTR *User) override;
  STDMETHODIMP SyncReadAligned(IMediaSample *Sample) override;
  STDMETHODIMP SyncRead(LONGLONG Position, LONG Length, BYTE *Buffer) override;
  STDMETHODIMP Length(LONGLONG *Total, LONGLONG *Available) override;

private:
  // The byte range a sample's times name, cut at the stream's end (the
  // sample's stop time then says where the stream ends), and its buffer.
  HRESULT rangeOf(IMediaSample *Sample, LONGLONG *Start, LONG *Length, BYTE **Buffer);

  CAsyncRequestQueue *m_pQueue;
  CSourceSwitch *m_pSwitch;
  bool m_bQueriedForAsyncReader = false;
};

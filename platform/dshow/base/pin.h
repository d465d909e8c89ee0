// CBasePin and its input and output forms: media type negotiation,
// connection and disconnection, allocator choice, and delivery.
#pragma once

#include "platform/dshow/base/allocator.h"
#include "platform/dshow/base/filter.h"

#include <string>

// What both directions share: identity, the connection sequence and the current segment. A derived
// pin must at least supply CheckMediaType; the other hooks have defaults that let a connection go
// through.
class CBasePin : public CUnknown, public IPin, public IQualityControl {
public:
  CBasePin(LPCSTR ObjectName, CBaseFilter *Filter, CCritSec *Lock, HRESULT *Result, LPCOLESTR PinName,
           PIN_DIRECTION Direction);
  ~CBasePin() override;

  // A pin lives as long as its filter: references go to the filter.
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override { return NonDelegatingQueryInterface(Iid, Object); }
  STDMETHODIMP_(ULONG) AddRef() override { return NonDelegatingAddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return NonDelegatingRelease(); }
  // The count moved is the filter's, not one of the pin's own. A filter that kept a counted
  // reference to its own pin would therefore keep itself alive.
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override { return m_pFilter->AddRef(); }
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override { return m_pFilter->Release(); }
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;

  // Called on the pin that starts the connection; it calls ReceiveConnection on the other one.
  STDMETHODIMP Connect(IPin *Receive, const AM_MEDIA_TYPE *Type) override;
  STDMETHODIMP ReceiveConnection(IPin *Connector, const AM_MEDIA_TYPE *Type) override;
  // An unconnected pin answers S_FALSE.
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin **Pin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE *Type) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO *Info) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION *Direction) override;
  STDMETHODIMP QueryId(LPOLESTR *Id) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE *Type) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes **Enum) override;
  STDMETHODIMP QueryInternalConnections(IPin **Pins, ULONG *Count) override;
  STDMETHODIMP EndOfStream() override { return S_OK; }
  STDMETHODIMP NewSegment(REFERENCE_TIME Start, REFERENCE_TIME Stop, double Rate) override;
  STDMETHODIMP Notify(IBaseFilter *Self, Quality Q) override { return E_NOTIMPL; }
  STDMETHODIMP SetSink(IQualityControl *Sink) override;

  // Hooks of derived pins.
  virtual HRESULT CheckMediaType(const CMediaType *Type) = 0;
  // Runs with m_Connected already set. An override should call this version too, since it is what
  // stores the type in m_mt.
  virtual HRESULT SetMediaType(const CMediaType *Type);
  // The default refuses a pin of the same direction. It runs before any type is checked, once for
  // each type tried.
  virtual HRESULT CheckConnect(IPin *Pin);
  // Also called when an attempt fails early, so an override must cope with resources that were
  // never acquired and with repeated calls.
  virtual HRESULT BreakConnect() { return S_OK; }
  // The last step, with the type set. A failure here undoes the connection.
  virtual HRESULT CompleteConnect(IPin *Receive) { return S_OK; }
  // The preferred types in order; VFW_S_NO_MORE_ITEMS past the last.
  virtual HRESULT GetMediaType(int Position, CMediaType *Type);
  virtual HRESULT Active() { return S_OK; }
  virtual HRESULT Inactive() { return S_OK; }
  virtual HRESULT Run(REFERENCE_TIME Start) { return S_OK; }

  BOOL IsConnected() const { return m_Connected != nullptr; }
  // Adds no reference, unlike ConnectedTo, so the pointer is good only while the connection lasts.
  IPin *GetConnected() const { return m_Connected; }
  BOOL IsStopped() { return m_pFilter->IsStopped(); }
  const std::string &Name() const { return m_pName; }
  CMediaType &CurrentMediaType() { return m_mt; }
  REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
  REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
  double CurrentRate() const { return m_dRate; }

protected:
  HRESULT AgreeMediaType(IPin *Receive, const CMediaType *Type);
  HRESULT TryMediaTypes(IPin *Receive, const CMediaType *Type, IEnumMediaTypes *Enum);
  HRESULT AttemptConnection(IPin *Receive, const CMediaType *Type);

  std::string m_pName;
  // A counted reference while connected, null otherwise; IsConnected rests on this alone.
  IPin *m_Connected = nullptr;
  PIN_DIRECTION m_dir;
  // Supplied by the creator and not deleted here, so it must outlive the pin.
  CCritSec *m_pLock;
  bool m_bRunTimeError = false;
  bool m_bTryMyTypesFirst = false;
  // Not counted, because the filter outlives its pins.
  CBaseFilter *m_pFilter;
  IQualityControl *m_pQSink = nullptr;
  // Keeps its last value after a disconnect; ConnectionMediaType therefore checks m_Connected
  // before copying it.
  CMediaType m_mt;
  // Until NewSegment is called, the segment is the whole stream at normal speed.
  REFERENCE_TIME m_tStart = 0;
  REFERENCE_TIME m_tStop = MAX_TIME;
  double m_dRate = 1.0;
};

// The sending side. It takes the other pin's IMemInputPin in CheckConnect, picks the allocator in
// CompleteConnect and gives both back in BreakConnect. A derived pin must supply DecideBufferSize.
class CBaseOutputPin : public CBasePin {
public:
  CBaseOutputPin(LPCSTR ObjectName, CBaseFilter *Filter, CCritSec *Lock, HRESULT *Result, LPCOLESTR PinName);
  ~CBaseOutputPin() override;

  HRESULT CompleteConnect(IPin *Receive) override;
  HRESULT CheckConnect(IPin *Pin) override;
  HRESULT BreakConnect() override;
  // The input pin's allocator if it offers one that takes our sizes, else
  // our own; either way the input pin is told which.
  virtual HRESULT DecideAllocator(IMemInputPin *Pin, IMemAllocator **Allocator);
  // May run twice for one connection, first for the input pin's allocator and then for our own, so
  // it must set up the allocator it is given each time.
  virtual HRESULT DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) = 0;
  virtual HRESULT InitAllocator(IMemAllocator **Allocator);
  virtual HRESULT GetDeliveryBuffer(IMediaSample **Sample, REFERENCE_TIME *Start, REFERENCE_TIME *End, DWORD Flags);
  virtual HRESULT Deliver(IMediaSample *Sample);
  virtual HRESULT DeliverEndOfStream();
  virtual HRESULT DeliverBeginFlush();
  virtual HRESULT DeliverEndFlush();
  virtual HRESULT DeliverNewSegment(REFERENCE_TIME Start, REFERENCE_TIME Stop, double Rate);
  HRESULT Active() override;
  HRESULT Inactive() override;

  // Data flows out of an output pin only.
  STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
  STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
  STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }

protected:
  // A counted reference, set by a completed connection; without it Active and GetDeliveryBuffer
  // fail.
  IMemAllocator *m_pAllocator = nullptr;
  // The same peer as m_Connected, through its sample interface: samples go through this one,
  // stream events through m_Connected.
  IMemInputPin *m_pInputPin = nullptr;
};

// The receiving side. It offers an allocator, remembers the one the output pin settles on, and
// checks each sample before a derived pin processes it.
class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
  CBaseInputPin(LPCSTR ObjectName, CBaseFilter *Filter, CCritSec *Lock, HRESULT *Result, LPCOLESTR PinName);
  ~CBaseInputPin() override;

  // IMemInputPin brings in a second IUnknown, so these three must be overridden again here to
  // serve both bases.
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override { return NonDelegatingQueryInterface(Iid, Object); }
  STDMETHODIMP_(ULONG) AddRef() override { return NonDelegatingAddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return NonDelegatingRelease(); }
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;

  STDMETHODIMP GetAllocator(IMemAllocator **Allocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator *Allocator, BOOL ReadOnly) override;
  // DecideAllocator takes this answer as having no special needs.
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES *Properties) override { return E_NOTIMPL; }
  // Checks that the pin may take a sample now: VFW_E_WRONG_STATE when
  // stopped, S_FALSE while flushing. Derived pins call it first.
  STDMETHODIMP Receive(IMediaSample *Sample) override;
  STDMETHODIMP ReceiveMultiple(IMediaSample **Samples, LONG Count, LONG *Processed) override;
  // S_OK means that Receive may block, the cautious answer for a caller.
  STDMETHODIMP ReceiveCanBlock() override { return S_OK; }
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

  HRESULT BreakConnect() override;
  HRESULT Inactive() override;
  virtual HRESULT CheckStreaming();
  BOOL IsReadOnly() const { return m_bReadOnly; }
  BOOL IsFlushing() const { return m_bFlushing; }
  // The properties of the sample last received.
  AM_SAMPLE2_PROPERTIES &SampleProps() { return m_SampleProps; }

protected:
  // Either made by GetAllocator or set by NotifyAllocator; the latter replaces the former.
  IMemAllocator *m_pAllocator = nullptr;
  BOOL m_bReadOnly = FALSE;
  // Set between BeginFlush and EndFlush; samples arriving meanwhile get S_FALSE.
  BOOL m_bFlushing = FALSE;
  // Overwritten by each sample that passes CheckStreaming. Its buffer pointer belongs to the
  // sample and is not kept alive by this copy.
  AM_SAMPLE2_PROPERTIES m_SampleProps{};
};

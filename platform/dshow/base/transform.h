// CTransformFilter: one input, one output; each sample received becomes one
// sample delivered, made by Transform into a buffer of the output's
// allocator. Seeking and quality messages pass through to upstream.
#pragma once

#include "platform/dshow/base/seeking.h"

// Splits a one-in, one-out filter into a filter object and two pins, which hold pointers to each
// other. The pins repeat many of the filter's virtual methods by name, so that calls arriving at a
// pin can be handled in the filter, with a PIN_DIRECTION where both pins share a step. A derived
// filter must supply the pure virtuals, from Transform to GetMediaType; the other virtuals are
// there to be replaced where needed.
class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
public:
  // A constructor cannot return an HRESULT, so failure is reported through Result, which the
  // creator has to check.
  CTransformInputPin(LPCSTR ObjectName, CTransformFilter *Filter, HRESULT *Result, LPCOLESTR Name);
  STDMETHODIMP Receive(IMediaSample *Sample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME Start, REFERENCE_TIME Stop, double Rate) override;
  HRESULT CheckMediaType(const CMediaType *Type) override;
  HRESULT SetMediaType(const CMediaType *Type) override;
  HRESULT CheckConnect(IPin *Pin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin *Receive) override;

private:
  // A plain pointer that counts no reference: a counted one could tie filter and pin into a cycle
  // that keeps both alive.
  CTransformFilter *m_pTransformFilter;
};

class CTransformOutputPin : public CBaseOutputPin {
public:
  CTransformOutputPin(LPCSTR ObjectName, CTransformFilter *Filter, HRESULT *Result, LPCOLESTR Name);
  ~CTransformOutputPin() override;
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;
  // Quality messages go on upstream.
  STDMETHODIMP Notify(IBaseFilter *Self, Quality Q) override;
  HRESULT CheckMediaType(const CMediaType *Type) override;
  HRESULT SetMediaType(const CMediaType *Type) override;
  HRESULT CheckConnect(IPin *Pin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin *Receive) override;
  HRESULT DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) override;
  HRESULT GetMediaType(int Position, CMediaType *Type) override;

private:
  // The filter's OutputAllocator reads m_pAllocator directly through this pin.
  friend class CTransformFilter;
  CTransformFilter *m_pTransformFilter;
  CPosPassThru *m_pPosition = nullptr;
};

class CTransformFilter : public CBaseFilter {
public:
  CTransformFilter(LPCSTR Name, LPUNKNOWN Outer, REFCLSID Clsid);
  ~CTransformFilter() override;

  // Two even while m_pInput and m_pOutput are still null, so GetPin can be asked for 0 and 1
  // before either pin exists.
  int GetPinCount() override { return 2; }
  CBasePin *GetPin(int Index) override;
  STDMETHODIMP FindPin(LPCOLESTR Id, IPin **Pin) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;

  // What a derived filter does.
  virtual HRESULT Transform(IMediaSample *In, IMediaSample *Out) = 0;
  virtual HRESULT CheckInputType(const CMediaType *In) = 0;
  virtual HRESULT CheckTransform(const CMediaType *In, const CMediaType *Out) = 0;
  virtual HRESULT DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) = 0;
  virtual HRESULT GetMediaType(int Position, CMediaType *Type) = 0;
  virtual HRESULT SetMediaType(PIN_DIRECTION Direction, const CMediaType *Type) { return S_OK; }
  virtual HRESULT CheckConnect(PIN_DIRECTION Direction, IPin *Pin) { return S_OK; }
  virtual HRESULT BreakConnect(PIN_DIRECTION Direction) { return S_OK; }
  virtual HRESULT CompleteConnect(PIN_DIRECTION Direction, IPin *Receive) { return S_OK; }
  virtual HRESULT StartStreaming() { return S_OK; }
  virtual HRESULT StopStreaming() { return S_OK; }
  // By the base classes' convention S_FALSE means the message was not dealt with here and goes on
  // upstream; an override that adjusts its own work returns S_OK to end it.
  virtual HRESULT AlterQuality(Quality Q) { return S_FALSE; }

  virtual HRESULT Receive(IMediaSample *Sample);
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();
  virtual HRESULT NewSegment(REFERENCE_TIME Start, REFERENCE_TIME Stop, double Rate);

protected:
  // An output buffer carrying the input sample's times and flags.
  HRESULT InitializeOutputSample(IMediaSample *In, IMediaSample **Out);
  // The allocator the output pin delivers from; null while unconnected.
  IMemAllocator *OutputAllocator() const { return m_pOutput ? m_pOutput->m_pAllocator : nullptr; }

  friend class CTransformInputPin;
  friend class CTransformOutputPin;
  CCritSec m_csFilter;
  // Apart from m_csFilter, so that a thread holding one does not hold up a thread that needs only
  // the other.
  CCritSec m_csReceive;
  CTransformInputPin *m_pInput = nullptr;
  CTransformOutputPin *m_pOutput = nullptr;
  bool m_bEOSDelivered = false;
  bool m_bSampleSkipped = false;
  bool m_bQualityChanged = false;
};

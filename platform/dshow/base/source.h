// CSource and CSourceStream: a filter whose output pins each run a thread
// that fills samples and delivers them downstream, from the moment the
// filter pauses until it stops. Stop ends the threads before it takes the
// filter's state lock, so a thread may take that lock (the stream time, its
// pin's media type) at any moment without risking a stop that never ends.
#pragma once

#include "platform/dshow/base/pin.h"

#include <atomic>
#include <thread>
#include <vector>

class CSourceStream;

class CSource : public CBaseFilter {
public:
  CSource(LPCSTR Name, LPUNKNOWN Outer, CLSID Clsid, HRESULT *Result = nullptr);
  ~CSource() override;

  int GetPinCount() override;
  CBasePin *GetPin(int Index) override;
  STDMETHODIMP Stop() override;
  // Called by each stream's constructor and destructor.
  HRESULT AddPin(CSourceStream *Stream);
  HRESULT RemovePin(CSourceStream *Stream);
  CCritSec *pStateLock() { return &m_cStateLock; }

protected:
  CCritSec m_cStateLock;
  std::vector<CSourceStream *> m_paStreams;
};

class CSourceStream : public CBaseOutputPin {
public:
  CSourceStream(LPCSTR ObjectName, HRESULT *Result, CSource *Filter, LPCOLESTR PinName);
  ~CSourceStream() override;

  // Fills Sample with the next data: S_OK to deliver it, S_FALSE at the end
  // of the stream, an error to stop with EC_ERRORABORT.
  virtual HRESULT FillBuffer(IMediaSample *Sample) = 0;
  virtual HRESULT OnThreadCreate() { return S_OK; }
  virtual HRESULT OnThreadDestroy() { return S_OK; }
  virtual HRESULT OnThreadStartPlay() { return S_OK; }

  // The pin offers GetMediaType(0) only, unless a derived pin says more.
  HRESULT CheckMediaType(const CMediaType *Type) override;
  HRESULT GetMediaType(int Position, CMediaType *Type) override;
  virtual HRESULT GetMediaType(CMediaType *Type) { return E_UNEXPECTED; }

  // Starting makes the thread; stopping decommits the allocator first, so a
  // thread blocked for a buffer wakes, then joins it. A stop makes the pin
  // inactive twice: first outside the state lock, which ends the thread,
  // then under it, which finds nothing left to do. An override that wakes
  // its thread must allow that.
  HRESULT Active() override;
  HRESULT Inactive() override;

  // Stops the thread, tells downstream to flush and starts again from the
  // new position: what a seek on a running or paused source does.
  HRESULT RestartFromNewPosition();
  BOOL ThreadExists() const { return Worker.joinable(); }

protected:
  // The loop: one buffer, fill, deliver, until the end, an error or a stop.
  virtual HRESULT DoBufferProcessingLoop();
  bool StopRequested() const { return Stopping.load(); }

  CSource *m_pFilter;

private:
  void startThread();
  void stopThread();

  std::thread Worker;
  std::atomic<bool> Stopping{false};
};

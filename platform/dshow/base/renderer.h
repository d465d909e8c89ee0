// CBaseRenderer: a filter with one input pin that presents each sample at
// its time on the graph's clock. Paused, it holds the first sample that
// arrives (the graph is then cued) and blocks upstream; running, it waits for
// each sample's start time, renders it, and tells upstream how late it was.
// After every sample it sends EC_COMPLETE for the end of the stream.
// Without a clock every sample is rendered at once.
#pragma once

#include "platform/dshow/base/frame_png.h"
#include "platform/dshow/base/seeking.h"

#include <condition_variable>
#include <mutex>

class CBaseRenderer;

class CRendererInputPin : public CBaseInputPin {
public:
  CRendererInputPin(CBaseRenderer *Renderer, HRESULT *Result, LPCOLESTR Name);
  STDMETHODIMP Receive(IMediaSample *Sample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME Start, REFERENCE_TIME Stop, double Rate) override;
  HRESULT CheckMediaType(const CMediaType *Type) override;
  HRESULT SetMediaType(const CMediaType *Type) override;
  HRESULT CompleteConnect(IPin *Receive) override;
  HRESULT BreakConnect() override;
  HRESULT Active() override;
  HRESULT Inactive() override;

private:
  CBaseRenderer *m_pRenderer;
};

class CBaseRenderer : public CBaseFilter, public ITaviskRenderProbe {
public:
  CBaseRenderer(REFCLSID Clsid, LPCSTR Name, LPUNKNOWN Outer, HRESULT *Result);
  ~CBaseRenderer() override;
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;

  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME Start) override;
  // Paused without a sample or the end of the stream, the renderer is still
  // on its way: it waits up to Timeout for one, then answers
  // VFW_S_STATE_INTERMEDIATE.
  STDMETHODIMP GetState(DWORD Timeout, FILTER_STATE *State) override;
  int GetPinCount() override { return 1; }
  CBasePin *GetPin(int Index) override;

  STDMETHODIMP GetRenderedCount(LONG *Count) override;
  STDMETHODIMP GetFirstAndLastTime(REFERENCE_TIME *First, REFERENCE_TIME *Last) override;
  STDMETHODIMP IsEndOfStream() override;
  STDMETHODIMP WriteLastFrame(LPCOLESTR PngPath) override;

  // What a derived renderer does.
  virtual HRESULT CheckMediaType(const CMediaType *Type) = 0;
  virtual HRESULT DoRenderSample(IMediaSample *Sample) = 0;
  virtual HRESULT SetMediaType(const CMediaType *Type) { return S_OK; }
  virtual HRESULT CompleteConnect(IPin *Receive) { return S_OK; }
  virtual HRESULT BreakConnect() { return S_OK; }
  virtual void OnReceiveFirstSample(IMediaSample *Sample) {}
  virtual void OnRenderStart(IMediaSample *Sample) {}
  virtual void OnRenderEnd(IMediaSample *Sample) {}
  // Keeps what the probe may be asked to show of a rendered sample.
  virtual void KeepLastFrame(IMediaSample *Sample) {}
  // A sample that came Late (on the clock) may be dropped instead of
  // rendered: it then counts as dropped, and its time still moves the
  // position on.
  virtual bool ShouldDropLate(IMediaSample *Sample, REFERENCE_TIME Late) { return false; }
  // How long before its time a sample is let go: a renderer that feeds a
  // buffer of its own (a sound device) fills it ahead of the clock.
  virtual REFERENCE_TIME RenderAhead(IMediaSample *Sample) { return 0; }
  // Waits while running until the clock (started at Base) reaches Due, the
  // time Sample is let go. By default an advise of the clock; a renderer
  // with a timer of its own (a sound device's buffer) may wait by that.
  enum class ClockWait {
    Over,     // the wait ran out: the caller reads the clock again
    Changed,  // the state changed under it (m_evWake)
    NoAdvise, // the clock takes no advise for Due: rendered at once
  };
  virtual ClockWait WaitForClock(IMediaSample *Sample, IReferenceClock *Clock, REFERENCE_TIME Base,
                                 REFERENCE_TIME Due);

  // Called through the input pin.
  virtual HRESULT Receive(IMediaSample *Sample);
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();
  virtual HRESULT Active() { return S_OK; }
  virtual HRESULT Inactive() { return S_OK; }

protected:
  // Waits until the sample is due, or the state changes under it; S_OK to
  // render, S_FALSE to drop it (stopped, flushing).
  HRESULT WaitForRenderTime(IMediaSample *Sample);
  // Tells the filter upstream how late (positive) or early a sample was.
  void SendQuality(REFERENCE_TIME Late, REFERENCE_TIME TimeStamp);
  void SendEndOfStreamIfDue();
  // Marks the graph cued (a sample or the end of the stream arrived).
  void SetReady();
  void WakeStreaming();

  CCritSec m_InterfaceLock;
  std::mutex m_RendererLock; // the streaming state below
  CRendererInputPin *m_pInputPin = nullptr;
  CRendererPosPassThru *m_pPosition = nullptr;
  HANDLE m_evReady;   // manual reset: cued
  HANDLE m_evWake;    // manual reset: the state changed under a waiting thread
  HANDLE m_evAdvise;  // auto reset: the clock's advise
  bool m_bEOS = false;
  bool m_bEOSDelivered = false;
  bool m_bHaveSample = false;
  bool m_bFlushing = false;
  // A sample is between its last flush check and the end of its rendering;
  // BeginFlush waits for it, so nothing of the old segment is rendered once
  // a flush has begun.
  bool m_bRendering = false;
  std::condition_variable m_RenderDone;
  // The next sample is the first since the start or a flush (a seek): it
  // is shown however late it comes, or the picture from before the seek
  // would stay up while the frames after it are dropped as late.
  bool m_bFirstOfSegment = true;

  // Counts for the probe and quality properties, since the last stop: the
  // samples that reached their time (drawn, or dropped for coming late),
  // the samples dropped (late, or let go by a stop or flush), and of those
  // the late ones.
  LONG m_cRendered = 0;
  LONG m_cDropped = 0;
  LONG m_cLate = 0;
  REFERENCE_TIME m_FirstTime = 0;
  REFERENCE_TIME m_LastTime = 0;
  REFERENCE_TIME m_TotalLate = 0;
  // How late the last sample WaitForRenderTime let go was (0 without a
  // clock); the streaming thread's.
  REFERENCE_TIME m_LastLate = 0;
  // The time stamp of the first sample since the start or a flush; the
  // streaming thread's.
  REFERENCE_TIME m_SegmentFirst = 0;
};

// A video renderer: also answers IQualProp, and keeps the last frame it
// rendered for the probe.
class CBaseVideoRenderer : public CBaseRenderer, public IQualProp {
public:
  CBaseVideoRenderer(REFCLSID Clsid, LPCSTR Name, LPUNKNOWN Outer, HRESULT *Result);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;
  STDMETHODIMP get_FramesDroppedInRenderer(int *Frames) override;
  STDMETHODIMP get_FramesDrawn(int *Frames) override;
  STDMETHODIMP get_AvgFrameRate(int *HundredthsPerSecond) override;
  STDMETHODIMP get_Jitter(int *Milliseconds) override;
  STDMETHODIMP get_AvgSyncOffset(int *Milliseconds) override;
  STDMETHODIMP get_DevSyncOffset(int *Milliseconds) override;
  STDMETHODIMP WriteLastFrame(LPCOLESTR PngPath) override;

protected:
  void KeepLastFrame(IMediaSample *Sample) override;
  // A picture later than its own length (a frame at 30 a second when it
  // states none) is dropped, but never more than a few in a row, so a
  // machine that cannot keep up still shows a moving picture. After a
  // start or a seek the clock runs before the pipeline has filled (the
  // decoder's first pictures cost the most): the pictures of the first
  // half second come late by up to as much and are shown, the stream
  // catching up, rather than dropped.
  bool ShouldDropLate(IMediaSample *Sample, REFERENCE_TIME Late) override;

private:
  LONG m_cDroppedInRow = 0;
  std::mutex m_FrameLock;
  CVideoFrameStore m_LastFrame;
};

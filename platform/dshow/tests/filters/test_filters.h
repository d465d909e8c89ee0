// Filters for the graph tests and the benchmark: a seekable source of
// numbered frames, a converting and copying transform, a live source, a
// renderer that takes only one subtype, and a renderer that records which
// frames it saw and checks that none came early.
#pragma once

#include "platform/dshow/base/base.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace tavisk::dshow::test {

// {9B1E6C30-2F4D-4A8B-9C11-5D7E0A3B4C01}
DEFINE_GUID(CLSID_TestCopyTransform, 0x9B1E6C30, 0x2F4D, 0x4A8B, 0x9C, 0x11, 0x5D, 0x7E, 0x0A, 0x3B, 0x4C, 0x01);
// {9B1E6C30-2F4D-4A8B-9C11-5D7E0A3B4C03}
DEFINE_GUID(CLSID_TestStreamParser, 0x9B1E6C30, 0x2F4D, 0x4A8B, 0x9C, 0x11, 0x5D, 0x7E, 0x0A, 0x3B, 0x4C, 0x03);
// {9B1E6C30-2F4D-4A8B-9C11-5D7E0A3B4C02}
DEFINE_GUID(CLSID_TestNumberedSource, 0x9B1E6C30, 0x2F4D, 0x4A8B, 0x9C, 0x11, 0x5D, 0x7E, 0x0A, 0x3B, 0x4C, 0x02);

// One frame lasts this long: 29.97 frames a second.
constexpr REFERENCE_TIME FrameTime = 333667;

// A YUY2 video type of Width x Height, each frame FrameBytes long (0: the
// picture's own size).
CMediaType videoType(const GUID &Subtype, LONG Width, LONG Height, LONG FrameBytes = 0);

// Numbered frames 0 .. Count-1: frame n carries n in its first four bytes
// and media time n; its stream time counts from the segment start. Seeks
// through IMediaSeeking on its pin. With a gate, the first frame after each
// start waits for openGate.
class NumberedSource : public CSource {
public:
  NumberedSource(LONG Count, const CMediaType &Type, bool Gated = false, bool SecondAudioPin = false);
  // The frame whose filling fails with E_FAIL (-1: none).
  LONG FailAt = -1;
  // Quality messages that reached the output pin from downstream.
  std::atomic<int> QualityMessages{0};
  ~NumberedSource() override;
  void openGate();

private:
  friend class NumberedPin;
  HANDLE Gate;
  bool Gated;
};

// Copies each sample: YUY2 in, UYVY (first) or YUY2 out.
class CopyTransform : public CTransformFilter {
public:
  explicit CopyTransform(LPUNKNOWN Outer = nullptr);
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);
  HRESULT Transform(IMediaSample *In, IMediaSample *Out) override;
  HRESULT CheckInputType(const CMediaType *In) override;
  HRESULT CheckTransform(const CMediaType *In, const CMediaType *Out) override;
  HRESULT DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) override;
  HRESULT GetMediaType(int Position, CMediaType *Type) override;
};
extern const AMOVIESETUP_FILTER CopyTransformSetup;

// A live source: paused it sends nothing and says so (VFW_S_CANT_CUE).
class LiveSource : public CSource {
public:
  explicit LiveSource(const CMediaType &Type);
  STDMETHODIMP GetState(DWORD Timeout, FILTER_STATE *State) override;
  STDMETHODIMP Run(REFERENCE_TIME Start) override;
  STDMETHODIMP Stop() override;
  HANDLE running() const { return Running; }

private:
  HANDLE Running;
};

// Records the number of every frame it renders (and the one it cued when
// paused), and counts frames that arrived before their time.
class RecordingRenderer : public CBaseVideoRenderer {
public:
  // Subtype GUID_NULL: takes any video type.
  explicit RecordingRenderer(const GUID &Subtype = GUID_NULL);
  HRESULT CheckMediaType(const CMediaType *Type) override;
  HRESULT DoRenderSample(IMediaSample *Sample) override;
  void OnReceiveFirstSample(IMediaSample *Sample) override;

  std::vector<uint32_t> frames();
  uint32_t cuedFrame() const { return Cued.load(); }
  int earlyFrames() const { return Early.load(); }
  // How late (stream time) the last frame was rendered.
  REFERENCE_TIME lastLate() const { return LastLate.load(); }
  void clear();

private:
  GUID Subtype;
  std::mutex Lock;
  std::vector<uint32_t> Seen;
  std::atomic<uint32_t> Cued{~0u};
  std::atomic<int> Early{0};
  std::atomic<REFERENCE_TIME> LastLate{0};
};

// One YUY2 input, two outputs: video (YUY2) and audio (PCM). Only for
// building graphs: it passes no data.
class SplitterFilter : public CBaseFilter {
public:
  SplitterFilter();
  ~SplitterFilter() override;
  int GetPinCount() override { return 3; }
  CBasePin *GetPin(int Index) override;

private:
  CCritSec Lock;
  CBasePin *Pins[3];
};

// Pulls a byte stream from an asynchronous reader (it takes the reader when
// it connects) and offers YUY2 video: enough to build a graph from a file.
class StreamParser : public CBaseFilter {
public:
  explicit StreamParser(LPUNKNOWN Outer = nullptr);
  ~StreamParser() override;
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);
  int GetPinCount() override { return 2; }
  CBasePin *GetPin(int Index) override;

private:
  CCritSec Lock;
  CBasePin *Pins[2];
};
extern const AMOVIESETUP_FILTER StreamParserSetup;

// Holds a new filter as its IBaseFilter, as the graph would.
template <class T> IBaseFilter *asFilter(T *Filter) {
  IBaseFilter *Result = nullptr;
  Filter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void **>(&Result));
  return Result;
}

// The first pin of Filter in Direction (referenced), or null.
IPin *pinOf(IBaseFilter *Filter, PIN_DIRECTION Direction, int Skip = 0);

} // namespace tavisk::dshow::test

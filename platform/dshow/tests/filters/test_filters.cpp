/*
 * Provides small filters that the graph tests connect and run: sources, a copying transform, a
 * splitter, a stream parser and a recording renderer. The numbered source writes each frame's
 * number into the first four bytes of its sample, and the renderer reads it back, so a test can
 * tell which frames arrived and in what order. Sources push from a streaming thread, while seeks,
 * stops and gate openings come from other threads through locks and events. A stop therefore has
 * to wake a waiting source before the base class winds its thread down.
 */
#include "test_filters.h"

#include <cstring>
#include <new>

namespace tavisk::dshow::test {

// Builds a complete video type. A FrameBytes of 0 means two bytes per pixel, so 16 by 16 gives
// 512. Image size and sample size are kept equal because the pins size their buffers from the
// sample size.
CMediaType videoType(const GUID &Subtype, LONG Width, LONG Height, LONG FrameBytes) {
  CMediaType Type(&MEDIATYPE_Video);
  Type.SetSubtype(&Subtype);
  Type.SetFormatType(&FORMAT_VideoInfo);
  auto *Info = reinterpret_cast<VIDEOINFOHEADER *>(Type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  Info->AvgTimePerFrame = FrameTime;
  Info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Info->bmiHeader.biWidth = Width;
  Info->bmiHeader.biHeight = Height;
  Info->bmiHeader.biPlanes = 1;
  Info->bmiHeader.biBitCount = 16;
  // For subtypes made from a four-character code, the first GUID field is that code, which is also
  // what biCompression holds.
  Info->bmiHeader.biCompression = Subtype.Data1;
  Info->bmiHeader.biSizeImage = FrameBytes ? DWORD(FrameBytes) : DWORD(Width * Height * 2);
  Type.SetSampleSize(Info->bmiHeader.biSizeImage);
  return Type;
}

// Returns the pin with a reference the caller must release, or null when there is none. Skip
// counts pins of the wanted direction only: with outputs Video and Audio, Skip 1 passes Video,
// drops to 0 and returns Audio.
IPin *pinOf(IBaseFilter *Filter, PIN_DIRECTION Direction, int Skip) {
  IEnumPins *Enum = nullptr;
  if (FAILED(Filter->EnumPins(&Enum)))
    return nullptr;
  IPin *Pin = nullptr, *Found = nullptr;
  // Testing Found first ends the loop before Next can overwrite the pin being kept.
  while (!Found && Enum->Next(1, &Pin, nullptr) == S_OK) {
    PIN_DIRECTION D;
    Pin->QueryDirection(&D);
    if (D == Direction && Skip-- == 0)
      Found = Pin;
    else
      Pin->Release();
  }
  Enum->Release();
  return Found;
}

// --- NumberedSource ------------------------------------------------------------------

class NumberedPin;

// Holds the seek range of one NumberedPin. The streaming thread reads start and stop through the
// locked getters, because a seek may change them from another thread at the same time.
class PinSeeking final : public CSourceSeeking {
public:
  PinSeeking(IUnknown *Outer, CCritSec *Lock, NumberedPin *Pin, REFERENCE_TIME Duration)
      : CSourceSeeking("Numbered seeking", Outer, nullptr, Lock), Pin(Pin) {
    // Until someone seeks, the stop equals the duration, so a pin with Count 3 plays the full
    // three frames.
    m_rtDuration = Duration;
    m_rtStop = Duration;
  }
  REFERENCE_TIME start() {
    CAutoLock Guard(m_pLock);
    return m_rtStart;
  }
  REFERENCE_TIME stop() {
    CAutoLock Guard(m_pLock);
    return m_rtStop;
  }

protected:
  HRESULT ChangeStart() override;
  // Nothing needs restarting for a new stop: FillBuffer asks for it before every frame.
  HRESULT ChangeStop() override { return S_OK; }
  HRESULT ChangeRate() override { return S_OK; }

private:
  NumberedPin *Pin;
};

// Streams Count numbered frames of one type. Next is the frame to send and First the one the
// current segment began with; both are set anew whenever the thread starts playing.
class NumberedPin final : public CSourceStream {
public:
  NumberedPin(NumberedSource *Filter, const CMediaType &Type, LONG Count, const char *Name)
      : CSourceStream("Numbered pin", nullptr, Filter, Name), Owner(Filter), Type(Type), Count(Count),
        Seeking(static_cast<IPin *>(this), &SeekLock, this, Count * FrameTime) {}

  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override {
    // Seeking has this pin as its outer object, so its plain QueryInterface would lead straight
    // back here. The non-delegating form answers from the seeking object itself.
    if (Iid == IID_IMediaSeeking)
      return Seeking.NonDelegatingQueryInterface(Iid, Object);
    return CSourceStream::NonDelegatingQueryInterface(Iid, Object);
  }
  HRESULT GetMediaType(CMediaType *Out) override {
    *Out = Type;
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) override {
    ALLOCATOR_PROPERTIES Want = *Request, Got{};
    // The request is raised, never lowered: at least three buffers, each large enough for a whole
    // frame.
    Want.cBuffers = std::max<LONG>(Want.cBuffers, 3);
    Want.cbBuffer = std::max<LONG>(Want.cbBuffer, LONG(Type.GetSampleSize()));
    Want.cbAlign = std::max<LONG>(Want.cbAlign, 1);
    HRESULT Result = Allocator->SetProperties(&Want, &Got);
    if (FAILED(Result))
      return Result;
    // SetProperties can succeed with less than was asked for, so the size actually granted
    // decides.
    return Got.cbBuffer >= Want.cbBuffer ? S_OK : E_FAIL;
  }
  HRESULT OnThreadStartPlay() override {
    REFERENCE_TIME Start = Seeking.start();
    // The division rounds down, so a start at two and a half frames begins with frame 2.
    Next = LONG(Start / FrameTime);
    First = Next;
    // Each start of play waits at the gate again, before its first frame.
    GateUsed = false;
    return DeliverNewSegment(Start, Seeking.stop(), 1.0);
  }
  HRESULT FillBuffer(IMediaSample *Sample) override {
    if (Owner->Gated && !GateUsed) {
      GateUsed = true;
      HANDLE Both[1] = {Owner->Gate};
      WaitForMultipleObjects(1, Both, FALSE, INFINITE);
      // The gate is opened by a test and by a stop alike, so the wait alone does not tell which it
      // was.
      if (StopRequested())
        return S_FALSE;
    }
    // The stop is exclusive: with a stop of 3 * FrameTime, frames 0, 1 and 2 go out and frame 3
    // ends the stream.
    if (Next >= Count || REFERENCE_TIME(Next) * FrameTime >= Seeking.stop())
      return S_FALSE;
    if (Next == Owner->FailAt)
      return E_FAIL;
    BYTE *Data = nullptr;
    Sample->GetPointer(&Data);
    uint32_t Number = uint32_t(Next);
    std::memcpy(Data, &Number, sizeof Number);
    LONG Length = std::min<LONG>(Sample->GetSize(), LONG(Type.GetSampleSize()));
    Sample->SetActualDataLength(Length);
    // Sample times count from the segment start, media times from the start of the stream. After a
    // seek to frame 5, the first sample is stamped 0 to FrameTime but has media time 5 to 6.
    REFERENCE_TIME Start = REFERENCE_TIME(Next - First) * FrameTime, End = Start + FrameTime;
    Sample->SetTime(&Start, &End);
    LONGLONG MediaStart = Next, MediaEnd = Next + 1;
    Sample->SetMediaTime(&MediaStart, &MediaEnd);
    Sample->SetSyncPoint(TRUE);
    ++Next;
    return S_OK;
  }
  STDMETHODIMP Notify(IBaseFilter *, Quality) override {
    // Quality messages are counted and not acted on, so a late renderer does not make this source
    // drop frames.
    ++Owner->QualityMessages;
    return S_OK;
  }
  // A flush or stop wakes a gated first frame.
  HRESULT Inactive() override {
    // Must come before the base call, which waits for the thread to finish; a thread still blocked
    // at the gate would keep it waiting.
    if (Owner->Gated)
      SetEvent(Owner->Gate);
    return CSourceStream::Inactive();
  }

private:
  NumberedSource *Owner;
  CMediaType Type;
  LONG Count;
  LONG Next = 0;
  LONG First = 0;
  bool GateUsed = false;
  // Declared ahead of Seeking, which keeps its address, so the lock is built first and destroyed
  // last.
  CCritSec SeekLock;
  PinSeeking Seeking;
};

// Defined down here because the call needs the complete NumberedPin. The restarted thread picks up
// the new start in OnThreadStartPlay.
HRESULT PinSeeking::ChangeStart() { return Pin->RestartFromNewPosition(); }

// The gate is a manual-reset event: once set it stays set, and later gated starts pass without
// waiting. The optional audio pin sends the same count of frames at the same pace, in samples of
// 1024 bytes.
NumberedSource::NumberedSource(LONG Count, const CMediaType &Type, bool Gated, bool SecondAudioPin)
    : CSource("Numbered source", nullptr, CLSID_TestNumberedSource), Gate(CreateEvent(nullptr, TRUE, FALSE, nullptr)),
      Gated(Gated) {
  // The pin adds itself to the filter's stream list, so the pointer is not kept here.
  new NumberedPin(this, Type, Count, "Video");
  if (SecondAudioPin) {
    CMediaType Audio(&MEDIATYPE_Audio);
    Audio.SetSubtype(&MEDIASUBTYPE_PCM);
    Audio.SetFormatType(&FORMAT_None);
    Audio.SetSampleSize(1024);
    new NumberedPin(this, Audio, Count, "Audio");
  }
}

NumberedSource::~NumberedSource() {
  // The pins use the gate through their owner, so they are woken and deleted while it exists, and
  // the handle is closed last.
  SetEvent(Gate);
  // Deleting a pin takes it off the list, which is what moves this loop forward.
  while (!m_paStreams.empty())
    delete m_paStreams.back();
  CloseHandle(Gate);
}

void NumberedSource::openGate() { SetEvent(Gate); }

// --- CopyTransform ----------------------------------------------------------------------

namespace {
const REGPINTYPES Yuy2 = {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2};
const REGPINTYPES Uyvy = {&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY};
// Writable arrays, because the name field of REGFILTERPINS is a pointer to non-const characters
// and a literal does not convert to that.
char InName[] = "Input";
char OutName[] = "Output";
// The flags are, in order, rendered, output, zero and many. Only UYVY is registered for the
// output, although the filter also offers YUY2 once connected.
const REGFILTERPINS CopyPins[] = {{InName, FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &Yuy2},
                                  {OutName, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &Uyvy}};
} // namespace

const AMOVIESETUP_FILTER CopyTransformSetup = {&CLSID_TestCopyTransform, "Test Copy Transform", MERIT_NORMAL, 2,
                                               CopyPins};

CopyTransform::CopyTransform(LPUNKNOWN Outer) : CTransformFilter("Copy transform", Outer, CLSID_TestCopyTransform) {}

CUnknown *CopyTransform::CreateInstance(LPUNKNOWN Outer, HRESULT *) {
  return new (std::nothrow) CopyTransform(Outer);
}

HRESULT CopyTransform::CheckInputType(const CMediaType *In) {
  return *In->Type() == MEDIATYPE_Video && *In->Subtype() == MEDIASUBTYPE_YUY2 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Checks the pair together: the input must be YUY2 video, and the output may be UYVY or YUY2.
HRESULT CopyTransform::CheckTransform(const CMediaType *In, const CMediaType *Out) {
  if (CheckInputType(In) != S_OK || *Out->Type() != MEDIATYPE_Video)
    return VFW_E_TYPE_NOT_ACCEPTED;
  return *Out->Subtype() == MEDIASUBTYPE_UYVY || *Out->Subtype() == MEDIASUBTYPE_YUY2 ? S_OK
                                                                                       : VFW_E_TYPE_NOT_ACCEPTED;
}

// Offers the input's current type with its subtype replaced, UYVY first and YUY2 second, so the
// input pin has to be connected before this is asked.
HRESULT CopyTransform::GetMediaType(int Position, CMediaType *Type) {
  if (Position < 0)
    return E_INVALIDARG;
  if (Position > 1)
    return VFW_S_NO_MORE_ITEMS;
  *Type = m_pInput->CurrentMediaType();
  Type->SetSubtype(Position == 0 ? &MEDIASUBTYPE_UYVY : &MEDIASUBTYPE_YUY2);
  return S_OK;
}

HRESULT CopyTransform::DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) {
  ALLOCATOR_PROPERTIES Want = *Request, Got{};
  Want.cBuffers = std::max<LONG>(Want.cBuffers, 2);
  Want.cbBuffer = std::max<LONG>(Want.cbBuffer, LONG(m_pInput->CurrentMediaType().GetSampleSize()));
  // Alignment is at least 16, or more if the downstream pin asked for more.
  Want.cbAlign = std::max<LONG>(Want.cbAlign, 16);
  HRESULT Result = Allocator->SetProperties(&Want, &Got);
  if (FAILED(Result))
    return Result;
  return Got.cbBuffer >= Want.cbBuffer ? S_OK : E_FAIL;
}

HRESULT CopyTransform::Transform(IMediaSample *In, IMediaSample *Out) {
  BYTE *From = nullptr, *To = nullptr;
  In->GetPointer(&From);
  Out->GetPointer(&To);
  LONG Length = In->GetActualDataLength();
  // The output buffer may come from another filter's allocator, so the length is checked before
  // the copy.
  if (Length > Out->GetSize())
    return VFW_E_BUFFER_OVERFLOW;
  // The bytes are copied as they are for either output subtype; pixels are not converted.
  std::memcpy(To, From, size_t(Length));
  return Out->SetActualDataLength(Length);
}

// --- LiveSource --------------------------------------------------------------------------

namespace {

// Behaves like a capture pin: frames flow once the filter runs, and none are delivered while it is
// first paused.
class LivePin final : public CSourceStream {
public:
  LivePin(LiveSource *Filter, const CMediaType &Type)
      : CSourceStream("Live pin", nullptr, Filter, "Capture"), Owner(Filter), Type(Type) {}
  HRESULT GetMediaType(CMediaType *Out) override {
    *Out = Type;
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) override {
    ALLOCATOR_PROPERTIES Want = *Request, Got{};
    Want.cBuffers = 2;
    Want.cbBuffer = LONG(Type.GetSampleSize());
    Want.cbAlign = 1;
    return Allocator->SetProperties(&Want, &Got);
  }
  HRESULT FillBuffer(IMediaSample *Sample) override {
    // Nothing comes while paused: wait for the run (or the stop).
    WaitForSingleObject(Owner->running(), INFINITE);
    // Inactive sets the same event as Run, so after the wait the pin must check whether it was
    // woken to stop.
    if (StopRequested())
      return S_FALSE;
    Sample->SetActualDataLength(std::min<LONG>(Sample->GetSize(), 4));
    // Frame n is stamped n * FrameTime. The counter belongs to the pin and is not set back when
    // the thread starts again.
    REFERENCE_TIME Start = REFERENCE_TIME(Frames++) * FrameTime, End = Start + FrameTime;
    Sample->SetTime(&Start, &End);
    return S_OK;
  }
  HRESULT Inactive() override {
    // Wakes a thread still waiting for the run, before the base call waits for that thread to end.
    SetEvent(Owner->running());
    return CSourceStream::Inactive();
  }

private:
  LiveSource *Owner;
  CMediaType Type;
  LONG Frames = 0;
};

} // namespace

LiveSource::LiveSource(const CMediaType &Type)
    : CSource("Live source", nullptr, GUID_NULL), Running(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {
  new LivePin(this, Type);
}

STDMETHODIMP LiveSource::GetState(DWORD Timeout, FILTER_STATE *State) {
  HRESULT Result = CSource::GetState(Timeout, State);
  // VFW_S_CANT_CUE tells the graph that no data will arrive while paused, so it does not wait for
  // the renderers to cue. State is read only after the base call succeeded.
  return SUCCEEDED(Result) && *State == State_Paused ? VFW_S_CANT_CUE : Result;
}

STDMETHODIMP LiveSource::Run(REFERENCE_TIME Start) {
  HRESULT Result = CSource::Run(Start);
  SetEvent(Running);
  return Result;
}

STDMETHODIMP LiveSource::Stop() {
  HRESULT Result = CSource::Stop();
  // The reset has to follow the base Stop, where the pin sets the event to wake its thread. Done
  // earlier, the event would stay set and the next pause would deliver frames.
  ResetEvent(Running);
  return Result;
}

// --- SplitterFilter -------------------------------------------------------------------

namespace {

class SplitterInput final : public CBaseInputPin {
public:
  SplitterInput(CBaseFilter *Filter, CCritSec *Lock) : CBaseInputPin("Splitter in", Filter, Lock, nullptr, "In") {}
  HRESULT CheckMediaType(const CMediaType *Type) override {
    return *Type->Type() == MEDIATYPE_Video && *Type->Subtype() == MEDIASUBTYPE_YUY2 ? S_OK : S_FALSE;
  }
};

class SplitterOutput final : public CBaseOutputPin {
public:
  SplitterOutput(CBaseFilter *Filter, CCritSec *Lock, const CMediaType &Type, const char *Name)
      : CBaseOutputPin("Splitter out", Filter, Lock, nullptr, Name), Type(Type) {}
  // Takes nothing but an exact match, so one output connects as 16 by 16 YUY2 video and the other
  // as PCM audio.
  HRESULT CheckMediaType(const CMediaType *Offered) override { return *Offered == Type ? S_OK : S_FALSE; }
  HRESULT GetMediaType(int Position, CMediaType *Out) override {
    if (Position > 0)
      return VFW_S_NO_MORE_ITEMS;
    *Out = Type;
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) override {
    ALLOCATOR_PROPERTIES Want{1, 1024, 1, 0}, Got{};
    return Allocator->SetProperties(&Want, &Got);
  }

private:
  CMediaType Type;
};

} // namespace

// The base class receives the address of Lock before that member is constructed, so it may store
// the pointer but not lock it yet.
SplitterFilter::SplitterFilter() : CBaseFilter("Splitter", nullptr, &Lock, GUID_NULL) {
  CMediaType Audio(&MEDIATYPE_Audio);
  Audio.SetSubtype(&MEDIASUBTYPE_PCM);
  Audio.SetFormatType(&FORMAT_None);
  Pins[0] = new SplitterInput(this, &Lock);
  Pins[1] = new SplitterOutput(this, &Lock, videoType(MEDIASUBTYPE_YUY2, 16, 16), "Video");
  Pins[2] = new SplitterOutput(this, &Lock, Audio, "Audio");
}

SplitterFilter::~SplitterFilter() {
  for (CBasePin *P : Pins)
    delete P;
}

// Index 0 is the input, 1 the video output and 2 the audio output. Null for other indexes marks
// the end of the pins.
CBasePin *SplitterFilter::GetPin(int Index) { return Index >= 0 && Index < 3 ? Pins[Index] : nullptr; }

// --- StreamParser --------------------------------------------------------------------

namespace {

// Input for a source that is read from rather than one that pushes. It accepts any stream subtype
// and holds the peer's IAsyncReader while connected.
class PullPin final : public CBasePin {
public:
  PullPin(CBaseFilter *Filter, CCritSec *Lock) : CBasePin("Pull pin", Filter, Lock, nullptr, "Input", PINDIR_INPUT) {}
  ~PullPin() override { BreakConnect(); }
  HRESULT CheckMediaType(const CMediaType *Type) override {
    return *Type->Type() == MEDIATYPE_Stream ? S_OK : S_FALSE;
  }
  // A puller takes the reader while it connects.
  HRESULT CheckConnect(IPin *Pin) override {
    HRESULT Result = CBasePin::CheckConnect(Pin);
    if (FAILED(Result))
      return Result;
    // Drops the reader of an earlier attempt, whose reference would otherwise be lost when Reader
    // is overwritten. A peer without IAsyncReader fails the query, which refuses the connection.
    BreakConnect();
    return Pin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void **>(&Reader));
  }
  HRESULT BreakConnect() override {
    if (Reader)
      Reader->Release();
    Reader = nullptr;
    return S_OK;
  }
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }

private:
  IAsyncReader *Reader = nullptr;
};

class ParsedVideoPin final : public CBaseOutputPin {
public:
  ParsedVideoPin(CBaseFilter *Filter, CCritSec *Lock)
      : CBaseOutputPin("Parsed video", Filter, Lock, nullptr, "Video"), Type(videoType(MEDIASUBTYPE_YUY2, 16, 16)) {}
  HRESULT CheckMediaType(const CMediaType *Offered) override { return *Offered == Type ? S_OK : S_FALSE; }
  HRESULT GetMediaType(int Position, CMediaType *Out) override {
    if (Position > 0)
      return VFW_S_NO_MORE_ITEMS;
    *Out = Type;
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *) override {
    // Ignores the peer's request and asks for one buffer of one frame, 512 bytes for 16 by 16.
    ALLOCATOR_PROPERTIES Want{1, LONG(Type.GetSampleSize()), 1, 0}, Got{};
    return Allocator->SetProperties(&Want, &Got);
  }

private:
  CMediaType Type;
};

// The null subtype stands for any, matching the input pin, which checks only the major type.
const REGPINTYPES StreamIn = {&MEDIATYPE_Stream, &GUID_NULL};
const REGPINTYPES VideoOut = {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2};
char ParserIn[] = "Input";
char ParserOut[] = "Video";
const REGFILTERPINS ParserPins[] = {{ParserIn, FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &StreamIn},
                                    {ParserOut, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &VideoOut}};

} // namespace

const AMOVIESETUP_FILTER StreamParserSetup = {&CLSID_TestStreamParser, "Test Stream Parser", MERIT_NORMAL, 2,
                                              ParserPins};

StreamParser::StreamParser(LPUNKNOWN Outer) : CBaseFilter("Stream parser", Outer, &Lock, CLSID_TestStreamParser) {
  Pins[0] = new PullPin(this, &Lock);
  Pins[1] = new ParsedVideoPin(this, &Lock);
}

StreamParser::~StreamParser() {
  for (CBasePin *P : Pins)
    delete P;
}

CUnknown *StreamParser::CreateInstance(LPUNKNOWN Outer, HRESULT *) { return new (std::nothrow) StreamParser(Outer); }

CBasePin *StreamParser::GetPin(int Index) { return Index >= 0 && Index < 2 ? Pins[Index] : nullptr; }

// --- RecordingRenderer -------------------------------------------------------------------

RecordingRenderer::RecordingRenderer(const GUID &Subtype)
    : CBaseVideoRenderer(GUID_NULL, "Recording renderer", nullptr, nullptr), Subtype(Subtype) {}

HRESULT RecordingRenderer::CheckMediaType(const CMediaType *Type) {
  if (*Type->Type() != MEDIATYPE_Video)
    return E_FAIL;
  // A null Subtype accepts all video, so one class serves both picky and undemanding tests.
  return Subtype == GUID_NULL || *Type->Subtype() == Subtype ? S_OK : E_FAIL;
}

// Reads back the number that NumberedPin wrote. A sample with fewer than four valid bytes gives
// the largest 32-bit value, which stands apart from ordinary frame numbers.
static uint32_t numberOf(IMediaSample *Sample) {
  BYTE *Data = nullptr;
  uint32_t Number = ~0u;
  if (SUCCEEDED(Sample->GetPointer(&Data)) && Sample->GetActualDataLength() >= 4)
    std::memcpy(&Number, Data, sizeof Number);
  return Number;
}

HRESULT RecordingRenderer::DoRenderSample(IMediaSample *Sample) {
  REFERENCE_TIME Start = 0, End = 0;
  CRefTime Now;
  // Samples without a time, or rendered when there is no stream time, are still recorded but do
  // not touch the timing figures.
  if (SUCCEEDED(Sample->GetTime(&Start, &End)) && StreamTime(Now) == S_OK) {
    if (Now.m_time < Start)
      ++Early;
    // In units of 100 nanoseconds and signed: a start of 400000 rendered at 410000 gives 10000,
    // one millisecond late, while a negative value means early.
    LastLate = Now.m_time - Start;
  }
  std::lock_guard<std::mutex> Guard(Lock);
  Seen.push_back(numberOf(Sample));
  return S_OK;
}

// Keeps the number of the cued frame apart from Seen, so a test can check it before anything is
// rendered.
void RecordingRenderer::OnReceiveFirstSample(IMediaSample *Sample) { Cued = numberOf(Sample); }

// Returns a copy made under the lock, so the test can inspect it while the streaming thread goes
// on appending.
std::vector<uint32_t> RecordingRenderer::frames() {
  std::lock_guard<std::mutex> Guard(Lock);
  return Seen;
}

// Forgets the recorded frames only; Early, LastLate and Cued keep their values.
void RecordingRenderer::clear() {
  std::lock_guard<std::mutex> Guard(Lock);
  Seen.clear();
}

} // namespace tavisk::dshow::test

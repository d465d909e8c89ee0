// The graph manager with the test filters: building, running on the clock
// and without, states, seeking, events.
#include "graph_fixture.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <future>
#include <mutex>

namespace tavisk::dshow::test {
namespace {

// The system clock runs ten times faster here (each clock takes the rate
// when the graph makes it), so three seconds of stream take three tenths of
// a second.
const bool ClockRateSet = (setenv("TAVISK_CLOCK_RATE", "10", 0), true);

CMediaType smallVideo() { return videoType(MEDIASUBTYPE_YUY2, 16, 16); }

LONG countFilters(IGraphBuilder *Graph) {
  IEnumFilters *Enum = nullptr;
  Graph->EnumFilters(&Enum);
  LONG Count = 0;
  IBaseFilter *F = nullptr;
  while (Enum->Next(1, &F, nullptr) == S_OK) {
    ++Count;
    F->Release();
  }
  Enum->Release();
  return Count;
}

TEST_F(GraphTest, ConnectDirectAndThroughOneFilter) {
  IBaseFilter *Source = add(asFilter(new NumberedSource(10, smallVideo())), "Source");
  auto *Picky = new RecordingRenderer(MEDIASUBTYPE_UYVY);
  IBaseFilter *Renderer = add(asFilter(Picky), "Picky");
  IPin *Out = pinOf(Source, PINDIR_OUTPUT);
  IPin *In = pinOf(Renderer, PINDIR_INPUT);

  // YUY2 does not go straight into a UYVY renderer...
  EXPECT_EQ(Graph->ConnectDirect(Out, In, nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
  // ...but through the registered converter, which the graph adds.
  ASSERT_EQ(Graph->Connect(Out, In), S_OK);
  EXPECT_EQ(countFilters(Graph), 3);
  IBaseFilter *Inserted = nullptr;
  EXPECT_EQ(Graph->FindFilterByName("Test Copy Transform", &Inserted), S_OK);
  if (Inserted)
    Inserted->Release();
  EXPECT_EQ(Graph->Connect(Out, In), VFW_E_ALREADY_CONNECTED);

  // Undo, and offer a converter already in the graph: that one is used.
  IBaseFilter *Mine = add(asFilter(new CopyTransform), "Mine");
  ASSERT_EQ(Graph->RemoveFilter(Inserted), S_OK);
  EXPECT_EQ(Out->Disconnect(), S_FALSE); // removing the filter disconnected it
  EXPECT_EQ(In->Disconnect(), S_FALSE);
  ASSERT_EQ(Graph->Connect(Out, In), S_OK);
  EXPECT_EQ(countFilters(Graph), 3);
  IPin *MineIn = pinOf(Mine, PINDIR_INPUT), *Peer = nullptr;
  EXPECT_EQ(MineIn->ConnectedTo(&Peer), S_OK);
  EXPECT_EQ(Peer, Out);
  if (Peer)
    Peer->Release();
  MineIn->Release();

  // A direct connection of what fits.
  IBaseFilter *Other = add(asFilter(new NumberedSource(1, smallVideo())), "Other");
  IBaseFilter *Any = add(asFilter(new RecordingRenderer), "Any");
  IPin *OtherOut = pinOf(Other, PINDIR_OUTPUT), *AnyIn = pinOf(Any, PINDIR_INPUT);
  EXPECT_EQ(Graph->ConnectDirect(OtherOut, AnyIn, nullptr), S_OK);
  AM_MEDIA_TYPE Type{};
  EXPECT_EQ(AnyIn->ConnectionMediaType(&Type), S_OK);
  EXPECT_EQ(Type.subtype, MEDIASUBTYPE_YUY2);
  FreeMediaType(Type);
  for (IPin *P : {Out, In, OtherOut, AnyIn})
    P->Release();
}

TEST_F(GraphTest, AFailedConnectLeavesNothingBehind) {
  IBaseFilter *Source = add(asFilter(new NumberedSource(10, smallVideo())), "Source");
  // Takes only RGB32: neither directly nor through the converter.
  IBaseFilter *Renderer = add(asFilter(new RecordingRenderer(MEDIASUBTYPE_RGB32)), "Rgb");
  IPin *Out = pinOf(Source, PINDIR_OUTPUT), *In = pinOf(Renderer, PINDIR_INPUT);
  EXPECT_EQ(Graph->Connect(Out, In), VFW_E_CANNOT_CONNECT);
  EXPECT_EQ(countFilters(Graph), 2);
  IPin *Peer = nullptr;
  EXPECT_EQ(Out->ConnectedTo(&Peer), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(Graph->Render(In), VFW_E_INVALID_DIRECTION);
  EXPECT_EQ(Graph->Connect(nullptr, In), E_POINTER);
  Out->Release();
  In->Release();
}

TEST_F(GraphTest, RenderWholeAndInPart) {
  // Two outputs: video renders through the converter, audio nowhere.
  IBaseFilter *Source = add(asFilter(new NumberedSource(10, smallVideo(), false, true)), "Source");
  add(asFilter(new RecordingRenderer(MEDIASUBTYPE_UYVY)), "Picky");
  IPin *Video = pinOf(Source, PINDIR_OUTPUT, 0), *Audio = pinOf(Source, PINDIR_OUTPUT, 1);
  EXPECT_EQ(Graph->Render(Audio), VFW_E_CANNOT_RENDER);
  EXPECT_EQ(countFilters(Graph), 2);
  EXPECT_EQ(Graph->Render(Video), S_OK);
  EXPECT_EQ(countFilters(Graph), 3);
  EXPECT_EQ(Graph->Render(Video), VFW_E_ALREADY_CONNECTED);
  Video->Release();
  Audio->Release();

  // Through a filter with two outputs of which one renders: in part.
  IBaseFilter *Other = add(asFilter(new NumberedSource(10, smallVideo())), "Other");
  add(asFilter(new SplitterFilter), "Splitter");
  add(asFilter(new RecordingRenderer), "Any video");
  IPin *OtherOut = pinOf(Other, PINDIR_OUTPUT);
  EXPECT_EQ(Graph->Render(OtherOut), VFW_S_PARTIAL_RENDER);
  OtherOut->Release();
}

TEST_F(GraphTest, NoClockEveryFrameArrivesAndCompletesOnce) {
  // Two streams, two renderers: the application hears EC_COMPLETE once.
  IBaseFilter *Source = add(asFilter(new NumberedSource(50, smallVideo())), "Source");
  IBaseFilter *Second = add(asFilter(new NumberedSource(30, smallVideo())), "Second");
  auto *R1 = new RecordingRenderer, *R2 = new RecordingRenderer;
  add(asFilter(R1), "R1");
  add(asFilter(R2), "R2");
  IPin *Out1 = pinOf(Source, PINDIR_OUTPUT), *Out2 = pinOf(Second, PINDIR_OUTPUT);
  ASSERT_EQ(Graph->Render(Out1), S_OK);
  ASSERT_EQ(Graph->Render(Out2), S_OK);
  Out1->Release();
  Out2->Release();

  WNDCLASS Class{};
  Class.lpfnWndProc = DefWindowProc;
  Class.lpszClassName = "GraphNotify";
  RegisterClass(&Class);
  HWND Window = CreateWindowEx(0, "GraphNotify", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(Window, nullptr);
  const UINT Notice = WM_USER + 7;
  ASSERT_EQ(Events->SetNotifyWindow(reinterpret_cast<OAHWND>(Window), Notice, 42), S_OK);

  ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
  drainEvents();
  ASSERT_EQ(Control->Run(), S_OK);
  LONG Code = 0;
  ASSERT_EQ(Events->WaitForCompletion(10000, &Code), S_OK);
  EXPECT_EQ(Code, EC_COMPLETE);
  Control->Stop();
  EXPECT_EQ(R1->frames().size() + R2->frames().size(), 80u);
  std::vector<uint32_t> All = R1->frames().size() == 50 ? R1->frames() : R2->frames();
  ASSERT_EQ(All.size(), 50u);
  for (uint32_t N = 0; N < 50; ++N)
    EXPECT_EQ(All[N], N);
  std::vector<LONG> Left = drainEvents();
  EXPECT_EQ(std::count(Left.begin(), Left.end(), EC_COMPLETE), 0) << "EC_COMPLETE came twice";

  // The window was told, with the instance data.
  MSG Message{};
  int Posted = 0;
  while (PeekMessage(&Message, Window, Notice, Notice, PM_REMOVE)) {
    EXPECT_EQ(Message.lParam, 42);
    ++Posted;
  }
  EXPECT_GE(Posted, 1);
  Events->SetNotifyWindow(0, 0, 0);
  DestroyWindow(Window);

  // The probe writes the last frame as a PNG of the picture's size.
  ITaviskRenderProbe *Probe = nullptr;
  ASSERT_EQ(R1->NonDelegatingQueryInterface(IID_ITaviskRenderProbe, reinterpret_cast<void **>(&Probe)), S_OK);
  ASSERT_EQ(Probe->WriteLastFrame("C:\\last.png"), S_OK);
  Probe->Release();
  HANDLE Png = CreateFile("C:\\last.png", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(Png, INVALID_HANDLE_VALUE);
  uint8_t Head[24] = {};
  DWORD Got = 0;
  ReadFile(Png, Head, sizeof Head, &Got, nullptr);
  CloseHandle(Png);
  ASSERT_EQ(Got, sizeof Head);
  EXPECT_EQ(std::memcmp(Head, "\x89PNG\r\n\x1a\n", 8), 0);
  EXPECT_EQ(Head[19], 16); // width, big-endian
  EXPECT_EQ(Head[23], 16); // height
}

TEST_F(GraphTest, OnTheClockNoFrameComesEarly) {
  auto *Numbers = new NumberedSource(1000, smallVideo());
  RecordingRenderer *Recorder = renderInto(Numbers);

  // Frames of 17 ms real time: a busy machine keeps up with that.
  setenv("TAVISK_CLOCK_RATE", "2", 1);
  ASSERT_EQ(Control->Run(), S_OK);
  waitForStreamTime(3 * UNITS);
  // How far the stream got, read from the renderer's own clock view.
  CRefTime Reached;
  ASSERT_EQ(Recorder->StreamTime(Reached), S_OK);
  Control->Stop();
  size_t Allowed = size_t(Reached.m_time / FrameTime) + 1;
  size_t Rendered = Recorder->frames().size();
  EXPECT_EQ(Recorder->earlyFrames(), 0);
  EXPECT_LE(Rendered, Allowed + 1);
  // Fewer only when the machine held the renderer back (it then reports
  // the last frame more than a frame late).
  EXPECT_TRUE(Rendered + 1 >= Allowed || Recorder->lastLate() > FrameTime)
      << Rendered << " of " << Allowed << ", last " << Recorder->lastLate() << " late";
  // Each frame on the clock tells upstream how it kept time.
  EXPECT_GE(Numbers->QualityMessages.load(), int(Rendered) - 1);
}

TEST_F(GraphTest, PausedStatesIntermediateAndLive) {
  auto *Gated = new NumberedSource(10, smallVideo(), true);
  renderInto(Gated);

  ASSERT_EQ(Control->Pause(), S_OK);
  OAFilterState State = -1;
  EXPECT_EQ(Control->GetState(0, &State), VFW_S_STATE_INTERMEDIATE);
  EXPECT_EQ(State, State_Paused);
  Gated->openGate();
  EXPECT_EQ(Control->GetState(10000, &State), S_OK);
  Control->Stop();

  // A live source cannot cue: paused, the graph says so at once.
  IBaseFilter *Live = add(asFilter(new LiveSource(smallVideo())), "Live");
  add(asFilter(new RecordingRenderer), "Live renderer");
  IPin *LiveOut = pinOf(Live, PINDIR_OUTPUT);
  ASSERT_EQ(Graph->Render(LiveOut), S_OK);
  LiveOut->Release();
  Gated->openGate();
  ASSERT_EQ(Control->Pause(), S_OK);
  EXPECT_EQ(Control->GetState(0, &State), VFW_S_CANT_CUE);
}

TEST_F(GraphTest, SeekWhilePausedAndWhileRunning) {
  RecordingRenderer *Recorder = renderInto(new NumberedSource(1000, smallVideo()));

  ASSERT_EQ(Control->Pause(), S_OK);
  OAFilterState State;
  ASSERT_EQ(Control->GetState(10000, &State), S_OK);
  EXPECT_EQ(Recorder->cuedFrame(), 0u);
  LONGLONG Position = 30 * FrameTime;
  ASSERT_EQ(Seeking->SetPositions(&Position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
            S_OK);
  ASSERT_EQ(Control->GetState(10000, &State), S_OK);
  EXPECT_EQ(Recorder->cuedFrame(), 30u);

  // The same in seconds.
  IMediaPosition *Position2 = nullptr;
  ASSERT_EQ(Graph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void **>(&Position2)), S_OK);
  REFTIME Length = 0;
  EXPECT_EQ(Position2->get_Duration(&Length), S_OK);
  EXPECT_DOUBLE_EQ(Length, 1000 * double(FrameTime) / UNITS);
  ASSERT_EQ(Position2->put_CurrentPosition(40 * double(FrameTime) / UNITS), S_OK);
  ASSERT_EQ(Control->GetState(10000, &State), S_OK);
  EXPECT_EQ(Recorder->cuedFrame(), 40u);
  LONG Can = 0;
  EXPECT_EQ(Position2->CanSeekBackward(&Can), S_OK);
  EXPECT_EQ(Can, -1);
  Position2->Release();

  ASSERT_EQ(Control->Run(), S_OK);
  waitForStreamTime(UNITS / 2);
  Recorder->clear();
  Position = 600 * FrameTime;
  ASSERT_EQ(Seeking->SetPositions(&Position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
            S_OK);
  waitForStreamTime(UNITS / 2);
  Control->Stop();
  std::vector<uint32_t> Seen = Recorder->frames();
  // The first frame from the new position is shown however late it comes;
  // after it the frames go on from there, skipping only those the renderer
  // dropped for coming late (a loaded machine, a sanitizer build).
  auto At = std::find(Seen.begin(), Seen.end(), 600u);
  ASSERT_NE(At, Seen.end()) << ::testing::PrintToString(Seen);
  uint32_t Skipped = 0;
  for (auto It = At + 1; It != Seen.end(); ++It) {
    ASSERT_GT(*It, *(It - 1)) << ::testing::PrintToString(Seen);
    Skipped += *It - *(It - 1) - 1;
  }
  int Dropped = 0;
  ASSERT_EQ(Recorder->get_FramesDroppedInRenderer(&Dropped), S_OK);
  EXPECT_LE(Skipped, uint32_t(Dropped));
  EXPECT_EQ(Recorder->earlyFrames(), 0);
}

TEST_F(GraphTest, StopThenRunResumes) {
  RecordingRenderer *Recorder = renderInto(new NumberedSource(1000, smallVideo()));

  ASSERT_EQ(Control->Run(), S_OK);
  waitForStreamTime(UNITS);
  ASSERT_EQ(Control->Stop(), S_OK);
  std::vector<uint32_t> Before = Recorder->frames();
  ASSERT_FALSE(Before.empty());
  LONGLONG Position = 0;
  EXPECT_EQ(Seeking->GetCurrentPosition(&Position), S_OK);
  EXPECT_EQ(Position, LONGLONG(Before.back()) * FrameTime);

  Recorder->clear();
  ASSERT_EQ(Control->Run(), S_OK);
  waitForStreamTime(UNITS / 2);
  Control->Stop();
  std::vector<uint32_t> After = Recorder->frames();
  ASSERT_FALSE(After.empty());
  EXPECT_EQ(After.front(), Before.back());
}

TEST_F(GraphTest, SamplesAfterStopAreRefused) {
  IBaseFilter *Renderer = asFilter(renderInto(new NumberedSource(10, smallVideo())));
  Renderer->Release(); // the fixture holds it
  IPin *In = pinOf(Renderer, PINDIR_INPUT);
  IMemInputPin *Mem = nullptr;
  ASSERT_EQ(In->QueryInterface(IID_IMemInputPin, reinterpret_cast<void **>(&Mem)), S_OK);
  IMemAllocator *Allocator = nullptr;
  ASSERT_EQ(Mem->GetAllocator(&Allocator), S_OK);
  ALLOCATOR_PROPERTIES Props{1, 64, 1, 0}, Got{};
  // The allocator is the pin's, committed and decommitted with the graph.
  EXPECT_EQ(Allocator->SetProperties(&Props, &Got), S_OK);
  EXPECT_EQ(Allocator->Commit(), S_OK);
  IMediaSample *Sample = nullptr;
  ASSERT_EQ(Allocator->GetBuffer(&Sample, nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(Mem->Receive(Sample), VFW_E_WRONG_STATE);
  Sample->Release();
  Allocator->Decommit();
  Allocator->Release();
  Mem->Release();
  In->Release();
}

TEST_F(GraphTest, AnErrorAbortIsPassedOnAndStopsNothing) {
  auto *Failing = new NumberedSource(10, smallVideo());
  Failing->FailAt = 4;
  RecordingRenderer *Recorder = renderInto(Failing);
  ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
  drainEvents();
  ASSERT_EQ(Control->Run(), S_OK);
  LONG Code = 0;
  ASSERT_EQ(Events->WaitForCompletion(10000, &Code), S_OK);
  EXPECT_EQ(Code, EC_ERRORABORT);
  // The application decides: the graph is still running.
  OAFilterState State = -1;
  EXPECT_EQ(Control->GetState(0, &State), S_OK);
  EXPECT_EQ(State, State_Running);
  EXPECT_EQ(Recorder->frames().size(), 4u);
}

TEST_F(GraphTest, AudioAndVideoWindowNeedAFilterThatHasThem) {
  add(asFilter(new RecordingRenderer), "Recorder");
  IVideoWindow *Window = nullptr;
  IBasicAudio *Audio = nullptr;
  ASSERT_EQ(Graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void **>(&Window)), S_OK);
  ASSERT_EQ(Graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void **>(&Audio)), S_OK);
  LONG Value = 0;
  EXPECT_EQ(Window->get_Visible(&Value), E_NOINTERFACE);
  EXPECT_EQ(Audio->get_Volume(&Value), E_NOTIMPL);
  Window->Release();
  Audio->Release();
}

TEST_F(GraphTest, UpstreamInterfacesAndStreamOffsets) {
  IBaseFilter *Source = add(asFilter(new NumberedSource(10, smallVideo())), "Source");
  IBaseFilter *Renderer = add(asFilter(new RecordingRenderer), "Recorder");
  IPin *Out = pinOf(Source, PINDIR_OUTPUT);
  ASSERT_EQ(Graph->Render(Out), S_OK);
  IAMGraphStreams *Streams = nullptr;
  ASSERT_EQ(Graph->QueryInterface(IID_IAMGraphStreams, reinterpret_cast<void **>(&Streams)), S_OK);
  IPin *In = pinOf(Renderer, PINDIR_INPUT);
  // From the renderer's input, the source's pin seeks.
  IMediaSeeking *Found = nullptr;
  ASSERT_EQ(Streams->FindUpstreamInterface(In, IID_IMediaSeeking, reinterpret_cast<void **>(&Found),
                                           AM_INTF_SEARCH_OUTPUT_PIN),
            S_OK);
  Found->Release();
  IFileSourceFilter *None = nullptr;
  EXPECT_EQ(Streams->FindUpstreamInterface(In, IID_IFileSourceFilter, reinterpret_cast<void **>(&None), 0),
            E_NOINTERFACE);
  EXPECT_EQ(None, nullptr);
  // Stored, answered, and without effect on the clock.
  EXPECT_EQ(Streams->SetMaxGraphLatency(UNITS), E_FAIL);
  EXPECT_EQ(Streams->SyncUsingStreamOffset(TRUE), S_FALSE);
  EXPECT_EQ(Streams->SyncUsingStreamOffset(TRUE), S_OK);
  EXPECT_EQ(Streams->SetMaxGraphLatency(UNITS), S_OK);
  Streams->Release();
  In->Release();
  Out->Release();
}

// A renderer that holds the first sample it renders until a flush has begun,
// and forgets what it rendered before a flush, as a test renderer does.
class FlushRacingRenderer final : public CBaseRenderer {
public:
  FlushRacingRenderer() : CBaseRenderer(GUID_NULL, "Flush racing renderer", nullptr, nullptr) {}
  HRESULT CheckMediaType(const CMediaType *Type) override { return *Type->Type() == MEDIATYPE_Video ? S_OK : E_FAIL; }
  // Past every check the base makes, the sample waits for the flush.
  void OnRenderStart(IMediaSample *) override {
    std::unique_lock<std::mutex> Guard(Lock);
    if (Held)
      return;
    Held = true;
    Changed.notify_all();
    Changed.wait(Guard, [this] { return FlushBegun; });
  }
  HRESULT DoRenderSample(IMediaSample *) override {
    std::lock_guard<std::mutex> Guard(Lock);
    ++Rendered;
    return S_OK;
  }
  HRESULT BeginFlush() override {
    {
      std::lock_guard<std::mutex> Guard(Lock);
      FlushBegun = true;
      Changed.notify_all();
    }
    HRESULT Result = CBaseRenderer::BeginFlush();
    std::lock_guard<std::mutex> Guard(Lock);
    Rendered = 0;
    return Result;
  }
  void waitUntilHeld() {
    std::unique_lock<std::mutex> Guard(Lock);
    Changed.wait(Guard, [this] { return Held; });
  }
  int rendered() {
    std::lock_guard<std::mutex> Guard(Lock);
    return Rendered;
  }

private:
  std::mutex Lock;
  std::condition_variable Changed;
  bool Held = false, FlushBegun = false;
  int Rendered = 0;
};

// A sample that passed its checks when a flush begins is rendered before the
// flush returns: nothing of the old segment is rendered (or counted, or
// placed) once the flush has begun, whatever the threads' timing.
TEST_F(GraphTest, ASampleBeingRenderedFinishesBeforeAFlushReturns) {
  IBaseFilter *Source = add(asFilter(new NumberedSource(1, smallVideo())), "Source");
  auto *Renderer = new FlushRacingRenderer;
  IBaseFilter *Out = add(asFilter(Renderer), "Renderer");
  IPin *From = pinOf(Source, PINDIR_OUTPUT), *In = pinOf(Out, PINDIR_INPUT);
  ASSERT_EQ(Graph->ConnectDirect(From, In, nullptr), S_OK);
  ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
  ASSERT_EQ(Control->Run(), S_OK);
  Renderer->waitUntilHeld();
  ASSERT_EQ(In->BeginFlush(), S_OK);
  ASSERT_EQ(In->EndFlush(), S_OK);
  Control->Stop(); // the source's thread is done with the sample
  EXPECT_EQ(Renderer->rendered(), 0) << "a sample of the old segment was rendered after the flush began";
  From->Release();
  In->Release();
}

// A source whose thread, with a sample in hand, waits until its pin is made
// inactive and then asks for the stream time, which takes the filter's state
// lock: a clocked source at the moment a stop comes.
class StopRacingSource final : public CSource {
public:
  StopRacingSource() : CSource("Stop racing source", nullptr, GUID_NULL) { new Pin(this); }
  CAMEvent Filling{TRUE}, Inactivated{TRUE};
  std::atomic<bool> AskedForTheTime{false};

private:
  class Pin final : public CSourceStream {
  public:
    explicit Pin(StopRacingSource *Filter) : CSourceStream("Stop racing pin", nullptr, Filter, "Out") {}
    HRESULT GetMediaType(CMediaType *Type) override {
      *Type = smallVideo();
      return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) override {
      ALLOCATOR_PROPERTIES Want{1, LONG(m_mt.GetSampleSize()), 1, 0}, Got{};
      return Allocator->SetProperties(&Want, &Got);
    }
    HRESULT FillBuffer(IMediaSample *) override {
      source()->Filling.Set();
      WaitForSingleObject(source()->Inactivated, INFINITE);
      CRefTime Now;
      m_pFilter->StreamTime(Now);
      source()->AskedForTheTime = true;
      return S_FALSE;
    }
    HRESULT Inactive() override {
      source()->Inactivated.Set();
      return CSourceStream::Inactive();
    }

  private:
    StopRacingSource *source() const { return static_cast<StopRacingSource *>(m_pFilter); }
  };
};

// A source's thread may take its filter's state lock at any moment, also
// while the filter stops: the stop ends the thread before it takes that lock,
// so it never waits to join a thread that waits for it.
TEST_F(GraphTest, AStopEndsASourceThreadThatWantsTheStateLock) {
  auto *Source = new StopRacingSource;
  IBaseFilter *From = add(asFilter(Source), "Source");
  IBaseFilter *To = add(asFilter(new RecordingRenderer), "Renderer");
  IPin *Out = pinOf(From, PINDIR_OUTPUT), *In = pinOf(To, PINDIR_INPUT);
  ASSERT_EQ(Graph->ConnectDirect(Out, In, nullptr), S_OK);
  Out->Release();
  In->Release();
  ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
  ASSERT_EQ(Control->Pause(), S_OK);
  ASSERT_EQ(WaitForSingleObject(Source->Filling, 10000), WAIT_OBJECT_0);
  auto Stopped = std::async(std::launch::async, [this] { return Control->Stop(); });
  if (Stopped.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Both threads wait for each other for good: nothing can be torn down.
    std::fprintf(stderr, "the stop never joined the source's thread\n");
    std::_Exit(1);
  }
  EXPECT_EQ(Stopped.get(), S_OK);
  EXPECT_TRUE(Source->AskedForTheTime);
}

} // namespace
} // namespace tavisk::dshow::test

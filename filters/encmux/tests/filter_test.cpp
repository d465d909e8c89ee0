// "ENCMUX" as the capture component drives it: what its inputs accept, the
// lateness rule of "Video Input", the sound queue's limits, and the rules of
// IEncmux while pins are or are not connected. The worker's clock is
// stopped, so its thread stays put and the tests move it by hand.
#include "filters/encmux/encmux_filter.h"
#include "filters/encmux/property_page.h"

#include "fake_psmux.h"

#include "filters/capsink/capsink_object.h"
#include "filters/capsink/tests/fake_store.h"

#include "platform/dshow/tests/filters/test_filters.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/testing/temp_root.h"
#include "platform/user/user.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace encmux;
using encmux::test::FakePsmux;
using namespace tavisk::dshow::test;

namespace {

// Stream times count units of 100 ns, so this is 33.3667 ms, one picture at 29.97 a second.
constexpr REFERENCE_TIME Frame = 333667;
constexpr REFERENCE_TIME Ms = 10000;

// A FormatBytes below the structure's size makes a block that ends early. With 10, the copy stops
// inside nAvgBytesPerSec, so the sample width is not in the block at all, and cbFormat says so. At
// least one byte is allocated even when 0 is asked for.
CMediaType pcmType(WORD Tag, WORD Channels, WORD Bits, ULONG FormatBytes = sizeof(WAVEFORMATEX)) {
  CMediaType Type(&MEDIATYPE_Audio);
  Type.SetSubtype(&MEDIASUBTYPE_PCM);
  Type.SetFormatType(&FORMAT_WaveFormatEx);
  BYTE *Block = Type.AllocFormatBuffer(std::max<ULONG>(FormatBytes, 1));
  WAVEFORMATEX Wave{Tag, Channels, 48000, 48000u * Channels * Bits / 8, WORD(Channels * Bits / 8), Bits, 0};
  std::memcpy(Block, &Wave, std::min<ULONG>(FormatBytes, sizeof Wave));
  if (FormatBytes < sizeof Wave)
    Type.cbFormat = FormatBytes;
  return Type;
}

LRESULT CALLBACK noticeProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  return DefWindowProc(Window, Message, W, L);
}

// A filter on the fake psmux with its pins still unconnected. A test connects the pins it needs
// and then sends samples with give(), which runs the input's code on the test's own thread, so
// queue and state can be checked as soon as it returns.
struct FilterFixture : ::testing::Test {
  tavisk::kernel::test::TempRoot Root{"encmux-filter"};
  FakePsmux Fake;
  EncmuxFilter *Filter = nullptr;
  NumberedSource *VideoSource = nullptr;
  NumberedSource *AudioSource = nullptr;
  IBaseFilter *VideoSourceFilter = nullptr;
  IBaseFilter *AudioSourceFilter = nullptr;
  capsink::test::FakeStore Store;
  capsink::CCapsink *Writer = nullptr;
  IMemAllocator *Allocator = nullptr;
  HWND Window = nullptr;

  void SetUp() override {
    // The worker's waits never end: it stays where it is.
    tavisk::kernel::setMonotonicClockRate(0);
    HRESULT Result = S_OK;
    PsmuxBinding Binding = Fake.binding();
    Filter = new EncmuxFilter(nullptr, &Result, &Binding);
    ASSERT_EQ(Result, S_OK);
    // An object of the base classes starts with a count of zero. This is the fixture's own
    // reference, given back in TearDown.
    Filter->NonDelegatingAddRef();

    VideoSource = new NumberedSource(10, videoType(MEDIASUBTYPE_YUY2, 720, 480));
    VideoSourceFilter = asFilter(VideoSource);
    AudioSource = new NumberedSource(10, pcmType(WAVE_FORMAT_PCM, 2, 16));
    AudioSourceFilter = asFilter(AudioSource);

    ASSERT_EQ(CreateMemoryAllocator(&Allocator), S_OK);
    // 200 buffers of 64 bytes. A queued sample keeps its buffer and GetBuffer waits when none is
    // free, so the overflow tests need at least 107: 106 in the queue and one more that is turned
    // away. The bytes can be few because pictures are only queued here.
    ALLOCATOR_PROPERTIES Want{200, 64, 1, 0}, Got{};
    ASSERT_EQ(Allocator->SetProperties(&Want, &Got), S_OK);
    ASSERT_EQ(Allocator->Commit(), S_OK);

    static bool Registered = false;
    // The class stays registered for the whole process, and registering the same name again would
    // return 0 and fail the next test's set-up.
    if (!Registered) {
      WNDCLASS Class{};
      Class.lpfnWndProc = noticeProc;
      Class.lpszClassName = "EncmuxNotices";
      ASSERT_NE(RegisterClass(&Class), 0);
      Registered = true;
    }
    Window = CreateWindowEx(0, "EncmuxNotices", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(Window, nullptr);
    Filter->SetNotifyWindow(Window, WM_ENCODE_NOTIFY);
  }
  void TearDown() override {
    // TearDown also runs after a set-up that broke off at an assertion, so each member may still
    // be null. The filter is stopped first because a base class pin refuses to disconnect while
    // its filter is not stopped.
    if (Filter) {
      Filter->Stop();
      for (int I = 0; I < 3; ++I)
        if (Filter->GetPin(I)->IsConnected())
          Filter->GetPin(I)->Disconnect();
    }
    if (Allocator) {
      Allocator->Decommit();
      Allocator->Release();
    }
    if (Filter)
      Filter->NonDelegatingRelease();
    if (Writer)
      Writer->NonDelegatingRelease();
    if (VideoSourceFilter)
      VideoSourceFilter->Release();
    if (AudioSourceFilter)
      AudioSourceFilter->Release();
    if (Window)
      DestroyWindow(Window);
    // The clock belongs to the whole process. It is put right only after the filter is released,
    // so the worker's waits do not begin to end while the fixture is being taken apart.
    tavisk::kernel::clearTestMonotonicClock();
  }

  IPin *sourcePin(IBaseFilter *Source) { return pinOf(Source, PINDIR_OUTPUT); }
  // Calls the input's ReceiveConnection directly instead of connecting from the source. Only the
  // filter's side becomes connected: the source pin takes no part and no allocator is negotiated,
  // which is why TearDown disconnects the filter's pins alone.
  HRESULT connectVideo() {
    IPin *Out = sourcePin(VideoSourceFilter);
    CMediaType Type = videoType(MEDIASUBTYPE_YUY2, 720, 480);
    HRESULT Result = Filter->videoPin().ReceiveConnection(Out, &Type);
    Out->Release();
    return Result;
  }
  HRESULT connectAudio(const CMediaType &Type) {
    IPin *Out = sourcePin(AudioSourceFilter);
    HRESULT Result = Filter->audioPin().ReceiveConnection(Out, &Type);
    Out->Release();
    return Result;
  }
  // Unlike the inputs, the output makes a real connection, to a Capsule Writer that stores into
  // the fake store. Call it at most once in a test, since Writer holds a single reference for
  // TearDown to release.
  HRESULT connectOutput() {
    HRESULT Made = S_OK;
    Writer = new capsink::CCapsink(nullptr, &Made, Store);
    Writer->NonDelegatingAddRef();
    IBaseFilter *Sink = nullptr;
    Writer->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void **>(&Sink));
    IPin *Input = nullptr;
    Sink->FindPin("Input", &Input);
    HRESULT Result = Filter->outputPin().Connect(Input, nullptr);
    Input->Release();
    Sink->Release();
    return Result;
  }
  // Sends one sample as an upstream filter would. The test's reference goes right after Receive,
  // so a queued sample lives on by the queue's reference alone, and a dropped one returns to the
  // allocator. Length must fit the 64 byte buffers.
  HRESULT give(CBaseInputPin &Pin, REFERENCE_TIME Start, REFERENCE_TIME Stop, LONG Length = 16) {
    IMediaSample *Sample = nullptr;
    EXPECT_EQ(Allocator->GetBuffer(&Sample, nullptr, nullptr, 0), S_OK);
    Sample->SetTime(&Start, &Stop);
    Sample->SetActualDataLength(Length);
    HRESULT Result = Pin.Receive(Sample);
    Sample->Release();
    return Result;
  }
  std::vector<std::pair<WPARAM, LPARAM>> notices() {
    std::vector<std::pair<WPARAM, LPARAM>> Seen;
    MSG Message;
    while (PeekMessage(&Message, Window, WM_ENCODE_NOTIFY, WM_ENCODE_NOTIFY, PM_REMOVE))
      Seen.push_back({Message.wParam, Message.lParam});
    return Seen;
  }
};

TEST_F(FilterFixture, AudioInputTakesOnly16BitPcmInOneOrTwoChannels) {
  struct Case {
    const char *What;
    CMediaType Type;
    bool Accepted;
  } Cases[] = {
      {"stereo", pcmType(WAVE_FORMAT_PCM, 2, 16), true},
      {"mono", pcmType(WAVE_FORMAT_PCM, 1, 16), true},
      {"8-bit", pcmType(WAVE_FORMAT_PCM, 2, 8), false},
      {"24-bit", pcmType(WAVE_FORMAT_PCM, 2, 24), false},
      {"three channels", pcmType(WAVE_FORMAT_PCM, 3, 16), false},
      {"not PCM", pcmType(0x50, 2, 16), false},
      {"format block cut short", pcmType(WAVE_FORMAT_PCM, 2, 16, 10), false},
  };
  // Compared with S_OK and not tested with SUCCEEDED, because S_FALSE also means that a type is
  // refused.
  for (Case &C : Cases)
    EXPECT_EQ(Filter->audioPin().CheckMediaType(&C.Type) == S_OK, C.Accepted) << C.What;
  ASSERT_EQ(connectAudio(pcmType(WAVE_FORMAT_PCM, 1, 16)), S_OK);
  // The accepted type reaches the encode parameters on connection: one channel in the format gives
  // dwChannels 1.
  EXPECT_EQ(Filter->params().ppAudioParam[0]->dwChannels, 1u);
}

TEST_F(FilterFixture, VideoInputReadsTheBitmapHeaderWhereEachFormatKeepsIt) {
  CMediaType Info2(&MEDIATYPE_Video);
  Info2.SetSubtype(&MEDIASUBTYPE_YUY2);
  Info2.SetFormatType(&FORMAT_VideoInfo2);
  // This structure has 24 more bytes in front of its bitmap header than VIDEOINFOHEADER: the
  // header starts at byte 72 instead of 48. The width of 640 is found only if the pin looks where
  // this format type keeps it.
  auto *Header2 = reinterpret_cast<VIDEOINFOHEADER2 *>(Info2.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
  Header2->bmiHeader.biWidth = 640;
  Header2->bmiHeader.biHeight = 480;
  EXPECT_EQ(Filter->videoPin().CheckMediaType(&Info2), S_OK);

  CMediaType Short = videoType(MEDIASUBTYPE_YUY2, 720, 480);
  // One byte short of the structure, 87 instead of 88, so the bitmap header at its end is not
  // whole.
  Short.cbFormat = sizeof(VIDEOINFOHEADER) - 1;
  EXPECT_EQ(Filter->videoPin().CheckMediaType(&Short), E_FAIL);
  CMediaType Uyvy = videoType(MEDIASUBTYPE_UYVY, 720, 480);
  EXPECT_EQ(Filter->videoPin().CheckMediaType(&Uyvy), E_FAIL);

  IPin *Out = sourcePin(VideoSourceFilter);
  ASSERT_EQ(Filter->videoPin().ReceiveConnection(Out, &Info2), S_OK);
  Out->Release();
  EXPECT_EQ(Filter->params().ppVideoParam[0]->dwWidth, 640u);
  EXPECT_EQ(Filter->params().ppVideoParam[0]->dwHeight, 480u);
  EXPECT_EQ(Filter->params().ppVideoParam[0]->dwInputFormat, DWORD(PSMUX_INPUT_YUY2));
}

TEST_F(FilterFixture, StartNeedsAllThreePinsAndParametersCannotChangeWhileOutputIsConnected) {
  EXPECT_EQ(Filter->StartEncode(nullptr, nullptr), E_FAIL);
  ASSERT_EQ(connectVideo(), S_OK);
  PsmuxSetup Mine;
  // A caller's set has to be initialised before its ppVideoParam can be used or get_EncParams can
  // fill it. Both sets here are given back with ExitEncParams.
  ASSERT_EQ(Filter->InitEncParams(&Mine), S_OK);
  Mine.ppVideoParam[0]->dwBitRate = 4000000;
  EXPECT_EQ(Filter->put_EncParams(&Mine), S_OK);
  ASSERT_EQ(connectOutput(), S_OK);
  EXPECT_EQ(Filter->StartEncode(nullptr, nullptr), E_FAIL) << "Audio Input is not connected";

  // The refused call must leave no trace: the bit rate read back below is the 4000000 stored
  // before the output was connected, not 1.
  Mine.ppVideoParam[0]->dwBitRate = 1;
  EXPECT_EQ(Filter->put_EncParams(&Mine), E_FAIL);
  PsmuxSetup Read;
  ASSERT_EQ(Filter->InitEncParams(&Read), S_OK);
  ASSERT_EQ(Filter->get_EncParams(&Read), S_OK);
  EXPECT_EQ(Read.ppVideoParam[0]->dwBitRate, 4000000u);
  EXPECT_EQ(Read.dwVideoCount, 1u);
  EXPECT_EQ(Read.dwAudioCount, 0u);
  Filter->ExitEncParams(&Read);
  Filter->ExitEncParams(&Mine);
}

// A filter with all pins connected, paused and asked to start. With the clock stopped the worker
// does not get past StartRequested by itself, so tests that need a running encoder call
// request(WorkerRequest::Encoding) in its place.
struct RunningFixture : FilterFixture {
  void SetUp() override {
    FilterFixture::SetUp();
    ASSERT_EQ(connectVideo(), S_OK);
    ASSERT_EQ(connectAudio(pcmType(WAVE_FORMAT_PCM, 2, 16)), S_OK);
    ASSERT_EQ(connectOutput(), S_OK);
    ASSERT_EQ(Filter->Pause(), S_OK);
    ASSERT_EQ(Filter->StartEncode(nullptr, nullptr), S_OK);
    EXPECT_EQ(Filter->worker().state(), EncmuxState::StartRequested);
  }
};

TEST_F(RunningFixture, TheFirstPictureIsDroppedAndLatenessBecomesRepeats) {
  // Lateness is taken in whole milliseconds: at 29.97 frames a second three
  // periods read as 2.997 frames, so the table's NTSC pictures come a
  // millisecond later than that.
  struct Case {
    DWORD RateCode;
    REFERENCE_TIME Period;
    REFERENCE_TIME Extra;
    uint32_t Repeats;
  } Cases[] = {
      {3, 400000, 0, 3},
      {4, Frame, 0, 2},
      {4, Frame, Ms, 3},
      {4, Frame, -Ms, 2},
  };
  for (const Case &C : Cases) {
    VideoInputPin &Pin = Filter->videoPin();
    // Each case starts a new run on the same pin, so its first picture is dropped again and
    // NetRepeats counts from zero.
    Pin.queue().clear();
    Pin.Stop = PIN_STOPPED;
    Pin.startRun(60);
    Filter->params().ppVideoParam[0]->dwFrameRateCode = C.RateCode;
    // The run begins away from time zero, so the test fails if lateness is measured from the start
    // of the stream and not from the first picture kept.
    REFERENCE_TIME T = 5 * C.Period;
    EXPECT_EQ(give(Pin, T, T + C.Period), S_OK); // dropped: it may be stale
    EXPECT_EQ(Pin.queue().size(), 0u);
    T += C.Period;
    give(Pin, T, T + C.Period); // sets the time base
    give(Pin, T + C.Period, T + 2 * C.Period);
    ASSERT_EQ(Pin.queue().size(), 2u);
    // Three periods late (the third picture was due at T + 2 periods).
    REFERENCE_TIME Late = T + 5 * C.Period + C.Extra;
    give(Pin, Late, Late + C.Period);
    EXPECT_EQ(Pin.queue().size(), 3u);
    // The repeats go to record 1, the picture before the gap, since that is the one to be shown
    // for longer. The late picture itself is queued without any.
    EXPECT_EQ(Pin.queue().at(1).Word, C.Repeats) << C.RateCode << " " << C.Extra;
    EXPECT_EQ(Pin.Timing.NetRepeats, int32_t(C.Repeats));
    // On time again after that: nothing more.
    give(Pin, T + 6 * C.Period, T + 7 * C.Period);
    // Where only two repeats were given, this picture is still one period behind the count. That
    // is 33 whole milliseconds or 0.989 frames, less than a full one, so it adds nothing.
    EXPECT_EQ(Pin.queue().at(2).Word, 0u) << C.RateCode << " " << C.Extra;
  }
}

TEST_F(RunningFixture, ALatePictureWithAnEmptyQueueIsForgotten) {
  VideoInputPin &Pin = Filter->videoPin();
  give(Pin, 0, Frame);
  give(Pin, Frame, 2 * Frame); // base
  Pin.queue().clear();           // the worker took it
  // Due at 2 * Frame, so four periods late. The repeats would go to the record before it, but the
  // queue is empty: they are neither stored nor counted in NetRepeats, and the picture itself is
  // still taken.
  give(Pin, 6 * Frame, 7 * Frame);
  EXPECT_EQ(Pin.queue().size(), 1u);
  EXPECT_EQ(Pin.queue().at(0).Word, 0u);
  EXPECT_EQ(Pin.Timing.NetRepeats, 0);
}

TEST_F(RunningFixture, AnEarlyPictureIsDroppedAndCountsAgainstLaterRepeats) {
  VideoInputPin &Pin = Filter->videoPin();
  give(Pin, 0, Frame);
  give(Pin, Frame, 2 * Frame); // base
  give(Pin, 2 * Frame, 3 * Frame);
  // A picture too many, more than a period early.
  give(Pin, 2 * Frame - 2 * Ms, 3 * Frame - 2 * Ms);
  EXPECT_EQ(Pin.queue().size(), 2u);
  EXPECT_EQ(Pin.Timing.NetRepeats, -1);
  // The extra arrival is counted: a picture on time by the clock is taken
  // as it is...
  give(Pin, 3 * Frame, 4 * Frame);
  EXPECT_EQ(Pin.queue().size(), 3u);
  EXPECT_EQ(Pin.queue().at(1).Word, 0u);
  // ...and one two periods late by the clock gets two repeats.
  give(Pin, 6 * Frame + Ms, 7 * Frame + Ms);
  EXPECT_EQ(Pin.queue().at(2).Word, 2u);
  EXPECT_EQ(Pin.Timing.NetRepeats, 1);
}

// The 102nd sample finds 101 records and asks for the lagging state. The worker is still at
// StartRequested, so the request fails the run, yet the input goes on queueing up to 106 records.
TEST_F(RunningFixture, TheSoundQueueOverflowsPast105Records) {
  AudioInputPin &Pin = Filter->audioPin();
  for (int I = 0; I < 106; ++I)
    give(Pin, I * 10000, I * 10000 + 10000);
  EXPECT_EQ(Pin.queue().size(), 106u);
  EXPECT_EQ(Filter->worker().state(), EncmuxState::Failed)
      << "101 records ask for the lagging state, which is refused before encoding began";
}

TEST_F(RunningFixture, TheSoundQueueOverflowEndsARunThatEncodes) {
  Filter->worker().request(WorkerRequest::Encoding);
  AudioInputPin &Pin = Filter->audioPin();
  // The limits look at the queue before the new sample is added. The 101st sample finds 100
  // records and changes nothing, the 102nd finds 101 and turns the state to Lagging, the 106th
  // still fits, and the 107th finds 106 and is dropped.
  for (int I = 0; I < 101; ++I)
    give(Pin, I * 10000, I * 10000 + 10000);
  EXPECT_EQ(Filter->worker().state(), EncmuxState::Encoding);
  give(Pin, 101 * 10000, 102 * 10000);
  EXPECT_EQ(Filter->worker().state(), EncmuxState::Lagging);
  for (int I = 102; I < 106; ++I)
    give(Pin, I * 10000, I * 10000 + 10000);
  EXPECT_EQ(Pin.queue().size(), 106u);
  EXPECT_EQ(Filter->worker().state(), EncmuxState::Lagging);
  give(Pin, 107 * 10000, 108 * 10000);
  EXPECT_EQ(Pin.queue().size(), 106u) << "the sample that found the queue full is dropped";
  EXPECT_EQ(Filter->worker().state(), EncmuxState::Overflowed);
}

TEST_F(RunningFixture, StopEncodeBeforeTheGraphRunsLeavesTheFilterReadyForTheNextStart) {
  // The graph is only paused, so the stop does not wait for last samples as it does in a running
  // graph: the request is cancelled at once and both inputs are stopped.
  EXPECT_EQ(Filter->StopEncode(), S_OK);
  EXPECT_EQ(Filter->worker().state(), EncmuxState::Idle);
  EXPECT_EQ(Filter->videoPin().Stop, PIN_STOPPED);
  EXPECT_EQ(Filter->audioPin().Stop, PIN_STOPPED);
  EXPECT_EQ(Filter->StartEncode(nullptr, nullptr), S_OK);
  EXPECT_EQ(Filter->worker().state(), EncmuxState::StartRequested);
}

// Once the graph runs, the client waits for the run's end notice: a stop
// that comes before the worker has seen the graph run is not cancelled
// silently but goes through the inputs, and the worker keeps it.
TEST_F(RunningFixture, StopEncodeRightAfterTheGraphRunsIsKeptForTheRun) {
  ASSERT_EQ(Filter->Run(0), S_OK);
  ASSERT_EQ(Filter->StopEncode(), S_OK);
  EXPECT_EQ(Filter->worker().state(), EncmuxState::StartRequested);
  EXPECT_EQ(Filter->audioPin().Stop, PIN_STOP_AFTER_NEXT);
  // The inputs finish in turn: sound takes its last block and passes the stop to video, which
  // drops its first picture and takes the second as its last. The worker has not begun yet, so the
  // stop is remembered and takes effect when Encoding is requested.
  give(Filter->audioPin(), 0, 10000);
  give(Filter->videoPin(), 0, Frame);
  give(Filter->videoPin(), Frame, 2 * Frame);
  EXPECT_EQ(Filter->videoPin().Stop, PIN_STOPPED);
  EXPECT_EQ(Filter->worker().state(), EncmuxState::StartRequested);
  Filter->worker().request(WorkerRequest::Encoding);
  EXPECT_EQ(Filter->worker().state(), EncmuxState::Idle) << "the run stops as soon as it begins";
}

TEST_F(RunningFixture, StopEncodeStopsTheInputsInTurn) {
  Filter->worker().request(WorkerRequest::Encoding);
  // Returns before anything has stopped. The sound input goes first, its last block sets the video
  // input to stop, and the video input's last picture makes the request to the worker. Without
  // further samples the run would stay in Encoding.
  EXPECT_EQ(Filter->StopEncode(), S_OK);
  EXPECT_EQ(Filter->audioPin().Stop, PIN_STOP_AFTER_NEXT);
  give(Filter->audioPin(), 0, 10000);
  EXPECT_EQ(Filter->audioPin().Stop, PIN_STOPPED);
  EXPECT_EQ(Filter->videoPin().Stop, PIN_STOP_AFTER_NEXT);
  give(Filter->videoPin(), 0, Frame); // the first after a start is only dropped
  EXPECT_EQ(Filter->videoPin().Stop, PIN_STOP_AFTER_NEXT);
  give(Filter->videoPin(), Frame, 2 * Frame);
  EXPECT_EQ(Filter->videoPin().Stop, PIN_STOPPED);
  EXPECT_EQ(Filter->worker().state(), EncmuxState::Idle) << "the video input's last sample asks the worker to stop";
  give(Filter->audioPin(), 10000, 20000);
  EXPECT_EQ(Filter->audioPin().queue().size(), 1u) << "a stopped input discards";
}

// A client that stops twice (or again while the inputs are stopping) must
// not cut the stop short: the sound input still takes its last sample and
// hands the stop on, and the video input's last sample still ends the run.
TEST_F(RunningFixture, ARepeatedStopEncodeChangesNothing) {
  Filter->worker().request(WorkerRequest::Encoding);
  // The stop is repeated at each stage: while sound waits for its last block, while video waits
  // for its last picture, and after the run has ended. No input may move forward or back because
  // of it.
  ASSERT_EQ(Filter->StopEncode(), S_OK);
  EXPECT_EQ(Filter->StopEncode(), S_OK);
  EXPECT_EQ(Filter->audioPin().Stop, PIN_STOP_AFTER_NEXT);
  give(Filter->audioPin(), 0, 10000);
  EXPECT_EQ(Filter->audioPin().queue().size(), 1u) << "the last sound sample is kept";
  EXPECT_EQ(Filter->videoPin().Stop, PIN_STOP_AFTER_NEXT);
  EXPECT_EQ(Filter->StopEncode(), S_OK);
  EXPECT_EQ(Filter->audioPin().Stop, PIN_STOPPED);
  EXPECT_EQ(Filter->videoPin().Stop, PIN_STOP_AFTER_NEXT);
  give(Filter->videoPin(), 0, Frame);
  give(Filter->videoPin(), Frame, 2 * Frame);
  EXPECT_EQ(Filter->videoPin().Stop, PIN_STOPPED);
  EXPECT_EQ(Filter->worker().state(), EncmuxState::Idle) << "the stop reached the worker";
  EXPECT_EQ(Filter->StopEncode(), S_OK);
  EXPECT_EQ(Filter->audioPin().Stop, PIN_STOPPED);
  EXPECT_EQ(Filter->videoPin().Stop, PIN_STOPPED);
}

// The capture graph's TV audio control, as much of it as the filter asks:
// the tuner's current sound mode, or a failure.
class FakeTvAudio : public IAMTVAudio {
public:
  long Mode = 1;
  HRESULT Failure = S_OK;
  ULONG References = 1;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **Object) override {
    *Object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++References; }
  ULONG STDMETHODCALLTYPE Release() override { return --References; }
  HRESULT STDMETHODCALLTYPE GetHardwareSupportedTVAudioModes(long *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAvailableTVAudioModes(long *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TVAudioMode(long *Out) override {
    // Out is left untouched on failure, so a caller that ignores the result gets no mode from
    // here.
    if (FAILED(Failure))
      return Failure;
    *Out = Mode;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TVAudioMode(long) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RegisterNotificationCallBack(IAMTunerNotification *, long) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnRegisterNotificationCallBack(IAMTunerNotification *) override { return E_NOTIMPL; }
};

TEST_F(RunningFixture, EachSoundBlockCarriesTheTvAudioModeCurrentWhenItArrived) {
  AudioInputPin &Pin = Filter->audioPin();
  give(Pin, 0, 10000);
  ASSERT_EQ(Pin.queue().size(), 1u);
  EXPECT_EQ(Pin.queue().at(0).Word, 1u) << "without a TV audio control every block is mono";

  FakeTvAudio Tuner;
  // The fixture started this run without a control. It has to be stopped before one can be passed
  // to a new start, and the queue is emptied so that its indexes match Expected.
  ASSERT_EQ(Filter->StopEncode(), S_OK);
  Pin.queue().clear();
  ASSERT_EQ(Filter->StartEncode(&Tuner, nullptr), S_OK);
  EXPECT_EQ(Tuner.References, 2u) << "held for the run";
  struct Case {
    long Mode;
    HRESULT Failure;
  } Cases[] = {
      {2, S_OK},             // stereo
      {0x22, S_OK},          // language B with stereo
      {0x41, S_OK},          // language C with mono
      {2, E_UNEXPECTED},     // the control fails: the block is refused with its word
      {0x10, S_OK},          // language A alone
  };
  std::vector<uint32_t> Expected;
  for (const Case &C : Cases) {
    Tuner.Mode = C.Mode;
    Tuner.Failure = C.Failure;
    // Time follows the accepted blocks, not the cases. The failing fourth case is sent at 30000
    // and so is the fifth, which leaves no gap in the sound that is queued.
    REFERENCE_TIME T = REFERENCE_TIME(Expected.size()) * 10000;
    EXPECT_EQ(give(Pin, T, T + 10000), SUCCEEDED(C.Failure) ? S_OK : C.Failure) << C.Mode;
    if (SUCCEEDED(C.Failure))
      Expected.push_back(uint32_t(C.Mode));
  }
  ASSERT_EQ(Pin.queue().size(), Expected.size());
  for (size_t I = 0; I < Expected.size(); ++I)
    EXPECT_EQ(Pin.queue().at(I).Word, Expected[I]) << I;

  ASSERT_EQ(Filter->StopEncode(), S_OK);
  EXPECT_EQ(Tuner.References, 1u) << "a run that never encoded lets it go";
}

} // namespace

namespace {

// No binding is passed, so creation depends on the installation path, which the fresh root does
// not have. The system error 2 comes back as the HRESULT 0x80070002, and no object is returned.
TEST(EncmuxCreation, WithoutTheInstallationPathItFailsWithTheSystemError) {
  tavisk::kernel::test::TempRoot Root{"encmux-create"};
  HRESULT Result = S_OK;
  CUnknown *Made = EncmuxFilter::CreateInstance(nullptr, &Result);
  EXPECT_EQ(Made, nullptr);
  EXPECT_EQ(Result, HRESULT(0x80070000u | ERROR_FILE_NOT_FOUND));
}

} // namespace

namespace {

// The page over the filter, its dialog made (headless: no window).
struct PageFixture : FilterFixture {
  CEncmuxPropertyPage *Page = nullptr;
  void SetUp() override {
    FilterFixture::SetUp();
    HRESULT Result = S_OK;
    Page = new CEncmuxPropertyPage(nullptr, &Result);
    Page->NonDelegatingAddRef();
    // The filter has several interfaces that each derive from IUnknown, so the cast has to name
    // one of them to be unambiguous.
    IUnknown *Object = static_cast<IEncmux *>(Filter);
    ASSERT_EQ(Page->SetObjects(1, &Object), S_OK);
    // Without a window the page fills only its model of the controls, which is what the tests read
    // and change.
    Page->OnReceiveMessage(nullptr, WM_INITDIALOG, 0, 0);
  }
  void TearDown() override {
    if (Page) {
      // Disconnects the page from the filter before either is released, so the page does not keep
      // the interface past the filter's teardown.
      Page->SetObjects(0, nullptr);
      Page->NonDelegatingRelease();
    }
    FilterFixture::TearDown();
  }
  // Reads the whole set, changes the size and writes it back, so the other parameters stay as they
  // are. The output must not be connected, or put_EncParams refuses. The message then makes the
  // page show the new values.
  void setDisplay(DWORD W, DWORD H) {
    PsmuxSetup S;
    Filter->InitEncParams(&S);
    Filter->get_EncParams(&S);
    S.ppVideoParam[0]->dwDisplayWidth = W;
    S.ppVideoParam[0]->dwDisplayHeight = H;
    ASSERT_EQ(Filter->put_EncParams(&S), S_OK);
    Filter->ExitEncParams(&S);
    Page->OnReceiveMessage(nullptr, WM_ENCMUX_PARAMS_CHANGED, 0, 0);
  }
};

TEST_F(PageFixture, ShowsTheParametersAndTheBufferCounts) {
  EXPECT_EQ(Page->control(1021).Selection, 2); // MPEG-2 program stream
  EXPECT_EQ(Page->control(1018).Selection, 4); // DVD interlaced
  EXPECT_EQ(Page->control(1032).Selection, 2); // 48 kHz is the third item
  EXPECT_EQ(Page->control(1019).Text, "3670000");
  EXPECT_EQ(Page->control(1023).Text, "API_VID_INPUT_YUY2");
  EXPECT_EQ(Page->control(1031).Text, "352x480");
  EXPECT_EQ(Page->control(1038).Text, "70");
  EXPECT_EQ(Page->control(1042).Text, "100");
  EXPECT_EQ(Page->control(1043).Text, "9");
  struct Case {
    DWORD W, H;
    int Position;
  } Cases[] = {{352, 576, 7}, {720, 480, 6}, {80, 60, 0}, {704, 480, -1}};
  // The last size has no entry in the list. The selection must then become -1 and not stay at 0
  // from the case before.
  for (const Case &C : Cases) {
    setDisplay(C.W, C.H);
    EXPECT_EQ(Page->control(1017).Selection, C.Position) << C.W << "x" << C.H;
  }
}

TEST_F(PageFixture, ApplyingWritesTheControlsBackThroughTheInterface) {
  setDisplay(704, 480);
  Page->control(1021).Selection = 6; // DSC_CV: stored, psmux refuses it later
  Page->control(1019).Text = "2600000";
  Page->control(1041).Text = "40";
  // Changing the model does not mark the page as changed; the command message does. Its low word
  // is the control's id and its high word the notification code.
  Page->OnReceiveMessage(nullptr, WM_COMMAND, WPARAM(1021 | 1 << 16), 0);
  EXPECT_EQ(Page->IsPageDirty(), S_OK);
  ASSERT_EQ(Page->Apply(), S_OK);
  EXPECT_EQ(Page->IsPageDirty(), S_FALSE);
  PsmuxSetup S;
  Filter->InitEncParams(&S);
  Filter->get_EncParams(&S);
  // Apply stores the item data of the selected entry and not its position: entry 6 carries 17.
  EXPECT_EQ(S.dwMuxType, 17u);
  EXPECT_EQ(S.ppVideoParam[0]->dwBitRate, 2600000u);
  EXPECT_EQ(S.ppVideoParam[0]->dwDisplayWidth, 704u) << "no size chosen: the size stays";
  Filter->ExitEncParams(&S);
  DWORD Giveup = 0;
  Filter->get_VideoGiveupBuffers(&Giveup);
  EXPECT_EQ(Giveup, 40u);
}

TEST_F(PageFixture, ApplyingWhileTheOutputIsConnectedChangesOnlyTheBufferCounts) {
  ASSERT_EQ(connectVideo(), S_OK);
  ASSERT_EQ(connectOutput(), S_OK);
  Page->control(1019).Text = "1500000";
  Page->control(1040).Text = "90";
  Page->OnReceiveMessage(nullptr, WM_COMMAND, WPARAM(1019 | 5 << 16), 0);
  // Apply succeeds although the filter refuses the parameter set while its output is connected.
  // The bit rate stays at 3670000, and the buffer count of 90 is stored all the same.
  ASSERT_EQ(Page->Apply(), S_OK);
  PsmuxSetup S;
  Filter->InitEncParams(&S);
  Filter->get_EncParams(&S);
  EXPECT_EQ(S.ppVideoParam[0]->dwBitRate, 3670000u);
  Filter->ExitEncParams(&S);
  DWORD Max = 0;
  Filter->get_AudioMaxBuffers(&Max);
  EXPECT_EQ(Max, 90u);
}

} // namespace

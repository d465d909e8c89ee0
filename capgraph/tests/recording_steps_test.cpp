// The recorder's steps through the component on the synthetic TV card,
// where they go wrong: the encoder parameters a quality gives, a tape the
// database will not open, an encoder that refuses to start after the tape
// was opened, and a graph that aborts while it records.
#include "capgraph/capgraph.h"
#include "capgraph/graph_probe.h"
#include "capgraph/reg_key.h"
#include "filters/encmux/tests/recording_fixture.h"
#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "vaultdb/vaultdb.h"

#include "platform/kernel/testing.h"

#include <utility>
#include <vector>

namespace {

using encmux::test::Ref;

constexpr uint16_t StereoChannel = 4;
constexpr double ClockRate = 3.0;

class RecordingSteps : public encmux::test::RecordingTest {
protected:
  void SetUp() override {
    RecordingTest::SetUp();
    if (HasFatalFailure())
      return;
    TaviskAttachLinkedLibraries();
    // The recorder's single-instance mutex: without it its window is not
    // believed, and the abort notice has nowhere to go.
    Mutex = CreateMutex(nullptr, FALSE, "Kvl_R");
    GUID Clsid{};
    ASSERT_EQ(QualtabGetQvxcomGUID(&Clsid), 0);
    ASSERT_EQ(CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICapgraph, Capgraph.out()), S_OK);
    ASSERT_EQ(Capgraph->InitCapgraph(clientWindow(), CAPGRAPH_CLIENT_RECORDER), S_OK);
    ASSERT_EQ(Capgraph->QueryInterface(IID_IQvxlTVTuner, Tuner.out()), S_OK);
    HWND Holder = nullptr;
    ASSERT_EQ(Tuner->InitGraph(clientWindow(), CAPGRAPH_CLIENT_RECORDER, &Holder), S_OK);
    uint16_t Channel = 0;
    ASSERT_EQ(CHANDB_CHANDBtoKavo(StereoChannel, 0, &Channel), 0);
    ASSERT_EQ(Tuner->SetTVChannel(Channel), S_OK);
  }
  void TearDown() override {
    tavisk::kernel::clearTestMonotonicClock();
    if (Tuner.P) {
      Tuner->ExitGraph(clientWindow());
      std::exchange(Tuner.P, nullptr)->Release();
    }
    if (Capgraph.P) {
      Capgraph->ExitCapgraph(CAPGRAPH_CLIENT_RECORDER);
      std::exchange(Capgraph.P, nullptr)->Release();
    }
    if (Mutex)
      CloseHandle(Mutex);
    RecordingTest::TearDown();
  }

  // A filter of the TV graph by its name in the graph.
  template <class I> void find(const char *Name, REFIID Iid, Ref<I> &Out) {
    Ref<ITaviskGraphProbe> Probe;
    ASSERT_EQ(Capgraph->QueryInterface(IID_ITaviskGraphProbe, Probe.out()), S_OK);
    Ref<IFilterGraph> Graph;
    ASSERT_EQ(Probe->GetTvGraph(&Graph.P), S_OK);
    Ref<IBaseFilter> Filter;
    ASSERT_EQ(Graph->FindFilterByName(Name, &Filter.P), S_OK) << Name;
    ASSERT_EQ(Filter->QueryInterface(Iid, Out.out()), S_OK);
  }

  // How many pins of the TV graph are connected.
  int connectedPins() {
    Ref<ITaviskGraphProbe> Probe;
    EXPECT_EQ(Capgraph->QueryInterface(IID_ITaviskGraphProbe, Probe.out()), S_OK);
    Ref<IFilterGraph> Graph;
    EXPECT_EQ(Probe->GetTvGraph(&Graph.P), S_OK);
    Ref<IEnumFilters> Filters;
    EXPECT_EQ(Graph->EnumFilters(&Filters.P), S_OK);
    int Connected = 0;
    IBaseFilter *Filter = nullptr;
    while (Filters->Next(1, &Filter, nullptr) == S_OK) {
      IEnumPins *Pins = nullptr;
      Filter->EnumPins(&Pins);
      IPin *Pin = nullptr;
      while (Pins && Pins->Next(1, &Pin, nullptr) == S_OK) {
        IPin *Peer = nullptr;
        if (Pin->ConnectedTo(&Peer) == S_OK) {
          ++Connected;
          Peer->Release();
        }
        Pin->Release();
      }
      if (Pins)
        Pins->Release();
      Filter->Release();
    }
    return Connected;
  }

  // Two seconds of stream into TapeID, the steps in the recorder's order;
  // the close result, or 99 when a step failed.
  DWORD recordBriefly(DWORD TapeID) {
    HWND Me = clientWindow();
    const size_t Before = notices(WM_ENCODE_NOTIFY).size();
    DWORD Opened = 99, Closed = 99;
    EXPECT_EQ(Tuner->SetEncParams(DWORD(QualtabGetDefaultTapeQuality())), S_OK);
    tavisk::kernel::setMonotonicClockRate(ClockRate);
    EXPECT_EQ(Tuner->StartCapture1stStep(Me, &Opened, TapeID), S_OK);
    EXPECT_EQ(Opened, 0u);
    EXPECT_TRUE(pumpUntil(10000, [&] { return notices(WM_ENCODE_NOTIFY).size() > Before; }));
    EXPECT_EQ(Tuner->StartCapture2ndStep(), S_OK);
    pumpUntil(2000, [] { return false; });
    EXPECT_EQ(Tuner->StopCapture1stStep(), S_OK);
    EXPECT_TRUE(pumpUntil(30000, [&] { return notices(WM_ENCODE_NOTIFY).size() >= Before + 2; }));
    EXPECT_EQ(Tuner->StopCapture2ndStep(&Closed), S_OK);
    tavisk::kernel::clearTestMonotonicClock();
    return Closed;
  }

  DWORD tapeLength(DWORD TapeID) {
    TapeInfo *Info = nullptr;
    EXPECT_EQ(KavoGetTapeInfo(clientWindow(), TapeID, &Info), 0u);
    DWORD Length = Info ? Info->Length : 0;
    KavoFreeTape(clientWindow(), Info);
    return Length;
  }

  HANDLE Mutex = nullptr;
  Ref<ICapgraph> Capgraph;
  Ref<IQvxlTVTuner> Tuner;
};

// What SetEncParams writes for a quality, read back from the encoder.
TEST_F(RecordingSteps, EncoderParametersFollowTheQuality) {
  struct Case {
    const char *Name;
    DWORD Quality;
    DWORD Width, Height, VideoType;
  };
  std::vector<Case> Cases = {{"default", DWORD(QualtabGetDefaultTapeQuality()), 720, 480, 4}};
  // Pictures under 480 lines are coded progressive.
  for (int Tq = 0; Tq < QualtabGetTapeQualityNum(); ++Tq) {
    int Height = 0, Width = 0;
    if (QualtabGetImageSize(&Height, &Width, Tq) == 0 && Width == 352 && Height == 240 &&
        QualtabGetAudioSamplingFrequency(Tq) == 48000) {
      Cases.push_back({"352x240", DWORD(Tq), 352, 240, 5});
      break;
    }
  }
  ASSERT_EQ(Cases.size(), 2u) << "no 352 x 240 quality in the table";
  Ref<IEncmux> Encoder;
  find("MPEG Mux", IID_IEncmux, Encoder);
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    ASSERT_EQ(Tuner->SetEncParams(C.Quality), S_OK);
    PsmuxSetup Setup{};
    ASSERT_EQ(Encoder->InitEncParams(&Setup), S_OK);
    ASSERT_EQ(Encoder->get_EncParams(&Setup), S_OK);
    const PsmuxVideoParam &V = *Setup.ppVideoParam[0];
    EXPECT_EQ(Setup.dwMuxType, DWORD(PSMUX_TYPE_MPEG2_PROGRAM));
    EXPECT_EQ(V.dwDisplayWidth, C.Width);
    EXPECT_EQ(V.dwDisplayHeight, C.Height);
    EXPECT_EQ(V.dwVideoType, C.VideoType);
    // The model is NTSC: video format 2, a drop-frame time code.
    EXPECT_EQ(V.dwVideoFormat, 2u);
    EXPECT_EQ(V.dwTcDropFrame, 1u);
    Encoder->ExitEncParams(&Setup);
    InputSrcParam Formats{};
    ASSERT_EQ(Tuner->GetInputSrcParameter(&Formats), S_OK);
    EXPECT_EQ(Formats.dwVidInputFormat, 1u);
    EXPECT_EQ(Formats.dwVidInputWidth, C.Width);
    EXPECT_EQ(Formats.dwVidInputHeight, C.Height);
  }
  // A capture format the pin cannot take is refused but kept.
  InputSrcParam Refused = {3, 720, 480, 48000, 2, 16};
  EXPECT_EQ(Tuner->SetInputSrcParameter(Refused), E_FAIL);
  InputSrcParam Kept{};
  ASSERT_EQ(Tuner->GetInputSrcParameter(&Kept), S_OK);
  EXPECT_EQ(Kept.dwVidInputFormat, 3u);
}

// A tape the database will not open: its code comes back, and the chain is
// taken apart again.
TEST_F(RecordingSteps, ATapeThatWillNotOpenLeavesNoPinConnected) {
  ASSERT_EQ(Tuner->SetEncParams(DWORD(QualtabGetDefaultTapeQuality())), S_OK);
  const int Before = connectedPins();
  DWORD Opened = 0;
  EXPECT_EQ(Tuner->StartCapture1stStep(clientWindow(), &Opened, 4000), E_FAIL);
  EXPECT_NE(Opened, 0u);
  EXPECT_EQ(connectedPins(), Before);
  EXPECT_TRUE(notices(WM_ENCODE_NOTIFY).empty());
}

// The encoder refuses to start after the tape was opened: the tape is
// closed again (so it can be deleted) and the next recording works.
TEST_F(RecordingSteps, AFailedStartAfterTheTapeOpenedClosesItAndTheNextRecordingWorks) {
  DWORD TapeID = createTape();
  ASSERT_NE(TapeID, 0u);
  ASSERT_EQ(Tuner->SetEncParams(DWORD(QualtabGetDefaultTapeQuality())), S_OK);
  {
    // Parameters the multiplexer refuses when the run is set up.
    Ref<IEncmux> Encoder;
    find("MPEG Mux", IID_IEncmux, Encoder);
    PsmuxSetup Setup{};
    ASSERT_EQ(Encoder->InitEncParams(&Setup), S_OK);
    ASSERT_EQ(Encoder->get_EncParams(&Setup), S_OK);
    Setup.ppVideoParam[0]->dwFrameRateCode = 0;
    ASSERT_EQ(Encoder->put_EncParams(&Setup), S_OK);
    Encoder->ExitEncParams(&Setup);
  }
  DWORD Opened = 99;
  EXPECT_TRUE(FAILED(Tuner->StartCapture1stStep(clientWindow(), &Opened, TapeID)));
  EXPECT_EQ(Opened, 0u);
  EXPECT_EQ(connectedPins(), 0);

  // Closed: a tape still open for writing could not be deleted (1028).
  EXPECT_EQ(KavoDeleteTape(clientWindow(), TapeID, 0), 0u);

  DWORD Next = createTape();
  ASSERT_NE(Next, 0u);
  EXPECT_EQ(recordBriefly(Next), 0u);
  EXPECT_GE(tapeLength(Next), 1000u);
}

// An abort of the running recording graph reaches the recorder's window
// as 0x773 (3, the abort's code); the stop steps still close the tape.
TEST_F(RecordingSteps, AnAbortWhileRecordingIsPostedAndTheStopStepsStillCloseTheTape) {
  DWORD TapeID = createTape();
  ASSERT_NE(TapeID, 0u);
  HWND Me = clientWindow();
  ASSERT_EQ(Tuner->SetEncParams(DWORD(QualtabGetDefaultTapeQuality())), S_OK);
  DWORD Opened = 99;
  tavisk::kernel::setMonotonicClockRate(ClockRate);
  ASSERT_EQ(Tuner->StartCapture1stStep(Me, &Opened, TapeID), S_OK);
  ASSERT_TRUE(pumpUntil(10000, [&] { return !notices(WM_ENCODE_NOTIFY).empty(); }));
  ASSERT_EQ(Tuner->StartCapture2ndStep(), S_OK);
  pumpUntil(2000, [] { return false; });

  Ref<ITaviskGraphProbe> Probe;
  ASSERT_EQ(Capgraph->QueryInterface(IID_ITaviskGraphProbe, Probe.out()), S_OK);
  Ref<IFilterGraph> Graph;
  ASSERT_EQ(Probe->GetTvGraph(&Graph.P), S_OK);
  Ref<IMediaEventSink> Sink;
  ASSERT_EQ(Graph->QueryInterface(IID_IMediaEventSink, Sink.out()), S_OK);
  const HRESULT Abort = HRESULT(0x80040227);
  ASSERT_EQ(Sink->Notify(EC_ERRORABORT, LONG_PTR(Abort), 0), S_OK);
  ASSERT_TRUE(pumpUntil(5000, [&] { return !notices(WM_GRAPH_ABORT).empty(); }));
  EXPECT_EQ(notices(WM_GRAPH_ABORT).front(), WPARAM(3));

  EXPECT_EQ(Tuner->StopCapture1stStep(), S_OK);
  pumpUntil(30000, [&] { return notices(WM_ENCODE_NOTIFY).size() >= 2; });
  DWORD Closed = 99;
  EXPECT_EQ(Tuner->StopCapture2ndStep(&Closed), S_OK);
  EXPECT_EQ(Closed, 0u);
  EXPECT_EQ(connectedPins(), 0);
  tavisk::kernel::clearTestMonotonicClock();
  EXPECT_GE(tapeLength(TapeID), 1000u);
}

} // namespace

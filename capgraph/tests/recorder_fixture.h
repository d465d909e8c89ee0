// Recording through the capture component as the timer recording manager
// drives it: client 2's calls in the recorder's order, the process's clock
// run fast so that the stream takes less time on the wall.
#pragma once

#include "capgraph/capgraph.h"
#include "capgraph/graph_probe.h"
#include "filters/encmux/tests/recording_fixture.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/testing.h"

#include <functional>

namespace capgraph::test {

class RecorderTest : public encmux::test::RecordingTest {
protected:
  void TearDown() override {
    tavisk::kernel::clearTestMonotonicClock();
    RecordingTest::TearDown();
  }

  // How often the recording is asked to stop: a client may repeat it.
  int StopCalls = 1;

  // The capture component of the model, as the suite's programs create it.
  ICapgraph *createComponent() {
    GUID Clsid{};
    EXPECT_EQ(QualtabGetQvxcomGUID(&Clsid), 0);
    ICapgraph *Capgraph = nullptr;
    EXPECT_EQ(CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICapgraph,
                               reinterpret_cast<void **>(&Capgraph)),
              S_OK);
    return Capgraph;
  }

  // Records Length seconds of stream from the database channel Channel into
  // TapeID through Capgraph: InitCapgraph, InitGraph, SetTVChannel,
  // SetEncParams, the start steps with the first notice between them, the
  // stop steps (the first one StopCalls times) with the second, ExitGraph
  // and ExitCapgraph. The clock runs at Rate while the graph records; During
  // runs once it runs.
  void recordThroughComponent(ICapgraph *Capgraph, DWORD TapeID, DWORD Quality, uint16_t Channel, int Length,
                              double Rate, const std::function<void()> &During = [] {}) {
    HWND Me = clientWindow();
    ASSERT_EQ(Capgraph->InitCapgraph(Me, CAPGRAPH_CLIENT_RECORDER), S_OK);
    encmux::test::Ref<IQvxlTVTuner> Tuner;
    ASSERT_EQ(Capgraph->QueryInterface(IID_IQvxlTVTuner, Tuner.out()), S_OK);
    HWND Holder = nullptr;
    ASSERT_EQ(Tuner->InitGraph(Me, CAPGRAPH_CLIENT_RECORDER, &Holder), S_OK);
    EXPECT_EQ(Tuner->SetTVChannel(Channel), S_OK);
    ASSERT_EQ(Tuner->SetEncParams(Quality), S_OK);

    const size_t Before = notices(WM_ENCODE_NOTIFY).size();
    if (Rate != 1.0)
      tavisk::kernel::setMonotonicClockRate(Rate);
    DWORD Opened = 99;
    ASSERT_EQ(Tuner->StartCapture1stStep(Me, &Opened, TapeID), S_OK);
    EXPECT_EQ(Opened, 0u);
    ASSERT_TRUE(pumpUntil(10000, [&] { return notices(WM_ENCODE_NOTIFY).size() > Before; }));
    ASSERT_EQ(Tuner->StartCapture2ndStep(), S_OK);
    LONG State = -1;
    EXPECT_EQ(Tuner->GetGraphState(&State), S_OK);
    EXPECT_EQ(State, State_Running);
    During();
    pumpUntil(DWORD(Length) * 1000, [] { return false; });
    for (int Stop = 0; Stop < StopCalls; ++Stop)
      ASSERT_EQ(Tuner->StopCapture1stStep(), S_OK);
    ASSERT_TRUE(pumpUntil(60000, [&] { return notices(WM_ENCODE_NOTIFY).size() >= Before + 2; }));
    DWORD Closed = 99;
    EXPECT_EQ(Tuner->StopCapture2ndStep(&Closed), S_OK);
    EXPECT_EQ(Closed, 0u);
    EXPECT_EQ(Tuner->ExitGraph(Me), S_OK);
    tavisk::kernel::clearTestMonotonicClock();
    EXPECT_EQ(Capgraph->ExitCapgraph(CAPGRAPH_CLIENT_RECORDER), S_OK);
  }

  // A tape played back as the viewer plays it, through the component.
  struct Viewer {
    encmux::test::Ref<ICapgraph> Capgraph;
    encmux::test::Ref<IQvxlVideoCapsule> Capsule;
    encmux::test::Ref<IFilterGraph> Graph; // the capsule playback graph
    size_t Seen = 0;                       // capsule notices read
    bool Complete = false;                 // EC_COMPLETE came
  };

  // The viewer's calls up to the play: InitCapgraph as the viewer,
  // InitGraph, InitVideoCapsuleSource of TapeID, SetNotifyWindow; the
  // capsule graph from the probe.
  void openViewer(Viewer &V, DWORD TapeID) {
    HWND Me = clientWindow();
    V.Capgraph.P = createComponent();
    ASSERT_NE(V.Capgraph.P, nullptr);
    ASSERT_EQ(V.Capgraph->InitCapgraph(Me, CAPGRAPH_CLIENT_VIEWER), S_OK);
    ASSERT_EQ(V.Capgraph->QueryInterface(IID_IQvxlVideoCapsule, V.Capsule.out()), S_OK);
    HWND Holder = nullptr;
    ASSERT_EQ(V.Capsule->InitGraph(Me, 0, &Holder, TapeID, 0, 0, 0), S_OK);
    ASSERT_EQ(V.Capsule->InitVideoCapsuleSource(Me, TapeID, 1), S_OK);
    ASSERT_EQ(V.Capsule->SetNotifyWindow(Me), S_OK);
    encmux::test::Ref<ITaviskGraphProbe> Probe;
    ASSERT_EQ(V.Capgraph->QueryInterface(IID_ITaviskGraphProbe, Probe.out()), S_OK);
    ASSERT_EQ(Probe->GetCapsuleGraph(&V.Graph.P), S_OK);
  }

  // Reads the capsule's events its notices announced; true once the end
  // of the stream came.
  bool completed(Viewer &V) {
    for (size_t Now = notices(WM_CAPSULE_EVENT).size(); V.Seen < Now; ++V.Seen) {
      LONG Code = 0;
      while (V.Capsule->GetEvent(&Code) == S_OK)
        V.Complete = V.Complete || Code == EC_COMPLETE;
    }
    return V.Complete;
  }

  // StopPlay (the sound device closes: a file it writes is whole),
  // ExitGraph, ExitCapgraph.
  void closeViewer(Viewer &V) {
    EXPECT_EQ(V.Capsule->StopPlay(), S_OK);
    EXPECT_EQ(V.Capsule->ExitGraph(clientWindow()), S_OK);
    EXPECT_EQ(V.Capgraph->ExitCapgraph(CAPGRAPH_CLIENT_VIEWER), S_OK);
  }
};

} // namespace capgraph::test

// The TV graph on the synthetic TV card through the component, as its
// clients use it: what each client's graph holds, the rules without a
// graph, the viewer's preview with channel changes and the display mode
// notices when the signal goes and comes back.
#include "capgraph/capgraph.h"
#include "capgraph/graph_probe.h"
#include "capgraph/managers.h"
#include "capgraph/reg_key.h"
#include "capgraph/tests/tv_graph_fixture.h"
#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/dshow/tvcard/card.h"
#include "platform/dshow/tvcard/picture.h"
#include "platform/com/server.h"
#include "platform/kernel/testing.h"
#include "platform/mm/mm.h"
#include "tools/setup/setup.h"
#include "tools/testing/ui/image_compare.h"
#include "setup/common/testing/suite_files.h"
#include "setup/tunerprefs/resource_ids.h"
#include "setup/tunerprefs/tests/dialog_drive.h"
#include "platform/user/testing.h"

#include <algorithm>
#include <atomic>

#include <utility>

namespace {

using capgraph::CapgraphKey;
using capgraph::test::antennaChannel;
using capgraph::test::TvGraph;
using encmux::test::Ref;


TEST_F(TvGraph, EachClientsGraphHoldsItsFilters) {
  const std::vector<std::string> Devices = {"Crossbar", "TV Audio", "TV Tuner", "Video Capture"};
  struct Case {
    DWORD Client;
    std::vector<std::string> More;
  } Cases[] = {
      {CAPGRAPH_CLIENT_VIEWER, {"Corvane YUV to RGB", "Video Renderer"}},
      {CAPGRAPH_CLIENT_RECORDER, {"Audio Capture", "Capsule Writer", "MPEG Mux"}},
      {CAPGRAPH_CLIENT_AREASETUP, {}},
      {CAPGRAPH_CLIENT_TVSERVER, {}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Client);
    const long Live = tavisk::com::liveObjects();
    ASSERT_EQ(start(C.Client), S_OK);
    std::vector<std::string> Expected = Devices;
    Expected.insert(Expected.end(), C.More.begin(), C.More.end());
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(filterNames(), Expected);
    IMediaControl *Control = nullptr;
    EXPECT_EQ(Tuner->GetIMediaControl(&Control), S_OK);
    EXPECT_NE(Control, nullptr);
    EXPECT_EQ(Tuner->ExitGraph(clientWindow()), S_OK);
    EXPECT_EQ(Tuner->ExitGraph(clientWindow()), S_OK); // twice is harmless
    EXPECT_EQ(Capgraph->ExitCapgraph(C.Client), S_OK);
    // Every filter, pin and interface of the graph is let go.
    EXPECT_EQ(tavisk::com::liveObjects(), Live);
  }
}

TEST_F(TvGraph, WithoutAGraphGettersFailAndAChannelIsOnlyStored) {
  ASSERT_EQ(Capgraph->InitCapgraph(clientWindow(), CAPGRAPH_CLIENT_VIEWER), S_OK);
  IMediaControl *Control = nullptr;
  IAMTVTuner *TvTuner = nullptr;
  IAMAnalogVideoDecoder *Decoder = nullptr;
  EXPECT_EQ(Tuner->GetIMediaControl(&Control), E_FAIL);
  EXPECT_EQ(Tuner->GetIAMTVTuner(&TvTuner), E_FAIL);
  EXPECT_EQ(Tuner->GetIAMAnalogVideoDecoder(&Decoder), E_FAIL);
  EXPECT_EQ(Tuner->SetTVChannel(antennaChannel(6)), S_OK);
  EXPECT_EQ(capgraph::userDword("Channel"), antennaChannel(6));
  LONG State = 0;
  EXPECT_EQ(Tuner->GetGraphState(&State), E_FAIL);
}

// The stored device name is found without regard to case; a device that is
// not there fails InitGraph and the graph stays free.
TEST_F(TvGraph, DeviceNamesMatchWithoutCaseAndAMissingOneFailsTheGraph) {
  std::string Error;
  ASSERT_TRUE(tavisk::setup::setRegString(HKEY_LOCAL_MACHINE, CapgraphKey, "TVTuner", "TAVISK analog tv TUNER", &Error));
  ASSERT_EQ(start(CAPGRAPH_CLIENT_AREASETUP), S_OK);
  EXPECT_EQ(Tuner->ExitGraph(clientWindow()), S_OK);
  ASSERT_TRUE(tavisk::setup::setRegString(HKEY_LOCAL_MACHINE, CapgraphKey, "TVTuner", "No Such Tuner", &Error));
  HWND Holder = nullptr;
  EXPECT_EQ(Tuner->InitGraph(clientWindow(), CAPGRAPH_CLIENT_AREASETUP, &Holder), E_FAIL);
  EXPECT_EQ(capgraph::userDword("hwndGraphUserTV"), 0u);
  Ref<IFilterGraph> Graph;
  Ref<ITaviskGraphProbe> Probe;
  ASSERT_EQ(Capgraph->QueryInterface(IID_ITaviskGraphProbe, Probe.out()), S_OK);
  EXPECT_EQ(Probe->GetTvGraph(&Graph.P), S_FALSE);
}

// Without any tuner the set-up asks nothing and stores an empty name, and
// the graph then cannot be built; what the failed build made is released.
TEST_F(TvGraph, DecideDeviceWithoutATunerStoresNoNameAndTheGraphFails) {
  const std::string Key = instanceKey(AM_KSCATEGORY_TVTUNER, braced(tavisk::tvcard::CLSID_TaviskTVTuner));
  ASSERT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, Key.c_str()), ERROR_SUCCESS) << Key;
  ASSERT_EQ(Capgraph->InitCapgraph(clientWindow(), CAPGRAPH_CLIENT_AREASETUP), S_OK);
  Client = CAPGRAPH_CLIENT_AREASETUP;
  tavisk::kernel::takeShownMessageBoxes();
  EXPECT_EQ(Tuner->DecideDevice(), S_OK);
  EXPECT_EQ(tavisk::kernel::takeShownMessageBoxes().size(), 5u) << "one announcement a category, no question";
  capgraph::RegKey Machine;
  ASSERT_TRUE(Machine.Open(HKEY_LOCAL_MACHINE, CapgraphKey));
  std::string Stored = "unset";
  EXPECT_TRUE(Machine.QueryString("TVTuner", &Stored));
  EXPECT_EQ(Stored, "");
  EXPECT_TRUE(Machine.QueryString("Crossbar", &Stored));
  EXPECT_FALSE(Stored.empty());

  const long Live = tavisk::com::liveObjects();
  HWND Holder = nullptr;
  EXPECT_EQ(Tuner->InitGraph(clientWindow(), CAPGRAPH_CLIENT_AREASETUP, &Holder), E_FAIL);
  EXPECT_EQ(tavisk::com::liveObjects(), Live) << "the failed build left objects alive";
}

// A recorder's audio capture device stored under a wrong name is found by
// the sound card's mixer name instead.
TEST_F(TvGraph, TheAudioCaptureFallsBackToTheMixersName) {
  MIXERCAPS Caps{};
  ASSERT_EQ(mixerGetDevCaps(0, &Caps, sizeof Caps), MMSYSERR_NOERROR);
  const std::string MixerName = Caps.szPname;
  ASSERT_FALSE(MixerName.empty());
  std::string Error;
  ASSERT_TRUE(tavisk::setup::setRegString(HKEY_LOCAL_MACHINE, CapgraphKey, "Audio Capture", "No Such Capture", &Error));
  // The card's own capture device renamed: neither name finds a device.
  const std::string Card = instanceKey(CLSID_AudioInputDeviceCategory, braced(tavisk::tvcard::CLSID_TaviskAudioCapture));
  ASSERT_TRUE(tavisk::setup::setRegString(HKEY_CLASSES_ROOT, Card, "FriendlyName", "Renamed Capture", &Error)) << Error;
  ASSERT_NE(start(CAPGRAPH_CLIENT_RECORDER), S_OK);
  Tuner->ExitGraph(clientWindow());
  Capgraph->ExitCapgraph(Client);

  // The card's audio capture device, known also by the mixer's name.
  const std::string Key = instanceKey(CLSID_AudioInputDeviceCategory, "~mixer");
  ASSERT_TRUE(tavisk::setup::setRegString(HKEY_CLASSES_ROOT, Key, "FriendlyName", MixerName, &Error) &&
              tavisk::setup::setRegString(HKEY_CLASSES_ROOT, Key, "CLSID",
                                          braced(tavisk::tvcard::CLSID_TaviskAudioCapture), &Error) &&
              tavisk::setup::setRegDword(HKEY_CLASSES_ROOT, Key, "Card", 0, &Error))
      << Error;
  ASSERT_EQ(start(CAPGRAPH_CLIENT_RECORDER), S_OK);
  const std::vector<std::string> Names = filterNames();
  EXPECT_NE(std::find(Names.begin(), Names.end(), "Audio Capture"), Names.end());
}

// The recorder asks for 48 kHz sound: a card whose stereo 16-bit sound goes
// no higher than 44.1 kHz gets 44.1 kHz and a 320 ms buffer of its bytes; a
// card that lists no capability is asked for a rate of 0, which it refuses.
TEST_F(TvGraph, TheSoundRateIsLoweredToTheCardsHighest) {
  struct Case {
    DWORD Highest;
    DWORD Listed; // "Audio Capabilities"
    DWORD Rate;
    LONG BufferBytes; // 0: the format is refused before the buffer is asked for
  } Cases[] = {{48000, 1, 48000, 15360}, {44100, 1, 44100, 14112}, {48000, 0, 0, 0}};
  const std::string Settings = std::string(tavisk::tvcard::CardSettingsKey) + "\\0";
  for (const Case &C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.Highest << " Hz, listed " << C.Listed);
    std::string Error;
    ASSERT_TRUE(tavisk::setup::setRegDword(HKEY_LOCAL_MACHINE, Settings, "Max Audio Rate", C.Highest, &Error) &&
                tavisk::setup::setRegDword(HKEY_LOCAL_MACHINE, Settings, "Audio Capabilities", C.Listed, &Error))
        << Error;
    ASSERT_EQ(start(CAPGRAPH_CLIENT_RECORDER), S_OK);
    InputSrcParam Param{1, 720, 480, 48000, 2, 16};
    const HRESULT Set = Tuner->SetInputSrcParameter(Param);
    if (C.BufferBytes)
      EXPECT_EQ(Set, S_OK);
    else
      EXPECT_TRUE(FAILED(Set)) << std::hex << Set;
    ASSERT_EQ(Tuner->GetInputSrcParameter(&Param), S_OK);
    EXPECT_EQ(Param.dwAudInputSampleFreq, C.Rate);

    Ref<IFilterGraph> Graph;
    graph(Graph);
    ASSERT_NE(Graph.P, nullptr);
    if (C.BufferBytes) {
      Ref<IBaseFilter> Capture, Mux;
      ASSERT_EQ(Graph->FindFilterByName("Audio Capture", &Capture.P), S_OK);
      ASSERT_EQ(Graph->FindFilterByName("MPEG Mux", &Mux.P), S_OK);
      Ref<IPin> Out, In;
      ASSERT_EQ(Capture->FindPin("Capture", &Out.P), S_OK);
      ASSERT_EQ(Mux->FindPin("Audio Input", &In.P), S_OK);
      Ref<IAMStreamConfig> Config;
      ASSERT_EQ(Out->QueryInterface(IID_IAMStreamConfig, Config.out()), S_OK);
      AM_MEDIA_TYPE *Type = nullptr;
      ASSERT_EQ(Config->GetFormat(&Type), S_OK);
      ASSERT_TRUE(Type && Type->pbFormat && Type->cbFormat >= sizeof(WAVEFORMATEX));
      EXPECT_EQ(reinterpret_cast<const WAVEFORMATEX *>(Type->pbFormat)->nSamplesPerSec, C.Rate);
      DeleteMediaType(Type);
      // The suggested buffer is the one the connection takes.
      ASSERT_EQ(Graph->ConnectDirect(Out.P, In.P, nullptr), S_OK);
      Ref<IAMBufferNegotiation> Buffers;
      ASSERT_EQ(Out->QueryInterface(IID_IAMBufferNegotiation, Buffers.out()), S_OK);
      ALLOCATOR_PROPERTIES Props{};
      ASSERT_EQ(Buffers->GetAllocatorProperties(&Props), S_OK);
      EXPECT_EQ(Props.cbBuffer, C.BufferBytes);
      EXPECT_EQ(Graph->Disconnect(In.P), S_OK);
      EXPECT_EQ(Graph->Disconnect(Out.P), S_OK);
    }
    EXPECT_EQ(Tuner->ExitGraph(clientWindow()), S_OK);
    EXPECT_EQ(Capgraph->ExitCapgraph(Client), S_OK);
  }
}

// With two tuners the set-up asks about each in turn; No to both keeps the
// first. A category of one device is only announced.
TEST_F(TvGraph, DecideDeviceAsksOnlyWhenThereIsAChoice) {
  char Text[40];
  StringFromGUID2(AM_KSCATEGORY_TVTUNER, Text, sizeof Text);
  const std::string Key = std::string("CLSID\\") + Text + "\\Instance\\~second";
  StringFromGUID2(tavisk::tvcard::CLSID_TaviskTVTuner, Text, sizeof Text);
  std::string Error;
  ASSERT_TRUE(tavisk::setup::setRegString(HKEY_CLASSES_ROOT, Key, "FriendlyName", "Second Tuner", &Error) &&
              tavisk::setup::setRegString(HKEY_CLASSES_ROOT, Key, "CLSID", Text, &Error) &&
              tavisk::setup::setRegDword(HKEY_CLASSES_ROOT, Key, "Card", 0, &Error))
      << Error;
  ASSERT_EQ(Capgraph->InitCapgraph(clientWindow(), CAPGRAPH_CLIENT_AREASETUP), S_OK);
  Client = CAPGRAPH_CLIENT_AREASETUP;
  struct Case {
    int First, Second;
    const char *Stored;
  } Cases[] = {{IDNO, IDNO, "Tavisk Analog TV Tuner"}, {IDNO, IDYES, "Second Tuner"}, {IDYES, IDNO, "Tavisk Analog TV Tuner"}};
  for (const Case &C : Cases) {
    tavisk::kernel::takeShownMessageBoxes();
    tavisk::kernel::queueMessageBoxAnswer(C.First);
    if (C.First == IDNO)
      tavisk::kernel::queueMessageBoxAnswer(C.Second);
    EXPECT_EQ(Tuner->DecideDevice(), S_OK);
    capgraph::RegKey Machine;
    ASSERT_TRUE(Machine.Open(HKEY_LOCAL_MACHINE, CapgraphKey));
    std::string Stored;
    EXPECT_TRUE(Machine.QueryString("TVTuner", &Stored));
    EXPECT_EQ(Stored, C.Stored);
    // The questions, then one announcement per category.
    const size_t Questions = C.First == IDNO ? 2 : 1;
    EXPECT_EQ(tavisk::kernel::takeShownMessageBoxes().size(), Questions + 5);
  }
  HWND Holder = nullptr;
  EXPECT_EQ(Tuner->InitGraph(clientWindow(), CAPGRAPH_CLIENT_AREASETUP, &Holder), S_OK);
}

// A manager asked to build while it holds a graph lets the old one go first.
TEST_F(TvGraph, InitGraphOnABuiltManagerTakesTheOldGraphDown) {
  HRESULT Result = S_OK;
  capgraph::CTVTunerMng Manager(nullptr, &Result, nullptr);
  ASSERT_EQ(Manager.InitGraph(CAPGRAPH_CLIENT_AREASETUP), S_OK);
  IFilterGraph *First = Manager.graph();
  First->AddRef();
  ASSERT_EQ(Manager.InitGraph(CAPGRAPH_CLIENT_AREASETUP), S_OK);
  EXPECT_NE(Manager.graph(), First);
  IEnumFilters *Left = nullptr;
  ASSERT_EQ(First->EnumFilters(&Left), S_OK);
  IBaseFilter *Filter = nullptr;
  EXPECT_NE(Left->Next(1, &Filter, nullptr), S_OK) << "the first graph still holds filters";
  Left->Release();
  First->Release();
  EXPECT_EQ(Manager.ExitGraph(), S_OK);
}

TEST_F(TvGraph, TvSoundModesOnThePlainPath) {
  ASSERT_EQ(start(CAPGRAPH_CLIENT_AREASETUP), S_OK);
  EXPECT_EQ(Tuner->SetTVAudioMode(65), S_OK); // language C with mono
  EXPECT_EQ(Tuner->SetTVAudioMode(3), E_FAIL);
  EXPECT_EQ(Tuner->SetTVAudioMode(2), S_OK);
}

// A filter of no pins that counts what the graph asks of it and takes a few
// looks to settle into a new state, as a capture driver may.
class CountingFilter : public CBaseFilter {
public:
  explicit CountingFilter(HRESULT *Result) : CBaseFilter("Counting", nullptr, &Lock, CLSID_NULL, Result) {}
  int GetPinCount() override { return 0; }
  CBasePin *GetPin(int) override { return nullptr; }
  STDMETHODIMP Run(REFERENCE_TIME Start) override {
    ++Runs;
    Settling = 3;
    return CBaseFilter::Run(Start);
  }
  STDMETHODIMP Stop() override {
    ++Stops;
    Settling = 3;
    return CBaseFilter::Stop();
  }
  STDMETHODIMP GetState(DWORD Ms, FILTER_STATE *State) override {
    HRESULT Result = CBaseFilter::GetState(Ms, State);
    if (SUCCEEDED(Result) && Settling > 0) {
      --Settling;
      return VFW_S_STATE_INTERMEDIATE;
    }
    return Result;
  }
  std::atomic<int> Runs{0}, Stops{0}, Settling{0};

private:
  CCritSec Lock;
};

// A channel ID the channel tables do not know is refused (S_FALSE, which
// the caller may ignore), before the graph is built as well as on it: the
// channel stays the last good one, stored and tuned.
TEST_F(TvGraph, ABadChannelIdLeavesTheChannelAsItWas) {
  const DWORD Good = antennaChannel(4);
  const DWORD BadIds[] = {0, 9999, 65535};
  auto tryBadIds = [&](const char *Stage) {
    SCOPED_TRACE(Stage);
    for (DWORD Bad : BadIds) {
      SCOPED_TRACE(Bad);
      EXPECT_EQ(Tuner->SetTVChannel(Bad), S_FALSE);
      DWORD Now = 0;
      EXPECT_EQ(Tuner->GetTVChannel(&Now), S_OK);
      EXPECT_EQ(Now, Good);
      EXPECT_EQ(capgraph::userDword("Channel"), Good);
    }
  };
  Client = CAPGRAPH_CLIENT_RECORDER;
  ASSERT_EQ(Capgraph->InitCapgraph(clientWindow(), Client), S_OK);
  ASSERT_EQ(Tuner->SetTVChannel(Good), S_OK);
  tryBadIds("without a graph");
  HWND Holder = nullptr;
  ASSERT_EQ(Tuner->InitGraph(clientWindow(), Client, &Holder), S_OK);
  ASSERT_EQ(Tuner->SetTVChannel(Good), S_OK);
  tryBadIds("on the graph");
}

// The graph is asked to run or stop once, however long it takes to get
// there, and not at all when it is there already.
TEST_F(TvGraph, RunAndStopAreAskedOnce) {
  ASSERT_EQ(start(CAPGRAPH_CLIENT_VIEWER), S_OK);
  Ref<IFilterGraph> Graph;
  graph(Graph);
  ASSERT_NE(Graph.P, nullptr);
  HRESULT Made = S_OK;
  auto *Counter = new CountingFilter(&Made);
  Counter->NonDelegatingAddRef();
  ASSERT_EQ(Graph->AddFilter(Counter, "Counting"), S_OK);
  ASSERT_EQ(Tuner->StartPreview(clientWindow(), 0, 0, 720, 480, 0), S_OK);
  EXPECT_EQ(Counter->Runs, 1);
  EXPECT_EQ(Counter->Stops, 0);
  EXPECT_EQ(Tuner->StopPreview(), S_OK);
  EXPECT_EQ(Counter->Stops, 1);
  EXPECT_EQ(Tuner->StopPreview(), S_OK);
  EXPECT_EQ(Counter->Stops, 1) << "a stopped graph is not stopped again";
  EXPECT_EQ(Counter->Runs, 1);
  Graph->RemoveFilter(Counter);
  Counter->NonDelegatingRelease();
}

// The viewer's preview: the renderer draws the tuned station, a channel
// change shows the next one, a channel without a station tells the viewer
// to hide the picture after 2 s and the station's return to show it.
TEST_F(TvGraph, PreviewFollowsTheChannelAndTheSignal) {
  ASSERT_EQ(start(CAPGRAPH_CLIENT_VIEWER), S_OK);
  EXPECT_EQ(Tuner->SetTVChannel(antennaChannel(2)), S_OK);
  ASSERT_EQ(Tuner->StartPreview(clientWindow(), 0, 0, 720, 480, 0), S_OK);
  LONG State = 0;
  EXPECT_EQ(Tuner->GetGraphState(&State), S_OK);
  EXPECT_EQ(State, State_Running);

  Ref<IFilterGraph> Graph;
  graph(Graph);
  Ref<IBaseFilter> Renderer;
  ASSERT_EQ(Graph->FindFilterByName("Video Renderer", &Renderer.P), S_OK);
  Ref<ITaviskRenderProbe> Drawn;
  ASSERT_EQ(Renderer->QueryInterface(IID_ITaviskRenderProbe, Drawn.out()), S_OK);
  EXPECT_TRUE(pumpUntil(5000, [&] { return shownStation(Drawn.P) == 1; }));
  EXPECT_EQ(Tuner->SetTVChannel(antennaChannel(4)), S_OK);
  EXPECT_TRUE(pumpUntil(5000, [&] { return shownStation(Drawn.P) == 2; }));

  // Channel 3 carries no station: the tuner says so, and the caller may
  // ignore it (S_FALSE).
  EXPECT_EQ(Tuner->SetTVChannel(antennaChannel(3)), S_FALSE);
  const ULONGLONG Lost = GetTickCount64();
  ASSERT_TRUE(pumpUntil(6000, [&] { return !notices(WM_DISPLAY_MODE).empty(); }));
  EXPECT_GE(GetTickCount64() - Lost, 1800u);
  EXPECT_EQ(notices(WM_DISPLAY_MODE).back(), WPARAM(9));
  EXPECT_EQ(noticeParams(WM_DISPLAY_MODE).back(), LPARAM(3));
  EXPECT_EQ(Tuner->SetTVChannel(antennaChannel(4)), S_OK);
  ASSERT_TRUE(pumpUntil(6000, [&] { return notices(WM_DISPLAY_MODE).size() >= 2; }));
  EXPECT_EQ(noticeParams(WM_DISPLAY_MODE).back(), LPARAM(0));

  // A one-pixel-wide rectangle hides the picture at (200, 200).
  EXPECT_EQ(Tuner->SetVideoPosition(clientWindow(), 10, 10, 11, 300, 0), S_OK);
  Ref<IVMRWindowlessControl> Windowless;
  ASSERT_EQ(Renderer->QueryInterface(IID_IVMRWindowlessControl, Windowless.out()), S_OK);
  RECT Source{}, Target{};
  ASSERT_EQ(Windowless->GetVideoPosition(&Source, &Target), S_OK);
  EXPECT_EQ(Target.left, 200);
  EXPECT_EQ(Target.top, 200);
  EXPECT_EQ(Target.right, 201);
  EXPECT_EQ(Target.bottom, 201);
  // Repaint and display changes reach the renderer only for its own window.
  EXPECT_EQ(Tuner->DisplayModeChanged(capgraph::valueOf(clientWindow())), S_OK);
  EXPECT_EQ(Tuner->RepaintVideo(reinterpret_cast<HWND>(0x7777), nullptr), S_OK);
  // A handle that is no window changes nothing.
  EXPECT_EQ(Tuner->SetVideoPosition(reinterpret_cast<HWND>(0x7777), 0, 0, 720, 480, 0), S_FALSE);

  EXPECT_EQ(Tuner->StopPreview(), S_OK);
  EXPECT_EQ(Tuner->GetGraphState(&State), S_OK);
  EXPECT_EQ(State, State_Stopped);
}

// The tuner preferences dialogs over a running preview, as the viewer opens
// them: the channel list shows the machine's channel table, and a brightness
// change shows at once, is stored by OK and is what the next graph shows.
TEST_F(TvGraph, TheConfigurationDialogsWorkOnThePreview) {
  using namespace tunerprefs;
  using namespace tunerprefs::test;
  using tavisk::user::testing::queueDialogDriver;
  const std::string Table = "C:\\Tavisk\\CHANNEL.SDB";
  ASSERT_TRUE(CreateDirectory("C:\\Tavisk", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  HKEY Suite = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, tavisk::setup::SuiteKey, 0, KEY_ALL_ACCESS, &Suite), ERROR_SUCCESS);
  RegSetValueEx(Suite, "ChannelDB", 0, REG_SZ, reinterpret_cast<const BYTE *>(Table.c_str()), DWORD(Table.size() + 1));
  RegCloseKey(Suite);
  ASSERT_TRUE(areatables::testing::writeSuiteFile(
      Table, "# version: 2\n# Channels: button,functions,reserved,band,channel,caption,caption 2\n"
             "2,0,0,0,2,Tavisk 1,\n4,0,0,0,4,Tavisk 2,\n"));

  // A viewer's graph showing channel 2, and its renderer's last picture.
  auto preview = [&](Ref<ITaviskRenderProbe> &Drawn) {
    ASSERT_EQ(start(CAPGRAPH_CLIENT_VIEWER), S_OK);
    ASSERT_EQ(Tuner->SetTVChannel(antennaChannel(2)), S_OK);
    ASSERT_EQ(Tuner->StartPreview(clientWindow(), 0, 0, 720, 480, 0), S_OK);
    Ref<IFilterGraph> Graph;
    graph(Graph);
    Ref<IBaseFilter> Renderer;
    ASSERT_EQ(Graph->FindFilterByName("Video Renderer", &Renderer.P), S_OK);
    ASSERT_EQ(Renderer->QueryInterface(IID_ITaviskRenderProbe, Drawn.out()), S_OK);
  };
  Ref<ITaviskRenderProbe> Drawn;
  preview(Drawn);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(pumpUntil(5000, [&] { return shownStation(Drawn.P) == 1; }));

  queueDialogDriver(IddChannelList, [&](HWND D) {
    EXPECT_EQ(rowCount(D), 2);
    EXPECT_EQ(rowText(D, 0, 0), "2");
    EXPECT_EQ(rowText(D, 1, 1), "Tavisk 2");
    // A click on the second row shows its station.
    selectRow(D, 1);
    NMHDR Click{GetDlgItem(D, IdcChannelList), UINT_PTR(IdcChannelList), UINT(NM_CLICK)};
    SendMessage(D, WM_NOTIFY, IdcChannelList, reinterpret_cast<LPARAM>(&Click));
    EXPECT_TRUE(pumpUntil(5000, [&] { return shownStation(Drawn.P) == 2; }));
    command(D, IDOK);
  });
  EXPECT_EQ(Tuner->ChannelConfig(clientWindow()), S_OK);

  const int Before = [&] {
    int Luma = -1;
    pumpUntil(5000, [&] { return (Luma = shownMeanLuma(Drawn.P)) >= 0; });
    return Luma;
  }();
  ASSERT_GE(Before, 0);
  int Brighter = -1, Moved = -1;
  queueDialogDriver(IddVideoConfig, [&](HWND D) {
    Moved = std::min(sliderPos(D, IdcBrightness) + 60, sliderMax(D, IdcBrightness));
    dragSlider(D, IdcBrightness, Moved);
    EXPECT_TRUE(pumpUntil(5000, [&] { return (Brighter = shownMeanLuma(Drawn.P)) > Before + 20; }));
    command(D, IDOK);
  });
  EXPECT_EQ(Tuner->VideoProcAmpConfig(clientWindow()), S_OK);
  EXPECT_GT(Brighter, Before + 20);
  DWORD Init = 0, Bri = 0, Con = 0, Hue = 0, Sat = 0;
  ASSERT_EQ(Tuner->ReadRegVidProcAmpParam(1, &Init, &Bri, &Con, &Hue, &Sat), S_OK);
  EXPECT_EQ(Init, 1u);
  EXPECT_EQ(int(Bri), Moved);

  // A new graph starts with the stored picture.
  ASSERT_EQ(Tuner->StopPreview(), S_OK);
  Tuner->ExitGraph(clientWindow());
  Capgraph->ExitCapgraph(Client);
  Ref<ITaviskRenderProbe> NewDrawn;
  preview(NewDrawn);
  ASSERT_FALSE(HasFatalFailure());
  int Shown = -1;
  EXPECT_TRUE(pumpUntil(5000, [&] { return (Shown = shownMeanLuma(NewDrawn.P)) > Before + 20; }))
      << Shown << " after " << Before;
  EXPECT_EQ(Tuner->StopPreview(), S_OK);
}

} // namespace

// The TV graph on models other than the plain one, each machine set up as
// that model before the lookup tables are first read: the decoder-chip
// variant (hardware code 3) with its frequency tuning (also through the
// tuner preferences dialogs), its 576-line preview and its sound mode
// table; the NTSC-M-J variant (code 5); and a region-81 model with its
// input types and its guide script, live and while a recorded tape plays.
// Also the plain card's S-video input falling back to composite.
#include "capgraph/tests/tv_graph_fixture.h"

#include "capgraph/guide_script.h"
#include "capgraph/tuner_claim.h"
#include "platform/dshow/tvcard/card.h"
#include "platform/dshow/tvcard/channel_plans.h"
#include "platform/kernel/testing.h"
#include "platform/outside/zezu_tv_tune/zezu_tv_tune.h"
#include "platform/user/testing.h"
#include "setup/common/area_keys.h"
#include "setup/common/testing/suite_files.h"
#include "setup/tunerprefs/resource_ids.h"
#include "setup/tunerprefs/tests/dialog_drive.h"
#include "tools/setup/setup.h"
#include "vaultdb/vaultdb.h"

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using capgraph::test::antennaChannel;
using capgraph::test::TvGraph;
using encmux::test::Ref;
using tavisk::tvcard::CardStateView;

uint16_t channelId(uint16_t Number, uint16_t Band) {
  uint16_t Id = 0;
  EXPECT_EQ(CHANDB_CHANDBtoKavo(Number, Band, &Id), 0) << Number << " band " << Band;
  return Id;
}

// The video height of the capture pin's connection in the TV graph.
LONG captureHeight(IFilterGraph *Graph) {
  Ref<IBaseFilter> Capture;
  if (Graph->FindFilterByName("Video Capture", &Capture.P) != S_OK)
    return 0;
  Ref<IEnumPins> Pins;
  Capture->EnumPins(&Pins.P);
  IPin *Pin = nullptr;
  LONG Height = 0;
  while (Height == 0 && Pins.P && Pins->Next(1, &Pin, nullptr) == S_OK) {
    PIN_DIRECTION Direction{};
    Pin->QueryDirection(&Direction);
    AM_MEDIA_TYPE Type{};
    if (Direction == PINDIR_OUTPUT && Pin->ConnectionMediaType(&Type) == S_OK) {
      if (Type.formattype == FORMAT_VideoInfo && Type.cbFormat >= sizeof(VIDEOINFOHEADER))
        Height = std::abs(reinterpret_cast<const VIDEOINFOHEADER *>(Type.pbFormat)->bmiHeader.biHeight);
      FreeMediaType(Type);
    }
    Pin->Release();
  }
  return Height;
}

class DecoderChipModel : public TvGraph {
protected:
  DecoderChipModel() { useModel(3); }
};

class NtscMJModel : public TvGraph {
protected:
  NtscMJModel() { useModel(5); }
};

// While a preview runs the decoder is on Standard; the preview then stops.
void expectPreviewEndsOn(IQvxlTVTuner *Tuner, HWND Window, long Standard) {
  ASSERT_EQ(Tuner->StartPreview(Window, 0, 0, 720, 480, 0), S_OK);
  IAMAnalogVideoDecoder *Decoder = nullptr;
  ASSERT_EQ(Tuner->GetIAMAnalogVideoDecoder(&Decoder), S_OK);
  long Format = 0;
  ASSERT_EQ(Decoder->get_TVFormat(&Format), S_OK);
  EXPECT_EQ(Format, Standard);
  EXPECT_EQ(Tuner->StopPreview(), S_OK);
}

// A model of the decoder-chip variant sold outside regions 1 and 81, where
// the tuner preferences offer frequencies.
class DecoderChipModel49 : public TvGraph {
protected:
  DecoderChipModel49() { useModel(3, 49); }
};

class Region81Model : public TvGraph {
protected:
  Region81Model() { useModel(0, 81); }

  // Enables the guide script with its file on drive D:; the file's host path.
  std::string enableGuideScript() {
    tavisk::kernel::DriveDefinition Drive;
    Drive.Letter = 'D';
    Drive.HostFolder = "drives/D";
    EXPECT_EQ(tavisk::kernel::defineDrive(Drive), 0u);
    const std::string Folder = rootHostPath() + "/drives/D/";
    std::filesystem::create_directories(Folder);
    capgraph::RegKey Key;
    EXPECT_TRUE(Key.Create(HKEY_LOCAL_MACHINE, capgraph::GuideKey));
    Key.SetString("GdxguideFile", "D:\\guide.js");
    return Folder + "guide.js";
  }
  // The registry copy of the script; empty when there is none.
  static std::string guideScriptValue() {
    capgraph::RegKey Key;
    std::string Value;
    if (Key.Open(HKEY_LOCAL_MACHINE, capgraph::GuideKey))
      Key.QueryString("GdxguideScript", &Value);
    return Value;
  }
};

// On the decoder-chip model the tuner is also set by frequency: the range
// is the component's own, a station's carrier shows that station, and the
// preview asks the card for 576 lines.
TEST_F(DecoderChipModel, TunesByFrequencyAndPreviewsAt576Lines) {
  ASSERT_EQ(QualtabGetHardwareNameCodeFromModel(), 3);
  ASSERT_EQ(start(CAPGRAPH_CLIENT_VIEWER), S_OK);
  IUnknown *Component = nullptr;
  ASSERT_EQ(Tuner->GetFrequencyTuning(&Component), S_OK);
  ASSERT_NE(Component, nullptr);
  Ref<IZezuTVFrequencyTuning> Tuning;
  ASSERT_EQ(Component->QueryInterface(IID_IZezuTVFrequencyTuning, Tuning.out()), S_OK);
  ULONG CardMin = 0, CardMax = 0, CardStep = 0;
  ASSERT_EQ(Tuning->GetVideoFrequencyRange(&CardMin, &CardMax, &CardStep), S_OK);
  DWORD Min = 0, Max = 0, Step = 0;
  ASSERT_EQ(Tuner->InitScanTune(1, 0, &Min, &Max, &Step), S_OK);
  EXPECT_EQ(Min, 45250000u);
  EXPECT_EQ(Max, 864250000u);
  EXPECT_EQ(Step, CardStep);

  ASSERT_EQ(Tuner->SetTVChannel(antennaChannel(2)), S_OK);
  ASSERT_EQ(Tuner->StartPreview(clientWindow(), 0, 0, 720, 480, 0), S_OK);
  Ref<IFilterGraph> Graph;
  graph(Graph);
  ASSERT_NE(Graph.P, nullptr);
  EXPECT_EQ(captureHeight(Graph.P), 576);
  InputSrcParam Param{};
  ASSERT_EQ(Tuner->GetInputSrcParameter(&Param), S_OK);
  EXPECT_EQ(Param.dwVidInputWidth, 720u);
  EXPECT_EQ(Param.dwVidInputHeight, 576u);

  Ref<IBaseFilter> Renderer;
  ASSERT_EQ(Graph->FindFilterByName("Video Renderer", &Renderer.P), S_OK);
  Ref<ITaviskRenderProbe> Drawn;
  ASSERT_EQ(Renderer->QueryInterface(IID_ITaviskRenderProbe, Drawn.out()), S_OK);
  EXPECT_TRUE(pumpUntil(5000, [&] { return shownStation(Drawn.P) == 1; }));
  // Channel 4's carrier, set as a frequency, is the second station.
  const uint32_t Carrier = tavisk::tvcard::planFrequency(1, false, 4);
  ASSERT_NE(Carrier, 0u);
  EXPECT_EQ(Tuner->put_VideoFrequency(Carrier), S_OK);
  EXPECT_TRUE(pumpUntil(5000, [&] { return shownStation(Drawn.P) == 2; }));
  // A scan step reports the station from within the PLL's reach of its
  // carrier, tuned onto it; 1 MHz below, where the picture already locks,
  // it reports nothing yet.
  struct ScanCase {
    DWORD From, Signal, Found;
  } Scans[] = {{Carrier - 1000000, 0, Carrier - 1000000 + Step}, {Carrier - 125000, 1, Carrier}};
  for (const ScanCase &C : Scans) {
    DWORD Found = 0, Signal = 9;
    EXPECT_EQ(Tuner->ScanTune(C.From, Step, &Found, &Signal), S_OK);
    EXPECT_EQ(Signal, C.Signal) << C.From;
    EXPECT_EQ(Found, C.Found) << C.From;
  }
  EXPECT_EQ(Tuner->StopPreview(), S_OK);
}

// The plain model has no frequency tuning at all.
TEST_F(TvGraph, ThePlainModelRefusesFrequencies) {
  ASSERT_EQ(start(CAPGRAPH_CLIENT_VIEWER), S_OK);
  DWORD Min = 0, Max = 0, Step = 0;
  EXPECT_EQ(Tuner->InitScanTune(1, 0, &Min, &Max, &Step), E_FAIL);
  EXPECT_EQ(Tuner->put_VideoFrequency(61250000), E_FAIL);
  IUnknown *Component = nullptr;
  EXPECT_EQ(Tuner->GetFrequencyTuning(&Component), E_FAIL);
  ASSERT_EQ(Tuner->StartPreview(clientWindow(), 0, 0, 720, 480, 0), S_OK);
  Ref<IFilterGraph> Graph;
  graph(Graph);
  ASSERT_NE(Graph.P, nullptr);
  EXPECT_EQ(captureHeight(Graph.P), 480);
  EXPECT_EQ(Tuner->StopPreview(), S_OK);
}

// The decoder chip's sound: the chip's current channel gives the reference
// mode, the request picks the chip value. Each row starts after a channel
// change, which makes the next request reach the chip.
TEST_F(DecoderChipModel, SoundModesFollowTheChipsTable) {
  ASSERT_EQ(start(CAPGRAPH_CLIENT_AREASETUP), S_OK);
  CardStateView Card(0);
  struct Case {
    uint32_t ChipBefore; // 0 mono, 1 A, 2 B, 3 stereo
    DWORD Requested;
    uint32_t ChipAfter;
    DWORD Mode;
  } Cases[] = {
      {3, 1, 0, 1},  {3, 18, 3, 2},  {3, 2, 3, 2},    // stereo
      {1, 1, 0, 1},  {1, 34, 2, 34}, {1, 66, 1, 18},  // sound A
      {2, 1, 0, 1},  {2, 18, 1, 18}, {2, 34, 2, 34},  // sound B
      {0, 2, 0, 1},  {0, 34, 0, 1},                   // mono
      {7, 2, 0, 1},                                   // a value the chip should not hold
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(testing::Message() << "chip " << C.ChipBefore << ", asked " << C.Requested);
    ASSERT_EQ(Tuner->SetTVChannel(antennaChannel(2)), S_OK);
    Card->ChipChannel = C.ChipBefore;
    EXPECT_EQ(Tuner->SetTVAudioMode(C.Requested), S_OK);
    EXPECT_EQ(Card->ChipChannel.load(), C.ChipAfter);
    DWORD Mode = 0;
    EXPECT_EQ(Tuner->GetTVAudioMode(&Mode), S_OK);
    EXPECT_EQ(Mode, C.Mode);
  }

  // Asked again for the mode it set last, the manager leaves the chip
  // alone, until a channel change.
  ASSERT_EQ(Tuner->SetTVChannel(antennaChannel(2)), S_OK);
  Card->ChipChannel = 1;
  ASSERT_EQ(Tuner->SetTVAudioMode(34), S_OK);
  ASSERT_EQ(Card->ChipChannel.load(), 2u);
  Card->ChipChannel = 1;
  EXPECT_EQ(Tuner->SetTVAudioMode(34), S_OK);
  EXPECT_EQ(Card->ChipChannel.load(), 1u);
  ASSERT_EQ(Tuner->SetTVChannel(antennaChannel(2)), S_OK);
  EXPECT_EQ(Tuner->SetTVAudioMode(34), S_OK);
  EXPECT_EQ(Card->ChipChannel.load(), 2u);
}

// The NTSC-M-J model's decoder is set to NTSC-M-J once the graph is
// connected; the plain model's keeps the model's colour standard.
TEST_F(NtscMJModel, ThePreviewEndsOnNtscMJ) {
  ASSERT_EQ(start(CAPGRAPH_CLIENT_VIEWER), S_OK);
  expectPreviewEndsOn(Tuner.P, clientWindow(), AnalogVideo_NTSC_M_J);
}

TEST_F(TvGraph, ThePlainPreviewEndsOnTheModelsStandard) {
  ASSERT_EQ(start(CAPGRAPH_CLIENT_VIEWER), S_OK);
  expectPreviewEndsOn(Tuner.P, clientWindow(), AnalogVideo_NTSC_M);
}

// An input with both S-video and composite sockets, with nothing plugged
// into the S-video one, ends on composite after polling the S-video input
// for its signal; with both plugged it stays on S-video.
TEST_F(TvGraph, SVideoWithoutASignalFallsBackToComposite) {
  const std::string Settings = std::string(tavisk::tvcard::CardSettingsKey) + "\\0";
  constexpr DWORD RearInput = 2; // "Video (rear)": composite and S-video
  struct Case {
    DWORD Plugged;
    int32_t Routed;
    ULONGLONG AtLeastMs;
  } Cases[] = {
      {tavisk::tvcard::PluggedComposite, tavisk::tvcard::XbarVideoCompositeIn, 20},
      {tavisk::tvcard::PluggedComposite | tavisk::tvcard::PluggedSVideo, tavisk::tvcard::XbarVideoSVideoIn, 0},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Plugged);
    std::string Error;
    ASSERT_TRUE(tavisk::setup::setRegDword(HKEY_LOCAL_MACHINE, Settings, "External Sources", C.Plugged, &Error))
        << Error;
    ASSERT_EQ(start(CAPGRAPH_CLIENT_AREASETUP), S_OK);
    ASSERT_EQ(Tuner->SetTVChannel(antennaChannel(2)), S_OK);
    const ULONGLONG Before = GetTickCount64();
    EXPECT_EQ(Tuner->SetInputIndex(RearInput), S_OK);
    // Four waits of 5 ms between the five looks at the S-video input.
    EXPECT_GE(GetTickCount64() - Before, C.AtLeastMs);
    CardStateView Card(0);
    EXPECT_EQ(Card->Route[tavisk::tvcard::XbarVideoDecoderOut].load(), C.Routed);
    DWORD Index = 99;
    EXPECT_EQ(Tuner->GetInputIndex(&Index), S_OK);
    EXPECT_EQ(Index, RearInput);
    EXPECT_EQ(Tuner->ExitGraph(clientWindow()), S_OK);
    EXPECT_EQ(Capgraph->ExitCapgraph(Client), S_OK);
  }
}

// The tuner's input type for a tuner channel: in region 81 the channel's
// own band decides, in region 1 it is always the antenna, elsewhere the
// band the area set-up stored.
TEST_F(Region81Model, InputTypesFollowTheRegionAndTheBand) {
  struct Case {
    int Region;
    DWORD AreaBand;
    uint16_t Number, ChannelBand;
    int32_t InputType;
  } Cases[] = {
      {81, 1, 1, 0, TunerInputAntenna}, {81, 0, 13, 1, TunerInputCable},
      {1, 1, 2, 0, TunerInputAntenna},  {1, 1, 2, 1, TunerInputAntenna},
      {44, 1, 21, 0, TunerInputCable},  {44, 0, 21, 0, TunerInputAntenna},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(testing::Message() << "region " << C.Region << ", area band " << C.AreaBand << ", channel "
                                    << C.Number << " band " << C.ChannelBand);
    ASSERT_EQ(QualtabSetCountryCode(C.Region), 0);
    std::string Error;
    ASSERT_TRUE(tavisk::setup::setRegDword(HKEY_LOCAL_MACHINE, std::string(tavisk::setup::SuiteKey) + "\\AreaSetup",
                                           "Band", C.AreaBand, &Error))
        << Error;
    ASSERT_EQ(start(CAPGRAPH_CLIENT_AREASETUP), S_OK);
    CardStateView Card(0);
    Card->InputType = -1;
    Tuner->SetTVChannel(channelId(C.Number, C.ChannelBand)); // S_FALSE where no station is on the air
    EXPECT_EQ(Card->InputType.load(), C.InputType);
    EXPECT_EQ(Tuner->ExitGraph(clientWindow()), S_OK);
    EXPECT_EQ(Capgraph->ExitCapgraph(Client), S_OK);
  }
}

// The live graph writes the guide script about every 5.2 s while it shows
// pictures in region 81, and removes it when the graph goes; in another
// region it writes nothing. The monotonic clock runs fast.
TEST_F(Region81Model, TheGuideIsWrittenOnlyInRegion81) {
  const std::string Script = enableGuideScript();
  ASSERT_FALSE(HasFailure());

  for (int Region : {81, 1}) {
    SCOPED_TRACE(Region);
    ASSERT_EQ(QualtabSetCountryCode(Region), 0);
    // The count starts with the graph's thread.
    tavisk::kernel::setMonotonicClockRate(5);
    const ULONGLONG Started = GetTickCount64();
    ASSERT_EQ(start(CAPGRAPH_CLIENT_VIEWER), S_OK);
    // Region 1's channel 2 may carry no station on this machine: S_FALSE.
    ASSERT_TRUE(SUCCEEDED(Tuner->SetTVChannel(channelId(Region == 81 ? 1 : 2, 0))));
    ASSERT_EQ(Tuner->StartPreview(clientWindow(), 0, 0, 720, 480, 0), S_OK);
    const bool Written = pumpUntil(8000, [&] { return std::filesystem::exists(Script); });
    const ULONGLONG After = GetTickCount64() - Started;
    tavisk::kernel::setMonotonicClockRate(1);
    EXPECT_EQ(Written, Region == 81);
    if (Written) {
      EXPECT_GE(After, 5000u) << "written before the 26th step";
    }
    EXPECT_EQ(Tuner->StopPreview(), S_OK);
    EXPECT_EQ(Tuner->ExitGraph(clientWindow()), S_OK);
    EXPECT_FALSE(std::filesystem::exists(Script)) << "the script outlived its graph";
    EXPECT_EQ(Capgraph->ExitCapgraph(Client), S_OK);
  }
  tavisk::kernel::clearTestMonotonicClock();
}

// Playing a recorded tape, the playback graph's thread writes the guide
// script on every 21st of its 250 ms steps in region 81: the tape's channel
// and caption and the time of the picture shown, the recording's start plus
// the position. Elsewhere it writes nothing, and the script goes with the
// graph. The monotonic clock runs fast.
TEST_F(Region81Model, PlaybackWritesTheGuideOnEvery21stStepOnlyInRegion81) {
  const std::string Script = enableGuideScript();
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(QualtabSetCountryCode(81), 0);
  HWND Me = clientWindow();
  const DWORD TapeID = createTape();
  ASSERT_NE(TapeID, 0u);
  const uint16_t Channel = channelId(1, 0);
  // Long enough that the second write comes while the tape still plays.
  constexpr int Seconds = 12;
  recordThroughComponent(Capgraph.P, TapeID, DWORD(QualtabGetDefaultTapeQuality()), Channel, Seconds, 3.0);
  if (HasFatalFailure())
    return;
  ASSERT_EQ(KavoSetTapeSource(Me, TapeID, Channel, "Erste"), 0u);
  TapeInfo *Info = nullptr;
  ASSERT_EQ(KavoGetTapeInfo(Me, TapeID, &Info), 0u);
  ASSERT_NE(Info, nullptr);
  const KavoDateParts Recorded = Info->RecordDate;
  const DWORD LengthMs = Info->Length;
  KavoFreeTape(Me, Info);
  ASSERT_GE(LengthMs, DWORD(Seconds - 1) * 1000);

  // Seconds on a calendar without zones, for differences of local times.
  auto civilSeconds = [](int Y, int M, int D, int H, int Min, int S) {
    Y -= M <= 2;
    const int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
    const int64_t YearOfEra = Y - Era * 400;
    const int64_t DayOfYear = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
    const int64_t DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
    return ((Era * 146097 + DayOfEra - 719468) * 24 + H) * 3600 + Min * 60 + S;
  };
  const int64_t Start = civilSeconds(Recorded.Year, Recorded.Month, Recorded.Day, Recorded.Hour, Recorded.Minute,
                                     Recorded.Second);
  // The seconds after the recording's start a script names, or -1.
  auto namedOffset = [&](const std::string &Text) -> int64_t {
    const size_t End = Text.find(":JZT@");
    if (Text.find(":001:Erste:") == std::string::npos || End == std::string::npos || End < 19)
      return -1;
    int Y, M, D, H, Min, S;
    if (std::sscanf(Text.c_str() + End - 19, "%4d:%2d:%2d:%2d:%2d:%2d", &Y, &M, &D, &H, &Min, &S) != 6)
      return -1;
    return civilSeconds(Y, M, D, H, Min, S) - Start;
  };

  for (int Region : {81, 1}) {
    SCOPED_TRACE(Region);
    ASSERT_EQ(QualtabSetCountryCode(Region), 0);
    Client = CAPGRAPH_CLIENT_VIEWER;
    ASSERT_EQ(Capgraph->InitCapgraph(Me, Client), S_OK);
    Ref<IQvxlVideoCapsule> Capsule;
    ASSERT_EQ(Capgraph->QueryInterface(IID_IQvxlVideoCapsule, Capsule.out()), S_OK);
    tavisk::kernel::setMonotonicClockRate(3);
    // The steps count from the graph's thread, which InitGraph starts.
    const ULONGLONG Started = GetTickCount64();
    HWND Holder = nullptr;
    ASSERT_EQ(Capsule->InitGraph(Me, 0, &Holder, TapeID, 0, 0, 0), S_OK);
    ASSERT_EQ(Capsule->InitVideoCapsuleSource(Me, TapeID, 1), S_OK);
    ASSERT_EQ(Capsule->SetNotifyWindow(Me), S_OK);
    ASSERT_EQ(Capsule->StartPlay(), S_OK);

    // Each script seen, when it was first seen.
    struct Seen {
      ULONGLONG At;
      std::string Text;
    };
    std::vector<Seen> Writes;
    size_t Events = 0;
    bool Complete = false;
    pumpUntil(40000, [&] {
      for (size_t Now = notices(WM_CAPSULE_EVENT).size(); Events < Now; ++Events) {
        LONG Code = 0;
        while (Capsule->GetEvent(&Code) == S_OK)
          Complete = Complete || Code == EC_COMPLETE;
      }
      std::ifstream In(Script, std::ios::binary);
      std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
      if (!Text.empty() && (Writes.empty() || Writes.back().Text != Text))
        Writes.push_back({GetTickCount64(), Text});
      // Region 81 needs two writes; elsewhere the whole tape plays.
      return Region == 81 ? Writes.size() >= 2 : Complete;
    });
    if (Region == 81) {
      ASSERT_EQ(Writes.size(), 2u) << "the script was not written twice while the tape played";
      EXPECT_GE(Writes[0].At - Started, 21u * 250) << "written before the 21st step";
      const int64_t First = namedOffset(Writes[0].Text), Second = namedOffset(Writes[1].Text);
      EXPECT_GE(First, 0) << Writes[0].Text;
      EXPECT_LE(Second, int64_t(LengthMs / 1000)) << Writes[1].Text;
      // 21 steps of playing apart: a script rewritten at every step would
      // name each second.
      EXPECT_GE(Second - First, 5) << Writes[0].Text << "\n" << Writes[1].Text;
      EXPECT_FALSE(guideScriptValue().empty());
    } else {
      EXPECT_TRUE(Complete);
      EXPECT_TRUE(Writes.empty()) << Writes.front().Text;
    }
    EXPECT_EQ(Capsule->StopPlay(), S_OK);
    EXPECT_EQ(Capsule->ExitGraph(Me), S_OK);
    tavisk::kernel::clearTestMonotonicClock();
    EXPECT_FALSE(std::filesystem::exists(Script)) << "the script outlived its graph";
    EXPECT_EQ(guideScriptValue(), "");
    EXPECT_EQ(Capgraph->ExitCapgraph(Client), S_OK);
  }
}

// The tuner preferences on the decoder-chip model's preview: a station's
// frequency typed for a channel without a station is shown at once, the
// auto-tuner finds it from either side, OK stores it in the channel table
// and as the channel's fine tune, and tuning the channel later shows that
// station.
TEST_F(DecoderChipModel49, TheTunerPreferencesTuneByFrequency) {
  using namespace tunerprefs;
  using namespace tunerprefs::test;
  using tavisk::user::testing::queueDialogDriver;
  const std::string Table = "C:\\Tavisk\\CHANNEL.SDB";
  ASSERT_TRUE(CreateDirectory("C:\\Tavisk", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  std::string Error;
  ASSERT_TRUE(tavisk::setup::setRegString(HKEY_LOCAL_MACHINE, tavisk::setup::SuiteKey, "ChannelDB", Table, &Error));
  const std::string Header = "# version: 2\n# Channels: button,functions,reserved,band,channel,caption,caption 2\n";
  const auto Stations = tavisk::tvcard::readStations();
  auto carrierOf = [&](uint32_t Number) {
    for (const auto &S : Stations)
      if (S.Number == Number)
        return S.CarrierHz;
    return 0u;
  };
  const uint32_t Second = carrierOf(2);
  ASSERT_NE(Second, 0u);
  auto megahertz = [](uint32_t Hz) {
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.2f", Hz / 1e6);
    return std::string(Text);
  };
  // The stations are on every other channel from the lowest: the one
  // between the first two carries nothing.
  int32_t Lowest = 0, Highest = 0;
  ASSERT_TRUE(tavisk::tvcard::planChannelRange(49, false, &Lowest, &Highest));
  const uint16_t First = uint16_t(Lowest), Empty = uint16_t(Lowest + 1);
  ASSERT_EQ(tavisk::tvcard::stationNear(Stations, tavisk::tvcard::planFrequency(49, false, Empty)), nullptr);

  const std::string Row = std::to_string(First) + ",0,0,0," + std::to_string(First) + ",Erste,\n";
  ASSERT_TRUE(areatables::testing::writeSuiteFile(Table, Header + Row));
  // The area set-up's scan stores each channel's fine tune with the table.
  const std::string FineTunes = std::string(areatables::FineTuneKey) + "\\TS49-1";
  ASSERT_TRUE(tavisk::setup::setRegDword(HKEY_LOCAL_MACHINE, FineTunes, std::to_string(First).c_str(), carrierOf(1),
                                         &Error));

  ASSERT_EQ(start(CAPGRAPH_CLIENT_VIEWER), S_OK);
  ASSERT_EQ(Tuner->SetTVChannel(channelId(First, 0)), S_OK);
  ASSERT_EQ(Tuner->StartPreview(clientWindow(), 0, 0, 720, 480, 0), S_OK);
  Ref<IFilterGraph> Graph;
  graph(Graph);
  ASSERT_NE(Graph.P, nullptr);
  Ref<IBaseFilter> Renderer;
  ASSERT_EQ(Graph->FindFilterByName("Video Renderer", &Renderer.P), S_OK);
  Ref<ITaviskRenderProbe> Drawn;
  ASSERT_EQ(Renderer->QueryInterface(IID_ITaviskRenderProbe, Drawn.out()), S_OK);
  ASSERT_TRUE(pumpUntil(5000, [&] { return shownStation(Drawn.P) == 1; }));

  queueDialogDriver(IddChannelList, [&](HWND D) {
    queueDialogDriver(IddChannelEntry, [&](HWND E) {
      EXPECT_EQ(text(E, IdcChannel), std::to_string(Empty));
      SetDlgItemText(E, IdcFrequency, megahertz(Second).c_str());
      EXPECT_TRUE(pumpUntil(5000, [&] { return shownStation(Drawn.P) == 2; }));
      // Auto-tuning from 1 MHz below the station upward, and from 1 MHz
      // above it downward, stops on its carrier, though the picture shows
      // the station all the way.
      for (const bool Up : {true, false}) {
        SCOPED_TRACE(Up ? "upward" : "downward");
        SetDlgItemText(E, IdcFrequency, megahertz(Up ? Second - 1000000 : Second + 1000000).c_str());
        command(E, Up ? IdcScanUp : IdcScanDown);
        command(E, IdcAutoTune);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(E, IDOK)));
        EXPECT_TRUE(pumpUntil(5000, [&] { return IsWindowEnabled(GetDlgItem(E, IDOK)) != FALSE; }));
        EXPECT_EQ(text(E, IdcFrequency), megahertz(Second));
        EXPECT_EQ(CardStateView(0)->FrequencyHz.load(), Second);
      }
      EXPECT_TRUE(pumpUntil(5000, [&] { return shownStation(Drawn.P) == 2; }));
      SetDlgItemText(E, IdcCaption, "Zweite");
      command(E, IDOK);
    });
    command(D, IdcAdd);
    EXPECT_EQ(rowCount(D), 2);
    command(D, IDOK);
  });
  EXPECT_EQ(Tuner->ChannelConfig(clientWindow()), S_OK);

  // The table names the channel, its fine tune holds the station's carrier.
  const std::string Written = areatables::testing::readSuiteFile(Table);
  EXPECT_NE(Written.find("," + std::to_string(Empty) + ",Zweite"), std::string::npos) << Written;
  capgraph::RegKey Fine;
  ASSERT_TRUE(Fine.Open(HKEY_LOCAL_MACHINE, FineTunes));
  DWORD Hz = 0;
  ASSERT_TRUE(Fine.QueryDword(std::to_string(Empty).c_str(), &Hz));
  EXPECT_EQ(Hz, Second);

  ASSERT_EQ(Tuner->SetTVChannel(channelId(First, 0)), S_OK);
  ASSERT_TRUE(pumpUntil(5000, [&] { return shownStation(Drawn.P) == 1; }));
  EXPECT_EQ(Tuner->SetTVChannel(channelId(Empty, 0)), S_OK);
  EXPECT_TRUE(pumpUntil(5000, [&] { return shownStation(Drawn.P) == 2; }));
  EXPECT_EQ(Tuner->StopPreview(), S_OK);
}

// While another program records from the tuner (its claim held here), the
// frequency operations of the decoder chip model are refused as the channel
// and input changes are, and the tuner stays where the recording has it.
TEST_F(DecoderChipModel, WhileAnotherProgramRecordsNothingRetunesTheTuner) {
  ASSERT_EQ(start(CAPGRAPH_CLIENT_VIEWER), S_OK);
  const DWORD Recorded = antennaChannel(2);
  ASSERT_EQ(Tuner->SetTVChannel(Recorded), S_OK);
  DWORD Input = 0;
  ASSERT_EQ(Tuner->GetInputIndex(&Input), S_OK);
  IAMTVTuner *Card = nullptr;
  ASSERT_EQ(Tuner->GetIAMTVTuner(&Card), S_OK);
  long Before = 0;
  ASSERT_EQ(Card->get_VideoFrequency(&Before), S_OK);

  capgraph::TunerClaim Recording;
  ASSERT_TRUE(Recording.take({Recorded, Input}));
  const uint32_t Carrier = tavisk::tvcard::planFrequency(1, false, 4);
  DWORD Found = 0, Signal = 0;
  EXPECT_EQ(Tuner->SetTVChannel(Recorded), S_OK) << "the channel being recorded";
  EXPECT_EQ(Tuner->SetInputIndex(Input), S_OK);
  EXPECT_EQ(Tuner->SetTVChannel(antennaChannel(4)), CAPGRAPH_E_TUNER_RECORDING);
  EXPECT_EQ(Tuner->SetInputIndex(Input + 1), CAPGRAPH_E_TUNER_RECORDING);
  EXPECT_EQ(Tuner->put_VideoFrequency(Carrier), CAPGRAPH_E_TUNER_RECORDING);
  EXPECT_EQ(Tuner->ScanTune(Carrier - 125000, 62500, &Found, &Signal), CAPGRAPH_E_TUNER_RECORDING);
  long After = 0;
  ASSERT_EQ(Card->get_VideoFrequency(&After), S_OK);
  EXPECT_EQ(After, Before);

  Recording.release();
  EXPECT_EQ(Tuner->put_VideoFrequency(Carrier), S_OK);
  ASSERT_EQ(Card->get_VideoFrequency(&After), S_OK);
  EXPECT_EQ(uint32_t(After), Carrier);
}

} // namespace

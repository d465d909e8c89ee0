// The viewer's TV sound as a process on the stand-in card: the sound cycle of
// each region family moves through its modes and the card plays what each
// mode gives on a stereo and on a bilingual station (the card's tone table:
// stereo is tone A left and tone B right).
#include "tvdeck/view/tests/tv_machine.h"

#include "platform/dshow/tv_interfaces.h"
#include "platform/dshow/tvcard/tones.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tavisk::tvcard::ToneLayout;
using tvdeck::test::PaneId;
using tvdeck::test::TableChannels;
using tvdeck::test::TvMachine;

constexpr UINT SoundCycleCommand = 32853;
constexpr UINT TuneChannelMessage = 0x479;

const char *layoutName(ToneLayout Layout) {
  switch (Layout) {
  case ToneLayout::Stereo: return "A left, B right";
  case ToneLayout::BothA: return "A both";
  case ToneLayout::BothB: return "B both";
  default: return "silence";
  }
}

class TvSound : public TvMachine {
protected:
  // A channel of the table whose station offers Wanted.
  static int channelOffering(uint32_t Wanted) {
    const std::vector<tavisk::tvcard::Station> Stations = tavisk::tvcard::readStations();
    for (int Channel : TableChannels) {
      const tavisk::tvcard::Station *S =
          tavisk::tvcard::stationNear(Stations, tavisk::tvcard::planFrequency(1, false, Channel));
      if (S && (S->SoundModes & Wanted))
        return Channel;
    }
    return 0;
  }
  static uint32_t offeredOn(int Channel) {
    const std::vector<tavisk::tvcard::Station> Stations = tavisk::tvcard::readStations();
    const tavisk::tvcard::Station *S =
        tavisk::tvcard::stationNear(Stations, tavisk::tvcard::planFrequency(1, false, Channel));
    return S ? S->SoundModes : 0;
  }
  // What the card plays now on the station of Channel.
  static ToneLayout playedOn(int Channel) {
    tavisk::tvcard::CardStateView Card(0);
    return tavisk::tvcard::layoutOfMode(Card->TVAudioMode.load(), offeredOn(Channel));
  }
  static int32_t cardMode() {
    tavisk::tvcard::CardStateView Card(0);
    return Card->TVAudioMode.load();
  }
};

struct SoundStep {
  int32_t Mode;
  ToneLayout OnStereo, OnBilingual;
};

struct RegionCycle {
  int Region;
  DWORD StoredAudio; // "Audio TV" before the start
  SoundStep Start;
  std::vector<SoundStep> Presses;
};

// Each press of the cycle key gives the next mode of the region's family;
// the card's sound follows within the check's second.
TEST_F(TvSound, TheSoundCycleOfEachRegionFamily) {
  const int StereoChannel = channelOffering(AMTVAUDIO_MODE_STEREO);
  const int BilingualChannel = channelOffering(AMTVAUDIO_MODE_LANG_B);
  ASSERT_NE(StereoChannel, 0);
  ASSERT_NE(BilingualChannel, 0);
  constexpr ToneLayout St = ToneLayout::Stereo, A = ToneLayout::BothA, B = ToneLayout::BothB;
  const RegionCycle Cycles[] = {
      // Regions 81 and 1 choose among the languages: main, sub, both.
      {81, 1, {18, St, A}, {{34, A, B}, {66, St, A}, {18, St, A}}},
      {1, 2, {34, A, B}, {{66, St, A}, {18, St, A}, {34, A, B}}},
      // The others: mono, stereo, main, sub.
      {49, 1, {1, A, A}, {{2, St, A}, {18, St, A}, {34, A, B}, {1, A, A}}},
      {44, 3, {18, St, A}, {{34, A, B}, {1, A, A}, {2, St, A}, {18, St, A}}},
  };
  setViewerDword("Trace Enable", 0);
  for (const RegionCycle &C : Cycles) {
    SCOPED_TRACE("region " + std::to_string(C.Region));
    setRegion(C.Region);
    setViewerDword("Audio TV", C.StoredAudio);
    setComponentDword("Channel", idOf(StereoChannel));
    clearTrace();
    const pid_t Viewer = start({});
    const HWND Frame = viewerFrame(30000);
    ASSERT_NE(Frame, nullptr);
    const HWND View = GetDlgItem(Frame, PaneId);
    ASSERT_TRUE(traced("TV audio mode", 20000)) << traceText();
    for (const int Channel : {StereoChannel, BilingualChannel}) {
      SCOPED_TRACE(Channel == StereoChannel ? "stereo station" : "bilingual station");
      if (Channel == BilingualChannel) {
        PostMessage(View, TuneChannelMessage, idOf(Channel), 0);
        ASSERT_TRUE(traced("SetTVChannel(" + std::to_string(idOf(Channel)) + ")", 10000)) << traceText();
      }
      const auto expect = [&](const SoundStep &Step, int Press) {
        EXPECT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return cardMode() == Step.Mode; }))
            << "press " << Press << ": card mode " << cardMode() << ", wanted " << Step.Mode;
        const ToneLayout Wanted = Channel == StereoChannel ? Step.OnStereo : Step.OnBilingual;
        EXPECT_STREQ(layoutName(playedOn(Channel)), layoutName(Wanted)) << "press " << Press;
      };
      // Each row's presses come round to where it began, so the second
      // station starts from the same mode.
      expect(C.Start, 0);
      int Press = 1;
      for (const SoundStep &Step : C.Presses) {
        PostMessage(Frame, WM_COMMAND, SoundCycleCommand, 0);
        expect(Step, Press++);
      }
    }
    EXPECT_TRUE(messagesOf(Viewer).empty());
    end(Viewer);
  }
}

} // namespace

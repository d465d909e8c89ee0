// The viewer's TV sound and settings as a process on the stand-in card: the
// sound cycle of each region family moves through its modes and the card
// plays what each mode gives on a stereo and on a bilingual station (the
// card's tone table: stereo is tone A left and tone B right); the sound menu,
// the volume keys and the capture component's settings dialogs.
#include "tvdeck/view/sound_quality_rules.h"
#include "tvdeck/view/tests/tv_machine.h"

#include "platform/dshow/tv_interfaces.h"
#include "platform/dshow/tvcard/tones.h"
#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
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
    ASSERT_NE(Frame, nullptr) << runs(Viewer) << testing::PrintToString(messagesOf(Viewer));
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

namespace {

constexpr UINT SoundSlotCommands[] = {32798, 32794, 32795, 32777};
constexpr int32_t Unchanged = -1;

DWORD storedAudio() {
  HKEY Key = nullptr;
  DWORD Value = 0, Size = sizeof Value;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, tvdeck::ViewerKeyPath, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return 0;
  RegQueryValueEx(Key, "Audio TV", nullptr, nullptr, reinterpret_cast<BYTE *>(&Value), &Size);
  RegCloseKey(Key);
  return Value;
}

// The sound menu's slots set their family's modes and keep the choice; the
// bilingual family's fourth slot is empty and changes nothing.
TEST_F(TvSound, TheSoundMenuSlotsOfEachFamily) {
  struct Step {
    int Slot;
    int32_t Mode; // the card's mode after it, or Unchanged
    DWORD Stored;
  };
  struct Case {
    int Region;
    std::vector<Step> Steps;
  } Cases[] = {
      {49, {{1, 2, 2}, {2, 18, 3}, {3, 34, 4}, {0, 1, 1}}},
      {81, {{1, 34, 2}, {2, 66, 3}, {3, Unchanged, 3}, {0, 18, 1}}},
  };
  setViewerDword("Trace Enable", 0);
  setComponentDword("Channel", idOf(channelOffering(AMTVAUDIO_MODE_STEREO)));
  for (const Case &C : Cases) {
    SCOPED_TRACE("region " + std::to_string(C.Region));
    setRegion(C.Region);
    setViewerDword("Audio TV", 1);
    clearTrace();
    const pid_t Viewer = start({});
    const HWND Frame = viewerFrame(30000);
    ASSERT_NE(Frame, nullptr);
    ASSERT_TRUE(traced("TV audio mode", 20000)) << traceText();
    for (const Step &S : C.Steps) {
      SCOPED_TRACE("slot " + std::to_string(S.Slot));
      const int32_t Before = cardMode();
      PostMessage(Frame, WM_COMMAND, SoundSlotCommands[S.Slot], 0);
      if (S.Mode == Unchanged) {
        tavisk::testing::pumpUntil(1500, [] { return false; });
        EXPECT_EQ(cardMode(), Before);
      } else {
        EXPECT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return cardMode() == S.Mode; })) << cardMode();
      }
      EXPECT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return storedAudio() == S.Stored; })) << storedAudio();
    }
    EXPECT_TRUE(messagesOf(Viewer).empty());
    end(Viewer);
  }
}

constexpr UINT VolumeUpCommand = 32827, VolumeDownCommand = 32828;

// The volume the viewer traced before each step, in order.
std::vector<DWORD> tracedVolumes(const std::string &Trace) {
  std::vector<DWORD> Volumes;
  const std::string Mark = "dwVolume = ";
  for (size_t At = Trace.find(Mark); At != std::string::npos; At = Trace.find(Mark, At + 1))
    Volumes.push_back(DWORD(std::stoul(Trace.substr(At + Mark.size()))));
  return Volumes;
}

// Each volume key moves the master volume a twentieth of the scale.
TEST_F(TvSound, TheVolumeKeysStepTheMasterVolume) {
  setViewerDword("Trace Enable", 0);
  const pid_t Viewer = start({});
  const HWND Frame = viewerFrame(30000);
  ASSERT_NE(Frame, nullptr) << runs(Viewer) << testing::PrintToString(messagesOf(Viewer));
  ASSERT_TRUE(traced("TV audio mode", 20000)) << traceText();
  const bool Presses[] = {true, true, false, false, false, true};
  size_t Seen = 0;
  for (const bool Up : Presses) {
    PostMessage(Frame, WM_COMMAND, Up ? VolumeUpCommand : VolumeDownCommand, 0);
    ASSERT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return tracedVolumes(traceText()).size() > Seen; }))
        << traceText();
    ++Seen;
  }
  const std::vector<DWORD> Volumes = tracedVolumes(traceText());
  ASSERT_EQ(Volumes.size(), std::size(Presses));
  for (size_t Press = 0; Press + 1 < Volumes.size(); ++Press) {
    // The mixer keeps the volume on its own scale, so a step may come back
    // one off.
    const DWORD Wanted = tvdeck::stepVolume(Volumes[Press], Presses[Press], 0.05);
    EXPECT_LE(std::abs(int(Volumes[Press + 1]) - int(Wanted)), 1) << "press " << Press << " from " << Volumes[Press];
  }
  EXPECT_NE(traceText().find("★CChildView::OnVolDown()"), std::string::npos);
  EXPECT_TRUE(messagesOf(Viewer).empty());
}

constexpr UINT ChannelSettingCommand = 32790, PictureSettingCommand = 32791;

// A shown top-level window of process Pid other than Frame, waited for.
HWND otherWindowOf(pid_t Pid, HWND Frame, int Ms) {
  HWND Found = nullptr;
  tavisk::testing::pumpUntil(Ms, [&] {
    for (HWND W = GetTopWindow(nullptr); W; W = GetWindow(W, GW_HWNDNEXT)) {
      DWORD Owner = 0;
      GetWindowThreadProcessId(W, &Owner);
      if (pid_t(Owner) == Pid && W != Frame && IsWindowVisible(W)) {
        Found = W;
        return true;
      }
    }
    return false;
  });
  return Found;
}

// The capture component's settings dialogs open over the viewer as their
// goldens show them; after the channel settings TV is built again on the
// channel it showed, after the picture settings it runs on.
TEST_F(TvSound, TheSettingsDialogsOpenOverTheViewerAndTVGoesOn) {
  setViewerDword("Trace Enable", 0);
  // The viewer's dialogs wait for the user, as on a desktop.
  ::setenv("TAVISK_UI", "driven", 1);
  const pid_t Viewer = start({});
  ::unsetenv("TAVISK_UI");
  const HWND Frame = viewerFrame(30000);
  ASSERT_NE(Frame, nullptr);
  const HWND Video = GetDlgItem(GetDlgItem(Frame, PaneId), tvdeck::test::VideoId);
  ASSERT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video);
  PostMessage(Frame, WM_COMMAND, tvdeck::test::ChannelUpCommand, 0);
  ASSERT_TRUE(showsStation(Video, stationOf(6))) << shownStation(Video);
  struct Case {
    UINT Command;
    const char *Golden;
    const char *Ended;
    bool Rebuilt;
  } Cases[] = {{PictureSettingCommand, "/picture_settings.png", "VideoProcAmpConfig() 0x", false},
               {ChannelSettingCommand, "/channel_settings.png", "ChannelConfig() 0x", true}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Golden);
    clearTrace();
    PostMessage(Frame, WM_COMMAND, C.Command, 0);
    const HWND Dialog = otherWindowOf(Viewer, Frame, 10000);
    ASSERT_NE(Dialog, nullptr) << traceText();
    tavisk::testing::pumpUntil(500, [] { return false; });
    const std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Dialog);
    ASSERT_TRUE(Shot);
    EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, std::string(TVDECK_GOLDEN_DIR) + C.Golden, {8, 40}));
    PostMessage(Dialog, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(traced(C.Ended, 10000)) << traceText();
    if (C.Rebuilt) {
      EXPECT_TRUE(traced("★CChildView::vwStartTV()", 10000)) << traceText();
    } else {
      tavisk::testing::pumpUntil(1000, [] { return false; });
      EXPECT_EQ(traceText().find("★CChildView::vwExitTV()"), std::string::npos) << traceText();
    }
    EXPECT_TRUE(showsStation(Video, stationOf(6))) << shownStation(Video);
  }
  EXPECT_TRUE(messagesOf(Viewer).empty());
}

} // namespace

namespace {

// The newest shown top-level window of process Pid other than Frame and
// Known (windows lie newest first), waited for.
HWND newestWindowOf(pid_t Pid, HWND Frame, const std::vector<HWND> &Known, int Ms) {
  HWND Found = nullptr;
  tavisk::testing::pumpUntil(Ms, [&] {
    for (HWND W = GetTopWindow(nullptr); W; W = GetWindow(W, GW_HWNDNEXT)) {
      DWORD Owner = 0;
      GetWindowThreadProcessId(W, &Owner);
      if (pid_t(Owner) == Pid && W != Frame && IsWindowVisible(W) &&
          std::find(Known.begin(), Known.end(), W) == Known.end()) {
        Found = W;
        return true;
      }
    }
    return false;
  });
  return Found;
}

// The settings menu and its sound and quality submenus as the viewer fills
// them, opened with the keyboard: the family's four sound captions with
// the stored mode (stereo) checked, the model's qualities with their grades
// and the chosen one checked.
TEST_F(TvSound, TheSettingsMenuAsTheViewerFillsIt) {
  setRegion(49);
  setViewerDword("Audio TV", 2);
  setViewerDword("Trace Enable", 0);
  struct Case {
    int Downs; // to the submenu's item
    const char *Golden, *SubmenuGolden;
  } Cases[] = {{3, "/settings_menu.png", "/sound_menu.png"}, {4, nullptr, "/quality_menu.png"}};
  const auto looksAsGolden = [](HWND Menu, const char *Golden) {
    tavisk::testing::pumpUntil(500, [] { return false; });
    const std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Menu);
    ASSERT_TRUE(Shot);
    EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, std::string(TVDECK_GOLDEN_DIR) + Golden, {8, 40}));
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.SubmenuGolden);
    ::setenv("TAVISK_UI", "driven", 1);
    const pid_t Viewer = start({});
    ::unsetenv("TAVISK_UI");
    const HWND Frame = viewerFrame(30000);
    ASSERT_NE(Frame, nullptr);
    ASSERT_TRUE(traced("TV audio mode", 20000)) << traceText();
    PostMessage(Frame, WM_SYSCOMMAND, SC_KEYMENU, 's');
    const HWND Settings = newestWindowOf(Viewer, Frame, {}, 5000);
    ASSERT_NE(Settings, nullptr);
    if (C.Golden)
      looksAsGolden(Settings, C.Golden);
    for (int Down = 0; Down < C.Downs; ++Down)
      PostMessage(Settings, WM_KEYDOWN, VK_DOWN, 0);
    PostMessage(Settings, WM_KEYDOWN, VK_RIGHT, 0);
    const HWND Submenu = newestWindowOf(Viewer, Frame, {Settings}, 5000);
    ASSERT_NE(Submenu, nullptr);
    looksAsGolden(Submenu, C.SubmenuGolden);
    EXPECT_TRUE(messagesOf(Viewer).empty());
    end(Viewer);
  }
}

} // namespace

// The speed and volume pop-ups as windows from the player's resource
// library: what their slider, wheel, button and box do to the graph and
// the mixer, when they close themselves, and how they look.
#include "roamview/panel/speed_popup.h"
#include "roamview/panel/volume_popup.h"
#include "roamview/res/resource_ids.h"

#include "platform/comctl/comctl.h"
#include "platform/kernel/testing.h"
#include "platform/user/render.h"
#include "tools/testing/pump.h"
#include "tools/testing/temp_machine_root.h"
#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

namespace roamview::panel {
namespace {

class PopupGraph : public IPlaybackRate {
public:
  double rate() override { return Rate; }
  void setRate(double Value) override { Rate = Value; }
  double Rate = 1.0;
};

class PopupWindowTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    tavisk::kernel::setMonotonicClockRate(0);
    InitCommonControls();
    Resources = LoadLibrary("roamviewres.dll");
    ASSERT_NE(Resources, nullptr);
    Previous = AfxGetResourceHandle();
    AfxSetResourceHandle(Resources);
  }
  void TearDown() override {
    if (Resources) {
      AfxSetResourceHandle(Previous);
      FreeLibrary(Resources);
    }
    tavisk::kernel::clearTestMonotonicClock();
    TempMachineRoot::TearDown();
  }
  // Moves the clock and lets the pop-up's timer look at it.
  static void after(HWND Popup, UINT_PTR Timer, DWORD Ms) {
    tavisk::kernel::stepMonotonicClock(int64_t(Ms) * 1'000'000);
    if (IsWindow(Popup))
      SendMessage(Popup, WM_TIMER, Timer, 0);
    tavisk::testing::pumpWaiting();
  }
  static void expectGolden(HWND Window, const char *Name) {
    std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Window);
    ASSERT_TRUE(Shot);
    EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, std::string(ROAMVIEW_PANEL_GOLDEN_DIR "/") + Name, {0, 0}));
  }
  HINSTANCE Resources = nullptr, Previous = nullptr;
};

TEST_F(PopupWindowTest, TheSpeedPopupSetsTheRateAndClosesItself) {
  PopupGraph Graph;
  Graph.Rate = 1.5;
  auto *Popup = new CSpeedPopup(Graph);
  ASSERT_TRUE(Popup->CreateAt(POINT{100, 200}));
  const HWND Window = Popup->GetSafeHwnd();
  EXPECT_EQ(Popup->thumb(), -150);
  SendMessage(Window, WM_COMMAND, MAKEWPARAM(res::SpeedNormal, BN_CLICKED), 0);
  EXPECT_DOUBLE_EQ(Graph.Rate, 1.0);
  EXPECT_EQ(Popup->thumb(), -100);
  Popup->ShowWindow(SW_SHOW);
  tavisk::testing::pumpWaiting();
  expectGolden(Window, "speed-popup.png");
  // One notch forward from 1.0 gives 0.9, and the thumb follows.
  SendMessage(Window, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  EXPECT_DOUBLE_EQ(Graph.Rate, 0.9);
  EXPECT_EQ(Popup->thumb(), -90);
  // Touched: open a second after the change, closed half a second later.
  after(Window, SpeedTimerId, 1000);
  ASSERT_TRUE(IsWindow(Window));
  after(Window, SpeedTimerId, 500);
  EXPECT_FALSE(IsWindow(Window)) << "closed and deleted itself";
}

TEST_F(PopupWindowTest, AnUntouchedSpeedPopupClosesAfterFourSeconds) {
  PopupGraph Graph;
  auto *Popup = new CSpeedPopup(Graph);
  ASSERT_TRUE(Popup->CreateAt(POINT{10, 10}));
  const HWND Window = Popup->GetSafeHwnd();
  after(Window, SpeedTimerId, 4000);
  EXPECT_TRUE(IsWindow(Window));
  after(Window, SpeedTimerId, 500);
  EXPECT_FALSE(IsWindow(Window));
}

TEST_F(PopupWindowTest, TheVolumePopupWorksOnTheSpeakersAndFollowsOtherChanges) {
  SpeakerMixer Other;
  Other.setVolume(24575);
  Other.setMute(false);
  auto *Popup = new CVolumePopup();
  ASSERT_TRUE(Popup->CreateAt(POINT{100, 200}));
  const HWND Window = Popup->GetSafeHwnd();
  EXPECT_NEAR(Popup->thumb(), 32767 - 24575, 1) << "the top is loudest";
  Popup->ShowWindow(SW_SHOW);
  tavisk::testing::pumpWaiting();
  expectGolden(Window, "volume-popup.png");
  // Dragging the thumb sets the volume as it goes.
  HWND Slider = GetDlgItem(Window, res::VolumeSlider);
  SendMessage(Window, WM_VSCROLL, MAKEWPARAM(TB_THUMBTRACK, 30000), LPARAM(Slider));
  EXPECT_NEAR(Other.volume(), 2767, 1);
  // "Mute" acts at once and closes the pop-up half a second later.
  CheckDlgButton(Window, res::VolumeMute, BST_CHECKED);
  SendMessage(Window, WM_COMMAND, MAKEWPARAM(res::VolumeMute, BN_CLICKED), LPARAM(GetDlgItem(Window, res::VolumeMute)));
  EXPECT_TRUE(Other.muted());
  // Another program's change shows.
  Other.setVolume(32767);
  Other.setMute(false);
  tavisk::testing::pumpWaiting();
  EXPECT_EQ(Popup->thumb(), 0);
  EXPECT_EQ(IsDlgButtonChecked(Window, res::VolumeMute), UINT(BST_UNCHECKED));
  after(Window, VolumeTimerId, 500);
  ASSERT_TRUE(IsWindow(Window));
  after(Window, VolumeTimerId, 1);
  EXPECT_FALSE(IsWindow(Window));
}

} // namespace
} // namespace roamview::panel

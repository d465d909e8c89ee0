// The speakers' volume and mute over the machine's mixer: what is written
// reads back on the 0..32767 scale, other handles see it, and a change
// notice reaches the window the mixer was opened with.
#include "roamview/panel/speaker_mixer.h"

#include "platform/kernel/testing/temp_root.h"
#include "platform/user/user.h"

#include <gtest/gtest.h>

#include <optional>

namespace roamview::panel {
namespace {

// Nothing is recorded here: the test finds the change notice in the window's queue, before it
// would be dispatched.
LRESULT CALLBACK speakerTestProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  return DefWindowProc(W, Message, Wp, Lp);
}

// The optional lets the temporary root be made in SetUp and removed in TearDown, so each test gets
// its own.
class SpeakerMixerTest : public ::testing::Test {
protected:
  void SetUp() override { Root.emplace("speaker-mixer"); }
  void TearDown() override { Root.reset(); }
  std::optional<tavisk::kernel::test::TempRoot> Root;
};

TEST_F(SpeakerMixerTest, VolumeAndMuteReadBackAndReachOtherHandles) {
  SpeakerMixer Panel, Popup;
  ASSERT_TRUE(Panel.isOpen());
  // Both ends, their neighbours and values between. The tolerance of 1 allows for rounding between
  // the scale and the control's own range.
  for (int Scale : {0, 1, 16384, 20000, 32766, 32767}) {
    Panel.setVolume(Scale);
    EXPECT_NEAR(Popup.volume(), Scale, 1) << Scale;
  }
  // Both directions are set, so the mute state found at the start cannot make the test pass by
  // itself.
  Panel.setMute(true);
  EXPECT_TRUE(Popup.muted());
  Panel.setMute(false);
  EXPECT_FALSE(Popup.muted());
}

TEST_F(SpeakerMixerTest, AChangeIsNoticedByTheWindowTheMixerWasOpenedWith) {
  WNDCLASS Class{};
  Class.lpfnWndProc = speakerTestProc;
  Class.lpszClassName = "SpeakerMixerTestWindow";
  RegisterClass(&Class);
  HWND Window = CreateWindow("SpeakerMixerTestWindow", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(Window, nullptr);
  {
    // The change goes through Panel, which has no window, so the notice has to cross from one
    // handle to the other. The block closes both mixers before the window is destroyed.
    SpeakerMixer Popup(Window), Panel;
    Panel.setVolume(1000);
    MSG Msg;
    EXPECT_TRUE(PeekMessage(&Msg, Window, MM_MIXM_CONTROL_CHANGE, MM_MIXM_CONTROL_CHANGE, PM_REMOVE));
  }
  DestroyWindow(Window);
}

// A control whose minimum is not 0 is written and read on the same scale.
TEST(SpeakerScaleTest, ValuesBetweenAnyBoundsRoundTrip) {
  // The ranges are both wider and narrower than the scale; {7, 8} leaves just two values to land
  // on.
  const struct {
    DWORD Min, Max;
  } Bounds[] = {{0, 65535}, {100, 1100}, {5000, 70000}, {7, 8}};
  for (const auto &B : Bounds) {
    for (int Scale : {0, 1, 8191, 16384, 32000, 32767}) {
      const DWORD Value = volumeOfScale(Scale, B.Min, B.Max);
      EXPECT_GE(Value, B.Min);
      EXPECT_LE(Value, B.Max);
      const int Back = volumeOnScale(Value, B.Min, B.Max);
      // One step of the control covers 32767 / (Max - Min) scale units. Rounding may miss by half
      // of that, plus 1 for the way back: about 17.4 for 100..1100.
      EXPECT_NEAR(Back, Scale, 32767.0 / (B.Max - B.Min) / 2 + 1) << B.Min << ".." << B.Max << " at " << Scale;
    }
  }
  EXPECT_EQ(volumeOnScale(50, 100, 1100), 0) << "below the minimum";
  EXPECT_EQ(volumeOnScale(5, 9, 9), 0) << "empty bounds";
}

} // namespace
} // namespace roamview::panel

namespace roamview::panel {
namespace {

// A twentieth of 65535 is 3276 in whole numbers. 62259 reaches the top exactly and 62260 is held
// there; 100 down stops at 0 instead of wrapping round as an unsigned value.
TEST(SpeakerStepTest, StepsAreATwentiethAndEndExactlyAtTheBounds) {
  const struct {
    DWORD Value;
    bool Up;
    DWORD Expected;
  } Cases[] = {
      {0, true, 3276},     {30000, true, 33276}, {62259, true, 65535}, {62260, true, 65535}, {65535, true, 65535},
      {65535, false, 62259}, {3277, false, 1},   {3276, false, 0},     {100, false, 0},
  };
  for (const auto &C : Cases)
    EXPECT_EQ(steppedVolume(C.Value, 0, 65535, C.Up), C.Expected) << C.Value << (C.Up ? " up" : " down");
  // The range of 1000 gives steps of 50: 150 lands on the minimum, and 1060 would reach 1110 but
  // is held at 1100.
  EXPECT_EQ(steppedVolume(150, 100, 1100, false), 100u);
  EXPECT_EQ(steppedVolume(1060, 100, 1100, true), 1100u);
}

TEST_F(SpeakerMixerTest, AVolumeStepReachesTheMixer) {
  SpeakerMixer Panel, Popup;
  Panel.setVolume(32767);
  // stepVolume answers in the control's units, not on the 0..32767 scale that setVolume takes.
  EXPECT_EQ(Panel.stepVolume(true), 65535);
  EXPECT_EQ(Panel.stepVolume(false), 65535 - 3276);
  EXPECT_NEAR(Popup.volume(), MulDiv(65535 - 3276, 32767, 65535), 1);
}

} // namespace
} // namespace roamview::panel

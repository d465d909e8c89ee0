// The volume pop-up from the viewer's resource library: its look, its place
// near the screen's bottom, the upside-down slider on the mixer, and its
// closing 1 s after the last slider movement on the stopped test clock.
#include "tvdeck/view/volume_dlg.h"
#include "osd_test_mixer.h"

#include "platform/comctl/comctl.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/testing.h"
#include "platform/user/render.h"
#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

namespace {

using tvdeck::CVolumeDlg;

void pumpVolume() {
  MSG Msg;
  while (PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&Msg);
    DispatchMessage(&Msg);
  }
}

class VolumeDlgTest : public ::testing::Test {
protected:
  void SetUp() override {
    Resources = LoadLibrary("Z:" TVDECK_RES_PATH);
    ASSERT_NE(Resources, nullptr) << GetLastError();
    AfxSetResourceHandle(Resources);
    INITCOMMONCONTROLSEX Classes{sizeof Classes, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&Classes);
    tavisk::kernel::setMonotonicClockRate(0);
  }
  void TearDown() override {
    if (Popup && IsWindow(Popup))
      DestroyWindow(Popup);
    pumpVolume();
    tavisk::kernel::clearTestMonotonicClock();
    if (Resources)
      FreeLibrary(Resources);
  }
  void open(POINT At, bool WithMixer = true) {
    auto *Dialog = new CVolumeDlg(WithMixer ? Mixer.mixer() : nullptr);
    ASSERT_TRUE(Dialog->CreateAt(At)) << GetLastError();
    Popup = Dialog->GetSafeHwnd();
    ShowWindow(Popup, SW_SHOW);
  }
  void step(int Ms) {
    tavisk::kernel::stepMonotonicClock(int64_t(Ms) * 1000000);
    pumpVolume();
  }
  void slide(int Code, int Pos) {
    SendMessage(Popup, WM_VSCROLL, MAKEWPARAM(Code, Pos),
                reinterpret_cast<LPARAM>(GetDlgItem(Popup, CVolumeDlg::IdcVolume)));
  }
  RECT placed() const {
    RECT R{};
    GetWindowRect(Popup, &R);
    return R;
  }

  HMODULE Resources = nullptr;
  tvdeck::test::OsdMixerStandIn Mixer;
  HWND Popup = nullptr;
};

TEST_F(VolumeDlgTest, ThePopupDrawsAsItsGolden) {
  Mixer.Volume = 24000;
  Mixer.Muted = 1;
  open({100, 100});
  pumpVolume();
  std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Popup);
  ASSERT_TRUE(Shot);
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, TVDECK_VIEW_GOLDEN_DIR "/volume_popup.png", {8, 40}));
}

TEST_F(VolumeDlgTest, APopupNearTheBottomMovesFortyPixelsAboveIt) {
  // The rule itself, on a 768-pixel desktop and a 150-pixel pop-up.
  EXPECT_EQ(CVolumeDlg::topFor(300, 150, 768), 300 - 75 + 25);
  EXPECT_EQ(CVolumeDlg::topFor(668, 150, 768), 668 - 75 + 25);
  EXPECT_EQ(CVolumeDlg::topFor(669, 150, 768), 768 - 150 - 40);
  // And the window: opened at the cursor's x, its client's bottom 40 pixels
  // above the screen's.
  open({200, 760});
  RECT Client{};
  GetClientRect(Popup, &Client);
  EXPECT_EQ(placed().left, 200);
  EXPECT_EQ(placed().top, 768 - Client.bottom - 40);
}

TEST_F(VolumeDlgTest, TheSliderIsUpsideDownOnTheMixer) {
  Mixer.Volume = 30000;
  open({100, 100});
  const HWND Slider = GetDlgItem(Popup, CVolumeDlg::IdcVolume);
  EXPECT_EQ(SendMessage(Slider, TBM_GETPOS, 0, 0), 32767 - 30000);
  slide(TB_THUMBTRACK, 1000);
  EXPECT_EQ(Mixer.Volume, 32767u - 1000u);
  EXPECT_EQ(IsDlgButtonChecked(Popup, CVolumeDlg::IdcMute), UINT(BST_UNCHECKED));
  SendMessage(Popup, WM_COMMAND, MAKEWPARAM(CVolumeDlg::IdcMute, BN_CLICKED),
              reinterpret_cast<LPARAM>(GetDlgItem(Popup, CVolumeDlg::IdcMute)));
  CheckDlgButton(Popup, CVolumeDlg::IdcMute, BST_CHECKED);
  SendMessage(Popup, WM_COMMAND, MAKEWPARAM(CVolumeDlg::IdcMute, BN_CLICKED),
              reinterpret_cast<LPARAM>(GetDlgItem(Popup, CVolumeDlg::IdcMute)));
  EXPECT_EQ(Mixer.Muted, 1u);
}

TEST_F(VolumeDlgTest, ThePopupClosesTwoSecondsAfterOpeningOrOneAfterTheLastSlide) {
  open({100, 100});
  step(1500);
  slide(TB_THUMBTRACK, 2000); // at 1.5 s: the close moves to 2.5 s
  step(500);                  // 2.0 s
  ASSERT_TRUE(IsWindow(Popup));
  slide(TB_THUMBTRACK, 3000); // at 2.0 s: the close moves to 3.0 s
  step(500);                  // 2.5 s
  step(500);                  // 3.0 s: not yet past
  EXPECT_TRUE(IsWindow(Popup));
  step(500); // 3.5 s
  EXPECT_FALSE(IsWindow(Popup));

  // Left alone it closes after two seconds.
  open({100, 100});
  step(1500);
  EXPECT_TRUE(IsWindow(Popup));
  step(1000);
  EXPECT_FALSE(IsWindow(Popup));
}

} // namespace

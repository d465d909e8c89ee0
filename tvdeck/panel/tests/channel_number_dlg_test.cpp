// The channel-number dialog from the viewer's resource library: its look,
// and the typed text handed on at OK.
#include "tvdeck/panel/channel_number_dlg.h"

#include "platform/user/render.h"
#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

namespace {

void pumpNumberDialog() {
  MSG Msg;
  while (PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&Msg);
    DispatchMessage(&Msg);
  }
}

class ChannelNumberDlgTest : public ::testing::Test {
protected:
  void SetUp() override {
    Resources = LoadLibrary("Z:" TVDECK_RES_PATH);
    ASSERT_NE(Resources, nullptr) << GetLastError();
    AfxSetResourceHandle(Resources);
  }
  void TearDown() override {
    if (Dialog.GetSafeHwnd())
      Dialog.DestroyWindow();
    pumpNumberDialog();
    if (Resources)
      FreeLibrary(Resources);
  }
  HMODULE Resources = nullptr;
  tvdeck::CChannelNumberDlg Dialog;
};

} // namespace

TEST_F(ChannelNumberDlgTest, DrawsAsItsGoldenAndHandsOnTheText) {
  ASSERT_TRUE(Dialog.Create(tvdeck::CChannelNumberDlg::TemplateId, nullptr));
  Dialog.ShowWindow(SW_SHOW);
  Dialog.SetDlgItemText(tvdeck::CChannelNumberDlg::IdcNumber, "c5");
  pumpNumberDialog();
  std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Dialog.GetSafeHwnd());
  ASSERT_TRUE(Shot);
  // The caption bar's and the controls' texts are glyphs: masked.
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, TVDECK_PANEL_GOLDEN_DIR "/channel_number_dialog.png", {8, 60},
                                                 {RECT{0, 0, Shot->Width, 24}}));
  Dialog.SendMessage(WM_COMMAND, IDOK, 0);
  EXPECT_EQ(Dialog.m_strText, "c5");
}

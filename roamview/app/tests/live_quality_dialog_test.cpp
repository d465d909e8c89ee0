// The picture quality dialog of live TV from the player's resource library:
// the radio of the kept value, long play alone on a computer without
// MPEG-2 playback, the choice read back on OK; rendered to look at.
#include "roamview/app/live_quality_dialog.h"
#include "roamview/res/resource_ids.h"

#include "platform/user/render.h"
#include "tools/testing/temp_machine_root.h"

#include <cstdlib>

namespace roamview::test {
namespace {

class LiveQualityDialogTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    Resources = LoadLibrary("roamviewres.dll");
    // On failure this returns before the resource handle is changed, and the null Resources tells
    // TearDown that there is nothing to restore.
    ASSERT_NE(Resources, nullptr);
    Previous = AfxGetResourceHandle();
    // MFC looks dialog templates up through this handle, so it must point to the library before a
    // test calls Create.
    AfxSetResourceHandle(Resources);
  }
  void TearDown() override {
    if (Resources) {
      // The old handle goes back before the library is freed, so MFC is not left holding the
      // handle of an unloaded module.
      AfxSetResourceHandle(Previous);
      FreeLibrary(Resources);
    }
    TempMachineRoot::TearDown();
  }
  // Renders the dialog into the root (and into TAVISK_KEEP_PNG when set).
  void render(CDialog &Dialog, const std::string &Name) {
    Dialog.ShowWindow(SW_SHOW);
    EXPECT_TRUE(tavisk::ui::renderWindowToPng(Dialog.GetSafeHwnd(), rootHostPath() + "/" + Name));
    if (const char *Keep = std::getenv("TAVISK_KEEP_PNG"))
      tavisk::ui::renderWindowToPng(Dialog.GetSafeHwnd(), std::string(Keep) + "/" + Name);
  }
  HINSTANCE Resources = nullptr, Previous = nullptr;
};

TEST_F(LiveQualityDialogTest, TheKeptValueIsCheckedAndOkReadsTheChoiceBack) {
  // The kept values 0, 1 and 2 each have a radio; 9 stands for a value outside that range and
  // falls back to long play.
  const struct {
    int Kept, Checked;
  } Cases[] = {{0, res::LiveLongPlayRadio}, {1, res::LiveStandardRadio}, {2, res::LiveHighRadio}, {9, res::LiveLongPlayRadio}};
  for (const auto &C : Cases) {
    CLiveQualityDialog Dialog(C.Kept, true);
    ASSERT_TRUE(Dialog.Create(res::LiveQualityDialog));
    for (int Id : {int(res::LiveLongPlayRadio), int(res::LiveStandardRadio), int(res::LiveHighRadio)}) {
      EXPECT_EQ(Dialog.IsDlgButtonChecked(Id) != 0, Id == C.Checked) << C.Kept << " " << Id;
      EXPECT_TRUE(Dialog.GetDlgItem(Id)->IsWindowEnabled());
    }
    if (C.Kept == 1)
      render(Dialog, "live-quality.png");
    // The first two arguments bound the group and the third is checked while the others are
    // cleared. The group runs from high to long play, the reverse of the kept values 0 to 2.
    Dialog.CheckRadioButton(res::LiveHighRadio, res::LiveLongPlayRadio, res::LiveHighRadio);
    Dialog.SendMessage(WM_COMMAND, IDOK, 0);
    // The result is 2 for each kept value, so it comes from the radio and not from what the dialog
    // was opened with.
    EXPECT_EQ(Dialog.Chosen(), 2);
    Dialog.DestroyWindow();
  }
}

TEST_F(LiveQualityDialogTest, WithoutMpeg2PlaybackOnlyLongPlayCanBeChosen) {
  // The kept value 2 cannot be played here, so the dialog moves the check to long play by itself.
  // OK then yields 0 without any click.
  CLiveQualityDialog Dialog(2, false);
  ASSERT_TRUE(Dialog.Create(res::LiveQualityDialog));
  EXPECT_TRUE(Dialog.IsDlgButtonChecked(res::LiveLongPlayRadio));
  EXPECT_FALSE(Dialog.IsDlgButtonChecked(res::LiveHighRadio));
  for (int Id : {int(res::LiveStandardRadio), int(res::LiveHighRadio), int(res::LiveStandardNote), int(res::LiveHighNote)})
    EXPECT_FALSE(Dialog.GetDlgItem(Id)->IsWindowEnabled()) << Id;
  EXPECT_TRUE(Dialog.GetDlgItem(res::LiveLongPlayNote)->IsWindowEnabled());
  render(Dialog, "live-quality-long-play-only.png");
  Dialog.SendMessage(WM_COMMAND, IDOK, 0);
  EXPECT_EQ(Dialog.Chosen(), 0);
  Dialog.DestroyWindow();
}

} // namespace
} // namespace roamview::test

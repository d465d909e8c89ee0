// The offer of a newer player: Escape leaves it open, "NO" with the box
// ticked reports "don't show again", a failed download and an installer
// without an accepted signature end it without asking to start anything.
#include "roamview/sheet/new_version_dialog.h"

#include "roamview/app/player_messages.h"
#include "roamview/res/resource_ids.h"

#include "platform/kernel/testing.h"
#include "platform/user/render.h"
#include "platform/user/testing.h"
#include "tools/testing/pump.h"
#include "tools/testing/ui/input.h"
#include "tools/testing/temp_machine_root.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace roamview::sheet {
namespace {

using tavisk::user::testing::queueDialogDriver;

// Runs the offer as a modal dialog and checks how DoModal ends. A driver queued under the dialog's
// resource id does the user's part; it has to be queued before DoModal, which returns only once
// the dialog has ended. ScriptedInstaller plays the client: it counts requests and reports the end
// of the download to whichever window is its owner at that moment. The fixture supplies the
// resource library and clears message boxes and dialogs left from earlier tests.
class ScriptedInstaller : public InstallerLink {
public:
  HWND owner() const override { return Owner; }
  void setOwner(HWND W) override { Owner = W; }
  // The result is posted, not sent, so it arrives after this call has returned and the dialog is
  // pumping messages again. The last parameter is 1 for a saved file and 0 for a failed download.
  bool requestInstaller() override {
    ++Requests;
    ::PostMessage(Owner, PlayerMessageId(MsgSequenceStateChange), 1401, Saved ? 1 : 0);
    return true;
  }
  std::string installerPath() const override { return Path; }
  // A made-up handle, not a window. It only has to be recognisable when the test checks that the
  // dialog put the former owner back.
  HWND Owner = reinterpret_cast<HWND>(0x1234);
  int Requests = 0;
  bool Saved = false;
  std::string Path = "C:\\Temp\\setup.exe";
};

class NewVersionDialogTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    Resources = LoadLibrary("roamviewres.dll");
    ASSERT_NE(Resources, nullptr);
    // The resource handle outlives the test, so the former one is kept and set again before the
    // library is freed. Otherwise later lookups would go to an unloaded module.
    Previous = AfxGetResourceHandle();
    AfxSetResourceHandle(Resources);
    tavisk::kernel::resetMessageBoxes();
    tavisk::user::testing::takeShownDialogs();
  }
  void TearDown() override {
    // TearDown also runs when an assertion in SetUp has failed. Without a loaded library there is
    // no handle to put back.
    if (Resources) {
      AfxSetResourceHandle(Previous);
      FreeLibrary(Resources);
    }
    TempMachineRoot::TearDown();
  }
  HINSTANCE Resources = nullptr, Previous = nullptr;
  ScriptedInstaller Link;
};

TEST_F(NewVersionDialogTest, EscapeLeavesItOpenAndNoRemembersTheBox) {
  // A dialog its driver leaves open ends with IDABORT: Escape did not close it.
  queueDialogDriver(res::NewVersionDialog, [](HWND) { tavisk::testing::ui::pressKey(VK_ESCAPE); });
  {
    CNewVersionDialog Offer(Link);
    EXPECT_EQ(Offer.DoModal(), IDABORT);
  }
  // The picture is taken before the click, because the click ends the dialog. "NO" carries
  // IDCANCEL, the id a dialog also uses for Escape, so the result tells this ending from the
  // IDABORT above.
  queueDialogDriver(res::NewVersionDialog, [this](HWND Dialog) {
    ::CheckDlgButton(Dialog, res::NewVersionDontShow, BST_CHECKED);
    EXPECT_TRUE(tavisk::ui::renderWindowToPng(Dialog, rootHostPath() + "/new-version.png"));
    if (const char *Keep = std::getenv("TAVISK_KEEP_PNG"))
      tavisk::ui::renderWindowToPng(Dialog, std::string(Keep) + "/new-version.png");
    ::SendMessage(Dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(::GetDlgItem(Dialog, IDCANCEL)));
  });
  CNewVersionDialog Offer(Link);
  EXPECT_EQ(Offer.DoModal(), IDCANCEL);
  EXPECT_TRUE(Offer.GetDontShowAgain());
  EXPECT_EQ(Link.Requests, 0);
}

TEST_F(NewVersionDialogTest, AFailedDownloadOrAnUnsignedInstallerStartsNothing) {
  // One pass for a failed download and one for a saved file. The file is written in both passes,
  // and only the second expects it to be deleted.
  for (bool Saved : {false, true}) {
    Link.Saved = Saved;
    std::filesystem::create_directories(rootHostPath() + "/drives/C/Temp");
    std::ofstream(rootHostPath() + "/drives/C/Temp/setup.exe") << "#!/bin/sh\nexit 0\n";
    queueDialogDriver(res::NewVersionDialog, [](HWND Dialog) {
      ::SendMessage(Dialog, WM_COMMAND, IDOK, 0);
      // Waits until the dialog hides itself. The second pump has a condition that is never true,
      // so it runs its full time and handles messages that arrive after the hiding.
      tavisk::testing::pumpDialogUntil(Dialog, 2000, [Dialog] { return !::IsWindowVisible(Dialog); });
      tavisk::testing::pumpDialogUntil(Dialog, 100, [] { return false; });
    });
    CNewVersionDialog Offer(Link);
    // The dialog ends with IDCANCEL although OK was pressed; the press itself is kept apart in
    // accepted().
    EXPECT_EQ(Offer.DoModal(), IDCANCEL) << Saved;
    EXPECT_TRUE(Offer.accepted());
    EXPECT_EQ(Link.Owner, reinterpret_cast<HWND>(0x1234)) << "the client's owner is given back";
    EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty()) << "nothing is offered to start";
    if (Saved) {
      EXPECT_FALSE(std::filesystem::exists(rootHostPath() + "/drives/C/Temp/setup.exe"))
          << "an installer without an accepted signature is deleted";
    }
  }
  // One request for each pass: the Link is shared by both, so the count adds up.
  EXPECT_EQ(Link.Requests, 2);
}

} // namespace
} // namespace roamview::sheet

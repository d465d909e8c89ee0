// The real program on a fresh machine, its area dialog shown on a private
// Xvfb and answered there with the X server's mouse, as a person at the
// screen would: the dialog shows what the platform renders of it, and the
// database gets the table the same clicks give through window messages.
#include "setup/common/area_keys.h"
#include "setup/common/reg_values.h"

#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/comctl/property_sheet.h"
#include "platform/display/x11/testing/program_screen.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "tools/testing/library.h"
#include "tools/testing/temp_machine_root.h"

#include <chrono>
#include <future>
#include <memory>
#include <string>

namespace {

using tavisk::testing::Library;
using tavisk::testing::ui::ProgramScreen;
using tavisk::testing::ui::Xvfb;

constexpr int IdcAntenna = 4108;

class AreaSetupOnDisplay : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    if (!Xvfb::installed())
      GTEST_SKIP() << "Xvfb is not installed: nothing to show the dialog on";
    ASSERT_TRUE(Screen.start(1280, 800));
    TempMachineRoot::SetUp();
  }
  void TearDown() override {
    if (HWND Left = FindWindow("#32770", "TV Area"))
      PostMessage(Left, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    for (HWND Left = nullptr; (Left = FindWindowEx(nullptr, Left, "#32770", "TV Area Set-up"));)
      PostMessage(Left, WM_CLOSE, 0, 0);
    if (Pending.valid())
      Pending.wait();
    Chandb.reset();
    Qualtab.reset();
    TempMachineRoot::TearDown();
    Screen.stop();
  }

  // Opens the channel table on a thread of its own: the database starts
  // the program and waits for it.
  void load() {
    Qualtab = std::make_unique<Library>("qualtab.dll");
    Chandb = std::make_unique<Library>("chandb.dll");
  }
  std::future<std::pair<ChandbResult, int>> &openInBackground() {
    if (!Chandb)
      load();
    auto Open = TAVISK_EXPORT_OF(*Chandb, CHANDB_Open);
    auto Size = TAVISK_EXPORT_OF(*Chandb, CHANDB_GetChannelSize);
    auto Close = TAVISK_EXPORT_OF(*Chandb, CHANDB_Close);
    Pending = std::async(std::launch::async, [=] {
      ChandbHandle H = nullptr;
      ChandbResult R = Open(&H);
      int Count = -1;
      if (R == 0) {
        Size(H, &Count);
        Close(H);
      }
      return std::make_pair(R, Count);
    });
    return Pending;
  }

  ProgramScreen Screen;
  std::unique_ptr<Library> Qualtab, Chandb;
  std::future<std::pair<ChandbResult, int>> Pending;
};

TEST_F(AreaSetupOnDisplay, TheAreaDialogShowsOnTheServerAndTakesClicksThere) {
  auto &Opened = openInBackground();
  HWND Dialog = nullptr;
  for (int Tries = 0; Tries < 600 && !((Dialog = FindWindow("#32770", "TV Area")) && IsWindowVisible(Dialog)); ++Tries)
    Sleep(50);
  ASSERT_NE(Dialog, nullptr) << "the area dialog did not show";
  const unsigned long X = Screen.xWindowTitled("TV Area", 20000);
  ASSERT_NE(X, 0u) << "the area dialog is not shown on the server";
  EXPECT_TRUE(Screen.showsRender(Dialog, X, "area-dialog"));

  // As the driven test's messages: the antenna, then OK.
  HWND Antenna = GetDlgItem(Dialog, IdcAntenna);
  ASSERT_TRUE(Screen.click(Antenna, "the antenna button"));
  for (int Tries = 0; Tries < 200 && SendMessage(Antenna, BM_GETCHECK, 0, 0) != BST_CHECKED; ++Tries)
    Sleep(20);
  EXPECT_EQ(SendMessage(Antenna, BM_GETCHECK, 0, 0), BST_CHECKED) << "the click did not tick the antenna";
  EXPECT_TRUE(Screen.showsRender(Dialog, X, "area-dialog-antenna"));
  ASSERT_TRUE(Screen.click(GetDlgItem(Dialog, IDOK), "the dialog's OK"));
  ASSERT_EQ(Opened.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "the program did not end after OK; the area dialog is "
      << (IsWindow(Dialog) && IsWindowVisible(Dialog) ? "still shown" : "gone");
  const auto [Result, Count] = Opened.get();
  EXPECT_EQ(Result, 0);
  EXPECT_EQ(Count, 69);
  const std::string Table = areatables::readRegString(areatables::SuiteKey, "ChannelDB", MAX_PATH).value_or("");
  EXPECT_EQ(Table, installation().InstallFolder + "\\CHANNEL.SDB");
}

// Elsewhere than regions 1 and 81 the program shows its scan wizard. Each
// of its pages shows on the server what the platform renders of it, and
// Next, Start and (after the sweep) Close clicked there make the table of
// the stations on the air, as the same steps through messages do.
TEST_F(AreaSetupOnDisplay, TheScanWizardShowsOnTheServerAndScansThere) {
  // A card model whose capture component hands out the tuning component.
  const std::string ModelFile = installation().InstallFolder + "\\qualtab.mdi";
  ASSERT_TRUE(WritePrivateProfileString("HW", "Hardware", "3", ModelFile.c_str()));
  areatables::RegKey Card;
  ASSERT_TRUE(Card.create("Software\\Tavisk Platform\\TV Cards\\0"));
  ASSERT_TRUE(Card.setDword("Variant", 3));
  load();
  ASSERT_EQ(TAVISK_EXPORT_OF(*Qualtab, QualtabSetCountryCode)(49), 0);
  auto &Opened = openInBackground();
  // The sheet is the window of the caption with the wizard's buttons (the
  // program's start-up window carries the caption too).
  HWND Sheet = nullptr;
  for (int Tries = 0; Tries < 600 && !Sheet; ++Tries, Sleep(50))
    for (HWND W = nullptr; (W = FindWindowEx(nullptr, W, "#32770", "TV Area Set-up"));)
      if (GetDlgItem(W, ID_WIZNEXT) && IsWindowVisible(W))
        Sheet = W;
  ASSERT_NE(Sheet, nullptr) << "the scan wizard did not show";
  const unsigned long X = Screen.xWindowOf(Sheet, 20000);
  ASSERT_NE(X, 0u) << "the scan wizard is not shown on the server";
  constexpr int ExtraButton = 4150; // Apply, Start, Close by the page
  auto waitForText = [&](const std::string &Want) {
    for (int Tries = 0; Tries < 1200; ++Tries, Sleep(50))
      if (tavisk::testing::ui::textOf(GetDlgItem(Sheet, ExtraButton)) == Want)
        return true;
    return false;
  };
  ASSERT_TRUE(waitForText("&Apply"));
  EXPECT_TRUE(Screen.showsRender(Sheet, X, "scan-wizard-start"));
  ASSERT_TRUE(Screen.click(GetDlgItem(Sheet, ID_WIZNEXT), "the wizard's Next"));
  ASSERT_TRUE(waitForText("&Start")) << "Next clicked on the server did not turn the page";
  EXPECT_TRUE(Screen.showsRender(Sheet, X, "scan-wizard-scan"));
  ASSERT_TRUE(Screen.click(GetDlgItem(Sheet, ExtraButton), "the wizard's Start"));
  ASSERT_TRUE(waitForText("&Close")) << "the scan did not finish: "
                                     << tavisk::testing::ui::textOf(GetDlgItem(Sheet, ExtraButton));
  EXPECT_TRUE(Screen.showsRender(Sheet, X, "scan-wizard-done"));
  ASSERT_TRUE(Screen.click(GetDlgItem(Sheet, ExtraButton), "the wizard's Close"));
  ASSERT_EQ(Opened.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "the program did not end after Close";
  const auto [Result, Count] = Opened.get();
  EXPECT_EQ(Result, 0);
  EXPECT_EQ(Count, 6) << "the machine set-up puts six stations on the air";
}

} // namespace
